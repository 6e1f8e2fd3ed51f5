// Throughput of each scanning kernel in memory, the compute share of a
// pass without the file reads: every kernel this processor can run, over
// each content of bench/signals.h at each sensitivity. Items per second are
// samples per second. VANTELO_KERNEL=NAME measures that kernel alone.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/signals.h"
#include "cli/kernel_choice.h"
#include "engine/click_scan.h"
#include "engine/pass.h"

namespace {

using namespace vantelo;

// Blocks laid out as the pass has them: 40 slots of history, the block, 2
// slots of the next block; eight of them in a row, about six seconds of
// sound, so that the phrases and pauses of speech and the notes of music
// are there in their share.
constexpr std::ptrdiff_t kBlocks = 8;
constexpr std::ptrdiff_t kSlots = kHistorySlots + kBlocks * kBlockSamples + kLookaheadSlots;

std::vector<std::int16_t> content(bench::Signal signal) {
  std::vector<std::int16_t> x(kSlots);
  bench::SignalMaker(signal, 1).fill(x.data(), x.size() / 2);
  return x;
}

void scan(benchmark::State& state, ScanKernel kernel, const std::vector<std::int16_t>& x, Sensitivity s) {
  const auto t = thresholdsFor(s);
  std::int64_t clicks = 0;
  for (auto _ : state) {
    for (std::ptrdiff_t b = 0; b < kBlocks; ++b) {
      const std::ptrdiff_t from = kHistorySlots + b * kBlockSamples;
      const std::ptrdiff_t end = from + kBlockSamples;
      for (std::ptrdiff_t k = findClickWith(kernel, x.data(), from, end, t); k < end;
           k = findClickWith(kernel, x.data(), k + 1, end, t)) {
        ++clicks;
      }
    }
    benchmark::DoNotOptimize(clicks);
  }
  state.SetItemsProcessed(state.iterations() * kBlocks * kBlockSamples);
  state.counters["clicks"] = static_cast<double>(clicks) / static_cast<double>(state.iterations());
}

}  // namespace

int main(int argc, char** argv) {
  const cli::KernelChoice choice = cli::applyKernelChoiceFromEnvironment();
  if (!choice.error.empty()) {
    std::fprintf(stderr, "scan_bench: %s\n", choice.error.c_str());
    return 2;
  }
  std::vector<std::vector<std::int16_t>> contents;
  for (bench::Signal signal : bench::kSignals) contents.push_back(content(signal));

  for (ScanKernel kernel : kScanKernels) {
    if (!scanKernelAvailable(kernel) || (choice.kernel && kernel != *choice.kernel)) continue;
    for (std::size_t c = 0; c < bench::kSignals.size(); ++c) {
      for (auto [s, level] : {std::pair{Sensitivity::Low, "low"}, {Sensitivity::Mid, "mid"}, {Sensitivity::High, "high"}}) {
        const std::string name = std::string(scanKernelName(kernel)) + "/" +
                                 std::string(bench::signalName(bench::kSignals[c])) + "/" + level;
        benchmark::RegisterBenchmark(name.c_str(), scan, kernel, std::cref(contents[c]), s);
      }
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
