#pragma once
// The root interface of every automation object: identity, interface query, reference count.

#include <cstdint>

#include "platform/com/values/guid.h"
#include "platform/com/values/hresult.h"

namespace kv::com {

struct IUnknown {
  static constexpr IID iid = Guid::Parse("00000000-0000-0000-C000-000000000046").value();
  using BaseInterface = void;
  static constexpr const char* kName = "IUnknown";
  /// E_POINTER for a null out; on failure *out is set to null. A success adds a reference.
  virtual HRESULT QueryInterface(const IID& iid, void** out) = 0;
  /// Returns the new count (informative only).
  virtual std::uint32_t AddRef() = 0;
  /// Returns the new count; the release that reaches 0 destroys the object.
  virtual std::uint32_t Release() = 0;

protected:
  ~IUnknown() = default;  // never deleted through an interface
};

}  // namespace kv::com
