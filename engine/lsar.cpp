#include "engine/lsar.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/vector_clones.h"

namespace vantelo::ar {

namespace {

// Σ b[k]·y[i+order−k] over k = 0..order for i in [0, n): the prediction
// errors of a stretch whose first order samples are history. y is zero
// before zeros: those products are left out, which changes no sum.
VANTELO_AVX2_CLONES void convolve(const double* b, const double* y, std::ptrdiff_t n, int order,
                                                        double* out, std::ptrdiff_t zeros = 0) {
  std::fill(out, out + n, 0.0);
  int k = 0;
  // Four terms at a time while none is skipped: each error takes them in
  // rising k as one term at a time would, with one load and store of it.
  if (zeros <= 0) {
    for (; k + 4 <= order + 1; k += 4) {
      const double b0 = b[k], b1 = b[k + 1], b2 = b[k + 2], b3 = b[k + 3];
      const double* y0 = y + order - k;
      for (std::ptrdiff_t i = 0; i < n; ++i) {
        out[i] = (((out[i] + b0 * y0[i]) + b1 * y0[i - 1]) + b2 * y0[i - 2]) + b3 * y0[i - 3];
      }
    }
  }
  for (; k <= order; ++k) {
    const double bk = b[k];
    const double* ys = y + order - k;
    for (std::ptrdiff_t i = std::max<std::ptrdiff_t>(0, zeros - order + k); i < n; ++i) out[i] += bk * ys[i];
  }
}

// rest[j + k] −= b[k]·g[j] for j < w, k ≤ order: the gap's share taken off
// the errors, a run of coefficients at a time so that it runs as vector
// code even for a gap of one sample. Going down j, each error takes its
// terms in rising k.
VANTELO_AVX2_CLONES void subtractGap(const double* __restrict b, const double* __restrict g,
                                                           std::ptrdiff_t w, int order, double* __restrict rest) {
  for (std::ptrdiff_t j = w - 1; j >= 0; --j) {
    const double gj = g[j];
    double* r = rest + j;
    for (int k = 0; k <= order; ++k) r[k] -= b[k] * gj;
  }
}

// z[j] += Σ b[k]·rest[j + k], in the same vector form.
VANTELO_AVX2_CLONES void correlate(const double* __restrict b, const double* __restrict rest,
                                                         std::ptrdiff_t w, int order, double* __restrict z) {
  int k = 0;
  // Four terms at a time, taken in rising k as one at a time would.
  for (; k + 4 <= order + 1; k += 4) {
    const double b0 = b[k], b1 = b[k + 1], b2 = b[k + 2], b3 = b[k + 3];
    const double* r = rest + k;
    for (std::ptrdiff_t j = 0; j < w; ++j) z[j] = (((z[j] + b0 * r[j]) + b1 * r[j + 1]) + b2 * r[j + 2]) + b3 * r[j + 3];
  }
  for (; k <= order; ++k) {
    const double bk = b[k];
    const double* r = rest + k;
    for (std::ptrdiff_t j = 0; j < w; ++j) z[j] += bk * r[j];
  }
}

// Σ row[m]·v[m] for m < n: four partial sums over m ≥ 1, then the term
// of v[0], which the substitution has only just found, so that the rest of
// the sum need not wait for it.
double forwardDot(const double* row, const double* v, std::ptrdiff_t n) {
  if (n == 0) return 0;
  double acc[4] = {0, 0, 0, 0};
  std::ptrdiff_t m = 1;
  for (; m + 4 <= n; m += 4) {
    for (int q = 0; q < 4; ++q) acc[q] += row[m + q] * v[m + q];
  }
  for (; m < n; ++m) acc[0] += row[m] * v[m];
  return ((acc[0] + acc[1]) + (acc[2] + acc[3])) + row[0] * v[0];
}

// Σ row[m]·v[−m] for m < n, in the same way.
double reverseDot(const double* row, const double* v, std::ptrdiff_t n) {
  if (n == 0) return 0;
  double acc[4] = {0, 0, 0, 0};
  std::ptrdiff_t m = 1;
  for (; m + 4 <= n; m += 4) {
    for (int q = 0; q < 4; ++q) acc[q] += row[m + q] * v[-(m + q)];
  }
  for (; m < n; ++m) acc[0] += row[m] * v[-m];
  return ((acc[0] + acc[1]) + (acc[2] + acc[3])) + row[0] * v[0];
}

// Rows [from, to) of the banded Cholesky factor L of M(i, j) = rho[|i − j|]
// (zero past order), row i at chol[i·(order + 1) + (i − j)] for
// i − order ≤ j ≤ i, and Lᵀ row by row in cholT; 1 / L(i, i) into inverse.
VANTELO_AVX2_CLONES void growRows(const double* rho, int order, std::ptrdiff_t from, std::ptrdiff_t to,
                                  double* chol, double* cholT, double* inverse) {
  const std::ptrdiff_t stride = order + 1;
  auto l = [&](std::ptrdiff_t i, std::ptrdiff_t j) -> double& { return chol[i * stride + (i - j)]; };
  for (std::ptrdiff_t i = from; i < to; ++i) {
    const std::ptrdiff_t first = std::max<std::ptrdiff_t>(0, i - order);
    for (std::ptrdiff_t j = first; j <= i; ++j) {
      // Σ L(i, k)·L(j, k) over the columns both rows reach, in four partial
      // sums: one running sum would wait on itself at every term.
      const std::ptrdiff_t k0 = std::max(first, j - order);
      const std::ptrdiff_t n = j - k0;
      const double* p = &l(i, k0);
      const double* q = &l(j, k0);
      double acc[4] = {0, 0, 0, 0};
      std::ptrdiff_t m = 0;
      for (; m + 4 <= n; m += 4) {
        for (int r = 0; r < 4; ++r) acc[r] += p[-(m + r)] * q[-(m + r)];
      }
      for (; m < n; ++m) acc[0] += p[-m] * q[-m];
      const double sum = rho[i - j] - ((acc[0] + acc[1]) + (acc[2] + acc[3]));
      if (j < i) {
        l(i, j) = sum * inverse[j];
      } else {
        // B has full column rank, so M is positive definite; rounding alone
        // could bring a pivot near zero.
        l(i, i) = std::sqrt(std::max(sum, 1e-12 * rho[0]));
        inverse[i] = 1.0 / l(i, i);
      }
      // Lᵀ row by row as well, so that the back substitution reads forward.
      cholT[j * stride + (i - j)] = l(i, j);
    }
  }
}

// Rows [from, to) of the solution of L·v = m, L the factor growRows made,
// v[0, from) already found; energy[i + 1] = energy[i] + v[i]², so that
// energy[w] is the quadratic form mᵀ·M⁻¹·m over the first w rows.
VANTELO_AVX2_CLONES void solveRows(const double* chol, const double* inverse, int order, const double* m,
                                   std::ptrdiff_t from, std::ptrdiff_t to, double* v, double* energy) {
  const std::ptrdiff_t stride = order + 1;
  for (std::ptrdiff_t i = from; i < to; ++i) {
    // Row i of L holds L(i, i), L(i, i−1), … going left.
    const double dot = reverseDot(chol + i * stride + 1, v + i - 1, std::min<std::ptrdiff_t>(i, order));
    const double vi = (m[i] - dot) * inverse[i];
    v[i] = vi;
    energy[i + 1] = energy[i] + vi * vi;
  }
}

}  // namespace

// The normal matrix M(i, j) = rho[|i − j|] (zero past the model's order) is
// the same for every gap of one model, and the Cholesky factor of a smaller
// gap's matrix is the top of a larger one's, so the factor is kept per model
// and grown row by row as wider gaps come.
void GapInterpolator::useModel(const float* a, int order) {
  if (order == order_ && std::memcmp(a, model_.data(), sizeof(float) * static_cast<std::size_t>(order)) == 0) return;
  order_ = order;
  model_.assign(a, a + order);
  held_ = nullptr;
  b_.assign(static_cast<std::size_t>(order + 1), 0.0);
  b_[0] = 1.0;
  for (int k = 1; k <= order; ++k) b_[static_cast<std::size_t>(k)] = -double{a[k - 1]};
  rho_.assign(static_cast<std::size_t>(order + 1), 0.0);
  for (int m = 0; m <= order; ++m) {
    for (int k = 0; k + m <= order; ++k) {
      rho_[static_cast<std::size_t>(m)] += b_[static_cast<std::size_t>(k)] * b_[static_cast<std::size_t>(k + m)];
    }
  }
  chol_.clear();
  cholT_.clear();
  rows_ = 0;
}

void GapInterpolator::growFactor(std::ptrdiff_t w) {
  const std::ptrdiff_t stride = order_ + 1;
  chol_.resize(static_cast<std::size_t>(w * stride), 0.0);
  cholT_.resize(static_cast<std::size_t>(w * stride), 0.0);
  inverse_.resize(static_cast<std::size_t>(w), 0.0);
  growRows(rho_.data(), order_, rows_, w, chol_.data(), cholT_.data(), inverse_.data());
  rows_ = std::max(rows_, w);
}

double GapInterpolator::interpolate(const float* x, std::ptrdiff_t s, std::ptrdiff_t e, const float* a, int order,
                                    std::vector<double>& u) {
  const std::ptrdiff_t w = e - s;
  const std::ptrdiff_t errors = w + order;
  useModel(a, order);
  if (rows_ < w) growFactor(w);

  // The errors of x[s .. e+order) as they stand, and without the gap's
  // share (the gap's samples taken as zero).
  c_.resize(static_cast<std::size_t>(2 * errors));
  double* before = c_.data();
  double* rest = c_.data() + errors;
  const double* gap = nullptr;
  if (holds(x, s, e)) {
    y_.resize(static_cast<std::size_t>(w));
    for (std::ptrdiff_t i = 0; i < w; ++i) y_[static_cast<std::size_t>(i)] = x[s + i];
    gap = y_.data();
    const double* kept = heldErrors_.data() + (s - heldFrom_);
    std::copy(kept, kept + errors, before);
  } else {
    filter(x, s, e + order, before, 0);
    gap = y_.data() + order;
  }
  std::copy(before, before + errors, rest);
  subtractGap(b_.data(), gap, w, order, rest);
  double energyBefore = 0;
  double energyRest = 0;
  for (std::ptrdiff_t t = 0; t < errors; ++t) {
    energyBefore += before[t] * before[t];
    energyRest += rest[t] * rest[t];
  }

  // The normal equations M·u = −z, z the known part of the errors seen
  // through b, solved with the factor: L·y = −z, then Lᵀ·u = y.
  z_.assign(static_cast<std::size_t>(w), 0.0);
  correlate(b_.data(), rest, w, order, z_.data());
  u.resize(static_cast<std::size_t>(w));
  for (std::ptrdiff_t i = 0; i < w; ++i) {
    const std::ptrdiff_t first = std::max<std::ptrdiff_t>(0, i - order);
    // Row i of L holds L(i, i), L(i, i−1), … going left.
    const double* row = &l(i, i) + 1;
    const double dot = reverseDot(row, u.data() + i - 1, i - first);
    u[static_cast<std::size_t>(i)] = (-z_[static_cast<std::size_t>(i)] - dot) * inverse_[static_cast<std::size_t>(i)];
  }
  const std::ptrdiff_t stride = order + 1;
  for (std::ptrdiff_t i = w - 1; i >= 0; --i) {
    const std::ptrdiff_t n = std::min(w - 1, i + order) - i;
    const double* row = cholT_.data() + i * stride + 1;
    u[static_cast<std::size_t>(i)] = (u[static_cast<std::size_t>(i)] - forwardDot(row, u.data() + i + 1, n)) * inverse_[static_cast<std::size_t>(i)];
  }
  // At the optimum the energy is Σc² + u·z.
  double uz = 0;
  for (std::ptrdiff_t j = 0; j < w; ++j) uz += u[static_cast<std::size_t>(j)] * z_[static_cast<std::size_t>(j)];
  energyBefore_ = energyBefore;
  width_ = w;
  return energyBefore - (energyRest + uz);
}

double GapInterpolator::drop(const double* y, const std::vector<double>& u) const {
  const std::ptrdiff_t w = width_;
  double sum = 0;
  for (std::ptrdiff_t i = 0; i < w; ++i) {
    const double di = y[i] - u[static_cast<std::size_t>(i)];
    double row = rho_[0] * di;
    for (std::ptrdiff_t j = std::max<std::ptrdiff_t>(0, i - order_); j < i; ++j) {
      row += 2.0 * rho_[static_cast<std::size_t>(i - j)] * (y[j] - u[static_cast<std::size_t>(j)]);
    }
    sum += di * row;
  }
  return sum;
}

void GapInterpolator::keepUncertain(const double* y, double sigma2, double clickPower, std::vector<double>& u) {
  const std::ptrdiff_t w = width_;
  if (!(clickPower > 0)) {
    // No evidence of a click beyond the model's own errors: nothing moves.
    std::copy(y, y + w, u.begin());
    return;
  }
  const double lambda = sigma2 / clickPower;
  // The banded Cholesky factor of M + λ·I, M(i, j) = rho[|i − j|].
  const std::ptrdiff_t band = std::min<std::ptrdiff_t>(order_, w - 1);
  const std::ptrdiff_t stride = band + 1;
  shrunk_.assign(static_cast<std::size_t>(w * stride), 0.0);
  auto f = [&](std::ptrdiff_t i, std::ptrdiff_t j) -> double& {
    return shrunk_[static_cast<std::size_t>(i * stride + (i - j))];
  };
  for (std::ptrdiff_t i = 0; i < w; ++i) {
    for (std::ptrdiff_t j = std::max<std::ptrdiff_t>(0, i - band); j <= i; ++j) {
      double sum = rho_[static_cast<std::size_t>(i - j)] + (i == j ? lambda : 0.0);
      for (std::ptrdiff_t k = std::max<std::ptrdiff_t>(0, i - band); k < j; ++k) sum -= f(i, k) * f(j, k);
      f(i, j) = i == j ? std::sqrt(std::max(sum, lambda)) : sum / f(j, j);
    }
  }
  // (M + λ·I)·v = y − u by forward and back substitution.
  pull_.resize(static_cast<std::size_t>(w));
  for (std::ptrdiff_t i = 0; i < w; ++i) {
    double sum = y[i] - u[static_cast<std::size_t>(i)];
    for (std::ptrdiff_t k = std::max<std::ptrdiff_t>(0, i - band); k < i; ++k) sum -= f(i, k) * pull_[static_cast<std::size_t>(k)];
    pull_[static_cast<std::size_t>(i)] = sum / f(i, i);
  }
  for (std::ptrdiff_t i = w - 1; i >= 0; --i) {
    double sum = pull_[static_cast<std::size_t>(i)];
    for (std::ptrdiff_t k = i + 1; k <= std::min(w - 1, i + band); ++k) sum -= f(k, i) * pull_[static_cast<std::size_t>(k)];
    pull_[static_cast<std::size_t>(i)] = sum / f(i, i);
  }
  for (std::ptrdiff_t i = 0; i < w; ++i) u[static_cast<std::size_t>(i)] += lambda * pull_[static_cast<std::size_t>(i)];
}

void GapInterpolator::holdErrors(const float* x, std::ptrdiff_t from, std::ptrdiff_t to, const float* a, int order,
                                 std::ptrdiff_t silentUntil) {
  useModel(a, order);
  heldErrors_.resize(static_cast<std::size_t>(to - from));
  const std::ptrdiff_t history = from - order;
  filter(x, from, to, heldErrors_.data(),
         silentUntil > history ? std::min(silentUntil - history, to - history) : 0);
  held_ = x;
  heldFrom_ = from;
  heldTo_ = to;
  heldMatched_ = false;
  solvedRows_ = 0;
}

double GapInterpolator::heldGain(std::ptrdiff_t s, std::ptrdiff_t e) {
  const std::ptrdiff_t w = e - s;
  if (!heldMatched_) {
    const std::ptrdiff_t n = heldTo_ - heldFrom_;
    const std::ptrdiff_t seen = std::max<std::ptrdiff_t>(0, n - order_);
    matched_.assign(static_cast<std::size_t>(seen), 0.0);
    correlate(b_.data(), heldErrors_.data(), seen, order_, matched_.data());
    heldMatched_ = true;
  }
  if (rows_ < w) growFactor(w);
  // The moves of one end of a gap share its start, and with it the first
  // rows of the solution.
  if (s != solvedStart_) {
    solvedStart_ = s;
    solvedRows_ = 0;
  }
  if (solvedRows_ < w) {
    solved_.resize(static_cast<std::size_t>(w));
    solvedEnergy_.resize(static_cast<std::size_t>(w + 1));
    solvedEnergy_[0] = 0;
    solveRows(chol_.data(), inverse_.data(), order_, matched_.data() + (s - heldFrom_), solvedRows_, w, solved_.data(),
              solvedEnergy_.data());
    solvedRows_ = w;
  }
  return solvedEnergy_[static_cast<std::size_t>(w)];
}

// The errors of x[from, to) under the model, into out, from x[from − order
// .. to), which is left in y_ as doubles; its first zeros samples are 0.
void GapInterpolator::filter(const float* x, std::ptrdiff_t from, std::ptrdiff_t to, double* out,
                             std::ptrdiff_t zeros) {
  const std::ptrdiff_t span = to - from + order_;
  y_.resize(static_cast<std::size_t>(span));
  for (std::ptrdiff_t i = 0; i < span; ++i) y_[static_cast<std::size_t>(i)] = x[from - order_ + i];
  convolve(b_.data(), y_.data(), to - from, order_, out, zeros);
}

double GapInterpolator::uncertainty() {
  // tr(M⁻¹) = tr(L⁻ᵀL⁻¹) = the sum of squares of L⁻¹, found column by
  // column by forward substitution.
  const std::ptrdiff_t w = width_;
  column_.resize(static_cast<std::size_t>(w));
  double trace = 0;
  for (std::ptrdiff_t c = 0; c < w; ++c) {
    for (std::ptrdiff_t i = c; i < w; ++i) {
      double sum = i == c ? 1.0 : 0.0;
      for (std::ptrdiff_t k = std::max<std::ptrdiff_t>(c, i - order_); k < i; ++k) sum -= l(i, k) * column_[static_cast<std::size_t>(k)];
      const double v = sum / l(i, i);
      column_[static_cast<std::size_t>(i)] = v;
      trace += v * v;
    }
  }
  return trace;
}

}  // namespace vantelo::ar
