// File names with control characters in messages and count lines: quoted
// as `ls --quoting-style=shell-escape` shows them, so that a name can
// neither split a record nor send the terminal an escape sequence.
#include <gtest/gtest.h>

#include <filesystem>

#include "cli/cli_runner.h"
#include "cli/quoted_name.h"
#include "support/temp_dir.h"
#include "support/wave_fixture.h"

namespace vantelo {
namespace {

TEST(QuotedName, ControlCharactersAreQuotedAsTheShellReadsThemBack) {
  struct Case {
    const char* name;
    const char* shown;  // as ls --quoting-style=shell-escape prints it
  };
  static constexpr Case kCases[] = {
      {"take.wav", "take.wav"},
      {"two words 'quoted'.wav", "two words 'quoted'.wav"},  // no control: as it is
      {"テイク.wav", "テイク.wav"},
      {"a\nb.wav", "'a'$'\\n''b.wav'"},
      {"\001x", "''$'\\001''x'"},
      {"\nlead", "''$'\\n''lead'"},
      {"c\033[31md.wav", "'c'$'\\033''[31md.wav'"},
      {"e'f\tg.wav", "'e'\\''f'$'\\t''g.wav'"},
      {"y\177", "'y'$'\\177'"},
      {"sp ace\n", "'sp ace'$'\\n'"},
      {"cr\r\nlf", "'cr'$'\\r\\n''lf'"},
      {"c1\302\2332J.wav", "'c1'$'\\302\\233''2J.wav'"},  // U+009B, a terminal's CSI
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(cli::quotedName(c.name), c.shown);
  }
}

TEST(QuotedName, MessagesAndCountLinesQuoteTheNameAndJsonKeepsItsOwnEscapes) {
  test::TempDir dir;
  const std::string name = dir.file("a\nb\033[2J.wav");
  test::writeFileBytes(name, test::WaveBuilder().samples({1, 2, 3, 4}).build());
  const std::string shown = "'" + dir.file("a") + "'$'\\n''b'$'\\033''[2J.wav'";

  const test::CliResult counted = test::runCli({"detect", name});
  EXPECT_EQ(counted.status, 0);
  EXPECT_EQ(counted.out, "0\t" + shown + "\n");
  EXPECT_EQ(counted.err, "vantelo-cli: " + shown + ": 終了しました。\n");

  const test::CliResult json = test::runCli({"detect", "--json", name});
  EXPECT_NE(json.out.find("\"path\":\"" + dir.file("a") + "\\nb\\u001b[2J.wav\""), std::string::npos) << json.out;
  EXPECT_EQ(json.out.find('\033'), std::string::npos);
}

}  // namespace
}  // namespace vantelo
