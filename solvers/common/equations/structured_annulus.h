#pragma once
// A structured annulus in solver records, for tests and benchmarks of the numerical core:
// blocks of NR x NT annular sectors, each a grid of cellsRadial x cellsAround quadrilaterals
// split into triangles; model vertices at the block corners, model edges along the block
// sides with their inner nodes. Also a compact layer pass over it (gather, assemble, condense,
// factor, prescribed values) in the order the solve step uses, without labels or files.

#include <cstdint>
#include <functional>
#include <vector>

#include "solvers/common/elements/assemble_block.h"
#include "solvers/common/mesh/solver_mesh.h"

namespace SolverSpace {

struct AnnulusShape {
  double r1 = 1, r2 = 2;         ///< inner and outer radius, metres
  double centreY = 0;            ///< y of the centre (axisymmetric tests move it off the axis)
  int blocksRadial = 1, blocksAround = 4;
  int cellsRadial = 8, cellsAround = 8;  ///< per block
};

/// Node table of the global grid: radial index i in 0..NR*cellsRadial, angular j in 0..M-1.
struct AnnulusGrid {
  int radial = 0;   ///< radial node count
  int around = 0;   ///< angular node count M
  std::vector<NodeCore*> nodes;  ///< by i * around + j
  NodeCore* At(int i, int j) const { return nodes[static_cast<std::size_t>(i) * around + ((j % around) + around) % around]; }
  /// The two triangles of cell (i, j)-(i+1, j+1): split along (i, j)-(i+1, j+1).
  void Triangles(int i, int j, NodeCore* out[2][3]) const {
    out[0][0] = At(i, j), out[0][1] = At(i + 1, j), out[0][2] = At(i + 1, j + 1);
    out[1][0] = At(i, j), out[1][1] = At(i + 1, j + 1), out[1][2] = At(i, j + 1);
  }
};

/// Builds the records of a used annulus mesh (all blocks, edges and vertices used). Returns the
/// grid table that names every node by its grid position.
AnnulusGrid BuildStructuredAnnulus(SolverMesh& mesh, const AnnulusShape& shape);

/// Prescribes value v on the inner (ring 0) or outer boundary: its vertices and edge nodes.
void FixAnnulusBoundary(SolverMesh& mesh, const AnnulusGrid& grid, bool outer, double v);

/// One layer pass: every used block is gathered, assembled with coefficients(block), its fixed
/// boundary values eliminated, scattered and detached; the interiors are factored (in
/// parallel when asked); diagonals are exchanged, prescribed edges and vertices applied, the
/// edge chains and the vertex system factored, and the products cleared for the solve.
/// `conditions`, when given, runs after the diagonals are exchanged and the prescribed values
/// applied, before the chains are factored (ties and other edge conditions of a test).
void RunLayerPass(SolverMesh& mesh, const AssemblyContext& ctx,
                  const std::function<BlockCoefficients(const SolverBlock&)>& coefficients, bool parallel,
                  const std::function<void(SolverMesh&)>& conditions = {});

}  // namespace SolverSpace
