#include "solver3d/math/ldu.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/minimum_degree_ordering.hpp>

namespace kv::math {

// The elimination runs on the reversed numbering q = m - 1 - p, where it becomes the usual
// up-looking L D L^T: column k of the reversed upper triangle is the flat row m - 1 - k.
void LduFactor::factor(const FlatMatrix& a, const std::vector<std::uint32_t>* rows) {
  const std::size_t m = rows ? rows->size() : a.size();
  auto flatOf = [&](std::size_t p) { return rows ? (*rows)[p] : static_cast<std::uint32_t>(p); };
  // Local position of every flat row of the part (any order: a sorted table).
  std::vector<std::pair<std::uint32_t, std::uint32_t>> table;
  if (rows) {
    table.reserve(m);
    for (std::size_t p = 0; p < m; ++p) table.emplace_back((*rows)[p], static_cast<std::uint32_t>(p));
    std::sort(table.begin(), table.end());
  }
  auto localOf = [&](std::uint32_t flat) -> std::int64_t {
    if (!rows) return flat;
    auto it = std::lower_bound(table.begin(), table.end(), std::make_pair(flat, std::uint32_t{0}));
    return it != table.end() && it->first == flat ? it->second : -1;
  };
  // Column k (eliminated k-th) holds (row r < k, value) for every coupling of its row with a
  // row eliminated before it; local position p is eliminated at k = m - 1 - p.
  std::vector<std::vector<std::pair<std::uint32_t, double>>> column(m);
  std::vector<double> diag(m);
  for (std::size_t k = 0; k < m; ++k) {
    const std::uint32_t f = flatOf(m - 1 - k);
    diag[k] = a.diagonal[f];
    for (const auto& [j, v] : a.upper[f]) {
      const std::int64_t lj = localOf(j);
      if (lj < 0) continue;
      const std::size_t kj = m - 1 - static_cast<std::size_t>(lj);
      if (kj < k)
        column[k].emplace_back(static_cast<std::uint32_t>(kj), v);
      else
        column[kj].emplace_back(static_cast<std::uint32_t>(k), v);
    }
  }
  // Symbolic: elimination tree and column counts.
  std::vector<std::int64_t> parent(m, -1);
  std::vector<std::size_t> flag(m), count(m, 0);
  for (std::size_t k = 0; k < m; ++k) {
    flag[k] = k;
    for (const auto& [r0, v] : column[k]) {
      for (std::size_t i = r0; flag[i] != k; i = static_cast<std::size_t>(parent[i])) {
        if (parent[i] == -1) parent[i] = static_cast<std::int64_t>(k);
        ++count[i];
        flag[i] = k;
      }
    }
  }
  start_.assign(m + 1, 0);
  for (std::size_t k = 0; k < m; ++k) start_[k + 1] = start_[k] + count[k];
  rowIndex_.assign(start_[m], 0);
  value_.assign(start_[m], 0.0);
  pivots_.assign(m, 0.0);
  // Numeric, with fresh marks.
  flag.assign(m, static_cast<std::size_t>(-1));
  std::vector<double> y(m, 0.0);
  std::vector<std::size_t> pattern(m), filled(m, 0);
  for (std::size_t k = 0; k < m; ++k) {
    std::size_t top = m;
    flag[k] = k;
    for (const auto& [r0, v] : column[k]) {
      std::size_t i = r0;
      y[i] += v;
      std::size_t len = 0;
      for (; flag[i] != k; i = static_cast<std::size_t>(parent[i])) {
        pattern[len++] = i;
        flag[i] = k;
      }
      while (len > 0) pattern[--top] = pattern[--len];
    }
    double d = diag[k];
    for (; top < m; ++top) {
      const std::size_t i = pattern[top];
      const double yi = y[i];
      y[i] = 0.0;
      const std::size_t end = start_[i] + filled[i];
      for (std::size_t p = start_[i]; p < end; ++p) y[rowIndex_[p]] -= value_[p] * yi;
      const double l = yi / pivots_[i];
      d -= l * yi;
      rowIndex_[end] = static_cast<std::uint32_t>(k);
      value_[end] = l;
      ++filled[i];
    }
    pivots_[k] = d;
  }
}

void LduFactor::solve(std::vector<double>& x) const {
  const std::size_t m = size();
  std::vector<double> v(m);
  for (std::size_t k = 0; k < m; ++k) v[k] = x[m - 1 - k];
  for (std::size_t j = 0; j < m; ++j)
    for (std::size_t p = start_[j]; p < start_[j + 1]; ++p) v[rowIndex_[p]] -= value_[p] * v[j];
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, m, 4096), [&](const tbb::blocked_range<std::size_t>& r) {
    for (std::size_t k = r.begin(); k != r.end(); ++k) v[k] /= pivots_[k];
  });
  for (std::size_t j = m; j-- > 0;)
    for (std::size_t p = start_[j]; p < start_[j + 1]; ++p) v[j] -= value_[p] * v[rowIndex_[p]];
  for (std::size_t k = 0; k < m; ++k) x[m - 1 - k] = v[k];
}

