#pragma once
// The editable curve of a read-write data item: knots (x, y) kept ascending in x with the
// cubic coefficients of the segment that starts at each knot, a value for the empty curve,
// the four display limits carried with the stored curve, and a modified mark.
#include <cstdint>
#include <vector>

class CSpline {
public:
  struct Knot {
    float x = 0, y = 0;
    double b = 0, c = 0, d = 0;  ///< value y + b t + c t^2 + d t^3, t = x - knot x
  };

  CSpline() = default;

  int Count() const { return static_cast<int>(knots_.size()); }
  bool Empty() const { return knots_.empty(); }
  const Knot& GetKnot(int i) const { return knots_.at(static_cast<std::size_t>(i)); }
  const std::vector<Knot>& Knots() const { return knots_; }

  /// Inserts (x, y) in ascending x or replaces y of the knot with that x; recomputes the
  /// coefficients and sets the modified mark. Returns the knot's index.
  int SetPoint(double x, double y);
  /// Removes knot i (nothing outside the range) and recomputes.
  void RemovePoint(int i);
  /// Drops every knot; the empty value and the modified mark stay.
  void Clear() { knots_.clear(); }
  /// Appends a stored knot with its coefficients, as read (no recomputation, no mark).
  void AppendStoredKnot(const Knot& knot) { knots_.push_back(knot); }

  /// Index of the last knot with x <= the argument, -1 left of the first, -2 when empty.
  int FindSegment(double x) const;
  /// The value at x: the empty value without knots, the first tangent left of the first knot.
  double Evaluate(double x) const;

  float cachedValue = 0;  ///< value of a curve without knots (first y or first slope when read)
  std::int32_t modified = 0;  ///< 1 once a knot was inserted
  float limits[4] = {3.402823466e38f, 3.402823466e38f, 3.402823466e38f, 3.402823466e38f};
  std::uint32_t stateBits = 0;

private:
  void Recompute();
  std::vector<Knot> knots_;
};
