/*
 * Reads and changes the main program's label data through property calls by name.
 * FindAutomationLabel finds a label, GetContent wraps its data object, and the get and put methods
 * go through Read and Write, which let Owner walk a dotted name down to the object that holds the
 * last part. A change reaches the label only when PutContent hands the data object back, so the
 * order is GetContent, the puts, PutContent.
 */
#include "variation/model/automation_labels.h"

#include <map>
#include <vector>

#include "automation/idl/labels.h"
#include "platform/com/core/com_ptr.h"
#include "platform/com/values/dispatch.h"
#include "platform/com/values/variant.h"
#include "variation/model/main_program.h"

namespace tvl {

using namespace Autoplex;
using kv::com::BString;
using kv::com::ComPtr;
using kv::com::DispParams;
using kv::com::HRESULT;
using kv::com::IDispatch;
using kv::com::Variant;

namespace {

/// The label data interfaces the properties ask for, by name.
const kv::com::IID* LabelInterface(std::string_view name) {
  // Built once, at the first call. The macro makes the key and the interface id from one token, so
  // they cannot drift apart, and std::less<> lets a string_view be looked up without a string
  // being made.
  static const std::map<std::string, const kv::com::IID*, std::less<>> table = {
#define KV_LABEL_IFACE(n) {#n, &n::iid}
      KV_LABEL_IFACE(LabelBlock),   KV_LABEL_IFACE(LabelBlockES), KV_LABEL_IFACE(LabelBlockEC),
      KV_LABEL_IFACE(LabelBlockCF), KV_LABEL_IFACE(LabelBlockTV), KV_LABEL_IFACE(LabelBlockHT),
      KV_LABEL_IFACE(LabelBlockMS), KV_LABEL_IFACE(LabelBlockHE), KV_LABEL_IFACE(LabelBlockSA),
      KV_LABEL_IFACE(LabelEdge),    KV_LABEL_IFACE(LabelEdgeES),  KV_LABEL_IFACE(LabelEdgeMS),
      KV_LABEL_IFACE(LabelEdgeCF),  KV_LABEL_IFACE(LabelEdgeTV),  KV_LABEL_IFACE(LabelEdgeHT),
      KV_LABEL_IFACE(LabelEdgeSA),  KV_LABEL_IFACE(LabelEdgeHE),  KV_LABEL_IFACE(LabelEdgeEC),
      KV_LABEL_IFACE(LabelVertex),  KV_LABEL_IFACE(LabelVertexES), KV_LABEL_IFACE(LabelVertexMS),
      KV_LABEL_IFACE(LabelVertexCF), KV_LABEL_IFACE(LabelVertexHT), KV_LABEL_IFACE(LabelVertexTV),
      KV_LABEL_IFACE(LabelVertexHE),
#undef KV_LABEL_IFACE
  };
  const auto found = table.find(name);
  return found == table.end() ? nullptr : found->second;
}

// The id is asked for at every access and not kept, since an id holds only for the kind of object
// that gave it.
kv::com::DISPID IdOf(IDispatch* object, const std::string& name) {
  const BString text = BString::FromUtf8(name);
  const BString* names = &text;
  kv::com::DISPID id = kv::com::DISPID_UNKNOWN;
  Check(object->GetIDsOfNames(kv::com::IID_NULL, names, 1, 0, &id), name.c_str());
  return id;
}

/// A property get, with the flag as its argument when the member asks for one.
Variant GetProperty(IDispatch* object, const std::string& name, bool flag) {
  const kv::com::DISPID id = IdOf(object, name);
  Variant result;
  // The call without arguments goes first; only the two answers about a wrong argument count bring
  // a second call with the flag. A caller may thus pass the flag for a member that takes none,
  // where it has no effect.
  DispParams none;
  HRESULT hr = object->Invoke(id, kv::com::IID_NULL, 0, kv::com::DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr);
  if (hr == kv::com::DISP_E_PARAMNOTOPTIONAL || hr == kv::com::DISP_E_BADPARAMCOUNT) {
    Variant argument = Variant::FromVariantBool(flag ? kv::com::VARIANT_TRUE : kv::com::VARIANT_FALSE);
    DispParams one{&argument, nullptr, 1, 0};
    hr = object->Invoke(id, kv::com::IID_NULL, 0, kv::com::DISPATCH_PROPERTYGET, &one, &result, nullptr, nullptr);
  }
  Check(hr, name.c_str());
  return result;
}

void PutProperty(IDispatch* object, const std::string& name, const Variant& value, bool flag) {
  const kv::com::DISPID id = IdOf(object, name);
  // IDispatch expects the new value of a property put as an argument named with this id.
  kv::com::DISPID named = kv::com::DISPID_PROPERTYPUT;
  // Last argument first: the value, then the flag.
  Variant args[2] = {value, Variant::FromVariantBool(flag ? kv::com::VARIANT_TRUE : kv::com::VARIANT_FALSE)};
  // A count of 1 shows the call the value alone; the second try uses the same array with 2, where
  // the flag is the one unnamed argument.
  DispParams just{args, &named, 1, 1};
  HRESULT hr = object->Invoke(id, kv::com::IID_NULL, 0, kv::com::DISPATCH_PROPERTYPUT, &just, nullptr, nullptr, nullptr);
  if (hr == kv::com::DISP_E_PARAMNOTOPTIONAL || hr == kv::com::DISP_E_BADPARAMCOUNT) {
    DispParams both{args, &named, 2, 1};
    hr = object->Invoke(id, kv::com::IID_NULL, 0, kv::com::DISPATCH_PROPERTYPUT, &both, nullptr, nullptr, nullptr);
  }
  Check(hr, name.c_str());
}

double AsDouble(const Variant& value, const std::string& name) {
  Variant number;
  Check(kv::com::ChangeType(value, kv::com::VT_R8, &number, 0), name.c_str());
  return number.R8();
}

// An empty or plain value leaves unknown null and ends in the ComError below, as does an object
// without IDispatch, so callers get an object or an exception.
ComPtr<IDispatch> AsDispatch(const Variant& value, const std::string& name) {
  ComPtr<IDispatch> object;
  kv::com::IUnknown* unknown = value.Type() == kv::com::VT_DISPATCH ? value.Dispatch()
                               : value.Type() == kv::com::VT_UNKNOWN ? value.Unknown()
                                                                     : nullptr;
  if (unknown) unknown->QueryInterface(IDispatch::iid, reinterpret_cast<void**>(object.Put()));
  if (!object) throw ComError(kEPointer, name + ": no object");
  return object;
}

class DispatchLabelContent : public LabelContent {
public:
  explicit DispatchLabelContent(IDispatch* object) : object_(object) {}
  IDispatch* Object() const { return object_.Get(); }

