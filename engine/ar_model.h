#pragma once

#include <cstddef>
#include <vector>

// Autoregressive modelling of one channel: the autocorrelation method with
// Levinson–Durbin, and prediction errors over many samples at once.
namespace vantelo::ar {

// The highest model order any caller asks for.
inline constexpr int kMaxOrder = 256;

// r[k] = Σ x[t]·x[t+k] over x[0..n), for k = 0..maxLag (maxLag < n). The
// products are summed in 32 fixed lanes, so the result is the same
// whatever vector width the machine has.
void autocorrelation(const float* x, std::ptrdiff_t n, int maxLag, double* r);

// The predictor x[t] ≈ Σ a[k−1]·x[t−k], k = 1..order, of the autocorrelation
// r[0..order]; returns the prediction error power. Coefficients past a
// reflection of magnitude 1 or more (a singular sequence) stay zero, so the
// predictor is always stable.
double levinson(const double* r, int order, float* a);

// Forward errors e[i] = x[i] − Σ a[k−1]·x[i−k] for i in [0, n); reads
// x[−order .. n).
void forwardErrors(const float* x, std::ptrdiff_t n, const float* a, int order, float* e);

// Backward errors e[i] = x[i] − Σ a[k−1]·x[i+k] for i in [0, n); reads
// x[0 .. n + order). The autocorrelation method's predictor serves both ways.
void backwardErrors(const float* x, std::ptrdiff_t n, const float* a, int order, float* e);

// Fits models to stretches under a Hann window; the autocorrelation gets a
// little white noise so that silence and pure tones still give a usable
// model. Keeps its window and scratch between fits.
class ModelFitter {
public:
  // Fits a model of the given order (at most n − 1) to x[0..n) into a;
  // returns the prediction error power per sample.
  double fit(const float* x, std::ptrdiff_t n, int order, float* a);

private:
  std::vector<float> window_;
  std::vector<float> windowed_;
};

}  // namespace vantelo::ar
