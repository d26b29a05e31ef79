#pragma once
// The control of the nonlinear iteration of one layer: which equation tolerance every pass
// gets, when the iteration has converged and when it has stalled. The ratio measured is the
// sum of squared corrections of a pass over that of the layer's first pass.

namespace SolverSpaceNL {

/// Message of a stalled (or not-a-number) nonlinear iteration.
inline constexpr int kMsgNonlinearStalled = 3068;
/// The iteration text: "Nonlinear iteration %d".
inline constexpr int kMsgNonlinearIteration = 3069;
/// End of a layer's iteration.
inline constexpr int kMsgNonlinearDone = 3058;

/// The nonlinear tolerance of a precision setting 0, 1, 2 (clamped): 1e-7, 1e-12, 1e-17.
double NonlinearTolerance(int precision);

class IterationControl {
public:
  /// Equation tolerance of the first pass (whatever the precision).
  static constexpr double kFirstEquationTolerance = 1e-9;
  /// No pass asks for less: below the square of the double precision no equation solve gets.
  static constexpr double kSmallestEquationTolerance = 1e-30;
  static constexpr int kStallLimit = 5;
  static constexpr int kLatePass = 12;

  explicit IterationControl(double tolerance) : tau_(tolerance) {}

  /// The outer tolerance of a pass: 100 times its equation tolerance.
  static double OuterTolerance(double equationTolerance) { return 100 * equationTolerance; }

  /// After the layer's first pass (residual f, correction g): whether further passes run. A
  /// zero first correction needs none; a first correction that is not a number raises
  /// kMsgNonlinearStalled.
  bool Start(double firstResidual, double firstCorrection);
  /// The number of the pass about to run (2, 3, ...).
  int Pass() const { return pass_; }
  /// The equation tolerance of the pass about to run, whose step returned the residual l; never
  /// below kSmallestEquationTolerance.
  double EquationTolerance(double residual) const;
  /// Records the pass's sum of squared corrections: true when converged, false for another
  /// pass. Five consecutive ratios that do not fall, or a ratio that is not a number, raise
  /// kMsgNonlinearStalled.
  bool Finish(double correction);
  /// The iteration bar of the last ratio (0..100).
  int ProgressPercent() const { return percent_; }
  double Ratio() const { return ratio_; }

private:
  double tau_;
  double f_ = 0, g_ = 0;
  double h_ = 1;       // previous ratio
  double ratio_ = 1;
  int pass_ = 1;
  int stall_ = 0;
  int percent_ = 5;
};

}  // namespace SolverSpaceNL
