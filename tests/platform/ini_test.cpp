/*
 * Checks how values are found and set under a section and key in INI text, first on plain strings
 * and then through files on disk. The string tests pin down the exact text that setProfileValue
 * returns and read it back with findProfileValue. The file tests expect readProfileString to
 * answer problems with the caller's default, and writeProfileString to answer them with false.
 * Where a write fails, they also look at what is left on the disk, since the old text has to
 * survive. Each file test works in a temporary directory of its own, so none depends on another's
 * files.
 */
#include "platform/ini.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/file_faults.h"
#include "support/temp_dir.h"

namespace vantelo {
namespace {

using test::readText;
using test::writeText;

TEST(ProfileText, FindsValues) {
  struct Case {
    const char* name;
    const char* text;
    const char* section;
    const char* key;
    // An empty optional means the key was not found, which differs from a key that is present with
    // an empty value.
    std::optional<std::string> expected;
  };
  // The search ends with the first section of the right name: in the repeated [Path] case B stands
  // only in the second one, so nothing is found. Repeated keys follow the same rule, and A gives
  // 1.
  const Case cases[] = {
      {"plain", "[Path]\nFolder=/music\n", "Path", "Folder", "/music"},
      {"names ignore case", "[pATH]\nfOLDER=/music\n", "Path", "FOLDER", "/music"},
      {"blanks around key and value", "[Path]\n  Folder \t=  /a b \t\n", "Path", "Folder", "/a b"},
      {"value after the first equals sign", "[Path]\nFolder=a=b\n", "Path", "Folder", "a=b"},
      {"empty value", "[Path]\nDrive=\n", "Path", "Drive", ""},
      {"blanks inside brackets", "[ Path ]\nDrive=/\n", "Path", "Drive", "/"},
      {"CR LF lines", "[Path]\r\nDrive=/\r\nFolder=/x\r\n", "Path", "Folder", "/x"},
      {"no final line break", "[Path]\nFolder=/x", "Path", "Folder", "/x"},
      {"first section of a name wins", "[Path]\nA=1\n[Path]\nA=2\nB=3\n", "Path", "B", std::nullopt},
      {"first key of a name wins", "[Path]\nA=1\nA=2\n", "Path", "A", "1"},
      {"missing section", "[Other]\nFolder=/x\n", "Path", "Folder", std::nullopt},
      {"key of another section", "[Path]\nDrive=/\n[Other]\nFolder=/x\n", "Path", "Folder", std::nullopt},
      {"key before any section", "Folder=/x\n[Path]\n", "Path", "Folder", std::nullopt},
      {"line without equals sign", "[Path]\nFolder\n", "Path", "Folder", std::nullopt},
      {"key is a prefix only", "[Path]\nFolders=/x\n", "Path", "Folder", std::nullopt},
      {"empty text", "", "Path", "Folder", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(findProfileValue(c.text, c.section, c.key), c.expected);
  }
}

// Every expected text is complete, so a change to a comment, a blank line or another section fails
// the case as surely as a wrong value.
TEST(ProfileText, SetsValuesAndKeepsOtherLines) {
  struct Case {
    const char* name;
    const char* text;
    const char* section;
    const char* key;
    const char* value;
    const char* expected;
  };
  // A replaced line is written anew with the caller's spelling and no blanks, so "  DRIVE = c "
  // becomes "Drive=/" while the header [path] keeps its case. A new key goes before the blank
  // lines that close its section, and a missing final line break is added before anything is
  // appended.
  const Case cases[] = {
      {"empty text gets the section", "", "Path", "Drive", "/", "[Path]\nDrive=/\n"},
      {"key line replaced", "; note\n[Path]\nDrive=c\nFolder=/a\n\n[X]\nk=v\n", "Path", "Drive", "/",
       "; note\n[Path]\nDrive=/\nFolder=/a\n\n[X]\nk=v\n"},
      {"replaced whatever the case", "[path]\n  DRIVE = c \n", "Path", "Drive", "/", "[path]\nDrive=/\n"},
      {"new key after the section's last entry", "[Path]\nDrive=/\n\n[X]\nk=v\n", "Path", "Folder", "/m",
       "[Path]\nDrive=/\nFolder=/m\n\n[X]\nk=v\n"},
      {"new key in a header-only last section", "[X]\nk=v\n[Path]", "Path", "Drive", "/",
       "[X]\nk=v\n[Path]\nDrive=/\n"},
      {"new section after text without final break", "[X]\nk=v", "Path", "Drive", "/",
       "[X]\nk=v\n[Path]\nDrive=/\n"},
      {"same key of another section untouched", "[X]\nDrive=q\n[Path]\nDrive=c\n", "Path", "Drive", "/",
       "[X]\nDrive=q\n[Path]\nDrive=/\n"},
      {"CR LF kept for new lines", "[X]\r\nk=v\r\n", "Path", "Drive", "/", "[X]\r\nk=v\r\n[Path]\r\nDrive=/\r\n"},
      {"CR LF kept on a replaced line", "[Path]\r\nDrive=c\r\n", "Path", "Drive", "/", "[Path]\r\nDrive=/\r\n"},
      {"leading empty line", "\n[Path]\nDrive=c\n", "Path", "Drive", "/", "\n[Path]\nDrive=/\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string updated = setProfileValue(c.text, c.section, c.key, c.value);
    EXPECT_EQ(updated, c.expected);
    // Reading back with the same names ties the two functions together: a line the setter writes
    // must be one the finder accepts.
    EXPECT_EQ(findProfileValue(updated, c.section, c.key), std::string(c.value));
  }
}

// The file may be missing, lack the section, lack the key or be a directory; the caller gets the
// same default in each case and cannot tell them apart.
TEST(ProfileFile, ReadsGiveTheDefaultWhenNothingIsThere) {
  test::TempDir dir;
  writeText(dir.file("other.ini"), "[Other]\nFolder=/x\n");
  writeText(dir.file("nokey.ini"), "[Path]\nDrive=/\n");
  std::filesystem::create_directory(dir.file("folder.ini"));
  for (const char* name : {"missing.ini", "other.ini", "nokey.ini", "folder.ini"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(readProfileString(dir.file(name), "Path", "Folder", "None"), "None");
  }
  // Here the parent directory is missing too, not just the file.
  EXPECT_EQ(readProfileString(dir.file("missing") + "/sub.ini", "Path", "Folder", "None"), "None");
}

TEST(ProfileFile, WriteCreatesTheFileAndReadFindsTheValue) {
  test::TempDir dir;
  const std::string path = dir.file("a.ini");
  // Counted before the first write, so a descriptor left open by either write or by the read would
  // show in the final comparison.
  int before = test::openDescriptorCount();
  ASSERT_TRUE(writeProfileString(path, "Path", "Drive", "/"));
  // The second write meets a file that already holds Drive, so it must carry that line over and
  // add Folder after it.
  ASSERT_TRUE(writeProfileString(path, "Path", "Folder", "/音楽/レコード"));
  EXPECT_EQ(readText(path), "[Path]\nDrive=/\nFolder=/音楽/レコード\n");
  // The names are given in lower case on purpose: matching ignores case through the file as well.
  EXPECT_EQ(readProfileString(path, "path", "folder", "None"), "/音楽/レコード");
  // Nothing stays open between the steps.
  EXPECT_EQ(test::openDescriptorCount(), before);
}

// The new text is shorter than the old, so overwriting from the start without cutting the file
// would leave old bytes after the last line.
TEST(ProfileFile, AShorterValueLeavesNoTail) {
  test::TempDir dir;
  const std::string path = dir.file("a.ini");
  writeText(path, "[Path]\nFolder=/a/very/long/folder/name\n[X]\nk=v\n");
  ASSERT_TRUE(writeProfileString(path, "Path", "Folder", "/b"));
  EXPECT_EQ(readText(path), "[Path]\nFolder=/b\n[X]\nk=v\n");
}

TEST(ProfileFile, ReadHasRoomFor2047Bytes) {
  test::TempDir dir;
  const std::string path = dir.file("a.ini");
  struct Case {
    const char* name;
    std::string value;
    std::string expected;
  };
  // With 2046 bytes used, the three-byte character would end at 2049. It is dropped whole, so the
  // result is one byte shorter than the limit allows.
  const std::string fill(2046, 'a');
  const Case cases[] = {
      {"fits exactly", std::string(2047, 'b'), std::string(2047, 'b')},
      {"cut at the room", std::string(3000, 'c'), std::string(2047, 'c')},
      // "あ" takes three bytes, of which only one would fit.
      {"not inside a character", fill + "あ", fill},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The file is written directly, not through writeProfileString, so the limit seen here belongs
    // to reading alone.
    writeText(path, "[Path]\nFolder=" + c.value + "\n");
    EXPECT_EQ(readProfileString(path, "Path", "Folder", "None"), c.expected);
  }
}

// The three paths fail for different reasons: a parent that is no directory, a target that is a
// directory, and /proc, where ordinary files cannot be created.
TEST(ProfileFile, FailedWritesReportFalseAndLeaveTheFileAsItWas) {
  test::TempDir dir;
  writeText(dir.file("plain"), "x");
  std::filesystem::create_directory(dir.file("folder.ini"));
  // A parent that is an ordinary file refuses the create, even to root.
  for (const std::string& path : {dir.file("plain") + "/a.ini", dir.file("folder.ini"),
                                  std::string("/proc/vantelo-test.ini")}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(writeProfileString(path, "Path", "Drive", "/"));
  }
  // exists() treats a path below an ordinary file as not found and does not throw.
  EXPECT_FALSE(std::filesystem::exists(dir.file("plain") + "/a.ini"));
}

// The faults come in through the last argument of writeProfileString, so the helpers that prepare
// and read the file are called without them.
TEST(ProfileFile, AWriteThatFailsOnTheDiskKeepsTheOldText) {
  test::TempDir dir;
  const std::string path = dir.file("a.ini");
  const std::string old = "[Other]\nkeep=1\n[Path]\nDrive=/\n";
  struct Case {
    const char* name;
    test::FileFaultPlan plan;
  };
  test::FileFaultPlan fail;
  fail.failWriteAt = 1;
  test::FileFaultPlan shortWrite;
  shortWrite.shortWriteAt = 1;
  Case cases[] = {{"write fails", fail}, {"write stops half way", shortWrite}};
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The old text is put back for each round, so the second case does not depend on what the
    // first one left.
    writeText(path, old);
    test::FaultyFiles files(c.plan);
    bool ok = writeProfileString(path, "Path", "Folder", "/a/new/folder", files);
    EXPECT_FALSE(ok);
    // Any loss shows here: a rewrite that emptied the file before its write failed would take the
    // unrelated keep=1 with it.
    EXPECT_EQ(readText(path), old);
  }
  // With no earlier file there is nothing to keep, so a failed write must leave no file at all,
  // not an empty or partial one.
  test::FileFaultPlan onCreate;
  onCreate.failWriteAt = 1;
  test::FaultyFiles files(onCreate);
  bool ok = writeProfileString(dir.file("new.ini"), "Path", "Drive", "/", files);
  EXPECT_FALSE(ok);
  EXPECT_FALSE(std::filesystem::exists(dir.file("new.ini")));
}

// The directory is writable, so the refusal comes from the empty section or key alone, and no file
// may appear as a side effect.
TEST(ProfileFile, EmptyNamesAreRefused) {
  test::TempDir dir;
  EXPECT_FALSE(writeProfileString(dir.file("a.ini"), "", "Drive", "/"));
  EXPECT_FALSE(writeProfileString(dir.file("a.ini"), "Path", "", "/"));
  EXPECT_FALSE(std::filesystem::exists(dir.file("a.ini")));
}

}  // namespace
}  // namespace vantelo
