#include "solver3d/math/ldu.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_for_each.h>
#include <tbb/parallel_invoke.h>

#include <algorithm>
#include <atomic>
#include <cmath>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/minimum_degree_ordering.hpp>

namespace kv::math {

namespace {

/// The place of (a, b), a >= b, in the lower triangle of an n x n matrix packed by columns.
inline std::size_t packed(std::size_t a, std::size_t b, std::size_t n) { return b * n - b * (b - 1) / 2 + (a - b); }

/// Adds the lower triangle of a symmetric dense block, n x n, packed by columns (`packed`): u(a, b) -= sum_t l(a, t) ld(b, t) for b <= a. l and ld hold a row of w values for
/// every a (row-major); the four-by-four tiles keep sixteen sums in registers.
void subtractProducts(double* u, std::size_t n, const double* l, const double* ld, std::size_t w, std::size_t aBegin,
                      std::size_t aEnd) {
  std::size_t a = aBegin;
  for (; a + 4 <= aEnd; a += 4) {
    const double* l0 = l + a * w;
    const double* l1 = l0 + w;
    const double* l2 = l1 + w;
    const double* l3 = l2 + w;
    std::size_t b = 0;
    for (; b + 4 <= a + 1; b += 4) {
      double s[4][4] = {};
      const double* m0 = ld + b * w;
      const double* m1 = m0 + w;
      const double* m2 = m1 + w;
      const double* m3 = m2 + w;
      for (std::size_t t = 0; t < w; ++t) {
        const double x0 = l0[t], x1 = l1[t], x2 = l2[t], x3 = l3[t];
        const double y0 = m0[t], y1 = m1[t], y2 = m2[t], y3 = m3[t];
        s[0][0] += x0 * y0, s[0][1] += x0 * y1, s[0][2] += x0 * y2, s[0][3] += x0 * y3;
        s[1][0] += x1 * y0, s[1][1] += x1 * y1, s[1][2] += x1 * y2, s[1][3] += x1 * y3;
        s[2][0] += x2 * y0, s[2][1] += x2 * y1, s[2][2] += x2 * y2, s[2][3] += x2 * y3;
        s[3][0] += x3 * y0, s[3][1] += x3 * y1, s[3][2] += x3 * y2, s[3][3] += x3 * y3;
      }
      for (std::size_t i = 0; i < 4; ++i)
        for (std::size_t j = 0; j < 4; ++j)
          if (b + j <= a + i) u[packed(a + i, b + j, n)] -= s[i][j];
    }
    for (std::size_t i = 0; i < 4; ++i)
      for (std::size_t bb = b; bb <= a + i; ++bb) {
        double s = 0;
        const double* x = l + (a + i) * w;
        const double* y = ld + bb * w;
        for (std::size_t t = 0; t < w; ++t) s += x[t] * y[t];
        u[packed(a + i, bb, n)] -= s;
      }
  }
  for (; a < aEnd; ++a)
    for (std::size_t b = 0; b <= a; ++b) {
      double s = 0;
      const double* x = l + a * w;
      const double* y = ld + b * w;
      for (std::size_t t = 0; t < w; ++t) s += x[t] * y[t];
      u[packed(a, b, n)] -= s;
    }
}

/// front(i, k) -= sum_q l(i, q) ld(k, q) for the columns k in [kBegin, kEnd) and the rows
/// i >= k of a front stored by columns (leading dimension n); l and ld hold b values for every
/// row from `first` on (row-major). Each sum runs over q in order, tile or no tile.
void updateColumns(double* front, std::size_t n, std::size_t first, const double* l, const double* ld, std::size_t b,
                   std::size_t kBegin, std::size_t kEnd) {
  std::size_t k = kBegin;
  for (; k + 4 <= kEnd; k += 4) {
    const double* m0 = ld + (k - first) * b;
    const double* m1 = m0 + b;
    const double* m2 = m1 + b;
    const double* m3 = m2 + b;
    std::size_t i = k;
    for (; i + 4 <= n; i += 4) {
      const double* x0 = l + (i - first) * b;
      const double* x1 = x0 + b;
      const double* x2 = x1 + b;
      const double* x3 = x2 + b;
      double s[4][4] = {};
      for (std::size_t q = 0; q < b; ++q) {
        const double a0 = x0[q], a1 = x1[q], a2 = x2[q], a3 = x3[q];
        const double c0 = m0[q], c1 = m1[q], c2 = m2[q], c3 = m3[q];
        s[0][0] += a0 * c0, s[0][1] += a0 * c1, s[0][2] += a0 * c2, s[0][3] += a0 * c3;
        s[1][0] += a1 * c0, s[1][1] += a1 * c1, s[1][2] += a1 * c2, s[1][3] += a1 * c3;
        s[2][0] += a2 * c0, s[2][1] += a2 * c1, s[2][2] += a2 * c2, s[2][3] += a2 * c3;
        s[3][0] += a3 * c0, s[3][1] += a3 * c1, s[3][2] += a3 * c2, s[3][3] += a3 * c3;
      }
      for (std::size_t a = 0; a < 4; ++a)
        for (std::size_t c = 0; c < 4; ++c)
          if (i + a >= k + c) front[(i + a) + (k + c) * n] -= s[a][c];
    }
    for (; i < n; ++i)
      for (std::size_t c = 0; c < 4; ++c) {
        if (i < k + c) continue;
        double s = 0;
        const double* x = l + (i - first) * b;
        const double* y = ld + (k + c - first) * b;
        for (std::size_t q = 0; q < b; ++q) s += x[q] * y[q];
        front[i + (k + c) * n] -= s;
      }
  }
  for (; k < kEnd; ++k)
    for (std::size_t i = k; i < n; ++i) {
      double s = 0;
      const double* x = l + (i - first) * b;
      const double* y = ld + (k - first) * b;
      for (std::size_t q = 0; q < b; ++q) s += x[q] * y[q];
      front[i + k * n] -= s;
    }
}

}  // namespace

// The elimination runs on the reversed numbering q = m - 1 - p, where it becomes the usual
// L D L^T with the smallest index first: column k of the reversed upper triangle is the flat row
// m - 1 - k. Columns are grouped into supernodes (runs of columns whose factor columns share one
// pattern) and eliminated in dense fronts; a front adds the update matrices of its children in
// the elimination tree in a fixed order, so the factor does not depend on how many threads
// take part.
void LduFactor::factor(const FlatMatrix& a, const std::vector<std::uint32_t>* rows, bool adjacentOnly) {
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
  // rowLeft[k]: (r < k, value) for every coupling of row k with a row eliminated before it;
  // colBelow[r]: the same entries by column, (k > r, value).
  std::vector<std::vector<std::pair<std::uint32_t, double>>> rowLeft(m), colBelow(m);
  std::vector<double> diag(m);
  for (std::size_t k = 0; k < m; ++k) {
    const std::uint32_t f = flatOf(m - 1 - k);
    diag[k] = a.diagonal[f];
    for (const auto& [j, v] : a.upper[f]) {
      const std::int64_t lj = localOf(j);
      if (lj < 0) continue;
      const std::size_t kj = m - 1 - static_cast<std::size_t>(lj);
      if (kj < k)
        rowLeft[k].emplace_back(static_cast<std::uint32_t>(kj), v);
      else
        rowLeft[kj].emplace_back(static_cast<std::uint32_t>(k), v);
    }
  }
  for (std::size_t k = 0; k < m; ++k)
    for (const auto& [r, v] : rowLeft[k]) colBelow[r].emplace_back(static_cast<std::uint32_t>(k), v);
  rowLeft = {};
  // Symbolic: elimination tree and column counts.
  std::vector<std::int64_t> parent(m, -1);
  {
    std::vector<std::size_t> flag(m);
    std::vector<std::size_t> count(m, 0);
    std::vector<std::vector<std::uint32_t>> left(m);
    for (std::size_t r = 0; r < m; ++r)
      for (const auto& [k, v] : colBelow[r]) left[k].push_back(static_cast<std::uint32_t>(r));
    for (std::size_t k = 0; k < m; ++k) {
      flag[k] = k;
      for (const std::uint32_t r0 : left[k]) {
        for (std::size_t i = r0; flag[i] != k; i = static_cast<std::size_t>(parent[i])) {
          if (parent[i] == -1) parent[i] = static_cast<std::int64_t>(k);
          ++count[i];
          flag[i] = k;
        }
      }
    }
    start_.assign(m + 1, 0);
    for (std::size_t k = 0; k < m; ++k) start_[k + 1] = start_[k] + count[k];
  }
  auto countOf = [&](std::size_t k) { return start_[k + 1] - start_[k]; };
  // Supernodes: column j + 1 continues j's supernode when it is j's parent and j's pattern is
  // its own plus j + 1.
  std::vector<std::uint32_t> first;  // first column of every supernode
  std::vector<std::uint32_t> snodeOf(m);
  for (std::size_t j = 0; j < m; ++j) {
    const bool continues = j > 0 && parent[j - 1] == static_cast<std::int64_t>(j) && countOf(j - 1) == countOf(j) + 1 &&
                           (!adjacentOnly || flatOf(m - j) == flatOf(m - 1 - j) + 1);
    if (!continues) first.push_back(static_cast<std::uint32_t>(j));
    snodeOf[j] = static_cast<std::uint32_t>(first.size() - 1);
  }
  std::size_t ns = first.size();
  first.push_back(static_cast<std::uint32_t>(m));
  std::vector<std::int64_t> sparent(ns, -1);
  std::vector<std::vector<std::uint32_t>> children(ns);
  for (std::size_t s = 0; s < ns; ++s) {
    const std::int64_t p = parent[first[s + 1] - 1];
    if (p >= 0) {
      sparent[s] = snodeOf[static_cast<std::size_t>(p)];
      children[static_cast<std::size_t>(sparent[s])].push_back(static_cast<std::uint32_t>(s));
    }
  }
  // Row patterns below every supernode, children first (a parent's index is larger).
  std::vector<std::vector<std::uint32_t>> below(ns);
  {
    std::vector<std::size_t> mark(m, static_cast<std::size_t>(-1));
    for (std::size_t s = 0; s < ns; ++s) {
      const std::uint32_t last = first[s + 1] - 1;
      auto& out = below[s];
      for (std::uint32_t j = first[s]; j <= last; ++j)
        for (const auto& [i, v] : colBelow[j])
          if (i > last && mark[i] != s) mark[i] = s, out.push_back(i);
      for (const std::uint32_t c : children[s])
        for (const std::uint32_t i : below[c])
          if (i > last && mark[i] != s) mark[i] = s, out.push_back(i);
      std::sort(out.begin(), out.end());
    }
  }
  // Relaxed supernodes: a supernode joins its parent when the parent's columns follow its own
  // and the explicit zeros this adds to the factor stay few; wider dense fronts run faster.
  {
    std::vector<std::size_t> zeros(ns, 0);
    std::vector<std::uint8_t> merged(ns, 0);
    for (std::size_t c = 0; c + 1 < ns; ++c) {
      if (sparent[c] != static_cast<std::int64_t>(c + 1)) continue;
      const std::uint32_t lastC = first[c + 1] - 1;
      if (parent[lastC] != static_cast<std::int64_t>(lastC + 1)) continue;
      if (adjacentOnly && flatOf(m - 1 - lastC) != flatOf(m - 2 - lastC) + 1) continue;
      const std::size_t wc = first[c + 1] - first[c], wp = first[c + 2] - first[c + 1];
      const std::size_t rc = below[c].size(), rp = below[c + 1].size();
      const std::size_t w = wc + wp;
      const std::size_t z = zeros[c] + zeros[c + 1] + wc * (wp + rp - rc);
      const double total = static_cast<double>(w * (w + 1) / 2 + w * rp);
      const double share = static_cast<double>(z) / total;
      const bool join = w <= 4 || (w <= 16 && share < 0.8) || (w <= 48 && share < 0.1) || share < 0.05;
      if (!join) continue;
      merged[c] = 1;
      first[c + 1] = first[c];
      zeros[c + 1] = z;
    }
    std::vector<std::uint32_t> newFirst;
    std::vector<std::vector<std::uint32_t>> newBelow;
    for (std::size_t c = 0; c < ns; ++c) {
      if (merged[c]) continue;
      newFirst.push_back(first[c]);
      newBelow.push_back(std::move(below[c]));
    }
    const std::size_t count = newFirst.size();
    newFirst.push_back(static_cast<std::uint32_t>(m));
    first = std::move(newFirst);
    below = std::move(newBelow);
    for (std::size_t t = 0; t < count; ++t)
      for (std::uint32_t j = first[t]; j < first[t + 1]; ++j) snodeOf[j] = static_cast<std::uint32_t>(t);
    ns = count;
    sparent.assign(ns, -1);
    children.assign(ns, {});
    for (std::size_t t = 0; t < ns; ++t) {
      const std::int64_t p = parent[first[t + 1] - 1];
      if (p >= 0) {
        sparent[t] = snodeOf[static_cast<std::size_t>(p)];
        children[static_cast<std::size_t>(sparent[t])].push_back(static_cast<std::uint32_t>(t));
      }
    }
    // Every column of a supernode stores the supernode's later columns and the rows below.
    for (std::size_t t = 0; t < ns; ++t)
      for (std::uint32_t j = first[t]; j < first[t + 1]; ++j)
        start_[j + 1] = (first[t + 1] - 1 - j) + below[t].size();
    start_[0] = 0;
    for (std::size_t j = 0; j < m; ++j) start_[j + 1] += start_[j];
  }
  first_ = first;
  // Subtrees for the sweeps: the largest subtrees of at most a small share of the factor whose
  // columns lie together; they are swept at the same time, the supernodes above them in order.
  tasks_.clear();
  {
    std::vector<std::size_t> work(ns, 0), lo(ns), count(ns, 1);
    for (std::size_t t = 0; t < ns; ++t) lo[t] = t;
    for (std::size_t t = 0; t < ns; ++t) {
      const std::size_t w = first[t + 1] - first[t];
      work[t] += w + w * (w - 1) / 2 + w * below[t].size();
      if (sparent[t] >= 0) {
        const auto p = static_cast<std::size_t>(sparent[t]);
        work[p] += work[t];
        lo[p] = std::min(lo[p], lo[t]);
        count[p] += count[t];
      }
    }
    std::size_t total = 0;
    for (std::size_t t = 0; t < ns; ++t)
      if (sparent[t] < 0) total += work[t];
    const std::size_t limit = std::max<std::size_t>(total / 512, 1u << 14);
    auto fits = [&](std::size_t t) { return work[t] <= limit && t + 1 - lo[t] == count[t]; };
    // Parents come after their children: the walk from the last supernode meets every
    // subtree's root before the rest of it.
    std::vector<char> covered(ns, 0);
    for (std::size_t t = ns; t-- > 0;) {
      covered[t] = sparent[t] >= 0 && covered[static_cast<std::size_t>(sparent[t])];
      if (!covered[t] && fits(t)) {
        tasks_.emplace_back(static_cast<std::uint32_t>(lo[t]), static_cast<std::uint32_t>(t));
        covered[t] = 1;
      }
    }
    std::sort(tasks_.begin(), tasks_.end());
  }
  belowStart_.assign(ns + 1, 0);
  for (std::size_t t = 0; t < ns; ++t) belowStart_[t + 1] = belowStart_[t] + below[t].size();
  below_.resize(belowStart_[ns]);
  for (std::size_t t = 0; t < ns; ++t) std::copy(below[t].begin(), below[t].end(), below_.begin() + static_cast<std::ptrdiff_t>(belowStart_[t]));
  value_.assign(start_[m], 0.0);
  pivots_.assign(m, 0.0);
  // Numeric: each supernode once its children are done; their update matrices wait in update.
  std::vector<std::vector<double>> update(ns);
  std::vector<std::atomic<std::uint32_t>> pending(ns);
  for (std::size_t s = 0; s < ns; ++s) pending[s].store(static_cast<std::uint32_t>(children[s].size()));
  auto eliminate = [&](std::size_t s) {
    const std::uint32_t f0 = first[s], last = first[s + 1] - 1;
    const std::size_t w = last - f0 + 1;
    const std::vector<std::uint32_t>& rb = below[s];
    const std::size_t r = rb.size(), n = w + r;
    auto localIndex = [&](std::uint32_t i) -> std::size_t {
      if (i <= last) return i - f0;
      return w + static_cast<std::size_t>(std::lower_bound(rb.begin(), rb.end(), i) - rb.begin());
    };
    std::vector<double> front(n * w, 0.0);  // the supernode's columns, n rows each
    std::vector<double> u(r * (r + 1) / 2, 0.0);  // the update matrix's lower triangle, by columns
    for (std::size_t t = 0; t < w; ++t) {
      front[t + t * n] += diag[f0 + t];
      for (const auto& [i, v] : colBelow[f0 + t]) front[localIndex(i) + t * n] += v;
    }
    for (const std::uint32_t c : children[s]) {
      const std::vector<std::uint32_t>& cb = below[c];
      std::vector<double> cu = std::move(update[c]);
      const std::size_t cr = cb.size();
      std::vector<std::size_t> map(cr);
      std::size_t q = 0;
      for (std::size_t x = 0; x < cr; ++x) {
        if (cb[x] <= last) {
          map[x] = cb[x] - f0;
          continue;
        }
        while (rb[q] != cb[x]) ++q;
        map[x] = w + q;
      }
      for (std::size_t y = 0; y < cr; ++y) {
        const std::size_t ly = map[y];
        for (std::size_t x = y; x < cr; ++x) {
          const std::size_t lx = map[x];
          const double v = cu[packed(x, y, cr)];
          if (ly < w)
            front[lx + ly * n] += v;
          else
            u[packed(lx - w, ly - w, r)] += v;
        }
      }
    }
    // Dense elimination of the supernode's own columns, a panel of columns at a time: the panel's
    // diagonal block, then its rows below (each row by itself), then the panel's update of the
    // supernode's later columns. Every sum runs in a fixed order, whatever the thread count.
    constexpr std::size_t kPanel = 32;
    std::vector<double> l, ld;
    for (std::size_t p0 = 0; p0 < w; p0 += kPanel) {
      const std::size_t p1 = std::min(w, p0 + kPanel), b = p1 - p0, rows = n - p1;
      for (std::size_t t = p0; t < p1; ++t) {
        double* col = front.data() + t * n;
        const double d = col[t];
        pivots_[f0 + t] = d;
        for (std::size_t i = t + 1; i < p1; ++i) col[i] /= d;
        for (std::size_t k = t + 1; k < p1; ++k) {
          const double lk = col[k] * d;
          double* ck = front.data() + k * n;
          for (std::size_t i = k; i < p1; ++i) ck[i] -= col[i] * lk;
        }
      }
      if (rows == 0) break;
      // dl(s, q) = l(s, q) d_q inside the diagonal block.
      std::vector<double> dl(b * b, 0.0);
      for (std::size_t q = 0; q < b; ++q)
        for (std::size_t s2 = q + 1; s2 < b; ++s2) dl[s2 * b + q] = front[(p0 + s2) + (p0 + q) * n] * pivots_[f0 + p0 + q];
      l.assign(rows * b, 0.0);
      ld.assign(rows * b, 0.0);
      auto panelRows = [&](std::size_t xBegin, std::size_t xEnd) {
        for (std::size_t x = xBegin; x < xEnd; ++x) {
          double* row = l.data() + x * b;
          for (std::size_t q = 0; q < b; ++q) row[q] = front[(p1 + x) + (p0 + q) * n];
          for (std::size_t s2 = 0; s2 < b; ++s2) {
            double v = row[s2];
            const double* m = dl.data() + s2 * b;
            for (std::size_t q = 0; q < s2; ++q) v -= row[q] * m[q];
            row[s2] = v / pivots_[f0 + p0 + s2];
          }
          for (std::size_t q = 0; q < b; ++q) {
            front[(p1 + x) + (p0 + q) * n] = row[q];
            ld[x * b + q] = row[q] * pivots_[f0 + p0 + q];
          }
        }
      };
      const bool wide = rows * b * b > 1'000'000;
      if (wide)
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, rows, 256),
                          [&](const tbb::blocked_range<std::size_t>& g) { panelRows(g.begin(), g.end()); });
      else
        panelRows(0, rows);
      // The later columns k of the supernode: front(i, k) -= sum_q l(i, q) d_q l(k, q), i >= k.
      const std::size_t later = w - p1;
      if (later == 0) continue;
      if (wide && rows * later * b > 2'000'000)
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, (later + 7) / 8, 1), [&](const tbb::blocked_range<std::size_t>& g) {
          updateColumns(front.data(), n, p1, l.data(), ld.data(), b, p1 + g.begin() * 8, std::min(w, p1 + g.end() * 8));
        });
      else
        updateColumns(front.data(), n, p1, l.data(), ld.data(), b, p1, w);
    }
    // The update of the rows below: u -= L21 D L21^T.
    if (r > 0) {
      l.assign(r * w, 0.0);
      ld.assign(r * w, 0.0);
      for (std::size_t x = 0; x < r; ++x)
        for (std::size_t t = 0; t < w; ++t) {
          l[x * w + t] = front[w + x + t * n];
          ld[x * w + t] = l[x * w + t] * pivots_[f0 + t];
        }
      constexpr std::size_t kRowsPerTask = 64;
      if (r * r * w < 2'000'000) {
        subtractProducts(u.data(), r, l.data(), ld.data(), w, 0, r);
      } else {
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, (r + kRowsPerTask - 1) / kRowsPerTask, 1),
                          [&](const tbb::blocked_range<std::size_t>& range) {
                            for (std::size_t b = range.begin(); b != range.end(); ++b)
                              subtractProducts(u.data(), r, l.data(), ld.data(), w, b * kRowsPerTask,
                                               std::min(r, (b + 1) * kRowsPerTask));
                          });
      }
    }
    // The factor's columns: the supernode's later columns, then the rows below.
    for (std::size_t t = 0; t < w; ++t) {
      std::size_t p = start_[f0 + t];
      for (std::size_t i = t + 1; i < w; ++i, ++p) value_[p] = front[i + t * n];
      for (std::size_t x = 0; x < r; ++x, ++p) value_[p] = front[w + x + t * n];
    }
    update[s] = std::move(u);
  };
  std::vector<std::uint32_t> leaves;
  for (std::size_t s = 0; s < ns; ++s)
    if (children[s].empty()) leaves.push_back(static_cast<std::uint32_t>(s));
  tbb::parallel_for_each(leaves.begin(), leaves.end(), [&](std::uint32_t s, tbb::feeder<std::uint32_t>& feeder) {
    eliminate(s);
    const std::int64_t p = sparent[s];
    if (p >= 0 && pending[static_cast<std::size_t>(p)].fetch_sub(1) == 1) feeder.add(static_cast<std::uint32_t>(p));
  });
}

