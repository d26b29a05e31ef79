/*
 * Gives automation clients the attribute values of a model, one name at a time. A collection keeps
 * its model and name, looks the group up again on each call and hands out values through
 * CoAttribute::Of, which links a value and its object so that the next request finds the same
 * object. The collection class is also its own enumerator: a walk is a second instance with its
 * own cursor over the live group. Values are added and removed between BeginChange and EndChange.
 */
#include "automation/objects/attributes.h"

#include "automation/errors/automation_errors.h"
#include "model/document/model_doc.h"

namespace Autoplex {

using namespace ModelSpace;
using kv::com::E_POINTER;
using kv::com::S_FALSE;
using kv::com::S_OK;
using kv::com::Variant;

// ---- one value ------------------------------------------------------------------------------

HRESULT CoAttribute::Of(CAttribute* value, Attribute** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // A missing value is S_FALSE with a null out. That still counts as success, so Clear and Next
  // test the pointer as well.
  if (!value) return S_FALSE;
  if (kv::com::IUnknown* existing = value->Automation())
    return existing->QueryInterface(Attribute::iid, reinterpret_cast<void**>(out));
  CoAttribute* object = MakeUnreferenced();
  if (!object) return kv::com::E_OUTOFMEMORY;
  const HRESULT hr = object->QueryInterface(Attribute::iid, reinterpret_cast<void**>(out));
  if (kv::com::Failed(hr)) {
    DestroyUnreferenced(object);
    return hr;
  }
  // Binding waits until the query has succeeded: an object destroyed above still has an empty
  // value_, so its destructor leaves the value's automation link alone.
  object->Bind(value);
  return S_OK;
}

CAttribute* CoAttribute::ValueOf(Attribute* object) {
  auto* own = dynamic_cast<CoAttribute*>(object);
  return own ? own->GetAttribute() : nullptr;
}

void CoAttribute::Bind(CAttribute* value) {
  value_.Set(value);
  value->SetAutomation(Identity());
}

CoAttribute::~CoAttribute() {
  // The value forgets its object; carried by no model object any more, it goes.
  if (CAttribute* value = value_.Get()) value->SetAutomation(nullptr);
}

HRESULT CoAttribute::get_Value(Variant* value) {
  if (!value) return E_POINTER;
  *value = Variant();
  CAttribute* bound = value_.Get();
  if (!bound) return S_FALSE;
  *value = bound->Value();
  return S_OK;
}

HRESULT CoAttribute::put_Value(const Variant& value) {
  CAttribute* bound = value_.Get();
  if (!bound) return S_FALSE;
  // Exceptions must not cross a COM call, so a ComError from the setter becomes the result code.
  try {
    bound->SetValue(&value);
  } catch (const ComError& failure) {
    return failure.Code();
  }
  return S_OK;
}

// ---- the values of one name -----------------------------------------------------------------

namespace {

// Takes the value from every object that carries it and lets it go with its automation object.
void RemoveValue(CAttribute* value) {
  // The value can go once nothing carries it and no object stands for it, so callers hold its
  // object during both calls and don't touch the value afterwards.
  value->ClearEntities();
  value->SetAutomation(nullptr);
}

}  // namespace

HRESULT CoAttributes::Make(CModelDocImpl* model, const std::u16string& name, Attributes** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  CoAttributes* values = MakeUnreferenced();
  if (!values) return kv::com::E_OUTOFMEMORY;
  if (model) {
    model->Attributes().GetOrCreateGroup(name);
    values->model_.Set(model);
  }
  values->name_ = name;
  // Without a model the collection starts out cleared: it counts 0 and Add answers S_FALSE.
  values->cleared_ = model == nullptr;
  const HRESULT hr = values->QueryInterface(Attributes::iid, reinterpret_cast<void**>(out));
  if (kv::com::Failed(hr)) DestroyUnreferenced(values);
  return hr;
}

AttributeGroup* CoAttributes::Group() const {
  if (cleared_) return nullptr;
  auto* model = dynamic_cast<CModelDocImpl*>(model_.Get());
  return model ? model->GetAttributesOf(name_) : nullptr;
}

CAttribute* CoAttributes::NextValue() {
  if (restart_) {
    restart_ = false;
    position_ = 0;
  }
  AttributeGroup* group = Group();
  CAttribute* value = group ? group->ValueAt(position_) : nullptr;
  // The cursor stays put at the end: with two values the third call returns null and position_
  // remains 2.
  if (value) ++position_;
  return value;
}

HRESULT CoAttributes::get__NewEnum(kv::com::IUnknown** enumerator) {
  if (!enumerator) return E_POINTER;
  *enumerator = nullptr;
  CoAttributes* walk = MakeUnreferenced();
  if (!walk) return kv::com::E_OUTOFMEMORY;
  walk->model_.Set(model_.Get());
  walk->name_ = name_;
  walk->cleared_ = cleared_;
  const HRESULT hr = walk->QueryInterface(kv::com::IEnumVARIANT::iid, reinterpret_cast<void**>(enumerator));
  if (kv::com::Failed(hr)) DestroyUnreferenced(walk);
  return hr;
}

HRESULT CoAttributes::get_Item(std::int32_t index, Attribute** item) {
  if (!item) return E_POINTER;
  *item = nullptr;
  AttributeGroup* group = Group();
  const std::int32_t count = group ? group->ValueCount() : 0;
  // Places count from 1: with three values 1 to 3 pass, and 3 reads ValueAt(2). A missing group
  // counts 0, so an index that passes here has a group behind it.
  if (index < 1 || index > count) return ReportAutomationError(ErrorIdIndexOutOfRange(), Attributes::iid);
  return CoAttribute::Of(group->ValueAt(index - 1), item);
}

HRESULT CoAttributes::get_Count(std::int32_t* count) {
  if (!count) return E_POINTER;
  AttributeGroup* group = Group();
  *count = group ? group->ValueCount() : 0;
  return S_OK;
}

HRESULT CoAttributes::Add(Attribute** attribute) {
  if (!attribute) return E_POINTER;
  *attribute = nullptr;
  AttributeGroup* group = Group();
  if (!group) return S_FALSE;
  group->BeginChange(kAttrNewValue);
  CAttribute* value = group->NewValue();
  group->EndChange();
  return CoAttribute::Of(value, attribute);
}

HRESULT CoAttributes::Remove(Attribute* attribute) {
  AttributeGroup* group = Group();
  if (!group) return S_FALSE;
  auto* own = dynamic_cast<CoAttribute*>(attribute);
  CAttribute* value = own ? own->GetAttribute() : nullptr;
  // The value must still name this very object as its own; one that was already removed fails
  // here.
  if (!value || value->Automation() != own->Identity()) return S_FALSE;
  // The value's own group records the step: a value of another name goes all the same.
  kv::com::ComPtr<Attribute> hold(attribute);
  // Fetched first because the value may be gone after RemoveValue, while EndChange still needs the
  // group.
  AttributeGroup* owner = value->Group();
  owner->BeginChange(kAttrRemoveValue);
  RemoveValue(value);
  owner->EndChange();
  return S_OK;
}

HRESULT CoAttributes::Clear() {
  AttributeGroup* group = Group();
  if (!group) return S_FALSE;
  group->BeginChange(kAttrClearValues);
  while (CAttribute* value = group->ValueAt(0)) {
    kv::com::ComPtr<Attribute> object;
    // A failure ends the loop, since the same first value would come back forever.
    if (kv::com::Failed(CoAttribute::Of(value, object.Put())) || !object) break;
    RemoveValue(value);
  }
  group->EndChange();
  // From here on Group() returns null for this collection, even if the name gets new values
  // through another one.
  cleared_ = true;
  return S_OK;
}

HRESULT CoAttributes::Next(std::uint32_t count, Variant* items, std::uint32_t* fetched) {
  if (!items) return E_POINTER;
  for (std::uint32_t i = 0; i < count; ++i) items[i] = Variant();
  std::uint32_t filled = 0;
  while (filled < count) {
    CAttribute* value = NextValue();
    if (!value) break;
    kv::com::ComPtr<Attribute> object;
    if (kv::com::Succeeded(CoAttribute::Of(value, object.Put())) && object)
      items[filled++] = Variant::FromDispatch(object.Get());
  }
  if (fetched) *fetched = filled;
  // Asking for five with three left fills three and returns S_FALSE.
  return filled == count ? S_OK : S_FALSE;
}

HRESULT CoAttributes::Skip(std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i)
    if (!NextValue()) return S_FALSE;
  return S_OK;
}

HRESULT CoAttributes::Reset() {
  restart_ = true;
  return S_OK;
}

HRESULT CoAttributes::Clone(kv::com::IEnumVARIANT** out) {
  if (out) *out = nullptr;
  return kv::com::E_NOTIMPL;
}

}  // namespace Autoplex
