#pragma once
// Field recovery of the general kinds: the field vector V (and W of the rate for kind 9) at
// every mesh node from the nodal potentials by a weighted least-squares fit over the node's
// mesh neighbours inside one block, pooled around vertices and along edges, with separate
// values on both sides of material discontinuities; then the corrections on interface edges,
// region borders and corners that make the vectors obey the labels' interface and boundary
// conditions. Works on one layer in memory; the file frame lies in general_post.h.

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/base/services/unset_allocator.h"
#include "post/processing/general_labels.h"
#include "results/results_layout.h"
#include "results/results_records.h"

namespace kv::post {

/// The seven least-squares sums of one point: Sxx, Syy, Sxy, SxU, SyU, SxX, SyX.
struct FitSums {
  double sxx = 0, syy = 0, sxy = 0, sxu = 0, syu = 0, sxx2 = 0, syx = 0;
  FitSums& operator+=(const FitSums& o) {
    sxx += o.sxx, syy += o.syy, sxy += o.sxy, sxu += o.sxu, syu += o.syu, sxx2 += o.sxx2, syx += o.syx;
    return *this;
  }
  /// Adds one neighbour at offset (dx, dy) with value differences du (of U) and dx2 (of X).
  void Add(double dx, double dy, double du, double dxv) {
    const double d2 = dx * dx + dy * dy;
    if (d2 <= 0) return;
    const double w = 1.0 / (d2 * std::sqrt(d2));
    sxx += w * dx * dx, syy += w * dy * dy, sxy += w * dx * dy;
    sxu += w * dx * du, syu += w * dy * du, sxx2 += w * dx * dxv, syx += w * dy * dxv;
  }
};

/// Derived layer flags of an edge (beside the layout's) and of a vertex.
inline constexpr std::uint16_t kEdgeDiscontinuity = 0x04;
inline constexpr std::uint16_t kEdgeStraight = 0x08;
inline constexpr std::uint16_t kEdgeLabelPotential = 0x10;
inline constexpr std::uint16_t kEdgeLabelSurfaceLoad = 0x20;
inline constexpr std::uint16_t kEdgeLabelHeatExchange = 0x40;
inline constexpr std::uint16_t kEdgeLabel140 = 0x80;
inline constexpr std::uint16_t kEdgeLabel180 = 0x100;
inline constexpr std::uint16_t kVertexDiscontinuity = 0x04;
inline constexpr std::uint16_t kBlockPointMaterial = 0x04;

/// Least-squares gradient of the sums and the vector of the kind: non-magnetic -grad U,
/// magnetic plane (dU/dy, -dU/dx), axisymmetric magnetic (dA/dy + A/r, -dA/dx), on the axis
/// (2 dA/dy, -dA/dx). rate: take the X sums.
Vec2d FieldFromSums(const FitSums& sums, double y, double value, bool rate, const ResultsProblem& problem);

class GeneralFieldRecovery {
public:
  /// The layout and the labels of the problem; the labels are copied, since permeability
  /// imports change material pairs layer by layer.
  GeneralFieldRecovery(const ResultsLayout& layout, GeneralLabels labels, bool temperatureLink = false);
  ~GeneralFieldRecovery();

  /// One raw layer to one final layer: the recovery, then the corrections, the values
  /// rounded to floats by the writer. time: the layer's time (0 when not layered).
  void Process(const GeneralRawLayer& raw, double time, GeneralFinalLayer& out);
  /// What Process does first when it has not been done: the geometry of the layout and the
  /// sizing of `out`. Needs no raw layer, so it may run while one is read.
  void Prepare(GeneralFinalLayer& out);
  /// Called on the thread that runs Process after each block it recovers, and once when all
  /// are done (blocks done by all threads, blocks in the model): progress and the stop
  /// question of the step.
  std::function<void(std::size_t done, std::size_t total)> afterBlock;

  /// Rules that replace the label records' own for families whose labels say more than the
  /// general records hold (the AC kinds); an empty rule keeps the general one.
  struct Rules {
    /// Whether two different block labels (model label indexes) make a material discontinuity.
    std::function<bool(std::int32_t label0, std::int32_t label1)> materialsDiffer;
    /// The surface load of an edge at a point.
    std::function<double(std::size_t edge, double x, double y)> surfaceLoad;
    /// Whether an edge with a prescribed potential has a zero one.
    std::function<bool(std::size_t edge)> zeroPotential;
    /// Whether an edge's vectors are corrected at all.
    std::function<bool(std::size_t edge)> correctEdge;
  };
  void SetRules(Rules rules) { rules_ = std::move(rules); }

