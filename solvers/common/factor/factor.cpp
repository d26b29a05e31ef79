#include "solvers/common/factor/factor.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include <functional>
#include <memory>
#include <mutex>

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include "platform/base/services/background_release.h"
#include "solvers/common/mesh/solver_message.h"

namespace SolverSpace {

namespace {

[[noreturn]] void Corrupt(const char* place, const char* what) { throw SolverMessage(kMsgCorruptMesh, place, what); }

/// Minimum over positions with "first position at or after `from` whose key is at most m".
class MinTree {
public:
  explicit MinTree(std::size_t n) : size_(1) {
    while (size_ < n) size_ <<= 1;
    tree_.assign(2 * size_, kNone);
  }
  static constexpr std::int32_t kNone = std::numeric_limits<std::int32_t>::max();
  void Set(std::size_t i, std::int32_t key) {
    std::size_t p = i + size_;
    tree_[p] = key;
    for (p >>= 1; p; p >>= 1) tree_[p] = std::min(tree_[2 * p], tree_[2 * p + 1]);
  }
  std::int32_t Min() const { return tree_[1]; }
  /// First position >= from with key <= m, or -1.
  std::int64_t FirstAtMost(std::size_t from, std::int32_t m) const {
    if (from >= size_) return -1;
    // Walk up from the leaf, then down into the first qualifying subtree.
    std::size_t p = from + size_;
    if (tree_[p] <= m) return static_cast<std::int64_t>(from);
    while (true) {
      // Move to the next subtree to the right.
      while (p & 1) {
        p >>= 1;
        if (p == 0) return -1;
      }
      ++p;
      if (tree_[p] <= m) break;
    }
    while (p < size_) p = tree_[2 * p] <= m ? 2 * p : 2 * p + 1;
    return static_cast<std::int64_t>(p - size_);
  }

private:
  std::size_t size_;
  std::vector<std::int32_t> tree_;
};

/// The adjacency lists of a graph in one array: every list has a stretch of its own, and a list
/// that outgrows its stretch moves to a larger one at the end. A system of many small nodes
/// then costs a few allocations instead of one per node (and one more per growth), which the
/// background factorisations made on every thread at once.
template <class Entry>
class AdjacencyLists {
public:
  explicit AdjacencyLists(std::size_t n) : lists_(n) {}

  /// Stretches of the given sizes, laid out in list order (for lists that are still empty).
  template <class Size>
  void ReserveEach(Size&& capacity) {
    std::size_t total = pool_.size();
    for (std::size_t i = 0; i < lists_.size(); ++i) total += capacity(i);
    // Room for some of the stretches to move on growing, without copying the whole pool.
    pool_.reserve(total + total / 4);
    for (std::size_t i = 0; i < lists_.size(); ++i) Move(i, capacity(i));
  }
  const Entry* begin(std::size_t i) const { return pool_.data() + lists_[i].start; }
  const Entry* end(std::size_t i) const { return begin(i) + lists_[i].size; }
  Entry* begin(std::size_t i) { return pool_.data() + lists_[i].start; }
  std::size_t size(std::size_t i) const { return lists_[i].size; }
  void push_back(std::size_t i, const Entry& e) {
    List& l = lists_[i];
    if (l.size == l.capacity) Move(i, std::max<std::uint32_t>(4, 2 * l.capacity));
    pool_[lists_[i].start + lists_[i].size++] = e;
  }
  void pop_back(std::size_t i) { --lists_[i].size; }
  void clear(std::size_t i) { lists_[i].size = 0; }

private:
  struct List {
    std::size_t start = 0;
    std::uint32_t size = 0, capacity = 0;
  };
  /// List i into a new stretch of the given capacity at the end of the pool.
  void Move(std::size_t i, std::size_t capacity) {
    const std::size_t start = pool_.size();
    pool_.resize(start + capacity);
    List& l = lists_[i];
    std::copy(pool_.begin() + static_cast<std::ptrdiff_t>(l.start), pool_.begin() + static_cast<std::ptrdiff_t>(l.start + l.size),
              pool_.begin() + static_cast<std::ptrdiff_t>(start));
    l.start = start;
    l.capacity = static_cast<std::uint32_t>(capacity);
  }
  std::vector<List> lists_;
  std::vector<Entry> pool_;
};

/// A split of a nested-dissection order, by positions: [begin, upper) its lower half,
/// [upper, separator) its upper half, [separator, end) the separator; the halves' own splits
/// where they were recorded.
struct OrderPart {
  std::int32_t begin = 0, upper = 0, separator = 0, end = 0;
  std::unique_ptr<OrderPart> lowerPart, upperPart;
};

/// Explicit elimination of a sparse symmetric system given by its diagonal and couplings:
/// minimum-degree sweeps in list order, absorption of the pivot's indistinguishable
/// neighbours, fill-ins kept as new couplings. Every coupling is one value shared by the two
/// adjacency entries that name it.
class Eliminator {
public:
  Eliminator(std::int32_t n, bool numeric) : n_(n), numeric_(numeric), adj_(static_cast<std::size_t>(n)), mark_(n, -1),
                                             eliminated_(n, 0),
                                             index_(static_cast<std::size_t>(n), Indexed{0, -1}), tree_(static_cast<std::size_t>(n)) {
    if (numeric_) diag_.assign(static_cast<std::size_t>(n), 0.0);
  }

  void SetDiagonal(std::int32_t i, double d) { diag_[static_cast<std::size_t>(i)] = d; }
  /// Room for every node's couplings and some fill (count(i) entries for node i), before the
  /// first coupling, so that the lists are not moved step by step as they grow.
  template <class Count>
  void ReserveEach(Count&& count) { adj_.ReserveEach(std::forward<Count>(count)); }
  void AddCoupling(std::int32_t i, std::int32_t j, double v) {
    const std::int32_t id = NewValue(v);
    adj_.push_back(static_cast<std::size_t>(i), {j, id});
    adj_.push_back(static_cast<std::size_t>(j), {i, id});
  }

  /// Runs the elimination; fills order (position -> node), inverse pivots and rows.
  void Run(const char* place) {
    place_ = place;
    for (std::int32_t i = 0; i < n_; ++i) tree_.Set(static_cast<std::size_t>(i), Degree(i));
    order_.reserve(static_cast<std::size_t>(n_));
    rowStart_.reserve(static_cast<std::size_t>(n_) + 1);
    rowStart_.push_back(0);
    while (static_cast<std::int32_t>(order_.size()) < n_) {
      const std::int32_t m = tree_.Min();
      std::int64_t at = tree_.FirstAtMost(0, m);
      while (at >= 0) {
        EliminateWithAbsorption(static_cast<std::int32_t>(at));
        at = tree_.FirstAtMost(static_cast<std::size_t>(at) + 1, m);
      }
    }
  }

  /// Eliminates in a given order (position -> node) by an up-looking LDL^T over the graph's
  /// elimination tree: the same factor as Run's explicit elimination would give in that order,
  /// at a fraction of its bookkeeping. The graph is left as it was. With the order's splits
  /// (a dissection's tree), the two halves of each split are factored side by side, then its
  /// separator: the same factor bit for bit.
  void RunInOrder(const std::vector<std::int32_t>& order, const char* place, const OrderPart* parts = nullptr);

  struct Entry {
    std::int32_t node;
    std::int32_t value;
  };
  /// A node's neighbours, valid until the next coupling is added.
  std::span<const Entry> Neighbours(std::int32_t i) const {
    return {adj_.begin(static_cast<std::size_t>(i)), adj_.size(static_cast<std::size_t>(i))};
  }
  std::int32_t Size() const { return n_; }

  std::vector<std::int32_t> order_;      // position -> node
  std::vector<double> inversePivot_;     // by position
  std::vector<std::int32_t> rowStart_;   // by position
  std::vector<std::int32_t> rowNode_;    // target node (converted to positions by the caller)
  std::vector<std::int32_t> rowTarget_;  // target position instead (RunInOrder), rowNode_ empty
  std::vector<double> rowValue_;

private:

  std::int32_t Degree(std::int32_t i) const { return static_cast<std::int32_t>(adj_.size(static_cast<std::size_t>(i))); }

  std::int32_t NewValue(double v) {
    if (!freeValues_.empty()) {
      const std::int32_t id = freeValues_.back();
      freeValues_.pop_back();
      values_[static_cast<std::size_t>(id)] = v;
      return id;
    }
    values_.push_back(v);
    return static_cast<std::int32_t>(values_.size() - 1);
  }

  void EliminateWithAbsorption(std::int32_t p) {
    // Neighbourhood marks and absorbable neighbours (all their neighbours are p or p's neighbours).
    ++stamp_;
    const std::span<const Entry> np = Neighbours(p);
    for (const Entry& e : np) mark_[static_cast<std::size_t>(e.node)] = stamp_;
    absorb_.clear();
    for (const Entry& e : np) {
      bool all = true;
      for (const Entry& f : Neighbours(e.node)) {
        if (f.node != p && mark_[static_cast<std::size_t>(f.node)] != stamp_) {
          all = false;
          break;
        }
      }
      if (all) absorb_.push_back(e.node);
    }
    Eliminate(p);
    // The absorbable neighbours form a clique with no outside neighbours: eliminated at once,
    // the last of the pivot's ring first.
    for (auto it = absorb_.rbegin(); it != absorb_.rend(); ++it)
      if (!eliminated_[static_cast<std::size_t>(*it)]) Eliminate(*it);
  }

