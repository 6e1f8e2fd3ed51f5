// The click list and the label track, against the count and the samples of
// the input and the repaired output.
#include <gtest/gtest.h>

#include <charconv>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>
#include <random>
#include <regex>
#include <set>
#include <sstream>

#include "cli/cli_fixture.h"
#include "cli/cli_runner.h"
#include "cli/click_list.h"
#include "support/temp_dir.h"
#include "support/wave_fixture.h"

namespace vantelo {
namespace {

using test::CliLaunch;
using test::CliResult;
using test::runCli;
using test::samplesOf;
using test::seconds;
using test::split;

class ClickList : public ::testing::Test {
protected:
  void SetUp() override {
    // A quiet wave over three blocks, with isolated spikes in both channels,
    // some at the ends of blocks where the test reaches across them.
    samples.resize(3 * 65536 + 1000);
    for (std::size_t i = 0; i < samples.size(); ++i) {
      samples[i] = static_cast<std::int16_t>(200 * ((i / 2) % 64 < 32 ? 1 : -1));
    }
    std::set<std::size_t> at = {3, 65534, 65535, 65536 + 41, 131070, 131072 + 2};
    std::mt19937 rng(7);
    while (at.size() < 80) at.insert(std::uniform_int_distribution<std::size_t>(100, samples.size() - 100)(rng));
    for (std::size_t i : at) samples[i] = static_cast<std::int16_t>(i % 3 == 0 ? -25000 : 25000);
    input = dir.file("in.wav");
    test::writeFileBytes(input, test::WaveBuilder().samples(samples).build());
  }

  // The count from a count line on text.
  static int countIn(const std::string& text) { return std::stoi(text.substr(0, text.find('\t'))); }

  test::TempDir dir;
  std::vector<std::int16_t> samples;
  std::string input;
};

TEST_F(ClickList, EveryRepairIsListedWithItsValuesBeforeAndAfter) {
  const std::string out = dir.file("out.wav");
  const CliResult r = runCli({"remove", "--clicks", dir.file("c.tsv"), "--labels", dir.file("l.txt"), "-o", out, input});
  ASSERT_EQ(r.status, 0) << r.err;
  const int count = countIn(r.out);
  ASSERT_GT(count, 60);

  const std::vector<std::int16_t> repaired = samplesOf(test::readFileBytes(out));
  ASSERT_EQ(repaired.size(), samples.size());
  const std::vector<std::string> lines = split(test::readText(dir.file("c.tsv")), '\n');
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(count) + 1);
  EXPECT_EQ(lines[0], "sample\tframe\tchannel\ttime\tbefore\tafter");
  const std::vector<std::string> labels = split(test::readText(dir.file("l.txt")), '\n');
  ASSERT_EQ(labels.size(), static_cast<std::size_t>(count));

  std::vector<bool> listed(samples.size(), false);
  std::int64_t previous = -1;
  for (std::size_t n = 1; n < lines.size(); ++n) {
    SCOPED_TRACE(lines[n]);
    const std::vector<std::string> f = split(lines[n], '\t');
    ASSERT_EQ(f.size(), 6u);
    const std::int64_t index = std::stoll(f[0]);
    ASSERT_GT(index, previous);  // in the order of the file
    ASSERT_LT(index, static_cast<std::int64_t>(samples.size()));
    previous = index;
    listed[static_cast<std::size_t>(index)] = true;
    EXPECT_EQ(f[1], std::to_string(index / 2));
    EXPECT_EQ(f[2], index % 2 == 0 ? "L" : "R");
    EXPECT_EQ(f[3], seconds(index / 2));
    EXPECT_EQ(std::stoi(f[4]), samples[static_cast<std::size_t>(index)]);
    EXPECT_EQ(std::stoi(f[5]), repaired[static_cast<std::size_t>(index)]);
    EXPECT_NE(f[4], f[5]);
    EXPECT_EQ(labels[n - 1], f[3] + "\t" + f[3] + "\t" + f[2] + " " + f[1]);
  }
  // Every sample the removal changed is listed.
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (!listed[i]) {
      ASSERT_EQ(repaired[i], samples[i]) << "sample " << i << " changed but not listed";
    }
  }
}

TEST_F(ClickList, ADetectionListsTheSameClicksWithoutTheRepairedValue) {
  const CliResult removal = runCli({"remove", "--clicks", dir.file("r.tsv"), "-o", dir.file("out.wav"), input});
  ASSERT_EQ(removal.status, 0) << removal.err;
  const CliResult detection = runCli({"detect", "--clicks", dir.file("d.tsv"), input});
  ASSERT_EQ(detection.status, 0) << detection.err;
  EXPECT_EQ(countIn(detection.out), countIn(removal.out));

  const std::vector<std::string> removed = split(test::readText(dir.file("r.tsv")), '\n');
  const std::vector<std::string> detected = split(test::readText(dir.file("d.tsv")), '\n');
  ASSERT_EQ(detected.size(), removed.size());
  EXPECT_EQ(detected[0], "sample\tframe\tchannel\ttime\tbefore");
  for (std::size_t n = 1; n < removed.size(); ++n) {
    EXPECT_EQ(detected[n], removed[n].substr(0, removed[n].rfind('\t')));
  }

  // The same list on standard output; the count line moves to standard error.
  const CliResult toStdout = runCli({"detect", "--clicks", "-", "-q", input});
  ASSERT_EQ(toStdout.status, 0) << toStdout.err;
  EXPECT_EQ(toStdout.out, test::readText(dir.file("d.tsv")));
  EXPECT_EQ(toStdout.err, detection.out);
}

