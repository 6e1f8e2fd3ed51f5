// The wide repair's numerical pieces: the predictor fitted by Levinson, the
// vector forms of the prediction errors, and the least-squares AR
// interpolation of gaps.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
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

}  // namespace
}  // namespace vantelo::ar