  /// Layer flags after the last Process (for the tests and the dump).
  std::uint16_t EdgeLayerFlags(std::size_t e) const { return edgeFlags_[e]; }
  std::uint16_t VertexLayerFlags(std::size_t v) const { return vertexFlags_[v]; }
  /// Field vector of an edge end (its sector's vector at its vertex) after the last Process.
  Vec2d EndVector(std::int32_t end) const { return endV_[static_cast<std::size_t>(end)]; }

  /// Corner-angle helpers (radians in [0, 2 pi)); -1 when the vertex has no such corner.
  double BoundaryCornerAngle(std::size_t vertex) const;
  double InterfaceCornerAngle(std::size_t vertex) const;

private:
  struct BlockGeometry;
  struct Tensor {
    double xx = 0, yy = 0, xy = 0;
    bool Zero() const { return xx == 0 && yy == 0 && xy == 0; }
  };
  struct Frame {
    double m[2][2];
    std::array<double, 2> Apply(const Vec2d& v) const { return {m[0][0] * v.x + m[0][1] * v.y, m[1][0] * v.x + m[1][1] * v.y}; }
    Vec2d Solve(const std::array<double, 2>& c) const;
  };

  void PrepareGeometry();
  void ApplyPermeability(const PermeabilitySection& section);
  void MarkDiscontinuities();
  struct Scratch;
  void RecoverBlock(std::size_t b, Scratch& scratch);
  void RecoverBlocks();
  void RecoverNodes();
  void CorrectEdge(std::size_t e);
  void CorrectCorner(std::size_t v);
  bool CorrectionsOnAnyThread() const;
  void Correct();
  void FillOutput(GeneralFinalLayer& out);

  Tensor SideTensor(std::int32_t block, double x, double y, const Vec2d& v, double u, double material) const;
  Frame LocalFrame(const Tensor& k, double nx, double ny) const;
  Vec2d EdgeDirection(std::int32_t end) const;
  double EdgeLoad(std::size_t e, double x, double y, double u) const;       ///< surface load + heat exchange
  double SurfaceLoad(std::size_t e, double x, double y) const;
  double HeatExchange(std::size_t e, double x, double y, double u) const;
  bool VectorTerm(std::int32_t block, double x, double y, Vec2d& h0) const; ///< the block label's H0
  bool ZeroPotentialEdge(std::size_t e) const;
  const GeneralBlockLabel* BlockLabel(std::int32_t block) const;
  const GeneralEdgeLabel* EdgeLabelOf(std::size_t e) const;
  double NodeY(std::size_t node) const;
  void NodeXY(std::size_t node, double& x, double& y) const;

  const ResultsLayout& layout_;
  const ResultsMesh& mesh_;
  ResultsProblem problem_;
  GeneralLabels labels_;
  Rules rules_;
  bool temperatureLink_;
  double time_ = 0;
  bool prepared_ = false;

  std::vector<BlockGeometry> blocks_;
  std::vector<std::uint16_t> edgeFlags_, vertexFlags_, blockFlags_;
  template <class T>
  using LargeList = std::vector<T, base::UnsetHeapAllocator<T>>;
  LargeList<double> U_, X_;               ///< per node, A (not r A) in axisymmetric magnetic problems
  LargeList<float> nodeX_, nodeY_;        ///< coordinates of every layout node (vertices, edge and block nodes)
  LargeList<FitSums> sideSums_;           ///< per edge-node side slot: the sums of that side's block
  LargeList<FitSums> endSums_;            ///< per edge end: its face block's sums at its vertex
  std::vector<Vec2d> endV_, endW_;        ///< per edge end (W: kind 9 only)
  /// The output layer's vector slots, written in place: edge sides and block inner nodes.
  Vec2d* vOut_ = nullptr;
  Vec2d* wOut_ = nullptr;
  std::vector<double> endMaterial_;       ///< per edge end: per-point material of its face block
  std::vector<double> sideMaterial_;      ///< per edge-node side slot; empty while no block has point values
  double SideMaterial(std::size_t slot) const { return sideMaterial_.empty() ? 0.0 : sideMaterial_[slot]; }
  double Rate(std::size_t node) const { return X_.empty() ? 0.0 : X_[node]; }
  std::vector<std::vector<double>> blockBoundaryValues_;  ///< per block: the per-point values of its boundary links
};

}  // namespace kv::post
