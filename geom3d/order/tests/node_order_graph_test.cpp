// The minimum-degree order with its tie-break by re-filing.

#include "geom3d/order/node_order_graph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <utility>
#include <vector>

namespace kv::math {
namespace {

// The expected orders fix the tie-break as well as the degrees. In the path of 3, nodes 0 and 2
// have one link each, yet 2 goes first: the way the links re-filed the nodes settles the tie, not
// the node number. The case with links given twice is that same path and must give the same order,
// also for the link repeated as 1, 0.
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
  for (const auto rows : {NodeOrderGraph::Rows::automatic, NodeOrderGraph::Rows::sortedLists, NodeOrderGraph::Rows::bits})
    for (const auto& c : cases) {
      // ordering() consumes the graph, so each case and each kind of rows needs a graph of its
      // own.
      NodeOrderGraph g(c.n, rows);
      for (const auto& [i, j] : c.links) g.addEdge(i, j);
      EXPECT_EQ(g.ordering(), c.expected) << c.name << " rows " << static_cast<int>(rows);
    }
}

TEST(NodeOrderGraph, EveryIndexOnceOnALargerGraph) {
  const std::uint64_t n = 200;
  NodeOrderGraph g(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    g.addEdge(i, (i + 1) % n);
    // addEdge requires i != j, so a node that 7i + 3 maps to itself would take i + 2 instead. For
    // i = 33 both links lead to 34 (234 mod 200), so a repeated link occurs here too.
    g.addEdge(i, (i * 7 + 3) % n == i ? (i + 2) % n : (i * 7 + 3) % n);
  }
  std::vector<std::uint64_t> order = g.ordering();
  // A wrong size must stop the test here, since the loop below indexes the vector up to n - 1.
  ASSERT_EQ(order.size(), n);
  std::sort(order.begin(), order.end());
  for (std::uint64_t i = 0; i < n; ++i) EXPECT_EQ(order[i], i);
}

// Lattices cut into tetrahedra, with shuffled labels and some links given twice, fill in much as
// meshes do; the two neighbour stores must agree on every step of the order, bit rows asked for
// past the size the automatic choice gives them to (4 352 nodes) too.
TEST(NodeOrderGraph, BitRowsAndSortedListsGiveTheSameOrder) {
  std::mt19937_64 rng(7);
  const int sizes[][3] = {{2, 3, 4}, {4, 4, 5}, {5, 6, 7}, {7, 7, 8}, {9, 10, 11}, {16, 16, 17}};
  for (const auto& size : sizes) {
    const int a = size[0], b = size[1], c = size[2];
    const std::uint64_t n = static_cast<std::uint64_t>(a) * b * c;
    std::vector<std::uint64_t> label(n);
    std::iota(label.begin(), label.end(), 0);
    std::shuffle(label.begin(), label.end(), rng);
    // Lattice position to shuffled label. In the 2 x 3 x 4 lattice, (1, 2, 3) has flat index (1 *
    // 3 + 2) * 4 + 3 = 23, the last one.
    const auto at = [&](int i, int j, int k) { return label[static_cast<std::size_t>((i * b + j) * c + k)]; };
    std::vector<std::pair<std::uint64_t, std::uint64_t>> links;
    // Three cell edges, three face diagonals and the body diagonal. The steps never go backwards,
    // so a link arises once, before the repeats added on purpose.
    const int steps[][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}};
    for (int i = 0; i < a; ++i)
      for (int j = 0; j < b; ++j)
        for (int k = 0; k < c; ++k)
          for (const auto& s : steps)
            if (i + s[0] < a && j + s[1] < b && k + s[2] < c) {
              links.emplace_back(at(i, j, k), at(i + s[0], j + s[1], k + s[2]));
              if (rng() % 3 == 0) links.emplace_back(links.back().second, links.back().first);
            }
    std::shuffle(links.begin(), links.end(), rng);
    NodeOrderGraph lists(n, NodeOrderGraph::Rows::sortedLists), bits(n, NodeOrderGraph::Rows::bits);
    // Both graphs must get the links in the same sequence, because ties depend on how the nodes
    // were re-filed.
    for (const auto& [i, j] : links) {
      lists.addEdge(i, j);
      bits.addEdge(i, j);
    }
    const std::vector<std::uint64_t> order = lists.ordering();
    EXPECT_EQ(bits.ordering(), order) << n << " nodes";
    // Agreement alone would not show a node missing from both orders, so the order is also checked
    // to be a permutation.
    std::vector<std::uint64_t> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::uint64_t> all(n);
    std::iota(all.begin(), all.end(), 0);
    EXPECT_EQ(sorted, all) << n << " nodes";
  }
}

}  // namespace
}  // namespace kv::math
