#pragma once

#include <cstddef>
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

private:
  std::vector<double> b_, rho_, y_, c_, z_, chol_;
};

}  // namespace vantelo::ar
