/*
 * Compiles the initial-temperature text once, in the constructor, and answers later point queries
 * from the result. A text that depends on nothing but t is evaluated there and stored in kelvin;
 * otherwise ValueAt evaluates the kept formula at each point.
 */
#include "solvers/common/skeleton/initial_value.h"

#include <cctype>

#include "common/problem_kind.h"
#include "problem/props/problem_props.h"
#include "kit/format/temperature_units.h"

namespace SolverSpace {

namespace {
bool IsBlank(const std::string& text) {
  for (unsigned char c : text)
    if (!std::isspace(c)) return false;
  return true;
}
}  // namespace

InitialValueSource::InitialValueSource(const ProblemProps& props)
    : kind_(props.kind), text_(props.initialTemperature) {
  if (kind_ != ProblemKind::TransientHeat || IsBlank(text_)) return;  // nothing to start from but 0
  const TemperatureLabel split = TemperatureUnit(text_);
  unit_ = split.unit;
  std::unique_ptr<Formula> formula(CreateFormula(split.label.c_str()));
  if (!formula) return;
  try {
    formula->Compile();
    // Must come before the Evaluate below, so that a formula in t is taken at the schedule's first
    // entry.
    SetFormulaTime(props.computeSchedule[0]);
    auto* trivial = dynamic_cast<TrivializableFormula*>(formula.get());
    if (trivial != nullptr && trivial->DependsOnlyOn({"t"}))
      value_ = TemperatureToKelvin(formula->Evaluate(), unit_);
    formula_ = std::move(formula);
  } catch (const CFormulaException& e) {
    std::string message;
    if (!e.FormatMessage(message)) message = e.what();
    error_ = message.empty() ? std::string("error") : message;
    formula_.reset();
    value_ = kUnsetValue;
  }
}

double InitialValueSource::ValueAt(double x, double y) const {
  // An unset value means either a formula still to be evaluated or no formula at all; a blank or
  // failed text therefore ends in 0.
  if (value_ != kUnsetValue) return value_;
  if (!formula_) return 0.0;
  try {
    SetFormulaPoint(x, y);
    return TemperatureToKelvin(formula_->Evaluate(), unit_);
  } catch (const CFormulaException&) {
    return 0.0;
  }
}

}  // namespace SolverSpace
