#pragma once

// Directed edges of a triangle mesh, each keyed by its two nodes (a << 32 | b, nodes 1..n), put
// in key order by their first node's count and a short insertion sort of each node's few edges:
// the order std::stable_sort by key gives, in time linear in the edges, and an edge is then
// found among its first node's entries alone.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace kv::meshkit {

class EdgeOrder {
public:
  /// Reorders `entries` stably by keyOf(entry), whose first node is at most `nodes`.
  template <class Entry, class KeyOf>
  void sort(std::vector<Entry>& entries, std::size_t nodes, KeyOf keyOf) {
    first_.assign(nodes + 2, 0);
    for (const Entry& e : entries) ++first_[static_cast<std::size_t>(keyOf(e) >> 32) + 1];
    for (std::size_t a = 1; a < first_.size(); ++a) first_[a] += first_[a - 1];
    std::vector<std::size_t> next(first_.begin(), first_.end() - 1);
    std::vector<Entry> sorted(entries.size());
    for (const Entry& e : entries) sorted[next[static_cast<std::size_t>(keyOf(e) >> 32)]++] = e;
    for (std::size_t a = 0; a + 1 < first_.size(); ++a)
      for (std::size_t i = first_[a] + 1; i < first_[a + 1]; ++i)
        for (std::size_t j = i; j > first_[a] && keyOf(sorted[j]) < keyOf(sorted[j - 1]); --j) std::swap(sorted[j], sorted[j - 1]);
    entries.swap(sorted);
  }
  /// The range [begin, end) of the sorted entries whose first node is a (none beyond the nodes).
  std::size_t begin(std::uint64_t a) const { return a + 1 < first_.size() ? first_[a] : 0; }
  std::size_t end(std::uint64_t a) const { return a + 1 < first_.size() ? first_[a + 1] : 0; }

private:
  std::vector<std::size_t> first_;
};

}  // namespace kv::meshkit
