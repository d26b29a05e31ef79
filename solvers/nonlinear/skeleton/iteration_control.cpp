/*
 * Steers a nonlinear iteration by the ratio of each pass's squared corrections to those of the
 * first pass. Start must come first, because it stores the reference values that the later calls
 * divide by. For each further pass EquationTolerance uses the ratio left by the pass before, and
 * Finish then replaces it or reports convergence.
 */
#include "solvers/nonlinear/skeleton/iteration_control.h"

#include <algorithm>
#include <cmath>

#include "solvers/common/mesh/solver_message.h"

namespace SolverSpaceNL {

double NonlinearTolerance(int precision) {
  static constexpr double kTau[3] = {1e-7, 1e-12, 1e-17};
  return kTau[std::clamp(precision, 0, 2)];
}

bool IterationControl::Start(double firstResidual, double firstCorrection) {
  // Not a number is a failure, never a converged layer.
  if (std::isnan(firstCorrection) || std::isinf(firstCorrection)) throw SolverSpace::SolverMessage(kMsgNonlinearStalled, "IterationControl");
  f_ = firstResidual;
  g_ = firstCorrection;
  h_ = 1;
  ratio_ = 1;
  pass_ = 2;
  stall_ = 0;
  percent_ = 5;
  return firstCorrection != 0;
}

double IterationControl::EquationTolerance(double l) const {
  double m;
  if (h_ > 1) {
    m = tau_ * 1e-4;
  } else {
    // Two zero residuals give 0 / 0, which is NaN; the previous ratio then stands in alone.
    const double q = l / f_;
    const double inner = std::isnan(q) ? h_ : std::min(q, h_);
    m = std::min(0.001 * inner, kFirstEquationTolerance);
  }
  if (pass_ > kLatePass) m *= std::pow(2.0, -pass_);
  return std::max(m, kSmallestEquationTolerance);
}

bool IterationControl::Finish(double c) {
  const double t = c / g_;
  if (std::isnan(t) || std::isinf(t)) throw SolverSpace::SolverMessage(kMsgNonlinearStalled, "IterationControl");
  ratio_ = t;
  if (t >= h_) {
    if (++stall_ >= kStallLimit) throw SolverSpace::SolverMessage(kMsgNonlinearStalled, "IterationControl");
  } else {
    stall_ = 0;
  }
  // Progress is measured on a logarithmic scale: with tau_ = 1e-12 a ratio of 1e-6 gives p = 0.5,
  // shown as 50 percent.
  double p = std::log(std::fabs(t)) / std::log(tau_);
  if (std::isnan(p) || p < 0.02) p = 0.02;
  if (p > 1) p = 1;
  percent_ = static_cast<int>(p * 100 + 0.5);
  if (t < tau_) return true;
  h_ = t;
  ++pass_;
  return false;
}

}  // namespace SolverSpaceNL
