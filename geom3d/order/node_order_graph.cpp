#include "geom3d/order/node_order_graph.h"

#include <algorithm>
#include <bit>

// The processor's population count is picked at load time where the target has such clones.
#if defined(__x86_64__) && defined(__GNUC__)
#define KV_POPCOUNT_CLONES __attribute__((target_clones("popcnt", "default")))
#else
#define KV_POPCOUNT_CLONES
#endif

namespace kv::math {
namespace {

// Joins a clique into neighbour u's bit row (row |= clique, without u's own bit and v's) and
// counts the row. Built twice, with and without the processor's population count, the one
// used picked when the program loads: the counts are the same, the software one slower.
KV_POPCOUNT_CLONES std::uint64_t joinRow(std::uint64_t* row, const std::uint64_t* clique, std::uint64_t words,
                                           std::uint64_t uWord, std::uint64_t uBit, std::uint64_t vWord,
                                           std::uint64_t vBit) {
  std::uint64_t d = 0;
  for (std::uint64_t k = 0; k < words; ++k) {
    std::uint64_t x = row[k] | clique[k];
    if (k == uWord) x &= ~uBit;
    if (k == vWord) x &= ~vBit;
    row[k] = x;
    d += static_cast<std::uint64_t>(__builtin_popcountll(x));
  }
  return d;
}

KV_POPCOUNT_CLONES std::uint64_t countRow(const std::uint64_t* row, std::uint64_t words) {
  std::uint64_t d = 0;
  for (std::uint64_t k = 0; k < words; ++k) d += static_cast<std::uint64_t>(__builtin_popcountll(row[k]));
  return d;
}

}  // namespace

// The ordered list is an intrusive doubly linked list over the node indices, with index n as
// its header. Keys are degrees, below n, so each key has a bucket holding the first and last
// node of its run in the list, and a bit set of the keys whose run is not empty finds the run
// that follows a key. Eliminated nodes leave the list: their key is above every degree, so in
// an ordered list they would only ever trail it and never change where a live node is filed.
struct NodeOrderGraph::Impl {
  using Index = std::uint64_t;
  static constexpr Index kNone = ~Index{0};

  // Graphs up to this many nodes keep their neighbours as rows of bits: a clique join is then
  // a few word-wide ORs and popcounts instead of a merge of sorted lists.
  static constexpr Index kMaxBitRows = 4096;

  Impl(Index count, bool bitRows)
      : n(count), words(bitRows ? (count + 63) / 64 : 0), neighbours(words ? 0 : count), bits(count * words) {}

  Index n;
  Index words;                                 // per bit row; 0 when the lists are used
  std::vector<std::vector<Index>> neighbours;  // ascending, each once
  std::vector<std::uint64_t> bits;             // row i holds i's neighbours
  std::vector<Index> key, prev, next;          // size n + 1, the header last
  std::vector<Index> first, last;              // by key: the run of that key, kNone if empty
  std::vector<std::uint64_t> occupied;         // by key: bit set when its run is not empty
  std::vector<Index> merged;                   // scratch for the clique joins

  std::uint64_t* row(Index i) { return bits.data() + i * words; }
  Index degree(Index i) const {
    if (!words) return neighbours[i].size();
    return countRow(bits.data() + i * words, words);
  }

  void link(Index i, Index j) {
    if (words) {
      row(i)[j >> 6] |= std::uint64_t{1} << (j & 63);
      return;
    }
    std::vector<Index>& list = neighbours[i];
    const auto at = std::lower_bound(list.begin(), list.end(), j);
    if (at == list.end() || *at != j) list.insert(at, j);
  }

  void mark(Index k) { occupied[k >> 6] |= std::uint64_t{1} << (k & 63); }
  void unmark(Index k) { occupied[k >> 6] &= ~(std::uint64_t{1} << (k & 63)); }
  // The smallest key above k whose run is not empty, or kNone.
  Index runAbove(Index k) const {
    Index w = (k + 1) >> 6;
    if (w >= occupied.size()) return kNone;
    std::uint64_t bits = occupied[w] & (~std::uint64_t{0} << ((k + 1) & 63));
    while (bits == 0) {
      if (++w == occupied.size()) return kNone;
      bits = occupied[w];
    }
    return (w << 6) + static_cast<Index>(std::countr_zero(bits));
  }

  // Takes x out of the run of its key; x is still linked in the list.
  void leaveRun(Index x) {
    const Index k = key[x];
    if (first[k] == x && last[k] == x) {
      first[k] = last[k] = kNone;
      unmark(k);
    } else if (first[k] == x) {
      first[k] = next[x];
    } else if (last[k] == x) {
      last[k] = prev[x];
    }
  }
  void unlink(Index x) {
    next[prev[x]] = next[x];
    prev[next[x]] = prev[x];
  }
  void linkBefore(Index x, Index at) {
    prev[x] = prev[at];
    next[x] = at;
    next[prev[at]] = x;
    prev[at] = x;
  }

