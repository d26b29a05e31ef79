// Automatic spacing of ten thousand nodes in both modes: enough nodes that the neighbour
// step's grid walk and the factorisation's dense block (its placing, repacking and pair
// updates) all take part. The exact bits of every spacing must stay those recorded.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "model/edit/auto_spacing.h"
#include "model/tests/document_fixture.h"

namespace {

using namespace ModelSpace;

// FNV-1a over the exact bits of every node's position and spacing, in pool order.
std::uint64_t Fingerprint(CModelDocImpl& doc) {
  std::uint64_t h = 1469598103934665603ull;
  auto mix = [&](float f) {
    const auto v = std::bit_cast<std::uint32_t>(f);
    for (int i = 0; i < 4; ++i) {
      h ^= (v >> (8 * i)) & 0xff;
      h *= 1099511628211ull;
    }
  };
  CMaNodePool::Cursor c;
  for (maNode* n = c.First(doc.GetNodePool()); n; n = c.Next()) {
    mix(n->x);
    mix(n->y);
    mix(n->spacing);
  }
  return h;
}

// Scattered nodes, every fifth on a unit grid (distance ties, collinear and cocircular
// neighbours); with `given`, every tenth keeps a spacing of its own.
class AutoSpacingLargeTest : public model_test::DocumentTest {
protected:
  void Scatter(int count, bool given) {
    std::uint32_t state = 2024;
    auto next = [&] {
      state = state * 1664525u + 1013904223u;
      return static_cast<float>(state >> 8) / 16777216.0f * 100.0f;
    };
    Run(1, [&] {
      for (int i = 0; i < count; ++i) {
        maNode* n = NewNode(0, 0);
        if (i % 5 == 0) {
          n->x = static_cast<float>((i / 5) % 45) * 2;
          n->y = static_cast<float>((i / 225) % 45) * 2;
        } else {
          n->x = next();
          n->y = next();
        }
        if (given && i % 10 == 3) {
          n->flags |= kNodeOwnSpacing;
          n->spacing = 0.5f + static_cast<float>(i % 7) * 0.25f;
        }
      }
    });
    doc->spacingOutOfDate = true;
    Run(2, [&] { UpdateAutomaticSpacing(*doc); });
  }
};

TEST_F(AutoSpacingLargeTest, TenThousandNodesKeepTheirSpacingsInBothModes) {
  Scatter(10000, false);
  EXPECT_EQ(Fingerprint(*doc), 795148357978622990u) << "estimated";
  Release();
  MakeDocument();
  Scatter(10000, true);
  EXPECT_EQ(Fingerprint(*doc), 16010280637403421607u) << "interpolated";
}

}  // namespace
