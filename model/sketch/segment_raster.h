#pragma once
// One-pixel lines drawn by the program into a picture, on all cores. A software GL sets up
// every line on the thread that draws, so a fine mesh seen whole costs it most of a redraw;
// the window shows the picture instead as one textured square.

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

/// A run of segments: points as (x, y, z) triples and two point indices a segment.
struct SegmentRun {
  const float* xyz = nullptr;
  std::size_t points = 0;
  const long long* pairs = nullptr;  ///< as a 64-bit cell array holds them
  std::size_t segments = 0;
};

/// Writes `value` into the pixels a GL lights for each segment drawn one pixel wide, by the
/// diamond-exit rule: the pixels whose diamonds (|x - middle| + |y - middle| < 1/2) the segment
/// leaves, one a column for a segment longer across than up, one a row for a steeper one.
/// `picture` holds width x height words, row 0 first; pixels outside it, segments with an
/// end that is not a finite point and pairs naming no point are left out.
void DrawSegments(std::span<const SegmentRun> runs, const RasterFrame& frame, std::uint32_t value, std::uint32_t* picture);

}  // namespace kv::sketch2d