TEST_F(ClickList, ACleanOrRefusedFileGivesTheHeaderLineAlone) {
  const std::string clean = dir.file("clean.wav");
  test::writeFileBytes(clean, test::WaveBuilder().samples(std::vector<std::int16_t>(1000, 7)).build());
  CliResult r = runCli({"detect", "--clicks", dir.file("c.tsv"), "--labels", dir.file("l.txt"), clean});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(test::readText(dir.file("c.tsv")), "sample\tframe\tchannel\ttime\tbefore\n");
  EXPECT_EQ(test::readText(dir.file("l.txt")), "");

  // An earlier list of that name is replaced, not added to.
  r = runCli({"detect", "--clicks", dir.file("c.tsv"), dir.file("missing.wav")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(test::readText(dir.file("c.tsv")), "sample\tframe\tchannel\ttime\tbefore\n");
}

TEST_F(ClickList, AListNeverOverwritesTheFilesOfThePass) {
  const auto before = test::readFileBytes(input);
  const std::string link = dir.file("link.wav");
  ASSERT_EQ(::link(input.c_str(), link.c_str()), 0);
  const std::string existing = dir.file("existing.wav");
  test::writeFileBytes(existing, {1, 2, 3});
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {"the input", {"detect", "--clicks", input, input}, "vantelo-cli: " + input + ": --clicks names the input itself; left as it is\n"},
      {"another name of the input", {"detect", "--labels", link, input},
       "vantelo-cli: " + link + ": --labels names the input itself; left as it is\n"},
      {"the output", {"remove", "-y", "--clicks", existing, "-o", existing, input},
       "vantelo-cli: " + existing + ": --clicks names the output itself; left as it is\n"},
      {"a new output", {"remove", "--labels", dir.file("new.wav"), "-o", dir.file("new.wav"), input},
       "vantelo-cli: " + dir.file("new.wav") + ": --labels names the output itself; left as it is\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CliResult r = runCli(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(test::readFileBytes(input), before);
    EXPECT_EQ(test::readFileBytes(existing), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_FALSE(std::filesystem::exists(dir.file("new.wav")));  // made for the list, then taken back
  }
}

TEST_F(ClickList, ListNamesAreComparedByTheFileTheyOpen) {
  // Standard output is recognised under any name that opens it, and the
  // two lists under any names of one file: each would mix two streams in
  // one file. Refused before anything is opened or written.
  const std::string list = dir.file("list.txt");
  const std::string alias = dir.file("alias.txt");
  const std::string redirected = dir.file("stdout.bin");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool stdoutToFile;  // standard output redirected to stdout.bin, else a pipe
    bool listExists;    // list.txt holds "keep" beforehand, alias.txt a hard link to it
    std::string err;
  };
  const std::string twoOnStdout = "only one of --trace, --json, --clicks -, --labels - and -o - can use standard output";
  const std::string sameFile = "--clicks and --labels name the same file";
  const Case cases[] = {
      {"--clicks /dev/stdout with -o -", {"remove", "-q", "-o", "-", "--clicks", "/dev/stdout", input}, false, false,
       twoOnStdout},
      {"--labels /dev/fd/1 with -o -", {"remove", "-q", "-o", "-", "--labels", "/dev/fd/1", input}, false, false,
       twoOnStdout},
      {"--clicks naming the file standard output goes to, with --json", {"detect", "--json", "--clicks", redirected, input},
       true, false, twoOnStdout},
      {"--labels /proc/self/fd/1 with --clicks -", {"detect", "--clicks", "-", "--labels", "/proc/self/fd/1", input},
       false, false, twoOnStdout},
      {"the same name", {"detect", "--clicks", list, "--labels", list, input}, false, true, sameFile},
      {"a hard link", {"detect", "--clicks", list, "--labels", alias, input}, false, true, sameFile},
      {"two spellings of a new file", {"detect", "--clicks", list, "--labels", dir.file("./list.txt"), input}, false,
       false, sameFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(list);
    std::filesystem::remove(alias);
    test::writeFileBytes(redirected, {'o', 'u', 't'});
    if (c.listExists) {
      test::writeFileBytes(list, {'k', 'e', 'e', 'p'});
      ASSERT_EQ(::link(list.c_str(), alias.c_str()), 0);
    }
    CliLaunch launch{c.args};
    const int out = ::open(redirected.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(out, 0);
    if (c.stdoutToFile) launch.stdoutFd = out;
    const CliResult r = runCli(launch);
    ::close(out);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "vantelo-cli: " + c.err + "\nTry 'vantelo-cli --help' for more information.\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(test::readFileBytes(redirected), (std::vector<std::uint8_t>{'o', 'u', 't'}));
    if (c.listExists) {
      EXPECT_EQ(test::readFileBytes(list), (std::vector<std::uint8_t>{'k', 'e', 'e', 'p'}));
    } else {
      EXPECT_FALSE(std::filesystem::exists(list));
    }
  }
  // A character device keeps nothing to mix: both lists may go to /dev/null.
  const CliResult discarded = runCli({"detect", "--clicks", "/dev/null", "--labels", "/dev/null", input});
  EXPECT_EQ(discarded.status, 0) << discarded.err;
}

TEST_F(ClickList, AListThatCannotBeWrittenFailsItsFile) {
  // A file-size limit below the list's length: the pass ran to its end, but
  // what was asked for is not all there, and the record of the file says so.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string out;  // standard output, as a regular expression
  };
  const std::string list = dir.file("list.txt");
  const Case cases[] = {
      {"count line", {"detect", "--clicks", list, input}, ""},
      {"JSON line", {"detect", "--json", "--labels", list, input},
       R"(\{"path":".*","outcome":"failed","message":"ファイルの書き込みに失敗しました。","reason":"File too large",.*\n)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CliLaunch launch{c.args};
    launch.fileSizeLimit = 512;
    const CliResult r = runCli(launch);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("vantelo-cli: " + list + ": ファイルの書き込みに失敗しました。 (File too large)\n"), std::string::npos)
        << r.err;
    EXPECT_TRUE(std::regex_match(r.out, std::regex(c.out))) << r.out;
  }
}

TEST_F(ClickList, DataForAClosedStandardOutputIsAFailure) {
  // With standard output closed, what was meant for it would go to
  // /dev/null: the run fails before any pass instead.
  const std::vector<std::vector<std::string>> cases = {
      {"remove", "-q", "-o", "-", input},
      {"detect", "--clicks", "-", input},
      {"remove", "--labels", "-", "-o", dir.file("out.wav"), input},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args[1] + " " + args[2]);
    CliLaunch launch{args};
    launch.closed = {1};
    const CliResult r = runCli(launch);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "vantelo-cli: -: standard output is closed: nothing written there would be kept\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.wav")));
  }
}

