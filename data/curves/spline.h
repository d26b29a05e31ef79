#pragma once
// The editable curve of a read-write data item: the weighted spline of material curves, plus
// the four display limits carried with the stored curve and two state bits. The spline's
// empty value is the curve's cached value (once read: the y of the first knot, or its slope
// for the records that cache it); its change mark is the modified mark that makes item and
// record comparisons report a difference.
#include <cstdint>

#include "kit/format/spline.h"

class CSpline : public SplineMisc {
public:
  CSpline() = default;
  /// A copy with its own knots in its own pool: coefficients as stored in the source (not
  /// recomputed), cached value, modified mark, limits and state bits.
  CSpline(const CSpline& other);
  CSpline& operator=(const CSpline& other);
  ~CSpline() override = default;

  bool Empty() const { return Count() == 0; }
  /// Appends a stored knot with its coefficients, as read (no recomputation, no mark).
  using SplineMisc::AppendStoredKnot;

  /// Display limits x min, y min, x max, y max; kept with the curve, not interpreted here.
  float limits[4] = {3.402823466e38f, 3.402823466e38f, 3.402823466e38f, 3.402823466e38f};
  std::uint32_t stateBits = 0;  ///< two state bits (bits 0 and 1), clear at construction

private:
  void CopyFrom(const CSpline& other);
};
