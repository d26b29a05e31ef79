#pragma once
// Lines and points drawn by the program into a picture, on all cores. A software GL sets up
// every line and point on the thread that draws, so a large model seen whole costs it most of
// a redraw; the window shows the picture instead as one textured square.

#include <cstddef>
#include <cstdint>
#include <span>

namespace kv::sketch2d {

/// Where the picture lies in the plane: a point (x, y) falls at pixel coordinates
/// ((x - x0) * sx, (y - y0) * sy), pixel (i, j) covering [i, i + 1) x [j, j + 1).
struct RasterFrame {
  int width = 0, height = 0;
  double x0 = 0, y0 = 0, sx = 1, sy = 1;
};

/// Cells as a 64-bit cell array holds them: points as (x, y, z) triples, and cell k made of
/// the points connectivity[offsets[k]] up to connectivity[offsets[k + 1]] (excluded).
struct CellRun {
  const float* xyz = nullptr;
  std::size_t points = 0;
  const long long* offsets = nullptr;
  const long long* connectivity = nullptr;
  std::size_t cells = 0;
};

/// Writes `value` into the pixels a GL lights for each cell drawn as a polyline `width` pixels
/// wide (a GL's frame: rows upwards). One pixel wide by the diamond-exit rule: the pixels whose
/// diamonds (|x - middle| + |y - middle| < 1/2) a segment leaves, one a column for a segment
/// longer across than up, one a row for a steeper one. Wider: each segment as the band of that
/// width about it, ends square, as a GL without wide lines of its own is given them.
/// `picture` holds width x height words, row 0 first. Pixels outside it, segments with an end
/// that is not a finite point and cells naming no point are left out.
void DrawLines(std::span<const CellRun> runs, const RasterFrame& frame, double width, std::uint32_t value,
               std::uint32_t* picture);

/// Writes `value` into the pixels of a square `size` pixels across about each point of the
/// cells, as a GL draws a point of that size.
void DrawPoints(std::span<const CellRun> runs, const RasterFrame& frame, double size, std::uint32_t value,
                std::uint32_t* picture);

/// Adds, for each cell of four corners about a middle, the disc inscribed in it as a GL draws
/// a disc texture on it (fully covering, fading to nothing over the outer 1/`rim` of its
/// radius) at `opacity`: over each pixel whose middle the disc covers, the share of light it
/// takes away, as -log(1 - opacity x coverage), into `cover` (width x height values). Discs of
/// one colour blended one over another leave that share of light whatever their order.
void AddDiscs(std::span<const CellRun> runs, const RasterFrame& frame, double opacity, double rim, float* cover);

/// The picture of `cover`: white, with as much opacity as the discs took light, red first.
void CoverToPicture(const float* cover, std::size_t count, std::uint32_t* picture);

}  // namespace kv::sketch2d
