#include "model/sketch/segment_raster.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

namespace kv::sketch2d {
namespace {

/// A coordinate on the GL's grid of 1/256 pixel, so that a line within rounding of a pixel's
/// border falls on the side the GL puts it.
double Snap(double v) { return std::nearbyint(v * 256) / 256; }

/// Whether (u, v) lies inside the diamond of the pixel it falls in.
bool InDiamond(double u, double v) { return std::fabs(u - std::floor(u) - 0.5) + std::fabs(v - std::floor(v) - 0.5) < 0.5; }

/// The pixels of one segment by the diamond-exit rule, from (au, av) to (bu, bv) in pixel
/// coordinates along its long axis u (columns when it is x-major), v the other: each pixel
/// whose diamond the segment leaves. Those are the columns whose middle it crosses, less the
/// last when the segment ends inside its diamond, and the first pixel when the segment starts
/// inside its diamond past its middle. A line on the border of two pixels lights the upper one
/// of an x-major segment and the left one of a y-major one (`lowerOnBorder`), as the GL's fill
/// rule has it.
template <typename Put>
void Walk(double au, double av, double bu, double bv, int uCount, bool lowerOnBorder, Put&& put) {
  if (au == bu) return;
  const double slope = (bv - av) / (bu - au);
  const bool endIn = InDiamond(bu, bv);
  const double endColumn = std::floor(bu), endRow = std::floor(bv);
  auto lit = [&](double c, double row) {
    if (endIn && c == endColumn && row == endRow) return;
    put(static_cast<int>(c), row);
  };
  // Columns whose middle c + 0.5 the segment crosses: [au, bu) going up, (bu, au] going down.
  double first, last;
  if (au < bu) {
    first = std::ceil(au - 0.5);
    last = std::ceil(bu - 0.5) - 1;
  } else {
    first = std::floor(bu - 0.5) + 1;
    last = std::floor(au - 0.5);
  }
  first = std::max(first, 0.0);
  last = std::min(last, uCount - 1.0);
  for (double c = first; c <= last; ++c) {
    const double v = av + (c + 0.5 - au) * slope;
    lit(c, lowerOnBorder ? std::ceil(v) - 1 : std::floor(v));
  }
  // A start inside its diamond, past the middle of its column.
  const double startColumn = std::floor(au);
  if (InDiamond(au, av) && (au < bu ? au > startColumn + 0.5 : au < startColumn + 0.5) && startColumn >= 0 && startColumn < uCount)
    lit(startColumn, std::floor(av));
}

/// The picture's pixels written from several threads: a pixel lit twice gets the same value.
struct Target {
  int w, h;
  std::uint32_t value;
  std::uint32_t* picture;

