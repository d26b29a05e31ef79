#pragma once
// A symmetric system split by its top index: part 1, the tops below the split s, and part 2,
// the top s. Part 2 is factored directly (its entities are decoupled, so each is a part of
// its own on the parallel path); part 1 is solved by preconditioned conjugate gradients on
// the Schur complement S = A11 - A12 A22^-1 A21, applied without being formed.

#include "solver3d/math/ldu.h"
#include "solver3d/math/sparse.h"

#include <functional>
#include <vector>

namespace kv::math {

class SchurSystem {
public:
  /// Fills the system from m's rows with top <= s.
  void build(const AssemblyMatrix& m, std::uint32_t s);
  /// r := b1 - A12 A22^-1 b2, x := 0.
  void prepare(const Vector3& b);
  /// w := S z (part-1 vectors).
  std::vector<double> applySchur(const std::vector<double>& z) const;
  /// The whole solution: x1 = x, x2 = A22^-1 (b2 - A21 x1), written into out (growing it).
  void finish(Vector3& out) const;

  const FlatMatrix& part1() const { return a11_; }
  const FlatMatrix& part2() const { return a22_; }
  std::vector<double>& x() { return x_; }
  std::vector<double>& r() { return r_; }
  const std::vector<double>& x() const { return x_; }

private:
  FlatMatrix a11_, a22_;
  /// A12 by part-1 row: (part-2 column, value).
  std::vector<std::vector<std::pair<std::uint32_t, double>>> a12_;
  Ldu f22_;
  std::vector<double> x_, r_, b2_;
};

/// What a stop test answers after each iteration.
enum class CgStep { Continue, Stop, Restart };

/// Limits of one conjugate-gradient run.
struct CgLimits {
  /// Iterations of one run at most; 0: twice the part-1 size plus 100.
  std::size_t maxIterations = 0;
  /// Iterations without a new smallest residual after which the run has stagnated.
  std::size_t stagnationWindow = 50;
  /// A stagnated run whose smallest r.r / r0.r0 is at most this counts as converged (the
  /// rounding floor was reached); above it the run fails.
  double acceptedRatio = 1e-20;
};

/// How a run ended.
enum class CgEnd { Stopped, Restart, Stagnated, Limit, NotANumber };

/// The stopping rules every conjugate gradient here shares once its stop test says go on:
/// no new smallest residual for the stagnation window, or the iteration limit, ends the run,
/// as converged when its smallest residual reached the accepted ratio.
class CgWatch {
public:
  /// rho0: the first squared residual; unknowns: the system's size, for the default limit.
  CgWatch(double rho0, std::size_t unknowns, const CgLimits& limits)
      : limits_(limits), rho0_(rho0), best_(rho0),
        limit_(limits.maxIterations ? limits.maxIterations : 2 * unknowns + 100) {}
  /// After iteration it with squared residual rr: true, with the run's end, when it ends.
  bool ends(std::size_t it, double rr, CgEnd& end) {
    if (rr < best_) {
      best_ = rr;
      bestAt_ = it;
    } else if (it - bestAt_ >= limits_.stagnationWindow) {
      end = best_ <= limits_.acceptedRatio * rho0_ ? CgEnd::Stopped : CgEnd::Stagnated;
      return true;
    }
    if (it >= limit_) {
      end = best_ <= limits_.acceptedRatio * rho0_ ? CgEnd::Stopped : CgEnd::Limit;
      return true;
    }
    return false;
  }

private:
  CgLimits limits_;
  double rho0_, best_;
  std::size_t bestAt_ = 0, limit_;
};

using Preconditioner = std::function<void(const std::vector<double>& r, std::vector<double>& z)>;
using StopTest = std::function<CgStep(const std::vector<double>& history)>;

/// Preconditioned conjugate gradients on s.x and s.r in place, from a fresh direction. The
/// history gets r.r before the first iteration and after every one. A zero initial residual
/// calls the test once and returns Stopped.
CgEnd conjugateGradient(SchurSystem& s, const Preconditioner& precondition, const StopTest& stop,
                        std::vector<double>& history, const CgLimits& limits = {});

double dot(const std::vector<double>& a, const std::vector<double>& b);

}  // namespace kv::math
