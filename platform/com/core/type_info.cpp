/*
 * Answers late-bound calls from compiled interface descriptions. A process-wide table finds
 * descriptions by IID and makes one type information object per description on demand.
 * DispatchGetIDsOfNames turns a name into an id; DispatchInvoke then picks the member for that id,
 * converts the arguments, calls it, and either writes the outputs back or reports the failure in
 * ExcepInfo. Member searches go from the derived interface to its bases, so the most derived match
 * wins.
 */
#include "platform/com/core/type_info.h"

#include <cassert>
#include <map>
#include <new>
#include <mutex>

#include "platform/base/services/trace.h"
#include "platform/com/core/error_info.h"
#include "platform/com/core/module.h"
#include "platform/com/values/safe_array.h"

namespace kv::com {
namespace {

// Folds only A to Z and compares one byte of a with one UTF-16 unit of b, so names in a are
// expected to be ASCII.
bool EqualsIgnoringCase(std::string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Going through unsigned char avoids sign extension: where char is signed, byte 0xE9 would
    // otherwise become 0xFFE9.
    char16_t x = static_cast<unsigned char>(a[i]);
    char16_t y = b[i];
    if (x >= 'A' && x <= 'Z') x = x - 'A' + 'a';
    if (y >= 'A' && y <= 'Z') y = y - 'A' + 'a';
    if (x != y) return false;
  }
  return true;
}

// A member found for a call, with the interface pointer adjusted to its own interface.
struct Target {
  const MemberInfo* member = nullptr;
  void* itf = nullptr;
};

// Visits the members of info, then those of each base in turn, with the pointer adjusted to the
// level that declares them. A null itf stays null, which suits searches that need descriptions
// only. The walk cannot be stopped, so visitors that want the first match must ignore later ones.
template <class Visit>
void ForEachMember(const InterfaceInfo& info, void* itf, Visit&& visit) {
  const InterfaceInfo* level = &info;
  std::size_t depth = 0;
  // The limit of 64 levels ends the walk even if the bases form a loop.
  while (level && depth++ < 64) {
    for (const MemberInfo& m : level->members) visit(m, itf);
    // The conversion belongs to the current level, so it must run before level moves to the base.
    if (level->base && level->toBase) itf = itf ? level->toBase(itf) : nullptr;
    level = level->base;
  }
}

// VT_EMPTY means that the type has no scalar tag, as for Variant, Object and Array; DispatchInvoke
// relies on this to refuse typed references to them.
VarType ScalarTag(ParamType type) {
  switch (type) {
    case ParamType::Short: return VT_I2;
    case ParamType::Long: return VT_I4;
    case ParamType::Hyper: return VT_I8;
    case ParamType::Float: return VT_R4;
    case ParamType::Double: return VT_R8;
    case ParamType::Bool: return VT_BOOL;
    case ParamType::String: return VT_BSTR;
    default: return VT_EMPTY;
  }
}

// Converts an argument to the declared type of a parameter.
HRESULT Coerce(const ParamInfo& param, const Variant& given, Variant* out) {
  Variant readThrough;
  // A reference is read into a local variant, so the cases below deal with plain values only.
  if (given.IsByRef()) readThrough = given.Dereferenced();
  const Variant& value = given.IsByRef() ? readThrough : given;
  switch (param.type) {
    case ParamType::Variant:
      *out = value;
      return S_OK;
    case ParamType::Object: {
      // Empty and Null count as "no object" and reach the method as a null pointer.
      if (value.IsEmpty() || value.IsNull()) {
        *out = Variant::FromUnknown(nullptr);
        return S_OK;
      }
      IUnknown* source = nullptr;
      if (value.Type() == VT_UNKNOWN) source = value.Unknown();
      else if (value.Type() == VT_DISPATCH) source = value.Dispatch();
      else return DISP_E_TYPEMISMATCH;
      if (!source) {
        *out = Variant::FromUnknown(nullptr);
        return S_OK;
      }
      void* raw = nullptr;
      // The query replaces the caller's pointer with one of the declared interface; an object that
      // lacks it is a type mismatch.
      if (Failed(source->QueryInterface(param.objectIid, &raw)) || !raw) return DISP_E_TYPEMISMATCH;
      // An interface pointer and its IUnknown base share their address (single inheritance).
      auto* object = static_cast<IUnknown*>(raw);
      *out = Variant::FromUnknown(object);
      // Gives back the reference that QueryInterface added; the variant has to hold its own.
      object->Release();
      return S_OK;
    }
    case ParamType::Array:
      // Arrays are not converted element by element, so the element type must match exactly.
      if (!value.IsArray() || !value.Array() || value.Array()->ElementType() != param.arrayElement)
        return DISP_E_TYPEMISMATCH;
      *out = value;
      return S_OK;
    default: {
      const HRESULT hr = ChangeType(value, ScalarTag(param.type), out);  // *out is unchanged on failure
      // Overflow keeps its own code; any other conversion failure is reported as a type mismatch.
      if (Failed(hr)) return hr == DISP_E_OVERFLOW ? hr : DISP_E_TYPEMISMATCH;
      // Any set bit of a boolean argument is true; the method sees the one true value.
      if (param.type == ParamType::Bool && out->Bool() != VARIANT_FALSE) *out = Variant::FromBool(true);
      return S_OK;
    }
  }
}

// Stores a value of a scalar or string tag where a reference of that same tag points.
void WriteThrough(const Variant& value, void* target) {
  switch (value.Type()) {
    case VT_I2: *static_cast<std::int16_t*>(target) = value.I2(); break;
    case VT_I4: *static_cast<std::int32_t*>(target) = value.I4(); break;
    case VT_I8: *static_cast<std::int64_t*>(target) = value.I8(); break;
    case VT_R4: *static_cast<float*>(target) = value.R4(); break;
    case VT_R8: *static_cast<double*>(target) = value.R8(); break;
    case VT_BOOL: *static_cast<VariantBool*>(target) = value.Bool(); break;
    case VT_BSTR: *static_cast<BString*>(target) = value.String(); break;
    // A value with any other tag, such as one still empty, writes nothing, and the caller's
    // variable keeps its content.
    default: break;
  }
}

// An argument is missing when it was not passed at all or when it holds the error
// DISP_E_PARAMNOTFOUND, directly or behind one variant reference.
bool IsMissing(const Variant* v) {
  if (!v) return true;
  const Variant& d = (v->Type() == (VT_BYREF | VT_VARIANT) && v->ByRefTarget())
                         ? *static_cast<const Variant*>(v->ByRefTarget())
                         : *v;
  return d.Type() == VT_ERROR && d.Error() == DISP_E_PARAMNOTFOUND;
}

// The structure is reset before it is filled, so without info only scode says anything about the
// failure.
void FillException(ExcepInfo* exception, HRESULT scode, const std::optional<ErrorInfo>& info) {
  if (!exception) return;
  *exception = ExcepInfo{};
  exception->scode = scode;
  if (info) {
    exception->source = BString::FromUtf8(info->source);
    exception->description = BString::FromUtf8(info->description);
    exception->helpFile = BString::FromUtf8(info->helpFile);
    exception->helpContext = info->helpContext;
  }
}

// A few items kept inline, more on the heap: the per-call parameter tables of Invoke.
template <class T, std::size_t N>
class SmallBuffer {
public:
  // Exactly N items still fit inline: with N 8, a count of 8 uses storage_ and 9 uses the heap.
  // Data and the destructor must draw the line at the same place. Both ways value-initialise the
  // items, so pointer tables start out null.
  explicit SmallBuffer(std::size_t count) : count_(count) {
    if (count > N) heap_.resize(count);
    else
      for (std::size_t i = 0; i < count; ++i) new (&Inline()[i]) T();
  }
  ~SmallBuffer() {
    // Items made by placement new need an explicit destructor call; the vector destroys its own.
    if (count_ <= N)
      for (std::size_t i = 0; i < count_; ++i) Inline()[i].~T();
  }
  SmallBuffer(const SmallBuffer&) = delete;
  SmallBuffer& operator=(const SmallBuffer&) = delete;
  T* Data() { return count_ > N ? heap_.data() : Inline(); }
  T& operator[](std::size_t i) { return Data()[i]; }
  std::size_t Size() const { return count_; }

private:
  T* Inline() { return std::launder(reinterpret_cast<T*>(storage_)); }
  std::size_t count_;
  alignas(T) unsigned char storage_[N * sizeof(T)];
  std::vector<T> heap_;
};

// Type information for one description. The objects belong to the interface table, which is never
// destroyed, so reference counting has nothing to do here.
class StaticTypeInfo final : public ITypeInfo {
public:
  explicit StaticTypeInfo(const InterfaceInfo& info) : info_(info) {
    // The first member seen with an id is the one listed, so a derived member hides a base member
    // that has the same id.
    ForEachMember(info, nullptr, [&](const MemberInfo& m, void*) {
      for (const MemberInfo* seen : listed_)
        if (seen->dispid == m.dispid) return;  // get and put of a property are one member
      listed_.push_back(&m);
    });
  }
  HRESULT QueryInterface(const IID& iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid != IUnknown::iid && iid != ITypeInfo::iid) return E_NOINTERFACE;
    *out = static_cast<ITypeInfo*>(this);
    return S_OK;
  }
  // Fixed answers: no release may delete an object that the table owns, and QueryInterface need
  // not count either.
  std::uint32_t AddRef() override { return 2; }
  std::uint32_t Release() override { return 1; }
  HRESULT GetName(std::string* name) override {
    if (!name) return E_POINTER;
    *name = info_.name;
    return S_OK;
  }
  HRESULT GetGuid(IID* iid) override {
    if (!iid) return E_POINTER;
    *iid = info_.iid;
    return S_OK;
  }
  HRESULT GetMemberCount(std::uint32_t* count) override {
    if (!count) return E_POINTER;
    *count = static_cast<std::uint32_t>(listed_.size());
    return S_OK;
  }
  HRESULT GetMemberName(std::uint32_t index, std::string* name) override {
    if (!name) return E_POINTER;
    if (index >= listed_.size()) return DISP_E_BADINDEX;
    *name = listed_[index]->name;
    return S_OK;
  }
  HRESULT GetMemberId(std::uint32_t index, DISPID* id) override {
    if (!id) return E_POINTER;
    if (index >= listed_.size()) return DISP_E_BADINDEX;
    *id = listed_[index]->dispid;
    return S_OK;
  }
  const InterfaceInfo* Info() override { return &info_; }

private:
  const InterfaceInfo& info_;
  std::vector<const MemberInfo*> listed_;
};

