/*
 * Creates the state that an object shares with its weak references, marks it dead at the end, and
 * passes disconnect requests to an installed handler.
 */
#include "platform/com/core/object.h"

namespace kv::com {
namespace {

std::mutex g_weakMutex;  // guards the lazy creation of weak states
std::atomic<HRESULT (*)(IUnknown*)> g_disconnectHandler{nullptr};

}  // namespace

std::shared_ptr<WeakState> ObjectRoot::Weak(bool global) {
  std::lock_guard lock(g_weakMutex);
  if (!weak_) {
    weak_ = std::make_shared<WeakState>();
    // This points into the object itself, so it may be followed only under the state's mutex while
    // alive is true.
    weak_->count = &count_;
    weak_->global = global;
  }
  return weak_;
}

void ObjectRoot::MarkDead() {
  std::shared_ptr<WeakState> state;
  {
    std::lock_guard lock(g_weakMutex);
    state = weak_;
  }
  if (!state) return;
  // Waits for a WeakRef::Get that is still using the count.
  std::lock_guard lock(state->mutex);
  state->alive = false;
}

ObjectRoot::~ObjectRoot() { MarkDead(); }

HRESULT DisconnectObject(IUnknown* object) {
  if (!object) return E_INVALIDARG;
  if (auto* handler = g_disconnectHandler.load()) return handler(object);
  return S_OK;
}

void SetDisconnectHandler(HRESULT (*handler)(IUnknown* object)) { g_disconnectHandler.store(handler); }

}  // namespace kv::com
