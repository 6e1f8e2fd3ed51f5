/*
 * Checks that the AnyLayout switch survives a round trip through VanteloC.ini and shares that file
 * with the saved folder. Each test works in a temporary directory of its own, so nothing carries
 * over between them. Saves are compared as whole text, which pins the place of the section as well
 * as the value.
 */
#include "settings/options_file.h"

#include <gtest/gtest.h>

#include "settings/settings_file.h"
#include "support/temp_dir.h"

namespace vantelo {
namespace {

using test::readText;
using test::writeText;

TEST(OptionsFile, AnyLayoutIsOnOnlyForOneAndAnOlderFileReadsAsOff) {
  const struct {
    const char* name;
    const char* contents;  // nullptr: no file at all
    bool on;
  } cases[] = {
      {"no file", nullptr, false},
      {"a file of an older version", "[Path]\nDrive=/\nFolder=/music\n", false},
      {"on", "[Options]\nAnyLayout=1\n", true},
      {"off", "[Options]\nAnyLayout=0\n", false},
      {"names in another case, blanks around", "[options]\nanylayout = 1 \n", true},
      {"anything else", "[Options]\nAnyLayout=yes\n", false},
      {"empty", "[Options]\nAnyLayout=\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new directory for each row, so that the nullptr row runs with no file at all and not with
    // the text an earlier row wrote.
    test::TempDir home;
    if (c.contents != nullptr) writeText(home.file("VanteloC.ini"), c.contents);
    EXPECT_EQ(readAnyLayout(home.path()), c.on);
  }
}

TEST(OptionsFile, SavingTheOptionKeepsTheSavedFolderAndReadsBack) {
  test::TempDir home;
  writeText(home.file("VanteloC.ini"), "[Path]\nDrive=/\nFolder=/music\n");
  ASSERT_TRUE(saveAnyLayout(home.path(), true));
  EXPECT_EQ(readText(home.file("VanteloC.ini")), "[Path]\nDrive=/\nFolder=/music\n[Options]\nAnyLayout=1\n");
  EXPECT_TRUE(readAnyLayout(home.path()));
  ASSERT_TRUE(saveAnyLayout(home.path(), false));
  // The second save finds the key and changes 1 to 0 where it stands; a second AnyLayout line or
  // section would fail here.
  EXPECT_EQ(readText(home.file("VanteloC.ini")), "[Path]\nDrive=/\nFolder=/music\n[Options]\nAnyLayout=0\n");
  EXPECT_FALSE(readAnyLayout(home.path()));
  EXPECT_EQ(readSavedLocation(home.path()).folder, "/music");
}

TEST(OptionsFile, ASaveThatCannotWriteReportsFalseAndChangesNothing) {
  test::TempDir dir;
  writeText(dir.file("plain"), "x");
  // Nothing can be created below an ordinary file.
  EXPECT_FALSE(saveAnyLayout(dir.file("plain"), true));
  EXPECT_EQ(readText(dir.file("plain")), "x");
  EXPECT_FALSE(readAnyLayout(dir.file("plain")));
}

}  // namespace
}  // namespace vantelo
