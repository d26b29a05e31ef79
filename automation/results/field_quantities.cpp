/*
 * Turns the quantity lists of a results document into COM collections whose items describe one
 * quantity and evaluate it on demand. The factories at the end copy the document's quantities into
 * Entry records and put them in a Shared block, together with a QuantitySource and a filter, for a
 * CoFieldQuantities to serve. The filter runs again on every count, index and step, so what a
 * collection shows follows the document and the contour as they are at that moment. Items and
 * collections may outlive the document; they reach it through the source, which has to answer
 * Open() before it is asked for anything that reads the document.
 */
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
#include "automation/results/hs_field_window.h"
#include "common/resource_texts.h"
#include "platform/com/core/object.h"
#include "post/generaldoc/general_document.h"
#include "post/acvalues/ac_evaluator.h"
#include "post/harmonicdoc/harmonic_document.h"
#include "post/stressdoc/stress_document.h"
#include "post/values/contour.h"

namespace Autoplex {

using kv::com::E_POINTER;
using kv::com::S_FALSE;
using kv::com::S_OK;
using kv::com::Variant;
using kv::com::VariantBool;

namespace {

// Both are reported by Value for a local quantity: 10028 when no point could be read, 10029 when
// the document gives no value at the point.
constexpr std::int32_t kErrorNoPoint = 10028;
constexpr std::int32_t kErrorPointOutside = 10029;

// VARIANT_TRUE is -1, so a plain cast from bool would give 1, which a caller comparing with
// VARIANT_TRUE would not recognise.
VariantBool Bool(bool value) { return value ? kv::com::VARIANT_TRUE : kv::com::VARIANT_FALSE; }

// Takes the text by value because StripLabelMarkup edits its argument in place; the document's own
// string stays as it is.
std::string Stripped(std::string text) {
  kv::common::StripLabelMarkup(text);
  return text;
}

// The sizes are compared first, since std::equal with three iterators would otherwise read past
// the end of a shorter b. Folding goes byte by byte, so in the C locale only ASCII letters match
// across case; the cast to unsigned char keeps tolower defined for the bytes of UTF-8 text.
bool EqualNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// One quantity as an item sees it: copied from the list, so it outlives the collection.
struct Entry {
  // The number is the document's own and not the public id; IdOf and NumberOfId convert between
  // the two. The flags stay raw, and the predicates below mask them.
  std::int32_t number = 0, flags = 0;
  std::string name, symbol, unit;
};

// Markup is stripped once, on copying, so a name lookup in get_Item compares the same plain text
// that get_Name gives out.
Entry EntryOf(const kv::post::PhysicalQuantity& q) {
  return {q.GetNumber(), q.GetFlags(), Stripped(q.GetName()), Stripped(q.GetSymbol()), Stripped(q.GetUnit())};
}

// What this quantity class calls its id is the document's number, the one FindById takes, so it
// goes into Entry::number like GetNumber above.
Entry EntryOf(const kv::post::hs::PhysicalQuantity& q) {
  return {q.GetId(), q.GetFlags(), Stripped(q.GetName()), Stripped(q.GetSymbol()), Stripped(q.GetUnit())};
}

// Local means that neither 0x100 nor 0x200 is set: flags 0x208 leave 0x200 under the mask and are
// not local, flags 0x08 leave 0 and are.
bool IsLocal(const Entry& e) { return (e.flags & 0x300) == 0; }

// What the collections need of a results document; each postprocessor's document answers it
// while it is open.
class QuantitySource {
public:
  virtual ~QuantitySource() = default;
  // FindLocal, BlockAt, Defined and ValueAt dereference the document without a test, so a caller
  // must make sure of this first.
  virtual bool Open() const = 0;
  /// A copy of the document's local quantity of that number.
  virtual std::optional<Entry> FindLocal(std::int32_t number) const = 0;
  /// The block at the point, -1 outside every block.
  virtual int BlockAt(double x, double y) const = 0;
  /// Whether the local quantity has a value in the block (-1: in the kind at all).
  virtual bool Defined(std::int32_t number, int block) const = 0;
  // Without a value at the point the answer is nullopt, which CoFieldQuantity::Value turns into
  // error 10029.
  virtual std::optional<double> ValueAt(std::int32_t number, double x, double y) const = 0;
  // Turns a public id, as Add and Remove receive it, into the number kept in Entry::number.
  virtual std::int32_t NumberOfId(std::int32_t id) const = 0;
  /// The short id of a local quantity (-1 without one), else the extended id.
  virtual std::int32_t IdOf(const Entry& e) const = 0;
  /// An integral quantity over the contour of a contour object's view, as GetQuantity does.
  virtual HRESULT Integral(std::int32_t number, kv::com::IDispatch* contour, kv::com::IDispatch** out) const = 0;
};

class GeneralSource final : public QuantitySource {
public:
  // Keeps the link and not the document pointer, so clearing the link once closes every item and
  // collection made over it.
  explicit GeneralSource(std::shared_ptr<GeneralLink> link) : link_(std::move(link)) {}
  bool Open() const override { return link_->doc != nullptr; }
  std::optional<Entry> FindLocal(std::int32_t number) const override {
    const kv::post::PhysicalQuantity* q = link_->doc->LocalQuantities().Find(number);
    return q ? std::optional<Entry>(EntryOf(*q)) : std::nullopt;
  }
  // Narrowed to float exactly as in ValueAt, so the block test and the evaluation look at the same
  // rounded point.
  int BlockAt(double x, double y) const override {
    return link_->doc->FindBlockAt(static_cast<float>(x), static_cast<float>(y));
  }
  bool Defined(std::int32_t number, int block) const override { return !link_->doc->IsQuantityUndefined(number, block); }
  std::optional<double> ValueAt(std::int32_t number, double x, double y) const override {
    return link_->doc->ValueAt(number, static_cast<float>(x), static_cast<float>(y));
  }
  std::int32_t NumberOfId(std::int32_t id) const override { return QuantityFromAutomationId(id); }
  std::int32_t IdOf(const Entry& e) const override {
    return IsLocal(e) ? AutomationIdFromQuantity(e.number) : ExtendedAutomationIdFromQuantity(e.number);
  }
  // IntegralQuantity tests the link and clears *out itself, so this call needs no open document
  // beforehand.
  HRESULT Integral(std::int32_t number, kv::com::IDispatch* contour, kv::com::IDispatch** out) const override {
    return IntegralQuantity(link_, number, contour, out);
  }

private:
  std::shared_ptr<GeneralLink> link_;
};

// The stress and harmonic documents: their own lists, id tables and evaluation; integrals
// along and inside the contour of a field view.
template <class Doc>
class HsSource final : public QuantitySource {
public:
  explicit HsSource(std::shared_ptr<DocumentLink<Doc>> link) : link_(std::move(link)) {}
  // The pointer is tested first; IsOpen() can be asked only of a document that is still there.
  bool Open() const override { return link_->doc != nullptr && link_->doc->IsOpen(); }
  std::optional<Entry> FindLocal(std::int32_t number) const override {
    const kv::post::hs::PhysicalQuantity* q = link_->doc->LocalQuantities().FindById(number);
    return q ? std::optional<Entry>(EntryOf(*q)) : std::nullopt;
  }
  int BlockAt(double x, double y) const override { return link_->doc->Model().FindBlockAt(static_cast<float>(x), static_cast<float>(y)); }
  bool Defined(std::int32_t number, int block) const override { return !link_->doc->IsQuantityUndefined(number, block); }
  std::optional<double> ValueAt(std::int32_t number, double x, double y) const override {
    const Doc& doc = *link_->doc;
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    // The branch for the other document type is discarded when the template is instantiated, so
    // each one may use members that only its own document has.
    if constexpr (std::is_same_v<Doc, DavuZaduzStress::ShowDoc>) {
      return doc.ValueAt(number, fx, fy);
    } else {
      // The block has to be known before evaluating, because the evaluator takes the block and the
      // located point; outside every block there is nothing to hand it, and the answer is nullopt.
      const kv::post::hs::Location at = doc.Model().Locate(fx, fy);
      if (at.block < 0) return std::nullopt;
      // Component 0 of the quantity's code: its value at the document's phase.
      const DavuZaduzEddy::AcEvaluator evaluator(doc);
      return evaluator.LocalValue(DavuZaduzEddy::MakeQuantityCode(number, 0, Kind()), at.block, doc.PointAt(at, fx, fy));
    }
  }
  std::int32_t NumberOfId(std::int32_t id) const override {
    // The harmonic id table depends on the problem kind, so this conversion reads the document and
    // needs it open, unlike the general one.
    if constexpr (std::is_same_v<Doc, DavuZaduzStress::ShowDoc>) return StressQuantityFromAutomationId(id);
    else return HarmonicQuantityFromAutomationId(id, Kind());
  }
  std::int32_t IdOf(const Entry& e) const override {
    if constexpr (std::is_same_v<Doc, DavuZaduzStress::ShowDoc>)
      return IsLocal(e) ? StressAutomationIdFromQuantity(e.number) : StressExtendedAutomationIdFromQuantity(e.number);
    else
      return IsLocal(e) ? HarmonicAutomationIdFromQuantity(e.number, Kind())
                        : HarmonicExtendedAutomationIdFromQuantity(e.number);
  }
  HRESULT Integral(std::int32_t number, kv::com::IDispatch* contour, kv::com::IDispatch** out) const override {
    *out = nullptr;
    if constexpr (std::is_same_v<Doc, DavuZaduzEddy::ShowDoc>) return HarmonicIntegralQuantity(link_, number, contour, out);
    else return StressIntegralQuantity(link_, number, contour, false, out);
  }

private:
  // Reads through the link without a test, so the methods that use it are for an open document
  // only.
  int Kind() const { return link_->doc->LocalQuantities().Descriptor().kind; }
  std::shared_ptr<DocumentLink<Doc>> link_;
};

// One item: a copied entry plus the source it shares with its collection. Names, units and flags
// go on answering after the document has closed, while the id, a local quantity's Defined and its
// Value report the closed document. MakeItem fills both fields before the item is handed out, and
// the methods rely on source not being null.
class CoFieldQuantity final : public kv::com::Object<CoFieldQuantity, FieldQuantity, kv::com::ISupportErrorInfo> {
public:
  static constexpr kv::com::IID ErrorInfoIids[] = {FieldQuantity::iid};

