/*
 * Counts the raised scopes in one atomic and, when the count drops to zero, runs the end hook and
 * then the listeners on the thread that dropped it. One mutex guards the listeners and the outside
 * check; it is held to change or copy them, never while they run.
 */
#include "platform/base/services/modal_scope.h"

#include <atomic>
#include <map>
#include <mutex>
#include <vector>

namespace kv::base {
namespace {

std::atomic<std::int32_t> g_depth{0};
std::atomic<void (*)()> g_endHook{nullptr};

struct Listeners {
  std::mutex mutex;
  std::map<int, std::function<void()>> byId;
  int next = 1;
  std::function<bool()> external;
};

Listeners& State() {
  static Listeners listeners;
  return listeners;
}

}  // namespace

ModalScope::ModalScope() { g_depth.fetch_add(1, std::memory_order_acq_rel); }

ModalScope::~ModalScope() {
  // fetch_sub returns the count before the subtraction: 2 means an outer scope is still raised, 1
  // means this was the last.
  if (g_depth.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  if (auto* hook = g_endHook.load()) hook();
  std::vector<std::function<void()>> toCall;
  {
    std::lock_guard lock(State().mutex);
    // Copied so that a listener may add or remove listeners without deadlock; one removed after
    // this point is still called this time.
    for (auto& [id, listener] : State().byId) toCall.push_back(listener);
  }
  for (auto& listener : toCall) listener();
}

std::int32_t ModalScope::Depth() { return g_depth.load(std::memory_order_acquire); }

bool ModalScope::Active() {
  if (Raised()) return true;
  std::function<bool()> external;
  {
    std::lock_guard lock(State().mutex);
    external = State().external;
  }
  return external && external();
}

void ModalScope::SetExternalCheck(std::function<bool()> check) {
  std::lock_guard lock(State().mutex);
  State().external = std::move(check);
}

void ModalScope::SetEndHook(void (*hook)()) { g_endHook.store(hook); }

int ModalScope::AddEndListener(std::function<void()> listener) {
  std::lock_guard lock(State().mutex);
  const int id = State().next++;
  State().byId.emplace(id, std::move(listener));
  return id;
}

void ModalScope::RemoveEndListener(int id) {
  std::lock_guard lock(State().mutex);
  State().byId.erase(id);
}

}  // namespace kv::base
