#pragma once
// Integrals of the solved 3D field over the selection of a plotting context: over the
// selected field regions (volume, energy, means) and over their boundary or, with no region
// selected, over the selected faces (area, flux, force, mean potential); and the captions and
// units of the integral quantities by kind of analysis.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kv::plot3d {

class PlotContext;

struct IntegralResults {
  double volume = 0;
  double area = 0;
  std::uint64_t regionCount = 0;
  std::uint64_t faceCount = 0;
  double flux = 0;
  std::array<double, 3> force{};
  double energy = 0;
  double surfaceMeanU = 0;
  double volumeMeanU = 0;
  double gradSquareIntegral = 0;
  std::array<double, 3> meanGradU{};
  std::array<double, 3> meanKGradU{};
};

/// Exact for the mesh's piecewise-linear potential with the nodal gradients interpolated
/// linearly in each element; the flux is the one the solved system carries through the
/// surface (the weak form of the first layer of elements on the side it is seen from: at a
/// conductor its charge). The coefficient is the region's material value (unscaled).
IntegralResults computeVolumeAndSurfaceIntegrals(PlotContext& context);

class VtkArea2d;
/// Over the sections of a plane (their cutters' triangles with the point arrays "U", "GradU",
/// "KGradU"): area, number of sections with cells, flux, force and mean potential; the normal
/// is the triangles' own.
IntegralResults computePlaneIntegrals(const std::vector<VtkArea2d>& areas);

/// The integral quantity texts of one kind of analysis (string base + quantity index; line 0
/// the symbol, 1 the caption, 2 the unit, 3 an optional pane caption).
class IntegralQuantities {
public:
  /// Kinds 0, 2 (and 3) and 5; any other raises std::out_of_range.
  explicit IntegralQuantities(int kind);
  unsigned base() const { return base_; }
  bool has(int index) const;
  std::string name(int index) const;
  std::string unit(int index) const;

private:
  unsigned base_;
};

}  // namespace kv::plot3d