// The mutex guards both maps. They keep the addresses of descriptions, so a description must live
// as long as the process uses the table.
struct InterfaceTable {
  std::mutex mutex;
  std::map<IID, const InterfaceInfo*> byIid;
  // Held by pointer and never erased, so an address given out by TypeInfoOf stays valid.
  std::map<const InterfaceInfo*, std::unique_ptr<StaticTypeInfo>> typeInfos;
};

InterfaceTable& Table() {
  static InterfaceTable* table = new InterfaceTable;  // lives to the end of the process
  return *table;
}

}  // namespace

std::string MemberInfo::CppName() const {
  switch (kind) {
    case MemberKind::Method: return name;
    case MemberKind::Get: return "get_" + name;
    case MemberKind::Put: return "put_" + name;
    case MemberKind::PutRef: return "putref_" + name;
  }
  // Reached only for a kind that is none of the four above.
  return name;
}

const MemberInfo* InterfaceInfo::MemberAtSlot(std::uint16_t slot) const {
  const MemberInfo* found = nullptr;
  ForEachMember(*this, nullptr, [&](const MemberInfo& m, void*) {
    if (!found && m.slot == slot) found = &m;
  });
  return found;
}

// Tells whether id falls in a reserved slot range of the interface or one of its bases. Each level
// is judged separately, because one may number its members by slot while another gives explicit
// ids.
bool InterfaceInfo::IsReserved(DISPID id) const {
  std::size_t depth = 0;
  for (const InterfaceInfo* level = this; level && depth++ < 64; level = level->base) {
    // Dispatch ids are slots unless the interface gives its own; reserved slots have no id then.
    bool idsAreSlots = true;
    for (const MemberInfo& m : level->members) {
      // A member passes when its id is the slot of some member with the same name, not necessarily
      // its own. A getter in slot 7 and a putter in slot 8 that share id 7 therefore both pass.
      bool slotOfItsName = false;
      for (const MemberInfo& other : level->members)
        slotOfItsName = slotOfItsName || (other.slot == m.dispid && other.name == m.name);
      idsAreSlots = idsAreSlots && slotOfItsName;
    }
    if (!idsAreSlots) continue;
    // Both ends of a range are included.
    for (const auto& [first, last] : level->reserved)
      if (id >= first && id <= last) return true;
  }
  return false;
}

