#pragma once
// Automatic node spacing: the wanted mesh spacing of every visible node the user gave none
// for (and that is no mesh node), computed from the geometry. With some given spacing the
// free nodes get the harmonic interpolation of the given ones over a neighbour graph
// (weights 1/distance); without any, each starts from a quarter of the model's size and is
// limited by its neighbours, edges and surrounding edges, then smoothed by a growth rule.

#include <cstdint>
#include <vector>

#include "model/document/model_doc.h"
#include "model/records/model_records.h"
#include "kit/pools/mem_pool.h"
#include "res/kelvane.h"

namespace ModelSpace {

/// Status text shown while the spacings are computed.
inline constexpr unsigned kMsgComputingSpacing = kv::res::kelvane::IDS_COMPUTING_SPACING;
/// View hints: a node's spacing changed; an edge's inner nodes follow.
inline constexpr long kHintNodeSpacing = 44;
inline constexpr long kHintEdgeSpacing = 49;
/// Node mark of a changed spacing during one update.
inline constexpr std::uint16_t kNodeSpacingChanged = 0x0008;

/// Recomputes the spacings while the document's spacingOutOfDate is set (nothing when it is
/// clear), then tells the views about the nodes changed and their edges.
void UpdateAutomaticSpacing(CModelDocImpl& doc);

/// One computation of the spacings of the free nodes.
class SpacingCalc {
public:
  struct stNode {
    std::uint32_t flags;  ///< kFixed and the working marks
    maNode* node;         ///< the model node (not owned)
    stNode* next;
    stNode* prev;
    float diag;           ///< interpolation: diagonal entry, later the factor's diagonal
    float value;          ///< interpolation: right-hand side, then the solution; estimate: spacing
    std::int32_t id;      ///< creation number
  };

  static constexpr std::uint32_t kFixed = 0x02;
  static constexpr double kExtentFraction = 0.25;
  static constexpr double kGrowthRatio = 1.2;
  static constexpr double kDistanceFactor = 1.1;
  static constexpr double kArcRadiusFactor = 0.765;

  SpacingCalc(bool estimate, CModelDocImpl& doc);
  ~SpacingCalc();
  SpacingCalc(const SpacingCalc&) = delete;
  SpacingCalc& operator=(const SpacingCalc&) = delete;

  /// A work node for every visible model node: free ones at the front, fixed at the end.
  void MakeNodes();
  /// Links each free node to its natural neighbours; estimate mode adds the edges' limits.
  void BuildGraph();
  /// Estimate mode: the growth rule over the links.
  void Relax();
  /// Interpolation mode: factorises in minimum-degree order and solves.
  void Solve();
  /// Drops every work node from both rings (after a failure).
  void EmptyRings();
  /// The result ring's first node, or null; walk with `next` until the head.
  stNode* FirstResult() { return resultHead_.next == &resultHead_ ? nullptr : resultHead_.next; }
  stNode* NextResult(stNode* n) { return n->next == &resultHead_ ? nullptr : n->next; }
  bool Estimate() const { return estimate_; }
  double StartValue() const { return start_; }

private:
  /// A link between two work nodes (their places in the ring of the neighbour step); `value`
  /// is the matrix entry or the length (metres). Links are kept in creation order, which is
  /// the order each node sees its own.
  struct Link {
    std::int32_t first, second;
    float value;
  };
  void ProcessEdges();
  static void Unlink(stNode* n);
  static void Append(stNode& head, stNode* n);
  static void Prepend(stNode& head, stNode* n);

  CModelDocImpl& doc_;
  bool estimate_;
  double start_ = 0;
  stNode workHead_{};
  stNode resultHead_{};
  MemPoolT<stNode> nodes_;
  std::vector<stNode*> byOrdinal_;  ///< work node of each node pool ordinal
  std::int32_t made_ = 0;           ///< work nodes made
  std::vector<stNode*> ring_;       ///< the work ring as the neighbour step found it
  std::vector<std::int32_t> ringPlace_;  ///< each work node's place in ring_, by creation number
  std::vector<Link> links_;         ///< every link made, in order
};

}  // namespace ModelSpace
