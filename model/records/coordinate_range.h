#pragma once
// The range of the numbers a model takes from outside (model files, copy-set streams):
// coordinates within a million kilometres, far beyond any model and small enough that squared
// distances and cross products stay finite in float; arc centres and radii, which run far
// out for nearly straight arcs, within 1e15 m; spacings finite within the coordinate range.
// A reader refuses a record whose numbers leave the range (infinities and NaN included).

#include <cmath>

namespace ModelSpace {

inline constexpr float kMaxModelCoordinate = 1.0e9f;
inline constexpr float kMaxArcCentreOrRadius = 1.0e15f;

inline bool IsModelCoordinate(float v) { return std::isfinite(v) && std::fabs(v) <= kMaxModelCoordinate; }
inline bool IsArcCentreOrRadius(float v) { return std::isfinite(v) && std::fabs(v) <= kMaxArcCentreOrRadius; }
inline bool IsModelSpacing(float v) { return IsModelCoordinate(v); }

}  // namespace ModelSpace
