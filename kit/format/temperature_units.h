#pragma once
// Temperature units. Temperatures are stored in kelvin everywhere and shown in the display
// unit of the settings: codes 0 kelvin, 1 Celsius, 2 Fahrenheit, -1 none (no temperature unit
// applies). Labels of quantities and axes may carry their unit as a suffix after the last
// comma ("T,C"). The application shell installs where the display unit and the number texts
// come from; until then the display unit is Celsius (the settings' default) and numbers are
// written with 5 significant digits.

#include <functional>
#include <string>
#include <string_view>

/// A label split from its unit suffix.
struct TemperatureLabel {
  std::string label;  ///< the label without its suffix (not trimmed), or the whole label
  int unit = -1;      ///< the suffix's unit code, -1 when the label has none
};

/// Installs the source of the display unit (the settings); returns the previous one.
/// Empty: Celsius.
std::function<int()> SetTemperatureUnitSource(std::function<int()> source);

/// Installs how a temperature text writes its number (the number texts of kind 0 of the
/// shell); returns the previous writer. Empty: FormatNumber with 5 digits, unaligned.
std::function<std::string(double)> SetTemperatureNumberWriter(
    std::function<std::string(double)> writer);

/// The display unit code.
int GetTemperatureUnit();

// Values (kelvin unless said).

/// x in the display unit; exactly 0 when x equals the unit's zero to five digits.
double TemperatureToDisplay(double kelvin);
/// x in the given unit; kelvin and none leave it unchanged.
double TemperatureToUnit(double kelvin, int unit);
/// A value of the given unit in kelvin.
double TemperatureToKelvin(double value, int unit);
/// A value of the display unit in kelvin.
double TemperatureFromDisplay(double value);
/// A value of the given unit in the display unit.
double TemperatureUnitToDisplay(double value, int unit);

// Differences (no offsets).

double TempDeltaToDisplay(double kelvinDelta);
double TempDeltaToUnit(double kelvinDelta, int unit);
double TempDeltaFromDisplay(double delta);
double TempDeltaFromUnit(double delta, int unit);

// Labels.

/// The label part and unit code of a label whose last comma (not at position 0) is followed
/// by "K", "C" or "F" (trimmed, any case); else the whole label and -1.
TemperatureLabel SplitTemperatureUnit(std::string_view label);
/// The same operation under its other name.
inline TemperatureLabel TemperatureUnit(std::string_view label) {
  return SplitTemperatureUnit(label);
}
/// The label part followed by "," and the unit's letter; an empty label or unit -1 gives the
/// label unchanged.
std::string SetTemperatureUnitSuffix(std::string_view label, int unit);

// Texts that are either a value or a label.

/// A shown text to its stored form: one number (display unit) becomes the text of its kelvin
/// value; a label without a unit suffix gets the display unit's suffix.
std::string TemperatureTextToStored(std::string_view shown);
/// A stored text to its shown form: a number (kelvin) becomes the text of its display value;
/// a label without a suffix gets ",K", a label with the display unit's suffix loses it.
std::string TemperatureTextToShown(std::string_view stored);

// Unit names (lines of resource string 825).

std::string GetTemperatureUnitName();
std::string GetTemperatureUnitNameOf(int unit);
