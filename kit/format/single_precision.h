#pragma once
// Whether values survive the single precision in which the results files store them: a double
// beyond the float range (or not a number) would be read back as an infinity or not a number.

#include <cmath>

/// True when v, rounded to a float, is a finite number.
inline bool FiniteInSingle(double v) { return std::isfinite(static_cast<float>(v)); }

/// True when every value of the range (of numbers) is FiniteInSingle.
template <class Range>
bool AllFiniteInSingle(const Range& values) {
  for (const auto& v : values)
    if (!FiniteInSingle(v)) return false;
  return true;
}
