// The window's settings file: the drive and folder restored when the window
// is created and saved when it closes, in the start-up directory.
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "platform/current_directory.h"
#include "ui/drive_list.h"
#include "wave/messages.h"
#include "unlistable_folder.h"
#include "window_fixture.h"

namespace vantelo {
namespace {

constexpr std::size_t kBlock = 65536;

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void put(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::vector<std::string> listed(const QListWidget& list) {
  std::vector<std::string> names;
  for (int i = 0; i < list.count(); ++i) names.push_back(list.item(i)->text().toStdString());
  return names;
}

class WindowSettingsTest : public test::WindowFixture<> {
protected:
  void SetUp() override {
    home = currentDirectory();
    settings = home + "/VanteloC.ini";
    test::WindowFixture<>::SetUp();
  }

  // A folder of wave files (and one other file) to save and restore.
  std::string makeMusicFolder() {
    ::mkdir(dir.file("music").c_str(), 0755);
    writeWave("music/a.wav", 10);
    writeWave("music/B.WAV", 10);
    put(dir.file("music/notes.txt"), "x");
    return dir.file("music");
  }

  std::string home;
  std::string settings;
};

TEST_F(WindowSettingsTest, FirstRunRestoresNothingAndTheCloseCreatesTheFile) {
  EXPECT_EQ(form->homeDir, home);
  EXPECT_EQ(form->edFolder->directory(), home);
  EXPECT_FALSE(std::filesystem::exists(settings));

  const std::string music = makeMusicFolder();
  enter(music);
  QSignalSpy closed(form.get(), &TForm1::closed);
  form->close();
  EXPECT_EQ(closed.count(), 1);
  EXPECT_EQ(slurp(settings), "[Path]\nDrive=/\nFolder=" + music + "\n");
  EXPECT_TRUE(dialogs.errors.empty());

  // The next start shows the folder again; the start-up directory stays.
  TForm1 next(nullptr, dialogs);
  EXPECT_EQ(next.homeDir, home);
  EXPECT_EQ(next.edFolder->directory(), music);
}

TEST_F(WindowSettingsTest, TheSavedFolderIsRestoredWithItsWaveFilesAndNothingSelected) {
  const std::string music = makeMusicFolder();
  put(settings, "[Path]\nDrive=/\nFolder=" + music + "\n");

  TForm1 restored(nullptr, dialogs);
  EXPECT_EQ(restored.homeDir, home);
  EXPECT_EQ(restored.cbDrive1->drive(), '/');
  EXPECT_EQ(restored.edFolder->directory(), music);
  EXPECT_EQ(restored.edFile->directory(), music);
  EXPECT_EQ(listed(*restored.edFile), (std::vector<std::string>{"a.wav", "B.WAV"}));
  EXPECT_TRUE(restored.edFile->selectedItems().isEmpty());
  EXPECT_EQ(restored.inputPath, "");
  EXPECT_EQ(restored.outputPath, "");
  EXPECT_EQ(restored.edOutFile->text(), "");
  EXPECT_TRUE(dialogs.errors.empty());
}

TEST_F(WindowSettingsTest, WhatNamesNoFolderOnADriveRestoresNothingAndSaysNothing) {
  const std::string music = makeMusicFolder();
  const struct {
    const char* name;
    std::string text;
    std::string shown;
  } cases[] = {
      {"saved folder", "[Path]\nDrive=/\nFolder=" + music + "\n", music},
      {"folder None", "[Path]\nDrive=/\nFolder=None\n", home},
      {"folder gone", "[Path]\nDrive=/\nFolder=" + dir.file("gone") + "\n", home},
      {"folder is a file", "[Path]\nDrive=/\nFolder=" + dir.file("music/a.wav") + "\n", home},
      {"empty drive", "[Path]\nDrive=\nFolder=" + music + "\n", home},
      {"drive without a root", "[Path]\nDrive=c\nFolder=" + music + "\n", home},
      {"no drive key", "[Path]\nFolder=" + music + "\n", home},
      {"other section", "[Paths]\nDrive=/\nFolder=" + music + "\n", home},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    put(settings, c.text);
    TForm1 window(nullptr, dialogs);
    EXPECT_EQ(window.cbDrive1->drive(), '/');
    EXPECT_EQ(window.edFolder->directory(), c.shown);
    EXPECT_EQ(window.edFile->directory(), c.shown);
    EXPECT_TRUE(dialogs.errors.empty());
    EXPECT_TRUE(dialogs.messages.empty());
  }
}

TEST_F(WindowSettingsTest, TheWideModeIsRestoredAndSavedAndAnOlderFileReadsAsOff) {
  const std::string music = makeMusicFolder();
  const std::string older = "[Path]\nDrive=/\nFolder=" + music + "\n";
  put(settings, older);
  {
    TForm1 window(nullptr, dialogs);
    EXPECT_FALSE(window.mWideMode->isChecked());
    // Left off: the file stays as an older version wrote it.
    window.close();
    EXPECT_EQ(slurp(settings), older);
  }
  {
    TForm1 window(nullptr, dialogs);
    window.mWideMode->trigger();
    window.close();
    EXPECT_EQ(slurp(settings), older + "[Options]\nWideMode=1\n");
  }
  {
    TForm1 window(nullptr, dialogs);
    EXPECT_TRUE(window.mWideMode->isChecked());
    EXPECT_EQ(window.repairMode(), RepairMode::Wide);
    window.mWideMode->trigger();
    window.close();
    EXPECT_EQ(slurp(settings), older + "[Options]\nWideMode=0\n");
  }
  TForm1 window(nullptr, dialogs);
  EXPECT_FALSE(window.mWideMode->isChecked());
  EXPECT_TRUE(dialogs.errors.empty());
  std::filesystem::remove(settings);
}

TEST_F(WindowSettingsTest, AFolderThatCannotBeStoredStillLetsTheModeBeKept) {
  put(settings, "[Path]\nDrive=/\nFolder=/before\n");
  const std::string odd = dir.file("ends in a blank ");
  ::mkdir(odd.c_str(), 0755);
  {
    TForm1 window(nullptr, dialogs);
    window.edFolder->setDirectory(odd);
    window.mWideMode->trigger();
    window.close();
  }
  EXPECT_EQ(slurp(settings), "[Path]\nDrive=/\nFolder=/before\n[Options]\nWideMode=1\n");
  ASSERT_EQ(dialogs.errors.size(), 1u);
  std::filesystem::remove(settings);
}

TEST_F(WindowSettingsTest, OtherSectionsAndKeysSurviveTheClose) {
  put(settings,
      "; kept by hand\n[Window]\nLeft=10\n\n[path]\nfolder = /no/such/folder\nExtra = keep\n\n[Tail]\nx=y\n");
  // Nothing to restore: the folder is gone.
  TForm1 window(nullptr, dialogs);
  EXPECT_EQ(window.edFolder->directory(), home);
  window.edFolder->setDirectory(dir.path());
  window.close();
  EXPECT_EQ(slurp(settings), "; kept by hand\n[Window]\nLeft=10\n\n[path]\nFolder=" + dir.path() +
                                 "\nExtra = keep\nDrive=/\n\n[Tail]\nx=y\n");
  EXPECT_TRUE(dialogs.errors.empty());
}

// The start-up directory, or the saved folder, may exist and yet not be
// listable (another user's private folder). The window opens all the same,
// tells why in the error box, and the lists that could not move stay.
TEST_F(WindowSettingsTest, ASavedFolderThatCannotBeListedIsToldOfAndTheListsStay) {
  const std::string locked = dir.file("locked");
  ::mkdir(locked.c_str(), 0755);
  writeWave("take1.wav", 10);
  put(settings, "[Path]\nDrive=/\nFolder=" + locked + "\n");
  std::unique_ptr<TForm1> window;
  {
    test::UnlistableFolder unlistable(locked);
    window = std::make_unique<TForm1>(nullptr, dialogs);
  }
  // The error's own text, and the folder on a line of its own.
  EXPECT_EQ(dialogs.errors, std::vector<std::string>{"I/O エラー (" + std::to_string(EACCES) + ")\n" + locked});
  EXPECT_EQ(window->edFolder->directory(), home);
  EXPECT_EQ(window->edFile->directory(), home);
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

  // The close saves the folder shown, so the next start is a quiet one.
  window->close();
  EXPECT_EQ(slurp(settings), "[Path]\nDrive=/\nFolder=" + home + "\n");
  dialogs.errors.clear();
  TForm1 next(nullptr, dialogs);
  EXPECT_TRUE(dialogs.errors.empty());
}

TEST_F(WindowSettingsTest, AStartUpFolderThatCannotBeListedIsToldOfAndTheWindowOpens) {
  const std::string locked = dir.file("locked");
  ::mkdir(locked.c_str(), 0755);
  writeWave("take1.wav", 10);
  ASSERT_EQ(::chdir(locked.c_str()), 0);
  std::unique_ptr<TForm1> window;
  {
    test::UnlistableFolder unlistable(locked);
    window = std::make_unique<TForm1>(nullptr, dialogs);
    // One box for the two lists, which read the same folder.
    EXPECT_EQ(dialogs.errors, std::vector<std::string>{"I/O エラー (" + std::to_string(EACCES) + ")\n" + locked});
    EXPECT_EQ(window->homeDir, locked);
    EXPECT_EQ(window->edFolder->directory(), locked);
    EXPECT_EQ(window->edFile->count(), 0);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
  ASSERT_EQ(::chdir(home.c_str()), 0);
  // The lists work: the user moves on to a folder that can be read.
  window->edFolder->setDirectory(dir.path());
  EXPECT_EQ(window->edFile->directory(), dir.path());
  EXPECT_EQ(window->edFile->count(), 1);
}

TEST_F(WindowSettingsTest, AFailedSaveShowsTheErrorBoxAndTheWindowStillCloses) {
  // Not even the superuser can write a file where a folder stands.
  ::mkdir(settings.c_str(), 0755);
  QSignalSpy closed(form.get(), &TForm1::closed);
  form->close();
  EXPECT_EQ(dialogs.errors, std::vector<std::string>{settings + " に書き込めません."});
  EXPECT_EQ(closed.count(), 1);
  EXPECT_FALSE(form->isVisible());
  EXPECT_TRUE(std::filesystem::is_directory(settings));
}

TEST_F(WindowSettingsTest, AFolderWhoseNameCannotBeSavedIsToldOfAndTheSavedOneStays) {
  const std::string music = makeMusicFolder();
  for (const char* name : {"line\nbreak", "blank at the end "}) {
    SCOPED_TRACE(name);
    const std::string folder = dir.file(name);
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const std::string before = "[Path]\nDrive=/\nFolder=" + music + "\n";
    put(settings, before);
    dialogs.errors.clear();
    TForm1 window(nullptr, dialogs);
    window.edFolder->setDirectory(folder);
    QSignalSpy closed(&window, &TForm1::closed);
    window.close();
    EXPECT_EQ(dialogs.errors, std::vector<std::string>{settings + " にこのフォルダー名は保存できません"
                                                                  "（改行や前後の空白を含む名前、長すぎる名前）."});
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(slurp(settings), before);
  }
}

TEST_F(WindowSettingsTest, AFailedSaveStillAsksARunningJobToStop) {
  ::mkdir(settings.c_str(), 0755);
  const test::WaveBuilder wave = writeWave("take1.wav", 3 * kBlock);
  writeWave("take1_won.wav", 10);
  enter(dir.path());
  select("take1.wav");
  QSignalSpy closed(form.get(), &TForm1::closed);
  // The overwrite question holds the job; the window is closed meanwhile,
  // and the answer lets the pass go on to its next block end.
  dialogs.answers = {Answer::Yes};
  dialogs.onMessage = [&](const std::string&, Buttons buttons) {
    if (buttons == Buttons::YesNo) form->close();
  };

  form->cdDel->click();
  ASSERT_EVENTUALLY(closed.count() == 1);
  EXPECT_EQ(dialogs.errors, std::vector<std::string>{settings + " に書き込めません."});
  EXPECT_EQ(form->delThread, nullptr);
  // The stop request reached the pass: it wrote no block.
  EXPECT_EQ(test::readFileBytes(dir.file("take1_won.wav")), test::withTrueSizes(wave.headerCopy()));
  EXPECT_EQ(dialogs.messages, std::vector<std::string>{text::kOverwrite});
}

}  // namespace
}  // namespace vantelo
