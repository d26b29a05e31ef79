#include "automation/results/field_quantities.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "automation/errors/automation_errors.h"
#include "automation/objects/application_object.h"
#include "automation/objects/result_values.h"
#include "automation/objects/value_objects.h"
#include "automation/results/field_window.h"
#include "common/resource_texts.h"
#include "platform/com/core/object.h"
#include "post/generaldoc/general_document.h"
#include "post/values/contour.h"

namespace Autoplex {

using kv::com::E_POINTER;
using kv::com::S_FALSE;
using kv::com::S_OK;
using kv::com::Variant;
using kv::com::VariantBool;

namespace {

constexpr std::int32_t kErrorNoPoint = 10028;
constexpr std::int32_t kErrorPointOutside = 10029;

VariantBool Bool(bool value) { return value ? kv::com::VARIANT_TRUE : kv::com::VARIANT_FALSE; }

std::string Stripped(std::string text) {
  kv::common::StripLabelMarkup(text);
  return text;
}

bool EqualNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// One quantity as an item sees it: copied from the list, so it outlives the collection.
struct Entry {
  std::int32_t number = 0, flags = 0;
  std::string name, symbol, unit;
};

Entry EntryOf(const kv::post::PhysicalQuantity& q) {
  return {q.GetNumber(), q.GetFlags(), Stripped(q.GetName()), Stripped(q.GetSymbol()), Stripped(q.GetUnit())};
}

bool IsLocal(const Entry& e) { return (e.flags & 0x300) == 0; }

class CoFieldQuantity final : public kv::com::Object<CoFieldQuantity, FieldQuantity, kv::com::ISupportErrorInfo> {
public:
  static constexpr kv::com::IID ErrorInfoIids[] = {FieldQuantity::iid};

  Entry entry;
  std::shared_ptr<GeneralLink> link;

