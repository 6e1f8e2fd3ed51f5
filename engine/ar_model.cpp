#include "engine/ar_model.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace vantelo::ar {

namespace {

constexpr int kLanes = 8;

double dot(const float* x, const float* y, std::ptrdiff_t n) {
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

void autocorrelation(const float* x, std::ptrdiff_t n, int maxLag, double* r) {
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

void forwardErrors(const float* x, std::ptrdiff_t n, const float* a, int order, float* e) {
  std::copy(x, x + n, e);
  // One coefficient at a time over the whole stretch: a plain multiply-add
  // per sample that the compiler turns into vector code.
  for (int k = 1; k <= order; ++k) {
    const float ak = a[k - 1];
    const float* xs = x - k;
    for (std::ptrdiff_t i = 0; i < n; ++i) e[i] -= ak * xs[i];
  }
}

void backwardErrors(const float* x, std::ptrdiff_t n, const float* a, int order, float* e) {
  std::copy(x, x + n, e);
  for (int k = 1; k <= order; ++k) {
    const float ak = a[k - 1];
    const float* xs = x + k;
    for (std::ptrdiff_t i = 0; i < n; ++i) e[i] -= ak * xs[i];
  }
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
