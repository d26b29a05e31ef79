#pragma once
// SplineMisc: the smooth curve through measured points (x, y) of material curves such as B-H
// curves and temperature dependences. Knots are kept sorted by x in a pool; the cubic
// coefficients are recomputed after every change. The spline is weighted: each segment
// carries the weight (1 / (s^2 + A))^2.5, s its slope and A the mean squared slope, so steep
// segments bend less. Outside its knots the curve continues as a straight line with the end
// slope.

#include "kit/format/float_rect.h"
#include "kit/format/number_format.h"
#include "kit/pools/mem_pool.h"

#include <cstdint>

class SplineMisc {
public:
  /// A knot and the cubic of the segment that starts at it: for x from this knot to the next,
  /// value = y + b t + c t^2 + d t^3 with t = x - this->x.
  struct splineNode {
    static constexpr PoolFreeMark kPoolFreeMark = PoolFreeMark::InFirstByte;
    std::uint32_t flags = 0;  ///< 0 while the knot is live (the pool's mark)
    float x = 0;              ///< abscissa
    float y = 0;              ///< ordinate
    double b = 0, c = 0, d = 0;
    splineNode* prev = nullptr;  ///< circular list in ascending x: first's prev is the last
    splineNode* next = nullptr;
  };

  SplineMisc() = default;
  SplineMisc(const SplineMisc&) = delete;
  SplineMisc& operator=(const SplineMisc&) = delete;
  virtual ~SplineMisc();

  /// Sets the knot at x (stored as float): an existing knot with the same float x gets y,
  /// otherwise a knot is inserted in x order. Returns the knot's index, or -1 for a point
  /// that is not finite as floats (nothing changes then).
  int SetPoint(double x, double y);
  /// Removes the knot of an index; nothing for an index outside 0 .. Count() - 1.
  void RemovePoint(int index);
  /// Drops all knots (the pool keeps its blocks).
  void Clear();
  /// The knot index steps after the first (the list is circular: taken modulo Count());
  /// null for an empty spline.
  splineNode* GetKnot(int index) const;
  /// Index of the first knot whose x equals x to six significant digits, or -1.
  int IndexOfX(double x) const;
  /// The last knot with x <= x; BeforeFirst() when x lies below the first knot; null when
  /// the spline is empty.
  const splineNode* FindSegment(double x) const;
  /// The marker of FindSegment for a point before the first knot.
  static const splineNode* BeforeFirst();
  /// The value at x; segment: the result of FindSegment for x when the caller has it.
  /// An empty spline gives emptyValue.
  double Evaluate(double x, const splineNode* segment = nullptr) const;
  /// A point along segment k (clamped to 0 .. Count() - 2) at parameter u: 0 .. 1 on the
  /// segment, beyond it the straight continuations from its end knots. With fewer than two
  /// knots: the only knot, or (0, emptyValue).
  PointF PointOnSegment(int k, double u) const;
  /// Smallest and largest value of the curve over [a, b].
  void GetMinMax(double a, double b, double& min, double& max) const;
  /// GetMinMax(left, right) written into top (minimum) and bottom (maximum).
  void GetMinMaxRect(RectF& rect) const;

  int Count() const { return count; }
  const splineNode* First() const { return first; }

  float emptyValue = 0;  ///< value of a spline without knots
  int changed = 0;       ///< set to 1 by every change of the knots; never cleared here

protected:
  /// Links a knot after the last one with its coefficients as given: no recomputation and no
  /// change mark. For copying knots and reading stored curves; the caller keeps x ascending.
  void AppendStoredKnot(float x, float y, double b, double c, double d);

  int count = 0;
  splineNode* first = nullptr;
  MemPoolT<splineNode> knots;

private:
  void ComputeCoefficients();
  double SegmentValue(const splineNode& k, double x) const;
};
