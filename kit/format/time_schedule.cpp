/*
 * Moves a transient run from one time to the next and tells after each move whether results are
 * due and whether the run is over. Advance maintains previousTime and currentTime, and both
 * queries scale their tolerance by the distance between the two. Check looks at the schedule
 * values alone, not at the position.
 */
#include "kit/format/time_schedule.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>

namespace {
/// 10 x 2^-23: the relative tolerance of a step against the end and the first output time.
constexpr double kStepTolerance = 1.1920928955078125e-6;
}  // namespace

TimeStepper::TimeStepper(float outputStart_, float endTime_, float outputInterval_,
                         float fourthValue_, float initialTime_, float progressEnd_,
                         float computationStep_, float eighthValue_)
    : outputStart(outputStart_),
      endTime(endTime_),
      outputInterval(outputInterval_),
      fourthValue(fourthValue_),
      initialTime(initialTime_),
      progressEnd(progressEnd_),
      computationStep(computationStep_),
      eighthValue(eighthValue_),
      previousTime(initialTime_),
      currentTime(initialTime_) {}

bool TimeStepper::IsFinished() const {
  if (outputInterval == 0) return true;
  const double tolerance = (currentTime - previousTime) * kStepTolerance;
  return currentTime > endTime - tolerance;
}

bool TimeStepper::IsOutputStep() const {
  if (outputInterval == 0) return true;
  const double tolerance = (currentTime - previousTime) * kStepTolerance;
  if (currentTime > endTime - tolerance) return true;
  if (computationStep > 0) {
    // With outputStart 0, interval 10 and step 3, near is 0.3: time 2.5 leaves remainder 2.5 and
    // is no output, time 10 leaves 0 and is one.
    const double near = 0.1 * computationStep;
    return currentTime > outputStart - near &&
           std::fabs(std::fmod(currentTime - outputStart, static_cast<double>(outputInterval))) <
               near;
  }
  return currentTime > outputStart - tolerance;
}

double TimeStepper::Advance(double x) {
  if (outputInterval == 0) return 0;
  if (computationStep > 0) {
    previousTime = currentTime;
    // The 1.01 treats an output time within 1% of an interval ahead as already reached, so no
    // sliver step follows. Earlier than that before outputStart, n is at most 0 and the target is
    // outputStart.
    const double n = std::floor((currentTime - outputStart) / outputInterval + 1.01);
    double target = static_cast<double>(outputInterval) * std::max(n, 0.0) + outputStart;
    if (target > endTime - 0.01 * outputInterval) target = endTime;
    // From 0 to target 10 with step 3, k is floor(3.33 + 0.9) = 4: the time becomes 2.5 and 3
    // sub-steps are left. With s = 1 the subtracted part is 0, so the time is exactly the target.
    const double k = std::floor((target - currentTime) / computationStep + 0.9);
    const double s = std::max(k, 1.0);
    currentTime = target - (target - currentTime) * (s - 1) / s;
    return s - 1;
  }
  if (x == 0) return 0;
  const double old = currentTime;
  currentTime += x;
  // A negative x takes back part of the current step, so previousTime, the start of that step,
  // stays.
  if (x > 0) {
    previousTime = old;
    if (old < outputStart && currentTime > outputStart) currentTime = outputStart;
  }
  if (currentTime > endTime) currentTime = endTime;
  return 0;
}

int TimeStepper::ProgressPercent() const {
  const double range = static_cast<double>(progressEnd) - initialTime;
  if (!(range > 0)) return 0;
  return static_cast<int>((currentTime - initialTime) / range * 100 + 0.5);
}

ScheduleFault TimeStepper::Check() const {
  using V = ScheduleFault::Value;
  const std::pair<V, float> values[] = {{V::kOutputStart, outputStart},   {V::kEndTime, endTime},
                                        {V::kOutputInterval, outputInterval}, {V::kInitialTime, initialTime},
                                        {V::kTimeLimit, progressEnd},     {V::kComputationStep, computationStep}};
  for (const auto& [value, v] : values)
    if (!std::isfinite(v)) return {ScheduleFault::kNotFinite, value, v};
  // Zero passes because it has its own meaning in both: not transient, and steps chosen by the
  // solver.
  for (const auto& [value, v] : {values[2], values[5]})
    if (v != 0 && std::fabs(v) < FLT_MIN) return {ScheduleFault::kTooSmall, value, v};
  if (outputInterval > 0 && computationStep > 0) {
    // At least one layer per output time from the first output to the end; a schedule near the
    // limit is left to the solver's own stop.
    const double first = std::max<double>(outputStart, initialTime);
    // Start 0, end 100 and interval 10 give 11 layers, the one at the start included.
    const double layers = std::floor((static_cast<double>(endTime) - first) / outputInterval) + 1;
    if (layers > kMaxTimeLayers) return {ScheduleFault::kTooManyLayers, V::kOutputInterval, layers};
  }
  return {};
}
