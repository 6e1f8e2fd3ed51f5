#include "engine/ar_model.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace vantelo::ar {

namespace {

// Four vectors of eight: enough independent sums to keep the adder busy.
constexpr int kLanes = 32;

[[gnu::always_inline]] inline double dot(const float* x, const float* y, std::ptrdiff_t n) {
  std::array<float, kLanes> acc{};
  std::ptrdiff_t t = 0;
  for (; t + kLanes <= n; t += kLanes) {
    for (int j = 0; j < kLanes; ++j) acc[j] += x[t + j] * y[t + j];
  }
  double sum = 0;
  for (int j = 0; j < kLanes; ++j) sum += acc[j];
  for (; t < n; ++t) sum += double{x[t]} * double{y[t]};
  return sum;
}

}  // namespace

[[gnu::target_clones("avx2", "default")]] void autocorrelation(const float* x, std::ptrdiff_t n, int maxLag,
                                                                double* r) {
  for (int k = 0; k <= maxLag; ++k) r[k] = dot(x, x + k, n - k);
}

double levinson(const double* r, int order, float* a) {
  std::array<double, kMaxOrder> c{};
  std::array<double, kMaxOrder> next{};
  double err = r[0];
  std::fill(a, a + order, 0.0f);
  if (!(err > 0)) return 0;
  for (int i = 0; i < order; ++i) {
    double acc = r[i + 1];
    for (int j = 0; j < i; ++j) acc -= c[j] * r[i - j];
    const double k = acc / err;
    if (!(std::abs(k) < 1.0)) break;
    for (int j = 0; j < i; ++j) next[j] = c[j] - k * c[i - 1 - j];
    std::copy(next.begin(), next.begin() + i, c.begin());
    c[i] = k;
    err *= 1.0 - k * k;
  }
  for (int j = 0; j < order; ++j) a[j] = static_cast<float>(c[j]);
  return err;
}

namespace {

// Errors of kBlock samples at a time, each kept in a register across the
// whole sum, with the same order of operations per sample as the plain
// loop: x[i], then minus a[k−1]·x[i∓k] for k = 1..order. The compiler turns
// the inner loop into vector code; built for AVX2 too, chosen at run time.
constexpr std::ptrdiff_t kBlock = 64;

template <int Direction>
[[gnu::always_inline]] inline void errors(const float* x, std::ptrdiff_t n, const float* a, int order, float* e) {
  std::ptrdiff_t i = 0;
  for (; i + kBlock <= n; i += kBlock) {
    float acc[kBlock];
    for (std::ptrdiff_t j = 0; j < kBlock; ++j) acc[j] = x[i + j];
    for (int k = 1; k <= order; ++k) {
      const float ak = a[k - 1];
      const float* xs = x + i + Direction * k;
      for (std::ptrdiff_t j = 0; j < kBlock; ++j) acc[j] -= ak * xs[j];
    }
    for (std::ptrdiff_t j = 0; j < kBlock; ++j) e[i + j] = acc[j];
  }
  for (; i < n; ++i) {
    float acc = x[i];
    for (int k = 1; k <= order; ++k) acc -= a[k - 1] * x[i + Direction * k];
    e[i] = acc;
  }
}

}  // namespace

[[gnu::target_clones("avx2", "default")]] void forwardErrors(const float* x, std::ptrdiff_t n, const float* a,
                                                              int order, float* e) {
  errors<-1>(x, n, a, order, e);
}

[[gnu::target_clones("avx2", "default")]] void backwardErrors(const float* x, std::ptrdiff_t n, const float* a,
                                                               int order, float* e) {
  errors<1>(x, n, a, order, e);
}

double ModelFitter::fit(const float* x, std::ptrdiff_t n, int order, float* a) {
  std::fill(a, a + order, 0.0f);
  order = static_cast<int>(std::min<std::ptrdiff_t>(order, n - 1));
  if (order <= 0) return 0;
  if (window_.size() != static_cast<std::size_t>(n)) {
    window_.resize(static_cast<std::size_t>(n));
    const double step = 2.0 * 3.14159265358979323846 / static_cast<double>(n + 1);
    for (std::ptrdiff_t t = 0; t < n; ++t) {
      window_[static_cast<std::size_t>(t)] = static_cast<float>(0.5 - 0.5 * std::cos(step * static_cast<double>(t + 1)));
    }
  }
  windowed_.resize(static_cast<std::size_t>(n));
  for (std::ptrdiff_t t = 0; t < n; ++t) windowed_[static_cast<std::size_t>(t)] = x[t] * window_[static_cast<std::size_t>(t)];
  std::array<double, kMaxOrder + 1> r{};
  autocorrelation(windowed_.data(), n, order, r.data());
  // White noise 40 dB down, and a floor far below one LSB, keep the
  // recursion well conditioned.
  r[0] = r[0] * 1.0001 + 1e-3 * static_cast<double>(n);
  // The Hann window's mean power is 3/8.
  return levinson(r.data(), order, a) / (0.375 * static_cast<double>(n));
}

}  // namespace vantelo::ar
