/*
 * Runs the file, folder and drive lists, and the path helpers beneath them, against real files in
 * a temporary folder. The fixture fills that folder with entries that belong in a list and entries
 * that do not. The tests then move a list about with setDirectory, reread, clicks and keys,
 * comparing its rows and its directory with what is expected. A QSignalSpy counts the changed
 * signals; it is attached after the list is built, and often after the first setDirectory too, so
 * the expected counts depend on where it is made.
 */
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/temp_dir.h"
#include "ui_test_support.h"
#include "unlistable_folder.h"
#include "support/wave_fixture.h"
#include "ui/drive_list.h"
#include "ui/file_list.h"
#include "ui/file_system.h"
#include "ui/folder_list.h"
#include "wave/output_file.h"

namespace vantelo {
namespace {

// Makes an empty file: the lists are tested on names and kinds of entry, so the content is left
// out.
void touch(const std::string& path) { test::writeFileBytes(path, {}); }

// Reads the rows from top to bottom, so a comparison with the result checks the order as well as
// the names. Blanks around an item's text are trimmed and do not count.
std::vector<std::string> texts(const QListWidget& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.count(); ++i) out.push_back(list.item(i)->text().trimmed().toStdString());
  return out;
}

TEST(FileSystem, TheMaskMatchesInAnyLetterCase) {
  const struct {
    const char* name;
    bool matches;
  } cases[] = {
      {"take.wav", true},  {"TAKE.WAV", true},     {"Take.Wav", true}, {"a.b.wav", true},
      {".wav", true},      {"take.wave", false},   {"take.wav.txt", false},
      {"takewav", false},  {"take.wa", false},     {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The mask has to reach the end of the name: "take.wav.txt" contains ".wav" but goes on after
    // it. The star may also stand for nothing, which is why ".wav" itself matches.
    EXPECT_EQ(matchesMask(c.name, "*.wav"), c.matches);
  }
  // A question mark takes exactly one character, so "a" alone is too short.
  EXPECT_TRUE(matchesMask("ab", "a?"));
  EXPECT_FALSE(matchesMask("a", "a?"));
  // The star must be able to run past the first ".wav"; a matcher that stopped there would have a
  // second ".wav" left over and refuse the name.
  EXPECT_TRUE(matchesMask("x.wav.wav", "*.wav"));
}

TEST(FileSystem, ASelectionIsNamedByItsFolderAndTheCoreRule) {
  // The input is the folder and the name joined with one "/"; the output
  // replaces everything from the last "." of the whole path.
  const struct {
    const char* folder;
    const char* name;
    const char* input;
    const char* output;
  } cases[] = {
      {"/", "x.wav", "/x.wav", "/x_won.wav"},
      {"/music", "take1.wav", "/music/take1.wav", "/music/take1_won.wav"},
      {"/d", "TAKE.WAV", "/d/TAKE.WAV", "/d/TAKE_won.wav"},
      {"/a.b", "live.2.wav", "/a.b/live.2.wav", "/a.b/live.2_won.wav"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const std::string input = joinPath(c.folder, c.name);
    EXPECT_EQ(input, c.input);
    // Only the last dot counts: "/a.b/live.2.wav" keeps "/a.b/live.2" and gains "_won.wav". The
    // old ending is replaced whole, so "TAKE.WAV" ends in a lower-case ".wav".
    EXPECT_EQ(derivedOutputPath(input), c.output);
  }
}

TEST(FileSystem, FoldersArePlainAndFullWithTheirAncestors) {
  // The ".." cancels "b", and the "." and the closing slash drop out. The root is the one folder
  // that keeps its slash.
  EXPECT_EQ(plainFolder("/a/b/../c/./"), "/a/c");
  EXPECT_EQ(plainFolder("/"), "/");
  EXPECT_EQ(plainFolder("//"), "/");
  // The root is its own only ancestor and must be listed once, not twice.
  EXPECT_EQ(foldersDownTo("/"), std::vector<std::string>{"/"});
  EXPECT_EQ(foldersDownTo("/a/b"), (std::vector<std::string>{"/", "/a", "/a/b"}));
}

TEST(FileSystem, AFolderThatCannotBeReadIsAnIoErrorWithTheSystemNumber) {
  test::TempDir dir;
  try {
    (void)fileNames(dir.file("gone"), "*.wav");
    // Reached only when fileNames returns normally; without it, a missing error would let the test
    // pass unnoticed.
    FAIL() << "no error";
  } catch (const IoError& e) {
    EXPECT_EQ(e.error(), ENOENT);
    // The text carries the number alone; the folder has to be asked for separately through
    // folder().
    EXPECT_EQ(std::string(e.what()), "I/O エラー (" + std::to_string(ENOENT) + ")");
    EXPECT_EQ(e.folder(), dir.file("gone"));
  }
  EXPECT_THROW((void)subfolderNames(dir.file("gone")), IoError);
}

// Five entries belong in the list: A.WAV, b.wav, B2.wav, c.Wav and link.wav. The others are each
// left out for a reason: the mask, a leading dot, being a folder, or being a link to nothing.
// Tests rely on this set by row number and by count, so a new matching file here changes their
// expected values.
class FileListTest : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char* name : {"b.wav", "A.WAV", "c.Wav", "d.wave", "e.wav.txt", ".hidden.wav", "B2.wav"}) {
      touch(dir.file(name));
    }
    ::mkdir(dir.file("folder.wav").c_str(), 0755);
    ::mkdir(dir.file("sub").c_str(), 0755);
    touch(dir.file("sub/inner.wav"));
    // A link to an ordinary file is listed like the file, while one whose target is missing is
    // not. A failed assertion here also keeps the test body from running.
    ASSERT_EQ(::symlink(dir.file("b.wav").c_str(), dir.file("link.wav").c_str()), 0);
    ASSERT_EQ(::symlink(dir.file("nowhere").c_str(), dir.file("dangling.wav").c_str()), 0);
  }
  // GoogleTest builds a new fixture for each test, so files added or removed by one test do not
  // reach the next.
  test::TempDir dir;
};

