#pragma once
// The formula language's global tables: the built-in functions with their name map, and the
// named variables, whose values every thread holds in its own copy. The two maps are built on
// first use (before any formula is compiled) and are read-only afterwards, so every thread
// reads them without a lock.

#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

/// The routine of a built-in function: the argument values in the order written give the
/// value; CCalcException on a domain error.
using BuiltInRoutine = double (*)(const std::vector<double>& args);

/// Arity word bit: at least the low byte's number of arguments is accepted.
inline constexpr int kArityMore = 0x100;

/// One built-in function.
struct BuiltInFunction {
  BuiltInRoutine function;  ///< null only in the closing entry
  int arity;                ///< low 8 bits: argument count; kArityMore: that many or more
  const char* name;         ///< lower case; null ends the table
};

/// The built-in functions in table order (abs, sign, max, min, step, impulse, sin, cos, tan,
/// asin, acos, atan, atan2, exp, log, sqrt, pow, saw), ended by an all-null entry.
extern const BuiltInFunction kBuiltInFunctions[];

/// Name of a built-in function to its entry of kBuiltInFunctions; keys compare exactly.
class BuiltInFuncsMap {
public:
  BuiltInFuncsMap();
  /// The entry of this exact name, or null.
  const BuiltInFunction* Lookup(std::string_view name) const;
  /// The process-wide map.
  static const BuiltInFuncsMap& Instance();

private:
  std::unordered_map<std::string, const BuiltInFunction*> map_;
};

/// One named variable of a thread's table.
struct FormulaVariable {
  const char* name;  ///< null ends the table
  double value;
};

/// Number of named variables (pi, e, t, x, y, z, r, phi, temp).
inline constexpr int kFormulaVariableCount = 9;

/// Slots of the named variables.
enum FormulaVariableSlot : int {
  kVarPi = 0, kVarE = 1, kVarT = 2, kVarX = 3, kVarY = 4, kVarZ = 5, kVarR = 6, kVarPhi = 7,
  kVarTemp = 8,
};

/// The calling thread's variable table (kFormulaVariableCount entries and the closing one),
/// made with the start values (pi and e set, the others 0) when the thread first asks; it
/// lives as long as the thread.
FormulaVariable* FormulaVariables();

/// Variable name (case-sensitive) to slot, shared by all threads.
class FormulaVariableIndex {
public:
  FormulaVariableIndex();
  /// The slot of this exact name, or -1.
  int Lookup(std::string_view name) const;
  /// The process-wide index.
  static const FormulaVariableIndex& Instance();

private:
  std::map<std::string, int, std::less<>> map_;
};
