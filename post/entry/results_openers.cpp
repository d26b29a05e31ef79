/*
 * Keeps one process-wide set of openers, swapped and copied out under a mutex.
 */
#include "post/entry/results_openers.h"

#include <mutex>
#include <utility>

namespace kv::post {
namespace {
std::mutex g_mutex;
// Built on first use; callers must hold g_mutex while using the reference.
ResultsOpeners& Registered() {
  static ResultsOpeners openers;
  return openers;
}
}  // namespace

ResultsOpeners SetResultsOpeners(ResultsOpeners openers) {
  std::lock_guard lock(g_mutex);
  // After the swap the parameter holds the previous set, which the caller can restore later.
  std::swap(Registered(), openers);
  return openers;
}

ResultsOpeners GetResultsOpeners() {
  std::lock_guard lock(g_mutex);
  return Registered();
}

}  // namespace kv::post