TEST_F(FileListTest, ShowsTheMatchingOrdinaryFilesSortedWithNothingSelected) {
  FileListBox list("*.wav");
  QSignalSpy changed(&list, &FileListBox::changed);
  list.setDirectory(dir.path());
  // The order ignores letter case: b.wav comes before B2.wav because "." sorts before "2". Plain
  // byte order would put B2.wav first.
  EXPECT_EQ(texts(list), (std::vector<std::string>{"A.WAV", "b.wav", "B2.wav", "c.Wav", "link.wav"}));
  EXPECT_EQ(list.directory(), dir.path());
  EXPECT_EQ(changed.count(), 1);
  EXPECT_TRUE(list.selectedItems().isEmpty());
  // With nothing selected the name is empty, not the bare folder path.
  EXPECT_EQ(list.fileName(), "");
  EXPECT_EQ(list.selectionMode(), QAbstractItemView::SingleSelection);
}

TEST_F(FileListTest, RaisesItsChangeOnlyWhenSomethingChanged) {
  FileListBox list("*.wav");
  list.setDirectory(dir.path());
  QSignalSpy changed(&list, &FileListBox::changed);

  list.setDirectory(dir.path() + "/");  // the folder it shows already
  EXPECT_EQ(changed.count(), 0);

  list.setCurrentRow(1);
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(list.selectedName(), "b.wav");
  EXPECT_EQ(list.fileName(), dir.file("b.wav"));
  list.setCurrentRow(1);
  EXPECT_EQ(changed.count(), 1);
  // Moving from row 1 to row 3 is one change, although one name loses the selection and another
  // gains it.
  list.setCurrentRow(3);
  EXPECT_EQ(changed.count(), 2);
  EXPECT_EQ(list.selectedItems().size(), 1);

  // Reading the folder again drops the selection and raises the signal, even though the files are
  // the same.
  list.reread();
  EXPECT_EQ(changed.count(), 3);
  EXPECT_TRUE(list.selectedItems().isEmpty());
  EXPECT_EQ(list.currentRow(), -1);

  list.setDirectory(dir.file("sub"));
  EXPECT_EQ(changed.count(), 4);
  EXPECT_EQ(texts(list), std::vector<std::string>{"inner.wav"});
}

TEST_F(FileListTest, AReReadShowsNewFilesAndAFolderThatHasGoneKeepsTheList) {
  FileListBox list("*.wav");
  list.setDirectory(dir.file("sub"));
  touch(dir.file("sub/new.wav"));
  list.reread();
  EXPECT_EQ(texts(list), (std::vector<std::string>{"inner.wav", "new.wav"}));

  std::filesystem::remove_all(dir.file("sub"));
  QSignalSpy changed(&list, &FileListBox::changed);
  // The failure must come before the list is touched: the folder, the two rows and the signal
  // count all stay as they were, although the files behind the rows are gone.
  EXPECT_THROW(list.reread(), IoError);
  EXPECT_THROW(list.setDirectory(dir.file("elsewhere")), IoError);
  EXPECT_EQ(changed.count(), 0);
  EXPECT_EQ(list.directory(), dir.file("sub"));
  EXPECT_EQ(list.count(), 2);
}

TEST_F(FileListTest, TheFolderListShowsAncestorsAndVisibleSubfolders) {
  ::mkdir(dir.file("sub/.hidden").c_str(), 0755);
  ::mkdir(dir.file("sub/Beta").c_str(), 0755);
  ::mkdir(dir.file("sub/alpha").c_str(), 0755);
  FolderListBox list;
  list.setDirectory(dir.file("sub"));

  std::vector<std::string> folders;
  // Compares the full folder behind each row, because the visible text is only the last part of
  // the path, such as "sub".
  for (int i = 0; i < list.count(); ++i) folders.push_back(FolderListBox::folderOf(*list.item(i)));
  // The ancestors come first, from the root down to the folder itself, then its subfolders
  // regardless of case, so "alpha" precedes "Beta". The subfolder with a leading dot is missing.
  std::vector<std::string> expected = foldersDownTo(dir.file("sub"));
  expected.push_back(dir.file("sub/alpha"));
  expected.push_back(dir.file("sub/Beta"));
  EXPECT_EQ(folders, expected);
  EXPECT_EQ(list.item(0)->text().trimmed().toStdString(), "/");
  EXPECT_EQ(list.currentItem()->text().trimmed().toStdString(), "sub");
  EXPECT_EQ(list.drive(), '/');
}

