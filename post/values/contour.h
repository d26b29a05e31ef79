#pragma once
// The postprocessor contour: a ring of branches, each a chain of parts. A part is a straight
// segment or a circular arc drawn by the user, or follows one directed edge of the results
// model (edge end 2e + side of the model mesh). A branch that ends where it starts is closed and
// has a signed area (positive counter-clockwise). Coordinates are in the document's length
// unit, single precision; lengths and areas are doubles. The general and the stress
// postprocessor use the same contour. Drawing belongs to the field views.

#include <cfloat>
#include <cstdint>
#include <functional>
#include <vector>

#include "post/values/numerics.h"

namespace kv::post {
class ResultsDocument;
class ResultsMesh;
}  // namespace kv::post

namespace kv::post {
class ResultsMesh;
}

namespace kv::post::values {

/// What a contour end point snapped to: kind 0 free, bit 0 a model edge, bit 1 a model vertex.
struct Snap {
  int kind = 0;
  int object = -1;
  bool AtVertex() const { return kind & 2; }
  bool operator==(const Snap&) const = default;
};

namespace PartFlags {
inline constexpr std::uint32_t kDrawn = 0x6, kChainFirst = 0x8, kChainLast = 0x10, kClockwise = 0x20;
}
namespace BranchFlags {
inline constexpr std::uint32_t kHasDrawn = 0x2, kClosed = 0x4;
inline constexpr std::uint32_t kRegion = 0x100;  ///< a boundary loop of the picked blocks
}
namespace ContourFlags {
inline constexpr std::uint32_t kHasDrawn = 0x1, kClosed = 0x2;
}

struct LinePart {
  std::uint32_t flags = 0;
  int edgeEnd = -1;  ///< directed model edge of an edge part, else -1
  Vec2f start, end;
  Snap startSnap, endSnap;
  Vec2f centre;
  float radius = 0;  ///< 0: straight

  bool IsDrawn() const { return flags & 0x4; }
  bool IsArc() const { return radius != 0; }
  bool Clockwise() const { return flags & PartFlags::kClockwise; }
  /// The arc's sweep in [0, 2 pi] (2 pi for a full drawn circle), 0 for a straight part.
  double Sweep() const;
  double Length() const;
  /// Length along the part from its start to the projection of x.
  double LengthTo(Vec2f x) const;
  bool ContainsProjection(Vec2f x) const;
  bool IsAtEnd(Vec2f x) const;
  /// Unit right-hand normal of the direction of travel at x (its own normal, no joints).
  Vec2f OwnNormalAt(Vec2f x) const;
  /// The part's point at a length along it.
  Vec2f PointAt(double length) const;
};

struct Branch {
  std::uint32_t flags = 0;
  std::vector<LinePart> parts;
  double length = 0, area = 0;

  bool Closed() const { return flags & BranchFlags::kClosed; }
  std::size_t PartCount() const { return parts.size(); }
  /// Sum of the lengths before part i plus LengthTo(x) of part i; the whole length for an index
  /// past the end.
  double LengthUpTo(std::size_t part, Vec2f x) const;
  double LengthToPoint(Vec2f x) const;
  /// Unit normal at x on part i, joined with the neighbouring part's at a shared end when the
  /// two turn by less than 45 degrees.
  Vec2f NormalAt(std::size_t part, Vec2f x) const;
  /// Crossing rule over the parts: 0 outside, 1 on the branch, 2 inside.
  int ContainsPoint(Vec2f p) const;
  /// The branch as a closed polyline, arcs cut into chords no longer than the step angle.
  std::vector<Vec2f> Polyline(double maxAngle = 0.02) const;
};

/// Shape codes of GetState.
namespace ContourState {
inline constexpr int kMixed = 0, kEmpty = 1, kOpenAtVertex = 2, kOpen = 3, kClosedEdges = 4;
}

/// What picking blocks into a contour needs of a results model (the general and the stress
/// documents each give theirs): the mesh, the outer block, the document's units per metre and
/// the vertices' positions in those units.
struct ContourModel {
  const ResultsMesh* mesh = nullptr;
  int outerBlock = -1;
  double unitsPerMetre = 1;
  std::function<Vec2f(int vertex)> vertex;
  /// A block toggle takes the block with every record the model split it into along hidden
  /// edges (else the one record).
  bool wholeBlocks = false;
};
ContourModel ContourModelOf(const ResultsDocument& doc);

class Contour {
public:
  // Editing steps recorded for undo.
  static constexpr int kStepNone = 0, kStepDrawn = 3, kStepBlock = 4, kStepEdges = 5, kStepClosed = 7;

