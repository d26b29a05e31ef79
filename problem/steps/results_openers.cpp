/*
 * Keeps the set of postprocessor openers in the registration table of its type; Set swaps the
 * whole set.
 */
#include "problem/steps/results_openers.h"

#include <utility>

#include "core/registry/registration_table.h"

namespace kv::post {

ResultsOpeners SetResultsOpeners(ResultsOpeners openers) {
  return kv::lib::RegistrationTable<ResultsOpeners>::Set(std::move(openers));
}
ResultsOpeners GetResultsOpeners() { return kv::lib::RegistrationTable<ResultsOpeners>::Get(); }

}  // namespace kv::post
