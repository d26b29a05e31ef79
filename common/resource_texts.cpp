/*
 * Supplies the program's texts: it fetches resource strings by number, rewrites their markup and
 * placeholders, and formats numbers in the current postprocessor precision. Loading a string first
 * makes sure that a program module is registered and then asks the base library; unit names are
 * single lines cut from multi-line strings. The changeable state is the installed
 * ResourceTextServices record, which is guarded by a mutex and copied out before its callbacks
 * run. Precision and temperature unit are therefore asked for afresh on each use, with fixed
 * values standing in for empty callbacks.
 */
#include "common/resource_texts.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "common/problem_kind.h"
#include "platform/base/io/utf8.h"
#include "platform/base/res/resource_module.h"
#include "platform/base/services/trace.h"
#include "res/kelvane.h"
#include "kit/format/number_format.h"

namespace kv::common {
namespace {

constexpr unsigned kLengthUnitNames = kv::res::kelvane::IDS_LENGTH_UNIT_NAMES;
constexpr unsigned kTemperatureUnitNames = kv::res::kelvane::IDS_TEMPERATURE_UNIT_NAMES;
constexpr unsigned kIdleMessage = kv::res::kelvane::IDS_IDLE_MESSAGE;
constexpr int kDefaultPostPrecision = 5;
constexpr int kDefaultTemperatureUnit = 1;
// The formatting buffer of the number texts holds 260 characters.
constexpr int kNumberBuffer = 260;

std::mutex& ServicesMutex() {
  static std::mutex mutex;
  return mutex;
}

ResourceTextServices& Services() {
  static ResourceTextServices services;
  return services;
}

// Returns a copy so that the callbacks run after the lock is released. The mutex is not recursive:
// a callback that came back into these functions while it was held would deadlock.
ResourceTextServices CurrentServices() {
  std::lock_guard lock(ServicesMutex());
  return Services();
}

void EnsureProgramTables() {
  static std::once_flag once;
  std::call_once(once, [] {
    // A module that is already registered stays in place; the built-in table is only registered
    // when there is none. The check is made once per process.
    if (!kv::base::ProgramModule()) kv::res::kelvane::RegisterAsProgram();
  });
}

int PostPrecision() {
  const ResourceTextServices services = CurrentServices();
  return services.postPrecision ? services.postPrecision() : kDefaultPostPrecision;
}

std::string TemperatureUnitName() {
  const ResourceTextServices services = CurrentServices();
  const int unit = services.temperatureUnit ? services.temperatureUnit() : kDefaultTemperatureUnit;
  // GetLine treats a negative index as the first line, so without this test a negative code would
  // be shown as the first unit.
  if (unit < 0) return {};
  return GetLine(LoadResString(kTemperatureUnitNames), unit);
}

void ReplaceAll(std::string& text, const std::string& what, const std::string& by) {
  // An empty search text matches at every position, so the loop could run without end.
  if (what.empty()) return;
  size_t at = 0;
  while ((at = text.find(what, at)) != std::string::npos) {
    text.replace(at, what.size(), by);
    // Continuing behind the inserted text keeps a replacement that contains the searched text from
    // being matched again.
    at += by.size();
  }
}

}  // namespace

ResourceTextServices SetResourceTextServices(ResourceTextServices services) {
  std::lock_guard lock(ServicesMutex());
  // Taking the old set and storing the new one happen under one lock, so no reader sees a
  // half-replaced record. The caller can pass the returned set back in to restore it.
  ResourceTextServices previous = std::move(Services());
  Services() = std::move(services);
  return previous;
}

std::string LoadResString(unsigned id) {
  EnsureProgramTables();
  return kv::base::LoadResString(id);
}

std::string LoadResStringStd(unsigned id) { return LoadResString(id); }

std::wstring LoadResStringWide(unsigned id) { return AnsiToWide(LoadResString(id)); }

std::wstring AnsiToWide(std::string_view text) {
  std::wstring wide;
  wide.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    char32_t code = 0;
    const size_t length = kv::base::DecodeUtf8Sequence(text, i, code);
    // A zero length marks a byte that does not start a valid sequence. Just that byte is read as
    // Windows-1252, and decoding resumes at the next: a lone 0xE9 gives U+00E9.
    if (length == 0) {
      const auto byte = static_cast<unsigned char>(text[i]);
      code = kv::base::Windows1252CodePoint(byte);
      i += 1;
    } else {
      i += length;
    }
    if (code == 0) break;  // the text ends at its first zero, as a C string does
    wide.push_back(static_cast<wchar_t>(code));
  }
  return wide;
}