// Many batches, handed to the writer's thread while the next fills, come
// out whole and in order, as the same clicks written one by one would.
TEST(ClickListWriter, BatchesComeOutInOrderAndWhole) {
  test::TempDir dir;
  for (const std::uint32_t rate : {44100u, 48000u, 0u}) {
    SCOPED_TRACE(rate);
    const std::size_t clicks = 3 * cli::ClickListWriter::kBatch + 123;
    std::string list = "sample\tframe\tchannel\ttime\tbefore\tafter\n";
    std::string labels;
    {
      cli::TextOutput listOut(::open(dir.file("c.tsv").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), true);
      cli::TextOutput labelsOut(::open(dir.file("l.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), true);
      cli::ClickListWriter writer(&listOut, &labelsOut, true);
      writer.passStarted(rate);
      std::mt19937 rng(static_cast<unsigned>(rate));
      std::int32_t index = 0;
      for (std::size_t n = 0; n < clicks; ++n) {
        index += std::uniform_int_distribution<std::int32_t>(1, 50000)(rng);
        const auto before = static_cast<std::int16_t>(std::uniform_int_distribution<int>(-32768, 32767)(rng));
        const auto after = static_cast<std::int16_t>(before / 3);
        writer.clickFound(index, before, after);
        const std::int64_t frame = index / 2;
        // Microseconds, a half rounded up (48000 Hz has exact halves).
        std::int64_t micros = 0;
        if (rate != 0) {
          const std::lldiv_t q = std::lldiv(frame * 1000000, rate);
          micros = q.quot + (2 * q.rem >= static_cast<long long>(rate) ? 1 : 0);
        }
        char fraction[8];
        std::snprintf(fraction, sizeof fraction, "%06lld", static_cast<long long>(micros % 1000000));
        const std::string time = std::to_string(micros / 1000000) + "." + fraction;
        const std::string channel = index % 2 == 0 ? "L" : "R";
        list += std::to_string(index) + "\t" + std::to_string(frame) + "\t" + channel + "\t" +
                (rate == 0 ? "" : time) + "\t" + std::to_string(before) + "\t" + std::to_string(after) + "\n";
        labels += time + "\t" + time + "\t" + channel + " " + std::to_string(frame) + "\n";
      }
    }
    EXPECT_TRUE(test::readText(dir.file("c.tsv")) == list);
    EXPECT_TRUE(test::readText(dir.file("l.txt")) == labels);
  }
}

}  // namespace
}  // namespace vantelo
