// The command line's repair modes (--mode) and the difference a removal
// writes beside its output (--difference).
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <unistd.h>

#include "cli/cli_runner.h"
#include "cli/json_reader.h"
#include "engine/difference.h"
#include "support/temp_dir.h"
#include "support/wave_fixture.h"

namespace vantelo {
namespace {

using test::CliResult;
using test::runCli;

constexpr const char* kOverwrite = "書き込みファイルが既に存在します。オーバーライトしますか？";

std::vector<std::int16_t> samplesOf(const std::vector<std::uint8_t>& file) {
  std::vector<std::int16_t> s((file.size() - 44) / 2);
  for (std::size_t i = 0; i < s.size(); ++i) {
    s[i] = static_cast<std::int16_t>(file[44 + 2 * i] | file[44 + 2 * i + 1] << 8);
  }
  return s;
}

class RepairModes : public ::testing::Test {
protected:
  void SetUp() override {
    // Quiet music-like noise with clicks of one sample and of a few dozen.
    samples.resize(2 * 65536 + 1234);
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < samples.size(); ++i) {
      state = state * 1664525u + 1013904223u;
      samples[i] = static_cast<std::int16_t>(static_cast<int>(state >> 24) - 128);
    }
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
  for (const char* mode : {"spike"}) {
    SCOPED_TRACE(mode);
    const std::string out = dir.file(std::string(mode) + "_out.wav");
    const std::string diff = dir.file(std::string(mode) + "_diff.wav");
    const CliResult r = runCli({"remove", "--mode", mode, "-o", out, "--difference", diff, input});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto outBytes = test::readFileBytes(out);
    const auto diffBytes = test::readFileBytes(diff);
    ASSERT_EQ(diffBytes.size(), outBytes.size());
    EXPECT_TRUE(std::equal(outBytes.begin(), outBytes.begin() + 44, diffBytes.begin()));
    const auto repaired = samplesOf(outBytes);
    const auto taken = samplesOf(diffBytes);
    ASSERT_EQ(taken.size(), samples.size());
    std::size_t changed = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
      ASSERT_EQ(taken[i], differenceOf(samples[i], repaired[i])) << i;
      changed += taken[i] != 0;
    }
    EXPECT_GT(changed, 0u);
  }
}

TEST_F(RepairModes, TheDifferenceIsANewFileUnderTheOutputsRules) {
  const std::string out = dir.file("out.wav");
  const std::string diff = dir.file("diff.wav");
  const std::string list = dir.file("clicks.tsv");
  ASSERT_EQ(::symlink(input.c_str(), dir.file("link.wav").c_str()), 0);
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string said;  // what standard error holds, in part
    bool inputKept = true;
  };
  const std::string refused = "; left as it is";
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
    test::writeFileBytes(diff, old);
    std::filesystem::remove(out);
    std::vector<std::string> args{"remove", "-o", out, "--difference", diff, input};
    if (a.flag) args.insert(args.begin() + 1, a.flag);
    const CliResult r = runCli(args);
    EXPECT_EQ(r.status, a.status) << r.err;
    EXPECT_NE(r.err.find("vantelo-cli: " + diff + ": " + kOverwrite), std::string::npos) << r.err;
    EXPECT_EQ(test::readFileBytes(diff) == old, !a.replaced);
    // A declined difference leaves the output unmade too.
    EXPECT_EQ(std::filesystem::exists(out), a.replaced);
  }
}

TEST_F(RepairModes, JsonLinesSayWhichRepairRan) {
  for (const char* mode : {"spike"}) {
    SCOPED_TRACE(mode);
    const std::vector<std::string> args =
        std::string(mode) == "spike" ? std::vector<std::string>{"detect", "--json", input}
                                     : std::vector<std::string>{"detect", "--json", "--mode", mode, input};
    const CliResult r = runCli(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto o = test::parseJsonObject(r.out.substr(0, r.out.find('\n')));
    ASSERT_TRUE(o.has_value()) << r.out;
    EXPECT_EQ(o->at("mode").text, "detect");
    EXPECT_EQ(o->at("repair").text, mode);
  }
}

}  // namespace
}  // namespace vantelo