  void Eliminate(std::int32_t p) {
    const std::size_t ps = static_cast<std::size_t>(p);
    double inv = 0;
    if (numeric_) {
      const double a = diag_[ps];
      if (!(a > 0) || !std::isfinite(a))
        throw SolverMessage(kMsgBadPivot, place_, "pivot " + std::to_string(a) + " at elimination step " + std::to_string(order_.size()));
      inv = 1.0 / a;
    }
    // Take the pivot's neighbour list out (it is not touched by the updates below, which may
    // move the other lists).
    std::vector<Entry>& nb = pivotList_;
    const std::span<const Entry> taken = Neighbours(p);
    nb.assign(taken.begin(), taken.end());
    adj_.clear(ps);
    const std::size_t d = nb.size();
    lvals_.resize(d);
    cvals_.resize(d);
    for (std::size_t i = 0; i < d; ++i) {
      cvals_[i] = numeric_ ? values_[static_cast<std::size_t>(nb[i].value)] : 0.0;
      lvals_[i] = cvals_[i] * inv;
    }
    for (std::size_t i = 0; i < d; ++i) {
      const std::int32_t n = nb[i].node;
      const std::size_t ns = static_cast<std::size_t>(n);
      // Index n's list under a fresh stamp (no clearing afterwards) and drop the pivot from it.
      const std::int32_t stamp = ++indexStamp_;
      Entry* an = adj_.begin(ns);
      const std::size_t size = adj_.size(ns);
      std::size_t pivotAt = size;
      for (std::size_t k = 0; k < size; ++k) {
        const Entry& e = an[k];
        index_[static_cast<std::size_t>(e.node)] = {stamp, e.value};
        if (e.node == p) pivotAt = k;
      }
      if (pivotAt < size) {
        an[pivotAt] = an[size - 1];
        adj_.pop_back(ns);
      }
      if (numeric_) diag_[static_cast<std::size_t>(n)] -= lvals_[i] * cvals_[i];
      for (std::size_t j = i + 1; j < d; ++j) {
        const std::int32_t r = nb[j].node;
        const Indexed x = index_[static_cast<std::size_t>(r)];
        if (x.stamp == stamp) {
          if (numeric_) values_[static_cast<std::size_t>(x.value)] -= lvals_[i] * cvals_[j];
        } else {
          const std::int32_t nid = NewValue(numeric_ ? -(cvals_[j] * lvals_[i]) : 0.0);
          adj_.push_back(ns, {r, nid});
          adj_.push_back(static_cast<std::size_t>(r), {n, nid});
        }
      }
    }
    for (const Entry& e : nb) freeValues_.push_back(e.value);
    // Rows, bookkeeping, new degrees.
    for (std::size_t i = 0; i < d; ++i) {
      rowNode_.push_back(nb[i].node);
      rowValue_.push_back(lvals_[i]);
    }
    rowStart_.push_back(static_cast<std::int32_t>(rowNode_.size()));
    order_.push_back(p);
    inversePivot_.push_back(inv);
    eliminated_[ps] = 1;
    tree_.Set(ps, MinTree::kNone);
    for (const Entry& e : nb) tree_.Set(static_cast<std::size_t>(e.node), Degree(e.node));
  }

