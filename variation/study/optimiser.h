#pragma once
// The optimiser of an optimisation study: the study seen as a function of its parameters (one
// goal value per point, 1e100 for a point that failed), minimised by Brent's method for one
// parameter and by a downhill simplex with random start and occasional random restarts for
// more. Points outside the ranges are mirrored back into them before they are evaluated. The
// run ends by itself, or when an evaluation raises CCancelException (the user cancelled or the
// maximum number of problems was reached); the best point is kept by the evaluation itself.

#include <functional>
#include <vector>

#include "variation/model/variations.h"

namespace tvl {

/// The score of a point that could not be generated or solved.
inline constexpr double kFailedScore = 1e100;

/// What evaluates one point of the study.
class PointEvaluation {
public:
  virtual ~PointEvaluation() = default;
  /// The goal value at the point (x: n parameter values), or of the base problem when base is
  /// set (x is then empty; a second call gives the stored value). kFailedScore for a failure;
  /// CCancelException ends the run.
  virtual double EvaluatePoint(const std::vector<double>& x, bool base) = 0;
};

/// A parameter brought into [lower, upper] by mirroring at the bounds.
double MirrorIntoRange(double value, double lower, double upper);

/// The pending points of a search and their evaluation, one after the other.
class COptimiserEvaluator {
public:
  COptimiserEvaluator(PointEvaluation& run, std::vector<double> lower, std::vector<double> upper, int batchSize = 0)
      : run_(run), lower_(std::move(lower)), upper_(std::move(upper)), batchSize_(batchSize) {}
  /// A point to evaluate later; its goal value goes to *goal. The point must stay alive until then.
  void AddPoint(const std::vector<double>* x, double* goal) { pending_.push_back({x, goal}); }
  /// Evaluates the pending points in order (each mirrored into the ranges) and forgets them.
  void EvaluatePending();
  /// The goal value of x, after every point added before it.
  double EvaluateNow(const std::vector<double>& x);
  double EvaluateBase() { return run_.EvaluatePoint({}, true); }
  int Size() const { return static_cast<int>(lower_.size()); }
  const std::vector<double>& Lower() const { return lower_; }
  const std::vector<double>& Upper() const { return upper_; }

private:
  struct Pending {
    const std::vector<double>* x;
    double* goal;
  };
  PointEvaluation& run_;
  std::vector<double> lower_, upper_;
  int batchSize_;
  std::vector<Pending> pending_;
};

/// Brent's minimisation on [lower, upper] from x0 with f(x0) = f0, to an absolute tolerance of
/// 0.001 of the range; every trial point is evaluated at once (it never leaves the interval).
/// Returns the best point found.
double BrentSearch(PointEvaluation& run, double lower, double upper, double x0, double f0);

/// The downhill simplex from x0 over the ranges; draws come from random (15-bit numbers).
/// Returns the lowest vertex.
std::vector<double> SimplexSearch(COptimiserEvaluator& evaluator, const std::vector<double>& x0, RandomSource& random);

/// The whole search: the base point first, then Brent's method (one parameter) or the simplex;
/// x0 gives the base point's parameters once it exists. A CCancelException ends it quietly.
void RunOptimiser(PointEvaluation& run, const std::vector<double>& lower, const std::vector<double>& upper,
                  const std::function<std::vector<double>()>& x0, RandomSource& random);

}  // namespace tvl