  Entry entry;
  std::shared_ptr<const QuantitySource> source;

  HRESULT get_Name(kv::com::BString* name) override { return Text(entry.name, name); }
  HRESULT get_Symbol(kv::com::BString* symbol) override { return Text(entry.symbol, symbol); }
  HRESULT get_Unit(kv::com::BString* unit) override { return Text(entry.unit, unit); }
  HRESULT get_Id(std::int32_t* id) override {
    if (!id) return E_POINTER;
    // An id is refused once the document has closed, because the harmonic tables need its kind.
    if (!source->Open()) return ReportAutomationError(kErrorDocumentClosed, FieldQuantity::iid);
    *id = source->IdOf(entry);
    return S_OK;
  }
  // Integral quantities (0x200) are always defined, those with 0x100 alone never, and local ones
  // as the document says for the block at the point. The contour argument plays no part.
  HRESULT Defined(Point* point, kv::com::IDispatch*, VariantBool* defined) override {
    if (!defined) return E_POINTER;
    *defined = kv::com::VARIANT_FALSE;
    if (!IsLocal(entry)) {
      *defined = (entry.flags & 0x200) ? kv::com::VARIANT_TRUE : kv::com::VARIANT_FALSE;
      return S_OK;
    }
    if (!source->Open()) return ReportAutomationError(kErrorDocumentClosed, FieldQuantity::iid);
    // The block stays -1 without a readable point, and BlockAt also gives -1 outside every block.
    // Both cases therefore ask whether the quantity exists in the problem kind at all.
    int block = -1;
    double x = 0, y = 0;
    if (point && ReadPoint(point, &x, &y)) block = source->BlockAt(x, y);
    *defined = Bool(source->Defined(entry.number, block));
    return S_OK;
  }
  // An integral quantity uses only the contour and a local one only the point; the other argument
  // is ignored. The result is a scalar for local quantities, while an integral keeps the type it
  // was made with.
  HRESULT Value(Point* point, kv::com::IDispatch* contour, Quantity** value) override {
    if (!value) return E_POINTER;
    *value = nullptr;
    // An integral over the contour: S_OK whatever the integration answered.
    if (entry.flags & 0x200) {
      // With the document closed, no usable contour or a failed integration, made stays null and
      // the caller gets S_OK with a null value, so it has to test the pointer.
      kv::com::IDispatch* made = nullptr;
      if (source->Open()) source->Integral(entry.number, contour, &made);
      if (made) {
        kv::com::ComPtr<kv::com::IDispatch> held;
        // Attach takes over the reference that Integral counted in, and held releases it on
        // leaving the scope; QueryInterface counts a separate one for the caller.
        held.Attach(made);
        made->QueryInterface(Quantity::iid, reinterpret_cast<void**>(value));
      }
      return S_OK;
    }
    // A quantity with 0x100 but not 0x200 has no value here: S_OK and a null pointer.
    if (!IsLocal(entry)) return S_OK;
    double x = 0, y = 0;
    // Tested before the document, so a missing point gives 10028 even when the document has
    // closed.
    if (!point || !ReadPoint(point, &x, &y)) return ReportAutomationError(kErrorNoPoint, FieldQuantity::iid);
    if (!source->Open()) return ReportAutomationError(kErrorDocumentClosed, FieldQuantity::iid);
    const std::optional<double> v = source->ValueAt(entry.number, x, y);
    if (!v) return ReportAutomationError(kErrorPointOutside, FieldQuantity::iid);
    // A scalar lives in slot 0; the braces zero the remaining slots.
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
  // The value type sits in the bits 0x08, 0x10, 0x20 and 0x40, which 0x78 masks together. A real
  // scalar has none of them, a real vector 0x08 alone and a complex scalar 0x40 alone.
  HRESULT get_IsRealScalar(VariantBool* v) override { return Flag((entry.flags & 0x78) == 0, v); }
  HRESULT get_IsRealVector(VariantBool* v) override { return Flag((entry.flags & 0x78) == 0x08, v); }
  // The mask leaves out 0x08 and 0x20, so those bits may be set as well: 0x30 & 0x50 is 0x10, and
  // an oscillating tensor still counts as a tensor here.
  HRESULT get_IsRealTensor(VariantBool* v) override { return Flag((entry.flags & 0x50) == 0x10, v); }
  HRESULT get_IsComplexScalar(VariantBool* v) override { return Flag((entry.flags & 0x78) == 0x40, v); }
  // Wider than the two exact tests together: 0x48 is neither a real vector nor a complex scalar by
  // them, yet it is accepted here. Either of the bits 0x10 and 0x20 rules it out.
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
  // 0xA00 is 0x200 with 0x800. Flags 0x200 make a line integral; flags 0xA00 are still an integral
  // but not a line integral; the next test accepts either bit.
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
  // The source is handed to every item made. accepts may be empty, which lets every entry through,
  // and position counts entries of the whole list, including those the filter refuses.
  std::shared_ptr<const QuantitySource> source;
  std::vector<Entry> list;
  std::function<bool(const Entry&)> accepts;
  // A rewind that is still to be done: Step sets position to 0 and clears this. Starting as true
  // makes the first Next begin with the first entry.
  bool restart = true;
  std::size_t position = 0;
};

// The collection is its own enumerator. Pointers into shared->list, as Accepted and Step return
// them, are good only until Add, Remove or Clear changes the list.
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
    // Rewinds the one cursor for everybody who shares it, so a second enumeration started inside a
    // first also restarts the first. The caller gets the copy as IUnknown and asks it for
    // IEnumVARIANT.
    shared->restart = true;
    FieldQuantities* copy = nullptr;
    const HRESULT hr = Make(shared, FieldQuantities::iid, reinterpret_cast<void**>(&copy));
    *enumerator = copy;
    return hr;
  }
  // Takes a one-based number or a name without regard to case. Both search only the accepted
  // entries, so an item's number can change when the filter's answer does.
  HRESULT get_Item(const Variant& index, FieldQuantity** item) override {
    if (!item) return E_POINTER;
    *item = nullptr;
    // Caught before the conversions, since an empty variant converts to the number 0 and would be
    // reported as an index out of range.
    if (index.IsEmpty() || (index.Type() == kv::com::VT_BSTR && index.String().Length() == 0))
      return ReportAutomationError(ErrorIdInvalidArgument(), FieldQuantities::iid);
    Variant converted;
    const Entry* found = nullptr;
    const std::vector<const Entry*> items = Accepted();
    // The number is tried first, so a string that reads as one is an index: "2" gives the second
    // item and is never looked up as a name.
    if (kv::com::Succeeded(kv::com::ChangeType(index, kv::com::VT_I4, &converted))) {
      const std::int32_t n = converted.I4();
      // Index 1 is items[0]. With three items accepted, 1 to 3 are valid and 0 or 4 is an error.
      if (n < 1 || static_cast<std::size_t>(n) > items.size())
        return ReportAutomationError(ErrorIdIndexOutOfRange(), FieldQuantities::iid);
      found = items[static_cast<std::size_t>(n) - 1];
    } else if (kv::com::Succeeded(kv::com::ChangeType(index, kv::com::VT_BSTR, &converted))) {
      const std::string name = converted.String().ToUtf8();
      // The first match in list order wins where two quantities share a name.
      for (const Entry* e : items)
        if (EqualNoCase(e->name, name)) {
          found = e;
          break;
        }
    } else {
      return ReportAutomationError(ErrorIdInvalidArgument(), FieldQuantities::iid);
    }
    // An unknown name is no error, unlike a number out of range: S_FALSE and a null item.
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
    if (!shared->source->Open()) return ReportAutomationError(kErrorDocumentClosed, FieldQuantities::iid);
    const std::int32_t number = shared->source->NumberOfId(id);
    // A quantity already listed is left alone and counts as success, so no number is added twice.
    for (const Entry& e : shared->list)
      if (e.number == number) return S_OK;
    const std::optional<Entry> q = shared->source->FindLocal(number);
    if (!q) return S_FALSE;
    // The filter is not asked here, so Add can answer S_OK while Count stays the same. Being
    // appended, the entry is still ahead of a running enumeration.
    shared->list.push_back(*q);
    return S_OK;
  }
  HRESULT Remove(std::int32_t id) override {
    if (!shared->source->Open()) return S_FALSE;
    const std::int32_t number = shared->source->NumberOfId(id);
    auto& list = shared->list;
    const auto at = std::find_if(list.begin(), list.end(), [&](const Entry& e) { return e.number == number; });
    if (at != list.end()) {
      const std::size_t index = static_cast<std::size_t>(at - list.begin());
      list.erase(at);
      // For example, with position 3 and entry 1 erased, the entry next in turn moves from 3 to 2,
      // and so does the cursor. Erasing entry 3 itself needs no change, as its successor slides
      // into place.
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
    // All slots are emptied up front, so those past filled hold an empty variant when the list
    // runs out.
    for (std::uint32_t i = 0; i < count; ++i) items[i] = Variant();
    while (filled < count) {
      const Entry* e = Step();
      if (!e) break;
      kv::com::ComPtr<FieldQuantity> item;
      // Step has already moved the cursor, so an item that can't be made is passed over and the
      // loop still ends.
      if (!MakeItem(*e, item.Put())) continue;
      items[filled++] = Variant::FromDispatch(item.Get());
    }
    if (fetched) *fetched = filled;
    return filled < count ? S_FALSE : S_OK;
  }
  // Counts accepted entries only, as Next does; S_FALSE when the list ends before count of them
  // were passed.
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
    // The list is a vector held by value, so Add and Remove on either collection no longer show in
    // the other. A rewind still pending in restart is copied too.
    return Make(std::move(copy), kv::com::IEnumVARIANT::iid, reinterpret_cast<void**>(out));
  }

private:
  // Built anew on every call, because the filter may answer differently from one call to the next.
  std::vector<const Entry*> Accepted() const {
    std::vector<const Entry*> out;
    for (const Entry& e : shared->list)
      if (!shared->accepts || shared->accepts(e)) out.push_back(&e);
    return out;
  }
  // Moves past an entry before testing it, so a refused one is not met again. Null means the end
  // of the list.
  const Entry* Step() {
    if (shared->restart) shared->position = 0, shared->restart = false;
    while (shared->position < shared->list.size()) {
      const Entry& e = shared->list[shared->position++];
      if (!shared->accepts || shared->accepts(e)) return &e;
    }
    return nullptr;
  }
  // The new object starts without a reference and QueryInterface gives it its first. When that
  // fails nobody owns the object, so it is destroyed by hand.
  bool MakeItem(const Entry& e, FieldQuantity** out) {
    CoFieldQuantity* item = CoFieldQuantity::MakeUnreferenced();
    if (!item) return false;
    item->entry = e;
    item->source = shared->source;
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
  // A failure becomes S_FALSE and *out is not written, so callers have to clear it beforehand, as
  // the factories below do.
  if (kv::com::Failed(hr) || !made) return S_FALSE;
  *out = made;
  return S_OK;
}

// A collection of local quantities at a point: contour components are never offered there; in
// a block only what is defined in it.
HRESULT MakeLocalCollection(std::shared_ptr<const QuantitySource> source, std::vector<Entry> entries, Point* point,
                            kv::com::IDispatch** out) {
  auto shared = std::make_shared<Shared>();
  shared->source = source;
  shared->list = std::move(entries);
  int block = -1;
  double x = 0, y = 0;
  // The point is read once, here. Moving it later does not change which block the collection is
  // for.
  if (point && ReadPoint(point, &x, &y)) block = source->BlockAt(x, y);
  shared->accepts = [source, block](const Entry& e) {
    if (e.flags & 0x2) return false;
    // Without a point, or with one outside every block, everything but the contour components is
    // offered.
    if (block < 0) return true;
    // Once the document has closed, a collection made for a block reads as empty, while one made
    // without a block goes on listing its entries.
    return source->Open() && source->Defined(e.number, block);
  };
  return MakeCollection(std::move(shared), out);
}

template <class Doc>
HRESULT MakeHsQuantitiesAt(const std::shared_ptr<DocumentLink<Doc>>& link, Point* point, kv::com::IDispatch** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!link || !link->doc || !link->doc->IsOpen()) return ReportAutomationError(kErrorDocumentClosed, IResult::iid);
  std::vector<Entry> entries;
  for (const kv::post::hs::PhysicalQuantity& q : link->doc->LocalQuantities().Items()) entries.push_back(EntryOf(q));
  return MakeLocalCollection(std::make_shared<HsSource<Doc>>(link), std::move(entries), point, out);
}

// Whether an integral quantity applies to the contour (every one while there is no contour).
bool AppliesToContour(const Entry& e, const kv::post::values::Contour* c, const ProblemDescriptor& descriptor) {
  // This also guards the next line: Branches().front() exists only when there is a branch.
  if (!c || c->BranchCount() == 0) return true;
  // Closed takes more than the flag 0x2: a lone branch must also enclose some area, whereas
  // several branches need no such test.
  const bool closed = (c->flags & 0x2) && (c->BranchCount() > 1 || std::abs(c->Branches().front().area) > 0);
  if (!(e.flags & 0x200)) return false;
  // From here each flag is a demand on the contour or the problem: 0x2000 a closed contour, 0x8000
  // geometry class 1, 0x4000 class 0 and 0x10000 the descriptor flag 0x2. For example, 0x2200 on
  // an open contour passes the test for 0x200 and is refused here.
  if ((e.flags & 0x2000) && !closed) return false;
  if ((e.flags & 0x8000) && descriptor.geometryClass != 1) return false;
  if ((e.flags & 0x4000) && descriptor.geometryClass != 0) return false;
  if ((e.flags & 0x10000) && !(descriptor.flags & 0x2)) return false;
  return true;
}

template <class Doc>
HRESULT MakeHsQuantitiesOn(const std::shared_ptr<DocumentLink<Doc>>& link, kv::com::IDispatch* contour,
                           kv::com::IDispatch** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!link || !link->doc || !link->doc->IsOpen()) return ReportAutomationError(kErrorDocumentClosed, IResult::iid);
  auto shared = std::make_shared<Shared>();
  shared->source = std::make_shared<HsSource<Doc>>(link);
  for (const kv::post::hs::PhysicalQuantity& q : link->doc->IntegralQuantities().Items())
    shared->list.push_back(EntryOf(q));
  // Copied, so the filter can go on using it after the document has gone.
  const ProblemDescriptor descriptor = link->doc->IntegralQuantities().Descriptor();
  kv::doc::View* view = contour ? ContourView(contour) : HsFieldViewWithContour(link->doc, 1);
  shared->accepts = [link, view, descriptor](const Entry& e) {
    return AppliesToContour(e, link->doc ? HsContourOfView(link->doc, view) : nullptr, descriptor);
  };
  return MakeCollection(std::move(shared), out);
}

}  // namespace

