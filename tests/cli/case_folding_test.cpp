// Names that a file system ignoring letter case takes for the input: the
// issue's own command lines, on a real exFAT image (and vfat where the
// kernel mounts it). Skipped, saying why, where no image can be mounted.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "cli/cli_runner.h"
#include "support/mounted_image.h"
#include "support/wave_fixture.h"

namespace vantelo {
namespace {

using test::MountedImage;
using test::runCli;

class CaseFolding : public ::testing::TestWithParam<MountedImage::Kind> {
protected:
  void SetUp() override {
    if (!image.mounted()) GTEST_SKIP() << MountedImage::name(GetParam()) << ": " << image.notMountedBecause();
  }
  MountedImage image{GetParam()};
};

TEST_P(CaseFolding, NoOutputOrListOverwritesTheInputUnderAnotherSpelling) {
  std::vector<std::int16_t> samples(2 * 65536 + 10, 0);
  for (std::size_t i = 50; i < samples.size(); i += 1000) samples[i] = 12000;
  const auto original = test::WaveBuilder().samples(samples).build();
  struct Case {
    std::vector<std::string> args;  // "m/" names the case's folder
    std::string said;               // after "vantelo-cli: "
  };
  const std::string openFailed = "ファイルのオープンに失敗しました。 (the file system takes this name for the input itself)";
  const Case cases[] = {
      {{"remove", "-y", "-o", "m/TAKE.WAV", "m/take.wav"}, "m/TAKE.WAV: " + openFailed},
      {{"remove", "-y", "-o", "M/take.wav", "m/take.wav"}, "M/take.wav: " + openFailed},
      {{"detect", "--clicks", "m/TAKE.WAV", "m/take.wav"}, "m/TAKE.WAV: --clicks names the input itself; left as it is"},
      {{"remove", "-y", "--labels", "m/Take.Wav", "m/take.wav"},
       "m/Take.Wav: --labels names the input itself; left as it is"},
      {{"remove", "-y", "--clicks", "m/Take_won.wav", "m/take.wav"},
       "m/Take_won.wav: --clicks names the output itself; left as it is"},
  };
  int n = 0;
  for (const Case& c : cases) {
    // A folder of its own for each case: FUSE keeps a name it has looked
    // up for a moment after another spelling of it is removed.
    const std::string base = image.file("case" + std::to_string(++n));
    std::filesystem::create_directories(base + "/m");
    test::writeFileBytes(base + "/m/take.wav", original);
    std::vector<std::string> args;
    std::string said = "vantelo-cli: " + base + "/" + c.said;
    for (const std::string& a : c.args) args.push_back(a.starts_with("m/") || a.starts_with("M/") ? base + "/" + a : a);
    SCOPED_TRACE(::testing::Message() << c.args[0] << " " << c.args[1] << " " << c.args[2] << " " << c.args[3]);

    const test::CliResult r = runCli(args);

    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(said + "\n"), std::string::npos) << r.err;
    EXPECT_TRUE(test::readFileBytes(base + "/m/take.wav") == original);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(base + "/m")) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"take.wav"});
  }
}

INSTANTIATE_TEST_SUITE_P(Images, CaseFolding, ::testing::Values(MountedImage::Kind::ExFat, MountedImage::Kind::Vfat),
                         [](const auto& info) { return std::string(MountedImage::name(info.param)); });

}  // namespace
}  // namespace vantelo