namespace {

/// A minimum-degree order of the part's rows (Liu's multiple minimum degree), as local
/// positions: the row eliminated first comes last.
std::vector<std::uint32_t> fillReducingOrder(const FlatMatrix& a, const std::vector<std::uint32_t>& rows) {
  const std::size_t n = rows.size();
  if (n < 3) return rows;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> table;
  table.reserve(n);
  for (std::size_t p = 0; p < n; ++p) table.emplace_back(rows[p], static_cast<std::uint32_t>(p));
  std::sort(table.begin(), table.end());
  using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS>;
  Graph g(n);
  for (std::size_t p = 0; p < n; ++p)
    for (const auto& [j, v] : a.upper[rows[p]]) {
      auto it = std::lower_bound(table.begin(), table.end(), std::make_pair(j, std::uint32_t{0}));
      if (it == table.end() || it->first != j || it->second == p) continue;
      boost::add_edge(p, it->second, g);
      boost::add_edge(it->second, p, g);
    }
  std::vector<int> inverse(n, 0), perm(n, 0), degree(n, 0), supernodes(n, 1);
  auto id = boost::get(boost::vertex_index, g);
  boost::minimum_degree_ordering(g, boost::make_iterator_property_map(degree.data(), id, degree[0]), inverse.data(), perm.data(),
                                 boost::make_iterator_property_map(supernodes.data(), id, supernodes[0]), 0, id);
  std::vector<std::uint32_t> out(n);
  for (std::size_t i = 0; i < n; ++i) out[n - 1 - i] = rows[static_cast<std::size_t>(perm[i])];
  return out;
}

}  // namespace

void Ldu::factor(const FlatMatrix& a, Path path, Order order) {
  n_ = a.size();
  rows_.clear();
  parts_.clear();
  whole_ = path == Path::Serial && order == Order::Index;
  if (whole_) {
    // The elimination of the whole matrix in index order, whatever its parts.
    rows_.emplace_back(n_);
    for (std::size_t i = 0; i < n_; ++i) rows_[0][i] = static_cast<std::uint32_t>(i);
    parts_.resize(1);
    parts_[0].factor(a);
    return;
  }
  std::uint32_t count = 0;
  const std::vector<std::uint32_t> part = connectedParts(a, &count);
  rows_.resize(count);
  for (std::size_t i = 0; i < n_; ++i) rows_[part[i]].push_back(static_cast<std::uint32_t>(i));
  parts_.resize(count);
  auto one = [&](std::size_t p) {
    if (order == Order::FillReducing) rows_[p] = fillReducingOrder(a, rows_[p]);
    parts_[p].factor(a, &rows_[p]);
  };
  if (path == Path::Serial) {
    for (std::size_t p = 0; p < count; ++p) one(p);
    return;
  }
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, 1), [&](const tbb::blocked_range<std::size_t>& r) {
    for (std::size_t p = r.begin(); p != r.end(); ++p) one(p);
  });
}

void Ldu::solve(std::vector<double>& x) const {
  x.resize(n_, 0.0);
  if (whole_) {
    parts_[0].solve(x);
    return;
  }
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, parts_.size(), 1), [&](const tbb::blocked_range<std::size_t>& r) {
    for (std::size_t p = r.begin(); p != r.end(); ++p) {
      const auto& rows = rows_[p];
      std::vector<double> v(rows.size());
      for (std::size_t i = 0; i < rows.size(); ++i) v[i] = x[rows[i]];
      parts_[p].solve(v);
      for (std::size_t i = 0; i < rows.size(); ++i) x[rows[i]] = v[i];
    }
  });
}

std::vector<double> Ldu::pivots() const {
  std::vector<double> d(n_);
  for (std::size_t p = 0; p < parts_.size(); ++p) {
    const auto& piv = parts_[p].pivots();
    const std::size_t m = rows_[p].size();
    for (std::size_t k = 0; k < m; ++k) d[rows_[p][m - 1 - k]] = piv[k];
  }
  return d;
}

}  // namespace kv::math
