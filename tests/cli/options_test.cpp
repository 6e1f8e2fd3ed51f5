/*
 * Checks how argument lists become options or a one-line usage error, and how an output is named
 * when none is given. Tables of argument lists go through parseOptions, and each result is judged
 * by its kind first: a usage error then by its text, a run by its options. The kind is asserted to
 * be Run before the options are compared, so that a refused list shows its error instead of a row
 * of wrong fields. standardOutputCarriesData is asked about the parsed options, never about the
 * raw arguments. The tests start no program and make no files, so the names in the tables are only
 * words.
 */
#include <gtest/gtest.h>

#include "cli/options.h"
#include "cli/output_name.h"

namespace vantelo::cli {
namespace {

using Kind = ParseResult::Kind;
using Args = std::vector<std::string>;

// The whole text is compared, so a change of wording has to be made here too. The message names
// the part at fault, not the word as typed: "-qx" is taken apart and only '-x' is reported, and
// "--frob=2" is reported without its value. Rules that join several options are checked as well:
// "-yn" is refused just as "-y -n" is, and two users of standard output, such as --json with
// --clicks=-, are refused together.
TEST(CliOptions, UsageErrorsSayWhatIsWrongInOneLine) {
  const std::vector<std::pair<Args, std::string>> cases = {
      {{}, "no command given: use detect or remove"},
      {{"detect"}, "no FILE given"},
      {{"remove"}, "no FILE given"},
      {{"scan", "a.wav"}, "unknown command 'scan': use detect or remove"},
      {{"detect", "--frobnicate", "a.wav"}, "unknown option '--frobnicate'"},
      {{"detect", "-x", "a.wav"}, "unknown option '-x'"},
      {{"detect", "-qx", "a.wav"}, "unknown option '-x'"},
      {{"detect", "--any-layout=yes", "a.wav"}, "option '--any-layout' takes no value"},
      {{"detect", "--frob=2", "a.wav"}, "unknown option '--frob'"},
      {{"detect", "-s", "medium", "a.wav"}, "bad sensitivity 'medium': use low, mid or high"},
      {{"detect", "a.wav", "-s"}, "option '-s' needs a value"},
      {{"detect", "a.wav", "--sensitivity"}, "option '--sensitivity' needs a value"},
      {{"detect", "a.wav", "--clicks"}, "option '--clicks' needs a value"},
      {{"remove", "-o", "out.wav", "a.wav", "b.wav"}, "-o takes one FILE only"},
      {{"remove", "-y", "-n", "a.wav"}, "-y and -n exclude each other"},
      {{"remove", "-yn", "a.wav"}, "-y and -n exclude each other"},
      {{"detect", "-o", "out.wav", "a.wav"}, "-o, -y and -n belong to remove"},
      {{"detect", "-y", "a.wav"}, "-o, -y and -n belong to remove"},
      {{"detect", "-f", "a.wav"}, "-o, -y and -n belong to remove"},
      {{"detect", "--skip-done", "a.wav"}, "--skip-done belongs to remove"},
      {{"detect", "--no-sync", "a.wav"}, "--no-sync belongs to remove"},
      {{"detect", "--clicks", "c.tsv", "a.wav", "b.wav"}, "--clicks and --labels take one FILE only"},
      {{"detect", "--labels=l.txt", "a.wav", "b.wav"}, "--clicks and --labels take one FILE only"},
      {{"detect", "-", "-"}, "standard input (-) can be read only once"},
      {{"remove", "-"}, "remove reads standard input (-) only with -o OUTPUT"},
      {{"detect", "--json", "--trace", "a.wav"},
       "only one of --trace, --json, --clicks -, --labels - and -o - can use standard output"},
      {{"detect", "--json", "--clicks=-", "a.wav"},
       "only one of --trace, --json, --clicks -, --labels - and -o - can use standard output"},
      {{"detect", "--labels", "-", "--clicks", "-", "a.wav"},
       "only one of --trace, --json, --clicks -, --labels - and -o - can use standard output"},
      {{"detect", "--mode", "broad", "a.wav"}, "bad mode 'broad': use spike or wide"},
      {{"detect", "a.wav", "--mode"}, "option '--mode' needs a value"},
      {{"detect", "--difference", "d.wav", "a.wav"}, "--difference belongs to remove"},
      {{"remove", "--difference", "-", "a.wav"}, "--difference writes a file, not standard output (-)"},
      {{"remove", "--difference=d.wav", "a.wav", "b.wav"}, "--difference takes one FILE only"},
      {{"remove", "a.wav", "--difference"}, "option '--difference' needs a value"},
  };
  for (const auto& [args, error] : cases) {
    // Names the failing row by its arguments, as the rows have no names of their own.
    SCOPED_TRACE(::testing::PrintToString(args));
    const ParseResult r = parseOptions(args);
    EXPECT_EQ(r.kind, Kind::UsageError);
    EXPECT_EQ(r.error, error);
  }
}

// In a bundle, the first letter that takes a value ends the switches: its value is the rest of the
// word or, if nothing is left, the next argument. So "-nqslow" is -n, -q and -s with "low", while
// "-ys" takes "high" from the word behind it. Long options take "=value" or the next argument and
// may be shortened, as "--sens" is; the words for a sensitivity are read in either case.
TEST(CliOptions, ShortOptionsBundleAndLongOnesTakeTheirValueEitherWay) {
  struct Case {
    Args args;
    Sensitivity sensitivity;
    OverwritePolicy overwrite;
    // Empty when no -o was given, which is not the same as an empty name.
    std::optional<std::string> output;
    Args files;
  };
  const std::vector<Case> cases = {
      {{"remove", "-ys", "high", "a.wav"}, Sensitivity::High, OverwritePolicy::Yes, {}, {"a.wav"}},
      {{"remove", "-yshigh", "a.wav"}, Sensitivity::High, OverwritePolicy::Yes, {}, {"a.wav"}},
      {{"remove", "-nqslow", "a.wav"}, Sensitivity::Low, OverwritePolicy::No, {}, {"a.wav"}},
      {{"remove", "--sensitivity=high", "--yes", "a.wav"}, Sensitivity::High, OverwritePolicy::Yes, {}, {"a.wav"}},
      {{"remove", "--sensitivity", "LOW", "--no", "a.wav"}, Sensitivity::Low, OverwritePolicy::No, {}, {"a.wav"}},
      {{"remove", "--sens=Mid", "a.wav"}, Sensitivity::Mid, OverwritePolicy::Ask, {}, {"a.wav"}},
      {{"remove", "--output=o.wav", "a.wav"}, Sensitivity::Mid, OverwritePolicy::Ask, "o.wav", {"a.wav"}},
      {{"remove", "--output", "o.wav", "a.wav"}, Sensitivity::Mid, OverwritePolicy::Ask, "o.wav", {"a.wav"}},
      {{"remove", "-oo.wav", "a.wav"}, Sensitivity::Mid, OverwritePolicy::Ask, "o.wav", {"a.wav"}},
      // Options may come before the command and after the files.
      {{"-y", "remove", "a.wav", "-s", "high"}, Sensitivity::High, OverwritePolicy::Yes, {}, {"a.wav"}},
      {{"remove", "a.wav", "b.wav", "-n"}, Sensitivity::Mid, OverwritePolicy::No, {}, {"a.wav", "b.wav"}},
      // After "--" everything is a file, even what looks like an option.
      {{"remove", "-y", "--", "-s.wav", "--no.wav"}, Sensitivity::Mid, OverwritePolicy::Yes, {}, {"-s.wav", "--no.wav"}},
      {{"detect", "-"}, Sensitivity::Mid, OverwritePolicy::Ask, {}, {"-"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const ParseResult r = parseOptions(c.args);
    ASSERT_EQ(r.kind, Kind::Run) << r.error;
    EXPECT_EQ(r.options.sensitivity, c.sensitivity);
    EXPECT_EQ(r.options.overwrite, c.overwrite);
    EXPECT_EQ(r.options.output, c.output);
    EXPECT_EQ(r.options.files, c.files);
  }
}

TEST(CliOptions, TheSwitchesOfBatchWork) {
  ParseResult r = parseOptions({"detect", "-q", "--json", "--any-layout", "--clicks", "c.tsv", "--labels=l.txt", "a.wav"});
  ASSERT_EQ(r.kind, Kind::Run) << r.error;
  EXPECT_EQ(r.options.mode, PassMode::Detect);
  EXPECT_TRUE(r.options.quiet);
  EXPECT_TRUE(r.options.json);
  EXPECT_TRUE(r.options.anyLayout);
  EXPECT_FALSE(r.options.trace);
  EXPECT_EQ(r.options.clicks, "c.tsv");
  EXPECT_EQ(r.options.labels, "l.txt");
  // The JSON lines do not count as data here, nor do lists that go to named files. Below,
  // "--clicks=-" does count.
  EXPECT_FALSE(standardOutputCarriesData(r.options));

  r = parseOptions({"detect", "--clicks=-", "a.wav"});
  ASSERT_EQ(r.kind, Kind::Run) << r.error;
  EXPECT_TRUE(standardOutputCarriesData(r.options));

  // The "-" is accepted as input for remove because -o names the output; without it, the same list
  // is a usage error.
  r = parseOptions({"remove", "--trace", "-o", "o.wav", "-"});
  ASSERT_EQ(r.kind, Kind::Run) << r.error;
  EXPECT_TRUE(r.options.trace);
  EXPECT_FALSE(r.options.quiet || r.options.json || r.options.anyLayout);
  EXPECT_TRUE(r.options.sync);

  // "--no" is also the beginning of "--no-sync". Since long options may be shortened, a full match
  // has to win over a longer name that merely starts the same way, and the two calls here keep
  // both readings apart.
  r = parseOptions({"remove", "--no-sync", "a.wav"});
  ASSERT_EQ(r.kind, Kind::Run) << r.error;
  EXPECT_FALSE(r.options.sync);
  // "--no" is still a whole option of its own.
  r = parseOptions({"remove", "--no", "a.wav"});
  ASSERT_EQ(r.kind, Kind::Run) << r.error;
  EXPECT_EQ(r.options.overwrite, OverwritePolicy::No);
  EXPECT_TRUE(r.options.sync);

  // Help is given even where the rest would be a usage error: "-h" alone has no command, and "-qh"
  // has it inside a bundle. The same holds for --version below, where detect has no FILE.
  for (const Args& help : {Args{"--help"}, Args{"-h"}, Args{"detect", "a.wav", "-h"}, Args{"-qh"}}) {
    EXPECT_EQ(parseOptions(help).kind, Kind::Help);
  }
  EXPECT_EQ(parseOptions({"detect", "--version"}).kind, Kind::Version);
  EXPECT_NE(usageText().find("-h, --help"), std::string::npos);
}

TEST(CliOptions, TheRepairModeAndTheDifference) {
  struct Case {
    Args args;
    RepairMode repair;
    Sensitivity sensitivity;
    std::optional<std::string> difference;
  };
  // "-slow" is -s with the value "low", not four switches. The words for the mode are read in
  // either case, and spike is what a list without --mode gets.
  const std::vector<Case> cases = {
      {{"detect", "a.wav"}, RepairMode::Spike, Sensitivity::Mid, {}},
      {{"detect", "--mode", "wide", "a.wav"}, RepairMode::Wide, Sensitivity::Mid, {}},
      {{"detect", "--mode=WIDE", "-s", "high", "a.wav"}, RepairMode::Wide, Sensitivity::High, {}},
      {{"detect", "--mode=spike", "-slow", "a.wav"}, RepairMode::Spike, Sensitivity::Low, {}},
      // The last of two choices counts, as for -s.
      {{"detect", "--mode=wide", "--mode=spike", "a.wav"}, RepairMode::Spike, Sensitivity::Mid, {}},
      {{"remove", "--difference", "d.wav", "a.wav"}, RepairMode::Spike, Sensitivity::Mid, "d.wav"},
      {{"remove", "a.wav", "--mode", "wide", "--difference=d.wav", "-o", "o.wav"}, RepairMode::Wide, Sensitivity::Mid,
       "d.wav"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const ParseResult r = parseOptions(c.args);
    ASSERT_EQ(r.kind, Kind::Run) << r.error;
    EXPECT_EQ(r.options.repair, c.repair);
    EXPECT_EQ(r.options.sensitivity, c.sensitivity);
    EXPECT_EQ(r.options.difference, c.difference);
    // The difference is a file: it never takes standard output.
    EXPECT_FALSE(standardOutputCarriesData(r.options));
  }
  // Guards the usage text against falling behind the parser.
  for (const char* word : {"--mode=MODE", "--difference=FILE"}) EXPECT_NE(usageText().find(word), std::string::npos);
}

// A final ".wav" in either case is cut off and "_won.wav" put in its place; only the last one
// goes, so "clip.wav.bak.wav" keeps its first. The ending is looked for in the file name alone.
// Taking the last dot of the whole path would turn "/data/rec.2024/take" into "/data/rec_won.wav",
// a file in another folder.
TEST(CliOutputName, BesideTheInputInItsFolder) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a.wav", "a_won.wav"},
      {"dir/take.WAV", "dir/take_won.wav"},
      {"clip.wav.bak.wav", "clip.wav.bak_won.wav"},
      {"rec.wav/take", "rec.wav/take_won.wav"},
      {"/data/rec.2024/take", "/data/rec.2024/take_won.wav"},
      {"/data/rec.2024/take.wav", "/data/rec.2024/take_won.wav"},
      {"take", "take_won.wav"},
  };
  for (const auto& [input, output] : cases) {
    SCOPED_TRACE(input);
    EXPECT_EQ(outputBesideInput(input), output);
  }
}

}  // namespace
}  // namespace vantelo::cli