  std::int32_t n_;
  bool numeric_;
  const char* place_ = "";
  AdjacencyLists<Entry> adj_;
  std::vector<Entry> pivotList_;
  std::vector<double> values_;
  std::vector<std::int32_t> freeValues_;
  std::vector<double> diag_;
  std::vector<std::int32_t> mark_;
  std::vector<char> eliminated_;
  std::vector<std::int32_t> absorb_;
  std::vector<double> lvals_, cvals_;
  struct Indexed {
    std::int32_t stamp;
    std::int32_t value;
  };
  std::vector<Indexed> index_;   // node -> coupling id, valid under the current stamp
  std::int32_t indexStamp_ = 0;
  std::int32_t stamp_ = 0;
  MinTree tree_;
};

/// The rows [begin, end) of an order's part: those of its recorded splits' halves side by
/// side, then those of the separator; a part without a record in one go. rows(from, b, e)
/// takes the rows [b, e), whose subtrees lie in [from, e). Returns false when a part's rows
/// stopped early (rows returned false), and then leaves out the separators above it.
template <class Rows>
bool ForEachPartRows(const OrderPart* part, std::int32_t begin, std::int32_t end, const Rows& rows) {
  if (!part) return rows(begin, begin, end);
  bool lower = true, upper = true;
  tbb::parallel_invoke([&] { lower = ForEachPartRows(part->lowerPart.get(), part->begin, part->upper, rows); },
                       [&] { upper = ForEachPartRows(part->upperPart.get(), part->upper, part->separator, rows); });
  return lower && upper && rows(part->begin, part->separator, part->end);
}

void Eliminator::RunInOrder(const std::vector<std::int32_t>& order, const char* place, const OrderPart* parts) {
  const std::size_t n = static_cast<std::size_t>(n_);
  if (order.size() != n) Corrupt(place, "elimination order");
  if (parts && (parts->begin != 0 || parts->end != n_)) Corrupt(place, "elimination order parts");
  std::vector<std::int32_t> position(n, -1);
  for (std::size_t k = 0; k < n; ++k) {
    const std::int32_t v = order[k];
    if (v < 0 || static_cast<std::size_t>(v) >= n || position[static_cast<std::size_t>(v)] >= 0) Corrupt(place, "elimination order");
    position[static_cast<std::size_t>(v)] = static_cast<std::int32_t>(k);
  }
  // Column k of the permuted upper triangle: the couplings of order[k] to earlier positions.
  std::vector<std::int32_t> upStart(n + 1, 0), upRow;
  std::vector<double> upValue;
  const auto earlier = [&](std::size_t k, auto&& fn) {
    for (const Entry& e : Neighbours(order[k])) {
      const std::int32_t j = position[static_cast<std::size_t>(e.node)];
      if (j < static_cast<std::int32_t>(k)) fn(j, e.value);
    }
  };
  if (parts) {
    // Counted, then filled, column by column side by side.
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 4096), [&](const tbb::blocked_range<std::size_t>& r) {
      for (std::size_t k = r.begin(); k < r.end(); ++k) {
        std::int32_t c = 0;
        earlier(k, [&c](std::int32_t, std::int32_t) { ++c; });
        upStart[k + 1] = c;
      }
    });
    for (std::size_t k = 0; k < n; ++k) upStart[k + 1] += upStart[k];
    upRow.resize(static_cast<std::size_t>(upStart[n]));
    upValue.resize(upRow.size());
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 4096), [&](const tbb::blocked_range<std::size_t>& r) {
      for (std::size_t k = r.begin(); k < r.end(); ++k) {
        std::size_t at = static_cast<std::size_t>(upStart[k]);
        earlier(k, [&](std::int32_t j, std::int32_t value) {
          upRow[at] = j;
          upValue[at++] = numeric_ ? values_[static_cast<std::size_t>(value)] : 0.0;
        });
      }
    });
  } else {
    // Every coupling is in two lists and earlier at one of its ends at most: half the entries.
    std::size_t total = 0;
    for (std::size_t i = 0; i < n; ++i) total += adj_.size(i);
    upRow.resize(total / 2);
    upValue.resize(total / 2);
    std::int32_t* row = upRow.data();
    double* value = upValue.data();
    std::size_t at = 0;
    for (std::size_t k = 0; k < n; ++k) {
      earlier(k, [&](std::int32_t j, std::int32_t id) {
        row[at] = j;
        value[at++] = numeric_ ? values_[static_cast<std::size_t>(id)] : 0.0;
      });
      upStart[k + 1] = static_cast<std::int32_t>(at);
    }
    upRow.resize(at);
    upValue.resize(at);
  }
  // Elimination tree and the entry count of every column of L. A row reaches only rows of its
  // own subtree, which for a split's half lie in that half.
  std::vector<std::int32_t> parent(n, -1), flag(n, -1), count(n, 0);
  const auto countRows = [&](std::int32_t, std::int32_t begin, std::int32_t end) {
    for (std::size_t k = static_cast<std::size_t>(begin); k < static_cast<std::size_t>(end); ++k) {
      flag[k] = static_cast<std::int32_t>(k);
      for (std::int32_t p = upStart[k]; p < upStart[k + 1]; ++p)
        for (std::int32_t i = upRow[static_cast<std::size_t>(p)]; flag[static_cast<std::size_t>(i)] != static_cast<std::int32_t>(k);
             i = parent[static_cast<std::size_t>(i)]) {
          if (parent[static_cast<std::size_t>(i)] == -1) parent[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(k);
          ++count[static_cast<std::size_t>(i)];
          flag[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(k);
        }
    }
    return true;
  };
  ForEachPartRows(parts, 0, n_, countRows);
  rowStart_.assign(n + 1, 0);
  for (std::size_t k = 0; k < n; ++k) rowStart_[k + 1] = rowStart_[k] + count[k];
  const std::size_t entries = static_cast<std::size_t>(rowStart_[n]);
  std::vector<std::int32_t>& target = rowTarget_;
  target.assign(entries, 0);
  rowValue_.assign(entries, 0.0);
  inversePivot_.assign(n, 0.0);
  std::vector<double> y(n, 0.0);
  std::vector<std::int32_t> filled(n, 0);
  // The first row with a bad pivot: every row before it is the serial one's, so the smallest
  // one found is the serial elimination's first.
  std::mutex failureMutex;
  std::size_t failedAt = n;
  double failedPivot = 0;
  // Row k of L from the columns of the earlier rows in its pattern (found by walking the tree
  // from each coupling, the walks put in topological order). A row's pattern, its updates and
  // the rows it appends to lie in its subtree; appends to a row come from its ancestors, one
  // chain taken bottom-up.
  const auto factorRows = [&](std::int32_t from, std::int32_t begin, std::int32_t end) {
    // A row's pattern has at most the rows of its subtree before it: this task's own stack.
    const std::size_t room = static_cast<std::size_t>(end - from);
    std::vector<std::int32_t> own(room);
    std::int32_t* pattern = own.data();
    for (std::size_t k = static_cast<std::size_t>(begin); k < static_cast<std::size_t>(end); ++k) {
      std::size_t top = room;
      flag[k] = static_cast<std::int32_t>(k);
      y[k] = numeric_ ? diag_[static_cast<std::size_t>(order[k])] : 0.0;
      for (std::int32_t p = upStart[k]; p < upStart[k + 1]; ++p) {
        std::int32_t i = upRow[static_cast<std::size_t>(p)];
        y[static_cast<std::size_t>(i)] += upValue[static_cast<std::size_t>(p)];
        std::size_t len = 0;
        for (; flag[static_cast<std::size_t>(i)] != static_cast<std::int32_t>(k); i = parent[static_cast<std::size_t>(i)]) {
          pattern[len++] = i;
          flag[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(k);
        }
        while (len > 0) pattern[--top] = pattern[--len];
      }
      double d = y[k];
      y[k] = 0;
      for (std::size_t t = top; t < room; ++t) {
        const std::size_t i = static_cast<std::size_t>(pattern[t]);
        const double yi = y[i];
        y[i] = 0;
        const std::int32_t rb = rowStart_[i], re = rb + filled[i];
        // Four entries at a time: a row's targets differ, so their updates are independent.
        const std::int32_t* rt = target.data();
        const double* rv = rowValue_.data();
        double* yv = y.data();
        std::int32_t p = rb;
        for (; p + 4 <= re; p += 4) {
          const std::size_t t0 = static_cast<std::size_t>(rt[p]), t1 = static_cast<std::size_t>(rt[p + 1]);
          const std::size_t t2 = static_cast<std::size_t>(rt[p + 2]), t3 = static_cast<std::size_t>(rt[p + 3]);
          const double u0 = yv[t0] - rv[p] * yi, u1 = yv[t1] - rv[p + 1] * yi;
          const double u2 = yv[t2] - rv[p + 2] * yi, u3 = yv[t3] - rv[p + 3] * yi;
          yv[t0] = u0, yv[t1] = u1, yv[t2] = u2, yv[t3] = u3;
        }
        for (; p < re; ++p) yv[static_cast<std::size_t>(rt[p])] -= rv[p] * yi;
        const double l = yi * inversePivot_[i];
        d -= l * yi;
        target[static_cast<std::size_t>(re)] = static_cast<std::int32_t>(k);
        rowValue_[static_cast<std::size_t>(re)] = l;
        ++filled[i];
      }
      double inv = 0;
      if (numeric_) {
        if (!(d > 0) || !std::isfinite(d)) {
          const std::lock_guard<std::mutex> lock(failureMutex);
          if (k < failedAt) failedAt = k, failedPivot = d;
          return false;
        }
        inv = 1.0 / d;
      }
      inversePivot_[k] = inv;
    }
    return true;
  };
  if (!ForEachPartRows(parts, 0, n_, factorRows))
    throw SolverMessage(kMsgBadPivot, place, "pivot " + std::to_string(failedPivot) + " at elimination step " + std::to_string(failedAt));
  order_ = order;
  rowNode_.clear();
}

/// Nested dissection of a mesh graph by its node positions: a part is split at the median of
/// its longer extent (ties by list index, so the order depends on the mesh alone), the nodes of
/// one half that touch the other form the separator, and the halves are ordered before it.
/// Small parts keep their list order.
class Dissection {
public:
  Dissection(const Eliminator& el, std::vector<float> x, std::vector<float> y)
      : x_(std::move(x)), y_(std::move(y)), part_(static_cast<std::size_t>(el.Size()), 0) {
    // The neighbours alone, in one array: every split reads the lists of all its nodes.
    const std::size_t n = static_cast<std::size_t>(el.Size());
    adjacencyStart_.resize(n + 1);
    adjacencyStart_[0] = 0;
    for (std::size_t i = 0; i < n; ++i) adjacencyStart_[i + 1] = adjacencyStart_[i] + el.Neighbours(static_cast<std::int32_t>(i)).size();
    adjacency_.resize(adjacencyStart_[n]);
    for (std::size_t i = 0; i < n; ++i) {
      std::int32_t* to = adjacency_.data() + adjacencyStart_[i];
      for (const Eliminator::Entry& e : el.Neighbours(static_cast<std::int32_t>(i))) *to++ = e.node;
    }
  }

  std::vector<std::int32_t> Order() {
    Start();
    Split(0, order_.size(), nullptr);
    return std::move(order_);
  }

  /// Order(), and the splits of parts from `parallelRows` nodes on as a tree, whose halves
  /// were split side by side: the nodes of a split's two halves do not touch, and a node's
  /// neighbours outside its part lie in the separators before it, which no longer change. The
  /// part labels differ from Order()'s, but a label is only ever compared with the two just
  /// given, so the order is the same.
  std::vector<std::int32_t> Order(std::int32_t parallelRows, std::unique_ptr<OrderPart>& tree) {
    Start();
    parallelRows_ = std::max<std::size_t>(kLeaf + 1, static_cast<std::size_t>(parallelRows));
    Split(0, order_.size(), &tree);
    return std::move(order_);
  }

private:
  static constexpr std::size_t kLeaf = 8;

  /// Every node in list order; the scratch arrays by position.
  void Start() {
    order_.resize(part_.size());
    for (std::size_t i = 0; i < order_.size(); ++i) order_[i] = static_cast<std::int32_t>(i);
    scratch_.resize(order_.size());
    keys_.resize(order_.size());
    side_.resize(order_.size());
  }

  /// Orders the nodes at positions [at, at + size), which are in list order there, in place;
  /// a split from parallelRows_ nodes on is recorded in *part (when given) and its halves split
  /// side by side. Each part keeps its nodes in list order, so the halves and the separator
  /// come out sorted without sorting, and a part's scratch is its own stretch of positions.
  void Split(std::size_t at, std::size_t size, std::unique_ptr<OrderPart>* part) {
    if (size <= kLeaf) return;
    std::int32_t* nodes = order_.data() + at;
    float x0 = x_[static_cast<std::size_t>(nodes[0])], x1 = x0, y0 = y_[static_cast<std::size_t>(nodes[0])], y1 = y0;
    for (std::size_t k = 0; k < size; ++k) {
      const std::size_t v = static_cast<std::size_t>(nodes[k]);
      x0 = std::min(x0, x_[v]);
      x1 = std::max(x1, x_[v]);
      y0 = std::min(y0, y_[v]);
      y1 = std::max(y1, y_[v]);
    }
    const std::vector<float>& c = (x1 - x0) >= (y1 - y0) ? x_ : y_;
    // The halves by (coordinate, list index): the size / 2 first nodes in that order are the
    // lower half. A strict order has one such set, which the keys find faster; coordinates
    // that are not numbers keep the comparison on the coordinates themselves.
    const std::int32_t low = next_.fetch_add(2, std::memory_order_relaxed) + 1, high = low + 1;
    bool numbers = true;
    std::uint64_t* keys = keys_.data() + at;
    std::int32_t* work = scratch_.data() + at;
    for (std::size_t k = 0; k < size && numbers; ++k) {
      const float f = c[static_cast<std::size_t>(nodes[k])];
      numbers = !std::isnan(f);
      keys[k] = (std::uint64_t{OrderedBits(f)} << 32) | static_cast<std::uint32_t>(nodes[k]);
    }
    if (numbers) {
      std::nth_element(keys, keys + size / 2, keys + size);
      for (std::size_t k = 0; k < size; ++k) part_[static_cast<std::size_t>(keys[k] & 0xffffffffu)] = k < size / 2 ? low : high;
    } else {
      std::copy(nodes, nodes + size, work);
      std::nth_element(work, work + size / 2, work + size, [&c](std::int32_t a, std::int32_t b) {
        const float ca = c[static_cast<std::size_t>(a)], cb = c[static_cast<std::size_t>(b)];
        return ca != cb ? ca < cb : a < b;
      });
      for (std::size_t k = 0; k < size; ++k) part_[static_cast<std::size_t>(work[k])] = k < size / 2 ? low : high;
    }
    std::uint8_t* side = side_.data() + at;
    for (std::size_t k = 0; k < size; ++k) side[k] = part_[static_cast<std::size_t>(nodes[k])] == low ? kLower : kUpper;
    const auto touches = [&](std::int32_t v, std::int32_t other) {
      const std::int32_t* a = adjacency_.data() + adjacencyStart_[static_cast<std::size_t>(v)];
      const std::int32_t* e = adjacency_.data() + adjacencyStart_[static_cast<std::size_t>(v) + 1];
      for (; a != e; ++a)
        if (part_[static_cast<std::size_t>(*a)] == other) return true;
      return false;
    };
    // The separator: the nodes of one half that touch the other, from the half where they are
    // fewer (the lower one on a tie).
    std::size_t touchLower = 0, touchUpper = 0;
    for (std::size_t k = 0; k < size; ++k) {
      if (side[k] == kLower) {
        if (touches(nodes[k], high)) side[k] = kLowerTouching, ++touchLower;
      } else if (touches(nodes[k], low)) {
        side[k] = kUpperTouching, ++touchUpper;
      }
    }
    const std::uint8_t separator = touchLower <= touchUpper ? kLowerTouching : kUpperTouching;
    std::size_t count[3] = {0, 0, 0};
    for (std::size_t k = 0; k < size; ++k) {
      side[k] = side[k] == separator ? kSeparator : side[k] == kLowerTouching ? kLower : side[k] == kUpperTouching ? kUpper : side[k];
      ++count[side[k]];
    }
    // Each group in list order: lower half, upper half, separator.
    std::copy(nodes, nodes + size, work);
    std::size_t cursor[3] = {0, count[kLower], count[kLower] + count[kUpper]};
    for (std::size_t k = 0; k < size; ++k) nodes[cursor[side[k]]++] = work[k];
    const std::size_t upperAt = at + count[kLower], separatorAt = upperAt + count[kUpper];
    if (part && size >= parallelRows_) {
      *part = std::make_unique<OrderPart>();
      OrderPart& r = **part;
      r.begin = static_cast<std::int32_t>(at);
      r.upper = static_cast<std::int32_t>(upperAt);
      r.separator = static_cast<std::int32_t>(separatorAt);
      r.end = static_cast<std::int32_t>(at + size);
      tbb::parallel_invoke([&] { Split(at, count[kLower], &r.lowerPart); }, [&] { Split(upperAt, count[kUpper], &r.upperPart); });
    } else {
      Split(at, count[kLower], nullptr);
      Split(upperAt, count[kUpper], nullptr);
    }
  }

  static constexpr std::uint8_t kLower = 0, kUpper = 1, kSeparator = 2, kLowerTouching = 3, kUpperTouching = 4;

  /// The bits of a float as an unsigned number in the float's order (-0 as 0; not for NaN).
  static std::uint32_t OrderedBits(float f) {
    if (f == 0) f = 0;
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return (u & 0x80000000u) ? ~u : u | 0x80000000u;
  }

  std::vector<std::size_t> adjacencyStart_;
  std::vector<std::int32_t> adjacency_;
  std::vector<float> x_, y_;
  std::vector<std::int32_t> part_;
  std::vector<std::int32_t> order_;
  std::vector<std::int32_t> scratch_;  // by position: a part's copy of its nodes
  std::vector<std::uint64_t> keys_;    // by position: a part's (coordinate, node) keys
  std::vector<std::uint8_t> side_;     // by position: lower half, upper half or separator
  std::atomic<std::int32_t> next_{0};
  std::size_t parallelRows_ = 0;
};

/// Moves an elimination's result into a factor over the given nodes (by node index); the
/// nodes themselves are not touched.
template <class NodeAt>
void StoreFactorArrays(Eliminator& el, SparseFactor& f, NodeAt nodeAt) {
  const std::size_t n = el.order_.size();
  std::vector<std::int32_t> position(n);
  for (std::size_t k = 0; k < n; ++k) position[static_cast<std::size_t>(el.order_[k])] = static_cast<std::int32_t>(k);
  f.Clear();
  f.nodes.resize(n);
  for (std::size_t k = 0; k < n; ++k) f.nodes[k] = nodeAt(el.order_[k]);
  f.inversePivot = std::move(el.inversePivot_);
  f.rowStart = std::move(el.rowStart_);
  if (!el.rowTarget_.empty()) {
    f.rowTarget = std::move(el.rowTarget_);
  } else {
    f.rowTarget.resize(el.rowNode_.size());
    for (std::size_t k = 0; k < el.rowNode_.size(); ++k) f.rowTarget[k] = position[static_cast<std::size_t>(el.rowNode_[k])];
  }
  if (n <= SparseFactor::kByteTargetNodes) {
    f.byteTarget.resize(f.rowTarget.size());
    for (std::size_t k = 0; k < f.rowTarget.size(); ++k) f.byteTarget[k] = static_cast<std::uint8_t>(f.rowTarget[k]);
  }
  el.rowNode_.clear();
  el.rowNode_.shrink_to_fit();
  f.rowValue = std::move(el.rowValue_);
  f.scratch.assign(n, 0.0);
}

/// Every factor node's diagA becomes its inverse pivot.
void SetInversePivots(const SparseFactor& f) {
  for (std::size_t k = 0; k < f.nodes.size(); ++k) f.nodes[k]->diagA = f.inversePivot[k];
}

/// StoreFactorArrays, then the nodes' inverse pivots.
template <class NodeAt>
void StoreFactor(Eliminator& el, SparseFactor& f, NodeAt nodeAt) {
  StoreFactorArrays(el, f, nodeAt);
  SetInversePivots(f);
}

template <class Fn>
void ForEachHalf(NodeCore& n, std::int64_t bound, const char* place, Fn&& fn) {
  HalfEdge* h = n.ring;
  if (!h) return;
  std::int64_t steps = 0;
  do {
    if (++steps > bound) Corrupt(place, "node ring does not close");
    HalfEdge* next = h->next;
    fn(h);
    h = next;
    if (!h) Corrupt(place, "node ring is open");
  } while (h != n.ring);
}

}  // namespace

struct PendingFactor {
  tbb::task_group group;
  std::exception_ptr error;
  ~PendingFactor() { group.wait(); }
};

struct PendingVertexFactor {
  tbb::task_group group;
  std::exception_ptr error;
  SparseFactor factor;  ///< its nodes' inverse pivots not yet set
  std::shared_ptr<const FactorTree> tree;
  ~PendingVertexFactor() { group.wait(); }
};

void EliminateFixedBoundaryValues(SolverBlock& block) {
  const std::int64_t bound = 2 * static_cast<std::int64_t>(block.itemCount) + 2;
  for (ChainNode& p : block.ring) {
    if (!p.fixed) continue;
    ForEachHalf(p, bound, "EliminateFixedBoundaryValues", [&](HalfEdge* h) {
      EdgeItem* item = ItemOf(h);
      h->far->load -= item->coupling * p.work;
      item->coupling = 0;
    });
  }
}

void DetachBlockBoundary(SolverBlock& block) {
  const std::int64_t bound = 2 * static_cast<std::int64_t>(block.itemCount) + 2;
  std::vector<const EdgeItem*> segments;
  segments.reserve(static_cast<std::size_t>(block.segmentCount));
  for (std::int32_t k = 0; k < block.segmentCount; ++k)
    if (EdgeItem* it = block.items.SlotAt(static_cast<std::size_t>(k))) segments.push_back(it);
  std::sort(segments.begin(), segments.end());
  auto isSegment = [&](const EdgeItem* it) { return std::binary_search(segments.begin(), segments.end(), it); };

  ChainNode* ring0 = block.ring.data();
  const std::size_t ringN = block.ring.size();
  // Gathered in this thread's lists and copied at their size: one allocation per block and
  // list instead of a growth by steps in every block at once.
  thread_local std::vector<BoundaryInnerCoupling> boundaryInner;
  thread_local std::vector<BoundaryBoundaryCoupling> boundaryBoundary;
  boundaryInner.clear();
  boundaryBoundary.clear();
  for (std::size_t k = 0; k < ringN; ++k) {
    ChainNode& p = block.ring[k];
    ForEachHalf(p, bound, "DetachBlockBoundary", [&](HalfEdge* h) {
      const EdgeItem* item = ItemOf(h);
      if (isSegment(item) || p.fixed) return;
      NodeCore* q = h->far;
      const std::int32_t inner = block.InnerIndexOf(q);
      if (inner >= 0) {
        boundaryInner.push_back({item->coupling, static_cast<std::int32_t>(k), inner});
        return;
      }
      if (q < ring0 || q >= ring0 + ringN) Corrupt("DetachBlockBoundary", "half-edge leaves the block");
      const std::size_t j = static_cast<std::size_t>(static_cast<ChainNode*>(q) - ring0);
      // A ring-to-ring coupling is met from both ends: keep it once.
      if (j > k && !static_cast<ChainNode*>(q)->fixed)
        boundaryBoundary.push_back({item->coupling, static_cast<std::int32_t>(k), static_cast<std::int32_t>(j)});
    });
    p.ring = nullptr;
  }
  block.boundaryInner.assign(boundaryInner.begin(), boundaryInner.end());
  block.boundaryBoundary.assign(boundaryBoundary.begin(), boundaryBoundary.end());
  // The real node behind every ring entry (null for prescribed ones).
  block.ringNodes.assign(ringN, nullptr);
  std::size_t at = 0;
  ForEachBoundaryNode(block, [&](ChainNode* node, EdgeEnd*, std::int32_t) {
    block.ringNodes[at++] = (node && !node->fixed) ? node : nullptr;
  });
  block.ringDelta.assign(ringN, 0.0);
}

namespace {

/// The positions a load on the boundary-coupled inner nodes fills into: those nodes and,
/// column by column, every target of a reached column.
void MarkBoundaryReach(SparseFactor& f, const std::vector<BoundaryInnerCoupling>& couplings) {
  const std::size_t n = f.nodes.size();
  // This thread's marks and list, the reach copied at its size.
  thread_local std::vector<char> reached;
  thread_local std::vector<std::int32_t> reach;
  reached.assign(n, 0);
  reach.clear();
  for (const BoundaryInnerCoupling& r : couplings) reached[static_cast<std::size_t>(r.inner)] = 1;
  // Through plain pointers: the marks' stores would otherwise reload the factor's arrays.
  char* const mark = reached.data();
  const std::int32_t* const rowStart = f.rowStart.data();
  const std::int32_t* const rowTarget = f.rowTarget.data();
  for (std::size_t k = 0; k < n; ++k) {
    if (!mark[k]) continue;
    reach.push_back(static_cast<std::int32_t>(k));
    for (std::int32_t r = rowStart[k]; r < rowStart[k + 1]; ++r) mark[static_cast<std::size_t>(rowTarget[static_cast<std::size_t>(r)])] = 1;
  }
  f.reach.assign(reach.begin(), reach.end());
}

/// Vertex factors from this many entries on get a FactorTree for their substitutions.
constexpr std::size_t kTreeSolveEntries = std::size_t{1} << 15;

/// Systems from this many nodes on (a block interior, the vertex system) are ordered by nested
/// dissection and factored along their elimination tree: minimum degree with explicit fill
/// costs a large interior (as a mesh stored in few large pieces brings) many times more work.
constexpr std::int32_t kDissectionSize = 1000;

/// Parts of a dissection order from this many rows on are split and factored side by side
/// (the vertex system; block interiors, many at once already, keep one task each).
constexpr std::int32_t kParallelRows = 2048;

/// Nested-dissection order of the node positions and the factor along its elimination tree,
/// the halves of splits from parallelRows rows on side by side (0: one task).
void EliminateDissected(Eliminator& el, std::vector<float> x, std::vector<float> y, std::int32_t parallelRows, const char* place) {
  Dissection dissection(el, std::move(x), std::move(y));
  if (parallelRows <= 0) {
    el.RunInOrder(dissection.Order(), place);
    return;
  }
  std::unique_ptr<OrderPart> parts;
  const std::vector<std::int32_t> order = dissection.Order(parallelRows, parts);
  el.RunInOrder(order, place, parts.get());
}

void EliminateInterior(SolverBlock& block, Eliminator& el) {
  const std::int32_t n = static_cast<std::int32_t>(block.inner.size());
  if (n >= kDissectionSize) {
    std::vector<float> x(static_cast<std::size_t>(n)), y(static_cast<std::size_t>(n));
    for (std::size_t i = 0; i < x.size(); ++i) {
      x[i] = block.inner[i].x;
      y[i] = block.inner[i].y;
    }
    el.RunInOrder(Dissection(el, std::move(x), std::move(y)).Order(), "FactorBlockInterior");
  } else {
    el.Run("FactorBlockInterior");
  }
  // Boundary-to-inner records name factor positions from here on.
  std::vector<std::int32_t> position(static_cast<std::size_t>(n));
  for (std::size_t k = 0; k < el.order_.size(); ++k) position[static_cast<std::size_t>(el.order_[k])] = static_cast<std::int32_t>(k);
  StoreFactor(el, block.factor, [&block](std::int32_t i) { return &block.inner[static_cast<std::size_t>(i)]; });
  for (BoundaryInnerCoupling& r : block.boundaryInner) r.inner = position[static_cast<std::size_t>(r.inner)];
  MarkBoundaryReach(block.factor, block.boundaryInner);
  block.factor.NarrowTargets();
  PackReach(block.factor);
}

}  // namespace

namespace {

/// The interior graph of a block from the rings of its inner nodes, which it then clears.
std::shared_ptr<Eliminator> InteriorGraph(SolverBlock& block) {
  const std::int32_t n = static_cast<std::int32_t>(block.inner.size());
  const std::int64_t bound = 2 * static_cast<std::int64_t>(block.itemCount) + 2;
  auto el = std::make_shared<Eliminator>(n, true);
  // The rings are walked once (their half-edges lie all over the item pool), the couplings
  // kept in this thread's list in ring order; each item is met from both ends and enters once.
  thread_local std::vector<SystemCoupling> couplings;
  couplings.clear();
  std::vector<std::int32_t> degree(static_cast<std::size_t>(n), 0);
  for (std::int32_t i = 0; i < n; ++i) {
    NodeCore& node = block.inner[static_cast<std::size_t>(i)];
    el->SetDiagonal(i, node.diagA);
    ForEachHalf(node, bound, "FactorBlockInterior", [&](HalfEdge* h) {
      const std::int32_t j = block.InnerIndexOf(h->far);
      if (j > i) {
        couplings.push_back({i, j, ItemOf(h)->coupling});
        ++degree[static_cast<std::size_t>(i)], ++degree[static_cast<std::size_t>(j)];
      }
    });
  }
  el->ReserveEach([&degree](std::size_t i) { return static_cast<std::size_t>(degree[i]) + 4; });
  for (const SystemCoupling& c : couplings) el->AddCoupling(c.i, c.j, c.v);
  for (NodeCore& node : block.inner) node.ring = nullptr;
  block.factor.Clear();
  return el;
}

template <class Work>
void RunInBackground(SolverBlock& block, Work&& work) {
  auto pending = std::make_shared<PendingFactor>();
  block.pending = pending;
  PendingFactor* p = pending.get();
  p->group.run([p, work = std::forward<Work>(work)] {
    try {
      work();
    } catch (...) {
      p->error = std::current_exception();
    }
  });
}

}  // namespace

void FactorBlockInterior(SolverBlock& block) {
  WaitBlockFactor(block);
  auto el = InteriorGraph(block);
  if (block.inner.size() < 64) {
    EliminateInterior(block, *el);
    return;
  }
  RunInBackground(block, [&block, el] { EliminateInterior(block, *el); });
}

void FactorBlockInteriorReleasingItems(SolverBlock& block) {
  WaitBlockFactor(block);
  RunInBackground(block, [&block] {
    auto el = InteriorGraph(block);
    block.items.Clear(true);
    EliminateInterior(block, *el);
  });
}

void WaitBlockFactor(SolverBlock& block) {
  if (!block.pending) return;
  std::shared_ptr<PendingFactor> p = std::move(block.pending);
  block.pending.reset();
  p->group.wait();
  if (p->error) std::rethrow_exception(p->error);
}

void WaitBlockFactors(SolverMesh& mesh) {
  // Every block is waited for, then the first failure in block order is raised. A mesh of many
  // small blocks has as many finished waits, whose freeing (a task group each) goes to the
  // release thread rather than holding up the vertex system.
  std::exception_ptr first;
  auto done = std::make_shared<std::vector<std::shared_ptr<PendingFactor>>>();
  for (SolverBlock& b : mesh.blocks) {
    if (!b.pending) continue;
    std::shared_ptr<PendingFactor> p = std::move(b.pending);
    b.pending.reset();
    p->group.wait();
    if (p->error && !first) first = p->error;
    done->push_back(std::move(p));
  }
  if (!done->empty()) kv::base::ReleaseInBackground([held = std::move(done)]() mutable { held.reset(); }, kv::base::FreedPages::kept);
  if (first) std::rethrow_exception(first);
}

void FactorBlockInteriors(std::span<SolverBlock* const> blocks) {
  for (SolverBlock* b : blocks) FactorBlockInterior(*b);
  std::exception_ptr first;
  for (SolverBlock* b : blocks) {
    try {
      WaitBlockFactor(*b);
    } catch (...) {
      if (!first) first = std::current_exception();
    }
  }
  if (first) std::rethrow_exception(first);
}

std::vector<std::int32_t> MinimumDegreeOrder(const std::vector<std::vector<std::int32_t>>& adjacency) {
  const std::int32_t n = static_cast<std::int32_t>(adjacency.size());
  Eliminator el(n, false);
  for (std::int32_t i = 0; i < n; ++i)
    for (std::int32_t j : adjacency[static_cast<std::size_t>(i)])
      if (j > i && j < n) el.AddCoupling(i, j, 0);
  el.Run("MinimumDegreeOrder");
  return el.order_;
}

void FactorByDissection(std::span<NodeCore> nodes, std::span<const SystemCoupling> couplings, std::int32_t parallelRows, SparseFactor& factor) {
  const std::int32_t n = static_cast<std::int32_t>(nodes.size());
  Eliminator el(n, true);
  std::vector<float> x(nodes.size()), y(nodes.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    el.SetDiagonal(static_cast<std::int32_t>(i), nodes[i].diagA);
    x[i] = nodes[i].x;
    y[i] = nodes[i].y;
  }
  for (const SystemCoupling& c : couplings) el.AddCoupling(c.i, c.j, c.v);
  EliminateDissected(el, std::move(x), std::move(y), parallelRows, "FactorByDissection");
  StoreFactorArrays(el, factor, [&nodes](std::int32_t i) { return &nodes[static_cast<std::size_t>(i)]; });
}

namespace {

/// What a chain range's factor takes from the pivots of its two ends.
struct RangeEnds {
  double first = 0, last = 0;
  bool set = false;  ///< false: nothing (an empty range)
};

/// The tridiagonal factor of the chain nodes N[0 .. n) between two ends, reduced onto them:
/// `a` is the coupling of the first end to N[0] on entry and the coarse coupling of the two
/// ends on exit; N[n - 1].auxChain is the coupling to the last end. Returns what the ends'
/// pivots lose.
RangeEnds FactorChainRange(ChainNode* N, std::int32_t n, double& a) {
  if (n <= 0) return {};
  auto pivotCheck = [](double p) {
    if (!(p > 0) || !std::isfinite(p)) throw SolverMessage(kMsgBadPivot, "FactorEdgeChain", "pivot " + std::to_string(p));
  };
  double p = N[0].diagA;
  pivotCheck(p);
  double inv = 1.0 / p;
  double f = a * inv;
  double s = a * f;
  double eLast = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    const double e = N[i].auxChain;
    eLast = e;
    N[i].diagA = inv;
    N[i].firstEndFill = f;
    N[i].auxChain = inv * e;
    if (i < n - 1) {
      double pn = N[i + 1].diagA - e * (inv * e);
      pivotCheck(pn);
      inv = 1.0 / pn;
      const double fn = -e * f * inv;
      s += -e * f * fn;
      f = fn;
    }
  }
  const RangeEnds ends{s, eLast * N[n - 1].auxChain, true};
  a = -eLast * N[n - 1].firstEndFill;
  return ends;
}

void LowerPivot(NodeCore* node, bool set, double by) {
  if (set && node) node->diagA -= by;
}

/// Chains from this many inner nodes on keep anchors, one about every kAnchorSpacing nodes.
/// The sides of large compact pieces need them as much as thin strips do: their blocks' slow
/// modes reach the coarse system only through the anchors and the ties across.
constexpr std::int32_t kAnchoredChain = 24;
constexpr std::int32_t kAnchorSpacing = 8;

}  // namespace