  bool Answers(std::string_view iface) const override {
    const kv::com::IID* iid = LabelInterface(iface);
    if (!iid) return false;
    ComPtr<kv::com::IUnknown> answer;
    // Success without a pointer does not count as an answer. The reference taken by the query is
    // dropped again when answer goes out of scope.
    return object_->QueryInterface(*iid, reinterpret_cast<void**>(answer.Put())) >= 0 && answer;
  }
  double Get(std::string_view member, bool flag) override {
    return AsDouble(Read(member, flag), std::string(member));
  }
  void Put(std::string_view member, double value, bool flag) override { Write(member, Variant::FromR8(value), flag); }
  bool GetBool(std::string_view member) override {
    // A true VARIANT_BOOL is -1, so the test is against 0 and not for 1.
    return AsDouble(Read(member, false), std::string(member)) != 0;
  }
  void PutBool(std::string_view member, bool value) override {
    Write(member, Variant::FromVariantBool(value ? kv::com::VARIANT_TRUE : kv::com::VARIANT_FALSE), false);
  }
  LinFunc GetLin(std::string_view member) override {
    ComPtr<IDispatch> f = AsDispatch(Read(member, false), std::string(member));
    LinFunc out;
    double* parts[] = {&out.c0, &out.c1, &out.c2};
    for (int i = 0; i < 3; ++i) *parts[i] = AsDouble(GetProperty(f.Get(), "Coef" + std::to_string(i), false), "Coef");
    return out;
  }
  void PutLin(std::string_view member, const LinFunc& value) override {
    // The function object the member has now is fetched, its Coef0 to Coef2 are set, and the same
    // object is written back; a member that holds no object throws before anything is changed.
    ComPtr<IDispatch> f = AsDispatch(Read(member, false), std::string(member));
    const double parts[] = {value.c0, value.c1, value.c2};
    for (int i = 0; i < 3; ++i) PutProperty(f.Get(), "Coef" + std::to_string(i), Variant::FromR8(parts[i]), false);
    Write(member, Variant::FromDispatch(f.Get()), false);
  }
  bool IsText(std::string_view member) override { return Read(member, false).Type() == kv::com::VT_BSTR; }

private:
  /// The owner of the member's last part and that part's name.
  ComPtr<IDispatch> Owner(std::string_view member, std::string& last, std::vector<std::pair<ComPtr<IDispatch>, std::string>>* chain) {
    // For "Elast.Young.X" the chain becomes {data, "Elast"}, {Elast, "Young"}, last is "X" and the
    // Young object is returned. A name without a dot skips the loop and gives the data object
    // itself.
    ComPtr<IDispatch> at = object_;
    std::string rest(member);
    for (std::size_t dot; (dot = rest.find('.')) != std::string::npos;) {
      const std::string part = rest.substr(0, dot);
      ComPtr<IDispatch> next = AsDispatch(GetProperty(at.Get(), part, false), part);
      if (chain) chain->push_back({at, part});
      at = next;
      rest = rest.substr(dot + 1);
    }
    last = rest;
    return at;
  }
  Variant Read(std::string_view member, bool flag) {
    std::string last;
    ComPtr<IDispatch> owner = Owner(member, last, nullptr);
    return GetProperty(owner.Get(), last, flag);
  }
  /// Writes the last part, then hands each changed sub-object back to its owner (the
  /// sub-objects are detached copies too).
  void Write(std::string_view member, const Variant& value, bool flag) {
    std::string last;
    std::vector<std::pair<ComPtr<IDispatch>, std::string>> chain;
    ComPtr<IDispatch> owner = Owner(member, last, &chain);
    PutProperty(owner.Get(), last, value, flag);
    // The way back up is from the innermost pair out: Young goes into Elast first, then Elast into
    // the data object. In the other order Elast would be handed over before it held the changed
    // Young.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      PutProperty(it->first.Get(), it->second, Variant::FromDispatch(owner.Get()), false);
      owner = it->first;
    }
  }