  HRESULT get_Name(kv::com::BString* name) override { return Text(entry.name, name); }
  HRESULT get_Symbol(kv::com::BString* symbol) override { return Text(entry.symbol, symbol); }
  HRESULT get_Unit(kv::com::BString* unit) override { return Text(entry.unit, unit); }
  HRESULT get_Id(std::int32_t* id) override {
    if (!id) return E_POINTER;
    *id = IsLocal(entry) ? AutomationIdFromQuantity(entry.number) : ExtendedAutomationIdFromQuantity(entry.number);
    return S_OK;
  }
  HRESULT Defined(Point* point, kv::com::IDispatch*, VariantBool* defined) override {
    if (!defined) return E_POINTER;
    *defined = kv::com::VARIANT_FALSE;
    if (!IsLocal(entry)) {
      *defined = (entry.flags & 0x200) ? kv::com::VARIANT_TRUE : kv::com::VARIANT_FALSE;
      return S_OK;
    }
    if (!link->doc) return ReportAutomationError(kErrorDocumentClosed, FieldQuantity::iid);
    int block = -1;
    double x = 0, y = 0;
    if (point && ReadPoint(point, &x, &y)) block = link->doc->FindBlockAt(static_cast<float>(x), static_cast<float>(y));
    *defined = Bool(!link->doc->IsQuantityUndefined(entry.number, block));
    return S_OK;
  }
  HRESULT Value(Point* point, kv::com::IDispatch* contour, Quantity** value) override {
    if (!value) return E_POINTER;
    *value = nullptr;
    // An integral over the contour: S_OK whatever the integration answered.
    if (entry.flags & 0x200) {
      kv::com::IDispatch* made = nullptr;
      IntegralQuantity(link, entry.number, contour, &made);
      if (made) {
        kv::com::ComPtr<kv::com::IDispatch> held;
        held.Attach(made);
        made->QueryInterface(Quantity::iid, reinterpret_cast<void**>(value));
      }
      return S_OK;
    }
    if (!IsLocal(entry)) return S_OK;
    double x = 0, y = 0;
    if (!point || !ReadPoint(point, &x, &y)) return ReportAutomationError(kErrorNoPoint, FieldQuantity::iid);
    if (!link->doc) return ReportAutomationError(kErrorDocumentClosed, FieldQuantity::iid);
    const std::optional<double> v = link->doc->ValueAt(entry.number, static_cast<float>(x), static_cast<float>(y));
    if (!v) return ReportAutomationError(kErrorPointOutside, FieldQuantity::iid);
    QuantityRecord record{};
    record[0] = *v;
    return kv::com::Succeeded(CoQuantity::Make(QuantityType::kScalar, record, false, value)) ? S_OK : S_FALSE;
  }
  HRESULT get_Reserved(std::int32_t* value) override {
    if (!value) return E_POINTER;
    *value = 0;
    return S_OK;
  }
  HRESULT get_IsGeometric(VariantBool* v) override { return Flag(entry.flags & 0x1, v); }
  HRESULT get_IsPhysical(VariantBool* v) override { return Flag(!(entry.flags & 0x1), v); }
  HRESULT get_IsIntrinsic(VariantBool* v) override { return Flag(entry.flags & 0x4, v); }
  HRESULT get_IsRealScalar(VariantBool* v) override { return Flag((entry.flags & 0x78) == 0, v); }
  HRESULT get_IsRealVector(VariantBool* v) override { return Flag((entry.flags & 0x78) == 0x08, v); }
  HRESULT get_IsRealTensor(VariantBool* v) override { return Flag((entry.flags & 0x50) == 0x10, v); }
  HRESULT get_IsComplexScalar(VariantBool* v) override { return Flag((entry.flags & 0x78) == 0x40, v); }
  HRESULT get_IsVectorOrComplex(VariantBool* v) override {
    return Flag((entry.flags & 0x48) != 0 && (entry.flags & 0x30) == 0, v);
  }
  HRESULT get_IsOscillating(VariantBool* v) override { return Flag(entry.flags & 0x20, v); }
  HRESULT get_IsReservedKind(VariantBool* v) override { return Flag(false, v); }
  HRESULT get_HasFlag80(VariantBool* v) override { return Flag(entry.flags & 0x80, v); }
  HRESULT get_IsLocal(VariantBool* v) override { return Flag(IsLocal(entry), v); }
  HRESULT get_IsContourComponent(VariantBool* v) override { return Flag(entry.flags & 0x2, v); }
  HRESULT get_HasFlag100(VariantBool* v) override { return Flag(entry.flags & 0x100, v); }
  HRESULT get_IsIntegral(VariantBool* v) override { return Flag(entry.flags & 0x200, v); }
  HRESULT get_IsLineIntegral(VariantBool* v) override { return Flag((entry.flags & 0xA00) == 0x200, v); }
  HRESULT get_IsIntegralOrRegion(VariantBool* v) override { return Flag((entry.flags & 0xA00) != 0, v); }

private:
  static HRESULT Text(const std::string& text, kv::com::BString* out) {
    if (!out) return E_POINTER;
    *out = kv::com::BString::FromUtf8(text);
    return S_OK;
  }
  static HRESULT Flag(bool on, VariantBool* out) {
    if (!out) return E_POINTER;
    *out = Bool(on);
    return S_OK;
  }
};

// What a collection and its copies share.
struct Shared {
  std::shared_ptr<GeneralLink> link;
  std::vector<Entry> list;
  std::function<bool(const Entry&)> accepts;
  bool restart = true;
  std::size_t position = 0;
};

class CoFieldQuantities final : public kv::com::Object<CoFieldQuantities, FieldQuantities, kv::com::IEnumVARIANT,
                                                        kv::com::ISupportErrorInfo> {
public:
  static constexpr kv::com::IID ErrorInfoIids[] = {FieldQuantities::iid, kv::com::IEnumVARIANT::iid};

  std::shared_ptr<Shared> shared;

  static HRESULT Make(std::shared_ptr<Shared> shared, const kv::com::IID& iid, void** out) {
    return QueryNew(iid, out, std::move(shared));
  }
  explicit CoFieldQuantities(std::shared_ptr<Shared> s) : shared(std::move(s)) {}

  HRESULT get__NewEnum(kv::com::IUnknown** enumerator) override {
    if (!enumerator) return E_POINTER;
    *enumerator = nullptr;
    shared->restart = true;
    FieldQuantities* copy = nullptr;
    const HRESULT hr = Make(shared, FieldQuantities::iid, reinterpret_cast<void**>(&copy));
    *enumerator = copy;
    return hr;
  }
  HRESULT get_Item(const Variant& index, FieldQuantity** item) override {
    if (!item) return E_POINTER;
    *item = nullptr;
    if (index.IsEmpty() || (index.Type() == kv::com::VT_BSTR && index.String().Length() == 0))
      return ReportAutomationError(ErrorIdInvalidArgument(), FieldQuantities::iid);
    Variant converted;
    const Entry* found = nullptr;
    const std::vector<const Entry*> items = Accepted();
    if (kv::com::Succeeded(kv::com::ChangeType(index, kv::com::VT_I4, &converted))) {
      const std::int32_t n = converted.I4();
      if (n < 1 || static_cast<std::size_t>(n) > items.size())
        return ReportAutomationError(ErrorIdIndexOutOfRange(), FieldQuantities::iid);
      found = items[static_cast<std::size_t>(n) - 1];
    } else if (kv::com::Succeeded(kv::com::ChangeType(index, kv::com::VT_BSTR, &converted))) {
      const std::string name = converted.String().ToUtf8();
      for (const Entry* e : items)
        if (EqualNoCase(e->name, name)) {
          found = e;
          break;
        }
    } else {
      return ReportAutomationError(ErrorIdInvalidArgument(), FieldQuantities::iid);
    }
    if (!found) return S_FALSE;
    return MakeItem(*found, item) ? S_OK : S_FALSE;
  }
  HRESULT get_Count(std::int32_t* count) override {
    if (!count) return E_POINTER;
    *count = static_cast<std::int32_t>(Accepted().size());
    return S_OK;
  }
  HRESULT get_Application(kv::com::IDispatch** application) override {
    if (!application) return E_POINTER;
    *application = nullptr;
    IApplication* app = nullptr;
    const HRESULT hr = GetApplicationDispatch(&app);
    *application = app;
    return hr;
  }
  HRESULT Add(std::int32_t id) override {
    const std::int32_t number = QuantityFromAutomationId(id);
    for (const Entry& e : shared->list)
      if (e.number == number) return S_OK;
    if (!shared->link->doc) return ReportAutomationError(kErrorDocumentClosed, FieldQuantities::iid);
    const kv::post::PhysicalQuantity* q = shared->link->doc->LocalQuantities().Find(number);
    if (!q) return S_FALSE;
    shared->list.push_back(EntryOf(*q));
    return S_OK;
  }
  HRESULT Remove(std::int32_t id) override {
    const std::int32_t number = QuantityFromAutomationId(id);
    auto& list = shared->list;
    const auto at = std::find_if(list.begin(), list.end(), [&](const Entry& e) { return e.number == number; });
    if (at != list.end()) {
      const std::size_t index = static_cast<std::size_t>(at - list.begin());
      list.erase(at);
      if (shared->position > index) --shared->position;  // the cursor stays on its next item
    }
    return S_FALSE;
  }
  HRESULT Clear() override {
    shared->list.clear();
    shared->position = 0;
    return S_OK;
  }

  // IEnumVARIANT over the shared cursor.
  HRESULT Next(std::uint32_t count, Variant* items, std::uint32_t* fetched) override {
    if (!items) return E_POINTER;
    std::uint32_t filled = 0;
    for (std::uint32_t i = 0; i < count; ++i) items[i] = Variant();
    while (filled < count) {
      const Entry* e = Step();
      if (!e) break;
      kv::com::ComPtr<FieldQuantity> item;
      if (!MakeItem(*e, item.Put())) continue;
      items[filled++] = Variant::FromDispatch(item.Get());
    }
    if (fetched) *fetched = filled;
    return filled < count ? S_FALSE : S_OK;
  }
  HRESULT Skip(std::uint32_t count) override {
    for (std::uint32_t i = 0; i < count; ++i)
      if (!Step()) return S_FALSE;
    return S_OK;
  }
  HRESULT Reset() override {
    shared->restart = true;
    return S_OK;
  }
  HRESULT Clone(kv::com::IEnumVARIANT** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // The copy shares the list and the filter and walks on from the same place by itself.
    auto copy = std::make_shared<Shared>(*shared);
    return Make(std::move(copy), kv::com::IEnumVARIANT::iid, reinterpret_cast<void**>(out));
  }

private:
  std::vector<const Entry*> Accepted() const {
    std::vector<const Entry*> out;
    for (const Entry& e : shared->list)
      if (!shared->accepts || shared->accepts(e)) out.push_back(&e);
    return out;
  }
  const Entry* Step() {
    if (shared->restart) shared->position = 0, shared->restart = false;
    while (shared->position < shared->list.size()) {
      const Entry& e = shared->list[shared->position++];
      if (!shared->accepts || shared->accepts(e)) return &e;
    }
    return nullptr;
  }
  bool MakeItem(const Entry& e, FieldQuantity** out) {
    CoFieldQuantity* item = CoFieldQuantity::MakeUnreferenced();
    if (!item) return false;
    item->entry = e;
    item->link = shared->link;
    if (kv::com::Failed(item->QueryInterface(FieldQuantity::iid, reinterpret_cast<void**>(out)))) {
      CoFieldQuantity::DestroyUnreferenced(item);
      return false;
    }
    return true;
  }
};

HRESULT MakeCollection(std::shared_ptr<Shared> shared, kv::com::IDispatch** out) {
  FieldQuantities* made = nullptr;
  const HRESULT hr = CoFieldQuantities::Make(std::move(shared), FieldQuantities::iid, reinterpret_cast<void**>(&made));
  if (kv::com::Failed(hr) || !made) return S_FALSE;
  *out = made;
  return S_OK;
}

}  // namespace

HRESULT MakeFieldQuantitiesAt(const std::shared_ptr<GeneralLink>& link, Point* point, kv::com::IDispatch** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!link || !link->doc) return ReportAutomationError(kErrorDocumentClosed, IResult::iid);
  const kv::post::ResultsDocument& doc = *link->doc;
  auto shared = std::make_shared<Shared>();
  shared->link = link;
  const std::unique_ptr<kv::post::QuantityList> list = kv::post::BuildLocalQuantities(doc.Descriptor());
  for (const kv::post::PhysicalQuantity& q : list->Storage()) shared->list.push_back(EntryOf(q));
  int block = -1;
  double x = 0, y = 0;
  if (point && ReadPoint(point, &x, &y)) block = doc.FindBlockAt(static_cast<float>(x), static_cast<float>(y));
  // Contour components are never offered at a point; in a block only what is defined there.
  shared->accepts = [link, block](const Entry& e) {
    if (e.flags & 0x2) return false;
    if (block < 0) return true;
    return link->doc != nullptr && !link->doc->IsQuantityUndefined(e.number, block);
  };
  return MakeCollection(std::move(shared), out);
}

