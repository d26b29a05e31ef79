// Automatic spacing of ten thousand nodes in both modes: enough nodes that the neighbour
// step's grid walk and the factorisation's dense block (its placing, repacking and pair
// updates) all take part. The exact bits of every spacing must stay those recorded.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <memory>

#include "model/document/model_doc.h"
#include "model/edit/auto_spacing.h"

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
std::unique_ptr<CModelDocImpl> Scattered(int count, bool given) {
  auto doc = std::make_unique<CModelDocImpl>();
  doc->autoDelete = false;
  std::uint32_t state = 2024;
  auto next = [&] {
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(state >> 8) / 16777216.0f * 100.0f;
  };
  for (int i = 0; i < count; ++i) {
    maNode* n = doc->GetNodePool().Alloc();
    if (i % 5 == 0) {
      n->x = static_cast<float>((i / 5) % 45) * 2;
      n->y = static_cast<float>((i / 225) % 45) * 2;
    } else {
      n->x = next();
      n->y = next();
    }
    n->label = -1;
    if (given && i % 10 == 3) {
      n->flags |= kNodeOwnSpacing;
      n->spacing = 0.5f + static_cast<float>(i % 7) * 0.25f;
    }
  }
  doc->spacingOutOfDate = true;
  return doc;
}

TEST(AutoSpacingLargeTest, TenThousandNodesKeepTheirSpacingsInBothModes) {
  auto estimated = Scattered(10000, false);
  UpdateAutomaticSpacing(*estimated);
  EXPECT_EQ(Fingerprint(*estimated), 795148357978622990u) << "estimated";
  auto interpolated = Scattered(10000, true);
  UpdateAutomaticSpacing(*interpolated);
  EXPECT_EQ(Fingerprint(*interpolated), 16010280637403421607u) << "interpolated";
}

}  // namespace
