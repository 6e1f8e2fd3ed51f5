// The wide repair's numerical pieces: the predictor fitted by Levinson, the
// vector forms of the prediction errors, and the least-squares AR
// interpolation of gaps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <utility>
#include <vector>

#include "engine/ar_model.h"
#include "engine/lsar.h"

namespace vantelo::ar {
namespace {

TEST(ArModel, FitRecoversAKnownPredictor) {
  // x[t] = 1.6·x[t−1] − 0.8·x[t−2] + noise: a resonance the fit must find.
  std::mt19937 rng(1);
  std::normal_distribution<double> gauss(0.0, 100.0);
  std::vector<float> x(4096, 0.0f);
  for (std::size_t t = 2; t < x.size(); ++t) {
    x[t] = static_cast<float>(1.6 * x[t - 1] - 0.8 * x[t - 2] + gauss(rng));
  }
  float a[4];
  ModelFitter fitter;
  const double power = fitter.fit(x.data(), static_cast<std::ptrdiff_t>(x.size()), 4, a);
  EXPECT_NEAR(a[0], 1.6, 0.05);
  EXPECT_NEAR(a[1], -0.8, 0.05);
  EXPECT_NEAR(a[2], 0.0, 0.05);
  EXPECT_NEAR(std::sqrt(power), 100.0, 15.0);
}

TEST(ArModel, VectorErrorsEqualThePlainSums) {
  // Every length around the kernels' block sizes, each order: bit for bit
  // the per-sample loop, since the order of the operations is the same.
  std::mt19937 rng(2);
  std::uniform_real_distribution<float> any(-30000.0f, 30000.0f);
  std::vector<float> x(600);
  for (float& v : x) v = any(rng);
  for (const int order : {1, 7, 32}) {
    std::vector<float> a(static_cast<std::size_t>(order));
    for (float& v : a) v = any(rng) / 60000.0f;
    for (const std::ptrdiff_t n : {1, 15, 16, 63, 64, 65, 200}) {
      SCOPED_TRACE(testing::Message() << "order " << order << " length " << n);
      const float* mid = x.data() + 100;
      std::vector<float> forward(static_cast<std::size_t>(n)), backward(static_cast<std::size_t>(n));
      forwardErrors(mid, n, a.data(), order, forward.data());
      backwardErrors(mid, n, a.data(), order, backward.data());
      for (std::ptrdiff_t i = 0; i < n; ++i) {
        float f = mid[i];
        float b = mid[i];
        for (int k = 1; k <= order; ++k) {
          f -= a[static_cast<std::size_t>(k - 1)] * mid[i - k];
          b -= a[static_cast<std::size_t>(k - 1)] * mid[i + k];
        }
        ASSERT_EQ(forward[static_cast<std::size_t>(i)], f) << i;
        ASSERT_EQ(backward[static_cast<std::size_t>(i)], b) << i;
      }
    }
  }
}

TEST(GapInterpolator, RestoresTonesAcrossGapsWhateverCameBefore) {
  std::mt19937 rng(3);
  std::normal_distribution<double> gauss(0.0, 20.0);
  std::vector<float> clean(4096);
  for (std::size_t t = 0; t < clean.size(); ++t) {
    clean[t] = static_cast<float>(5000 * std::sin(0.13 * t) + 3000 * std::sin(0.41 * t + 1) + gauss(rng));
  }
  float a[32];
  ModelFitter fitter;
  (void)fitter.fit(clean.data() + 1000, 2048, 32, a);
  constexpr std::ptrdiff_t kAt = 2000;
  GapInterpolator shared;
  std::vector<double> u;
  // Widths in an order that makes the shared interpolator reuse and grow
  // its factor; a fresh one must give the same values.
  for (const std::ptrdiff_t w : {30, 1, 100, 5, 30}) {
    SCOPED_TRACE(testing::Message() << "width " << w);
    std::vector<float> x = clean;
    for (std::ptrdiff_t i = 0; i < w; ++i) x[static_cast<std::size_t>(kAt + i)] += 8000.0f;
    const double gain = shared.interpolate(x.data(), kAt, kAt + w, a, 32, u);
    double error = 0;
    for (std::ptrdiff_t i = 0; i < w; ++i) error += std::pow(u[static_cast<std::size_t>(i)] - clean[static_cast<std::size_t>(kAt + i)], 2);
    EXPECT_LT(std::sqrt(error / static_cast<double>(w)), 60.0);
    // The click's removal explains nearly all of the error energy.
    EXPECT_GT(gain, 0.9 * shared.energyBefore());
    EXPECT_GT(shared.uncertainty(), 0.0);
    GapInterpolator fresh;
    std::vector<double> v;
    EXPECT_EQ(fresh.interpolate(x.data(), kAt, kAt + w, a, 32, v), gain);
    EXPECT_EQ(v, u);
  }
}

// A low, loud rumble: two poles near DC, so that across a gap the model
// pins the high frequencies down and leaves the low ones loose.
std::vector<float> rumble(std::size_t n, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> gauss(0.0, 20.0);
  std::vector<float> x(n, 0.0f);
  for (std::size_t t = 2; t < n; ++t) x[t] = static_cast<float>(1.97 * x[t - 1] - 0.9712 * x[t - 2] + gauss(rng));
  return x;
}

TEST(GapInterpolator, KeepingWhatIsLooseIsThePosteriorMean) {
  const std::vector<float> x = rumble(4096, 5);
  float a[32];
  ModelFitter fitter;
  (void)fitter.fit(x.data() + 1000, 2048, 32, a);
  constexpr std::ptrdiff_t kAt = 2000;
  constexpr std::ptrdiff_t kWidth = 24;
  // The gap holds the signal plus a small click.
  std::vector<float> damaged = x;
  std::mt19937 rng(6);
  std::normal_distribution<double> click(0.0, 60.0);
  for (std::ptrdiff_t i = 0; i < kWidth; ++i) damaged[static_cast<std::size_t>(kAt + i)] += static_cast<float>(click(rng));
  const std::vector<double> y(damaged.begin() + kAt, damaged.begin() + kAt + kWidth);
  GapInterpolator interpolator;
  std::vector<double> u;
  (void)interpolator.interpolate(damaged.data(), kAt, kAt + kWidth, a, 32, u);

  // M(i, j) = Σ b[k]·b[k + |i − j|], b = (1, −a₁, …, −a₃₂), worked out here
  // afresh.
  std::vector<double> b(33, 1.0);
  for (int k = 1; k <= 32; ++k) b[static_cast<std::size_t>(k)] = -double{a[k - 1]};
  auto m = [&](std::ptrdiff_t i, std::ptrdiff_t j) {
    const std::ptrdiff_t l = std::abs(i - j);
    double sum = 0;
    for (std::ptrdiff_t k = 0; k + l <= 32; ++k) sum += b[static_cast<std::size_t>(k)] * b[static_cast<std::size_t>(k + l)];
    return sum;
  };
  double trace = 0;
  double drop = 0;
  for (std::ptrdiff_t i = 0; i < kWidth; ++i) {
    trace += m(i, i);
    for (std::ptrdiff_t j = 0; j < kWidth; ++j) {
      drop += (y[static_cast<std::size_t>(i)] - u[static_cast<std::size_t>(i)]) * m(i, j) *
              (y[static_cast<std::size_t>(j)] - u[static_cast<std::size_t>(j)]);
    }
  }
  EXPECT_NEAR(interpolator.normalTrace(), trace, 1e-9 * trace);
  EXPECT_NEAR(interpolator.drop(y.data(), u), drop, 1e-9 * drop);

  for (const double clickPower : {1.0, 400.0, 3600.0, 1e6}) {
    SCOPED_TRACE(clickPower);
    const double lambda = 400.0 / clickPower;
    // u + λ·(M + λ·I)⁻¹·(y − u) by Gaussian elimination on the whole matrix.
    std::vector<std::vector<double>> g(kWidth, std::vector<double>(kWidth + 1));
    for (std::ptrdiff_t i = 0; i < kWidth; ++i) {
      for (std::ptrdiff_t j = 0; j < kWidth; ++j) g[i][j] = m(i, j) + (i == j ? lambda : 0.0);
      g[i][kWidth] = y[static_cast<std::size_t>(i)] - u[static_cast<std::size_t>(i)];
    }
    for (std::ptrdiff_t p = 0; p < kWidth; ++p) {
      for (std::ptrdiff_t r = p + 1; r < kWidth; ++r) {
        const double f = g[r][p] / g[p][p];
        for (std::ptrdiff_t c = p; c <= kWidth; ++c) g[r][c] -= f * g[p][c];
      }
    }
    std::vector<double> v(kWidth);
    for (std::ptrdiff_t i = kWidth - 1; i >= 0; --i) {
      double sum = g[i][kWidth];
      for (std::ptrdiff_t c = i + 1; c < kWidth; ++c) sum -= g[i][c] * v[static_cast<std::size_t>(c)];
      v[static_cast<std::size_t>(i)] = sum / g[i][i];
    }
    std::vector<double> kept = u;
    interpolator.keepUncertain(y.data(), 400.0, clickPower, kept);
    for (std::ptrdiff_t i = 0; i < kWidth; ++i) {
      const double expected = u[static_cast<std::size_t>(i)] + lambda * v[static_cast<std::size_t>(i)];
      EXPECT_NEAR(kept[static_cast<std::size_t>(i)], expected, 1e-6 * (1 + std::abs(expected))) << i;
    }
  }
  // No evidence of a click: the present values stand.
  std::vector<double> kept = u;
  interpolator.keepUncertain(y.data(), 400.0, 0.0, kept);
  EXPECT_EQ(kept, y);
}

// The extent search scores gaps from held errors without their values: for
// any gap within the stretch, in any order of starts and ends (moves of one
// end reuse the rows solved for that start), the gain must be what a full
// interpolation finds, and the interpolator's other answers stay those of
// its last interpolation.
TEST(GapInterpolator, HeldGainIsTheInterpolationsGain) {
  for (const std::uint32_t seed : {11u, 12u}) {
    SCOPED_TRACE(seed);
    std::vector<float> x = seed == 11 ? rumble(4096, seed) : std::vector<float>(4096);
    if (seed == 12) {
      std::mt19937 rng(seed);
      std::normal_distribution<double> gauss(0.0, 20.0);
      for (std::size_t t = 0; t < x.size(); ++t) x[t] = static_cast<float>(5000 * std::sin(0.13 * t) + gauss(rng));
    }
    // A click of a few samples in the middle of the stretch.
    for (std::size_t t = 2000; t < 2006; ++t) x[t] += 3000.0f;
    float a[32];
    ModelFitter fitter;
    (void)fitter.fit(x.data() + 1000, 2048, 32, a);
    GapInterpolator held;
    held.holdErrors(x.data(), 1900, 2200, a, 32);
    const std::pair<std::ptrdiff_t, std::ptrdiff_t> gaps[] = {{2000, 2006}, {1998, 2006}, {2000, 2003}, {2000, 2010},
                                                              {2000, 2001}, {1950, 2150}, {2000, 2090}, {1900, 1901}};
    for (const auto& [s, e] : gaps) {
      SCOPED_TRACE(testing::Message() << "gap " << s << ".." << e);
      ASSERT_TRUE(held.holds(x.data(), s, e));
      const double gain = held.heldGain(s, e);
      GapInterpolator fresh;
      std::vector<double> u;
      const double full = fresh.interpolate(x.data(), s, e, a, 32, u);
      EXPECT_NEAR(gain, full, 1e-9 * fresh.energyBefore());
      EXPECT_EQ(held.energyBefore(), 0.0);
    }
    // The stretch's end bounds the gaps it can score.
    EXPECT_FALSE(held.holds(x.data(), 2100, 2170));
    EXPECT_FALSE(held.holds(x.data(), 1899, 1901));
  }
}

}  // namespace
}  // namespace vantelo::ar
