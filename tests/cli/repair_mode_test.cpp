// The command line's repair modes (--mode) and the difference a removal
// writes beside its output (--difference).
#include <gtest/gtest.h>

#include <charconv>
#include <filesystem>
#include <sstream>
#include <unistd.h>

#include "cli/cli_fixture.h"
#include "cli/cli_runner.h"
#include "cli/json_reader.h"
#include "engine/difference.h"
#include "support/temp_dir.h"
#include "support/wave_fixture.h"

namespace vantelo {
namespace {

using test::CliResult;
using test::runCli;
using test::samplesOf;
using test::seconds;
using test::split;

constexpr const char* kOverwrite = "書き込みファイルが既に存在します。オーバーライトしますか？";

// Gives each test the same stereo file in a folder of its own, with clicks at known places, and
// keeps the samples to compare the repaired output with.
class RepairModes : public ::testing::Test {
protected:
  void SetUp() override {
    // Quiet music-like noise with clicks of one sample and of a few dozen.
    samples.resize(2 * 65536 + 1234);
    // A fixed start value makes the noise the same in each run. The multiplication wraps at 32
    // bits, which is defined for unsigned numbers, and the top byte less 128 gives samples from
    // -128 to 127.
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < samples.size(); ++i) {
      state = state * 1664525u + 1013904223u;
      samples[i] = static_cast<std::int16_t>(static_cast<int>(state >> 24) - 128);
    }
    // These indexes are all even, so the single-sample clicks lie in the left channel: 2000 is
    // frame 1000. The bursts below start at odd indexes and step by 2, so they stay in the right
    // channel and never overwrite a single click. The first covers frames 3000 to 3029. The margin
    // of 100 keeps a burst's last index, i + 58, inside the vector.
    for (std::size_t i = 2000; i + 100 < samples.size(); i += 9000) samples[i] = 20000;
    for (std::size_t i = 6001; i + 100 < samples.size(); i += 15000) {
      for (std::size_t k = 0; k < 30; ++k) samples[i + 2 * k] = static_cast<std::int16_t>(k % 2 ? 15000 : -15000);
    }
    input = dir.file("take.wav");
    test::writeFileBytes(input, test::WaveBuilder().samples(samples).build());
  }

  test::TempDir dir;
  std::vector<std::int16_t> samples;
  std::string input;
};

TEST_F(RepairModes, TheDifferenceIsTheInputMinusTheOutputWithTheOutputsHeader) {
  for (const char* mode : {"spike", "wide"}) {
    SCOPED_TRACE(mode);
    const std::string out = dir.file(std::string(mode) + "_out.wav");
    const std::string diff = dir.file(std::string(mode) + "_diff.wav");
    const CliResult r = runCli({"remove", "--mode", mode, "-o", out, "--difference", diff, input});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto outBytes = test::readFileBytes(out);
    const auto diffBytes = test::readFileBytes(diff);
    // Equal sizes come first because the std::equal below takes no end for diffBytes and would
    // read past a shorter one.
    ASSERT_EQ(diffBytes.size(), outBytes.size());
    EXPECT_TRUE(std::equal(outBytes.begin(), outBytes.begin() + 44, diffBytes.begin()));
    const auto repaired = samplesOf(outBytes);
    const auto taken = samplesOf(diffBytes);
    ASSERT_EQ(taken.size(), samples.size());
    std::size_t changed = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
      // Two 16-bit samples can lie further apart than 16 bits hold: 20000 less -15000 is 35000.
      // The expected value therefore comes from differenceOf, not from a plain subtraction.
      ASSERT_EQ(taken[i], differenceOf(samples[i], repaired[i])) << i;
      changed += taken[i] != 0;
    }
    // Without this, a removal that repaired nothing would pass with a difference full of zeros.
    EXPECT_GT(changed, 0u);
  }
}