  // Re-files x under k: x stays where it is when its list neighbours still bracket k, else it
  // goes behind every node of key k.
  void refile(Index x, Index k) {
    const Index p = prev[x], q = next[x];
    const bool inPlace = (p == n || key[p] <= k) && (q == n || k <= key[q]);
    if (inPlace) {
      if (key[x] == k) return;
      leaveRun(x);
      key[x] = k;
      if (first[k] == kNone) {
        first[k] = last[k] = x;
        mark(k);
      } else if (q == first[k]) {
        first[k] = x;
      } else if (p == last[k]) {
        last[k] = x;
      }
      return;
    }
    leaveRun(x);
    unlink(x);
    key[x] = k;
    if (last[k] != kNone) {
      linkBefore(x, next[last[k]]);
      last[k] = x;
      return;
    }
    const Index above = runAbove(k);
    linkBefore(x, above == kNone ? n : first[above]);
    first[k] = last[k] = x;
    mark(k);
  }

  // Eliminating v joins its neighbours into a clique. Each neighbour is re-filed once, from the
  // largest index down, with its final degree: the insertions into a neighbour all come before
  // its own re-filing.
  void eliminateInBits(Index v, std::vector<std::uint64_t>& clique) {
    std::uint64_t* const own = row(v);
    std::copy(own, own + words, clique.begin());
    std::fill(own, own + words, 0);
    leaveRun(v);
    unlink(v);
    key[v] = kEliminated;
    const Index vWord = v >> 6;
    const std::uint64_t vBit = std::uint64_t{1} << (v & 63);
    for (Index w = words; w-- > 0;) {
      for (std::uint64_t left = clique[w]; left != 0;) {
        const int b = 63 - std::countl_zero(left);
        left &= ~(std::uint64_t{1} << b);
        const Index u = (w << 6) + static_cast<Index>(b);
        refile(u, joinRow(row(u), clique.data(), words, w, std::uint64_t{1} << b, vWord, vBit));
      }
    }
  }

  void eliminate(Index v, std::vector<Index>& clique) {
    clique.swap(neighbours[v]);
    neighbours[v].clear();
    leaveRun(v);
    unlink(v);
    key[v] = kEliminated;
    for (std::size_t c = clique.size(); c-- > 0;) {
      const Index u = clique[c];
      std::vector<Index>& list = neighbours[u];
      // The union of u's list and the clique, without u and v; both inputs are ascending. The
      // merge is branch-free: each step writes the smaller head and keeps it unless it is u or v.
      Index* out = merged.data();
      const Index* a = list.data();
      const Index* const aEnd = a + list.size();
      const Index* b = clique.data();
      const Index* const bEnd = b + clique.size();
      while (a != aEnd && b != bEnd) {
        const Index x = *a, y = *b;
        const Index w = x < y ? x : y;
        *out = w;
        out += (w != u) & (w != v);
        a += x <= y;
        b += y <= x;
      }
      for (; a != aEnd; ++a) {
        *out = *a;
        out += (*a != u) & (*a != v);
      }
      for (; b != bEnd; ++b) {
        *out = *b;
        out += (*b != u) & (*b != v);
      }
      list.assign(merged.data(), out);
      refile(u, list.size());
    }
  }

  std::vector<Index> ordering() {
    // Every node starts with key 0, in index order; each is then re-filed under its degree.
    key.assign(n + 1, 0);
    prev.resize(n + 1);
    next.resize(n + 1);
    for (Index i = 0; i <= n; ++i) {
      prev[i] = i == 0 ? n : i - 1;
      next[i] = i == n ? 0 : i + 1;
    }
    first.assign(n, kNone);
    last.assign(n, kNone);
    occupied.assign((n + 63) / 64, 0);
    if (n > 0) {
      first[0] = 0;
      last[0] = n - 1;
      mark(0);
    }
    for (Index i = 0; i < n; ++i) refile(i, degree(i));
    std::vector<Index> out;
    out.reserve(n);
    if (words) {
      std::vector<std::uint64_t> clique(words);
      while (next[n] != n) {
        const Index v = next[n];
        eliminateInBits(v, clique);
        out.push_back(v);
      }
      return out;
    }
    std::vector<Index> clique;
    // A union holds at most n - 1 nodes, plus u and v before they are dropped.
    merged.resize(n + 1);
    while (next[n] != n) {
      const Index v = next[n];
      eliminate(v, clique);
      out.push_back(v);
    }
    return out;
  }
};

NodeOrderGraph::NodeOrderGraph(std::uint64_t n, Rows rows)
    : impl_(std::make_unique<Impl>(n, rows == Rows::bits || (rows == Rows::automatic && n <= Impl::kMaxBitRows))) {}

NodeOrderGraph::~NodeOrderGraph() = default;

void NodeOrderGraph::addEdge(std::uint64_t i, std::uint64_t j) {
  impl_->link(i, j);
  impl_->link(j, i);
}

std::vector<std::uint64_t> NodeOrderGraph::ordering() { return impl_->ordering(); }

}  // namespace kv::math