void SetChainAnchors(SolverEdge& edge) {
  edge.anchors.clear();
  const std::int32_t n = edge.innerCount;
  if (n < kAnchoredChain || !edge.inner) return;
  // parts sub-chains of about equal length between the anchors.
  const std::int32_t parts = (n + kAnchorSpacing) / (kAnchorSpacing + 1);
  for (std::int32_t j = 1; j < parts; ++j)
    edge.anchors.push_back(static_cast<std::int32_t>(static_cast<std::int64_t>(j) * (n + 1) / parts) - 1);
}

ChainEndPivots FactorEdgeChainInner(SolverEdge& edge) {
  ChainEndPivots out;
  const std::int32_t n = edge.innerCount;
  if (n <= 0 || !edge.inner) return out;
  ChainNode* N = edge.inner;
  if (edge.anchors.empty()) {
    const RangeEnds e = FactorChainRange(N, n, edge.auxCoupling);
    out.first = e.first;
    out.last = e.last;
    out.firstSet = out.lastSet = e.set;
    return out;
  }
  // The anchors between the sub-chains are the edge's own nodes: lowered here, in order.
  std::int32_t begin = 0;
  for (std::size_t r = 0; r <= edge.anchors.size(); ++r) {
    const std::int32_t end = r < edge.anchors.size() ? edge.anchors[r] : n;
    double& a = r == 0 ? edge.auxCoupling : N[begin - 1].auxChain;
    const RangeEnds e = FactorChainRange(N + begin, end - begin, a);
    if (r == 0) {
      out.first = e.first;
      out.firstSet = e.set;
    } else {
      LowerPivot(&N[begin - 1], e.set, e.first);
    }
    if (r < edge.anchors.size()) {
      LowerPivot(&N[end], e.set, e.last);
    } else {
      out.last = e.last;
      out.lastSet = e.set;
    }
    begin = end + 1;
  }
  return out;
}

