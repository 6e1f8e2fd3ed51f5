#include "engine/ar_model.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/vector_clones.h"

namespace vantelo::ar {

namespace {

// Eight floats, as one AVX register or two SSE ones: the compiler keeps a
// few of them in registers as running sums, which plain arrays it does not.
using Vec8 = float __attribute__((vector_size(32)));

#define VANTELO_LOAD8(v, p) std::memcpy(&(v), (p), sizeof(Vec8))

// The sums of 32 products from x[t] and y[t] on, into four vectors of
// eight lanes: lane j of vector q sums the products at t ≡ 8q + j (mod 32).
#define VANTELO_SUM32(a, x, y, t)               \
  do {                                           \
    Vec8 u0, u1, u2, u3, v0, v1, v2, v3;         \
    VANTELO_LOAD8(u0, (x) + (t));                \
    VANTELO_LOAD8(u1, (x) + (t) + 8);            \
    VANTELO_LOAD8(u2, (x) + (t) + 16);           \
    VANTELO_LOAD8(u3, (x) + (t) + 24);           \
    VANTELO_LOAD8(v0, (y) + (t));                \
    VANTELO_LOAD8(v1, (y) + (t) + 8);            \
    VANTELO_LOAD8(v2, (y) + (t) + 16);           \
    VANTELO_LOAD8(v3, (y) + (t) + 24);           \
    a##0 += u0 * v0;                             \
    a##1 += u1 * v1;                             \
    a##2 += u2 * v2;                             \
    a##3 += u3 * v3;                             \
  } while (false)

// The four vectors' lanes and the products past the last whole 32, added
// up in a fixed order.
[[gnu::always_inline]] inline double finish(Vec8 a0, Vec8 a1, Vec8 a2, Vec8 a3, const float* x, const float* y,
                                            std::ptrdiff_t t, std::ptrdiff_t n) {
  double sum = 0;
  for (const Vec8& acc : {a0, a1, a2, a3}) {
    for (int j = 0; j < 8; ++j) sum += acc[j];
  }
  for (; t < n; ++t) sum += double{x[t]} * double{y[t]};
  return sum;
}

// Σ x[t]·x[t+k] for t < n − k, and the same for lag k + 1, at once: each
// load of x serves both, and the eight running sums keep the adder busy.
// Each lag's sums take their products in the same order as alone.
[[gnu::always_inline]] inline void dotPair(const float* x, std::ptrdiff_t n, int k, double* r) {
  // Named sums, not an array: the compiler keeps them in registers.
  Vec8 a0 = {}, a1 = {}, a2 = {}, a3 = {};
  Vec8 b0 = {}, b1 = {}, b2 = {}, b3 = {};
  const std::ptrdiff_t na = n - k;
  const std::ptrdiff_t nb = n - k - 1;
  std::ptrdiff_t t = 0;
  for (; t + 32 <= nb; t += 32) {
    VANTELO_SUM32(a, x, x + k, t);
    VANTELO_SUM32(b, x, x + k + 1, t);
  }
  const std::ptrdiff_t tb = t;
  for (; t + 32 <= na; t += 32) VANTELO_SUM32(a, x, x + k, t);
  r[k] = finish(a0, a1, a2, a3, x, x + k, t, na);
  r[k + 1] = finish(b0, b1, b2, b3, x, x + k + 1, tb, nb);
}

// Σ x[t]·x[t+k] for t < n − k alone, in the same order.
[[gnu::always_inline]] inline double dotLag(const float* x, std::ptrdiff_t n, int k) {
  Vec8 a0 = {}, a1 = {}, a2 = {}, a3 = {};
  std::ptrdiff_t t = 0;
  for (; t + 32 <= n - k; t += 32) VANTELO_SUM32(a, x, x + k, t);
  return finish(a0, a1, a2, a3, x, x + k, t, n - k);
}

}  // namespace

VANTELO_AVX2_CLONES void autocorrelation(const float* x, std::ptrdiff_t n, int maxLag,
                                                                double* r) {
  int k = 0;
  for (; k + 1 <= maxLag; k += 2) dotPair(x, n, k, r);
  if (k <= maxLag) r[k] = dotLag(x, n, k);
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
constexpr std::ptrdiff_t kBlock = 32;

template <int Direction>
[[gnu::always_inline]] inline void errors(const float* x, std::ptrdiff_t n, const float* a, int order, float* e) {
  std::ptrdiff_t i = 0;
  for (; i + kBlock <= n; i += kBlock) {
    Vec8 e0, e1, e2, e3, w0, w1, w2, w3;
    VANTELO_LOAD8(e0, x + i);
    VANTELO_LOAD8(e1, x + i + 8);
    VANTELO_LOAD8(e2, x + i + 16);
    VANTELO_LOAD8(e3, x + i + 24);
    for (int k = 1; k <= order; ++k) {
      const float ak = a[k - 1];
      const float* xs = x + i + Direction * k;
      VANTELO_LOAD8(w0, xs);
      VANTELO_LOAD8(w1, xs + 8);
      VANTELO_LOAD8(w2, xs + 16);
      VANTELO_LOAD8(w3, xs + 24);
      e0 -= ak * w0;
      e1 -= ak * w1;
      e2 -= ak * w2;
      e3 -= ak * w3;
    }
    std::memcpy(e + i, &e0, sizeof e0);
    std::memcpy(e + i + 8, &e1, sizeof e1);
    std::memcpy(e + i + 16, &e2, sizeof e2);
    std::memcpy(e + i + 24, &e3, sizeof e3);
  }
  for (; i < n; ++i) {
    float acc = x[i];
    for (int k = 1; k <= order; ++k) acc -= a[k - 1] * x[i + Direction * k];
    e[i] = acc;
  }
}

}  // namespace

VANTELO_AVX2_CLONES void forwardErrors(const float* x, std::ptrdiff_t n, const float* a,
                                                              int order, float* e) {
  errors<-1>(x, n, a, order, e);
}

VANTELO_AVX2_CLONES void backwardErrors(const float* x, std::ptrdiff_t n, const float* a,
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
