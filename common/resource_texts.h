#pragma once
// The shell's text services used across the program: strings by number from the resource
// tables, lines of multi-line lists, label markup, coordinate and unit placeholders, number
// texts in the postprocessor's precision and status-bar texts (shown through the message
// service of core/progress). Stateless apart from the services the application installs
// (ResourceTextServices); user-interface thread.

#include <functional>
#include <string>
#include <string_view>

#include "platform/base/res/format.h"

namespace kv::base {
class ResourceModule;
}

namespace kv::common {

/// What the application object supplies to these functions. Every member may be left empty:
/// the defaults are those of a fresh settings record.
struct ResourceTextServices {
  /// Significant digits of postprocessor values (the settings' postPrecision; default 5).
  std::function<int()> postPrecision;
  /// Display temperature unit code, 0 K, 1 °C, 2 °F (the settings' temperatureUnit; default 1).
  std::function<int()> temperatureUnit;
};

/// Installs the services (replacing all of them); returns the previous set.
ResourceTextServices SetResourceTextServices(ResourceTextServices services);

/// The block that names coordinates and units (read here: system 1 axisymmetric, every
/// other value plane; length unit code; polar flag).
struct CoordinateNaming {
  int system = 0;
  int unit = 0;
  bool polar = false;
};

// Strings by number. The program's table (resources/kelvane) is registered on first use.

/// The text of a string id; empty when no table holds it (one trace line).
std::string LoadResString(unsigned id);
/// The same text (the program's texts are standard narrow strings already).
std::string LoadResStringStd(unsigned id);
/// The same text as a wide string.
std::wstring LoadResStringWide(unsigned id);
/// UTF-8 to wide characters; bytes that are not valid UTF-8 are read as Windows-1252.
std::wstring AnsiToWide(std::string_view text);

/// Line n (0-based) of a text with '\n' line ends; empty when missing; n <= 0 gives the first
/// line; a '\r' stays in its line.
std::string GetLine(std::string_view text, int n);
/// The same for a text that may be null (null gives an empty text).
std::string GetLine(const char* text, int n);
/// The display name of a length unit code: line <code> of string 799.
std::string GetLengthUnitName(int unitCode);
/// The first string of a problem kind's integral quantity texts (symbol, name and unit lines;
/// the string of integral id n is this plus n); kinds outside 0-8 share the last table.
unsigned IntegralTextBase(int kind);

// Label markup: '&' accelerator marks, "{g…}" Greek letters, "{+…}" and "{-…}" sub- and
// superscripts, "{{" a literal brace.

/// Drops '&' and '}', and '{' with the character after it; "{{" leaves one '{'.
void StripLabelMarkup(std::string& text);
/// The text before the first "{-" (the whole text when there is none).
std::string CutAtSubscript(std::string_view text);
/// "(" text ")", or an empty text for a null or empty argument.
std::string EncloseInParentheses(const char* text);
std::string EncloseInParentheses(std::string_view text);

/// Replaces the placeholders "@x" "@y" "@z" (coordinate names), "@m" (length-unit name) and
/// "@T" (temperature-unit name).
std::string ExpandCoordinateMarkers(std::string_view text, const CoordinateNaming& format);
/// The same for any record with the fields system, unit and polar.
template <typename Format>
  requires requires(const Format& f) { f.system; f.unit; f.polar; }
std::string ExpandCoordinateMarkers(std::string_view text, const Format& format) {
  return ExpandCoordinateMarkers(text, CoordinateNaming{static_cast<int>(format.system), static_cast<int>(format.unit),
                                                        static_cast<bool>(format.polar)});
}
/// The same for the program's CoordinateFormat records (the model's and the toolkit's), read
/// through their fields coordinateSystem, lengthUnit and polar.
template <typename Format>
  requires requires(const Format& f) { f.coordinateSystem; f.lengthUnit; f.polar; }
std::string ExpandCoordinateMarkers(std::string_view text, const Format& format) {
  return ExpandCoordinateMarkers(text, CoordinateNaming{static_cast<int>(format.coordinateSystem),
                                                        static_cast<int>(format.lengthUnit),
                                                        static_cast<bool>(format.polar)});
}
/// The same from the three values.
std::string ExpandCoordinateMarkersFor(std::string_view text, int coordinateSystem, bool polar, int unitCode);

// Number texts.

/// Removes representation noise after printing a float: a run of n + 1 nines after the
/// point rounds up at the digit before it, a run of n + 1 zeros cuts the text. Texts with
/// an exponent, without a point, or with n < 0 are returned unchanged.
std::string TrimNumberText(std::string_view text, int n);
/// The value through FormatNumber with the given width and digits (|width| at most 259).
std::string FormatNumberString(double value, int width, int digits);
/// Digits of a number kind in the current postprocessor precision p: kinds 1, 2: p − 1;
/// 3: p + 1; 4: p + 2; others: p.
int GetNumberDigits(int kind);
/// Field width of a number kind: kinds 1, 2: p + 5; 3: p + 7; 4: 16; others: p + 6.
int GetNumberWidth(int kind);
/// The value in the digits and width of its kind, right-aligned or left-aligned, optionally
/// trimmed of surrounding white space.
std::string FormatNumberOfKind(double value, int kind, bool trim, bool rightAlign);

// Status bar.

/// The status text of an id (0: the idle text 57345) formatted printf-style with args.
std::string ComposeStatusText(unsigned id, const kv::base::FormatArgs& args = {});

// Small accessors.

/// Character set byte of the system font: 0 (texts are UTF-8; there is no font charset).
unsigned char GetSystemFontCharset();
/// The module program resources are loaded from: the program's table.
const kv::base::ResourceModule& GetResourceModule();

}  // namespace kv::common
