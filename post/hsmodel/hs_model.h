#pragma once
// The model copy of a harmonic or stress results document: the model's mesh and label table
// read from the model file, the results layout over them, and per meshed block in use its
// element table (boundary ring, then inner nodes, each with its layout node and the vector
// slot that holds this block's side of the values) and its triangles, the node coordinates in
// the document's length unit, block bounding boxes, point location and the geometric lookups
// (block at a point, nearest node, nearest edge). Everything is derived from the one layout
// the writers used; the model file reader bounds every count and walk.

#include <array>
#include <cfloat>
#include <cstdint>
#include <memory>
#include <vector>

#include "results/results_layout.h"
#include "results/results_mesh.h"

namespace kv::post::hs {

inline constexpr float kLargest = FLT_MAX;

/// Metres per length unit 0-7 (the mile as 1609 m).
double UnitMetres(int unit);

struct ElementTable {
  std::vector<std::int32_t> node, slot;              ///< per local node: layout node, vector slot
  std::vector<std::array<std::int32_t, 3>> triangles;  ///< local node triples, counter-clockwise
  float bounds[4] = {kLargest, kLargest, -kLargest, -kLargest};  ///< left, top, right, bottom
};

struct Location {
  int block = -1;
  int triangle = -1;
  double weight[3] = {0, 0, 0};
};

class ResultsModel {
public:
  /// mesh: the model read from its file; factor: document units per metre.
  ResultsModel(std::unique_ptr<ResultsMesh> mesh, const ResultsProblem& problem, std::vector<BlockLabelFacts> facts,
               double factor);

  const ResultsMesh& Mesh() const { return *mesh_; }
  const ResultsLayout& Layout() const { return *layout_; }
  double Factor() const { return factor_; }
  /// Another length unit: every coordinate, bound and table as if opened in it (factor:
  /// document units per metre).
  void SetFactor(double factor);
  const ElementTable& Table(std::size_t block) const { return tables_[block]; }
  bool Active(std::size_t block) const { return !tables_[block].triangles.empty(); }
  float NodeX(std::size_t n) const { return x_[n]; }
  float NodeY(std::size_t n) const { return y_[n]; }
  float VertexX(std::size_t v) const { return static_cast<float>(mesh_->vertices[v].x * factor_); }
  float VertexY(std::size_t v) const { return static_cast<float>(mesh_->vertices[v].y * factor_); }
  /// The document's bounding rectangle (all 0 when nothing is meshed).
  const float* Bounds() const { return bounds_; }
  int OuterBlock() const { return outer_; }

  /// Topology marks. Edge: 0x1 active (an active block on a side), 0x4 discontinuity (both
  /// sides active, and the edge labelled or the sides' labels differ), 0x30 boundary (active,
  /// and one side only active, or labelled, or the sides' labels differ), 0x2000 inner edge
  /// (both sides active, no discontinuity). Node: 0x1 touches an active edge, 0x4 discontinuous
  /// (more than one discontinuity edge around it, an inactive block around it counting once).
  std::uint16_t EdgeMark(std::size_t e) const { return edgeMarks_[e]; }
  std::uint16_t NodeMark(std::size_t v) const { return nodeMarks_[v]; }

  /// The triangle of one block holding the point (block -1 when none).
  Location LocateInBlock(int block, double x, double y) const;
  /// The first active block (in block order) whose triangles hold the point.
  Location Locate(double x, double y) const;
  /// The block at a point: the first active block holding it, else the smallest block that
  /// is not active, has a boundary, is not a child of the outer region and holds it; -1.
  int FindBlockAt(double x, double y) const;
  /// Nearest model node / edge; with a tolerance other than 0 none beyond it (-1).
  int FindNearestNode(double x, double y, double tolerance) const;
  int FindNearestEdge(double x, double y, double tolerance) const;
  /// The area enclosed by a block's boundary (arcs included), document units.
  double BlockArea(std::size_t block) const;
  /// Whether the point lies in the region a block's boundary encloses.
  bool RegionHolds(std::size_t block, double x, double y) const;

private:
  void BuildTables();
  void BuildMarks();

  std::unique_ptr<ResultsMesh> mesh_;
  std::unique_ptr<ResultsLayout> layout_;
  double factor_;
  std::vector<ElementTable> tables_;
  std::vector<float> x_, y_;
  std::vector<std::uint16_t> edgeMarks_, nodeMarks_;
  float bounds_[4] = {0, 0, 0, 0};
  int outer_ = -1;
};

}  // namespace kv::post::hs