void LowerChainEndPivots(SolverEdge& edge, const ChainEndPivots& p) {
  LowerPivot(edge.First(), p.firstSet, p.first);
  LowerPivot(edge.Last(), p.lastSet, p.last);
}

void FactorEdgeChain(SolverEdge& edge) { LowerChainEndPivots(edge, FactorEdgeChainInner(edge)); }

namespace {

/// A coupling of the coarse vertex system, by list index (i < j).
struct CoarseCoupling {
  std::int32_t i, j;
  double v;
};

/// An entry of a block's ring lies across the block from an anchor when the way round the
/// boundary is more than kAcross times the straight distance: across a thin strip, or over a
/// corner or the middle of a compact block. The auxiliary matrix ties the two with
/// kCrossWeight of the block's conductance between them: a long chain's slow modes meet the
/// operator through the nodes across, which the chains alone do not see. (On the coax in
/// square cells and in thin strips of 8,000 triangles these took the fewest steps, 48 and 34,
/// against 77 and 47 with ties across strips alone; heavier ties overweigh them.)
constexpr double kAcross = 1.3;
constexpr double kCrossWeight = 0.07;

/// Couplings of the coarse system across the blocks that anchored chains bound: every anchor
/// of the block's ring is tied to the nearest coarse entry of the ring (anchor, vertex or
/// prescribed node) that lies across the block. The weight is the block's conductance over that
/// distance for the ring length the anchor stands for, its material strength taken from the
/// block's boundary couplings at the anchor. coarseOf(entry node) gives the list index of a
/// coarse node, -1 for one outside the system, -2 for a node that is not coarse. Couplings to
/// prescribed entries add to the anchor's diagonal only.
void AddCrossCouplings(std::span<SolverBlock> meshBlocks, const std::function<std::int32_t(const ChainNode*)>& coarseOf, std::size_t anchorFirst,
                       std::vector<CoarseCoupling>& couplings, std::vector<double>& diagonal) {
  struct Cross {
    std::int32_t p, q;  // q -1: a prescribed node
    double w;
  };
  std::vector<SolverBlock*> blocks;
  for (SolverBlock& b : meshBlocks)
    if ((b.flags & kBlockUsed) && !b.ring.empty() && b.ringNodes.size() == b.ring.size()) blocks.push_back(&b);
  std::vector<std::vector<Cross>> found(blocks.size());
  tbb::parallel_for(std::size_t{0}, blocks.size(), [&](std::size_t k) {
    const SolverBlock& b = *blocks[k];
    const std::size_t R = b.ring.size();
    std::vector<std::int32_t> coarse(R, -2);
    bool anchored = false;
    for (std::size_t i = 0; i < R; ++i) {
      const ChainNode* node = b.ringNodes[i];
      coarse[i] = node ? coarseOf(node) : -1;
      anchored = anchored || (coarse[i] >= 0 && static_cast<std::size_t>(coarse[i]) >= anchorFirst);
    }
    if (!anchored) return;
    std::vector<double> arc(R + 1, 0.0), strength(R, 0.0);
    for (std::size_t i = 0; i < R; ++i) {
      const ChainNode& s = b.ring[i];
      const ChainNode& t = b.ring[(i + 1) % R];
      arc[i + 1] = arc[i] + std::hypot(double(t.x) - s.x, double(t.y) - s.y);
    }
    const double perimeter = arc[R];
    for (const BoundaryInnerCoupling& r : b.boundaryInner) strength[static_cast<std::size_t>(r.ringEntry)] += std::fabs(r.coupling);
    for (const BoundaryBoundaryCoupling& r : b.boundaryBoundary) {
      strength[static_cast<std::size_t>(r.a)] += std::fabs(r.coupling);
      strength[static_cast<std::size_t>(r.b)] += std::fabs(r.coupling);
    }
    std::vector<std::size_t> entries;  // the coarse entries in ring order
    for (std::size_t i = 0; i < R; ++i)
      if (coarse[i] != -2) entries.push_back(i);
    const std::size_t m = entries.size();
    for (std::size_t c = 0; c < m; ++c) {
      const std::size_t i = entries[c];
      if (coarse[i] < 0 || static_cast<std::size_t>(coarse[i]) < anchorFirst) continue;
      const ChainNode& p = b.ring[i];
      std::size_t best = R;
      double bestD = 0;
      for (std::size_t j : entries) {
        if (j == i) continue;
        const ChainNode& q = b.ring[j];
        const double d = std::hypot(double(q.x) - p.x, double(q.y) - p.y);
        const double along = std::fabs(arc[j] - arc[i]);
        if (!(std::min(along, perimeter - along) > kAcross * d)) continue;
        if (best == R || d < bestD) {
          best = j;
          bestD = d;
        }
      }
      if (best == R || !(bestD > 0)) continue;
      // The ring length between the neighbouring coarse entries, halved.
      const std::size_t prev = entries[(c + m - 1) % m], next = entries[(c + 1) % m];
      double span = arc[i] - arc[prev];
      if (span < 0) span += perimeter;
      double after = arc[next] - arc[i];
      if (after < 0) after += perimeter;
      // A straight boundary's couplings at a node sum to about 2 / sqrt(3) of the material's.
      const double w = kCrossWeight * strength[i] * (std::sqrt(3.0) / 2) * 0.5 * (span + after) / bestD;
      if (!(w > 0) || !std::isfinite(w)) continue;
      found[k].push_back({coarse[i], coarse[best] >= 0 ? coarse[best] : -1, w});
    }
  });
  for (const std::vector<Cross>& list : found)
    for (const Cross& c : list) {
      diagonal[static_cast<std::size_t>(c.p)] += c.w;
      if (c.q < 0 || c.q == c.p) continue;
      diagonal[static_cast<std::size_t>(c.q)] += c.w;
      couplings.push_back({std::min(c.p, c.q), std::max(c.p, c.q), -c.w});
    }
}

}  // namespace

