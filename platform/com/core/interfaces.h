#pragma once
// The runtime's own interfaces beside IUnknown and IDispatch: error-info support, class
// factories, variant enumerators and the minimal type information.

#include <cstdint>
#include <string>

#include "platform/com/values/dispatch.h"
#include "platform/com/values/unknown.h"
#include "platform/com/values/variant.h"

namespace kv::com {

struct InterfaceInfo;

/// Tells callers whether an interface's failures come with error information.
struct ISupportErrorInfo : IUnknown {
  static constexpr IID iid = Guid::Parse("DF0B3D60-548F-101B-8E65-08002B2BD119").value();
  using BaseInterface = IUnknown;
  static constexpr const char* kName = "ISupportErrorInfo";
  /// S_OK when failures on iid carry error information, S_FALSE otherwise.
  virtual HRESULT InterfaceSupportsErrorInfo(const IID& iid) = 0;

protected:
  ~ISupportErrorInfo() = default;
};

/// Makes objects of one class.
struct IClassFactory : IUnknown {
  static constexpr IID iid = Guid::Parse("00000001-0000-0000-C000-000000000046").value();
  using BaseInterface = IUnknown;
  static constexpr const char* kName = "IClassFactory";
  /// A non-null outer object gives CLASS_E_NOAGGREGATION.
  virtual HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** out) = 0;
  /// true holds a module lock, false releases one.
  virtual HRESULT LockServer(bool lock) = 0;

protected:
  ~IClassFactory() = default;
};

/// A walk over variants.
struct IEnumVARIANT : IUnknown {
  static constexpr IID iid = Guid::Parse("00020404-0000-0000-C000-000000000046").value();
  using BaseInterface = IUnknown;
  static constexpr const char* kName = "IEnumVARIANT";
  /// Empties count items, fills at most count and stores the number filled in fetched (null only
  /// when count is 1); S_FALSE when fewer than count were filled; E_POINTER for null items.
  virtual HRESULT Next(std::uint32_t count, Variant* items, std::uint32_t* fetched) = 0;
  /// S_FALSE when the walk ends first.
  virtual HRESULT Skip(std::uint32_t count) = 0;
  virtual HRESULT Reset() = 0;
  /// An independent walk from the same position.
  virtual HRESULT Clone(IEnumVARIANT** out) = 0;

protected:
  ~IEnumVARIANT() = default;
};

/// The type information a dispatch object hands out: interface name, IID, members.
struct ITypeInfo : IUnknown {
  static constexpr IID iid = Guid::Parse("00020401-0000-0000-C000-000000000046").value();
  using BaseInterface = IUnknown;
  static constexpr const char* kName = "ITypeInfo";
  virtual HRESULT GetName(std::string* name) = 0;
  virtual HRESULT GetGuid(IID* iid) = 0;
  /// Number of members, the inherited ones of declared bases included.
  virtual HRESULT GetMemberCount(std::uint32_t* count) = 0;
  /// DISP_E_BADINDEX past the end.
  virtual HRESULT GetMemberName(std::uint32_t index, std::string* name) = 0;
  virtual HRESULT GetMemberId(std::uint32_t index, DISPID* id) = 0;
  /// The compiled description behind this object (in-process only; null through a proxy).
  virtual const InterfaceInfo* Info() = 0;

protected:
  ~ITypeInfo() = default;
};

}  // namespace kv::com
