// The scanning kernel forced through VANTELO_KERNEL: every name this
// processor can run is forced; any other is refused with the reason, forces
// nothing and, on the command line, ends the program with status 2 before
// any file is touched.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "cli/cli_runner.h"
#include "cli/kernel_choice.h"
#include "support/temp_dir.h"
#include "support/wave_fixture.h"

namespace vantelo {
namespace {

// Each test starts from a kernel findClick would never choose by itself,
// so that a choice that forces nothing shows, and leaves the kernel as it
// found it.
class KernelChoice : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(forceScanKernel(ScanKernel::Portable)); }
  void TearDown() override { EXPECT_TRUE(forceScanKernel(before_)); }

private:
  ScanKernel before_ = activeScanKernel();
};

TEST_F(KernelChoice, UnsetOrEmptyForcesNothing) {
  for (const char* value : {static_cast<const char*>(nullptr), ""}) {
    const cli::KernelChoice choice = cli::applyKernelChoice(value);
    EXPECT_FALSE(choice.kernel);
    EXPECT_EQ(choice.error, "");
    EXPECT_EQ(activeScanKernel(), ScanKernel::Portable);
  }
}

TEST_F(KernelChoice, EveryKernelThisProcessorRunsIsForcedByItsName) {
  for (ScanKernel kernel : kScanKernels) {
    if (!scanKernelAvailable(kernel)) continue;
    const std::string name(scanKernelName(kernel));
    SCOPED_TRACE(name);
    const cli::KernelChoice choice = cli::applyKernelChoice(name.c_str());
    EXPECT_EQ(choice.error, "");
    EXPECT_EQ(choice.kernel, kernel);
    EXPECT_EQ(activeScanKernel(), kernel);
  }
}

TEST_F(KernelChoice, UnknownNamesAreRefusedWithTheNamesThereAre) {
  for (const char* value : {"bogus", "AVX2", "avx", " avx2", "avx2 ", "vector", "sse2", "neon", "auto"}) {
    SCOPED_TRACE(value);
    const cli::KernelChoice choice = cli::applyKernelChoice(value);
    EXPECT_FALSE(choice.kernel);
    EXPECT_EQ(choice.error, std::string("VANTELO_KERNEL=") + value +
                                ": no such kernel; the kernels are avx512, avx2, vector128 and portable");
    EXPECT_EQ(activeScanKernel(), ScanKernel::Portable);
  }
}

TEST_F(KernelChoice, KernelsThisProcessorCannotRunAreRefused) {
  std::string runs;
  for (ScanKernel kernel : kScanKernels) {
    if (!scanKernelAvailable(kernel)) continue;
    if (!runs.empty()) runs += ", ";
    runs += scanKernelName(kernel);
  }
  if (const auto last = runs.rfind(", "); last != std::string::npos) runs.replace(last, 2, " and ");
  int refused = 0;
  for (ScanKernel kernel : kScanKernels) {
    if (scanKernelAvailable(kernel)) continue;
    const std::string name(scanKernelName(kernel));
    SCOPED_TRACE(name);
    const cli::KernelChoice choice = cli::applyKernelChoice(name.c_str());
    EXPECT_FALSE(choice.kernel);
    EXPECT_EQ(choice.error, "VANTELO_KERNEL=" + name + ": this processor cannot run it; it can run " + runs);
    EXPECT_EQ(activeScanKernel(), ScanKernel::Portable);
    ++refused;
  }
  if (refused == 0) GTEST_SKIP() << "this processor runs every kernel";
}

// Runs vantelo-cli with VANTELO_KERNEL set to value, in place of any the
// tests inherited.
test::CliResult runCliWithKernel(const std::string& value, std::vector<std::string> args) {
  test::CliLaunch launch(std::move(args));
  launch.env.push_back("VANTELO_KERNEL=" + value);
  return test::runCli(launch);
}

TEST(CliKernelVariable, ARefusedKernelEndsTheProgramBeforeAnyFileIsTouched) {
  test::TempDir dir;
  const std::string input = dir.file("in.wav");
  const std::string output = dir.file("out.wav");
  std::vector<std::int16_t> samples(5000, 0);
  samples[3001] = 9000;
  const auto wave = test::WaveBuilder().samples(samples).build();
  test::writeFileBytes(input, wave);
  test::writeText(output, "keep");

  std::vector<std::string> refused = {"bogus"};
  for (ScanKernel kernel : kScanKernels) {
    if (!scanKernelAvailable(kernel)) refused.emplace_back(scanKernelName(kernel));
  }
  for (const std::string& value : refused) {
    SCOPED_TRACE(value);
    const test::CliResult r = runCliWithKernel(value, {"remove", "-y", "-o", output, input});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind("vantelo-cli: VANTELO_KERNEL=" + value + ": ", 0), 0u) << r.err;
    const std::string kept = test::readText(output);
    EXPECT_TRUE(kept == "keep") << "the output was changed: " << kept.size() << " bytes";
    EXPECT_TRUE(test::readFileBytes(input) == wave) << "the input was changed";
  }

  // A kernel this processor runs, or none, does the work.
  for (const std::string value : {"", "portable", "vector128"}) {
    if (value == "vector128" && !scanKernelAvailable(ScanKernel::Vector128)) continue;
    SCOPED_TRACE(value);
    const test::CliResult r = runCliWithKernel(value, {"remove", "-y", "-o", output, input});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(test::readText(output), "keep");
    ::unlink(output.c_str());
  }
}

}  // namespace
}  // namespace vantelo