void BeginVertexSystem(SolverMesh& mesh) {
  FinishVertexSystem(mesh);
  WaitBlockFactors(mesh);
  const std::size_t nv = mesh.nodes.size();
  const auto mapped = [](SolverNode* v) -> SolverNode* {
    if (!v) return v;
    const bool tiedMember = (v->flags & kNodeTied) && !(v->flags & kNodeRepresentative);
    if ((tiedMember || (v->flags & kNodeDependent)) && v->joinTarget) return v->joinTarget;
    return v;
  };
  // The only writes to the records, here: the vertices' rings cleared, and an edge without
  // anchors whose two ends are one coarse node folds its coupling into that node's pivot, in
  // edge order (the edges found in parallel). The rest reads the records, which nothing
  // writes until FinishVertexSystem, and goes with the elimination to another thread.
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, nv, 4096), [&](const tbb::blocked_range<std::size_t>& r) {
    for (std::size_t k = r.begin(); k < r.end(); ++k) mesh.nodes[k].ring = nullptr;
  });
  {
    std::vector<std::uint8_t> folds(mesh.edges.size());
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, mesh.edges.size(), 4096), [&](const tbb::blocked_range<std::size_t>& r) {
      for (std::size_t k = r.begin(); k < r.end(); ++k) {
        const SolverEdge& e = mesh.edges[k];
        folds[k] = 0;
        if (!(e.flags & kEdgeUsed) || (e.flags & (kEdgeMatched | kEdgeTied)) || !e.anchors.empty()) continue;
        SolverNode* F = e.First();
        SolverNode* L = e.Last();
        if (!F || !L || F->fixed || L->fixed) continue;
        folds[k] = mapped(F) == mapped(L);
      }
    });
    for (std::size_t k = 0; k < folds.size(); ++k)
      if (folds[k]) {
        SolverEdge& e = mesh.edges[k];
        mapped(e.First())->diagA += 2 * e.auxCoupling;
        e.auxCoupling = 0;
      }
  }
  auto pending = std::make_shared<PendingVertexFactor>();
  mesh.vertexPending = pending;
  PendingVertexFactor* p = pending.get();
  // The records by their arrays, which a swap of the mesh leaves where they are.
  const std::span<SolverNode> nodes(mesh.nodes);
  const std::span<SolverEdge> edges(mesh.edges);
  const std::span<SolverBlock> blocks(mesh.blocks);
  const std::span<const std::unique_ptr<MatchedGroup>> groups(mesh.groups);
  p->group.run([p, nodes, edges, blocks, groups, nv, mapped] {
    // Its parallel pieces are waited for in isolation: a waiting thread takes none of the
    // caller's tasks meanwhile, which would hold up the factor the caller soon waits for.
    tbb::this_task_arena::isolate([&] {
      try {
        std::vector<std::int32_t> id(nv, -1);
        std::vector<NodeCore*> list;
        for (std::size_t i = 0; i < nv; ++i) {
          SolverNode& v = nodes[i];
          if (!(v.flags & kNodeUsed) || v.fixed || (v.flags & kNodeDependent)) continue;
          if ((v.flags & kNodeTied) && !(v.flags & kNodeRepresentative)) continue;
          id[i] = static_cast<std::int32_t>(list.size());
          list.push_back(&v);
        }
        auto indexOf = [&](const SolverNode* v) -> std::int32_t {
          if (!v || v < nodes.data() || v >= nodes.data() + nv) return -1;
          return id[static_cast<std::size_t>(v - nodes.data())];
        };
        // The anchors of long chains follow the vertices, in edge order.
        const std::size_t anchorFirst = list.size();
        std::vector<std::pair<const ChainNode*, std::int32_t>> anchorIds;
        std::vector<std::int32_t> anchorBase(edges.size(), -1);
        for (SolverEdge& e : edges) {
          if (!(e.flags & kEdgeUsed) || (e.flags & kEdgeMatched)) continue;
          anchorBase[static_cast<std::size_t>(&e - edges.data())] = static_cast<std::int32_t>(list.size());
          for (std::int32_t k : e.anchors) {
            anchorIds.emplace_back(e.inner + k, static_cast<std::int32_t>(list.size()));
            list.push_back(e.inner + k);
          }
        }
        std::sort(anchorIds.begin(), anchorIds.end());
        std::vector<CoarseCoupling> couplings;
        for (SolverEdge& e : edges) {
          if (!(e.flags & kEdgeUsed) || (e.flags & kEdgeMatched)) continue;
          SolverNode* F = e.First();
          SolverNode* L = e.Last();
          if (!e.anchors.empty()) {
            // F, the anchors and L in turn, each pair with the coarse coupling of its sub-chain.
            const auto end = [&](SolverNode* v) { return v && !v->fixed ? indexOf(mapped(v)) : -1; };
            std::int32_t from = end(F);
            double* slot = &e.auxCoupling;
            for (std::size_t r = 0; r <= e.anchors.size(); ++r) {
              const std::int32_t to =
                  r < e.anchors.size() ? anchorBase[static_cast<std::size_t>(&e - edges.data())] + static_cast<std::int32_t>(r) : end(L);
              if (from >= 0 && to >= 0 && from != to) couplings.push_back({std::min(from, to), std::max(from, to), *slot});
              if (r < e.anchors.size()) slot = &e.inner[e.anchors[r]].auxChain;
              from = to;
            }
            continue;
          }
          if (!F || !L || F->fixed || L->fixed) continue;
          SolverNode* a = mapped(F);
          SolverNode* b = mapped(L);
          if (a != b) {
            const std::int32_t i = indexOf(a), j = indexOf(b);
            if (i >= 0 && j >= 0) couplings.push_back({std::min(i, j), std::max(i, j), e.auxCoupling});
          }
        }
        for (const auto& g : groups) {
          const std::size_t count = g->virtualEdges.size();
          for (std::size_t k = 0; k + 1 < count; ++k) {
            SolverEdge& e = *g->virtualEdges[k];
            SolverNode* F = e.First();
            SolverNode* L = e.Last();
            if (!F || !L || F->fixed || L->fixed) continue;
            const std::int32_t i = indexOf(F), j = indexOf(L);
            if (i >= 0 && j >= 0 && i != j) couplings.push_back({std::min(i, j), std::max(i, j), e.auxCoupling});
          }
        }
        std::vector<double> extra;
        if (!anchorIds.empty()) {
          extra.assign(list.size(), 0.0);
          const auto coarseOf = [&](const ChainNode* node) -> std::int32_t {
            if (node >= nodes.data() && node < nodes.data() + nv) {
              SolverNode* v = mapped(const_cast<SolverNode*>(static_cast<const SolverNode*>(node)));
              return v->fixed ? -1 : indexOf(v) >= 0 ? indexOf(v) : -2;
            }
            const auto at = std::lower_bound(anchorIds.begin(), anchorIds.end(), std::make_pair(node, std::int32_t{-1}));
            return at != anchorIds.end() && at->first == node ? at->second : -2;
          };
          AddCrossCouplings(blocks, coarseOf, anchorFirst, couplings, extra);
        }
        // Couplings of the same pair add up, in edge order: ordered by (i, j), those of a pair as
        // found, by two stable counting passes (by j, then by i).
        {
          std::vector<CoarseCoupling> byJ(couplings.size());
          std::vector<std::size_t> at(list.size() + 1);
          const auto place = [&at](const std::vector<CoarseCoupling>& from, std::vector<CoarseCoupling>& to, auto key) {
            std::fill(at.begin(), at.end(), 0);
            for (const CoarseCoupling& c : from) ++at[static_cast<std::size_t>(key(c)) + 1];
            for (std::size_t k = 1; k < at.size(); ++k) at[k] += at[k - 1];
            for (const CoarseCoupling& c : from) to[at[static_cast<std::size_t>(key(c))]++] = c;
          };
          place(couplings, byJ, [](const CoarseCoupling& c) { return c.j; });
          place(byJ, couplings, [](const CoarseCoupling& c) { return c.i; });
        }
        const std::int32_t n = static_cast<std::int32_t>(list.size());
        Eliminator el(n, true);
        for (std::size_t i = 0; i < list.size(); ++i)
          el.SetDiagonal(static_cast<std::int32_t>(i), extra.empty() ? list[i]->diagA : list[i]->diagA + extra[i]);
        {
          // Each node's distinct couplings (repeated pairs follow each other) and some fill.
          std::vector<std::int32_t> degree(static_cast<std::size_t>(n), 0);
          for (std::size_t k = 0; k < couplings.size(); ++k)
            if (k == 0 || couplings[k].i != couplings[k - 1].i || couplings[k].j != couplings[k - 1].j)
              ++degree[static_cast<std::size_t>(couplings[k].i)], ++degree[static_cast<std::size_t>(couplings[k].j)];
          el.ReserveEach([&degree](std::size_t i) { return static_cast<std::size_t>(degree[i]) + 4; });
        }
        for (std::size_t k = 0; k < couplings.size();) {
          double v = couplings[k].v;
          std::size_t m = k + 1;
          while (m < couplings.size() && couplings[m].i == couplings[k].i && couplings[m].j == couplings[k].j) v += couplings[m++].v;
          el.AddCoupling(couplings[k].i, couplings[k].j, v);
          k = m;
        }
        std::vector<CoarseCoupling>().swap(couplings);
        if (n >= kDissectionSize) {
          // A fine mesh's coarse system is large and planar too: dissection order, tree-guided factor.
          // On one thread the parts go one after the other without the tree.
          std::vector<float> x(list.size()), y(list.size());
          for (std::size_t i = 0; i < list.size(); ++i) {
            x[i] = list[i]->x;
            y[i] = list[i]->y;
          }
          const std::int32_t parallelRows = tbb::this_task_arena::max_concurrency() > 1 ? kParallelRows : 0;
          EliminateDissected(el, std::move(x), std::move(y), parallelRows, "FactorVertexSystem");
        } else {
          el.Run("FactorVertexSystem");
        }
        StoreFactorArrays(el, p->factor, [&list](std::int32_t i) -> NodeCore* { return list[static_cast<std::size_t>(i)]; });
        // With threads to share them, a large factor's substitutions, which every step of the
        // equation solver runs between two parallel passes, take its subtrees side by side.
        if (p->factor.rowValue.size() >= kTreeSolveEntries && tbb::this_task_arena::max_concurrency() > 1)
          if (FactorTree tree = MakeFactorTree(p->factor); !tree.Empty()) p->tree = std::make_shared<const FactorTree>(std::move(tree));
      } catch (...) {
        p->error = std::current_exception();
      }
    });
  });
}

