#pragma once
// The contour of a harmonic field view as the user builds it from drawn parts: a list of
// branches, each a list of straight or arc parts from point to point. A branch closes when its
// end comes back to its start (at the same model vertex, or within twice the pick tolerance of
// a free start point, where it snaps). The state code tells what the next click may add; the
// parts are handed to the tracer and the integrals as plain contour parts. Document units.

#include <vector>

#include "post/acvalues/ac_pick.h"
#include "post/acvalues/ac_tracer.h"

namespace DavuZaduzEddy {

struct AcContourPart {
  Vec2 start, end, centre;
  double radius = 0;  ///< 0 for a straight part
  bool clockwise = false;
  PickResult startAnchor, endAnchor;
  /// A part along a model edge: its directed edge (edge end), -1 for a drawn part; and whether
  /// it begins or ends a chain of edges (one undo step takes back one chain).
  int edgeEnd = -1;
  bool chainStart = false, chainEnd = false;
  bool Drawn() const { return edgeEnd < 0; }

  /// The distance along the part from its start to its end.
  double Length() const;
  ContourPart Geometry() const { return {start, end, centre, radius, clockwise}; }
};

struct AcBranch {
  std::vector<AcContourPart> parts;
  bool closed = false;
  double length = 0;
  double area = 0;  ///< signed (counter-clockwise positive) while closed, else 0
};

/// The last editing step, for undo.
namespace ContourAction {
inline constexpr int kNone = 0, kDrawn = 3, kBlock = 4, kEdge = 5, kClosed = 7;
}

class AcContour {
public:
  const std::vector<AcBranch>& Branches() const { return branches_; }
  std::size_t BranchCount() const { return branches_.size(); }
  bool Empty() const { return branches_.empty(); }
  /// 1 no branch; 2 one open branch ending at a model vertex, 3 one open branch ending
  /// elsewhere; 0 otherwise (no further additions).
  int GetState() const;
  bool AnyClosed() const;
  /// A closed branch and either several branches or a first branch of positive area.
  bool EnclosesArea() const;
  double TotalLength() const { return totalLength_; }
  double TotalArea() const { return totalArea_; }
  int lastAction = ContourAction::kNone;

  /// Takes branches as they are (their closure, lengths and areas kept).
  void Assign(std::vector<AcBranch> branches);
  /// Starts a new branch.
  AcBranch& AppendBranch();
  /// Appends a drawn part to the last branch (a new one when there is none): a straight
  /// part for angle 0, else an arc that turns by the angle (radians; negative clockwise).
  AcContourPart& AddPart(Vec2 start, PickResult startAnchor, Vec2 end, PickResult endAnchor, double angle);
  /// Recomputes closure, lengths and areas; tolerance: the view's pick tolerance.
  void Update(double tolerance);
  /// Reverses every branch (areas change sign).
  void Reverse();
  /// Removes the last step of the first branch (one drawn part, or the edge parts back to the
  /// start of their chain); the branch goes when it becomes empty. False when there is nothing
  /// to remove.
  bool RemoveLastStep();
  void Clear();
  /// Multiplies every coordinate and length by f (areas by f squared).
  void Scale(double f);

  /// The parts of every branch in order, as the tracer and the integrals take them.
  std::vector<ContourPart> Parts() const;
  std::vector<ContourPart> PartsOf(const AcBranch& branch) const;

private:
  std::vector<AcBranch> branches_;
  double totalLength_ = 0, totalArea_ = 0;
  double tolerance_ = 0;
};

}  // namespace DavuZaduzEddy
