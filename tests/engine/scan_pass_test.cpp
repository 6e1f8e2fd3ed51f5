// Every scanning kernel inside the streaming pass: forced in turn, each one
// must write the same repaired file as the plain whole-stream reference,
// with clicks packed around the block ends where the pass stops and starts
// its scans and carries the repaired history over.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "engine/click_scan.h"
#include "engine/pass.h"
#include "support/reference_engine.h"
#include "support/temp_dir.h"
#include "support/wave_fixture.h"

namespace vantelo {
namespace {

constexpr std::size_t kBlock = 65536;

std::vector<std::int16_t> clicksAroundBlockEnds(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0.0, 400.0);
  std::uniform_int_distribution<int> any(-32768, 32767);
  std::vector<std::int16_t> x(n);
  for (auto& s : x) s = static_cast<std::int16_t>(std::clamp(noise(rng), -32768.0, 32767.0));
  for (std::size_t end = kBlock; end < n; end += kBlock) {
    // A train of clicks from 48 slots before the block end to 48 after it,
    // so that repairs on one side enter the windows on the other.
    std::uniform_int_distribution<std::size_t> gap(1, 9);
    for (std::size_t at = end - 48; at < std::min(n, end + 48); at += gap(rng)) {
      x[at] = (rng() % 6 == 0) ? std::int16_t{-32768} : static_cast<std::int16_t>(any(rng));
    }
  }
  std::uniform_int_distribution<std::size_t> where(0, n - 1);
  for (std::size_t c = 0; c < n / 700; ++c) x[where(rng)] = static_cast<std::int16_t>(any(rng));
  return x;
}

TEST(ScanPass, EveryKernelRepairsLikeTheReferenceAcrossBlockEnds) {
  const ScanKernel before = activeScanKernel();
  test::TempDir dir;
  const std::string input = dir.file("in.wav");
  const std::string output = dir.file("out.wav");
  const auto samples = clicksAroundBlockEnds(3 * kBlock + 77, 5);
  test::WaveBuilder wave;
  wave.samples(samples);
  test::writeFileBytes(input, wave.build());

  for (Sensitivity s : {Sensitivity::Low, Sensitivity::Mid, Sensitivity::High}) {
    const auto reference = test::referenceRemove(samples, thresholdsFor(s));
    std::vector<std::uint8_t> expected = wave.headerCopy();
    const auto repaired = test::sampleBytes(reference.repaired);
    expected.insert(expected.end(), repaired.begin(), repaired.end());
    for (ScanKernel kernel : kScanKernels) {
      if (!scanKernelAvailable(kernel)) continue;
      SCOPED_TRACE(::testing::Message() << "kernel " << scanKernelName(kernel) << " sensitivity "
                                        << static_cast<int>(s));
      ASSERT_TRUE(forceScanKernel(kernel));
      ::unlink(output.c_str());
      test::PassRecorder ui;
      const PassResult result = runPass({PassMode::Remove, input, output, s}, {}, ui, ui);
      EXPECT_EQ(result.outcome, PassOutcome::Completed);
      EXPECT_EQ(result.count, reference.count);
      EXPECT_TRUE(test::readFileBytes(output) == expected) << "the repaired file differs from the reference";
    }
  }
  EXPECT_TRUE(forceScanKernel(before));
}

}  // namespace
}  // namespace vantelo
