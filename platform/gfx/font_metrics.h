#pragma once
// Font metrics for layout: the GUI measures with Qt at the device's resolution; tests use the
// deterministic fake, so layout rules stated in pixels are tested exactly.

#include <memory>
#include <string_view>

#include "platform/gfx/types.h"

namespace kv::gfx {

class FontMetricsProvider {
public:
  virtual ~FontMetricsProvider() = default;
  /// Metrics of a font whose height is given in device pixels.
  virtual TextMetrics Metrics(const Font& deviceFont) const = 0;
  /// Advance width in device pixels of a UTF-8 text in that font.
  virtual double Advance(const Font& deviceFont, std::string_view utf8) const = 0;
};

/// Cell height = |height|; advance 0.6 x height per character, ascent 0.8 x height, internal
/// leading 0.1 x height (all rounded to the nearest pixel).
class FakeFontMetrics final : public FontMetricsProvider {
public:
  TextMetrics Metrics(const Font& deviceFont) const override;
  double Advance(const Font& deviceFont, std::string_view utf8) const override;
};

/// The fake shared by default by recording DCs.
std::shared_ptr<const FontMetricsProvider> DefaultFakeMetrics();

/// Number of characters (code points) of a UTF-8 text.
std::size_t Utf8Length(std::string_view utf8);

}  // namespace kv::gfx
