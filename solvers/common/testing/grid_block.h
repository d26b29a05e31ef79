#pragma once
// Test support: a block of inner nodes only, coupled as a planar grid with diagonals (each
// node to its right, upper and upper-right neighbour), couplings drawn at random in -[0.2, 1),
// every node's diagonal 0.1 + shift less its couplings' sum, positions its grid places.

#include <cstdint>
#include <random>
#include <vector>

#include "solvers/common/mesh/solver_mesh.h"

namespace solver_testing {

/// Fills `block` (inner nodes, items, rings, diagonals) with the nx x ny grid; `coupled(a, b,
/// value)` is told each coupling as it is made. Returns every node's diagonal.
template <class Coupled>
std::vector<double> FillGridBlock(SolverSpace::SolverBlock& block, int nx, int ny, unsigned seed, double diagonalShift,
                                  Coupled&& coupled) {
  using namespace SolverSpace;
  const int n = nx * ny;
  block.inner.assign(static_cast<std::size_t>(n), NodeCore{});
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0.2, 1.0);
  std::vector<std::vector<HalfEdge*>> rings(static_cast<std::size_t>(n));
  std::vector<double> diagonal(static_cast<std::size_t>(n), 0.1 + diagonalShift);
  const auto add = [&](int a, int b) {
    EdgeItem* it = block.items.Alloc();
    it->coupling = -u(rng);
    it->half[0].side = 0;
    it->half[1].side = 1;
    it->half[0].far = &block.inner[static_cast<std::size_t>(b)];
    it->half[1].far = &block.inner[static_cast<std::size_t>(a)];
    rings[static_cast<std::size_t>(a)].push_back(&it->half[0]);
    rings[static_cast<std::size_t>(b)].push_back(&it->half[1]);
    diagonal[static_cast<std::size_t>(a)] -= it->coupling;
    diagonal[static_cast<std::size_t>(b)] -= it->coupling;
    coupled(a, b, it->coupling);
  };
  for (int y = 0; y < ny; ++y)
    for (int x = 0; x < nx; ++x) {
      const int i = y * nx + x;
      if (x + 1 < nx) add(i, i + 1);
      if (y + 1 < ny) add(i, i + nx);
      if (x + 1 < nx && y + 1 < ny) add(i, i + nx + 1);
    }
  block.itemCount = static_cast<std::int32_t>(block.items.Count());
  for (int i = 0; i < n; ++i) {
    auto& r = rings[static_cast<std::size_t>(i)];
    for (std::size_t k = 0; k < r.size(); ++k) r[k]->next = r[(k + 1) % r.size()];
    NodeCore& node = block.inner[static_cast<std::size_t>(i)];
    node.ring = r.empty() ? nullptr : r.front();
    node.x = static_cast<float>(i % nx);
    node.y = static_cast<float>(i / nx);
    node.diagA = diagonal[static_cast<std::size_t>(i)];
  }
  return diagonal;
}

}  // namespace solver_testing
