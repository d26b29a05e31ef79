/*
 * Eliminates the unknowns with top index s and iterates on those below it. The order is build,
 * prepare with a right-hand side, conjugateGradient, then finish. prepare leaves the reduced
 * residual in r_ and keeps b2_, the iteration updates x_ and r_ through the non-const accessors,
 * and finish recovers the eliminated unknowns from x_ and b2_. The one factorisation made in build
 * serves all three later kinds of solve with part 2.
 */
#include "solver3d/math/schur.h"

#include <cmath>
#include <limits>

namespace kv::math {

double dot(const std::vector<double>& a, const std::vector<double>& b) {
  double s = 0;
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) s += a[i] * b[i];
  return s;
}

void SchurSystem::build(const AssemblyMatrix& m, std::uint32_t s) {
  a11_ = flatten(m, [s](MultiIndex k) { return k.top < s; });
  a22_ = flatten(m, [s](MultiIndex k) { return k.top == s; });
  a12_.assign(a11_.size(), {});
  for (std::size_t i = 0; i < a11_.size(); ++i) {
    // Part-1 rows alone give the whole of A12: a top below s makes an index smaller than one with
    // top s, so the coupling sits in the part-1 row's upper map. find cannot return null here,
    // since the dofs were taken from m's own rows.
    const AssemblyRow* row = m.find(a11_.dofs[i]);
    for (const auto& [j, v] : row->upper) {
      if (j.top != s) continue;
      const std::int64_t fj = a22_.indexOf(j);
      if (fj >= 0) a12_[i].emplace_back(static_cast<std::uint32_t>(fj), v);
    }
  }
  f22_.factor(a22_, Path::Parallel);
  x_.assign(a11_.size(), 0.0);
  r_.assign(a11_.size(), 0.0);
  b2_.assign(a22_.size(), 0.0);
}

void SchurSystem::prepare(const Vector3& b) {
  r_ = a11_.gather(b);
  b2_ = a22_.gather(b);
  // Solved in a copy, because finish needs b2_ as it was gathered.
  std::vector<double> work = b2_;
  f22_.solve(work);
  for (std::size_t i = 0; i < a12_.size(); ++i)
    for (const auto& [j, v] : a12_[i]) r_[i] -= v * work[j];
  x_.assign(a11_.size(), 0.0);
}

std::vector<double> SchurSystem::applySchur(const std::vector<double>& z) const {
  std::vector<double> t(a22_.size(), 0.0);
  for (std::size_t i = 0; i < a12_.size(); ++i)
    for (const auto& [j, v] : a12_[i]) t[j] += v * z[i];
  f22_.solve(t);
  std::vector<double> w = a11_.multiply(z);
  for (std::size_t i = 0; i < a12_.size(); ++i)
    for (const auto& [j, v] : a12_[i]) w[i] -= v * t[j];
  return w;
}

void SchurSystem::finish(Vector3& out) const {
  a11_.scatter(x_, out);
  std::vector<double> work = b2_;
  for (std::size_t i = 0; i < a12_.size(); ++i)
    for (const auto& [j, v] : a12_[i]) work[j] -= v * x_[i];
  f22_.solve(work);
  a22_.scatter(work, out);
}

CgEnd conjugateGradient(SchurSystem& s, const Preconditioner& precondition, const StopTest& stop,
                        std::vector<double>& history, const CgLimits& limits) {
  std::vector<double>& x = s.x();
  std::vector<double>& r = s.r();
  const double rho0 = dot(r, r);
  history.push_back(rho0);
  if (std::isnan(rho0) || std::isinf(rho0)) return CgEnd::NotANumber;
  if (rho0 == 0.0) {
    stop(history);
    return CgEnd::Stopped;
  }
  CgWatch watch(rho0, r.size(), limits);
  // The conjugate gradient that applies S once per iteration, to the preconditioned residual z:
  // p and q keep the last step times its length (alpha times the direction, and S of that), so
  // the new direction's S-product is q's update, and lambda - omega * mu is direction . S . direction.
  std::vector<double> z(r.size()), p(r.size(), 0.0), q(r.size(), 0.0);
  // sigma is 1 / (alpha * mu) of the previous step; 0 makes the first direction plain z. With S =
  // 4, r = 8 and z = r: mu = 64, lambda = 256, alpha = 0.25, x grows by 2, r becomes 0, and the
  // next sigma is 256 / 4096 = 1 / (0.25 * 64).
  double sigma = 0.0;
  for (std::size_t it = 1;; ++it) {
    precondition(r, z);
    const std::vector<double> w = s.applySchur(z);
    const double mu = dot(z, r);
    const double lambda = dot(z, w);
    const double omega = mu * sigma;
    const double alpha = mu / (lambda - omega * mu);
    for (std::size_t i = 0; i < x.size(); ++i) {
      p[i] = alpha * (omega * p[i] + z[i]);
      x[i] += p[i];
      q[i] = alpha * (omega * q[i] + w[i]);
      r[i] -= q[i];
    }
    const double rr = dot(r, r);
    history.push_back(rr);
    // Checked before the stop test, so the test never has to judge a NaN; x and r have already
    // been updated by then.
    if (!std::isfinite(rr) || !std::isfinite(alpha)) return CgEnd::NotANumber;
    const CgStep answer = stop(history);
    if (answer == CgStep::Stop) return CgEnd::Stopped;
    if (answer == CgStep::Restart) return CgEnd::Restart;
    if (CgEnd end; watch.ends(it, rr, end)) return end;
    sigma = lambda / (mu * mu) - sigma;
  }
}

}  // namespace kv::math
