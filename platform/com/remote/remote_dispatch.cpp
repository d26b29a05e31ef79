// Late-bound calls from other processes: IDispatch's GetIDsOfNames (slot 5) and Invoke (slot 6)
// as wire members, so a client without compiled type information (a script) can call any
// object by member name. GetIDsOfNames also answers what the id names (MemberKinds), so the
// client can tell a property from a method. Invoke's arguments travel first-first as one array of variants; a
// failure the object reported as an exception becomes the call's own code with its error
// information, so the client sees the object's code and text.

#include "platform/com/core/error_info.h"
#include "platform/com/core/type_info.h"
#include "platform/com/values/dispatch.h"
#include "platform/com/values/hresult.h"
#include "platform/com/values/safe_array.h"

#include <string>
#include <utility>
#include <vector>

namespace kv::com::remote {
namespace {

void ReportCode(HRESULT hr, std::string description) {
  if (description.empty()) description = SystemMessage(hr);
  if (description.empty()) return;
  ErrorInfo info;
  info.iid = IDispatch::iid;
  info.description = std::move(description);
  SetErrorInfo(info);
}

// What a member id names, for a client that has no type information: which of a method, a
// getter, a putter and a by-reference putter carry the id, and whether the getter or the method
// takes arguments.
enum MemberKinds : std::int32_t {
  kHasMethod = 1,
  kHasGet = 2,
  kHasPut = 4,
  kHasPutRef = 8,
  kGetTakesArguments = 16,
  kMethodTakesArguments = 32,
};

std::int32_t KindsOf(IDispatch* dispatch, DISPID id) {
  ITypeInfo* type = nullptr;
  if (Failed(dispatch->GetTypeInfo(0, LOCALE_USER_DEFAULT, &type)) || !type) return 0;
  IID iid;
  const HRESULT hr = type->GetGuid(&iid);
  type->Release();
  const InterfaceInfo* info = Succeeded(hr) ? FindInterface(iid) : nullptr;
  std::int32_t kinds = 0;
  std::size_t depth = 0;
  for (const InterfaceInfo* level = info; level && depth++ < 64; level = level->base)
    for (const MemberInfo& m : level->members) {
      if (m.dispid != id) continue;
      bool inputs = false;
      for (const ParamInfo& p : m.params) inputs = inputs || p.direction != ParamDirection::Retval;
      switch (m.kind) {
        case MemberKind::Method: kinds |= kHasMethod | (inputs ? kMethodTakesArguments : 0); break;
        case MemberKind::Get: kinds |= kHasGet | (inputs ? kGetTakesArguments : 0); break;
        case MemberKind::Put: kinds |= kHasPut; break;
        case MemberKind::PutRef: kinds |= kHasPutRef; break;
      }
    }
  return kinds;
}

HRESULT GetIDsOfNamesThunk(void* itf, Variant* args, Variant* result) {
  auto* dispatch = static_cast<IDispatch*>(itf);
  const BString name = args[0].Type() == VT_BSTR ? args[0].String() : BString();
  DISPID id = DISPID_UNKNOWN;
  const HRESULT hr = dispatch->GetIDsOfNames(IID{}, &name, 1, LOCALE_USER_DEFAULT, &id);
  if (Failed(hr)) {
    ReportCode(hr, hr == DISP_E_UNKNOWNNAME ? "Unknown name: " + name.ToUtf8() + "." : std::string());
    return hr;
  }
  args[1] = Variant::FromI4(KindsOf(dispatch, id));
  if (result) *result = Variant::FromI4(id);
  return S_OK;
}

HRESULT InvokeThunk(void* itf, Variant* args, Variant* result) {
  auto* dispatch = static_cast<IDispatch*>(itf);
  const DISPID member = args[0].I4();
  const auto flags = static_cast<std::uint16_t>(args[1].I2());
  // DispParams holds the arguments last-first.
  std::vector<Variant> reversed;
  if (args[2].IsArray() && args[2].Array()) {
    std::span<const Variant> given = std::as_const(*args[2].Array()).Data<Variant>();
    reversed.assign(given.rbegin(), given.rend());
  }
  DISPID putId = DISPID_PROPERTYPUT;
  DispParams params;
  params.args = reversed.data();
  params.count = static_cast<std::uint32_t>(reversed.size());
  if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
    params.namedArgs = &putId;
    params.namedCount = 1;
  }
  ExcepInfo exception;
  std::uint32_t argumentError = 0;
  Variant value;
  HRESULT hr = dispatch->Invoke(member, IID{}, LOCALE_USER_DEFAULT, flags, &params, &value, &exception, &argumentError);
  if (hr == DISP_E_EXCEPTION) {
    hr = Failed(exception.scode) ? exception.scode : E_FAIL;
    ErrorInfo info;
    info.iid = IDispatch::iid;
    info.source = exception.source.ToUtf8();
    info.description = exception.description.ToUtf8();
    info.helpFile = exception.helpFile.ToUtf8();
    info.helpContext = exception.helpContext;
    if (info.description.empty()) info.description = SystemMessage(hr);
    SetErrorInfo(info);
    return hr;
  }
  if (Failed(hr)) {
    std::string text = SystemMessage(hr);
    if (hr == DISP_E_TYPEMISMATCH || hr == DISP_E_PARAMNOTOPTIONAL)
      text += (text.empty() ? "" : " ") + std::string("(argument ") +
              std::to_string(reversed.size() - argumentError) + ")";
    ReportCode(hr, text);
    return hr;
  }
  if (result) *result = std::move(value);
  return hr;
}

ParamInfo Param(const char* name, ParamType type, ParamDirection direction) {
  ParamInfo p;
  p.name = name;
  p.type = type;
  p.direction = direction;
  return p;
}

InterfaceInfo MakeInfo() {
  InterfaceInfo info;
  info.name = "IDispatch";
  info.iid = IDispatch::iid;
  info.errorInfo = true;
  info.firstSlot = 5;
  info.lastSlot = 6;
  MemberInfo names;
  names.name = "GetIDsOfNames";
  names.slot = 5;
  names.dispid = 5;
  names.params = {Param("name", ParamType::String, ParamDirection::In),
                  Param("kinds", ParamType::Long, ParamDirection::Out),
                  Param("id", ParamType::Long, ParamDirection::Retval)};
  names.invoke = &GetIDsOfNamesThunk;
  MemberInfo invoke;
  invoke.name = "Invoke";
  invoke.slot = 6;
  invoke.dispid = 6;
  ParamInfo arguments = Param("arguments", ParamType::Array, ParamDirection::In);
  arguments.arrayElement = VT_VARIANT;
  invoke.params = {Param("member", ParamType::Long, ParamDirection::In),
                   Param("flags", ParamType::Short, ParamDirection::In), arguments,
                   Param("result", ParamType::Variant, ParamDirection::Retval)};
  invoke.invoke = &InvokeThunk;
  info.members = {std::move(names), std::move(invoke)};
  return info;
}

const InterfaceInfo& DispatchWireInfo() {
  static const InterfaceInfo info = MakeInfo();
  return info;
}

[[maybe_unused]] const bool registered = (RegisterInterface(DispatchWireInfo()), true);

}  // namespace

}  // namespace kv::com::remote