  std::uint32_t flags = 0;
  int stepCode = 0;
  double length = 0, area = 0;
  Vec2f pendingStart{FLT_MAX, FLT_MAX};
  /// The owner view's pick tolerance (length unit): twice it closes a drawn loop.
  double pickTolerance = 0;

  std::vector<Branch>& Branches() { return branches_; }
  const std::vector<Branch>& Branches() const { return branches_; }
  std::size_t BranchCount() const { return branches_.size(); }
  std::size_t TotalPartCount() const;
  int GetState() const;
  /// Closed around a region: closed with two or more branches, or a first branch of positive area.
  bool EnclosesRegion() const;

  Branch& AddBranch();
  Branch* LastBranch() { return branches_.empty() ? nullptr : &branches_.back(); }
  void RemoveBranch(std::size_t index);
  /// Removes the last step of a branch (one drawn part or one whole edge chain); false when the
  /// branch went away with it.
  bool RemoveLastStep(std::size_t index);
  void JoinBranches(std::size_t a, std::size_t b);

  /// Appends a drawn part (angle in radians, 0 straight; an arc's centre and radius from it).
  LinePart& AddPart(Branch& b, Vec2f p, Snap ps, Vec2f q, Snap qs, double angle);
  /// True when the chain of model edges through the edge can be appended to the branch (an
  /// empty branch, or one of the chain's end vertices at the branch's end), reversing the
  /// branch when the chain touches only its start.
  bool CanAppendEdge(Branch& b, int edge, const ResultsDocument& doc);
  bool CanAppendEdge(Branch& b, int edge, const ContourModel& model);
  /// Appends the chain of model edges through the edge (continued over pass-through vertices),
  /// entered at the end that meets the branch's end (an empty branch: the end behind the edge's
  /// first side, the chain running along that side).
  void AppendEdgeChain(Branch& b, int edge, const ResultsDocument& doc);
  void AppendEdgeChain(Branch& b, int edge, const ContourModel& model);
  /// Appends the chain entered at an edge end that leaves one of its end vertices.
  void AppendChainFrom(Branch& b, int entry, const ContourModel& model);
  bool ContainsEdge(const Branch& b, int edge) const;
  /// Whether the edge's chain already lies on the branch (an edge part on either edge that
  /// enters the chain at its ends).
  bool PassesThrough(const Branch& b, int edge, const ContourModel& model) const;
  static void Reverse(Branch& b);
  /// Toggles a meshed block in the region of picked blocks and replaces the region's boundary
  /// loops (counter-clockwise around the region, clockwise around its holes); toggling the same
  /// block twice restores the region, and neighbouring blocks merge into one loop without their
  /// shared edges. Closed loops of model edges added edge by edge count as the blocks they
  /// enclose and are replaced by the region's loops. A locked contour is never left empty. The
  /// outer region is not a block.
  void ToggleBlock(int block, const ResultsDocument& doc);
  void ToggleBlock(int block, const ContourModel& model);
  bool BlockPicked(int block) const {
    return block >= 0 && static_cast<std::size_t>(block) < picked_.size() && picked_[static_cast<std::size_t>(block)];
  }
  void Recalc(Branch& b, bool withLength) const;
  void Recalc();
  void Clear();
  void CopyFrom(const Contour& other);
  void Scale(double f);

  void Lock() { ++lock_; }
  int LockCount() const { return lock_; }
  bool Unlock() {
    if (lock_ > 0) --lock_;
    return IsLocked();
  }
  bool IsLocked() const { return lock_ > 0; }

private:
  std::vector<Branch> branches_;
  std::vector<char> picked_;  ///< per block: in the region of picked blocks
  int lock_ = 0;
};

/// The chain of model edges through an edge: runs of edges joined at vertices that only
/// continue a chain (hidden vertices), past hidden edges. first leaves the chain's first end
/// vertex and runs along the chain in the direction of the edge's end 0; last leaves the other
/// end vertex and runs back. A closed ring of pass-through vertices gives first == edge end 0
/// and last == its reverse.
struct ChainEnds {
  int first = -1, last = -1;
};
ChainEnds ChainEndsOf(const ResultsMesh& mesh, int edge);

/// The part made from a directed model edge (edge end), in the document's length unit.
LinePart PartFromEdge(const ResultsDocument& doc, int edgeEnd);
LinePart PartFromEdge(const ContourModel& model, int edgeEnd);

}  // namespace kv::post::values
