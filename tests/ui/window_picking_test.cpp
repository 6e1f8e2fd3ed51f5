// Picking the input beyond the three lists: dropping files and folders onto
// the window, the refresh of the file list (F5 and changes on disk), and the
// first key pressed in a list with nothing selected.
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>
#include <filesystem>
#include <sys/stat.h>

#include "window_fixture.h"

namespace vantelo {
namespace {

// Adds a synthetic drag and drop and a reading of the file list as shown, so the tests can compare
// what the user sees with the form's inputPath and outputPath.
class WindowPickingTest : public test::WindowFixture<> {
protected:
  // Drags path over the window and drops it there, as a file manager does.
  // Returns whether the window took the drag.
  bool drop(const std::string& path) {
    // The events hold only a pointer to this object. It can live on the stack because sendEvent
    // returns after the event has been handled.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
    const QPoint at = form->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &enter);
    // Qt sends no drop to a widget that refused the drag, so a refusal ends here and the drop
    // handler is not reached.
    if (!enter.isAccepted()) return false;
    QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &dropped);
    return true;
  }

  std::vector<std::string> listed() const {
    std::vector<std::string> names;
    // Names come in row order, so comparing with a vector checks the sorting as well as the
    // contents.
    for (int i = 0; i < form->edFile->count(); ++i) names.push_back(form->edFile->item(i)->text().toStdString());
    return names;
  }
};

TEST_F(WindowPickingTest, ADroppedWaveFileIsPickedInItsFolderAsIfChosenInTheLists) {
  ::mkdir(dir.file("records").c_str(), 0755);
  writeWave("records/a.wav", 10);
  // The space has to survive the trip through the URL, and the upper-case extension has to count
  // as a wave file. The output name still ends in lower case: "side B.WAV" gives "side B_won.wav".
  writeWave("records/side B.WAV", 10);
  enter(dir.path());

  ASSERT_TRUE(drop(dir.file("records/side B.WAV")));
  EXPECT_EQ(form->edFolder->directory(), dir.file("records"));
  EXPECT_EQ(form->edFile->directory(), dir.file("records"));
  EXPECT_EQ(form->edFile->selectedName(), "side B.WAV");
  EXPECT_EQ(form->inputPath, dir.file("records/side B.WAV"));
  EXPECT_EQ(form->outputPath, dir.file("records/side B_won.wav"));
  EXPECT_EQ(form->edOutFile->text().toStdString(), dir.file("records/side B_won.wav"));

  // Another file of the folder shown: only the selection moves.
  ASSERT_TRUE(drop(dir.file("records/a.wav")));
  EXPECT_EQ(form->inputPath, dir.file("records/a.wav"));
  EXPECT_TRUE(dialogs.errors.empty());
}

TEST_F(WindowPickingTest, ADroppedFolderIsOpenedWithNothingSelected) {
  ::mkdir(dir.file("records").c_str(), 0755);
  writeWave("records/a.wav", 10);
  writeWave("top.wav", 10);
  enter(dir.path());
  // Something is selected first, so that the empty inputPath at the end shows it was cleared and
  // not merely never set.
  select("top.wav");

  ASSERT_TRUE(drop(dir.file("records")));
  EXPECT_EQ(form->edFolder->directory(), dir.file("records"));
  EXPECT_EQ(listed(), std::vector<std::string>{"a.wav"});
  EXPECT_TRUE(form->edFile->selectedItems().isEmpty());
  EXPECT_TRUE(form->inputPath.empty());
}

TEST_F(WindowPickingTest, WhatTheListsWouldNotShowIsNotTaken) {
  test::writeText(dir.file("notes.txt"), "x");
  writeWave("take.wav", 10);
  enter(dir.path());
  select("take.wav");
  // Each path fails for one reason: notes.txt exists but has the wrong extension, missing.wav has
  // the right one but no file behind it.
  for (const std::string& path : {dir.file("notes.txt"), dir.file("missing.wav")}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(drop(path));
  }
  EXPECT_EQ(form->inputPath, dir.file("take.wav"));
  EXPECT_TRUE(dialogs.errors.empty());
}