void FinishVertexSystem(SolverMesh& mesh) {
  if (!mesh.vertexPending) return;
  const std::shared_ptr<PendingVertexFactor> p = std::move(mesh.vertexPending);
  mesh.vertexPending.reset();
  p->group.wait();
  if (p->error) std::rethrow_exception(p->error);
  SetInversePivots(p->factor);
  mesh.vertexFactor.swap(p->factor);
  mesh.vertexTree = std::move(p->tree);
}

void FactorVertexSystem(SolverMesh& mesh) {
  BeginVertexSystem(mesh);
  FinishVertexSystem(mesh);
}

void SolveFactorOn(const SparseFactor& f, double* x) {
  f.WithTargets([&](const auto* target) {
    const std::size_t n = f.nodes.size();
    const std::int32_t* start = f.rowStart.data();
    const double* value = f.rowValue.data();
    for (std::size_t k = 0; k < n; ++k) {
      const double xk = x[k];
      if (xk != 0) {
        for (std::int32_t r = start[k]; r < start[k + 1]; ++r) x[target[r]] -= value[r] * xk;
        x[k] = xk * f.inversePivot[k];
      }
    }
    for (std::size_t k = n; k-- > 0;) {
      double xk = x[k];
      for (std::int32_t r = start[k + 1]; r-- > start[k];) xk -= x[target[r]] * value[r];
      x[k] = xk;
    }
  });
}

