// Throughput of each scanning kernel over one block of noise, in memory:
// the compute share of a pass, without the file reads.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "engine/click_scan.h"
#include "engine/pass.h"

namespace {

using vantelo::ScanKernel;

std::vector<std::int16_t> block(bool loud) {
  std::mt19937 rng(1);
  std::normal_distribution<double> gauss(0.0, 1.0);
  std::vector<std::int16_t> x(vantelo::kHistorySlots + vantelo::kBlockSamples + vantelo::kLookaheadSlots);
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double v = loud ? 26000.0 * std::sin(static_cast<double>(i) * 1.45) + gauss(rng) * 3000 : gauss(rng) * 2000;
    x[i] = static_cast<std::int16_t>(std::clamp(v, -32768.0, 32767.0));
  }
  return x;
}

void scan(benchmark::State& state, ScanKernel kernel, bool loud, vantelo::Sensitivity s) {
  if (!vantelo::scanKernelAvailable(kernel)) {
    state.SkipWithError("kernel not available on this processor");
    return;
  }
  auto x = block(loud);
  const auto t = vantelo::thresholdsFor(s);
  const std::ptrdiff_t end = vantelo::kHistorySlots + vantelo::kBlockSamples;
  for (auto _ : state) {
    std::ptrdiff_t clicks = 0;
    for (std::ptrdiff_t k = vantelo::findClickWith(kernel, x.data(), vantelo::kHistorySlots, end, t); k < end;
         k = vantelo::findClickWith(kernel, x.data(), k + 1, end, t)) {
      ++clicks;
    }
    benchmark::DoNotOptimize(clicks);
  }
  state.SetItemsProcessed(state.iterations() * vantelo::kBlockSamples);
}

BENCHMARK_CAPTURE(scan, portable_noise_high, ScanKernel::Portable, false, vantelo::Sensitivity::High);
BENCHMARK_CAPTURE(scan, avx2_noise_high, ScanKernel::Avx2, false, vantelo::Sensitivity::High);
BENCHMARK_CAPTURE(scan, avx512_noise_high, ScanKernel::Avx512, false, vantelo::Sensitivity::High);
BENCHMARK_CAPTURE(scan, portable_loud_high, ScanKernel::Portable, true, vantelo::Sensitivity::High);
BENCHMARK_CAPTURE(scan, avx2_loud_high, ScanKernel::Avx2, true, vantelo::Sensitivity::High);
BENCHMARK_CAPTURE(scan, avx512_loud_high, ScanKernel::Avx512, true, vantelo::Sensitivity::High);

}  // namespace

BENCHMARK_MAIN();