// Both sweeps go supernode by supernode: the subtrees of tasks_ at the same time, each on its
// own (the forward sweep gathers a subtree's terms for the rows above it apart and adds them
// in task order), the supernodes above them in order. In a large supernode's rows below,
// every row takes the columns' terms in column order, so splitting those rows among threads
// changes nothing either: the result does not depend on the thread count.
void LduFactor::solve(std::vector<double>& x) const {
  const std::size_t m = size();
  std::vector<double> v(m);
  for (std::size_t k = 0; k < m; ++k) v[k] = x[m - 1 - k];
  const std::size_t ns = first_.empty() ? 0 : first_.size() - 1;
  constexpr std::size_t kParallelWork = 1u << 15;
  // The supernode's own columns, kBlock at a time: each block's triangle, then the block's
  // terms for the later columns (split among threads when the supernode is wide); every
  // element takes its terms in column order.
  constexpr std::size_t kBlock = 64;
  auto forwardInside = [&](std::size_t f0, std::size_t w) {
    for (std::size_t b0 = 0; b0 < w; b0 += kBlock) {
      const std::size_t b1 = std::min(w, b0 + kBlock);
      auto rows = [&](std::size_t iBegin, std::size_t iEnd) {
        for (std::size_t t = b0; t < b1; ++t) {
          const double vj = v[f0 + t];
          const double* col = value_.data() + start_[f0 + t];  // col[i - t - 1]: row i
          for (std::size_t i = std::max(iBegin, t + 1); i < iEnd; ++i) v[f0 + i] -= col[i - t - 1] * vj;
        }
      };
      rows(b0, b1);
      if ((w - b1) * kBlock >= kParallelWork)
        tbb::parallel_for(tbb::blocked_range<std::size_t>(b1, w, 256),
                          [&](const tbb::blocked_range<std::size_t>& g) { rows(g.begin(), g.end()); });
      else
        rows(b1, w);
    }
  };
  // Backward, a block at a time from the last: the terms of the later blocks (final), split
  // among threads when wide, then the block's own triangle from its last column.
  auto backwardInside = [&](std::size_t f0, std::size_t w) {
    for (std::size_t b1 = w; b1 > 0;) {
      const std::size_t b0 = b1 > kBlock ? b1 - kBlock : 0;
      auto columns = [&](std::size_t tBegin, std::size_t tEnd) {
        for (std::size_t t = tBegin; t < tEnd; ++t) {
          const double* col = value_.data() + start_[f0 + t];
          double sum = v[f0 + t];
          for (std::size_t i = b1; i < w; ++i) sum -= col[i - t - 1] * v[f0 + i];
          v[f0 + t] = sum;
        }
      };
      if ((w - b1) * (b1 - b0) >= kParallelWork)
        tbb::parallel_for(tbb::blocked_range<std::size_t>(b0, b1, 8),
                          [&](const tbb::blocked_range<std::size_t>& g) { columns(g.begin(), g.end()); });
      else
        columns(b0, b1);
      for (std::size_t t = b1; t-- > b0;) {
        const double* col = value_.data() + start_[f0 + t];
        double sum = v[f0 + t];
        for (std::size_t i = t + 1; i < b1; ++i) sum -= col[i - t - 1] * v[f0 + i];
        v[f0 + t] = sum;
      }
      b1 = b0;
    }
  };
  // Rows below [xBegin, xEnd) of a supernode: into v, or into sum at the positions given.
  auto forwardBelow = [&](std::size_t f0, std::size_t w, const std::uint32_t* rb, std::size_t xBegin, std::size_t xEnd,
                          double* sum, const std::uint32_t* at) {
    for (std::size_t t = 0; t < w; ++t) {
      const double vj = v[f0 + t];
      const double* col = value_.data() + start_[f0 + t] + (w - 1 - t);
      if (sum)
        for (std::size_t i = xBegin; i < xEnd; ++i) sum[at[i]] += col[i] * vj;
      else
        for (std::size_t i = xBegin; i < xEnd; ++i) v[rb[i]] -= col[i] * vj;
    }
  };
  auto backwardBelow = [&](std::size_t f0, std::size_t w, std::size_t r, const std::uint32_t* rb, std::size_t tBegin, std::size_t tEnd) {
    for (std::size_t t = tBegin; t < tEnd; ++t) {
      const double* col = value_.data() + start_[f0 + t] + (w - 1 - t);
      double sum = v[f0 + t];
      for (std::size_t i = 0; i < r; ++i) sum -= col[i] * v[rb[i]];
      v[f0 + t] = sum;
    }
  };
  std::vector<char> inTask(ns, 0);
  for (const auto& [lo, hi] : tasks_)
    for (std::size_t s = lo; s <= hi; ++s) inTask[s] = 1;
  // Forward sweep of the subtrees; gathered[k] holds task k's terms for the rows above it.
  std::vector<std::vector<double>> gathered(tasks_.size());
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, tasks_.size(), 1), [&](const tbb::blocked_range<std::size_t>& g) {
    std::vector<std::uint32_t> at;
    for (std::size_t k = g.begin(); k != g.end(); ++k) {
      const std::size_t root = tasks_[k].second, c1 = first_[root + 1];
      const std::uint32_t* above = below_.data() + belowStart_[root];
      const std::size_t na = belowStart_[root + 1] - belowStart_[root];
      std::vector<double>& sum = gathered[k];
      sum.assign(na, 0.0);
      for (std::size_t s = tasks_[k].first; s <= root; ++s) {
        const std::size_t f0 = first_[s], w = first_[s + 1] - f0, r = belowStart_[s + 1] - belowStart_[s];
        const std::uint32_t* rb = below_.data() + belowStart_[s];
        forwardInside(f0, w);
        const std::size_t inside = static_cast<std::size_t>(std::lower_bound(rb, rb + r, static_cast<std::uint32_t>(c1)) - rb);
        forwardBelow(f0, w, rb, 0, inside, nullptr, nullptr);
        if (inside == r) continue;
        // The rows above the subtree are among the root's rows below.
        at.assign(r, 0);
        std::size_t q = static_cast<std::size_t>(std::lower_bound(above, above + na, rb[inside]) - above);
        for (std::size_t i = inside; i < r; ++i) {
          while (above[q] != rb[i]) ++q;
          at[i] = static_cast<std::uint32_t>(q);
        }
        forwardBelow(f0, w, rb, inside, r, sum.data(), at.data());
      }
    }
  });
  for (std::size_t k = 0; k < tasks_.size(); ++k) {
    const std::uint32_t* above = below_.data() + belowStart_[tasks_[k].second];
    for (std::size_t i = 0; i < gathered[k].size(); ++i) v[above[i]] -= gathered[k][i];
  }
  gathered.clear();
  for (std::size_t s = 0; s < ns; ++s) {
    if (inTask[s]) continue;
    const std::size_t f0 = first_[s], w = first_[s + 1] - f0, r = belowStart_[s + 1] - belowStart_[s];
    const std::uint32_t* rb = below_.data() + belowStart_[s];
    forwardInside(f0, w);
    if (r * w >= kParallelWork)
      tbb::parallel_for(tbb::blocked_range<std::size_t>(0, r, std::max<std::size_t>(256, kParallelWork / w)),
                        [&](const tbb::blocked_range<std::size_t>& g) { forwardBelow(f0, w, rb, g.begin(), g.end(), nullptr, nullptr); });
    else
      forwardBelow(f0, w, rb, 0, r, nullptr, nullptr);
  }
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, m, 4096), [&](const tbb::blocked_range<std::size_t>& r) {
    for (std::size_t k = r.begin(); k != r.end(); ++k) v[k] /= pivots_[k];
  });
  // Backward: the rows below first (they are final), then the supernode's own columns, the
  // last first.
  for (std::size_t s = ns; s-- > 0;) {
    if (inTask[s]) continue;
    const std::size_t f0 = first_[s], w = first_[s + 1] - f0, r = belowStart_[s + 1] - belowStart_[s];
    const std::uint32_t* rb = below_.data() + belowStart_[s];
    if (r * w >= kParallelWork)
      tbb::parallel_for(tbb::blocked_range<std::size_t>(0, w, 8),
                        [&](const tbb::blocked_range<std::size_t>& g) { backwardBelow(f0, w, r, rb, g.begin(), g.end()); });
    else
      backwardBelow(f0, w, r, rb, 0, w);
    backwardInside(f0, w);
  }
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, tasks_.size(), 1), [&](const tbb::blocked_range<std::size_t>& g) {
    for (std::size_t k = g.begin(); k != g.end(); ++k)
      for (std::size_t s = tasks_[k].second + 1; s-- > tasks_[k].first;) {
        const std::size_t f0 = first_[s], w = first_[s + 1] - f0, r = belowStart_[s + 1] - belowStart_[s];
        backwardBelow(f0, w, r, below_.data() + belowStart_[s], 0, w);
        backwardInside(f0, w);
      }
  });
  for (std::size_t k = 0; k < m; ++k) x[m - 1 - k] = v[k];
}