// The name is compared without regard to ASCII case; an unknown name gives IID_NULL.
CLSID TypeLibrary::ClassId(std::string_view coclassName) const {
  const std::u16string wanted = Utf8ToUtf16(coclassName);
  for (const CoclassInfo& c : coclasses)
    if (EqualsIgnoringCase(c.name, wanted)) return c.clsid;
  return IID_NULL;
}

void RegisterInterface(const InterfaceInfo& info) {
  InterfaceTable& table = Table();
  std::lock_guard lock(table.mutex);
  // emplace keeps an existing entry, so the first description registered for an IID stays.
  table.byIid.emplace(info.iid, &info);
}

const InterfaceInfo* FindInterface(const IID& iid) {
  InterfaceTable& table = Table();
  std::lock_guard lock(table.mutex);
  const auto it = table.byIid.find(iid);
  return it == table.byIid.end() ? nullptr : it->second;
}

// Makes the object on first request and returns the same one afterwards. No reference is added;
// Object::GetTypeInfo calls AddRef itself.
ITypeInfo* TypeInfoOf(const InterfaceInfo& info) {
  InterfaceTable& table = Table();
  std::lock_guard lock(table.mutex);
  auto& slot = table.typeInfos[&info];
  if (!slot) slot = std::make_unique<StaticTypeInfo>(info);
  return slot.get();
}

