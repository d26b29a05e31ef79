/*
 * Collects the kept indices first and the matrix second, because indexOf can place a coupling only
 * once dofs is complete and sorted.
 */
#pragma once
// The template part of sparse.h.

#include <algorithm>

namespace kv::math {

template <class Keep>
FlatMatrix flatten(const AssemblyMatrix& m, Keep&& keep) {
  FlatMatrix f;
  m.forEachRow([&](MultiIndex k, const AssemblyRow&) {
    if (keep(k)) f.dofs.push_back(k);
  });
  const std::size_t n = f.dofs.size();
  f.diagonal.assign(n, 0.0);
  f.upper.assign(n, {});
  std::vector<char> used(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    const AssemblyRow& row = *m.find(f.dofs[i]);
    f.diagonal[i] = row.diagonal;
    if (row.diagonal != 0.0) used[i] = 1;
    for (const auto& [j, v] : row.upper) {
      const std::int64_t fj = f.indexOf(j);
      if (fj < 0) continue;
      f.upper[i].emplace_back(static_cast<std::uint32_t>(fj), v);
      // Marks both ends, since the coupling is stored only in the smaller row; the larger one may
      // hold nothing of its own and still must not get the diagonal 1.
      used[i] = used[fj] = 1;
    }
  }
  for (std::size_t i = 0; i < n; ++i)
    if (!used[i]) f.diagonal[i] = 1.0;
  return f;
}

}  // namespace kv::math
