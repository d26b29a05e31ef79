#include "geom3d/order/node_order_graph.h"

#include <boost/multi_index/member.hpp>
#include <boost/multi_index/ordered_index.hpp>
#include <boost/multi_index/random_access_index.hpp>
#include <boost/multi_index_container.hpp>

#include <algorithm>
#include <iterator>

namespace kv::math {

namespace {
struct Record {
  std::uint64_t degree = 0;
  std::vector<std::uint64_t> neighbours;  // ascending, each once
};
namespace mi = boost::multi_index;
using Container = mi::multi_index_container<
    Record, mi::indexed_by<mi::random_access<>, mi::ordered_non_unique<mi::member<Record, std::uint64_t, &Record::degree>>>>;
}  // namespace

struct NodeOrderGraph::Impl {
  Container nodes;
  // The ordered index's modify is the re-filing rule: a node keeps its place when its list
  // neighbours still bracket the new key, else it goes behind every node of equal key.
  void refile(std::uint64_t i, std::uint64_t key, bool clear = false) {
    auto& byDegree = nodes.get<1>();
    auto it = nodes.project<1>(nodes.begin() + static_cast<std::ptrdiff_t>(i));
    byDegree.modify(it, [&](Record& r) {
      r.degree = key;
      if (clear) r.neighbours.clear();
    });
  }
  std::vector<std::uint64_t>& neighbours(std::uint64_t i) {
    // The neighbour lists are not keys, so changing them in place keeps the index sound.
    return const_cast<std::vector<std::uint64_t>&>(nodes[i].neighbours);
  }
  void link(std::uint64_t i, std::uint64_t j) {
    std::vector<std::uint64_t>& list = neighbours(i);
    const auto at = std::lower_bound(list.begin(), list.end(), j);
    if (at == list.end() || *at != j) list.insert(at, j);
  }
  // Eliminating v joins its neighbours into a clique. Each neighbour is re-filed once, from the
  // largest index down, with its final degree: the insertions into a neighbour all come before
  // its own re-filing.
  std::uint64_t eliminate(std::uint64_t v) {
    if (nodes[v].degree == kEliminated) return kEliminated;
    const std::vector<std::uint64_t> n = nodes[v].neighbours;
    refile(v, kEliminated, true);
    std::vector<std::uint64_t> joined;
    for (std::size_t k = n.size(); k-- > 0;) {
      const std::uint64_t u = n[k];
      std::vector<std::uint64_t>& list = neighbours(u);
      joined.clear();
      joined.reserve(list.size() + n.size());
      std::set_union(list.begin(), list.end(), n.begin(), n.end(), std::back_inserter(joined));
      joined.erase(std::remove_if(joined.begin(), joined.end(), [&](std::uint64_t w) { return w == u || w == v; }), joined.end());
      list.swap(joined);
      refile(u, list.size());
    }
    return v;
  }
};

NodeOrderGraph::NodeOrderGraph(std::uint64_t n) : impl_(std::make_unique<Impl>()) {
  for (std::uint64_t i = 0; i < n; ++i) impl_->nodes.push_back(Record{});
}

NodeOrderGraph::~NodeOrderGraph() = default;

void NodeOrderGraph::addEdge(std::uint64_t i, std::uint64_t j) {
  impl_->link(i, j);
  impl_->link(j, i);
}

std::vector<std::uint64_t> NodeOrderGraph::ordering() {
  const std::uint64_t n = impl_->nodes.size();
  for (std::uint64_t i = 0; i < n; ++i) impl_->refile(i, impl_->nodes[i].neighbours.size());
  std::vector<std::uint64_t> out;
  out.reserve(n);
  auto& byDegree = impl_->nodes.get<1>();
  while (!byDegree.empty()) {
    auto head = impl_->nodes.project<0>(byDegree.begin());
    const std::uint64_t index = static_cast<std::uint64_t>(head - impl_->nodes.begin());
    const std::uint64_t v = impl_->eliminate(index);
    if (v == kEliminated) break;
    out.push_back(v);
  }
  return out;
}

}  // namespace kv::math
