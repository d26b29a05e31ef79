/*
 * Grows nested arrays on demand during assembly and works on a flat, sorted numbering afterwards.
 * Writers such as at, row and scatter create what is absent, while valueAt and find check each
 * level and fall back to 0 or null. Flat matrices keep only the upper triangle too, so multiply
 * and connectedParts let a stored coupling act both ways.
 */
#include "solver3d/math/sparse.h"

#include <numeric>
#include <stdexcept>

namespace kv::math {

// The reference lasts only until a later call grows the same arrays, since resize may move the
// elements.
double& at(Vector3& v, MultiIndex k) {
  if (v.size() <= k.top) v.resize(k.top + 1);
  auto& s = v[k.top];
  if (s.size() <= k.sub) s.resize(k.sub + 1);
  auto& e = s[k.sub];
  if (e.size() <= k.entry) e.resize(k.entry + 1, 0.0);
  return e[k.entry];
}

double valueAt(const Vector3& v, MultiIndex k) {
  if (k.top >= v.size() || k.sub >= v[k.top].size() || k.entry >= v[k.top][k.sub].size()) return 0.0;
  return v[k.top][k.sub][k.entry];
}

AssemblyRow& AssemblyMatrix::row(MultiIndex i) {
  if (rows_.size() <= i.top) rows_.resize(i.top + 1);
  auto& s = rows_[i.top];
  if (s.size() <= i.sub) s.resize(i.sub + 1);
  auto& e = s[i.sub];
  if (e.size() <= i.entry) e.resize(i.entry + 1);
  return e[i.entry];
}

double& AssemblyMatrix::entry(MultiIndex i, MultiIndex j) {
  AssemblyRow& r = row(i);
  if (i == j) return r.diagonal;
  return r.upper[j];
}

const AssemblyRow* AssemblyMatrix::find(MultiIndex i) const {
  if (i.top >= rows_.size() || i.sub >= rows_[i.top].size() || i.entry >= rows_[i.top][i.sub].size()) return nullptr;
  return &rows_[i.top][i.sub][i.entry];
}

bool AssemblyMatrix::empty() const {
  for (const auto& t : rows_)
    for (const auto& s : t)
      if (!s.empty()) return false;
  return true;
}

void AssemblyMatrix::accumulate(AssemblyMatrix&& part) {
  // Swapping at each level keeps the longer array on this side, so the loops need only cover the
  // shorter one, and the sum is the same whichever side was swapped. With 2 tops here and 5 in
  // part, the 5 move over and the 2 are added into them.
  if (rows_.size() < part.rows_.size()) rows_.swap(part.rows_);
  for (std::size_t t = 0; t < part.rows_.size(); ++t) {
    auto& mine = rows_[t];
    auto& theirs = part.rows_[t];
    if (mine.size() < theirs.size()) mine.swap(theirs);
    for (std::size_t s = 0; s < theirs.size(); ++s) {
      auto& a = mine[s];
      auto& b = theirs[s];
      if (a.size() < b.size()) a.swap(b);
      for (std::size_t e = 0; e < b.size(); ++e) {
        AssemblyRow& x = a[e];
        AssemblyRow& y = b[e];
        x.diagonal += y.diagonal;
        if (x.upper.empty()) {
          x.upper.swap(y.upper);
          continue;
        }
        for (const auto& [j, v] : y.upper) x.upper[j] += v;
      }
    }
  }
  part.rows_.clear();
}

bool isFixed(const FixedMask& mask, MultiIndex k) {
  if (k.top == 3) return false;
  return mask.at(k.top).at(k.sub).at(k.entry) != 0;
}

std::int64_t FlatMatrix::indexOf(MultiIndex k) const {
  // The binary search relies on dofs ascending, which flatten gets from the order of forEachRow.
  auto it = std::lower_bound(dofs.begin(), dofs.end(), k);
  if (it == dofs.end() || *it != k) return -1;
  return it - dofs.begin();
}

std::vector<double> FlatMatrix::gather(const Vector3& v) const {
  std::vector<double> x(dofs.size());
  for (std::size_t i = 0; i < dofs.size(); ++i) x[i] = valueAt(v, dofs[i]);
  return x;
}

void FlatMatrix::scatter(const std::vector<double>& x, Vector3& v) const {
  for (std::size_t i = 0; i < dofs.size(); ++i) at(v, dofs[i]) = x[i];
}

std::vector<double> FlatMatrix::multiply(const std::vector<double>& x) const {
  std::vector<double> y(size());
  for (std::size_t i = 0; i < size(); ++i) {
    double s = diagonal[i] * x[i];
    for (const auto& [j, v] : upper[i]) {
      s += v * x[j];
      y[j] += v * x[i];
    }
    // Added, not assigned, because smaller rows have already put their mirrored share into y[i].
    // Diagonals 2 and 3, coupling 1 and x = (1, 2) give y[0] = 4 and y[1] = 1 + 6 = 7.
    y[i] += s;
  }
  return y;
}

FlatMatrix flatten(const AssemblyMatrix& m) {
  return flatten(m, [](MultiIndex) { return true; });
}

namespace {
// Relinks visited rows to their grandparents while climbing, so later searches are shorter.
std::uint32_t findRoot(std::vector<std::uint32_t>& parent, std::uint32_t i) {
  while (parent[i] != i) i = parent[i] = parent[parent[i]];
  return i;
}
}  // namespace

std::vector<std::uint32_t> connectedParts(const FlatMatrix& m, std::uint32_t* count) {
  const std::size_t n = m.size();
  std::vector<std::uint32_t> parent(n);
  std::iota(parent.begin(), parent.end(), 0u);
  for (std::size_t i = 0; i < n; ++i)
    for (const auto& [j, v] : m.upper[i]) {
      const std::uint32_t a = findRoot(parent, static_cast<std::uint32_t>(i)), b = findRoot(parent, j);
      // The smaller root wins, so a part's root is its smallest row and the ascending pass below
      // numbers the parts in that order. Four rows with the single coupling 0-2 give parts 0, 1,
      // 0, 2 and a count of 3.
      if (a != b) parent[std::max(a, b)] = std::min(a, b);
    }
  std::vector<std::uint32_t> part(n);
  std::vector<std::uint32_t> number(n, UINT32_MAX);
  std::uint32_t next = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t r = findRoot(parent, static_cast<std::uint32_t>(i));
    if (number[r] == UINT32_MAX) number[r] = next++;
    part[i] = number[r];
  }
  if (count) *count = next;
  return part;
}

}  // namespace kv::math