  void light(int i, int j) const {
    std::atomic_ref<std::uint32_t>(picture[static_cast<std::size_t>(j) * static_cast<std::size_t>(w) + static_cast<std::size_t>(i)])
        .store(value, std::memory_order_relaxed);
  }
  /// The pixels whose middles lie in the convex polygon (corners in order): a middle on its
  /// left or top border is in, on its right or bottom border out.
  void fill(const double (*corner)[2], int n) const {
    double ylo = corner[0][1], yhi = corner[0][1];
    for (int k = 1; k < n; ++k) {
      ylo = std::min(ylo, corner[k][1]);
      yhi = std::max(yhi, corner[k][1]);
    }
    // Rows whose middle j + 0.5 lies in (ylo, yhi].
    const int j0 = static_cast<int>(std::max(std::floor(ylo - 0.5) + 1, 0.0));
    const int j1 = static_cast<int>(std::min(std::floor(yhi - 0.5), h - 1.0));
    for (int j = j0; j <= j1; ++j) {
      const double y = j + 0.5;
      double xlo = HUGE_VAL, xhi = -HUGE_VAL;
      for (int k = 0; k < n; ++k) {
        const double* a = corner[k];
        const double* b = corner[(k + 1) % n];
        if ((a[1] - y) * (b[1] - y) > 0 || a[1] == b[1]) continue;
        const double x = a[0] + (y - a[1]) * (b[0] - a[0]) / (b[1] - a[1]);
        xlo = std::min(xlo, x);
        xhi = std::max(xhi, x);
      }
      // Columns whose middle i + 0.5 lies in [xlo, xhi).
      const double i0 = std::max(std::ceil(xlo - 0.5), 0.0), i1 = std::min(std::ceil(xhi - 0.5), static_cast<double>(w));
      for (int i = static_cast<int>(i0); i < static_cast<int>(i1); ++i) light(i, j);
    }
  }
};

/// Each cell of the runs, in chunks spread over the cores; `draw` takes a run and a cell.
template <typename Draw>
void ForEachCell(std::span<const CellRun> runs, Draw&& draw) {
  struct Chunk {
    const CellRun* run;
    std::size_t begin, end;
  };
  constexpr std::size_t kChunk = 4096;
  std::vector<Chunk> chunks;
  for (const CellRun& run : runs)
    if (run.xyz != nullptr && run.offsets != nullptr && run.connectivity != nullptr)
      for (std::size_t b = 0; b < run.cells; b += kChunk) chunks.push_back({&run, b, std::min(run.cells, b + kChunk)});
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, chunks.size()), [&](const tbb::blocked_range<std::size_t>& r) {
    for (std::size_t k = r.begin(); k < r.end(); ++k)
      for (std::size_t c = chunks[k].begin; c < chunks[k].end; ++c) draw(*chunks[k].run, c);
  });
}

/// A point of a run in pixel coordinates, snapped; false for a point the run lacks or one
/// that is not finite.
bool PixelOf(const CellRun& run, long long id, const RasterFrame& f, double& x, double& y) {
  if (id < 0 || static_cast<std::size_t>(id) >= run.points) return false;
  const float* p = run.xyz + 3 * id;
  x = Snap((p[0] - f.x0) * f.sx);
  y = Snap((p[1] - f.y0) * f.sy);
  return std::isfinite(x) && std::isfinite(y);
}

}  // namespace

void DrawLines(std::span<const CellRun> runs, const RasterFrame& frame, double width, std::uint32_t value,
               std::uint32_t* picture) {
  if (frame.width <= 0 || frame.height <= 0 || picture == nullptr || !(width > 0)) return;
  const Target target{frame.width, frame.height, value, picture};
  const int w = frame.width, h = frame.height;
  auto light = [&](int i, double row) {
    if (row >= 0 && row < h) target.light(i, static_cast<int>(row));
  };
  auto lightRow = [&](int j, double column) {
    if (column >= 0 && column < w) target.light(static_cast<int>(column), j);
  };
  ForEachCell(runs, [&](const CellRun& run, std::size_t cell) {
    const long long from = run.offsets[cell], to = run.offsets[cell + 1];
    double ax = 0, ay = 0, bx = 0, by = 0;
    bool have = false;
    for (long long k = from; k < to; ++k) {
      const bool next = PixelOf(run, run.connectivity[k], frame, bx, by);
      if (have && next) {
        if (width <= 1) {
          if (std::fabs(bx - ax) >= std::fabs(by - ay))
            Walk(ax, ay, bx, by, w, false, light);
          else
            Walk(ay, ax, by, bx, h, true, lightRow);
        } else if (ax != bx || ay != by) {
          // The band: the ends moved half the width along the normal the GL takes from the
          // segment's direction in its unit square of the window.
          double nx = -(by - ay) / h, ny = (bx - ax) / w;
          const double n = std::hypot(nx, ny);
          nx = nx / n * width / 2;
          ny = ny / n * width / 2;
          const double corner[4][2] = {{Snap(ax - nx), Snap(ay - ny)}, {Snap(ax + nx), Snap(ay + ny)},
                                       {Snap(bx + nx), Snap(by + ny)}, {Snap(bx - nx), Snap(by - ny)}};
          target.fill(corner, 4);
        }
      }
      ax = bx;
      ay = by;
      have = next;
    }
  });
}

