/*
 * Converts temperatures between kelvin, in which bare numbers are stored, and the unit chosen for
 * display, and does the same for texts typed into fields. A text is either one number, which is
 * converted, or a label whose unit may follow its last comma as a letter. Units are numbered 0 for
 * kelvin, 1 for Celsius and 2 for Fahrenheit. The display unit and the number writer come from
 * replaceable functions that share one mutex.
 */
#include "kit/format/temperature_units.h"

#include <charconv>
#include <mutex>
#include <utility>

#include "platform/base/res/resource_module.h"
#include "kit/format/number_format.h"
#include "kit/format/rounding.h"
#include "res/kelvane.h"

namespace {

constexpr double kCelsiusOffset = 273.15;
constexpr double kFahrenheitScale = 1.8;
constexpr double kFahrenheitInverseScale = 0.5555555555555556;
constexpr double kFahrenheitOffset = 459.67;
constexpr double kFahrenheitKelvinOffset = 255.3722222222222;

// The position of a letter is its unit number, so the order must match the cases of the
// conversions.
constexpr char kLetters[] = {'K', 'C', 'F'};

std::mutex sourceMutex;

std::function<int()>& UnitSource() {
  static std::function<int()> source;
  return source;
}

std::function<std::string(double)>& NumberWriter() {
  static std::function<std::string(double)> writer;
  return writer;
}

std::string WriteNumber(double value) {
  std::function<std::string(double)> writer;
  {
    std::lock_guard lock(sourceMutex);
    // The writer is copied under the lock and called after its release, so it may itself call the
    // setters here without a deadlock.
    writer = NumberWriter();
  }
  if (writer) return writer(value);
  // A width of -11 bounds the text to 11 characters without padding, which fits with its
  // terminator.
  char buffer[16];
  return FormatNumber(buffer, value, -11, 5);
}

int UnitOfLetter(char letter) {
  for (int unit = 0; unit < 3; ++unit)
    if (kLetters[unit] == letter) return unit;
  return -1;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

/// The text as exactly one number (C locale; blanks around it allowed), as the scan
/// "%lf %c" that finds a number and no further character.
bool ReadSingleNumber(std::string_view text, double& value) {
  text = Trim(text);
  // from_chars takes no leading plus, so one is removed here; the second test keeps "+-5" from
  // passing as -5.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) return false;
  }
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::function<int()> SetTemperatureUnitSource(std::function<int()> source) {
  std::lock_guard lock(sourceMutex);
  return std::exchange(UnitSource(), std::move(source));
}

std::function<std::string(double)> SetTemperatureNumberWriter(
    std::function<std::string(double)> writer) {
  std::lock_guard lock(sourceMutex);
  return std::exchange(NumberWriter(), std::move(writer));
}

int GetTemperatureUnit() {
  std::function<int()> source;
  {
    std::lock_guard lock(sourceMutex);
    source = UnitSource();
  }
  // Without a source the display unit is Celsius.
  return source ? source() : 1;
}

double TemperatureToUnit(double kelvin, int unit) {
  switch (unit) {
    case 1:
      // Values that match the offset to five digits become exactly 0, so 273.151 gives 0 and not a
      // remainder of 0.001.
      return EqualToDigits(kelvin, kCelsiusOffset, 5) ? 0.0 : kelvin - kCelsiusOffset;
    case 2: {
      const double scaled = kelvin * kFahrenheitScale;
      return EqualToDigits(scaled, kFahrenheitOffset, 5) ? 0.0 : scaled - kFahrenheitOffset;
    }
    default:
      return kelvin;
  }
}

double TemperatureToDisplay(double kelvin) { return TemperatureToUnit(kelvin, GetTemperatureUnit()); }

double TemperatureToKelvin(double value, int unit) {
  switch (unit) {
    case 1:
      return value + kCelsiusOffset;
    case 2:
      // 212 gives 117.78 + 255.37 = 373.15 kelvin.
      return value * kFahrenheitInverseScale + kFahrenheitKelvinOffset;
    default:
      return value;
  }
}

double TemperatureFromDisplay(double value) { return TemperatureToKelvin(value, GetTemperatureUnit()); }

double TemperatureUnitToDisplay(double value, int unit) {
  return TemperatureToDisplay(TemperatureToKelvin(value, unit));
}

double TempDeltaToUnit(double kelvinDelta, int unit) {
  // A difference has no zero point, so only the scale applies: 10 kelvin are 18 Fahrenheit
  // degrees.
  return unit == 2 ? kelvinDelta * kFahrenheitScale : kelvinDelta;
}

double TempDeltaToDisplay(double kelvinDelta) { return TempDeltaToUnit(kelvinDelta, GetTemperatureUnit()); }

double TempDeltaFromUnit(double delta, int unit) {
  return unit == 2 ? delta * kFahrenheitInverseScale : delta;
}

double TempDeltaFromDisplay(double delta) { return TempDeltaFromUnit(delta, GetTemperatureUnit()); }

TemperatureLabel SplitTemperatureUnit(std::string_view label) {
  // The last comma counts, so "a,b,C" splits into "a,b" and unit 1. A comma at the very start has
  // no label before it and leaves the text whole.
  const size_t comma = label.rfind(',');
  if (label.empty() || comma == std::string_view::npos || comma == 0) {
    return {std::string(label), -1};
  }
  const std::string_view suffix = Trim(label.substr(comma + 1));
  if (suffix.size() != 1) return {std::string(label), -1};
  char letter = suffix.front();
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  const int unit = UnitOfLetter(letter);
  if (unit < 0) return {std::string(label), -1};
  return {std::string(label.substr(0, comma)), unit};
}

std::string SetTemperatureUnitSuffix(std::string_view label, int unit) {
  if (label.empty() || unit == -1) return std::string(label);
  std::string result = SplitTemperatureUnit(label).label + ",";
  // Another unit number leaves the bare comma at the end; -1 has already returned the label
  // untouched.
  if (unit >= 0 && unit < 3) result += kLetters[unit];
  return result;
}

std::string TemperatureTextToStored(std::string_view shown) {
  double value = 0;
  // With Celsius shown, "20" is stored as 293.15, "Tref" becomes "Tref,C", and "Tref,K" keeps the
  // unit it names.
  if (ReadSingleNumber(shown, value)) return WriteNumber(TemperatureFromDisplay(value));
  if (SplitTemperatureUnit(shown).unit == -1)
    return SetTemperatureUnitSuffix(shown, GetTemperatureUnit());
  return std::string(shown);
}

std::string TemperatureTextToShown(std::string_view stored) {
  double value = 0;
  if (ReadSingleNumber(stored, value)) return WriteNumber(TemperatureToDisplay(value));
  const TemperatureLabel split = SplitTemperatureUnit(stored);
  // A stored label without a suffix is marked as kelvin, even when kelvin is the display unit, so
  // that TemperatureTextToStored does not give it another unit later.
  if (split.unit == -1) return SetTemperatureUnitSuffix(stored, 0);  // an empty text stays empty
  // The suffix is dropped when it names the display unit; TemperatureTextToStored adds it again,
  // provided the unit has not changed in between.
  if (split.unit == GetTemperatureUnit()) return split.label;
  return std::string(stored);
}

std::string GetTemperatureUnitNameOf(int unit) {
  if (unit < 0 || unit > 2) return {};
  // The resource string holds one name per line, picked by unit number.
  return kv::base::GetLine(kv::base::LoadResString(kv::res::kelvane::IDS_TEMPERATURE_UNIT_NAMES), unit);
}

std::string GetTemperatureUnitName() { return GetTemperatureUnitNameOf(GetTemperatureUnit()); }