namespace {

/// The graph of a part over local positions, adjacency by rows.
struct LocalGraph {
  std::vector<std::size_t> start;
  std::vector<std::uint32_t> next;
};

LocalGraph localGraph(const FlatMatrix& a, const std::vector<std::uint32_t>& rows) {
  const std::size_t n = rows.size();
  std::vector<std::pair<std::uint32_t, std::uint32_t>> table;
  table.reserve(n);
  for (std::size_t p = 0; p < n; ++p) table.emplace_back(rows[p], static_cast<std::uint32_t>(p));
  std::sort(table.begin(), table.end());
  std::vector<std::pair<std::uint32_t, std::uint32_t>> edges;
  for (std::size_t p = 0; p < n; ++p)
    for (const auto& [j, v] : a.upper[rows[p]]) {
      auto it = std::lower_bound(table.begin(), table.end(), std::make_pair(j, std::uint32_t{0}));
      if (it == table.end() || it->first != j || it->second == p) continue;
      edges.emplace_back(static_cast<std::uint32_t>(p), it->second);
      edges.emplace_back(it->second, static_cast<std::uint32_t>(p));
    }
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  LocalGraph g;
  g.start.assign(n + 1, 0);
  for (const auto& e : edges) ++g.start[e.first + 1];
  for (std::size_t p = 0; p < n; ++p) g.start[p + 1] += g.start[p];
  g.next.resize(edges.size());
  for (std::size_t i = 0; i < edges.size(); ++i) g.next[i] = edges[i].second;
  return g;
}

/// Appends a minimum-degree order (Liu's multiple minimum degree) of the nodes, the first
/// eliminated first, over the subgraph they induce.
void minimumDegree(const LocalGraph& g, const std::vector<std::uint32_t>& nodes, std::vector<std::int64_t>& local,
                   std::vector<std::uint32_t>& order) {
  const std::size_t n = nodes.size();
  if (n < 3) {
    order.insert(order.end(), nodes.begin(), nodes.end());
    return;
  }
  for (std::size_t i = 0; i < n; ++i) local[nodes[i]] = static_cast<std::int64_t>(i);
  using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS>;
  Graph b(n);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t e = g.start[nodes[i]]; e < g.start[nodes[i] + 1]; ++e) {
      const std::int64_t j = local[g.next[e]];
      if (j >= 0) boost::add_edge(i, static_cast<std::size_t>(j), b);
    }
  std::vector<int> inverse(n, 0), perm(n, 0), degree(n, 0), supernodes(n, 1);
  auto id = boost::get(boost::vertex_index, b);
  boost::minimum_degree_ordering(b, boost::make_iterator_property_map(degree.data(), id, degree[0]), inverse.data(), perm.data(),
                                 boost::make_iterator_property_map(supernodes.data(), id, supernodes[0]), 0, id);
  for (std::size_t i = 0; i < n; ++i) local[nodes[i]] = -1;
  for (std::size_t i = 0; i < n; ++i) order.push_back(nodes[static_cast<std::size_t>(perm[i])]);
}

