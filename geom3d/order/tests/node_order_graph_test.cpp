// The minimum-degree order with its tie-break by re-filing.

#include "geom3d/order/node_order_graph.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace kv::math {
namespace {

TEST(NodeOrderGraph, OrdersOfSmallGraphs) {
  using Order = std::vector<std::uint64_t>;
  struct Case {
    const char* name;
    std::uint64_t n;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> links;
    Order expected;
  } cases[] = {
      {"empty", 0, {}, {}},
      {"no links", 4, {}, {0, 1, 2, 3}},
      {"path of 3", 3, {{0, 1}, {1, 2}}, {2, 0, 1}},
      {"path of 5", 5, {{0, 1}, {1, 2}, {2, 3}, {3, 4}}, {4, 0, 3, 1, 2}},
      {"star", 4, {{0, 1}, {0, 2}, {0, 3}}, {3, 1, 2, 0}},
      {"clique of 4", 4, {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}}, {3, 2, 1, 0}},
      {"clique of 5", 5, {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}}, {4, 3, 2, 1, 0}},
      {"links given twice", 3, {{0, 1}, {1, 0}, {1, 2}, {1, 2}}, {2, 0, 1}},
  };
  for (const auto& c : cases) {
    NodeOrderGraph g(c.n);
    for (const auto& [i, j] : c.links) g.addEdge(i, j);
    EXPECT_EQ(g.ordering(), c.expected) << c.name;
  }
}

TEST(NodeOrderGraph, EveryIndexOnceOnALargerGraph) {
  const std::uint64_t n = 200;
  NodeOrderGraph g(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    g.addEdge(i, (i + 1) % n);
    g.addEdge(i, (i * 7 + 3) % n == i ? (i + 2) % n : (i * 7 + 3) % n);
  }
  std::vector<std::uint64_t> order = g.ordering();
  ASSERT_EQ(order.size(), n);
  std::sort(order.begin(), order.end());
  for (std::uint64_t i = 0; i < n; ++i) EXPECT_EQ(order[i], i);
}

}  // namespace
}  // namespace kv::math
