#include "engine/lsar.h"

#include <algorithm>
#include <cmath>

namespace vantelo::ar {

namespace {

// Σ b[k]·y[i+order−k] over k = 0..order for i in [0, n): the prediction
// errors of a stretch whose first order samples are history.
void convolve(const std::vector<double>& b, const double* y, std::ptrdiff_t n, int order, double* out) {
  std::fill(out, out + n, 0.0);
  for (int k = 0; k <= order; ++k) {
    const double bk = b[static_cast<std::size_t>(k)];
    const double* ys = y + order - k;
    for (std::ptrdiff_t i = 0; i < n; ++i) out[i] += bk * ys[i];
  }
}

// Solves M·u = rhs in place for the symmetric positive definite banded
// Toeplitz M(i, j) = rho[|i − j|] (zero past band) by Cholesky; L is kept
// row by row, band + 1 values a row.
void solveBandedToeplitz(const std::vector<double>& rho, int band, std::ptrdiff_t w, std::vector<double>& chol,
                         double* rhs) {
  const std::ptrdiff_t stride = band + 1;
  chol.assign(static_cast<std::size_t>(w * stride), 0.0);
  auto l = [&](std::ptrdiff_t i, std::ptrdiff_t j) -> double& {
    return chol[static_cast<std::size_t>(i * stride + (i - j))];
  };
  for (std::ptrdiff_t i = 0; i < w; ++i) {
    const std::ptrdiff_t first = std::max<std::ptrdiff_t>(0, i - band);
    for (std::ptrdiff_t j = first; j <= i; ++j) {
      double sum = rho[static_cast<std::size_t>(i - j)];
      for (std::ptrdiff_t k = std::max(first, j - band); k < j; ++k) sum -= l(i, k) * l(j, k);
      if (j < i) {
        l(i, j) = sum / l(j, j);
      } else {
        // B has full column rank, so M is positive definite; rounding alone
        // could bring a pivot near zero.
        l(i, i) = std::sqrt(std::max(sum, 1e-12 * rho[0]));
      }
    }
  }
  for (std::ptrdiff_t i = 0; i < w; ++i) {
    double sum = rhs[i];
    for (std::ptrdiff_t k = std::max<std::ptrdiff_t>(0, i - band); k < i; ++k) sum -= l(i, k) * rhs[k];
    rhs[i] = sum / l(i, i);
  }
  for (std::ptrdiff_t i = w - 1; i >= 0; --i) {
    double sum = rhs[i];
    for (std::ptrdiff_t k = i + 1; k <= std::min(w - 1, i + band); ++k) sum -= l(k, i) * rhs[k];
    rhs[i] = sum / l(i, i);
  }
}

}  // namespace

double GapInterpolator::interpolate(const float* x, std::ptrdiff_t s, std::ptrdiff_t e, const float* a, int order,
                                    std::vector<double>& u) {
  const std::ptrdiff_t w = e - s;
  const std::ptrdiff_t errors = w + order;
  // b: the prediction-error filter 1, −a1, …, −ap.
  b_.assign(static_cast<std::size_t>(order + 1), 0.0);
  b_[0] = 1.0;
  for (int k = 1; k <= order; ++k) b_[static_cast<std::size_t>(k)] = -double{a[k - 1]};

  // y: x[s−order .. e+order), once with the gap's values and once without.
  const std::ptrdiff_t span = w + 2 * order;
  y_.resize(static_cast<std::size_t>(2 * span));
  double* full = y_.data();
  double* known = y_.data() + span;
  for (std::ptrdiff_t i = 0; i < span; ++i) full[i] = known[i] = x[s - order + i];
  std::fill(known + order, known + order + w, 0.0);

  c_.resize(static_cast<std::size_t>(2 * errors));
  double* before = c_.data();
  double* rest = c_.data() + errors;
  convolve(b_, full, errors, order, before);
  convolve(b_, known, errors, order, rest);
  double energyBefore = 0;
  double energyRest = 0;
  for (std::ptrdiff_t t = 0; t < errors; ++t) {
    energyBefore += before[t] * before[t];
    energyRest += rest[t] * rest[t];
  }

  // The normal equations: M·u = −z with M the autocorrelation of b and z
  // the known part of the errors seen through b.
  const int band = static_cast<int>(std::min<std::ptrdiff_t>(order, w - 1));
  rho_.assign(static_cast<std::size_t>(band + 1), 0.0);
  for (int m = 0; m <= band; ++m) {
    for (int k = 0; k + m <= order; ++k) rho_[static_cast<std::size_t>(m)] += b_[static_cast<std::size_t>(k)] * b_[static_cast<std::size_t>(k + m)];
  }
  z_.assign(static_cast<std::size_t>(w), 0.0);
  for (std::ptrdiff_t j = 0; j < w; ++j) {
    double sum = 0;
    for (int k = 0; k <= order; ++k) sum += b_[static_cast<std::size_t>(k)] * rest[j + k];
    z_[static_cast<std::size_t>(j)] = sum;
  }
  u.resize(static_cast<std::size_t>(w));
  for (std::ptrdiff_t j = 0; j < w; ++j) u[static_cast<std::size_t>(j)] = -z_[static_cast<std::size_t>(j)];
  solveBandedToeplitz(rho_, band, w, chol_, u.data());
  // At the optimum the energy is Σc² + u·z.
  double uz = 0;
  for (std::ptrdiff_t j = 0; j < w; ++j) uz += u[static_cast<std::size_t>(j)] * z_[static_cast<std::size_t>(j)];
  return energyBefore - (energyRest + uz);
}

}  // namespace vantelo::ar
