#pragma once
// A minimal implementation base for one interface: atomic count from 0, deletion on the last
// release, and QueryInterface answering IUnknown and the interface's own IID.

#include <atomic>
#include <cstdint>
#include <type_traits>

#include "platform/com/values/dispatch.h"
#include "platform/com/values/unknown.h"

namespace kv::com {

template <class Interface>
class RefCounted : public Interface {
  static_assert(std::is_base_of_v<IUnknown, Interface>);

public:
  RefCounted() = default;
  RefCounted(const RefCounted&) = delete;
  RefCounted& operator=(const RefCounted&) = delete;

  HRESULT QueryInterface(const IID& iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid == IUnknown::iid || iid == Interface::iid ||
        (std::is_base_of_v<IDispatch, Interface> && iid == IDispatch::iid)) {
      *out = static_cast<Interface*>(this);
      this->AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  std::uint32_t AddRef() override { return count_.fetch_add(1, std::memory_order_relaxed) + 1; }
  std::uint32_t Release() override {
    const std::uint32_t left = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
  }
  /// The current count (tests and diagnostics).
  std::uint32_t RefCount() const { return count_.load(); }

protected:
  virtual ~RefCounted() = default;

private:
  std::atomic<std::uint32_t> count_{0};
};

/// A dispatch object without members yet: every late-bound call answers DISP_E_MEMBERNOTFOUND.
class DispatchObject : public RefCounted<IDispatch> {
public:
  HRESULT GetTypeInfoCount(std::uint32_t* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(std::uint32_t, LocaleId, ITypeInfo** out) override {
    if (out) *out = nullptr;
    return DISP_E_BADINDEX;
  }
  HRESULT GetIDsOfNames(const IID&, const BString*, std::uint32_t count, LocaleId,
                        DISPID* ids) override {
    if (ids)
      for (std::uint32_t i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT Invoke(DISPID, const IID&, LocaleId, std::uint16_t, DispParams*, Variant*, ExcepInfo*,
                 std::uint32_t*) override {
    return DISP_E_MEMBERNOTFOUND;
  }
};

}  // namespace kv::com
