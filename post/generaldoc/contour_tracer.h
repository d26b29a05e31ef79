#pragma once
// The contour tracer of the general postprocessor: walks one contour part (segment or arc)
// through the blocks and mesh triangles of a results document and cuts it into pieces that
// each lie inside one triangle or along one mesh edge, stretch by stretch (one stretch per
// block passed), yielding the two end samples of every piece with the field values of the
// block in use. The walk goes from triangle to triangle through the mesh adjacency
// (BlockMeshWalk), so a part costs the triangles it crosses, not the mesh.
//
// Along a model edge between two blocks the side mode chooses the block: with A the block on
// the left of the part's direction and B the one on its right, mode 0 A; 1 B; 2 B when A is
// not meshed, else A; 3 B when B is meshed, else A. A part made from a model edge is one
// stretch whose samples are the edge's own nodes, with the values of the block on the other
// side of the part's edge side when that block is meshed, else those of the near block.

#include <array>
#include <vector>

#include "post/generaldoc/contour_geometry.h"
#include "post/generaldoc/mesh_walk.h"
#include "post/generaldoc/general_document.h"

namespace kv::post {

struct TracerSample {
  PointF point;
  double position = 0;  ///< along the part from its start
  PointRecord record;   ///< values as the stretch's block sees them
  /// 1 on a mesh edge, 2 at a mesh node, 4 inside a triangle, 16 not located.
  int code = 16;
};

class ContourTracer {
public:
  ContourTracer(const ResultsDocument& doc, const PartGeometry& part, int sideMode);

  /// Finds the next block stretch from where the last one ended: true while the part goes
  /// on. The stretch's block may be -1 (outside every meshed block, up to where the part
  /// enters one): callers skip such stretches. With a filter block only a stretch in that
  /// block is prepared for Advance.
  bool Begin(int blockFilter = -1);
  int CurrentBlock() const { return block_; }
  /// The next piece of the stretch (true while one remains). Without a current block it
  /// first moves on to the next stretch that has one.
  bool Advance();
  /// The two ends of the current piece; a null output is skipped.
  void GetEndpoints(TracerSample* first, TracerSample* second) const;
  /// Model vertices the part starts at or leaves a block at, in walking order (looked up on
  /// first asking: a plot's walk never asks, and a lookup outside a block scans every vertex).
  const std::vector<int>& MarkedVertices() const;
  /// The document's tolerance and the current block's.
  double DocumentTolerance() const { return docTolerance_; }
  double Tolerance() const { return tolerance_; }

private:
  using Sample = WalkSample;

  PointF PointAt(double s) const;
  /// The bound of stretches (at least kFewStretches), counted on first need.
  std::size_t StretchLimit();
  static constexpr std::size_t kFewStretches = 64;
  double BlockTolerance(int block) const;
  int BlockAhead(double s, double* probe) const;
  bool RegionEntry(double from, double& at) const;
  void Mark(PointF p) { pendingMarks_.push_back({p, block_}); }
  void ResolveMark(PointF p, int block) const;
  BlockMeshWalk Walk() const;
  PointF Node(std::int32_t local) const;
  std::int32_t LocateHalf(PointF p) const;
  bool Step();
  void Finish(double s);
  bool EdgeStep();
  TracerSample Output(const Sample& s) const;

  const ResultsDocument* doc_;
  PartGeometry part_;
  int sideMode_;
  double length_ = 0;
  double docTolerance_ = 0, tolerance_ = 0;
  double next_ = 0;          ///< where the next stretch starts
  double entry_ = 0;         ///< where the current stretch started
  int block_ = -1;
  bool prepared_ = false;    ///< the stretch is walked by Advance
  bool ended_ = false;       ///< the stretch has no piece left
  bool edgeDone_ = false;
  int steps_ = 0, stepLimit_ = 0;
  /// Stretches begun, and their bound: a part passes every mesh triangle a bounded number of
  /// times, so more stretches than that (or one that starts where the last one did) mean the
  /// walk makes no headway, as with numbers too far apart for their precision.
  std::size_t stretches_ = 0, stretchLimit_ = 0;
  double lastEntry_ = -1;
  Sample first_, second_;
  std::vector<std::int32_t> edgeNodes_;  ///< edge mode: local nodes of the block, part direction
  std::size_t edgeAt_ = 0;
  struct PendingMark {
    PointF point;
    int block;  ///< the block the walk was in
  };
  mutable std::vector<PendingMark> pendingMarks_;
  mutable std::vector<int> marks_;
};

}  // namespace kv::post
