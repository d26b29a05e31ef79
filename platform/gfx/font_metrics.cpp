/*
 * Computes text metrics from the font height and character count alone, so results do not depend
 * on installed fonts.
 */
#include "platform/gfx/font_metrics.h"

#include <cmath>
#include <cstdlib>

namespace kv::gfx {

std::size_t Utf8Length(std::string_view utf8) {
  std::size_t n = 0;
  for (unsigned char c : utf8) {
    // Bytes of the form 10xxxxxx continue a character, so a two-byte "é" (C3 A9) counts once.
    if ((c & 0xC0) != 0x80) ++n;
  }
  return n;
}

TextMetrics FakeFontMetrics::Metrics(const Font& font) const {
  const int h = std::max(1, std::abs(font.height));
  TextMetrics m;
  m.tmHeight = h;
  m.tmAscent = static_cast<int>(std::lround(0.8 * h));
  // Taking the remainder keeps ascent plus descent equal to the height: 11 gives 9 + 2.
  m.tmDescent = h - m.tmAscent;
  m.tmInternalLeading = static_cast<int>(std::lround(0.1 * h));
  m.tmAveCharWidth = static_cast<int>(std::lround(0.6 * h));
  m.tmMaxCharWidth = m.tmAveCharWidth;
  m.tmWeight = font.weight;
  return m;
}

double FakeFontMetrics::Advance(const Font& font, std::string_view utf8) const {
  const int h = std::max(1, std::abs(font.height));
  return 0.6 * h * static_cast<double>(Utf8Length(utf8));
}

std::shared_ptr<const FontMetricsProvider> DefaultFakeMetrics() {
  static const auto fake = std::make_shared<FakeFontMetrics>();
  return fake;
}

}  // namespace kv::gfx