TEST_F(FileListTest, AFolderIsEnteredByDoubleClickOrEnterNotByASingleClick) {
  ::mkdir(dir.file("sub/deeper").c_str(), 0755);
  FolderListBox list;
  list.setDirectory(dir.path());
  // The mouse events below need a laid-out list, so that an item's rectangle is a real place in
  // the viewport.
  list.resize(200, 400);
  list.show();
  QSignalSpy changed(&list, &FolderListBox::changed);
  const auto itemFor = [&](const std::string& folder) {
    for (int i = 0; i < list.count(); ++i) {
      if (FolderListBox::folderOf(*list.item(i)) == folder) return list.item(i);
    }
    // The cast gives both returns the same type, which the lambda's deduced return type requires.
    return static_cast<QListWidgetItem*>(nullptr);
  };

  QListWidgetItem* sub = itemFor(dir.file("sub"));
  ASSERT_NE(sub, nullptr);
  const QPoint at = list.visualItemRect(sub).center();
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, at);
  EXPECT_EQ(changed.count(), 0);
  EXPECT_EQ(list.directory(), dir.path());

  QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, at);  // the second press of the single click above
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(list.directory(), dir.file("sub"));

  // Making an item current does not enter it: the count goes from 1 to 2 over this call and the
  // key press together.
  list.setCurrentItem(itemFor(dir.file("sub/deeper")));
  QTest::keyClick(&list, Qt::Key_Return);
  EXPECT_EQ(changed.count(), 2);
  EXPECT_EQ(list.directory(), dir.file("sub/deeper"));

  list.setCurrentItem(itemFor(dir.path()));  // an ancestor
  // Key_Enter is the key on the numeric keypad and Key_Return the main one; both must open the
  // folder.
  QTest::keyClick(&list, Qt::Key_Enter);
  EXPECT_EQ(changed.count(), 3);
  EXPECT_EQ(list.directory(), dir.path());

  list.setDirectory(dir.path());
  list.setDrive('/');
  EXPECT_EQ(changed.count(), 3);
  // An unknown drive is an error here and leaves the folder alone, whereas the drive box ignores
  // one.
  EXPECT_THROW(list.setDrive('c'), IoError);
  EXPECT_EQ(list.directory(), dir.path());
}

// A list is made in the current folder; one that may not be read still
// makes a list, which says why it shows nothing, and moves on as usual.
TEST_F(FileListTest, ListsMadeInAFolderThatCannotBeListedShowItAloneAndKeepTheError) {
  ::mkdir(dir.file("locked").c_str(), 0755);
  // The current folder belongs to the whole process, so it is put back at the end for the tests
  // that follow.
  const std::string before = std::filesystem::current_path().native();
  ASSERT_EQ(::chdir(dir.file("locked").c_str()), 0);
  {
    // The inner block ends the life of this object and of both lists before the process leaves the
    // folder.
    test::UnlistableFolder locked(dir.file("locked"));
    FolderListBox folders;
    FileListBox files("*.wav");
    // The constructors keep their error instead of throwing it, so it is rethrown here to read its
    // number.
    for (const std::exception_ptr& error : {folders.readError(), files.readError()}) {
      ASSERT_NE(error, nullptr);
      try {
        std::rethrow_exception(error);
      } catch (const IoError& e) {
        EXPECT_EQ(e.error(), EACCES);
      }
    }
    EXPECT_EQ(folders.directory(), dir.file("locked"));
    std::vector<std::string> shown;
    for (int i = 0; i < folders.count(); ++i) shown.push_back(FolderListBox::folderOf(*folders.item(i)));
    // The ancestors follow from the path alone, so they can be shown without listing the folder.
    EXPECT_EQ(shown, foldersDownTo(dir.file("locked")));
    EXPECT_EQ(files.directory(), dir.file("locked"));
    EXPECT_EQ(files.count(), 0);

    folders.setDirectory(dir.path());
    files.setDirectory(dir.path());
    EXPECT_EQ(files.count(), 5);
  }
  ASSERT_EQ(::chdir(before.c_str()), 0);

  FileListBox readable("*.wav");
  EXPECT_EQ(readable.readError(), nullptr);
}

TEST(DriveList, HoldsTheOneDriveAndRaisesNothingWhenItIsSetAgain) {
  DriveComboBox drives;
  QSignalSpy changed(&drives, &DriveComboBox::changed);
  ASSERT_EQ(drives.count(), 1);
  EXPECT_EQ(drives.itemText(0), "/");
  EXPECT_EQ(drives.drive(), '/');
  drives.setDrive('/');
  drives.setDrive('q');  // no such drive
  EXPECT_EQ(changed.count(), 0);
  EXPECT_EQ(drives.drive(), '/');
}

}  // namespace
}  // namespace vantelo