HRESULT MakeFieldQuantitiesAt(const std::shared_ptr<StressLink>& link, Point* point, kv::com::IDispatch** out) {
  return MakeHsQuantitiesAt(link, point, out);
}

HRESULT MakeFieldQuantitiesAt(const std::shared_ptr<HarmonicLink>& link, Point* point, kv::com::IDispatch** out) {
  return MakeHsQuantitiesAt(link, point, out);
}

HRESULT MakeFieldQuantitiesAt(const std::shared_ptr<GeneralLink>& link, Point* point, kv::com::IDispatch** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!link || !link->doc) return ReportAutomationError(kErrorDocumentClosed, IResult::iid);
  const kv::post::ResultsDocument& doc = *link->doc;
  std::vector<Entry> entries;
  // This list is built for the call and freed at its end; the entries are copies and don't depend
  // on it.
  const std::unique_ptr<kv::post::QuantityList> list = kv::post::BuildLocalQuantities(doc.Descriptor());
  for (const kv::post::PhysicalQuantity& q : list->Storage()) entries.push_back(EntryOf(q));
  return MakeLocalCollection(std::make_shared<GeneralSource>(link), std::move(entries), point, out);
}

HRESULT MakeFieldQuantitiesOn(const std::shared_ptr<GeneralLink>& link, kv::com::IDispatch* contour,
                              kv::com::IDispatch** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!link || !link->doc) return ReportAutomationError(kErrorDocumentClosed, IResult::iid);
  auto shared = std::make_shared<Shared>();
  shared->source = std::make_shared<GeneralSource>(link);
  const ProblemDescriptor descriptor = link->doc->Descriptor();
  const std::unique_ptr<kv::post::QuantityList> list = kv::post::BuildIntegralQuantities(descriptor);
  for (const kv::post::PhysicalQuantity& q : list->Storage()) shared->list.push_back(EntryOf(q));
  // The view is chosen now and kept. If it is null, because no view has a branch or the contour
  // object's view has gone, ContourOfView goes on answering null and every quantity stays
  // accepted.
  kv::doc::View* view = contour ? ContourView(contour) : FieldViewWithContour(link->doc, 1);
  // The view's contour as it is at each step (its edits show at once).
  shared->accepts = [link, view, descriptor](const Entry& e) {
    return AppliesToContour(e, link->doc ? ContourOfView(link->doc, view) : nullptr, descriptor);
  };
  return MakeCollection(std::move(shared), out);
}

