/*
 * Reads and writes the program's global preferences through a named section of its profile.
 * ProfileSection builds the profile key from two resource strings and passes typed reads and
 * writes on to the profile, keeping doubles as text. AppSettings::Load passes stored numbers
 * through helpers that clamp them, or replace a bad unit code, before they reach a field; Save
 * writes the fields as they stand, without range checks. Load and Save each make their own section
 * object, so they share nothing but the stored profile.
 */
#include "common/program_settings.h"

#include <algorithm>
#include <optional>

#include "common/resource_texts.h"
#include "platform/base/services/trace.h"
#include "res/kelvane.h"

namespace kv::common {
namespace {

namespace names = settings_names;
namespace ranges = settings_ranges;

constexpr unsigned kRegistryKeyString = kv::res::kelvane::IDS_REGISTRY_KEY;
constexpr unsigned kApplicationNameString = kv::res::kelvane::IDS_APP_TITLE;
constexpr const char* kSettingsSection = "Settings";
constexpr const char* kFallbackName = "Kelvane";

// An empty resource text would leave an empty component in the registry key, so the fixed name
// takes its place.
std::string TextOrFallback(unsigned id) {
  std::string text = LoadResString(id);
  return text.empty() ? std::string(kFallbackName) : text;
}

void TraceAdjusted(const char* name, const std::string& stored, const std::string& used) {
  kv::base::TraceLine(std::string("settings: \"") + name + "\" = " + stored + " is outside the allowed range; " +
                      used + " is used");
}

std::int32_t ClampedInt(const ProfileSection& section, const char* name, std::int32_t defaultValue,
                        std::int32_t low, std::int32_t high) {
  // The profile deals in unsigned values, so the default goes in and the result comes out through
  // a cast. A stored 0xFFFFFFFF becomes -1 here and is clamped to the low bound; compared as
  // unsigned it would have gone to the high one.
  const auto stored = static_cast<std::int32_t>(section.GetInt(name, static_cast<unsigned>(defaultValue)));
  const std::int32_t used = std::clamp(stored, low, high);
  if (used != stored) TraceAdjusted(name, std::to_string(stored), std::to_string(used));
  return used;
}

// Codes are not clamped, because the nearest code means an unrelated unit: a length unit of 8
// would turn into 7, micrometre. It gives the default 0 instead.
std::int32_t CheckedCode(const ProfileSection& section, const char* name, std::int32_t defaultValue,
                         std::int32_t low, std::int32_t high) {
  const auto stored = static_cast<std::int32_t>(section.GetInt(name, static_cast<unsigned>(defaultValue)));
  if (stored >= low && stored <= high) return stored;
  TraceAdjusted(name, std::to_string(stored), std::to_string(defaultValue));
  return defaultValue;
}

double ClampedDouble(const ProfileSection& section, const char* name, double defaultValue, double low, double high) {
  const double stored = section.GetDouble(name, defaultValue);
  const double used = std::clamp(stored, low, high);
  // The comparison is exact, so a value lying on a bound is kept without a trace line.
  if (used != stored) {
    TraceAdjusted(name, kv::base::FormatSettingsDouble(stored), kv::base::FormatSettingsDouble(used));
  }
  return used;
}

}  // namespace

std::string RegistryCompanyName() { return TextOrFallback(kRegistryKeyString); }

std::string RegistryApplicationName() { return TextOrFallback(kApplicationNameString); }

std::string ProgramProfileKey() { return "Software\\" + RegistryCompanyName() + "\\" + RegistryApplicationName(); }

ProfileSection::ProfileSection() : ProfileSection(kSettingsSection) {}

// The key is worked out here once, which loads two resource strings and so registers the program's
// string table if nothing has done so yet.
ProfileSection::ProfileSection(std::string section) : section_(std::move(section)), profile_(ProgramProfileKey()) {}

unsigned ProfileSection::GetInt(std::string_view name, unsigned defaultValue) const {
  return profile_.GetProfileInt(section_, name, defaultValue);
}

std::string ProfileSection::GetString(std::string_view name, std::string_view defaultValue) const {
  return profile_.GetProfileString(section_, name, defaultValue);
}

double ProfileSection::GetDouble(std::string_view name, double defaultValue) const {
  const std::string text = GetString(name, "");
  // An absent value and a stored empty text look the same here and give the default silently; only
  // text that fails to parse is traced.
  if (text.empty()) return defaultValue;
  const std::optional<double> value = kv::base::ParseSettingsDouble(text);
  if (!value) {
    kv::base::TraceLine("settings: \"" + std::string(name) + "\" = \"" + text + "\" is not a number; " +
                        kv::base::FormatSettingsDouble(defaultValue) + " is used");
    return defaultValue;
  }
  return *value;
}

bool ProfileSection::WriteInt(std::string_view name, int value) { return profile_.WriteProfileInt(section_, name, value); }

bool ProfileSection::WriteString(std::string_view name, std::string_view text) {
  return profile_.WriteProfileString(section_, name, text);
}

bool ProfileSection::WriteDouble(std::string_view name, double value) {
  return WriteString(name, kv::base::FormatSettingsDouble(value));
}

void AppSettings::Load() {
  // Defaults come from a fresh record, not from this object's fields, so loading into an edited
  // record resets whatever the profile does not hold.
  const AppSettings defaults;
  const ProfileSection section;
  undoDepth = ClampedInt(section, names::kUndoDepth, defaults.undoDepth, ranges::kUndoDepthMin, ranges::kUndoDepthMax);
  defaultLenghUnit = CheckedCode(section, names::kDefaultLengthUnit, defaults.defaultLenghUnit,
                                 ranges::kLengthUnitMin, ranges::kLengthUnitMax);
  temperatureUnit = CheckedCode(section, names::kTemperatureUnit, defaults.temperatureUnit,
                                ranges::kTemperatureUnitMin, ranges::kTemperatureUnitMax);
  dxfImportTolerance = ClampedDouble(section, names::kDxfImportTolerance, defaults.dxfImportTolerance,
                                     ranges::kDxfImportToleranceMin, ranges::kDxfImportToleranceMax);
  animationPhaseStep = ClampedDouble(section, names::kAnimationPhaseStep, defaults.animationPhaseStep,
                                     ranges::kAnimationPhaseStepMin, ranges::kAnimationPhaseStepMax);
  postPrecision = ClampedInt(section, names::kPostPrecision, defaults.postPrecision, ranges::kPostPrecisionMin,
                             ranges::kPostPrecisionMax);
  defaultProblemLocation = section.GetString(names::kDefaultProblemLocation, defaults.defaultProblemLocation);
  defaultColorNumber = ClampedInt(section, names::kDefaultColorNumber, defaults.defaultColorNumber,
                                  ranges::kColorNumberMin, ranges::kColorNumberMax);
  // Any nonzero number counts as true; the next Save writes it back as 1.
  openLastProblem = section.GetInt(names::kOpenLastProblem, defaults.openLastProblem ? 1u : 0u) != 0;
}

void AppSettings::Save() const {
  ProfileSection section;
  // The results of the writes are not looked at, so one failed write does not stop those after it.
  // In a new profile the values appear in the order of these calls, which the tests compare
  // literally.
  section.WriteInt(names::kUndoDepth, undoDepth);
  section.WriteInt(names::kDefaultLengthUnit, defaultLenghUnit);
  section.WriteInt(names::kTemperatureUnit, temperatureUnit);
  section.WriteDouble(names::kDxfImportTolerance, dxfImportTolerance);
  section.WriteDouble(names::kAnimationPhaseStep, animationPhaseStep);
  section.WriteInt(names::kPostPrecision, postPrecision);
  section.WriteString(names::kDefaultProblemLocation, defaultProblemLocation);
  section.WriteInt(names::kDefaultColorNumber, defaultColorNumber);
  section.WriteInt(names::kOpenLastProblem, openLastProblem ? 1 : 0);
}

bool AppSettings::Equals(const AppSettings& other) const {
  // Doubles are compared exactly, without a tolerance. A field added to the record needs a term
  // here as well as a line in Load and in Save, or a change to it goes unnoticed.
  return undoDepth == other.undoDepth && defaultLenghUnit == other.defaultLenghUnit &&
         temperatureUnit == other.temperatureUnit && dxfImportTolerance == other.dxfImportTolerance &&
         animationPhaseStep == other.animationPhaseStep && postPrecision == other.postPrecision &&
         defaultProblemLocation == other.defaultProblemLocation && defaultColorNumber == other.defaultColorNumber &&
         openLastProblem == other.openLastProblem;
}

}  // namespace kv::common
