// A model of a few hundred edges drawn edge by edge (grid, crossing lines, arcs, loose
// nodes), then spaced automatically in both modes: the records and the exact spacings must
// stay those this code has always produced. Any change in the searches behind insertion or
// in the spacing's neighbour step shows here as a different fingerprint.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>

#include "model/edit/auto_spacing.h"
#include "model/tests/level_fixture.h"

namespace {

using namespace ModelSpace;

class EditingReferenceTest : public model_test::LevelTest {
protected:
  // FNV-1a over the record dump and the exact bits of every node's position and spacing. The
  // dump numbers areas canonically: which pool slot an area record takes is not part of the
  // model, its loops, links, flags and levels are.
  std::uint64_t Fingerprint() {
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&](std::uint32_t v) {
      for (int i = 0; i < 4; ++i) {
        h ^= (v >> (8 * i)) & 0xff;
        h *= 1099511628211ull;
      }
    };
    for (char c : FullDump(true)) mix(static_cast<unsigned char>(c));
    CMaNodePool::Cursor nc;
    for (maNode* n = nc.First(doc->GetNodePool()); n; n = nc.Next()) {
      mix(std::bit_cast<std::uint32_t>(n->x));
      mix(std::bit_cast<std::uint32_t>(n->y));
      mix(std::bit_cast<std::uint32_t>(n->spacing));
    }
    return h;
  }
  void Draw() {
    // A 10 x 10 grid of unit cells, row by row.
    for (int j = 0; j <= 10; ++j)
      for (int i = 0; i <= 10; ++i) {
        if (i < 10) Edge(float(i), float(j), float(i + 1), float(j));
        if (j < 10) Edge(float(i), float(j), float(i), float(j + 1));
      }
    // Lines crossing many cells, through grid nodes and between them.
    Edge(-0.5f, -0.5f, 10.5f, 10.5f);
    Edge(-0.5f, 10.25f, 10.5f, 0.25f);
    Edge(0.3f, -1, 0.3f, 11);
    Edge(-1, 4.6f, 11, 4.6f);
    Edge(2.5f, -1, 7.5f, 11);
    // Arcs over the grid and outside it.
    Edge(1, 1, 4, 1, 1.2);
    Edge(12, 0, 12, 6, -2.0);
    Edge(12, 0, 14, 3);
    // Loose nodes inside cells and outside the grid.
    Node(5.5f, 5.3f);
    Node(8.7f, 2.2f);
    Node(13, 8);
    Node(-2, -2);
  }
  void Space() {
    doc->spacingOutOfDate = true;
    Run(20, [&] { UpdateAutomaticSpacing(*doc); });
  }
};

TEST_F(EditingReferenceTest, InsertionAndBothSpacingModesKeepTheirResults) {
  Draw();
  EXPECT_GT(Edges(), 300);
  EXPECT_EQ(Fingerprint(), 12746719518849502179u) << "drawn";
  Space();
  EXPECT_EQ(Fingerprint(), 2036239223612876895u) << "estimated";
  // Given spacings at a few nodes: the others are interpolated.
  for (auto [x, y, s] : {std::tuple{0.0f, 0.0f, 0.05f}, {10.0f, 10.0f, 0.4f}, {5.0f, 0.0f, 0.2f}, {13.0f, 8.0f, 1.0f}})
    Run(21, [&] {
      maNode* n = NodeAt(x, y);
      ASSERT_NE(n, nullptr);
      n->BeforeChange();
      n->flags |= kNodeOwnSpacing;
      n->spacing = s;
    });
  Space();
  EXPECT_EQ(Fingerprint(), 11996103363049096008u) << "interpolated";
}

// Scattered nodes without edges, some on a common line and some repeated cell corners, so
// that distance ties and collinear neighbours occur.
TEST_F(EditingReferenceTest, ScatteredNodesKeepTheirSpacings) {
  std::uint32_t state = 12345;
  auto next = [&] {
    state = state * 1664525u + 1013904223u;
    return static_cast<float>((state >> 8) % 4000) / 100.0f;
  };
  Run(30, [&] {
    for (int i = 0; i < 400; ++i) {
      maNode* n = doc->GetNodePool().Alloc();
      if (i % 9 == 0) {
        n->x = static_cast<float>(i % 40);
        n->y = 20;
      } else if (i % 13 == 0) {
        n->x = static_cast<float>((i / 13) % 5) * 8;
        n->y = static_cast<float>((i / 65) % 5) * 8;
      } else {
        n->x = next();
        n->y = next();
      }
      n->label = -1;
    }
  });
  Space();
  EXPECT_EQ(Fingerprint(), 2923112206840368174u) << "estimated";
  Run(31, [&] {
    int i = 0;
    CMaNodePool::Cursor c;
    for (maNode* n = c.First(doc->GetNodePool()); n; n = c.Next(), ++i)
      if (i % 10 == 3) {
        n->BeforeChange();
        n->flags |= kNodeOwnSpacing;
        n->spacing = 0.2f + static_cast<float>(i % 7) * 0.3f;
      }
  });
  Space();
  EXPECT_EQ(Fingerprint(), 14839482103017284291u) << "interpolated";
}

}  // namespace