HRESULT MakeFieldQuantitiesOn(const std::shared_ptr<GeneralLink>& link, kv::com::IDispatch* contour,
                              kv::com::IDispatch** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!link || !link->doc) return ReportAutomationError(kErrorDocumentClosed, IResult::iid);
  auto shared = std::make_shared<Shared>();
  shared->link = link;
  const ProblemDescriptor descriptor = link->doc->Descriptor();
  const std::unique_ptr<kv::post::QuantityList> list = kv::post::BuildIntegralQuantities(descriptor);
  for (const kv::post::PhysicalQuantity& q : list->Storage()) shared->list.push_back(EntryOf(q));
  kv::doc::View* view = contour ? ContourView(contour) : FieldViewWithContour(link->doc, 1);
  // The view's contour as it is at each step (its edits show at once).
  shared->accepts = [link, view, descriptor](const Entry& e) {
    const kv::post::values::Contour* c = ContourOfView(link->doc, view);
    if (!c || c->BranchCount() == 0) return true;
    const bool closed = (c->flags & 0x2) && (c->BranchCount() > 1 || std::abs(c->Branches().front().area) > 0);
    if (!(e.flags & 0x200)) return false;
    if ((e.flags & 0x2000) && !closed) return false;
    if ((e.flags & 0x8000) && descriptor.geometryClass != 1) return false;
    if ((e.flags & 0x4000) && descriptor.geometryClass != 0) return false;
    if ((e.flags & 0x10000) && !(descriptor.flags & 0x2)) return false;
    return true;
  };
  return MakeCollection(std::move(shared), out);
}

HRESULT ReadQuantityIds(FieldQuantities* quantities, std::vector<std::int32_t>* ids) {
  ids->clear();
  std::int32_t count = 0;
  HRESULT last = quantities->get_Count(&count);
  for (std::int32_t i = 1; i <= count; ++i) {
    kv::com::ComPtr<FieldQuantity> item;
    last = quantities->get_Item(Variant::FromI4(i), item.Put());
    if (kv::com::Failed(last) || !item) continue;
    std::int32_t id = 0;
    last = item->get_Id(&id);
    if (kv::com::Succeeded(last)) ids->push_back(id);
  }
  return last;
}

}  // namespace Autoplex