std::string GetLine(std::string_view text, int n) { return kv::base::GetLine(text, n); }

std::string GetLine(const char* text, int n) { return text ? kv::base::GetLine(text, n) : std::string(); }

// A code past the end of the list gives an empty text, while a negative one gives the first line;
// TemperatureUnitName differs in returning an empty text for negative codes.
std::string GetLengthUnitName(int unitCode) { return GetLine(LoadResString(kLengthUnitNames), unitCode); }

unsigned IntegralTextBase(int kind) {
  // The check comes before KindFromCode, so the conversion is only made for codes known to be
  // valid.
  if (!IsKnownKindCode(kind)) return 35710;
  switch (KindFromCode(kind)) {
    case ProblemKind::Electrostatics: return 35220;
    case ProblemKind::Magnetostatics: return 35200;
    case ProblemKind::SteadyHeat:
    case ProblemKind::TransientHeat: return 35260;
    case ProblemKind::Stress: return 35320;
    case ProblemKind::DcConduction: return 35240;
    case ProblemKind::AcMagnetics: return 35280;
    case ProblemKind::TransientMagnetics: return 35160;
    case ProblemKind::AcConduction: return 35120;
    // A known kind that shares the base of the unknown codes. As the switch has no default label,
    // a compiler can warn when a new kind is not handled.
    case ProblemKind::TransientElectric: break;
  }
  return 35710;
}

// For example "T{-max} &A" becomes "Tmax A": "{-" goes as a pair, then '}' and '&' are dropped one
// by one, and the text inside the braces stays.
void StripLabelMarkup(std::string& text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '&' || c == '}') {
      ++i;
    } else if (c == '{') {
      if (i + 1 < text.size() && text[i + 1] == '{') {
        out.push_back('{');
        i += 2;
      } else if (i + 1 < text.size()) {
        // The markup code is one character; a multi-byte one goes whole.
        char32_t code = 0;
        const size_t length = kv::base::DecodeUtf8Sequence(text, i + 1, code);
        i += 1 + (length == 0 ? 1 : length);
      } else {
        ++i;
      }
    } else {
      out.push_back(c);
      ++i;
    }
  }
  text = std::move(out);
}

std::string CutAtSubscript(std::string_view text) {
  const size_t at = text.find("{-");
  return std::string(at == std::string_view::npos ? text : text.substr(0, at));
}

std::string EncloseInParentheses(const char* text) {
  // The explicit string_view selects the other overload; passing the pointer on would call this
  // function again without end.
  return text ? EncloseInParentheses(std::string_view(text)) : std::string();
}

std::string EncloseInParentheses(std::string_view text) {
  if (text.empty()) return {};
  return "(" + std::string(text) + ")";
}

std::string ExpandCoordinateMarkers(std::string_view text, const CoordinateNaming& format) {
  // Columns: 0 plane, 1 plane polar, 2 axisymmetric, 3 axisymmetric polar. System 1 with the polar
  // flag gives 2 + 1 = 3, so "@x" becomes "{gr}".
  const int column = (format.system == 1 ? 2 : 0) + (format.polar ? 1 : 0);
  static const char* const kNames[3][4] = {
      {"x", "r", "z", "{gr}"},
      {"y", "{gq}", "r", "{gj}"},
      {"z", "z", "{gq}", "{gq}"},
  };
  std::string result(text);
  const auto replace = [&result](const std::string& placeholder, const std::string& by) {
    // An accelerator mark cannot stay in front of a markup group, so "&@y" becomes "{gq}" in plane
    // polar naming, while "&@x" with a plain name becomes "&x". This pass must come first, since
    // the second would consume the placeholder and leave the '&'.
    if (!by.empty() && by.front() == '{') ReplaceAll(result, "&" + placeholder, by);
    ReplaceAll(result, placeholder, by);
  };
  replace("@x", kNames[0][column]);
  replace("@y", kNames[1][column]);
  replace("@z", kNames[2][column]);
  // Looking for the marker first spares a resource load, and for "@T" a callback too, in texts
  // without units.
  if (result.find("@m") != std::string::npos) replace("@m", GetLengthUnitName(format.unit));
  if (result.find("@T") != std::string::npos) replace("@T", TemperatureUnitName());
  return result;
}

