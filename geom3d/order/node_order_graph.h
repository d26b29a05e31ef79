#pragma once
// Exact minimum-degree elimination order with explicit fill. Nodes are filed by a cached
// degree key in an ordered list; a node re-filed keeps its place while its neighbours in the
// list still bracket the new key, else it goes behind every node of equal key. Callers number
// the nodes in the reverse of the order (the node eliminated last gets number 0).

#include <cstdint>
#include <memory>
#include <vector>

namespace kv::math {

class NodeOrderGraph {
public:
  /// How the neighbours are held; both give the same order. Bit rows suit graphs of a few
  /// thousand nodes, sorted lists any size; automatic picks by n.
  enum class Rows { automatic, sortedLists, bits };

  explicit NodeOrderGraph(std::uint64_t n, Rows rows = Rows::automatic);
  ~NodeOrderGraph();
  NodeOrderGraph(const NodeOrderGraph&) = delete;
  NodeOrderGraph& operator=(const NodeOrderGraph&) = delete;

  /// Links i and j (i != j, both below n); a link given twice counts once.
  void addEdge(std::uint64_t i, std::uint64_t j);
  /// The elimination order, first eliminated first; consumes the graph.
  std::vector<std::uint64_t> ordering();

  static constexpr std::uint64_t kEliminated = ~std::uint64_t{0};

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kv::math
