#include "post/valuesview/stress_legend.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kv::post::valuesview {

namespace {
constexpr int kMaxDecimals = 20;  // keeps every text within the legend's buffer

std::string Printf(const char* format, int a, double v) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, a, v);
  return buffer;
}
}  // namespace

int LegendLevelCount(int colourCount) {
  const unsigned n = static_cast<unsigned>(colourCount);  // a negative count is a huge one
  if (n <= 3) return 2;
  if (n <= 11) return static_cast<int>(n) - 1;
  return 11;
}

LegendScale ComputeLabelFormat(int intervals, double min, double max) {
  LegendScale s;
  intervals = std::max(intervals, 1);
  double step = (max - min) / intervals;
  const double big = std::max(-min, max);
  if (big > 0 && std::isfinite(big) && (big > 10000 || step < 0.0001 || big < 0.01)) {
    s.exponent = static_cast<int>(std::floor(std::log10(big)));
    if (s.exponent != 0) {
      const double f = std::pow(10.0, -s.exponent);
      step *= f, min *= f;
    }
  }
  s.step = step, s.start = min;
  // An empty range (all values equal) has no step to take the decimals from.
  s.decimals = step > 0 && std::isfinite(step) ? std::clamp(2 - static_cast<int>(std::floor(std::log10(step))), 0, kMaxDecimals) : 2;
  std::size_t longest = 0;
  int fewestZeros = s.decimals;
  double v = s.start;
  for (int i = 0; i <= intervals; ++i, v += step) {
    const std::string text = Printf("%.*f", s.decimals, v);
    if (text.size() > longest) longest = text.size(), s.widest = v;
    if (s.decimals > 0) {
      const std::size_t last = text.find_last_not_of('0');
      fewestZeros = std::min(fewestZeros, static_cast<int>(text.size() - 1 - last));
    }
  }
  s.decimals -= fewestZeros;
  char format[32];
  std::snprintf(format, sizeof format, "%%%d.%df", static_cast<int>(longest) - fewestZeros, s.decimals);
  s.format = format;
  return s;
}

std::vector<std::string> LegendValueTexts(const LegendScale& s, int levels) {
  std::vector<std::string> texts;
  double a = (levels - 1) * s.step + s.start;
  for (int i = 0; i < levels; ++i, a -= s.step) {
    double shown = a;
    if (i == levels - 1 && std::fabs(shown) < std::pow(10.0, -s.decimals)) shown = 0;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, s.format.c_str(), shown);
    texts.emplace_back(buffer);
  }
  return texts;
}

std::string LegendUnitLine(const std::string& symbol, int exponent, const std::string& unit) {
  std::string text;
  if (exponent != 0) text = "10{+" + std::to_string(exponent) + "}";
  text += unit;
  if (!text.empty()) text = " (" + text + ")";
  return symbol + text;
}

}  // namespace kv::post::valuesview
