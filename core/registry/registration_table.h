#pragma once
// A process-wide table of entry points that libraries above the caller fill at start (the solve
// chain's steps, the postprocessors' openers), so the caller links only the table, not them.

#include <mutex>
#include <utility>

namespace kv::lib {

/// One table per Table type: a struct of std::function members, empty members meaning "not
/// available in this build". Set and Get may be called from any thread.
template <class Table>
class RegistrationTable {
public:
  /// Replaces the registered table; returns the previous one.
  static Table Set(Table table) {
    std::lock_guard lock(Mutex());
    std::swap(Stored(), table);
    return table;
  }
  /// A copy of the registered table.
  static Table Get() {
    std::lock_guard lock(Mutex());
    return Stored();
  }

private:
  static std::mutex& Mutex() {
    static std::mutex mutex;
    return mutex;
  }
  static Table& Stored() {
    static Table table;
    return table;
  }
};

}  // namespace kv::lib
