/*
 * Searches for the parameter values with the lowest goal, asking a PointEvaluation for the goal of
 * each point. RunOptimiser evaluates the base point, obtains the start from it, and picks
 * BrentSearch for one parameter or SimplexSearch for several. The simplex sends its points through
 * COptimiserEvaluator, which folds them into their ranges first. The result is not returned: it is
 * whatever the evaluation object recorded, also when a CCancelException ends the search early.
 */
#include "variation/study/optimiser.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "variation/model/generated_problem.h"

namespace tvl {

double MirrorIntoRange(double value, double lower, double upper) {
  // Written as a negation so that a NaN bound also ends here.
  if (!(upper > lower)) return lower;
  if (!std::isfinite(value)) return lower;
  if (value >= lower && value <= upper) return value;
  // Mirroring at both bounds repeats with the period of twice the width; taken at once, so
  // that a value far outside ends as the repeated reflections would leave it.
  const double width = upper - lower;
  // In the range 0 to 10, 13 gives t = 13 and returns 20 - 13 = 7, while -3 gives t = -3, then 17,
  // and returns 3.
  double t = std::fmod(value - lower, 2 * width);
  if (t < 0) t += 2 * width;
  return t <= width ? lower + t : lower + 2 * width - t;
}

void COptimiserEvaluator::EvaluatePending() {
  (void)batchSize_;
  // Taken out first: an evaluation that raises leaves no half-done list behind.
  std::vector<Pending> points;
  points.swap(pending_);
  std::vector<double> work;
  for (const Pending& p : points) {
    // A copy is folded into the range, so the caller's vertex keeps its coordinates, even outside
    // the range. The queue holds pointers: points and goals must stay in place until this runs.
    work = *p.x;
    for (std::size_t i = 0; i < work.size() && i < lower_.size(); ++i) work[i] = MirrorIntoRange(work[i], lower_[i], upper_[i]);
    *p.goal = run_.EvaluatePoint(work, false);
  }
}

double COptimiserEvaluator::EvaluateNow(const std::vector<double>& x) {
  double goal = kFailedScore;
  AddPoint(&x, &goal);
  EvaluatePending();
  return goal;
}

// Brent's minimisation without derivatives. The minimum is sought between a and b; x is the best
// point so far, w the second best and v an earlier one. f0 must be the goal at x0.
double BrentSearch(PointEvaluation& run, double a, double b, double x0, double f0) {
  constexpr double golden = 0.381966;
  const double tol = 0.001 * (b - a);
  double x = x0, w = x0, v = x0;
  double fx = f0, fw = f0, fv = f0;
  double d = 0, e = 0;
  std::vector<double> point(1);
  for (;;) {
    const double m = 0.5 * (a + b);
    const double t2 = 2 * tol;
    // The tolerance comes from the initial width: for 0 to 10 tol is 0.01, and with x in the
    // middle the search ends once the interval is at most 0.04 wide.
    if (std::fabs(x - m) <= t2 - 0.5 * (b - a)) break;
    bool parabolic = false;
    // e is 0 at first, so the search opens with a golden section step.
    if (std::fabs(e) > tol) {
      // The parabola through x, w and v.
      double r = (x - w) * (fx - fv);
      double q = (x - v) * (fx - fw);
      double p = (x - v) * q - (x - w) * r;
      q = 2 * (q - r);
      if (q > 0)
        p = -p;
      else
        q = -q;
      r = e;
      e = d;
      // The parabola's step is taken only if it is shorter than half the step before last and
      // lands inside the interval. With q = 0 the last two tests cannot both hold, so the division
      // is not reached.
      if (std::fabs(p) < std::fabs(0.5 * q * r) && p > q * (a - x) && p < q * (b - x)) {
        d = p / q;
        const double u = x + d;
        // Not too near the ends.
        if (u - a < t2 || b - u < t2) d = x < m ? tol : -tol;
        parabolic = true;
      }
    }
    if (!parabolic) {
      // Steps into the larger part: with a = 0, b = 10 and x = 4, e is 6 and d about 2.29.
      e = (x < m ? b : a) - x;
      d = golden * e;
    }
    // Never closer than tol to the best point.
    const double u = x + (std::fabs(d) >= tol ? d : (d > 0 ? tol : -tol));
    point[0] = u;
    const double fu = run.EvaluatePoint(point, false);
    if (fu <= fx) {
      if (u < x)
        b = x;
      else
        a = x;
      v = w, fv = fw;
      w = x, fw = fx;
      x = u, fx = fu;
    } else {
      if (u < x)
        a = u;
      else
        b = u;
      if (fu <= fw || w == x) {
        v = w, fv = fw;
        w = u, fw = fu;
      } else if (fu <= fv || v == x || v == w) {
        v = u, fv = fu;
      }
    }
  }
  return x;
}

namespace {

/// The signed step factor of one coordinate of the initial simplex: between 0.5 and 1.499 up or down.
double StepFactor(RandomSource& random) {
  const double g = (random.Next() % 1000) * 0.001;
  return random.Next() % 1000 <= 500 ? g + 0.5 : -0.5 - g;
}

}  // namespace

// A Nelder-Mead search over n + 1 vertices, for at least one parameter. x and y are parallel, and
// l, h and s are the lowest, highest and second highest vertex.
std::vector<double> SimplexSearch(COptimiserEvaluator& evaluator, const std::vector<double>& x0, RandomSource& random) {
  const std::size_t n = x0.size();
  const std::vector<double>& lo = evaluator.Lower();
  const std::vector<double>& hi = evaluator.Upper();
  std::vector<std::vector<double>> x(n + 1, x0);
  std::vector<double> y(n + 1, kFailedScore);
  for (std::size_t k = 1; k <= n; ++k) x[k][k - 1] += (hi[k - 1] - lo[k - 1]) * 0.1 * StepFactor(random);
  y[0] = evaluator.EvaluateBase();
  for (std::size_t k = 1; k <= n; ++k) evaluator.AddPoint(&x[k], &y[k]);
  evaluator.EvaluatePending();
  // The base goal's size steadies the relative test below; a failed base point would swamp it and
  // counts as 0.
  const double N = std::fabs(y[0]) > 5e99 ? 0 : std::fabs(y[0]);
  std::vector<double> c(n), xr(n), xe(n), xc(n);
  int lastRestart = 0;
  std::size_t l = 0;
  for (int j = 0;; ++j) {
    std::size_t h = 0, s = 0;
    if (y[1] > y[0]) {
      h = 1, l = 0;
    } else {
      h = 0, l = 1;
    }
    s = l;
    for (std::size_t k = 2; k <= n; ++k) {
      if (y[k] < y[l]) {
        l = k;
      } else if (y[k] > y[h]) {
        s = h;
        h = k;
      } else if (y[k] >= y[s]) {
        s = k;
      }
    }
    double D = 0;
    for (std::size_t k = 0; k <= n; ++k) {
      if (k == l) continue;
      for (std::size_t i = 0; i < n; ++i) {
        const double width = hi[i] - lo[i];
        const double size = width > 0 ? std::fabs(x[k][i] - x[l][i]) / width : 0;
        D = std::max(D, size);
      }
    }
    const double R = (std::fabs(y[h]) + std::fabs(y[l]) + N) / 3;
    const double E = R != 0 ? std::fabs(y[l] - y[h]) / R : std::fabs(y[l] - y[h]);
    // Nearly equal goals end the search only from the sixth iteration and with a small simplex; a
    // very small simplex ends it alone.
    if ((E < 0.01 && D <= 0.03 && j > 4) || D <= 0.005) break;
    // The centroid of all vertices but the highest.
    std::fill(c.begin(), c.end(), 0.0);
    for (std::size_t k = 0; k <= n; ++k)
      if (k != h)
        for (std::size_t i = 0; i < n; ++i) c[i] += x[k][i];
    for (double& ci : c) ci /= static_cast<double>(n);
    // In one dimension with c = 4 and the highest vertex at 2, the reflection is 6, the expansion
    // 8, and the contraction 3 or 5.
    for (std::size_t i = 0; i < n; ++i) xr[i] = 2 * c[i] - x[h][i];
    double fr = kFailedScore;
    evaluator.AddPoint(&xr, &fr);
    evaluator.EvaluatePending();
    // Kept for the restart below, which reuses this goal without evaluating the point again.
    const double yl = y[l];
    const std::size_t lowest = l;
    const double spread = D;
    if (fr < y[l]) {
      for (std::size_t i = 0; i < n; ++i) xe[i] = 2 * xr[i] - c[i];
      const double fe = evaluator.EvaluateNow(xe);
      if (fe < y[l]) {
        x[h] = xe, y[h] = fe;
      } else {
        x[h] = xr, y[h] = fr;
      }
    } else if (fr >= y[s]) {
      // Contracts from the better of the highest vertex and its reflection.
      const std::vector<double>& from = fr >= y[h] ? x[h] : xr;
      for (std::size_t i = 0; i < n; ++i) xc[i] = (from[i] + c[i]) / 2;
      const double fc = evaluator.EvaluateNow(xc);
      if (fc >= fr || fc >= y[h]) {
        // Shrink towards the lowest vertex.
        for (std::size_t k = 0; k <= n; ++k) {
          if (k == l) continue;
          for (std::size_t i = 0; i < n; ++i) x[k][i] = (x[k][i] + x[l][i]) / 2;
          evaluator.AddPoint(&x[k], &y[k]);
        }
        evaluator.EvaluatePending();
      } else {
        x[h] = xc, y[h] = fc;
      }
    } else {
      x[h] = xr, y[h] = fr;
    }
    // Now and then a fresh simplex around the lowest vertex of this iteration's start.
    if (random.Next() % 30 == 13 && j - lastRestart > 5) {
      const std::vector<double> best = x[lowest];
      for (std::size_t k = 0; k <= n; ++k) x[k] = best;
      // Scaled by the simplex's size in this iteration instead of the initial tenth of the range.
      for (std::size_t k = 1; k <= n; ++k) x[k][k - 1] += (hi[k - 1] - lo[k - 1]) * spread * StepFactor(random);
      y[0] = yl;
      for (std::size_t k = 1; k <= n; ++k) evaluator.AddPoint(&x[k], &y[k]);
      evaluator.EvaluatePending();
      lastRestart = j;
    }
  }
  return x[l];
}

void RunOptimiser(PointEvaluation& run, const std::vector<double>& lower, const std::vector<double>& upper,
                  const std::function<std::vector<double>()>& x0, RandomSource& random) {
  try {
    // Must come before x0(), which reads the start from the base problem.
    const double base = run.EvaluatePoint({}, true);
    const std::vector<double> start = x0();
    if (start.size() != lower.size() || start.empty()) throw std::invalid_argument("the base problem has no parameters");
    if (start.size() == 1) {
      BrentSearch(run, lower[0], upper[0], start[0], run.EvaluatePoint({}, true));
      (void)base;
    } else {
      COptimiserEvaluator evaluator(run, lower, upper, 0);
      SimplexSearch(evaluator, start, random);
    }
  } catch (const CCancelException&) {
    // Cancelled, or the maximum number of problems reached: what was found is kept.
  }
}

}  // namespace tvl
