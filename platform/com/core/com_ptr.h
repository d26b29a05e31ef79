#pragma once
// Owner of one interface reference.

#include <utility>

#include "platform/com/values/unknown.h"

namespace kv::com {

template <class I>
class ComPtr {
public:
  ComPtr() = default;
  /// Adds a reference to p.
  explicit ComPtr(I* p) : p_(p) {
    if (p_) p_->AddRef();
  }
  ComPtr(const ComPtr& other) : ComPtr(other.p_) {}
  ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }
  ~ComPtr() { Reset(); }

  void Reset() {
    if (auto* p = std::exchange(p_, nullptr)) p->Release();
  }
  /// Takes over a reference the caller owns.
  void Attach(I* p) {
    Reset();
    p_ = p;
  }
  /// Gives up the reference without releasing it.
  I* Detach() { return std::exchange(p_, nullptr); }
  /// For out parameters: releases the current reference first.
  I** Put() {
    Reset();
    return &p_;
  }
  I* Get() const { return p_; }
  I* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

  /// QueryInterface for J; null when the object does not answer it.
  template <class J>
  ComPtr<J> As() const {
    ComPtr<J> out;
    if (p_) {
      void* raw = nullptr;
      if (Succeeded(p_->QueryInterface(J::iid, &raw))) out.Attach(static_cast<J*>(raw));
    }
    return out;
  }

private:
  I* p_ = nullptr;
};

}  // namespace kv::com
