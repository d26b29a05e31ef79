/*
 * Turns a value range and a pixel rectangle into the texts and positions of a colour legend.
 * ComputeLabelFormat chooses the power of ten and the printf format, LegendValueTexts prints the
 * boundary values with them from the top down, and ComputeLegendLayout places bands, lines and
 * labels for those texts. The number of texts sets the number of boundary lines, so the same level
 * count has to be used for both. Nothing is kept between calls. LegendValueAt goes the other way,
 * from a pixel height to a value.
 */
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
  // Example: 0 to 25000 in 5 intervals has big = 25000, so the exponent is 4 and the step 5000
  // becomes 0.5. The exponent can still be 0 when only the step is tiny, and then nothing is
  // scaled.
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
      // The search stops at the decimal point at the latest, so zeros before it are never counted.
      // For steps of 0.5 from 0 the trial texts have 3 decimals; "0.500" ends in two zeros, the
      // fewest of all, which leaves 1 decimal and the format "%3.1f".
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
    // Repeated subtraction can leave a tiny remainder, perhaps negative, that would print as
    // "-0.0". With 1 decimal, a lowest value of magnitude below 0.1 is shown as 0.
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


LegendLayout ComputeLegendLayout(const LegendRect& client, int cW, int cH, int tw, int colourCount,
                                 const std::vector<std::string>& texts) {
  LegendLayout out;
  const int levels = static_cast<int>(texts.size());
  // Outside 1 to 11 texts the layout stays empty, scale rectangle included. This also keeps the
  // division by levels valid.
  if (levels < 1 || levels > 11) return out;
  LegendRect r = client;
  out.scale = client;
  const int lh = cH + 3;
  r.left += cW / 2, r.right -= cW / 2, r.top += lh / 2, r.bottom -= lh / 2;
  out.titleX = r.left, out.titleY = r.top;
  r.top += lh;
  out.unitY = r.top;
  r.top += lh + lh / 2;
  const int bandH = (r.bottom - r.top) / levels;
  const int span = bandH * (levels - 1);
  const int w = r.right - r.left;
  const int tick = w / 16;
  // The pixels left over by the equal spacing are split between the top and bottom bands. A height
  // of 200 with 11 levels gives bandH 18, span 180 and h 11, leaving 9 for the bottom band.
  const int h = (r.bottom - r.top - span) / 2 + 1;
  const int bw = std::max(w - (5 * tick) / 2 - tw, cW);
  // At least three bands: top, bottom and one between, so the divisor n - 2 below is never 0.
  const int n = std::max(colourCount, 3);
  int y = r.top;
  double a = 0;
  for (int i = 0; i < n; ++i) {
    const int level = n - 1 - i;
    if (i == 0) {
      out.bands.push_back({{r.left, y, r.left + bw, y + h + 1}, level});
      out.scale.top = y + h;
      y += h;
      a = y;
    } else if (i < n - 1) {
      const double A = static_cast<double>(i) * span / (n - 2) + (r.top + h);
      if (static_cast<int>(A) > static_cast<int>(a)) {
        out.bands.push_back({{r.left, static_cast<int>(a), r.left + bw, static_cast<int>(A + 1)}, level});
        y = static_cast<int>(A);
      }
      // The exact edge advances even when a band was left out, so rounding does not add up. With
      // 360 inner colours on 180 pixels, every second one is drawn.
      a = A;
    } else {
      out.bands.push_back({{r.left, y, r.left + bw, r.bottom}, level});
      out.scale.bottom = y;
    }
  }
  const std::vector<int> shown = LegendLabelsShown(levels, bandH, cH);
  for (int i = 0; i < levels; ++i) {
    const int ly = i == levels - 1 ? r.top + h + span : r.top + h + i * bandH;
    const bool written = std::find(shown.begin(), shown.end(), i) != shown.end();
    out.boundaries.push_back({ly, r.left, r.left + bw + tick, r.left + bw + tick + tw + tick / 2,
                              written ? texts[static_cast<std::size_t>(i)] : std::string()});
  }
  out.frame = {r.left, r.top, r.left + bw, r.bottom};
  return out;
}

std::vector<int> LegendLabelsShown(int count, int spacing, int textHeight) {
  std::vector<int> shown;
  if (count <= 0) return shown;
  if (spacing <= 0) return {0};
  // Rounded up: spacing 6 and text height 14 give a stride of 3. Of 11 labels that picks 0, 3, 6
  // and 9; label 10 then replaces 9, only 6 pixels above it.
  const int stride = spacing >= textHeight ? 1 : (textHeight + spacing - 1) / spacing;
  for (int i = 0; i < count; i += stride) shown.push_back(i);
  // The lowest label is written too, instead of the one above it when they would touch.
  const int last = count - 1;
  if (shown.back() != last) {
    if ((last - shown.back()) * spacing < textHeight && shown.size() > 1) shown.back() = last;
    else if ((last - shown.back()) * spacing >= textHeight) shown.push_back(last);
  }
  return shown;
}

int LegendPreferredWidth(int widestText, int charWidth, int frameWidth) {
  // The lower bound is applied last and wins over the sixth of the frame: a frame of 120 with
  // characters of 8 gives 24, not 20.
  return std::max(std::min(widestText + 4 * charWidth, frameWidth / 6), 3 * charWidth);
}

float LegendValueAt(const LegendRect& scale, float min, float max, int y) {
  if (max == min) return min;
  const float pixelsPerUnit = static_cast<float>(scale.bottom - scale.top - 1) / (max - min);
  // The result is not clamped. For a scale from 0 to 101 and values 0 to 100, y = 101 gives 0, y =
  // 1 gives 100 and y = 0 gives 101.
  return static_cast<float>(scale.bottom - y) / pixelsPerUnit + min;
}

}  // namespace kv::post::valuesview
