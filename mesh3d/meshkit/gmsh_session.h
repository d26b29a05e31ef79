#pragma once
// The kit's use of Gmsh's library: one lock for its global state, its start, its error log and
// a model of its own per call.

#include <mutex>
#include <string>

namespace kv::meshkit {

/// Starts Gmsh now rather than at its first use (done once in a process).
void startGmsh();
/// Held around every use of Gmsh (it keeps global state).
std::mutex& gmshLock();
/// The text of Gmsh's last error, or "no message".
std::string lastGmshError();
/// The first error Gmsh logged since the call began; empty when none.
std::string loggedError();

/// A model of its own for one call, removed when the call ends (Gmsh started on first use).
struct ScopedModel {
  ScopedModel();
  ~ScopedModel();
  ScopedModel(const ScopedModel&) = delete;
  ScopedModel& operator=(const ScopedModel&) = delete;
};

}  // namespace kv::meshkit
