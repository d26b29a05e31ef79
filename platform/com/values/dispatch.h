#pragma once
// Late-bound calls by member name and id.

#include <cstdint>
#include <string>

#include "platform/com/values/bstring.h"
#include "platform/com/values/unknown.h"
#include "platform/com/values/variant.h"

namespace kv::com {

using DISPID = std::int32_t;
inline constexpr DISPID DISPID_VALUE = 0;
inline constexpr DISPID DISPID_UNKNOWN = -1;
inline constexpr DISPID DISPID_PROPERTYPUT = -3;
inline constexpr DISPID DISPID_NEWENUM = -4;

/// Invoke flags.
inline constexpr std::uint16_t DISPATCH_METHOD = 1;
inline constexpr std::uint16_t DISPATCH_PROPERTYGET = 2;
inline constexpr std::uint16_t DISPATCH_PROPERTYPUT = 4;
inline constexpr std::uint16_t DISPATCH_PROPERTYPUTREF = 8;

/// Arguments of a late-bound call, last argument first; not owned.
struct DispParams {
  Variant* args = nullptr;
  DISPID* namedArgs = nullptr;
  std::uint32_t count = 0;
  std::uint32_t namedCount = 0;
};

/// What a failed call reports when Invoke returns DISP_E_EXCEPTION.
struct ExcepInfo {
  std::uint16_t code = 0;
  BString source;
  BString description;
  BString helpFile;
  std::uint32_t helpContext = 0;
  HRESULT scode = S_OK;
};

struct ITypeInfo;

struct IDispatch : IUnknown {
  static constexpr IID iid = Guid::Parse("00020400-0000-0000-C000-000000000046").value();
  using BaseInterface = IUnknown;
  static constexpr const char* kName = "IDispatch";
  virtual HRESULT GetTypeInfoCount(std::uint32_t* count) = 0;
  /// Index 0 only, else DISP_E_BADINDEX.
  virtual HRESULT GetTypeInfo(std::uint32_t index, LocaleId locale, ITypeInfo** out) = 0;
  virtual HRESULT GetIDsOfNames(const IID& reserved, const BString* names, std::uint32_t count,
                                LocaleId locale, DISPID* ids) = 0;
  virtual HRESULT Invoke(DISPID member, const IID& reserved, LocaleId locale, std::uint16_t flags,
                         DispParams* params, Variant* result, ExcepInfo* exception,
                         std::uint32_t* argumentError) = 0;

protected:
  ~IDispatch() = default;
};

}  // namespace kv::com
