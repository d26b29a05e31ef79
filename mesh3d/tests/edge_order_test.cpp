#include "mesh3d/meshkit/edge_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

using kv::meshkit::EdgeOrder;
using Entry = std::pair<std::uint64_t, int>;  // key, position given

std::uint64_t key(std::uint64_t a, std::uint64_t b) { return a << 32 | b; }

// Keys drawn over a few nodes (so that equal keys and nodes without edges occur), sorted
// against std::stable_sort: the same entries in the same order, equal keys in the order given,
// and each first node's range holding exactly its entries.
TEST(EdgeOrder, SortsAsStableSortAndRangesHoldEachNodesEdges) {
  struct Case {
    const char* name;
    std::size_t nodes;
    std::size_t count;
  };
  const std::vector<Case> cases{{"empty", 5, 0}, {"one", 1, 1}, {"many duplicates", 3, 200}, {"sparse", 400, 50}, {"mesh-like", 1000, 6000}};
  unsigned seed = 7;
  auto next = [&](std::size_t below) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<std::uint64_t>((seed >> 8) % below);
  };
  for (const Case& c : cases) {
    std::vector<Entry> entries;
    for (std::size_t i = 0; i < c.count; ++i) entries.emplace_back(key(1 + next(c.nodes), 1 + next(c.nodes)), static_cast<int>(i));
    std::vector<Entry> expected = entries;
    std::stable_sort(expected.begin(), expected.end(), [](const Entry& x, const Entry& y) { return x.first < y.first; });
    EdgeOrder order;
    order.sort(entries, c.nodes, [](const Entry& e) { return e.first; });
    EXPECT_EQ(entries, expected) << c.name;
    std::size_t covered = 0;
    for (std::uint64_t a = 0; a <= c.nodes + 1; ++a) {
      for (std::size_t i = order.begin(a); i < order.end(a); ++i) EXPECT_EQ(entries[i].first >> 32, a) << c.name;
      covered += order.end(a) - order.begin(a);
    }
    EXPECT_EQ(covered, entries.size()) << c.name;
    EXPECT_EQ(order.begin(c.nodes + 5), order.end(c.nodes + 5)) << c.name << ": a node beyond the count has no edges";
  }
}

}  // namespace
