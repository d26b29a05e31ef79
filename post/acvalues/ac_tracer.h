#pragma once
// The contour tracer of the harmonic postprocessor: one part of a contour (a straight segment
// or a circular arc) cut into steps that each lie inside one mesh triangle of one block, with
// the interpolated point records at both ends. Where the part runs along a mesh edge between
// two blocks, the side rule of the tracing mode decides which block's values the step takes.

#include <vector>

#include "post/acvalues/ac_evaluator.h"

namespace DavuZaduzEddy {

/// A contour part in document units: a segment, or an arc about a centre when radius > 0
/// (counter-clockwise from start to end unless clockwise).
struct ContourPart {
  Vec2 start, end;
  Vec2 centre;
  double radius = 0;
  bool clockwise = false;
};

/// Tracing modes: bit 0 takes the block on the right of the direction of travel along a block
/// boundary, bit 1 falls back to the other side when the chosen one is not meshed.
namespace TraceMode {
inline constexpr int kLeft = 0, kRightFirst = 1, kFallBack = 2, kValues = 3;
}

/// Location codes of a step's ends.
namespace TraceCode {
inline constexpr int kInside = 0x4, kAlongEdge = 0x20, kSecondSide = 0x40;
/// Added to kAlongEdge (and kSecondSide) in a step's end code: 33/97 the part's end, 34/98
/// the next node on the edge.
inline constexpr int kPartEnd = 0x1, kNextNode = 0x2;
}

struct TracerStep {
  int block = -1;
  int triangle = -1;
  int code = TraceCode::kInside;
  int endCode = TraceCode::kInside;  ///< the code of the step's far end
  double s0 = 0, s1 = 0;  ///< distance along the part at both ends, document units
  AcPoint a, b;           ///< point records at the two ends
};

class ContourTracer {
public:
  ContourTracer(const ShowDoc& doc, const ContourPart& part, int mode = TraceMode::kValues);
  /// All steps of the part in the order of travel; nothing outside the meshed blocks.
  const std::vector<TracerStep>& Steps() const { return steps_; }
  /// The part's length, document units.
  double Length() const { return length_; }

private:
  void TraceSegment(Vec2 a, Vec2 b, double offset);

  const ShowDoc& doc_;
  ContourPart part_;
  int mode_;
  double length_ = 0;
  std::vector<TracerStep> steps_;
};

}  // namespace DavuZaduzEddy
