#include "model/sketch/segment_raster.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

namespace kv::sketch2d {
namespace {

struct Chunk {
  const SegmentRun* run;
  std::size_t begin, end;
};

/// A coordinate on the GL's grid of 1/256 pixel, so that a line within rounding of a pixel's
/// border falls on the side the GL puts it.
double Snap(double v) { return std::nearbyint(v * 256) / 256; }

/// Whether (u, v) lies inside the diamond of the pixel it falls in.
bool InDiamond(double u, double v) { return std::fabs(u - std::floor(u) - 0.5) + std::fabs(v - std::floor(v) - 0.5) < 0.5; }

/// The pixels of one segment by the diamond-exit rule, from (au, av) to (bu, bv) in pixel
/// coordinates along its long axis u (columns when it is x-major), v the other: each pixel
/// whose diamond the segment leaves. Those are the columns whose middle it crosses, less the
/// last when the segment ends inside its diamond, and the first pixel when the segment starts
/// inside its diamond past its middle.
/// A line on the border of two pixels lights the upper one of an x-major segment and the left
/// one of a y-major one (`lowerOnBorder`), as the GL's fill rule has it.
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

}  // namespace

void DrawSegments(std::span<const SegmentRun> runs, const RasterFrame& frame, std::uint32_t value, std::uint32_t* picture) {
  if (frame.width <= 0 || frame.height <= 0 || picture == nullptr) return;
  constexpr std::size_t kChunk = 8192;
  std::vector<Chunk> chunks;
  for (const SegmentRun& run : runs)
    for (std::size_t b = 0; b < run.segments; b += kChunk) chunks.push_back({&run, b, std::min(run.segments, b + kChunk)});
  const int w = frame.width, h = frame.height;
  const std::size_t stride = static_cast<std::size_t>(w);
  // Threads may light one pixel together; each writes the same value.
  auto light = [&](int i, double row) {
    if (!(row >= 0 && row < h)) return;
    std::atomic_ref<std::uint32_t>(picture[static_cast<std::size_t>(row) * stride + static_cast<std::size_t>(i)])
        .store(value, std::memory_order_relaxed);
  };
  auto lightRow = [&](int j, double column) {
    if (!(column >= 0 && column < w)) return;
    std::atomic_ref<std::uint32_t>(picture[static_cast<std::size_t>(j) * stride + static_cast<std::size_t>(column)])
        .store(value, std::memory_order_relaxed);
  };
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, chunks.size()), [&](const tbb::blocked_range<std::size_t>& r) {
    for (std::size_t k = r.begin(); k < r.end(); ++k) {
      const Chunk& c = chunks[k];
      const SegmentRun& run = *c.run;
      for (std::size_t s = c.begin; s < c.end; ++s) {
        const long long a = run.pairs[2 * s], b = run.pairs[2 * s + 1];
        if (a < 0 || b < 0 || static_cast<std::size_t>(a) >= run.points || static_cast<std::size_t>(b) >= run.points) continue;
        const float* p = run.xyz + 3 * a;
        const float* q = run.xyz + 3 * b;
        const double px = Snap((p[0] - frame.x0) * frame.sx), py = Snap((p[1] - frame.y0) * frame.sy);
        const double qx = Snap((q[0] - frame.x0) * frame.sx), qy = Snap((q[1] - frame.y0) * frame.sy);
        if (!std::isfinite(px) || !std::isfinite(py) || !std::isfinite(qx) || !std::isfinite(qy)) continue;
        if (std::fabs(qx - px) >= std::fabs(qy - py))
          Walk(px, py, qx, qy, w, false, light);
        else
          Walk(py, px, qy, qx, h, true, lightRow);
      }
    }
  });
}

}  // namespace kv::sketch2d
