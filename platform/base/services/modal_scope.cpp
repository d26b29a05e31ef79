#include "platform/base/services/modal_scope.h"

#include <atomic>
#include <map>
#include <mutex>
#include <vector>

namespace kv::base {
namespace {

std::atomic<int> g_depth{0};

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

ModalScope::ModalScope() { g_depth.fetch_add(1); }

ModalScope::~ModalScope() {
  if (g_depth.fetch_sub(1) != 1) return;
  std::vector<std::function<void()>> toCall;
  {
    std::lock_guard lock(State().mutex);
    for (auto& [id, listener] : State().byId) toCall.push_back(listener);
  }
  for (auto& listener : toCall) listener();
}

bool ModalScope::Active() {
  if (g_depth.load() > 0) return true;
  std::function<bool()> external;
  {
    std::lock_guard lock(State().mutex);
    external = State().external;
  }
  return external && external();
}

int ModalScope::Depth() { return g_depth.load(); }

void ModalScope::SetExternalCheck(std::function<bool()> check) {
  std::lock_guard lock(State().mutex);
  State().external = std::move(check);
}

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