// Only names[0] is looked up, since parameter names are not resolved. With two names, ids[0] can
// hold the member's id while ids[1] stays DISPID_UNKNOWN and the result is DISP_E_UNKNOWNNAME.
HRESULT DispatchGetIDsOfNames(const InterfaceInfo& info, const BString* names, std::uint32_t count, DISPID* ids) {
  if (!ids || (count > 0 && !names)) return E_POINTER;
  if (count == 0) return S_OK;
  for (std::uint32_t i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
  const std::u16string_view wanted = names[0].View();
  bool found = false;
  ForEachMember(info, nullptr, [&](const MemberInfo& m, void*) {
    if (!found && EqualsIgnoringCase(m.name, wanted)) {
      ids[0] = m.dispid;
      found = true;
    }
  });
  return found && count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
}

// Runs in fixed stages: find the member, check the argument counts, convert every argument, call,
// then write the outputs. Errors in the early stages return before the method has run.
HRESULT DispatchInvoke(const InterfaceInfo& info, void* itf, DISPID member, std::uint16_t flags,
                       DispParams* params, Variant* result, ExcepInfo* exception, std::uint32_t* argumentError) {
  assert(Apartment::IsApartmentThread() && "automation objects are called on the apartment thread");
  DispParams none;
  // Null params are treated as a call without arguments.
  if (!params) params = &none;
  if (params->count > 0 && !params->args) return E_INVALIDARG;
  if (params->namedCount > 0 && !params->namedArgs) return E_INVALIDARG;

  // The default and enumerator members answer their own ids too.
  if (member == DISPID_VALUE || member == DISPID_NEWENUM) {
    const MemberInfo* special = nullptr;
    ForEachMember(info, nullptr, [&](const MemberInfo& m, void*) {
      if (!special && (member == DISPID_VALUE ? m.isDefault : m.isNewEnum)) special = &m;
    });
    // Without a marked member the special id is kept and searched for like any other.
    if (special) member = special->dispid;
  }

  const bool isPut = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
  // The accessors of a property share one id, so the first match of each kind is kept and the
  // flags choose among them below.
  Target method, getter, putter, putRef;
  bool any = false;
  ForEachMember(info, itf, [&](const MemberInfo& m, void* p) {
    if (m.dispid != member) return;
    any = true;
    Target* slot = m.kind == MemberKind::Method ? &method
                   : m.kind == MemberKind::Get  ? &getter
                   : m.kind == MemberKind::Put  ? &putter
                                                : &putRef;
    if (!slot->member) *slot = Target{&m, p};
  });
  // A reserved slot answers only where no member carries that id (explicit ids may reuse it).
  if (!any) return info.IsReserved(member) ? E_NOTIMPL : DISP_E_MEMBERNOTFOUND;

  auto inputCount = [](const MemberInfo& m) {
    std::size_t n = 0;
    for (const ParamInfo& p : m.params)
      if (p.direction != ParamDirection::Retval) ++n;
    return n;
  };
  Target chosen;
  if (isPut) {
    // A reference put falls back to the plain putter only if the caller set DISPATCH_PROPERTYPUT
    // too, while a plain put may fall back to putRef.
    if ((flags & DISPATCH_PROPERTYPUTREF) && putRef.member) chosen = putRef;
    else if ((flags & DISPATCH_PROPERTYPUT) && putter.member) chosen = putter;
    else if (putRef.member) chosen = putRef;
  } else if ((flags & DISPATCH_METHOD) && method.member) {
    chosen = method;
  } else if ((flags & DISPATCH_PROPERTYGET) && getter.member) {
    chosen = getter;
  } else if ((flags & DISPATCH_PROPERTYGET) && method.member && inputCount(*method.member) == 0) {
    // Lets a property read reach a method that takes no arguments.
    chosen = method;
  }
  if (!chosen.member) return DISP_E_MEMBERNOTFOUND;
  const MemberInfo& m = *chosen.member;

  if (isPut) {
    // The new value of a put may be unnamed or carry the name DISPID_PROPERTYPUT; no other named
    // argument is accepted.
    if (params->namedCount > 1 || (params->namedCount == 1 && params->namedArgs[0] != DISPID_PROPERTYPUT))
      return DISP_E_NONAMEDARGS;
    if (params->count == 0) return DISP_E_BADPARAMCOUNT;
  } else if (params->namedCount > 0) {
    return DISP_E_NONAMEDARGS;
  }

  // Visible parameters: all but the retval. For a put, the last of them is the value (args[0]).
  SmallBuffer<std::size_t, 8> visible(m.params.size());
  std::size_t visibleCount = 0;
  std::size_t retval = m.params.size();
  for (std::size_t i = 0; i < m.params.size(); ++i) {
    if (m.params[i].direction == ParamDirection::Retval) retval = i;
    else visible[visibleCount++] = i;
  }
  if (isPut && visibleCount == 0) return DISP_E_BADPARAMCOUNT;
  // The value of a put is not positional. For a property with one index, visibleCount is 2 and one
  // positional argument is declared; two arguments given also leave one. The checks above rule out
  // 0, so neither subtraction can wrap.
  const std::size_t positionalDeclared = isPut ? visibleCount - 1 : visibleCount;
  const std::size_t positionalGiven = isPut ? params->count - 1 : params->count;
  // Only too many arguments are refused here; absent ones are handled per parameter in the loop
  // below.
  if (positionalGiven > positionalDeclared) return DISP_E_BADPARAMCOUNT;

  // These tables are indexed by the declared position in m.params, retval included, not by the
  // position among the visible ones.
  SmallBuffer<Variant, 8> values(m.params.size());
  SmallBuffer<Variant*, 8> outTargets(m.params.size());
  SmallBuffer<void*, 8> typedTargets(m.params.size());
  for (std::size_t v = 0; v < visibleCount; ++v) {
    const std::size_t index = visible[v];
    const ParamInfo& param = m.params[index];
    std::int64_t argIndex = -1;  // position in args (last-first)
    // Arguments arrive last first: of three, parameter 0 is args[2] and parameter 2 is args[0]. In
    // a put with two, the index is args[1] and the value args[0].
    if (isPut && v + 1 == visibleCount) argIndex = 0;
    else if (v < positionalGiven) argIndex = static_cast<std::int64_t>(params->count - 1 - v);
    Variant* given = argIndex >= 0 ? &params->args[argIndex] : nullptr;
    const auto fail = [&](HRESULT hr) {
      // The index reported is the position in args; an argument that was not passed has none, so
      // argumentError is left alone.
      if (argumentError && argIndex >= 0) *argumentError = static_cast<std::uint32_t>(argIndex);
      return hr;
    };

    if (param.direction == ParamDirection::Out || param.direction == ParamDirection::InOut) {
      if (IsMissing(given)) {
        if (!param.optional) return DISP_E_PARAMNOTOPTIONAL;
        continue;  // the value is produced and dropped
      }
      if (!given->ByRefTarget()) return fail(DISP_E_TYPEMISMATCH);
      if (given->Type() == (VT_BYREF | VT_VARIANT)) {
        // The target is only remembered here and written after the method has succeeded, so a
        // failed call stores nothing through it.
        outTargets[index] = static_cast<Variant*>(given->ByRefTarget());
      } else if (ScalarTag(param.type) != VT_EMPTY && given->Type() == (VT_BYREF | ScalarTag(param.type))) {
        typedTargets[index] = given->ByRefTarget();  // a reference to exactly the declared type
      } else {
        return fail(DISP_E_TYPEMISMATCH);
      }
      if (param.direction == ParamDirection::InOut) {
        const HRESULT hr = Coerce(param, *given, &values[index]);
        if (Failed(hr)) return fail(hr);
      }
      continue;
    }

    if (IsMissing(given)) {
      if (!param.optional) return DISP_E_PARAMNOTOPTIONAL;
      if (!param.hasDefault) {
        // Only a Variant can carry the "missing" marker to the method, so an optional parameter of
        // another type needs a default.
        if (param.type != ParamType::Variant) return DISP_E_PARAMNOTOPTIONAL;
        values[index] = Variant::Missing();
        continue;
      }
      // A default that does not convert lies in the description, not in the caller's arguments,
      // hence a different code and no argument index.
      if (Failed(Coerce(param, param.defaultValue, &values[index]))) return E_UNEXPECTED;
      continue;
    }
    const HRESULT hr = Coerce(param, *given, &values[index]);
    if (Failed(hr)) return fail(hr);
  }

  Variant returned;
  const bool hasRetval = retval < m.params.size();
  SetErrorInfo(std::nullopt);  // a stale error must not be reported for this call
  HRESULT hr = S_OK;
  std::optional<ErrorInfo> thrownInfo;
  bool threw = false;
  // Exceptions from the method become result codes here. ComError derives from std::exception, so
  // its handler must come first to keep the code and the error information.
  try {
    hr = m.invoke(chosen.itf, values.Data(), hasRetval ? &returned : nullptr);
  } catch (const ComError& e) {
    kv::base::TraceLine("automation: " + info.name + "." + m.name + " threw: " + e.what());
    hr = e.Error();
    thrownInfo = e.Info();
    threw = true;
  } catch (const std::exception& e) {
    kv::base::TraceLine("automation: " + info.name + "." + m.name + " threw: " + e.what());
    hr = E_UNEXPECTED;
    threw = true;
  } catch (...) {
    kv::base::TraceLine("automation: " + info.name + "." + m.name + " threw an unknown exception");
    hr = E_UNEXPECTED;
    threw = true;
  }
  if (Failed(hr) || threw) {
    // An exception counts as a failure even if the ComError carries a success code.
    if (!Failed(hr)) hr = E_UNEXPECTED;
    // A thrown error brings its own information, while a returned failure leaves it in the
    // thread's slot, where GetErrorInfo takes it. After a throw the slot is cleared, so nothing is
    // left for a later call.
    std::optional<ErrorInfo> error = threw ? thrownInfo : GetErrorInfo();
    if (threw) SetErrorInfo(std::nullopt);
    FillException(exception, hr, error);
    // The caller gets this general code; the method's own one is in exception->scode.
    return DISP_E_EXCEPTION;
  }
  for (std::size_t i = 0; i < outTargets.Size(); ++i) {
    if (outTargets[i]) *outTargets[i] = std::move(values[i]);
    else if (typedTargets[i]) WriteThrough(values[i], typedTargets[i]);
  }
  // A member without a retval gives an empty result. Success codes such as S_FALSE are not passed
  // on.
  if (result) *result = hasRetval ? std::move(returned) : Variant();
  return S_OK;
}

}  // namespace kv::com