TEST_F(WindowPickingTest, F5ShowsNewFilesAndKeepsTheSelectionWhileItsFileIsThere) {
  writeWave("b.wav", 10);
  enter(dir.path());
  select("b.wav");
  // a.wav sorts before the selected file and pushes b.wav from row 0 to row 1, so the selection
  // has to be kept by name and not by row.
  writeWave("a.wav", 10);
  writeWave("c.wav", 10);

  // Pressed in the folder list here and in the file list further down, as F5 has to work from
  // both. The key is handled before keyClick returns, so nothing has to be waited for.
  QTest::keyClick(form->edFolder, Qt::Key_F5);
  EXPECT_EQ(listed(), (std::vector<std::string>{"a.wav", "b.wav", "c.wav"}));
  EXPECT_EQ(form->edFile->selectedName(), "b.wav");
  EXPECT_EQ(form->inputPath, dir.file("b.wav"));
  EXPECT_EQ(form->outputPath, dir.file("b_won.wav"));

  // The selected file gone: nothing is selected and both paths are empty,
  // as after any re-read.
  std::filesystem::remove(dir.file("b.wav"));
  QTest::keyClick(form->edFile, Qt::Key_F5);
  EXPECT_EQ(listed(), (std::vector<std::string>{"a.wav", "c.wav"}));
  EXPECT_TRUE(form->edFile->selectedItems().isEmpty());
  EXPECT_TRUE(form->inputPath.empty());
  EXPECT_TRUE(form->outputPath.empty());
}

TEST_F(WindowPickingTest, F5OnAFolderThatHasGoneShowsTheErrorAndKeepsTheList) {
  ::mkdir(dir.file("gone").c_str(), 0755);
  writeWave("gone/a.wav", 10);
  enter(dir.file("gone"));
  // The folder goes only after its list was read, so the failing step is the re-read. The list
  // read before has to stay as it was.
  std::filesystem::remove_all(dir.file("gone"));
  QTest::keyClick(form->edFile, Qt::Key_F5);
  ASSERT_EQ(dialogs.errors.size(), 1u);
  // The system's error number stands in brackets with the path on the next line; ENOENT is 2 on
  // Linux, giving "(2)".
  EXPECT_EQ(dialogs.errors.front(), "I/O エラー (" + std::to_string(ENOENT) + ")\n" + dir.file("gone"));
  EXPECT_EQ(listed(), std::vector<std::string>{"a.wav"});
}

TEST_F(WindowPickingTest, TheListFollowsTheFolderOnDiskKeepingTheSelection) {
  writeWave("b.wav", 10);
  enter(dir.path());
  select("b.wav");

  // No key asks for a re-read here. The change on disk is noticed while events are processed, so
  // the list has to be waited for; checking it at once would be too early.
  writeWave("a.wav", 10);
  ASSERT_EVENTUALLY(listed() == (std::vector<std::string>{"a.wav", "b.wav"}));
  EXPECT_EQ(form->edFile->selectedName(), "b.wav");
  EXPECT_EQ(form->inputPath, dir.file("b.wav"));

  // The same file under a new name counts as one gone and one new: the selection does not move
  // over to c.wav.
  std::filesystem::rename(dir.file("b.wav"), dir.file("c.wav"));
  ASSERT_EVENTUALLY(listed() == (std::vector<std::string>{"a.wav", "c.wav"}));
  EXPECT_TRUE(form->edFile->selectedItems().isEmpty());
  EXPECT_TRUE(form->inputPath.empty());
  EXPECT_TRUE(dialogs.errors.empty());
}

TEST_F(WindowPickingTest, TheFirstKeyInAListWithNothingSelectedSelectsTheFirstFile) {
  writeWave("a.wav", 10);
  writeWave("b.wav", 10);
  writeWave("c.wav", 10);
  // Tab moves the focus, and focusWidget() reports it, only in an active window.
  QApplication::setActiveWindow(form.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  // End and PageDown belong here too: with three files they would otherwise be expected to land on
  // c.wav, yet the first press has to give a.wav.
  constexpr Qt::Key keys[] = {Qt::Key_Down, Qt::Key_Up, Qt::Key_Home, Qt::Key_End, Qt::Key_PageDown, Qt::Key_PageUp};
  for (const Qt::Key key : keys) {
    SCOPED_TRACE(QKeySequence(key).toString().toStdString());
    // A freshly read list, entered with Tab from the folder list.
    enter(dir.path());
    // From the second round on, b.wav is still selected from the round before and the folder is
    // already the one shown. The re-read drops that selection, which the assertion below confirms.
    form->edFile->reread();
    form->edFolder->setFocus();
    QTest::keyClick(form->edFolder, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), form->edFile);
    ASSERT_TRUE(form->edFile->selectedItems().isEmpty());

    QTest::keyClick(form->edFile, key);
    EXPECT_EQ(form->edFile->selectedName(), "a.wav");
    EXPECT_EQ(form->inputPath, dir.file("a.wav"));
    // From there on the keys move as usual.
    QTest::keyClick(form->edFile, Qt::Key_Down);
    // Down steps from the current item, so reaching b.wav shows that the first key made a.wav
    // current as well as selected.
    EXPECT_EQ(form->edFile->selectedName(), "b.wav");
  }
}

}  // namespace
}  // namespace vantelo
