#pragma once
// The rows a table window object's Select(from, to) picks out of the rows along its contour.

#include <algorithm>
#include <cstdint>

#include "platform/com/values/variant.h"

namespace Autoplex {

/// The rows [lower, upper) of `count` rows whose distances along the contour `distance(i)` gives.
/// A real bound is a distance: the first row beyond it less (from) or more (to) the tolerance;
/// any other bound a row number from 0, and one that is no number the first or past the last
/// row. False when `from` is a distance beyond the last row.
template <class Distance>
bool RowRange(const kv::com::Variant& from, const kv::com::Variant& to, int count, double tolerance,
              const Distance& distance, int& lower, int& upper) {
  // The first row whose distance is beyond d, or -1.
  const auto beyond = [&](double d) {
    for (int i = 0; i < count; ++i)
      if (distance(i) > d) return i;
    return -1;
  };
  const auto bound = [&](const kv::com::Variant& v, bool isUpper, int* out) {
    const kv::com::VarType type = static_cast<kv::com::VarType>(v.Type() & ~kv::com::VT_BYREF);
    kv::com::Variant converted;
    if (type == kv::com::VT_R4 || type == kv::com::VT_R8) {
      if (kv::com::Failed(kv::com::ChangeType(v, kv::com::VT_R8, &converted))) return false;
      const int i = beyond(isUpper ? converted.R8() + tolerance : converted.R8() - tolerance);
      if (i < 0 && !isUpper) return false;
      *out = i < 0 ? count : i;
      return true;
    }
    if (kv::com::Succeeded(kv::com::ChangeType(v, kv::com::VT_UINT, &converted)))
      *out = static_cast<int>(std::min<std::uint32_t>(converted.UInt(), 0x7FFFFFFF));
    else *out = isUpper ? count : 0;
    return true;
  };
  lower = 0, upper = count;
  if (!bound(from, false, &lower)) return false;
  bound(to, true, &upper);
  return true;
}

}  // namespace Autoplex
