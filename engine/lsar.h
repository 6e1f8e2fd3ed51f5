#pragma once

#include <cstddef>
#include <limits>
#include <vector>

// Least-squares autoregressive interpolation of a gap: the gap's samples
// that minimise the prediction-error energy of the model around it.
namespace vantelo::ar {

class GapInterpolator {
public:
  // Interpolates x[s..e) from x[s−order .. s) and x[e .. e+order) under the
  // predictor a[0..order), writing the e − s values into u. Returns how much
  // the prediction-error energy of x[s .. e+order) falls against the gap's
  // present values: the evidence that those samples are not the model's
  // signal. Costs O((w + order)·order + w·min(w, order)²) for width w.
  double interpolate(const float* x, std::ptrdiff_t s, std::ptrdiff_t e, const float* a, int order,
                     std::vector<double>& u);
  // The prediction-error energy of x[s .. e+order) with the gap's present
  // values, from the last interpolate.
  [[nodiscard]] double energyBefore() const { return energyBefore_; }
  // The trace of the last gap's normal matrix inverse: times the excitation
  // power, the expected squared error of that interpolation summed over the
  // gap. O(w²·order) for width w.
  [[nodiscard]] double uncertainty();

  // After interpolate(x, s, e, …) into u, with y the gap's present values:
  // the signal's most likely values if y holds it plus a click of
  // independent samples of power clickPower, the model's excitation being of
  // power sigma2. u moves toward y by λ·(M + λ·I)⁻¹·(y − u), λ = sigma2 /
  // clickPower: where the model pins the signal down the interpolation
  // stands; where it leaves it loose (the low notes across a gap in tonal
  // music) the present values are kept, and with them the music a small
  // click rides on. O(w·min(w, order)²) for width w.
  void keepUncertain(const double* y, double sigma2, double clickPower, std::vector<double>& u);
  // (y − u)ᵀ·M·(y − u) for the last gap: how much lower the error energy
  // around it is with the values u than with y.
  [[nodiscard]] double drop(const double* y, const std::vector<double>& u) const;
  // tr(M) of the last gap: its width times Σ b[k]², b the error filter.
  [[nodiscard]] double normalTrace() const { return static_cast<double>(width_) * rho_[0]; }

  // Works out the prediction errors of x[from, to) under the predictor once,
  // for the interpolations of gaps of the same x whose errors lie within
  // them: a search that tries many extents of one gap then reads them
  // instead of filtering the signal again for each. x[from − order .. to)
  // must not change until forgetErrors. Given silentUntil, x is zero before
  // it, and the filter skips those samples.
  void holdErrors(const float* x, std::ptrdiff_t from, std::ptrdiff_t to, const float* a, int order,
                  std::ptrdiff_t silentUntil = std::numeric_limits<std::ptrdiff_t>::min());
  void forgetErrors() { held_ = nullptr; }
  // After holdErrors, with the gap's errors among those held: what
  // interpolate would return for x[s, e), without the values. Seen through
  // the filter, the held errors give m[j] = Σ b[k]·err[j + k] once for the
  // whole stretch, and the fall is mᵀ·M⁻¹·m over the gap: one forward
  // substitution, O(w·min(w, order)), where a search tries many extents.
  // The other questions still answer for the last interpolate.
  double heldGain(std::ptrdiff_t s, std::ptrdiff_t e);
  [[nodiscard]] bool holds(const float* x, std::ptrdiff_t s, std::ptrdiff_t e) const {
    return x == held_ && s >= heldFrom_ && e + order_ <= heldTo_;
  }

private:
  void useModel(const float* a, int order);
  void growFactor(std::ptrdiff_t w);
  void filter(const float* x, std::ptrdiff_t from, std::ptrdiff_t to, double* out, std::ptrdiff_t zeros);
  // L(i, j) for i − order ≤ j ≤ i, kept row by row.
  [[nodiscard]] double& l(std::ptrdiff_t i, std::ptrdiff_t j) {
    return chol_[static_cast<std::size_t>(i * (order_ + 1) + (i - j))];
  }

  // The model the factor belongs to, and how many rows of it are made.
  int order_ = -1;
  std::vector<float> model_;
  std::ptrdiff_t rows_ = 0;
  std::vector<double> b_, rho_, y_, c_, z_, chol_, cholT_;
  // 1 / L(i, i): the substitutions multiply rather than divide.
  std::vector<double> inverse_;
  double energyBefore_ = 0;
  std::ptrdiff_t width_ = 0;
  std::vector<double> column_;
  // keepUncertain's factor of M + λ·I, row i at i·(band + 1), and its vector.
  std::vector<double> shrunk_, pull_;
  // The errors holdErrors keeps: of held_[heldFrom_ .. heldTo_).
  const float* held_ = nullptr;
  std::ptrdiff_t heldFrom_ = 0;
  std::ptrdiff_t heldTo_ = 0;
  std::vector<double> heldErrors_;
  // For heldGain, made when first asked for after holdErrors: the held
  // errors seen through the filter.
  bool heldMatched_ = false;
  std::vector<double> matched_;
  // The solution for the gaps from solvedStart_, rows [0, solvedRows_),
  // and the running sum of its squares.
  std::ptrdiff_t solvedStart_ = 0;
  std::ptrdiff_t solvedRows_ = 0;
  std::vector<double> solved_, solvedEnergy_;
};

}  // namespace vantelo::ar
