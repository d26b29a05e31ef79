#pragma once
// The pipelines behind the plane and field presentations, without rendering: the user-placed
// plane with its refusal of a zero normal, the stack of slice values around it, the cut of the
// field domain's region grids by that plane (the field on the plane or on the slices) and the
// iso-surfaces of a point quantity over the domain.

#include <array>
#include <string>
#include <vector>

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

namespace kv::plot3d {

class PlotContext;

/// The message for a normal of three zero components.
inline constexpr unsigned kZeroNormalMessage = 30032;

/// A plane through an origin with a normal (metres); the normal is never all zero.
class PlacedPlane {
public:
  std::array<double, 3> origin{0, 0, 0};
  const std::array<double, 3>& normal() const { return normal_; }
  /// False, and the normal kept, for three zero components.
  bool setNormal(const std::array<double, 3>& n);
  /// False, and the normal kept, when the component would leave all three zero.
  bool setNormalComponent(int axis, double value);
  /// 0, 1, 2 when exactly one component is non-zero (X, Y, Z), otherwise 3 (arbitrary).
  int axisOfNormal() const;
  /// The normal along axis 0-2 with its current length.
  void setNormalAxis(int axis);
  /// The plane function: the normal's dot product with the offset from the origin.
  double evaluate(const std::array<double, 3>& p) const;

private:
  std::array<double, 3> normal_{0, 0, 1};
};

/// x rounded to two significant digits (one when that gives more than 50 of the step); 0 stays 0.
double niceValue(double x);
/// The diagonal divided by the divisor, made nice in the length unit, back in metres.
double defaultSliceSpacing(double diagonal, int divisor, double unitFactor);
/// The plane-function values of the slices: every multiple of the spacing from -(n + 1) s to
/// (n + 1) s, n = floor(diagonal / s); only the plane itself for a spacing of 0 or less or for
/// too many slices.
std::vector<double> sliceValues(double spacing, double diagonal);

/// The length of the diagonal of the box of the context's domain regions (metres).
double domainDiagonal(const PlotContext& context);

/// The shown domain regions' grids cut at the plane-function values, with every point array of
/// the grids interpolated onto the cut (empty data for no region or no crossing).
vtkSmartPointer<vtkPolyData> cutDomain(const PlotContext& context, const PlacedPlane& plane,
                                       const std::vector<double>& values);

/// The iso-surfaces of a scalar point array (by name, magnitude for a vector) of the shown
/// domain regions at the values, with the other point arrays interpolated onto them.
vtkSmartPointer<vtkPolyData> isoSurfaces(const PlotContext& context, const std::string& array,
                                         const std::vector<double>& values);

/// n values evenly inside the range (its ends excluded), as the iso-surface levels are offered.
std::vector<double> evenLevels(double low, double high, int n);

}  // namespace kv::plot3d