HRESULT MakeFieldQuantitiesOn(const std::shared_ptr<StressLink>& link, kv::com::IDispatch* contour,
                              kv::com::IDispatch** out) {
  return MakeHsQuantitiesOn(link, contour, out);
}

HRESULT MakeFieldQuantitiesOn(const std::shared_ptr<HarmonicLink>& link, kv::com::IDispatch* contour,
                              kv::com::IDispatch** out) {
  return MakeHsQuantitiesOn(link, contour, out);
}

// Both pointers must be valid. Items are asked for by their one-based number, and get_Item filters
// the list again each time, so the work grows with the square of the count.
HRESULT ReadQuantityIds(FieldQuantities* quantities, std::vector<std::int32_t>* ids) {
  ids->clear();
  std::int32_t count = 0;
  // When the count fails it stays 0, the loop does not run and this failure is the result.
  HRESULT last = quantities->get_Count(&count);
  for (std::int32_t i = 1; i <= count; ++i) {
    kv::com::ComPtr<FieldQuantity> item;
    last = quantities->get_Item(Variant::FromI4(i), item.Put());
    if (kv::com::Failed(last) || !item) continue;
    std::int32_t id = 0;
    last = item->get_Id(&id);
    if (kv::com::Succeeded(last)) ids->push_back(id);
  }
  // A later success hides an earlier failure: if the second of three items fails and the third
  // succeeds, the result is a success and two ids are listed.
  return last;
}

}  // namespace Autoplex
