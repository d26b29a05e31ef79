#pragma once
// The main program's preferences: ProfileSection, the accessor of one section of the program's
// profile (user scope, key "Software\<string 127>\<application name>"), and AppSettings, the
// record of the nine global preferences kept in the section "Settings".

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/settings/settings_store.h"

namespace kv::common {

/// The company part of the registry key (resource string 127).
std::string RegistryCompanyName();
/// The application name under it (resource string 57344).
std::string RegistryApplicationName();
/// "Software\<string 127>\<application name>": the key of the program's profile.
std::string ProgramProfileKey();

/// One section of the program's profile; a short-lived local for a few reads or writes.
class ProfileSection {
public:
  /// The section "Settings".
  ProfileSection();
  explicit ProfileSection(std::string section);

  const std::string& Section() const { return section_; }

  /// The stored DWORD, or defaultValue when absent.
  unsigned GetInt(std::string_view name, unsigned defaultValue) const;
  /// The stored text, or defaultValue when absent.
  std::string GetString(std::string_view name, std::string_view defaultValue) const;
  /// The stored text read as a C-locale double; defaultValue when absent, empty or not a number.
  double GetDouble(std::string_view name, double defaultValue) const;
  /// False when the profile could not be written.
  bool WriteInt(std::string_view name, int value);
  bool WriteString(std::string_view name, std::string_view text);
  /// Written as C-locale text in the stream's default format (0.0001 -> "0.0001", 5 -> "5").
  bool WriteDouble(std::string_view name, double value);

private:
  std::string section_;
  kv::base::Profile profile_;  // the program's profile at construction
};

/// The nine global preferences. Fields are public so that the options pages can edit a copy
/// in place; the rest of the program reads them through the getters.
class AppSettings {
public:
  /// The defaults below.
  AppSettings() = default;

  /// Reads the nine values from "Settings". Absent or unreadable values keep their defaults;
  /// numbers outside the ranges the options pages allow are clamped into them, and a unit code
  /// outside its list gives the default code (each such case is traced).
  void Load();
  /// Writes the nine values to "Settings" (failures go to the trace only).
  void Save() const;
  /// All nine fields equal (doubles numerically, the folder as text).
  bool Equals(const AppSettings& other) const;

  std::int32_t GetUndoDepth() const { return undoDepth; }
  std::int32_t GetDefaultLengthUnit() const { return defaultLenghUnit; }
  std::int32_t GetTemperatureUnit() const { return temperatureUnit; }
  double GetDxfImportTolerance() const { return dxfImportTolerance; }
  double GetAnimationPhaseStep() const { return animationPhaseStep; }
  std::int32_t GetPostPrecision() const { return postPrecision; }
  const std::string& GetDefaultProblemLocation() const { return defaultProblemLocation; }
  std::int32_t GetDefaultColorNumber() const { return defaultColorNumber; }
  bool GetOpenLastProblem() const { return openLastProblem; }

  /// Undoable model operations kept, 1..100.
  std::int32_t undoDepth = 100;
  /// Default length unit code 0..7: metre, millimetre, centimetre, kilometre, inch, foot, mile,
  /// micrometre. (The name is spelled as the stored value name.)
  std::int32_t defaultLenghUnit = 0;
  /// Temperature unit code 0..2: kelvin, Celsius, Fahrenheit.
  std::int32_t temperatureUnit = 1;
  /// Tolerance of the DXF import (model units), 1e-20..1000.
  double dxfImportTolerance = 1e-4;
  /// Phase step of the harmonic animation in degrees, 0.01..180.
  double animationPhaseStep = 5.0;
  /// Significant digits of the postprocessors' values, 2..8.
  std::int32_t postPrecision = 5;
  /// Default folder for problems; empty for none.
  std::string defaultProblemLocation;
  /// Default number of colours of colour maps, 3..1000.
  std::int32_t defaultColorNumber = 20;
  /// Open the most recent problem at start.
  bool openLastProblem = true;
};

/// Registry value names of the record in "Settings".
namespace settings_names {
inline constexpr const char* kUndoDepth = "undoDepth";
inline constexpr const char* kDefaultLengthUnit = "defaultLenghUnit";
inline constexpr const char* kTemperatureUnit = "temperatureUnit";
inline constexpr const char* kDxfImportTolerance = "DXF Import Tolerance";
inline constexpr const char* kAnimationPhaseStep = "animationPhaseStep";
inline constexpr const char* kPostPrecision = "postPrecision";
inline constexpr const char* kDefaultProblemLocation = "defaultProblemLocation";
inline constexpr const char* kDefaultColorNumber = "defaultColorNumber";
inline constexpr const char* kOpenLastProblem = "openLastProblem";
}  // namespace settings_names

/// Inclusive ranges of the values the options pages accept; Load brings stored values into them.
namespace settings_ranges {
inline constexpr std::int32_t kUndoDepthMin = 1, kUndoDepthMax = 100;
inline constexpr std::int32_t kLengthUnitMin = 0, kLengthUnitMax = 7;
inline constexpr std::int32_t kTemperatureUnitMin = 0, kTemperatureUnitMax = 2;
inline constexpr double kDxfImportToleranceMin = 1e-20, kDxfImportToleranceMax = 1000.0;
inline constexpr double kAnimationPhaseStepMin = 0.01, kAnimationPhaseStepMax = 180.0;
inline constexpr std::int32_t kPostPrecisionMin = 2, kPostPrecisionMax = 8;
inline constexpr std::int32_t kColorNumberMin = 3, kColorNumberMax = 1000;
}  // namespace settings_ranges

}  // namespace kv::common
