#include "engine/percent_text.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vantelo {

std::string percentText(std::int32_t position, std::int32_t maximum, const std::string& decimalSeparator) {
  // Both operands are rounded to single precision first; the product and the
  // quotient are formed at extended precision and rounded once.
  const float p = static_cast<float>(position);
  const float m = static_cast<float>(maximum);
  const float q = static_cast<float>(static_cast<long double>(p) * 100.0L / static_cast<long double>(m));

  // Write q with 18 significant digits, then round that decimal to tenths
  // with a 5 rounding away from zero.
  char sci[40];
  std::snprintf(sci, sizeof sci, "%.17e", static_cast<double>(q));
  const bool negative = sci[0] == '-';
  const char* s = negative ? sci + 1 : sci;
  char digits[18];
  int n = 0;
  for (const char* c = s; *c != 'e'; ++c) {
    if (*c >= '0' && *c <= '9') digits[n++] = *c;
  }
  const int exponent = std::atoi(std::strchr(s, 'e') + 1);

  // Digit t stands for 10^(exponent − t); tenths are t = exponent + 1.
  const int tenths = exponent + 1;
  unsigned long long scaled = 0;  // |q| × 10, truncated
  for (int t = 0; t <= tenths && t < n; ++t) scaled = scaled * 10 + static_cast<unsigned>(digits[t] - '0');
  for (int t = n; t <= tenths; ++t) scaled *= 10;
  const int next = tenths + 1;
  if (next >= 0 && next < n && digits[next] >= '5') ++scaled;

  std::string out;
  if (negative && scaled != 0) out += '-';
  out += std::to_string(scaled / 10);
  out += decimalSeparator;
  out += static_cast<char>('0' + scaled % 10);
  out += '%';
  return out;
}

std::string localeDecimalSeparator() {
  const std::lconv* conv = std::localeconv();
  if (conv == nullptr || conv->decimal_point == nullptr || conv->decimal_point[0] == '\0') return ".";
  return conv->decimal_point;
}

}  // namespace vantelo
