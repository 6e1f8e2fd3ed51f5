/*
 * Pins how VanteloC.ini in the start-up directory carries the last folder and the wide mode from
 * one run to the next. The tests put raw text in a temporary directory, call the readers or savers
 * on it, and judge saves by the file's text as well as by reading back, so a lost comment or a
 * changed neighbour shows. Restoring is stricter than reading: a stored folder is handed back only
 * when both it and the drive hold up. Saving tells a folder that cannot be stored apart from a
 * file that cannot be written.
 */
#include "settings/settings_file.h"
#include "settings/options_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/ini.h"
#include "support/temp_dir.h"

namespace vantelo {
namespace {

using test::readText;
using test::writeText;

TEST(SettingsPath, JoinsTheStartUpDirectoryAndTheFileName) {
  EXPECT_EQ(settingsPath("/home/user/tools"), "/home/user/tools/VanteloC.ini");
  // Started in the root: the file in the root, with one separator.
  EXPECT_EQ(settingsPath("/"), "/VanteloC.ini");
  EXPECT_EQ(settingsWriteErrorText("/opt/v"), "/opt/v/VanteloC.ini に書き込めません");
}

TEST(SettingsFile, FirstRunHasNothingToRestoreAndTheCloseCreatesTheFile) {
  test::TempDir home;
  test::TempDir music;
  // A missing file reads as the word None for both values, and folderToRestore turns that into no
  // folder.
  EXPECT_EQ(readSavedLocation(home.path()).drive, "None");
  EXPECT_EQ(readSavedLocation(home.path()).folder, "None");
  EXPECT_EQ(folderToRestore(home.path()), std::nullopt);
  // The reads above must not create the file as a side effect; the save below is what brings it
  // into being.
  EXPECT_FALSE(std::filesystem::exists(home.file("VanteloC.ini")));

  ASSERT_EQ(saveLocation(home.path(), "/", music.path()), SaveResult::Saved);
  EXPECT_EQ(readText(home.file("VanteloC.ini")), "[Path]\nDrive=/\nFolder=" + music.path() + "\n");
  EXPECT_EQ(folderToRestore(home.path()), music.path());
  EXPECT_EQ(driveOfFolder(*folderToRestore(home.path())), "/");
}

TEST(SettingsFile, RestoresOnlyAnExistingFolderOnAnExistingDrive) {
  test::TempDir home;
  test::TempDir music;
  // This folder exists below the directory made current further down, so the row with Folder=rel
  // is refused for lacking a full path and not because nothing is there.
  std::filesystem::create_directory(home.file("rel"));
  writeText(home.file("plain.wav"), "x");
  struct Case {
    const char* name;
    std::string text;
    // True when folderToRestore must give back music.path(), false when it must give nothing.
    bool restored;
  };
  const Case cases[] = {
      {"saved folder", "[Path]\nDrive=/\nFolder=" + music.path() + "\n", true},
      {"names in another case", "[PATH]\ndrive = /\nFOLDER = " + music.path() + "\n", true},
      {"folder None", "[Path]\nDrive=/\nFolder=None\n", false},
      {"folder key missing", "[Path]\nDrive=/\n", false},
      {"folder gone", "[Path]\nDrive=/\nFolder=" + music.path() + "/gone\n", false},
      {"folder is a file", "[Path]\nDrive=/\nFolder=" + home.file("plain.wav") + "\n", false},
      {"empty drive", "[Path]\nDrive=\nFolder=" + music.path() + "\n", false},
      {"drive key missing", "[Path]\nFolder=" + music.path() + "\n", false},
      {"drive that does not exist", "[Path]\nDrive=c\nFolder=" + music.path() + "\n", false},
      // A folder without a full path names no drive for the drive list.
      {"folder without a full path", "[Path]\nDrive=/\nFolder=rel\n", false},
      {"keys in another section", "[Other]\nDrive=/\nFolder=" + music.path() + "\n", false},
  };
  // Relative names are looked up from the current directory, which is the
  // start-up directory when the window restores.
  std::filesystem::path saved = std::filesystem::current_path();
  std::filesystem::current_path(home.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeText(home.file("VanteloC.ini"), c.text);
    auto folder = folderToRestore(home.path());
    EXPECT_EQ(folder.has_value(), c.restored);
    if (folder) {
      EXPECT_EQ(*folder, music.path());
    }
  }
  // The current directory belongs to the whole process, so it is put back before home goes out of
  // scope. The checks in the loop are EXPECT, not ASSERT, so a failed row still gets here.
  std::filesystem::current_path(saved);
}

TEST(SettingsFile, SaveRewritesBothKeysAndKeepsEverythingElse) {
  test::TempDir home;
  writeText(home.file("VanteloC.ini"),
      "; written by hand\n[Other]\nFolder=/elsewhere\n\n[path]\nextra=keep\nFOLDER=/old\ndrive=c\n\n[Last]\nx=1\n");
  ASSERT_EQ(saveLocation(home.path(), "/", "/new folder"), SaveResult::Saved);
  // The section is found as [path] and keeps that spelling, while FOLDER=/old and drive=c are
  // replaced on their own lines by Folder=/new folder and Drive=/. The Folder key under [Other]
  // has the same name and must stay /elsewhere.
  EXPECT_EQ(readText(home.file("VanteloC.ini")),
            "; written by hand\n[Other]\nFolder=/elsewhere\n\n[path]\nextra=keep\nFolder=/new folder\nDrive=/\n\n"
            "[Last]\nx=1\n");
}

TEST(SettingsFile, DriveIsWrittenInLowerCaseAndMayBeEmpty) {
  test::TempDir home;
  ASSERT_EQ(saveLocation(home.path(), "C", "/x"), SaveResult::Saved);
  EXPECT_EQ(readSavedLocation(home.path()).drive, "c");
  ASSERT_EQ(saveLocation(home.path(), "", "/x"), SaveResult::Saved);
  // An empty drive still writes its key, so it reads back as an empty string; None is what a
  // missing key gives.
  EXPECT_EQ(readText(home.file("VanteloC.ini")), "[Path]\nDrive=\nFolder=/x\n");
  EXPECT_EQ(readSavedLocation(home.path()).drive, "");
}

TEST(SettingsFile, ASaveThatCannotWriteReportsFalse) {
  test::TempDir dir;
  writeText(dir.file("plain"), "x");
  // Even root cannot create a file below an ordinary file.
  const std::string home = dir.file("plain");
  EXPECT_EQ(saveLocation(home, "/", "/x"), SaveResult::WriteFailed);
  EXPECT_EQ(settingsWriteErrorText(home), home + "/VanteloC.ini に書き込めません");
  // Reading below an ordinary file behaves like a first run: nothing to restore.
  EXPECT_EQ(folderToRestore(home), std::nullopt);
}

TEST(SettingsFile, TheWideModeIsOnOnlyForOneAndAnOlderFileReadsAsOff) {
  const struct {
    const char* name;
    std::string text;
    bool on;
  } cases[] = {
      {"older file without the section", "[Path]\nDrive=/\nFolder=/x\n", false},
      {"on", "[Path]\nDrive=/\n[Options]\nWideMode=1\n", true},
      {"off", "[Options]\nWideMode=0\n", false},
      {"names in another case, blanks", "[options]\nwidemode = 1 \n", true},
      {"anything else is off", "[Options]\nWideMode=yes\n", false},
      {"key of another section", "[Path]\nWideMode=1\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir home;
    writeText(home.file("VanteloC.ini"), c.text);
    EXPECT_EQ(readWideMode(home.path()), c.on);
  }
  test::TempDir none;
  // With no file at all the mode is off, as with a file that lacks the key.
  EXPECT_FALSE(readWideMode(none.path()));
}

TEST(SettingsFile, TheWideModeIsSavedBesideThePathAndOffLeavesAnOlderFileAsItWas) {
  test::TempDir home;
  const std::string older = "[Path]\nDrive=/\nFolder=/x\n";
  writeText(home.file("VanteloC.ini"), older);
  // Never turned on: nothing is added.
  ASSERT_TRUE(saveWideMode(home.path(), false));
  // Saving off where the key is absent succeeds without touching the file, because absent already
  // reads as off.
  EXPECT_EQ(readText(home.file("VanteloC.ini")), older);
  ASSERT_TRUE(saveWideMode(home.path(), true));
  EXPECT_EQ(readText(home.file("VanteloC.ini")), older + "[Options]\nWideMode=1\n");
  EXPECT_TRUE(readWideMode(home.path()));
  // Turned off again: the key says so.
  ASSERT_TRUE(saveWideMode(home.path(), false));
  // Once the key exists, off has to be written as 0: leaving the file alone would keep the mode
  // on.
  EXPECT_EQ(readText(home.file("VanteloC.ini")), older + "[Options]\nWideMode=0\n");
  EXPECT_FALSE(readWideMode(home.path()));

  test::TempDir fresh;
  ASSERT_TRUE(saveWideMode(fresh.path(), false));
  // The same rule with no file: saving off reports success and creates none.
  EXPECT_FALSE(std::filesystem::exists(fresh.file("VanteloC.ini")));

  // Even root cannot create a file below an ordinary file.
  writeText(home.file("plain"), "x");
  EXPECT_FALSE(saveWideMode(home.file("plain"), true));
}

// Folder names are any bytes but "/" steps and NUL. Those the file cannot
// give back as written are refused, and the folder saved before stays.
TEST(SettingsFile, AFolderThatWouldNotReadBackTheSameIsNotSaved) {
  // One byte too long: the slash and kProfileValueRoom letters make kProfileValueRoom + 1 bytes.
  // The row that just fits has one letter fewer, so the limit itself is still accepted.
  const std::string longName = "/" + std::string(kProfileValueRoom, 'x');
  const struct {
    const char* name;
    std::string folder;
    bool saved;
  } cases[] = {
      {"plain", "/music/take one", true},
      {"blanks inside", "/a  b/ c", true},
      {"equals sign and brackets", "/a=b/[Path]", true},
      {"Japanese", "/音楽/レコード", true},
      {"carriage return inside", "/a\rb", true},
      {"just fits", "/" + std::string(kProfileValueRoom - 1, 'x'), true},
      {"line break", "/music\n[Evil]\nx=1", false},
      {"line break at the end", "/music\n", false},
      {"carriage return at the end", "/music\r", false},
      {"blank at the end", "/music ", false},
      {"tab at the end", "/music\t", false},
      {"too long", longName, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The check alone and the save below must agree on every row, so that a caller may ask
    // beforehand and get the answer the save would give.
    EXPECT_EQ(folderCanBeSaved(c.folder), c.saved);
    test::TempDir home;
    // The comment line and the earlier folder make both outcomes visible: an accepted save changes
    // the Folder value and nothing else, a refused one leaves the text byte for byte.
    const std::string before = "; mine\n[Path]\nDrive=/\nFolder=/before\n";
    writeText(home.file("VanteloC.ini"), before);
    const SaveResult result = saveLocation(home.path(), "/", c.folder);
    if (c.saved) {
      EXPECT_EQ(result, SaveResult::Saved);
      EXPECT_EQ(readSavedLocation(home.path()).folder, c.folder);
      EXPECT_EQ(readText(home.file("VanteloC.ini")), "; mine\n[Path]\nDrive=/\nFolder=" + c.folder + "\n");
    } else {
      // Stored as it stands, "/music\n[Evil]\nx=1" would end the value at /music and open a
      // section of its own on the next line. The refusal has its own result, distinct from
      // WriteFailed, since the file here can be written.
      EXPECT_EQ(result, SaveResult::FolderNotStorable);
      EXPECT_EQ(readText(home.file("VanteloC.ini")), before);
    }
  }
  EXPECT_EQ(folderNotStorableText("/opt/v"),
            "/opt/v/VanteloC.ini にこのフォルダー名は保存できません（改行や前後の空白を含む名前、長すぎる名前）");
}

}  // namespace
}  // namespace vantelo
