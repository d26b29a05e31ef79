/*
 * Keeps one process-wide host pointer, swapped atomically; a wait cursor remembers the host it
 * began on, so its end reaches that same one.
 */
#include "platform/doc/host.h"

#include <atomic>

namespace kv::doc {
namespace {
std::atomic<Host*> g_host{nullptr};
}

Host* CurrentHost() { return g_host.load(); }

Host* SetCurrentHost(Host* host) { return g_host.exchange(host); }

WaitCursor::WaitCursor() : host_(CurrentHost()) {
  if (host_ != nullptr) host_->BeginWaitCursor();
}

WaitCursor::~WaitCursor() {
  if (host_ != nullptr) host_->EndWaitCursor();
}

}  // namespace kv::doc