/// Nested dissection by breadth-first level sets: a part of the graph is cut at the middle
/// level of a search from a far node, both halves are ordered first and the level (a vertex
/// separator) last; small pieces take the minimum-degree order. On meshes this keeps the
/// fill of a 3D problem far below what minimum degree alone leaves.
void dissect(const LocalGraph& g, std::vector<std::uint32_t> nodes, std::vector<std::int64_t>& local,
             std::vector<std::int32_t>& level, std::vector<std::uint32_t>& order) {
  constexpr std::size_t kLeaf = 256;
  if (nodes.size() <= kLeaf) {
    minimumDegree(g, nodes, local, order);
    return;
  }
  for (const std::uint32_t v : nodes) level[v] = -1;  // -1: in this piece, not yet reached
  std::vector<std::uint32_t> queue;
  auto search = [&](std::uint32_t from) {
    for (const std::uint32_t v : queue) level[v] = -1;
    queue.assign(1, from);
    level[from] = 0;
    for (std::size_t h = 0; h < queue.size(); ++h) {
      const std::uint32_t v = queue[h];
      for (std::size_t e = g.start[v]; e < g.start[v + 1]; ++e) {
        const std::uint32_t u = g.next[e];
        if (level[u] == -1) level[u] = level[v] + 1, queue.push_back(u);
      }
    }
  };
  search(nodes.front());
  search(queue.back());
  search(queue.back());
  auto leave = [&] {
    for (const std::uint32_t v : nodes) level[v] = -2;
  };
  if (queue.size() < nodes.size()) {
    // Several components: the reached one and the rest are ordered apart.
    std::vector<std::uint32_t> rest;
    for (const std::uint32_t v : nodes)
      if (level[v] == -1) rest.push_back(v);
    std::vector<std::uint32_t> reached = queue;
    leave();
    dissect(g, std::move(reached), local, level, order);
    dissect(g, std::move(rest), local, level, order);
    return;
  }
  const std::int32_t depth = level[queue.back()];
  std::vector<std::size_t> perLevel(static_cast<std::size_t>(depth) + 1, 0);
  for (const std::uint32_t v : queue) ++perLevel[static_cast<std::size_t>(level[v])];
  std::int32_t cut = 0;
  for (std::size_t sum = 0; cut <= depth; ++cut) {
    sum += perLevel[static_cast<std::size_t>(cut)];
    if (2 * sum >= queue.size()) break;
  }
  if (cut <= 0 || cut >= depth) {
    leave();
    minimumDegree(g, nodes, local, order);
    return;
  }
  std::vector<std::uint32_t> lower, upper, separator;
  for (const std::uint32_t v : queue) (level[v] < cut ? lower : level[v] > cut ? upper : separator).push_back(v);
  leave();
  dissect(g, std::move(lower), local, level, order);
  dissect(g, std::move(upper), local, level, order);
  minimumDegree(g, separator, local, order);
}

