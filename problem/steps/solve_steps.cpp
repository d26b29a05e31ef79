/*
 * Stores and hands out the solve steps as one set through the registration table of their type.
 */
#include "problem/steps/solve_steps.h"

#include <utility>

#include "core/registry/registration_table.h"

namespace kv::solvers {

SolveSteps SetSolveSteps(SolveSteps steps) { return kv::lib::RegistrationTable<SolveSteps>::Set(std::move(steps)); }
SolveSteps GetSolveSteps() { return kv::lib::RegistrationTable<SolveSteps>::Get(); }

}  // namespace kv::solvers
