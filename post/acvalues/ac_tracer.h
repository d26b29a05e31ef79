#pragma once
// The contour tracer of the harmonic postprocessor: walks one part of a contour (a straight
// segment or a circular arc) through the results mesh block by block. In a block the walk goes
// from triangle to triangle through the block's half-links (the results documents' shared
// BlockMeshWalk): every crossing with a mesh edge, every mesh node passed and the part's end
// give a sample. Where the part runs along a model edge the walk follows the edge's mesh nodes
// in the block the side rule of the tracing mode chooses. Callers go stretch by stretch: while
// Begin() is true, when the stretch has a block, while Advance() is true, GetEndpoints().

#include <cstdint>
#include <vector>

#include "post/acvalues/ac_evaluator.h"
#include "post/generaldoc/mesh_walk.h"

namespace DavuZaduzEddy {

/// A contour part in document units: a segment, or an arc about a centre when radius > 0
/// (counter-clockwise from start to end unless clockwise; a whole circle when they coincide).
struct ContourPart {
  Vec2 start, end;
  Vec2 centre;
  double radius = 0;
  bool clockwise = false;
};

/// Tracing modes: bit 0 takes the block on the right of the direction of travel along a model
/// edge, bit 1 falls back to the other side when the chosen one is not meshed.
namespace TraceMode {
inline constexpr int kLeft = 0, kRightFirst = 1, kFallBack = 2, kValues = 3;
}

/// Location codes of the samples: on a mesh edge, at a mesh node, inside a triangle; along a
/// model edge, with the values of its second side.
namespace TraceCode {
inline constexpr int kEdge = 0x1, kNode = 0x2, kInside = 0x4, kAlongEdge = 0x20, kSecondSide = 0x40;
/// Added to kAlongEdge (and kSecondSide) in a step's end code: 33/97 the part's end, 34/98
/// the next node on the edge.
inline constexpr int kPartEnd = 0x1, kNextNode = 0x2;
}

struct TracerStep {
  int block = -1;
  int half = -1;                     ///< a half-link of the step's triangle; -1 along an edge
  int code = TraceCode::kInside;     ///< kInside, or kAlongEdge (with kSecondSide)
  int endCode = TraceCode::kInside;  ///< the far end: kEdge, kNode or kInside; 33/34/97/98 along an edge
  double s0 = 0, s1 = 0;             ///< distance along the part at both ends, document units
  AcPoint a, b;                      ///< point records at the two ends
};

class ContourTracer {
public:
  ContourTracer(const ShowDoc& doc, const ContourPart& part, int mode = TraceMode::kValues);

  /// Moves to the next stretch of the part: true while the part goes on. The stretch's block
  /// is -1 where the part runs outside every meshed block or along an edge whose chosen side
  /// is not meshed (callers skip it). With a filter block only a stretch in that block is
  /// prepared for Advance.
  bool Begin(int blockFilter = -1);
  int CurrentBlock() const { return block_; }
  /// One step to the next sample of the stretch; false when the stretch is done.
  bool Advance();
  /// The current step: from the previous sample to the current one.
  void GetEndpoints(TracerStep& step) const;

  /// The part's length, document units.
  double Length() const { return total_; }
  double DocumentTolerance() const { return docTolerance_; }
  /// The working tolerance of the current block.
  double Tolerance() const { return tolerance_; }
  /// Model nodes the part starts at or leaves a block at, in walking order.
  const std::vector<int>& MarkedVertices() const { return marks_; }

  /// Every step of a part in the order of travel.
  static std::vector<TracerStep> Trace(const ShowDoc& doc, const ContourPart& part, int mode = TraceMode::kValues);

private:
  /// A block-level place on the part: inside (or nowhere), on a model edge, at a model node.
  struct Place {
    int kind = 0;  ///< 0 inside, 1 model edge, 2 model node
    int object = -1;
  };
  struct Sample {
    kv::post::WalkSample at;
    std::int32_t chainFrom = -1;  ///< along an edge between two nodes: the nodes' local numbers
    std::int32_t chainTo = -1;
    int code = TraceCode::kInside;
  };

  const kv::post::PartGeometry& Part() const { return parts_[piece_]; }
  double PieceLength() const { return lengths_[piece_]; }
  kv::post::PointF PointAt(double s) const;
  Place Classify(kv::post::PointF p) const;
  void SetExitPlace(const Place& place);
  double BlockTolerance(int block) const;
  bool InUse(int block) const;
  kv::post::BlockMeshWalk Walk() const;
  bool FollowEdge(double entry, const Place& place);
  bool TriangleStep();
  bool EdgeStep();
  void EndStretch(double s);
  AcPoint Record(const Sample& s) const;

  const ShowDoc& doc_;
  int mode_;
  std::vector<kv::post::PartGeometry> parts_;  ///< a whole circle is walked as two halves
  std::vector<double> lengths_, offsets_;
  std::size_t piece_ = 0;
  double total_ = 0;
  double docTolerance_ = 0, tolerance_ = 0;
  double exit_ = 0;  ///< where the current stretch leaves its block (or the part ends)
  Place exitPlace_;
  double entry_ = 0;
  int block_ = -1;
  int along_ = 0;  ///< kAlongEdge (with kSecondSide) while following a model edge
  bool prepared_ = false, ended_ = false;
  int steps_ = 0, stepLimit_ = 0, begins_ = 0;
  Sample previous_, current_;
  std::vector<std::int32_t> chain_;  ///< along an edge: the block's local nodes in the part's direction
  std::vector<double> chainAt_;      ///< their positions along the part
  std::size_t chainNext_ = 0;        ///< the next node of the chain ahead
  std::vector<int> marks_;
};

}  // namespace DavuZaduzEddy
