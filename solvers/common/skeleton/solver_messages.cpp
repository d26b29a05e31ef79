/*
 * Turns a message number and its arguments into display text, loading the string first and
 * ignoring that call's result.
 */
#include "solvers/common/skeleton/solver_messages.h"

#include "common/resource_texts.h"

namespace SolverSpace {

std::string FormatSolverMessage(int messageId, const kv::base::FormatArgs& args) {
  kv::common::LoadResString(static_cast<unsigned>(messageId));  // registers the program's tables
  return kv::base::FormatResStringArgs(static_cast<unsigned>(messageId), args);
}

}  // namespace SolverSpace
