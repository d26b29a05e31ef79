/*
 * Converts lengths between metres and the display units through one table of factors, and finds
 * the unit again from a stored factor. An unknown code converts as metres but has an empty name.
 */
#include "kit/format/length_units.h"

#include "platform/base/res/resource_module.h"
#include "kit/format/rounding.h"
#include "res/kelvane.h"

const double LengthUnitFactors[kLengthUnitCount] = {1,      0.001,    0.01,     1000,
                                                    0.0254, 0.3048, 1609.344, 1e-6};

bool IsLengthUnit(int unit) { return unit >= 0 && unit < kLengthUnitCount; }

double LengthUnitFactor(int unit) { return IsLengthUnit(unit) ? LengthUnitFactors[unit] : 1.0; }

double LengthToUnit(double metres, int unit) { return metres / LengthUnitFactor(unit); }

double LengthFromUnit(double value, int unit) { return value * LengthUnitFactor(unit); }

int LengthUnitOfFactor(double metresPerUnit) {
  // Written as a negated test so that NaN gives -1 too.
  if (!(metresPerUnit > 0)) return -1;
  // To six digits 1609 and 1609.344 differ, so the table search below would miss the old mile.
  if (EqualToDigits(metresPerUnit, kLegacyMileFactor, 6)) return 6;
  for (int unit = 0; unit < kLengthUnitCount; ++unit)
    if (EqualToDigits(metresPerUnit, LengthUnitFactors[unit], 6)) return unit;
  return -1;
}

std::string GetLengthUnitName(int unit) {
  if (!IsLengthUnit(unit)) return {};
  return kv::base::GetLine(kv::base::LoadResString(kv::res::kelvane::IDS_LENGTH_UNIT_NAMES), unit);
}
