/*
 * Holds two process-wide states: an atomic lock count, whose fall to 0 runs a hook, and the one
 * thread that is the apartment, guarded by its own mutex.
 */
#include "platform/com/core/module.h"

#include <mutex>

#include "platform/com/values/hresult.h"

namespace kv::com {
namespace {

std::atomic<std::int32_t> g_locks{0};
std::mutex g_hookMutex;
std::function<void()> g_lastUnlockHook;

std::mutex g_apartmentMutex;
bool g_apartmentActive = false;
std::thread::id g_apartmentThread;

}  // namespace

void Module::Lock() { g_locks.fetch_add(1, std::memory_order_relaxed); }

void Module::Unlock() {
  // fetch_sub returns the count before the subtraction, so only the call that takes it from 1 to 0
  // goes on.
  if (g_locks.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  // The hook is copied under the mutex and run outside it, so it can call OnLastUnlock without a
  // deadlock.
  std::function<void()> hook;
  {
    std::lock_guard lock(g_hookMutex);
    hook = g_lastUnlockHook;
  }
  if (hook) hook();
}

std::int32_t Module::LockCount() { return g_locks.load(); }

void Module::SetLockCount(std::int32_t count) { g_locks.store(count); }

void Module::OnLastUnlock(std::function<void()> hook) {
  std::lock_guard lock(g_hookMutex);
  g_lastUnlockHook = std::move(hook);
}

std::int32_t Apartment::Initialize() {
  std::lock_guard lock(g_apartmentMutex);
  // Repeated calls are not counted: one Uninitialize on the apartment thread ends the apartment.
  if (g_apartmentActive) return g_apartmentThread == std::this_thread::get_id() ? S_FALSE : RPC_E_WRONG_THREAD;
  g_apartmentActive = true;
  g_apartmentThread = std::this_thread::get_id();
  return S_OK;
}

void Apartment::Uninitialize() {
  std::lock_guard lock(g_apartmentMutex);
  if (g_apartmentActive && g_apartmentThread == std::this_thread::get_id()) g_apartmentActive = false;
}

bool Apartment::IsInitialized() {
  std::lock_guard lock(g_apartmentMutex);
  return g_apartmentActive;
}

bool Apartment::IsApartmentThread() {
  std::lock_guard lock(g_apartmentMutex);
  return !g_apartmentActive || g_apartmentThread == std::this_thread::get_id();
}

}  // namespace kv::com
