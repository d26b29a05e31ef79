#pragma once
// The module lock: the count of living objects and explicit locks that keep a server (and a
// plug-in) in use, and the apartment of the process.

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

namespace kv::com {

/// Process-wide lock count. Every living object holds one lock by default.
class Module {
public:
  static void Lock();
  /// The unlock that reaches 0 calls the last-unlock hook (outside any internal lock).
  static void Unlock();
  static std::int32_t LockCount();
  /// Sets the count without calling the hook (Quit sets it to 0 and closes on its own).
  static void SetLockCount(std::int32_t count);
  /// Replaces the hook called when the count falls to 0; an empty function removes it.
  static void OnLastUnlock(std::function<void()> hook);
};

namespace detail {
// The count of one shared object (program or plug-in): hidden, so each shared object that
// includes this header has its own.
inline __attribute__((visibility("hidden"))) std::atomic<std::int32_t> g_thisModuleLocks{0};
}  // namespace detail

/// Locks of the shared object that calls these (a plug-in's objects and LockServer calls);
/// each lock here is also a lock of Module. Hidden, so that a plug-in's calls bind to its own
/// copy and not to the one another shared object exports.
struct __attribute__((visibility("hidden"))) ThisModule {
  static void Lock() {
    detail::g_thisModuleLocks.fetch_add(1, std::memory_order_relaxed);
    Module::Lock();
  }
  static void Unlock() {
    detail::g_thisModuleLocks.fetch_sub(1, std::memory_order_acq_rel);
    Module::Unlock();
  }
  static std::int32_t LockCount() { return detail::g_thisModuleLocks.load(); }
  /// The answer of a plug-in's DllCanUnloadNow: S_OK (0) without objects and locks, else S_FALSE (1).
  static std::int32_t CanUnloadNow() { return LockCount() == 0 ? 0 : 1; }
};

/// The single-threaded apartment of the process: the thread that runs every object method.
class Apartment {
public:
  /// Makes the calling thread the apartment. S_OK; S_FALSE when it already is;
  /// RPC_E_WRONG_THREAD (as HRESULT) when another thread is.
  static std::int32_t Initialize();
  /// Ends the apartment when called on its thread.
  static void Uninitialize();
  static bool IsInitialized();
  /// True on the apartment thread, and on any thread while no apartment exists.
  static bool IsApartmentThread();
};

}  // namespace kv::com
