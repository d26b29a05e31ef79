// IEnumVARIANT across processes: the runtime's own interface has no interface file, so its
// description, its stub thunks and its proxy are written here. Next moves its items in one
// reply as an array of variants; a request for more than kMaxNext items is refused.

#include <algorithm>
#include <utility>

#include "platform/com/core/interfaces.h"
#include "platform/com/core/type_info.h"
#include "platform/com/remote/proxy.h"
#include "platform/com/values/safe_array.h"

namespace kv::com::remote {
namespace {

constexpr std::int32_t kMaxNext = 1 << 16;

HRESULT InvokeNext(void* itf, Variant* args, Variant*) {
  const std::int32_t count = args[0].I4();
  if (count < 0 || count > kMaxNext) return E_INVALIDARG;
  std::vector<Variant> items(static_cast<std::size_t>(std::max(count, 1)));
  std::uint32_t fetched = 0;
  const HRESULT hr = static_cast<IEnumVARIANT*>(itf)->Next(static_cast<std::uint32_t>(count), items.data(), &fetched);
  fetched = std::min<std::uint32_t>(fetched, static_cast<std::uint32_t>(count));
  SafeArrayPtr array = SafeArray::CreateVector(VT_VARIANT, 0, fetched);
  auto data = array->Data<Variant>();
  for (std::uint32_t i = 0; i < fetched; ++i) data[i] = std::move(items[i]);
  args[1] = Variant::FromArray(std::move(array));
  args[2] = Variant::FromI4(static_cast<std::int32_t>(fetched));
  return hr;
}

HRESULT InvokeSkip(void* itf, Variant* args, Variant*) {
  const std::int32_t count = args[0].I4();
  if (count < 0) return E_INVALIDARG;
  return static_cast<IEnumVARIANT*>(itf)->Skip(static_cast<std::uint32_t>(count));
}

HRESULT InvokeReset(void* itf, Variant*, Variant*) { return static_cast<IEnumVARIANT*>(itf)->Reset(); }

HRESULT InvokeClone(void* itf, Variant* args, Variant*) {
  IEnumVARIANT* clone = nullptr;
  const HRESULT hr = static_cast<IEnumVARIANT*>(itf)->Clone(&clone);
  args[0] = detail::ObjectToVariant(clone);
  return hr;
}

ParamInfo Param(const char* name, ParamType type, ParamDirection direction) {
  ParamInfo p;
  p.name = name;
  p.type = type;
  p.direction = direction;
  return p;
}

MemberInfo Member(const char* name, std::uint16_t slot, InvokeThunk invoke, std::vector<ParamInfo> params) {
  MemberInfo m;
  m.name = name;
  m.slot = slot;
  m.dispid = slot;
  m.invoke = invoke;
  m.params = std::move(params);
  return m;
}

const InterfaceInfo& EnumInfo() {
  static const InterfaceInfo info = [] {
    InterfaceInfo i;
    i.name = IEnumVARIANT::kName;
    i.iid = IEnumVARIANT::iid;
    i.firstSlot = 3;
    i.lastSlot = 6;
    ParamInfo items = Param("items", ParamType::Array, ParamDirection::Out);
    items.arrayElement = VT_VARIANT;
    i.members.push_back(Member("Next", 3, &InvokeNext,
                               {Param("count", ParamType::Long, ParamDirection::In), items,
                                Param("fetched", ParamType::Long, ParamDirection::Out)}));
    i.members.push_back(Member("Skip", 4, &InvokeSkip, {Param("count", ParamType::Long, ParamDirection::In)}));
    i.members.push_back(Member("Reset", 5, &InvokeReset, {}));
    ParamInfo clone = Param("clone", ParamType::Object, ParamDirection::Out);
    clone.objectIid = IEnumVARIANT::iid;
    i.members.push_back(Member("Clone", 6, &InvokeClone, {clone}));
    return i;
  }();
  return info;
}

class ProxyEnumVARIANT final : public IEnumVARIANT, public ProxyFacet {
public:
  explicit ProxyEnumVARIANT(ProxyCore* core) : ProxyFacet(core, EnumInfo()) {}
  IUnknown* AsUnknown() override { return static_cast<IEnumVARIANT*>(this); }
  IDispatch* AsDispatch() override { return nullptr; }
  HRESULT QueryInterface(const IID& iid, void** out) override { return FacetQueryInterface(iid, out); }
  std::uint32_t AddRef() override { return FacetAddRef(); }
  std::uint32_t Release() override { return FacetRelease(); }

  HRESULT Next(std::uint32_t count, Variant* items, std::uint32_t* fetched) override {
    if (!items) return E_POINTER;
    if (!fetched && count != 1) return E_POINTER;
    for (std::uint32_t i = 0; i < count; ++i) items[i].Clear();
    if (fetched) *fetched = 0;
    std::uint32_t done = 0;
    HRESULT hr = S_OK;
    // Large requests go in parts; each part is one reply.
    while (done < count) {
      const std::uint32_t part = std::min<std::uint32_t>(count - done, kMaxNext);
      Variant args[3];
      args[0] = Variant::FromI4(static_cast<std::int32_t>(part));
      Variant result;
      hr = RemoteCall(3, args, &result);
      if (Failed(hr)) return hr;
      const SafeArray* array = args[1].Array();
      const std::uint32_t got = array ? static_cast<std::uint32_t>(std::min<std::size_t>(array->ElementCount(), part)) : 0;
      const auto data = array ? array->Data<Variant>() : std::span<const Variant>();
      for (std::uint32_t i = 0; i < got && i < data.size(); ++i) items[done + i] = data[i];
      done += got;
      if (got < part) break;
    }
    if (fetched) *fetched = done;
    return done < count ? S_FALSE : S_OK;
  }
  HRESULT Skip(std::uint32_t count) override {
    Variant args[1];
    args[0] = Variant::FromI4(static_cast<std::int32_t>(std::min<std::uint32_t>(count, 0x7FFFFFFF)));
    Variant result;
    return RemoteCall(4, args, &result);
  }
  HRESULT Reset() override {
    Variant args[1];
    Variant result;
    return RemoteCall(5, args, &result);
  }
  HRESULT Clone(IEnumVARIANT** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    Variant args[1];
    Variant result;
    const HRESULT hr = RemoteCall(6, args, &result);
    if (Failed(hr)) return hr;
    *out = ObjectResult<IEnumVARIANT>(args[0]);
    return hr;
  }
};

[[maybe_unused]] const bool g_registered = [] {
  RegisterInterface(EnumInfo());
  RegisterProxyFactory(IEnumVARIANT::iid, [](ProxyCore* core) -> ProxyFacet* { return new ProxyEnumVARIANT(core); });
  return true;
}();

}  // namespace
}  // namespace kv::com::remote
