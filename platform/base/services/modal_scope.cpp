#include "platform/base/services/modal_scope.h"

#include <atomic>

namespace kv::base {
namespace {

std::atomic<std::int32_t> g_depth{0};
std::atomic<void (*)()> g_endHook{nullptr};

}  // namespace

ModalScope::ModalScope() { g_depth.fetch_add(1, std::memory_order_acq_rel); }

ModalScope::~ModalScope() {
  if (g_depth.fetch_sub(1, std::memory_order_acq_rel) == 1)
    if (auto* hook = g_endHook.load()) hook();
}

std::int32_t ModalScope::Depth() { return g_depth.load(std::memory_order_acquire); }

void ModalScope::SetEndHook(void (*hook)()) { g_endHook.store(hook); }

}  // namespace kv::base