  ComPtr<IDispatch> object_;
};

class AutomationLabel : public LabelObject {
public:
  explicit AutomationLabel(ComPtr<Label> label) : label_(std::move(label)) {}
  std::string Name() override {
    BString name;
    Check(label_->get_Name(&name), "Name");
    return FromBString(name);
  }
  std::unique_ptr<LabelContent> GetContent() override {
    ComPtr<IDispatch> content;
    Check(label_->get_Content(content.Put()), "Content");
    Need(content, "Content");
    return std::make_unique<DispatchLabelContent>(content.Get());
  }
  void PutContent(LabelContent& content) override {
    // Only a DispatchLabelContent can be put, because the object behind it is needed; which label
    // it came from is not compared.
    auto* own = dynamic_cast<DispatchLabelContent*>(&content);
    if (!own) throw ComError(kEFail, "The label's data is not the main program's.");
    Check(label_->put_Content(own->Object()), "Content");
  }

private:
  ComPtr<Label> label_;
};

}  // namespace

std::unique_ptr<LabelContent> DispatchContent(IDispatch* content) {
  return std::make_unique<DispatchLabelContent>(content);
}

std::unique_ptr<LabelObject> FindAutomationLabel(IProblem* problem, int type, const std::string& name) {
  // The problem's own labels: their contents follow the problem's kind of analysis.
  ComPtr<Labels> labels;
  Check(problem->get_Labels(type, labels.Put()), "Labels");
  Need(labels, "Labels");
  ComPtr<Label> label;
  // A failed lookup is not an error here: it falls through to the walk over the labels, as does a
  // hit on another spelling, such as "Coil" for "coil".
  if (labels->get_Item(Variant::FromUtf8(name), label.Put()) >= 0 && label) {
    // The lookup by name may not be exact: the name must be the same in every letter.
    BString found;
    if (label->get_Name(&found) >= 0 && FromBString(found) == name) return std::make_unique<AutomationLabel>(label);
  }
  std::int32_t count = 0;
  Check(labels->get_Count(&count), "Count");
  // The collection counts from 1. An item that cannot be had is passed over, so it does not stop
  // the search for a match further on.
  for (std::int32_t i = 1; i <= count; ++i) {
    ComPtr<Label> item;
    if (labels->get_Item(Variant::FromI4(i), item.Put()) < 0 || !item) continue;
    BString found;
    if (item->get_Name(&found) >= 0 && FromBString(found) == name) return std::make_unique<AutomationLabel>(item);
  }
  return nullptr;
}

}  // namespace tvl