/// The work of eliminating the graph in the given order (first eliminated first): the sum of
/// the squared column counts of the factor, found through the elimination tree.
double eliminationWork(const LocalGraph& g, const std::vector<std::uint32_t>& order) {
  const std::size_t n = order.size();
  std::vector<std::uint32_t> position(n);
  for (std::size_t k = 0; k < n; ++k) position[order[k]] = static_cast<std::uint32_t>(k);
  std::vector<std::int64_t> parent(n, -1);
  std::vector<std::size_t> flag(n), count(n, 0);
  for (std::size_t k = 0; k < n; ++k) {
    flag[k] = k;
    const std::uint32_t v = order[k];
    for (std::size_t e = g.start[v]; e < g.start[v + 1]; ++e) {
      std::size_t i = position[g.next[e]];
      if (i >= k) continue;
      for (; flag[i] != k; i = static_cast<std::size_t>(parent[i])) {
        if (parent[i] == -1) parent[i] = static_cast<std::int64_t>(k);
        ++count[i];
        flag[i] = k;
      }
    }
  }
  double work = 0;
  for (const std::size_t c : count) work += static_cast<double>(c) * static_cast<double>(c);
  return work;
}

/// A fill-reducing order of the part's rows, as local positions: the row eliminated first
/// comes last.
std::vector<std::uint32_t> fillReducingOrder(const FlatMatrix& a, const std::vector<std::uint32_t>& rows) {
  const std::size_t n = rows.size();
  if (n < 3) return rows;
  const LocalGraph g = localGraph(a, rows);
  // Rows coupled to far more rows than the rest (a conductor's one unknown, say) would join
  // every level of a search; they are set apart and eliminated last.
  const double mean = static_cast<double>(g.next.size()) / static_cast<double>(n);
  const std::size_t dense = std::max<std::size_t>(64, static_cast<std::size_t>(8.0 * mean));
  std::vector<std::uint32_t> nodes, hubs, order;
  std::vector<std::int32_t> level(n, -2);
  for (std::size_t i = 0; i < n; ++i) {
    if (g.start[i + 1] - g.start[i] > dense) {
      hubs.push_back(static_cast<std::uint32_t>(i));
      level[i] = -3;  // never reached by a search
    } else {
      nodes.push_back(static_cast<std::uint32_t>(i));
    }
  }
  order.reserve(n);
  std::vector<std::int64_t> local(n, -1);
  std::vector<std::uint32_t> all(n);
  for (std::size_t i = 0; i < n; ++i) all[i] = static_cast<std::uint32_t>(i);
  // Nested dissection and minimum degree each win on some meshes: the one whose elimination
  // costs less is taken.
  std::vector<std::uint32_t> degreeOrder;
  degreeOrder.reserve(n);
  double degreeWork = 0, dissectionWork = 0;
  std::vector<std::int64_t> local2(n, -1);
  tbb::parallel_invoke(
      [&] {
        minimumDegree(g, all, local2, degreeOrder);
        degreeWork = eliminationWork(g, degreeOrder);
      },
      [&] {
        dissect(g, std::move(nodes), local, level, order);
        order.insert(order.end(), hubs.begin(), hubs.end());
        dissectionWork = eliminationWork(g, order);
      });
  if (degreeWork <= dissectionWork) order = std::move(degreeOrder);
  std::vector<std::uint32_t> out(n);
  for (std::size_t i = 0; i < n; ++i) out[n - 1 - i] = rows[order[i]];
  return out;
}

