#pragma once
// TimeStepper: the time schedule of a transient solve and the current position in it. After
// every computed step it tells whether the step is an output step and whether the run is
// finished, and moves to the next step: with a fixed computation step each stretch between
// two output times is cut into equal sub-steps that land exactly on the output time; without
// one it advances by the step the solver proposes.

/// The most time layers one results file holds (its layer count is 16 bits).
inline constexpr int kMaxTimeLayers = 65535;

/// What makes a transient schedule unusable: the first value at fault and why.
struct ScheduleFault {
  enum Why { kNone, kNotFinite, kTooSmall, kTooManyLayers };
  /// The values in the order of the problem's two groups.
  enum Value { kOutputStart, kEndTime, kOutputInterval, kInitialTime = 4, kTimeLimit, kComputationStep };
  Why why = kNone;
  Value value = kOutputStart;
  double number = 0;  ///< the value at fault; for kTooManyLayers the layers the schedule asks for

  explicit operator bool() const { return why != kNone; }
};

/// Times in seconds (the problem's time unit).
struct TimeStepper {
  float outputStart = 0;      ///< first output time; outputs at outputStart + k outputInterval
  float endTime = 0;          ///< last time of the run (always an output)
  float outputInterval = 0;   ///< spacing of outputs; 0: not transient (nothing to step)
  float fourthValue = 0;      ///< copied from the problem, not read by the schedule
  float initialTime = 0;      ///< time at which the computation starts
  float progressEnd = 0;      ///< end of the range over which progress is reported
  float computationStep = 0;  ///< fixed computation step; <= 0: the solver chooses
  float eighthValue = 0;      ///< copied from the problem, not read by the schedule
  double previousTime = 0;    ///< time of the step before the current one
  double currentTime = 0;     ///< time of the current step
  int layerCount = 0;         ///< for the solvers (layers written); not read by the schedule

  /// A schedule of zeros (a problem that is not transient).
  TimeStepper() = default;
  /// The schedule of a transient problem from its two groups of four time-stepping values,
  /// positioned at the initial time.
  TimeStepper(float outputStart, float endTime, float outputInterval, float fourthValue,
              float initialTime, float progressEnd, float computationStep, float eighthValue);

  /// True when there is nothing to step or the current time has reached the end time.
  bool IsFinished() const;
  /// True when results are to be written at the current time.
  bool IsOutputStep() const;
  /// Moves to the next step; x is the step the solver proposes (ignored with a fixed step).
  /// Returns the number of sub-steps left before the next output time (fixed step), else 0.
  double Advance(double x);
  /// Progress in whole per cent over initialTime .. progressEnd (0 for an empty range).
  int ProgressPercent() const;
  /// The first reason the schedule cannot be run: a value that is not a finite number, an
  /// interval or a computation step below the smallest normal float (time would not move on),
  /// or, with a fixed computation step, more output layers than a results file holds.
  ScheduleFault Check() const;
};
