// The solved mesh's large blocks let go of their interior arrays before the post-processing;
// small blocks and the rest of the records stay with the mesh for its release.
#include <gtest/gtest.h>

#include <cstddef>

#include "solvers/common/mesh/solver_mesh.h"
#include "solvers/common/skeleton/solver_entry.h"

namespace {

using namespace SolverSpace;

struct BlockCase {
  const char* name;
  std::int32_t innerNodes;
  bool released;
};

const BlockCase kBlocks[] = {
    {"no inner nodes", 0, false},
    {"small", 100, false},
    {"just below large", kLargeBlockInnerNodes - 1, false},
    {"large", kLargeBlockInnerNodes, true},
    {"larger", 4 * kLargeBlockInnerNodes, true},
};

TEST(LargeBlockReleaseTest, FreesOnlyLargeBlocksInteriorArrays) {
  SolverMesh mesh;
  mesh.Allocate(0, 0, static_cast<std::int32_t>(std::size(kBlocks)), 0);
  for (std::size_t i = 0; i < std::size(kBlocks); ++i) {
    SolverBlock& b = mesh.blocks[i];
    const std::size_t inner = static_cast<std::size_t>(kBlocks[i].innerNodes);
    b.innerCount = kBlocks[i].innerNodes;
    b.inner.resize(inner);
    b.factor.rowValue.assign(3 * inner, 1.0);
    b.factor.rowTarget.assign(3 * inner, 0);
    b.factor.rowStart.assign(inner + 1, 0);
    b.boundaryInner.resize(4);
    b.ring.resize(3);
    b.ringWork.assign(3, 2.0);
  }
  ReleaseLargeBlockArrays(mesh);
  for (std::size_t i = 0; i < std::size(kBlocks); ++i) {
    const SolverBlock& b = mesh.blocks[i];
    const BlockCase& c = kBlocks[i];
    if (c.released) {
      EXPECT_EQ(b.factor.rowValue.capacity(), 0u) << c.name;
      EXPECT_EQ(b.factor.rowTarget.capacity(), 0u) << c.name;
      EXPECT_EQ(b.factor.rowStart.capacity(), 0u) << c.name;
      EXPECT_EQ(b.inner.capacity(), 0u) << c.name;
      EXPECT_EQ(b.boundaryInner.capacity(), 0u) << c.name;
    } else {
      const std::size_t inner = static_cast<std::size_t>(c.innerNodes);
      EXPECT_EQ(b.factor.rowValue.size(), 3 * inner) << c.name;
      EXPECT_EQ(b.factor.rowStart.size(), inner + 1) << c.name;
      EXPECT_EQ(b.inner.size(), inner) << c.name;
      EXPECT_EQ(b.boundaryInner.size(), 4u) << c.name;
    }
    // What the release of the mesh frees in any case stays with it.
    EXPECT_EQ(b.ring.size(), 3u) << c.name;
    EXPECT_EQ(b.ringWork.size(), 3u) << c.name;
  }
}

}  // namespace