namespace {

/// MakeFactorTree on the factor's targets in the form it holds them.
template <class Target>
FactorTree MakeFactorTreeOn(const SparseFactor& f, const Target* target) {
  FactorTree t;
  const std::size_t n = f.nodes.size();
  const std::int32_t* start = f.rowStart.data();
  // The rows are read in pieces side by side: the vertex factor's tree is made while the
  // solver waits for it.
  constexpr std::size_t kRows = 1024;
  std::vector<std::int32_t> parent(n, -1);
  std::atomic<bool> refused{false}, unsorted{false};
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, kRows), [&](const tbb::blocked_range<std::size_t>& rows) {
    for (std::size_t k = rows.begin(); k < rows.end(); ++k)
      for (std::int32_t r = start[k]; r < start[k + 1]; ++r) {
        const std::int32_t p = target[r];
        if (p <= static_cast<std::int32_t>(k) || static_cast<std::size_t>(p) >= n) {
          refused.store(true, std::memory_order_relaxed);
          return;
        }
        if (parent[k] < 0 || p < parent[k]) parent[k] = p;
        if (r > start[k] && p <= target[r - 1]) unsorted.store(true, std::memory_order_relaxed);
      }
  });
  if (refused) return t;
  // Every target of a row but its parent is a target of the parent's row: then every target
  // is an ancestor, and subtrees that do not contain one another share no updates.
  {
    tbb::enumerable_thread_specific<std::vector<std::int32_t>> marks([n] { return std::vector<std::int32_t>(n, -1); });
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, kRows), [&](const tbb::blocked_range<std::size_t>& rows) {
      std::vector<std::int32_t>& mark = marks.local();
      for (std::size_t k = rows.begin(); k < rows.end(); ++k) {
        const std::int32_t p = parent[k];
        if (p < 0) continue;
        for (std::int32_t r = start[p]; r < start[p + 1]; ++r) mark[static_cast<std::size_t>(target[r])] = static_cast<std::int32_t>(k);
        for (std::int32_t r = start[k]; r < start[k + 1]; ++r)
          if (target[r] != p && mark[static_cast<std::size_t>(target[r])] != static_cast<std::int32_t>(k)) {
            refused.store(true, std::memory_order_relaxed);
            return;
          }
      }
    });
    if (refused) return t;
  }
  t.childStart.assign(n + 2, 0);
  for (std::size_t k = 0; k < n; ++k) ++t.childStart[static_cast<std::size_t>(parent[k] < 0 ? static_cast<std::int32_t>(n) : parent[k]) + 1];
  for (std::size_t k = 0; k <= n; ++k) t.childStart[k + 1] += t.childStart[k];
  t.child.resize(n);
  {
    std::vector<std::int32_t> at(t.childStart.begin(), t.childStart.end() - 1);
    for (std::size_t k = 0; k < n; ++k)
      t.child[static_cast<std::size_t>(at[static_cast<std::size_t>(parent[k] < 0 ? static_cast<std::int32_t>(n) : parent[k])]++)] = static_cast<std::int32_t>(k);
  }
  // The rows that update each position, in row order.
  const std::size_t entries = static_cast<std::size_t>(start[n]);
  t.inStart.assign(n + 1, 0);
  t.inFrom.resize(entries);
  t.inValue.resize(entries);
  for (std::size_t r = 0; r < entries; ++r) ++t.inStart[static_cast<std::size_t>(target[r]) + 1];
  for (std::size_t k = 0; k < n; ++k) t.inStart[k + 1] += t.inStart[k];
  std::vector<std::int32_t> at(t.inStart.begin(), t.inStart.end() - 1);
  if (!unsorted && entries >= kRows) {
    // Rows with ascending targets (the elimination's): pieces of positions of about equal
    // updates side by side, each taking its targets from every row in row order. A row only
    // names positions after it.
    const std::size_t pieces = std::min<std::size_t>({n, 32, 4 * static_cast<std::size_t>(tbb::this_task_arena::max_concurrency())});
    std::vector<std::int32_t> bound(pieces + 1, static_cast<std::int32_t>(n));
    bound[0] = 0;
    for (std::size_t q = 1; q < pieces; ++q)
      bound[q] = static_cast<std::int32_t>(std::upper_bound(t.inStart.begin(), t.inStart.end(), static_cast<std::int32_t>(entries * q / pieces)) -
                                           t.inStart.begin()) - 1;
    tbb::parallel_for(std::size_t{0}, pieces, [&](std::size_t q) {
      const std::int32_t a = bound[q], b = std::max(a, bound[q + 1]);
      for (std::int32_t k = 0; k < b; ++k) {
        const Target* last = target + start[k + 1];
        if (start[k + 1] == start[k] || last[-1] < a) continue;
        for (const Target* r = std::lower_bound(target + start[k], last, a); r < last && *r < b; ++r) {
          const std::size_t i = static_cast<std::size_t>(at[static_cast<std::size_t>(*r)]++);
          t.inFrom[i] = k;
          t.inValue[i] = f.rowValue[static_cast<std::size_t>(r - target)];
        }
      }
    });
  } else {
    for (std::size_t k = 0; k < n; ++k)
      for (std::int32_t r = start[k]; r < start[k + 1]; ++r) {
        const std::size_t i = static_cast<std::size_t>(at[static_cast<std::size_t>(target[r])]++);
        t.inFrom[i] = static_cast<std::int32_t>(k);
        t.inValue[i] = f.rowValue[static_cast<std::size_t>(r)];
      }
  }
  t.weight.assign(n, 0);
  std::int64_t total = 0;
  for (std::size_t k = 0; k < n; ++k) {
    t.weight[k] += 1 + (start[k + 1] - start[k]) + (t.inStart[k + 1] - t.inStart[k]);
    if (parent[k] >= 0) t.weight[static_cast<std::size_t>(parent[k])] += t.weight[k];
    else total += t.weight[k];
  }
  // Tasks of at least a few microseconds' substitutions, and some per thread.
  t.grain = std::max<std::int64_t>(4096, total / 256);
  // Postorder from the roots (children ascending), without recursion.
  t.postorder.reserve(n);
  t.first.assign(n, 0);
  t.index.assign(n, 0);
  std::vector<std::pair<std::int32_t, std::int32_t>> stack;  // (position, next child)
  for (std::int32_t c = t.childStart[n]; c < t.childStart[n + 1]; ++c) {
    stack.emplace_back(t.child[static_cast<std::size_t>(c)], t.childStart[static_cast<std::size_t>(t.child[static_cast<std::size_t>(c)])]);
    t.first[static_cast<std::size_t>(stack.back().first)] = static_cast<std::int32_t>(t.postorder.size());
    while (!stack.empty()) {
      auto& [k, next] = stack.back();
      if (next < t.childStart[static_cast<std::size_t>(k) + 1]) {
        const std::int32_t ch = t.child[static_cast<std::size_t>(next++)];
        t.first[static_cast<std::size_t>(ch)] = static_cast<std::int32_t>(t.postorder.size());
        stack.emplace_back(ch, t.childStart[static_cast<std::size_t>(ch)]);
        continue;
      }
      t.index[static_cast<std::size_t>(k)] = static_cast<std::int32_t>(t.postorder.size());
      t.postorder.push_back(k);
      stack.pop_back();
    }
  }
  return t;
}

}  // namespace

FactorTree MakeFactorTree(const SparseFactor& f) {
  const std::size_t n = f.nodes.size();
  if (n == 0 || f.rowStart.size() != n + 1) return FactorTree();
  return f.WithTargets([&f](const auto* target) { return MakeFactorTreeOn(f, target); });
}

namespace {

/// The substitutions over a subtree and its parts (see SolveFactorOnTree).
template <class Target>
struct TreeSolve {
  const SparseFactor& f;
  const Target* target;  // the factor's row targets
  const FactorTree& t;
  double* x;
  double* u;  // forward values before their pivots

  static constexpr int kDepth = 64;

  void ForwardAt(std::int32_t k) const {
    double v = x[k];
    for (std::int32_t i = t.inStart[static_cast<std::size_t>(k)]; i < t.inStart[static_cast<std::size_t>(k) + 1]; ++i) {
      const double uk = u[t.inFrom[static_cast<std::size_t>(i)]];
      if (uk != 0) v -= t.inValue[static_cast<std::size_t>(i)] * uk;
    }
    u[k] = v;
    x[k] = v != 0 ? v * f.inversePivot[static_cast<std::size_t>(k)] : v;
  }
  void BackwardAt(std::int32_t k) const {
    double xk = x[k];
    for (std::int32_t r = f.rowStart[static_cast<std::size_t>(k) + 1]; r-- > f.rowStart[static_cast<std::size_t>(k)];)
      xk -= x[target[static_cast<std::size_t>(r)]] * f.rowValue[static_cast<std::size_t>(r)];
    x[k] = xk;
  }
  /// The lowest position of the run of only children below `top`.
  std::int32_t Bottom(std::int32_t top) const {
    std::int32_t b = top;
    while (t.childStart[static_cast<std::size_t>(b) + 1] - t.childStart[static_cast<std::size_t>(b)] == 1)
      b = t.child[static_cast<std::size_t>(t.childStart[static_cast<std::size_t>(b)])];
    return b;
  }
  /// Whether a subtree is worth looking into for parts to run side by side.
  bool Heavy(std::int32_t top, int depth) const { return depth < kDepth && t.weight[static_cast<std::size_t>(top)] >= t.grain; }
  /// Whether the children of b (or of the roots, b = n) are worth tasks of their own: two of
  /// them are heavy.
  bool Split(std::int32_t b, int depth) const {
    int heavy = 0;
    for (std::int32_t c = t.childStart[static_cast<std::size_t>(b)]; c < t.childStart[static_cast<std::size_t>(b) + 1] && heavy < 2; ++c)
      if (Heavy(t.child[static_cast<std::size_t>(c)], depth)) ++heavy;
    return heavy >= 2;
  }
  void ForwardChildren(std::int32_t b, int depth) const {
    const std::int32_t c0 = t.childStart[static_cast<std::size_t>(b)], c1 = t.childStart[static_cast<std::size_t>(b) + 1];
    if (Split(b, depth)) {
      tbb::parallel_for(c0, c1, [&](std::int32_t c) { Forward(t.child[static_cast<std::size_t>(c)], depth + 1); });
      return;
    }
    for (std::int32_t c = c0; c < c1; ++c) {
      const std::int32_t top = t.child[static_cast<std::size_t>(c)];
      if (Heavy(top, depth)) {
        Forward(top, depth + 1);
        continue;
      }
      for (std::int32_t i = t.first[static_cast<std::size_t>(top)]; i <= t.index[static_cast<std::size_t>(top)]; ++i)
        ForwardAt(t.postorder[static_cast<std::size_t>(i)]);
    }
  }
  void BackwardChildren(std::int32_t b, int depth) const {
    const std::int32_t c0 = t.childStart[static_cast<std::size_t>(b)], c1 = t.childStart[static_cast<std::size_t>(b) + 1];
    if (Split(b, depth)) {
      tbb::parallel_for(c0, c1, [&](std::int32_t c) { Backward(t.child[static_cast<std::size_t>(c)], depth + 1); });
      return;
    }
    for (std::int32_t c = c0; c < c1; ++c) {
      const std::int32_t top = t.child[static_cast<std::size_t>(c)];
      if (Heavy(top, depth)) {
        Backward(top, depth + 1);
        continue;
      }
      for (std::int32_t i = t.index[static_cast<std::size_t>(top)] + 1; i-- > t.first[static_cast<std::size_t>(top)];)
        BackwardAt(t.postorder[static_cast<std::size_t>(i)]);
    }
  }
  /// The subtree of `top`: the subtrees below its run of only children, then the run upwards.
  void Forward(std::int32_t top, int depth) const {
    const std::int32_t b = Bottom(top);
    ForwardChildren(b, depth);
    std::vector<std::int32_t> run;
    for (std::int32_t k = top; k != b; k = t.child[static_cast<std::size_t>(t.childStart[static_cast<std::size_t>(k)])]) run.push_back(k);
    ForwardAt(b);
    for (std::size_t i = run.size(); i-- > 0;) ForwardAt(run[i]);
  }
  /// The run downwards from `top`, then the subtrees below it.
  void Backward(std::int32_t top, int depth) const {
    std::int32_t k = top;
    while (true) {
      BackwardAt(k);
      if (t.childStart[static_cast<std::size_t>(k) + 1] - t.childStart[static_cast<std::size_t>(k)] != 1) break;
      k = t.child[static_cast<std::size_t>(t.childStart[static_cast<std::size_t>(k)])];
    }
    BackwardChildren(k, depth);
  }
};

}  // namespace

void SolveFactorOnTree(const SparseFactor& f, const FactorTree& tree, double* x, double* forward) {
  f.WithTargets([&](const auto* target) {
    using Target = std::remove_cvref_t<decltype(*target)>;
    const TreeSolve<Target> s{f, target, tree, x, forward};
    const std::int32_t roots = static_cast<std::int32_t>(f.nodes.size());
    s.ForwardChildren(roots, 0);
    s.BackwardChildren(roots, 0);
  });
}

void SolveFactor(SparseFactor& f) {
  const std::size_t n = f.nodes.size();
  double* x = f.scratch.data();
  for (std::size_t k = 0; k < n; ++k) x[k] = f.nodes[k]->work;
  SolveFactorOn(f, x);
  for (std::size_t k = 0; k < n; ++k) f.nodes[k]->work = x[k];
}

}  // namespace SolverSpace