void DrawPoints(std::span<const CellRun> runs, const RasterFrame& frame, double size, std::uint32_t value,
                std::uint32_t* picture) {
  if (frame.width <= 0 || frame.height <= 0 || picture == nullptr || !(size > 0)) return;
  const Target target{frame.width, frame.height, value, picture};
  const double r = size / 2;
  ForEachCell(runs, [&](const CellRun& run, std::size_t cell) {
    for (long long k = run.offsets[cell]; k < run.offsets[cell + 1]; ++k) {
      double x = 0, y = 0;
      if (!PixelOf(run, run.connectivity[k], frame, x, y)) continue;
      const double corner[4][2] = {{x - r, y - r}, {x + r, y - r}, {x + r, y + r}, {x - r, y + r}};
      target.fill(corner, 4);
    }
  });
}

void AddDiscs(std::span<const CellRun> runs, const RasterFrame& frame, double opacity, double rim, float* cover) {
  if (frame.width <= 0 || frame.height <= 0 || cover == nullptr || !(opacity > 0) || !(rim > 0)) return;
  const int w = frame.width, h = frame.height;
  // Full opacity would take all the light: kept finite.
  const double o = std::min(opacity, 1 - 1e-6);
  ForEachCell(runs, [&](const CellRun& run, std::size_t cell) {
    const long long from = run.offsets[cell], to = run.offsets[cell + 1];
    if (to - from != 4) return;
    double x[4], y[4];
    for (int k = 0; k < 4; ++k)
      if (!PixelOf(run, run.connectivity[from + k], frame, x[k], y[k])) return;
    const double cx = (x[0] + x[1] + x[2] + x[3]) / 4, cy = (y[0] + y[1] + y[2] + y[3]) / 4;
    const double rx = (std::max({x[0], x[1], x[2], x[3]}) - std::min({x[0], x[1], x[2], x[3]})) / 2;
    const double ry = (std::max({y[0], y[1], y[2], y[3]}) - std::min({y[0], y[1], y[2], y[3]})) / 2;
    if (!(rx > 0) || !(ry > 0)) return;
    const int i0 = static_cast<int>(std::max(std::ceil(cx - rx - 0.5), 0.0));
    const int i1 = static_cast<int>(std::min(std::floor(cx + rx - 0.5), w - 1.0));
    const int j0 = static_cast<int>(std::max(std::ceil(cy - ry - 0.5), 0.0));
    const int j1 = static_cast<int>(std::min(std::floor(cy + ry - 0.5), h - 1.0));
    for (int j = j0; j <= j1; ++j)
      for (int i = i0; i <= i1; ++i) {
        const double d = std::hypot((i + 0.5 - cx) / rx, (j + 0.5 - cy) / ry);
        const double coverage = std::clamp((1 - d) * rim, 0.0, 1.0);
        if (coverage <= 0) continue;
        std::atomic_ref<float>(cover[static_cast<std::size_t>(j) * static_cast<std::size_t>(w) + static_cast<std::size_t>(i)])
            .fetch_add(static_cast<float>(-std::log1p(-o * coverage)), std::memory_order_relaxed);
      }
  });
}

void CoverToPicture(const float* cover, std::size_t count, std::uint32_t* picture) {
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, 1 << 14), [&](const tbb::blocked_range<std::size_t>& r) {
    for (std::size_t k = r.begin(); k < r.end(); ++k) {
      const auto alpha = static_cast<std::uint32_t>(std::lround(255 * (1 - std::exp(-static_cast<double>(cover[k])))));
      // Bytes red, green, blue, alpha in memory.
      picture[k] = alpha == 0 ? 0 : std::endian::native == std::endian::little ? (alpha << 24 | 0xFFFFFFu) : (0xFFFFFF00u | alpha);
    }
  });
}

}  // namespace kv::sketch2d