TEST_F(RepairModes, TheDifferenceIsANewFileUnderTheOutputsRules) {
  const std::string out = dir.file("out.wav");
  const std::string diff = dir.file("diff.wav");
  const std::string list = dir.file("clicks.tsv");
  // The link is a second name for the input, which a comparison of the paths as text would miss.
  ASSERT_EQ(::symlink(input.c_str(), dir.file("link.wav").c_str()), 0);
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string said;  // what standard error holds, in part
    bool inputKept = true;
  };
  const std::string refused = "; left as it is";
  // Even -y does not allow the input to be overwritten. "./out.wav" spells the output another way
  // while neither file exists, so there is no file yet to recognise it by. "take_won.wav" clashes
  // although no -o is given, because it is the name the output gets by default.
  const Case cases[] = {
      {"names the input", {"remove", "-y", "-o", out, "--difference", input, input}, 1,
       "--difference names the input itself" + refused},
      {"names the input through a link", {"remove", "-y", "-o", out, "--difference", dir.file("link.wav"), input}, 1,
       "--difference names the input itself" + refused},
      {"names the output, neither made yet", {"remove", "-o", out, "--difference", dir.file("./out.wav"), input}, 1,
       "--difference names the output itself" + refused},
      {"names the output beside the input", {"remove", "--difference", dir.file("take_won.wav"), input}, 1,
       "--difference names the output itself" + refused},
      {"names the click list", {"remove", "-o", out, "--clicks", list, "--difference", list, input}, 1,
       "--difference names the --clicks list itself" + refused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto before = test::readFileBytes(input);
    const CliResult r = runCli(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    EXPECT_EQ(test::readFileBytes(input), before);
    // Refused before any pass: nothing made.
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_FALSE(std::filesystem::exists(list));
    EXPECT_FALSE(std::filesystem::exists(dir.file("take_won.wav")));
  }

  // An existing difference is overwritten only after a yes.
  const std::vector<std::uint8_t> old{1, 2, 3};
  struct Answer {
    const char* flag;  // none: no terminal to ask at, so no
    int status;
    bool replaced;
  };
  const Answer answers[] = {{"-n", 1, false}, {nullptr, 1, false}, {"-y", 0, true}};
  for (const Answer& a : answers) {
    SCOPED_TRACE(a.flag ? a.flag : "no flag");
    // Each round starts with the old difference in place and no output, so that the answer given
    // concerns the difference alone and nothing is left from the round before.
    test::writeFileBytes(diff, old);
    std::filesystem::remove(out);
    std::vector<std::string> args{"remove", "-o", out, "--difference", diff, input};
    // Puts the flag right behind the command word.
    if (a.flag) args.insert(args.begin() + 1, a.flag);
    const CliResult r = runCli(args);
    EXPECT_EQ(r.status, a.status) << r.err;
    // The question shows only where no answer was given on the command line.
    EXPECT_EQ(r.err.find("vantelo-cli: " + diff + ": " + kOverwrite) != std::string::npos, a.flag == nullptr) << r.err;
    EXPECT_EQ(test::readFileBytes(diff) == old, !a.replaced);
    // A declined difference leaves the output unmade too.
    EXPECT_EQ(std::filesystem::exists(out), a.replaced);
  }
}

TEST_F(RepairModes, TheWideModesListsGiveEachRegionsSpan) {
  const std::string out = dir.file("out.wav");
  const CliResult detect = runCli({"detect", "--mode", "wide", "-s", "high", "--clicks", dir.file("d.tsv"), input});
  ASSERT_EQ(detect.status, 0) << detect.err;
  const CliResult remove = runCli({"remove", "--mode=wide", "-s", "high", "--clicks", dir.file("r.tsv"), "--labels",
                                   dir.file("l.txt"), "-o", out, input});
  ASSERT_EQ(remove.status, 0) << remove.err;
  // The count line starts with the number, followed by a tab and the name.
  const int count = std::stoi(remove.out.substr(0, remove.out.find('\t')));
  EXPECT_GT(count, 5);
  EXPECT_EQ(detect.out.substr(0, detect.out.find('\t')), std::to_string(count));
  // A detection lists what the removal repairs, line for line.
  const std::string list = test::readText(dir.file("r.tsv"));
  // The heights are part of the list, so a detection has to work out the same repair as a removal,
  // not just find the same places.
  EXPECT_EQ(test::readText(dir.file("d.tsv")), list);

  const auto lines = split(list, '\n');
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(count) + 1);
  EXPECT_EQ(lines[0], "first_frame\tlast_frame\tchannel\tstart_time\tend_time\theight");
  const auto labels = split(test::readText(dir.file("l.txt")), '\n');
  // The labels have no header line, unlike the list, so line n of the list belongs to label n - 1.
  ASSERT_EQ(labels.size(), static_cast<std::size_t>(count));
  const auto repaired = samplesOf(test::readFileBytes(out));
  std::vector<bool> listed(samples.size(), false);
  for (std::size_t n = 1; n < lines.size(); ++n) {
    SCOPED_TRACE(lines[n]);
    const auto f = split(lines[n], '\t');
    ASSERT_EQ(f.size(), 6u);
    const std::int64_t first = std::stoll(f[0]);
    const std::int64_t last = std::stoll(f[1]);
    ASSERT_LE(first, last);
    ASSERT_TRUE(f[2] == "L" || f[2] == "R");
    const std::size_t channel = f[2] == "L" ? 0 : 1;
    EXPECT_EQ(f[3], seconds(first));
    EXPECT_EQ(f[4], seconds(last + 1));  // the span ends behind the last frame
    int height = 0;
    for (std::int64_t frame = first; frame <= last; ++frame) {
      // Turns a frame and channel into an index of the interleaved samples: frame 3000 on the
      // right is 2 * 3000 + 1 = 6001, where the first burst starts. The last frame belongs to the
      // span, hence the <= above.
      const std::size_t i = 2 * static_cast<std::size_t>(frame) + channel;
      listed[i] = true;
      // The height is the largest change the repair made within the span, up or down, and not the
      // height of the click in the input.
      height = std::max(height, std::abs(samples[i] - repaired[i]));
    }
    EXPECT_EQ(f[5], std::to_string(height));
    EXPECT_EQ(labels[n - 1], f[3] + "\t" + f[4] + "\t" + f[2] + " " + f[0] + "-" + f[1]);
  }
  // The other direction: a sample outside the listed spans must be as it was. A listed one may
  // also be unchanged, as a span only has to cover its repair.
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (!listed[i]) {
      ASSERT_EQ(repaired[i], samples[i]) << "sample " << i << " changed but not listed";
    }
  }
}

TEST_F(RepairModes, JsonLinesSayWhichRepairRan) {
  for (const char* mode : {"spike", "wide"}) {
    SCOPED_TRACE(mode);
    // Spike is run without --mode, so this also checks that the default is named in the line.
    const std::vector<std::string> args =
        std::string(mode) == "spike" ? std::vector<std::string>{"detect", "--json", input}
                                     : std::vector<std::string>{"detect", "--json", "--mode", mode, input};
    const CliResult r = runCli(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto o = test::parseJsonObject(r.out.substr(0, r.out.find('\n')));
    ASSERT_TRUE(o.has_value()) << r.out;
    // The "mode" of the JSON line is the command, detect or remove; the value of --mode stands
    // under "repair".
    EXPECT_EQ(o->at("mode").text, "detect");
    EXPECT_EQ(o->at("repair").text, mode);
  }
}

}  // namespace
}  // namespace vantelo