/// The rows of a part reordered so that the elimination tree of the order is visited in
/// postorder (children before their parent, every subtree's columns together): the same fill,
/// and columns sharing a pattern end up next to each other.
std::vector<std::uint32_t> postordered(const FlatMatrix& a, const std::vector<std::uint32_t>& rows) {
  const std::size_t m = rows.size();
  if (m < 3) return rows;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> table;
  table.reserve(m);
  for (std::size_t p = 0; p < m; ++p) table.emplace_back(rows[p], static_cast<std::uint32_t>(p));
  std::sort(table.begin(), table.end());
  // Elimination order q = m - 1 - p; left[k]: the earlier columns row k couples to.
  std::vector<std::vector<std::uint32_t>> left(m);
  for (std::size_t p = 0; p < m; ++p) {
    const std::size_t k = m - 1 - p;
    for (const auto& [j, v] : a.upper[rows[p]]) {
      auto it = std::lower_bound(table.begin(), table.end(), std::make_pair(j, std::uint32_t{0}));
      if (it == table.end() || it->first != j) continue;
      const std::size_t kj = m - 1 - it->second;
      if (kj < k)
        left[k].push_back(static_cast<std::uint32_t>(kj));
      else if (kj > k)
        left[kj].push_back(static_cast<std::uint32_t>(k));
    }
  }
  std::vector<std::int64_t> parent(m, -1), ancestor(m, -1);
  for (std::size_t k = 0; k < m; ++k)
    for (const std::uint32_t r : left[k]) {
      std::size_t i = r;
      while (ancestor[i] != -1 && ancestor[i] != static_cast<std::int64_t>(k)) {
        const std::size_t next = static_cast<std::size_t>(ancestor[i]);
        ancestor[i] = static_cast<std::int64_t>(k);
        i = next;
      }
      if (ancestor[i] == -1) ancestor[i] = parent[i] = static_cast<std::int64_t>(k);
    }
  // Children in ascending order through linked lists built backwards.
  std::vector<std::int64_t> head(m, -1), next(m, -1);
  for (std::size_t j = m; j-- > 0;)
    if (parent[j] >= 0) next[j] = head[static_cast<std::size_t>(parent[j])], head[static_cast<std::size_t>(parent[j])] = static_cast<std::int64_t>(j);
  std::vector<std::uint32_t> post;
  post.reserve(m);
  std::vector<std::int64_t> stack;
  for (std::size_t root = 0; root < m; ++root) {
    if (parent[root] != -1) continue;
    stack.push_back(static_cast<std::int64_t>(root));
    while (!stack.empty()) {
      const std::size_t top = static_cast<std::size_t>(stack.back());
      if (head[top] != -1) {
        const std::int64_t child = head[top];
        head[top] = next[static_cast<std::size_t>(child)];
        stack.push_back(child);
      } else {
        stack.pop_back();
        post.push_back(static_cast<std::uint32_t>(top));
      }
    }
  }
  std::vector<std::uint32_t> out(m);
  for (std::size_t q = 0; q < m; ++q) out[m - 1 - q] = rows[m - 1 - post[q]];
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
    parts_[0].factor(a, nullptr, true);
    return;
  }
  std::uint32_t count = 0;
  const std::vector<std::uint32_t> part = connectedParts(a, &count);
  rows_.resize(count);
  for (std::size_t i = 0; i < n_; ++i) rows_[part[i]].push_back(static_cast<std::uint32_t>(i));
  parts_.resize(count);
  auto one = [&](std::size_t p) {
    if (order == Order::FillReducing) rows_[p] = postordered(a, fillReducingOrder(a, rows_[p]));
    parts_[p].factor(a, &rows_[p], order == Order::Index);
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
