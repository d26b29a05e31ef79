/*
 * Supplies the names a formula may use: functions are looked up to a table entry with routine and
 * arity, variables to a slot number. Both maps are filled from constant arrays that end in a null
 * name, and are shared by all threads. Values are kept apart from names: a slot found in the
 * shared index selects the entry in the calling thread's own table, so one slot number serves
 * every thread.
 */
#include "core/formula/formula_tables.h"

#include "core/formula/formula_functions.h"

const BuiltInFunction kBuiltInFunctions[] = {
    {FormulaAbs, 0x001, "abs"},
    {FormulaSign, 0x001, "sign"},
    {FormulaMax, kArityMore | 2, "max"},
    {FormulaMin, kArityMore | 2, "min"},
    {FormulaStep, 0x001, "step"},
    {FormulaImpulse, 0x003, "impulse"},
    {FormulaSin, 0x001, "sin"},
    {FormulaCos, 0x001, "cos"},
    {FormulaTan, 0x001, "tan"},
    {FormulaAsin, 0x001, "asin"},
    {FormulaAcos, 0x001, "acos"},
    {FormulaAtan, 0x001, "atan"},
    {FormulaAtan2, 0x002, "atan2"},
    {FormulaExp, 0x001, "exp"},
    {FormulaLog, 0x001, "log"},
    {FormulaSqrt, 0x001, "sqrt"},
    {FormulaPow, 0x002, "pow"},
    {FormulaSaw, kArityMore | 2, "saw"},
    {nullptr, 0, nullptr},
};

BuiltInFuncsMap::BuiltInFuncsMap() {
  for (const BuiltInFunction* entry = kBuiltInFunctions; entry->name; ++entry) {
    // Assignment lets a later entry of the same name win, whereas the variable index keeps the
    // first.
    map_[entry->name] = entry;
  }
}

const BuiltInFunction* BuiltInFuncsMap::Lookup(std::string_view name) const {
  const auto found = map_.find(std::string(name));
  return found == map_.end() ? nullptr : found->second;
}

const BuiltInFuncsMap& BuiltInFuncsMap::Instance() {
  static const BuiltInFuncsMap map;
  return map;
}

namespace {

// Start values of every thread's table.
constexpr FormulaVariable kStartVariables[kFormulaVariableCount + 1] = {
    {"pi", 3.141592653589793}, {"e", 2.718281828459045}, {"t", 0.0}, {"x", 0.0},
    {"y", 0.0},                {"z", 0.0},               {"r", 0.0}, {"phi", 0.0},
    {"temp", 0.0},             {nullptr, 0.0},
};

struct ThreadVariables {
  FormulaVariable table[kFormulaVariableCount + 1];
  ThreadVariables() {
    // The bound is inclusive so that the closing null entry is copied too.
    for (int i = 0; i <= kFormulaVariableCount; ++i) table[i] = kStartVariables[i];
  }
};

}  // namespace

FormulaVariable* FormulaVariables() {
  thread_local ThreadVariables variables;
  return variables.table;
}

FormulaVariableIndex::FormulaVariableIndex() {
  // Slots are array positions, so the order of kStartVariables must match FormulaVariableSlot: "t"
  // stands third and gets 2, which is kVarT.
  for (int slot = 0; kStartVariables[slot].name; ++slot) {
    map_.emplace(kStartVariables[slot].name, slot);  // a repeated name keeps its first slot
  }
}

int FormulaVariableIndex::Lookup(std::string_view name) const {
  const auto found = map_.find(name);
  return found == map_.end() ? -1 : found->second;
}

const FormulaVariableIndex& FormulaVariableIndex::Instance() {
  static const FormulaVariableIndex index;
  return index;
}