std::string ExpandCoordinateMarkersFor(std::string_view text, int coordinateSystem, bool polar, int unitCode) {
  return ExpandCoordinateMarkers(text, CoordinateNaming{coordinateSystem, unitCode, polar});
}

std::string TrimNumberText(std::string_view text, int n) {
  std::string result(text);
  const size_t point = text.find('.');
  if (n < 0 || point == std::string_view::npos || text.find_first_of("eE") != std::string_view::npos) {
    return result;
  }
  // Runs longer than the text cannot match; this also bounds the allocation.
  if (static_cast<size_t>(n) >= text.size()) return result;
  const std::string nines(static_cast<size_t>(n) + 1, '9');
  const std::string zeros(static_cast<size_t>(n) + 1, '0');
  // With n = 3, "0.12999997" has its run of four nines at index 4; the '2' before it becomes '3'
  // and the rest is dropped, giving "0.13".
  const size_t k = text.find(nines, point + 1);
  if (k != std::string_view::npos) {
    if (k - 1 > point) {
      const char before = text[k - 1];
      // A '9' cannot stand here, because the search would then have matched one place earlier. The
      // test keeps anything that is not a digit from being incremented.
      if (before < '0' || before > '8') return result;
      return std::string(text.substr(0, k - 1)) + static_cast<char>(before + 1);
    }
    const std::string integerPart(text.substr(0, point));
    long long m = std::strtoll(integerPart.c_str(), nullptr, 10);
    size_t first = 0;
    while (first < text.size() && std::isspace(static_cast<unsigned char>(text[first]))) ++first;
    // The sign is read from the text because strtoll loses it for "-0": "-0.99999" has the integer
    // part 0 and must become -1, not 1.
    const bool negative = first < text.size() && text[first] == '-';
    if (negative) {
      m = m == LLONG_MIN ? m : m - 1;
    } else {
      m = m == LLONG_MAX ? m : m + 1;
    }
    return std::to_string(m);
  }
  const size_t z = text.find(zeros, point + 1);
  // With n = 3, "0.2500003" is cut at its run of four zeros and gives "0.25".
  if (z != std::string_view::npos) return std::string(text.substr(0, z));
  return result;
}

std::string FormatNumberString(double value, int width, int digits) {
  // The buffer holds 260 characters: a wider field would not fit, so it is narrowed.
  const int limit = kNumberBuffer - 1;
  // The sign of the width selects the alignment, so both directions are limited; 259 characters
  // leave room for the terminating zero.
  if (width > limit) width = limit;
  if (width < -limit) width = -limit;
  char buffer[kNumberBuffer];
  return FormatNumber(buffer, value, width, digits);
}

int GetNumberDigits(int kind) {
  const int p = PostPrecision();
  switch (kind) {
    case 1:
    case 2: return p - 1;
    case 3: return p + 1;
    case 4: return p + 2;
    default: return p;
  }
}

// With the default precision of 5, kind 1 prints 4 digits in 10 columns and kind 3 prints 6 in 12.
// Kind 4 keeps 16 columns whatever the precision.
int GetNumberWidth(int kind) {
  const int p = PostPrecision();
  switch (kind) {
    case 1:
    case 2: return p + 5;
    case 3: return p + 7;
    case 4: return 16;
    default: return p + 6;
  }
}

std::string FormatNumberOfKind(double value, int kind, bool trim, bool rightAlign) {
  int width = GetNumberWidth(kind);
  // The precision comes from a callback and is not checked, so the sum may be negative; passed on,
  // it would swap left and right alignment.
  if (width < 0) width = 0;
  std::string text = FormatNumberString(value, rightAlign ? width : -width, GetNumberDigits(kind));
  if (trim) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    const size_t last = text.find_last_not_of(" \t\r\n");
    text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
  }
  return text;
}

std::string ComposeStatusText(unsigned id, const kv::base::FormatArgs& args) {
  // The base library formats the string itself here, bypassing LoadResString, so the table has to
  // be registered first.
  EnsureProgramTables();
  return kv::base::FormatResStringArgs(id == 0 ? kIdleMessage : id, args);
}

unsigned char GetSystemFontCharset() { return 0; }

const kv::base::ResourceModule& GetResourceModule() {
  EnsureProgramTables();
  const kv::base::ResourceModule* program = kv::base::ProgramModule();
  return program ? *program : kv::res::kelvane::Module();
}

}  // namespace kv::common
