// The free functions through which other subsystems create, check and evaluate formulas.

#include <cfloat>
#include <cmath>
#include <new>

#include "core/formula/formula.h"
#include "core/formula/formula_impl.h"

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;

// A coordinate left as it is.
bool IsUnset(double v) { return v == -static_cast<double>(FLT_MAX) || std::isnan(v); }

// r and phi (degrees) of the point (x, y); both 0 at the origin.
void SetPolar(FormulaVariable* variables, double x, double y) {
  if (x != 0 || y != 0) {
    variables[kVarR].value = std::hypot(x, y);
    variables[kVarPhi].value = std::atan2(y, x) * kDegreesPerRadian;
  } else {
    variables[kVarR].value = 0;
    variables[kVarPhi].value = 0;
  }
}

}  // namespace

Formula* Formula::Create(const char* text) {
  try {
    return new FormulaImpl(text);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

Formula* CreateFormula(const char* text) { return Formula::Create(text); }

bool ValidateFormula(const char* text, std::string* message) {
  try {
    CompileFormulaOrThrow(text);
    return true;
  } catch (const CFormulaException& error) {
    if (message) error.FormatMessage(*message);
    return false;
  }
}

void CompileFormulaOrThrow(const char* text) {
  FormulaImpl formula("");
  formula.SetText(text);
  formula.Compile();
}

double EvaluateFormulaText(const char* text, double t, double x, double y) {
  try {
    FormulaImpl formula(text);
    formula.Compile();
    SetFormulaTime(t);
    // Only -FLT_MAX leaves a coordinate alone here: a coordinate that is not a number is set,
    // so that a formula reading it fails (and gives 0) instead of reading an older point.
    FormulaVariable* variables = FormulaVariables();
    const bool setX = x != -static_cast<double>(FLT_MAX);
    const bool setY = y != -static_cast<double>(FLT_MAX);
    if (setX) variables[kVarX].value = x;
    if (setY) variables[kVarY].value = y;
    if (setX && setY) SetPolar(variables, x, y);
    return formula.Evaluate();
  } catch (const CFormulaException&) {
    return 0;
  }
}

void SetFormulaPoint(double x, double y) {
  FormulaVariable* variables = FormulaVariables();
  const bool setX = !IsUnset(x);
  const bool setY = !IsUnset(y);
  if (setX) variables[kVarX].value = x;
  if (setY) variables[kVarY].value = y;
  if (setX && setY) SetPolar(variables, x, y);
}

void SetFormulaTime(double t) { FormulaVariables()[kVarT].value = t; }

bool SetFormulaVariable(const char* name, double value) {
  if (!name) return false;
  const int slot = FormulaVariableIndex::Instance().Lookup(name);
  if (slot < 0) return false;
  FormulaVariables()[slot].value = value;
  return true;
}
