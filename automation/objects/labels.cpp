/*
 * Lets automation clients list, find, add, copy, rename, remove and edit labels that live in the
 * stores of an open document. CoLabelSource reaches the stores, LabelRef::Resolve decides which
 * store answers for a name, and ListLabels merges the names into the order that positions,
 * counting and enumeration share. CoLabels and CoLabel keep no records, just a source, a type and
 * a name or position, and look the rest up again when called. Methods that change a store then
 * call its UpdateAllViews, with the type and the name concerned. S_FALSE mostly means that there
 * was no label or store to work on.
 */
#include "automation/objects/labels.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "automation/errors/automation_errors.h"
#include "automation/labels/label_contents.h"
#include "automation/objects/application_object.h"
#include "automation/objects/document_thunk.h"
#include "automation/objects/problem_thunk.h"
#include "automation/objects/value_objects.h"
#include "data/documents/data_doc.h"
#include "data/kinds/kinds.h"
#include "data/library/data_labels.h"
#include "problem/document/data_labels_library.h"
#include "problem/document/problem_doc.h"

namespace Autoplex {

using kv::com::E_POINTER;
using kv::com::S_FALSE;
using kv::com::S_OK;
using kv::com::Variant;

namespace {

// Reported when a rename meets a label of that name in the same store.
inline constexpr std::int32_t kErrorLabelNameTaken = 10019;
inline constexpr std::size_t kMaxLabelName = 16;

// The limit counts bytes of the UTF-8 text. Names are cut before they are compared or looked up,
// so both sides have the same form.
std::string Cut(std::string name) {
  if (name.size() > kMaxLabelName) name.resize(kMaxLabelName);
  return name;
}

std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n\f\v");
  // Text of blanks alone gives an empty name, which put_Name turns down.
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n\f\v") - first + 1);
}

bool Holds(const std::shared_ptr<DataLabels>& store, const std::string& name, std::int32_t type) {
  return store && store->GetList(type).Find(name.c_str()) != nullptr;
}

// The typed local is needed because an IDispatch** cannot be passed where an IApplication** is
// expected.
HRESULT ApplicationAsDispatch(kv::com::IDispatch** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  IApplication* application = nullptr;
  const HRESULT hr = GetApplicationDispatch(&application);
  *out = application;
  return hr;
}

}  // namespace

// ---- source ---------------------------------------------------------------------------------

void CoLabelSource::SetDataDocument(CDataDocThunk* document) {
  // The raw pointer stays valid because holder_ counts a reference on the same object; the two
  // must change together. Copies of the source carry their own reference. Setting one kind of
  // document clears the other, so at most one of data_ and problem_ is set.
  data_ = document;
  problem_ = nullptr;
  holder_ = kv::com::ComPtr<kv::com::IDispatch>(document ? document->GetDispatch() : nullptr);
}

void CoLabelSource::SetProblem(CProblemThunk* problem) {
  problem_ = problem;
  data_ = nullptr;
  holder_ = kv::com::ComPtr<kv::com::IDispatch>(problem ? problem->GetDispatch() : nullptr);
}

CDataDoc* CoLabelSource::DataDocument() const {
  // A detached thunk returns a null document, and the cast passes the null on.
  return data_ ? dynamic_cast<CDataDoc*>(data_->Impl().GetDocument()) : nullptr;
}

CProblemDoc* CoLabelSource::Problem() const { return problem_ ? problem_->Problem() : nullptr; }

std::shared_ptr<DataLabels> CoLabelSource::GetDataLabels() const {
  // Tests the thunk, not the document: a data document that has been closed ends here with no
  // labels.
  if (data_) {
    CDataDoc* document = DataDocument();
    return document ? document->GetLabels() : nullptr;
  }
  CProblemDoc* problem = Problem();
  if (!problem) return nullptr;
  // A problem's labels are loaded on first request, so even a mere listing can trigger the load.
  if (!problem->GetDataLabels()) problem->LoadDataLabels();
  return UnwrapDataLabels(problem->GetDataLabels().get());
}

std::shared_ptr<DataLabels> CoLabelSource::GetLibraryLabels() const {
  CProblemDoc* problem = Problem();
  if (data_ || !problem) return nullptr;
  if (!problem->GetLibraryLabels()) problem->LoadLibraryLabels();
  return UnwrapDataLabels(problem->GetLibraryLabels().get());
}

// ---- listing --------------------------------------------------------------------------------

void LabelRef::Resolve(const CoLabelSource& source) {
  // Cleared first, so that a reference resolved a second time keeps nothing from the earlier
  // result.
  store = nullptr;
  usedByModel = false;
  // An empty name gets the data labels as its store but still counts as missing.
  if (name.empty()) {
    store = source.GetDataLabels();
    return;
  }
  // Data labels win: a name held both here and in the library resolves to the data label, and
  // later edits go there.
  if (std::shared_ptr<DataLabels> data = source.GetDataLabels(); Holds(data, name, type)) {
    store = data;
    return;
  }
  if (std::shared_ptr<DataLabels> library = source.GetLibraryLabels(); Holds(library, name, type)) {
    store = library;
    return;
  }
  // Reached when no store holds the name. The flag keeps a name that the model uses from counting
  // as missing, although it has no record yet.
  if (CProblemDoc* problem = source.Problem()) {
    std::vector<LabelNameRecord> used;
    problem->CollectModelLabelNames(used, type);
    usedByModel = std::any_of(used.begin(), used.end(), [&](const LabelNameRecord& r) { return r.Name() == name; });
  }
}

// With a model using A and B, data labels B and C, and library labels C and D, the listing is A,
// B, C, D. Positions given to clients count along this order, so changing it changes what an index
// means.
std::vector<LabelRef> ListLabels(const CoLabelSource& source, std::int32_t type) {
  std::vector<std::string> names;
  auto addName = [&](const std::string& name) {
    const std::string cut = Cut(name);
    // Duplicates are sought after cutting, so names alike in their first 16 bytes give one entry.
    if (!cut.empty() && std::find(names.begin(), names.end(), cut) == names.end()) names.push_back(cut);
  };
  auto addList = [&](const std::shared_ptr<DataLabels>& store) {
    if (!store) return;
    // strnlen stops at 16 because a name that fills the field may have no terminating zero.
    for (const LabelData& label : store->GetList(type).Labels()) addName(std::string(label.name, strnlen(label.name, 16)));
  };
  if (CProblemDoc* problem = source.Problem()) {
    std::vector<LabelNameRecord> used;
    problem->CollectModelLabelNames(used, type);
    for (const LabelNameRecord& r : used) addName(r.Name());
    addList(source.GetDataLabels());
    addList(source.GetLibraryLabels());
  } else {
    addList(source.GetDataLabels());
  }
  std::vector<LabelRef> listing;
  for (const std::string& name : names) {
    LabelRef ref;
    ref.name = name;
    ref.type = type;
    // The store comes from the precedence in Resolve, not from the list that supplied the name.
    ref.Resolve(source);
    listing.push_back(std::move(ref));
  }
  return listing;
}

// ---- collection -----------------------------------------------------------------------------

HRESULT CoLabels::Make(const CoLabelSource& source, std::int32_t type, Labels** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  CoLabels* labels = MakeUnreferenced();
  if (!labels) return kv::com::E_OUTOFMEMORY;
  labels->source_ = source;
  labels->type_ = type;
  // The object starts without a reference and QueryInterface gives it the first. If that fails
  // nobody can release it, so it is destroyed by hand.
  const HRESULT hr = labels->QueryInterface(Labels::iid, reinterpret_cast<void**>(out));
  if (kv::com::Failed(hr)) DestroyUnreferenced(labels);
  return hr;
}

HRESULT CoLabels::MakeLabel(const LabelRef& ref, Label** out) const {
  *out = nullptr;
  if (ref.IsMissing()) return S_FALSE;
  return CoLabel::Make(source_, ref, out);
}

HRESULT CoLabels::get__NewEnum(kv::com::IUnknown** enumerator) {
  if (!enumerator) return E_POINTER;
  *enumerator = nullptr;
  kv::com::ComPtr<Labels> fresh;
  // The enumerator is a new collection with its own position at the start, so nested loops over
  // one collection do not disturb each other.
  const HRESULT hr = Make(source_, type_, fresh.Put());
  if (kv::com::Failed(hr)) return hr;
  return fresh->QueryInterface(kv::com::IEnumVARIANT::iid, reinterpret_cast<void**>(enumerator));
}

HRESULT CoLabels::get_Item(const Variant& index, Label** item) {
  if (!item) return E_POINTER;
  *item = nullptr;
  if (index.IsEmpty() || (index.Type() == kv::com::VT_BSTR && index.String().Length() == 0))
    return ReportAutomationError(ErrorIdInvalidArgument(), Labels::iid);
  Variant converted;
  // A number is tried before a name: text that converts to a number is taken as a position, and a
  // label with such a name has to be reached by its place in the listing.
  if (kv::com::Succeeded(kv::com::ChangeType(index, kv::com::VT_I4, &converted))) {
    const std::vector<LabelRef> listing = ListLabels(source_, type_);
    const std::int32_t n = converted.I4();
    // Positions start at 1, so three labels accept 1 to 3. Zero must be stopped here, since
    // subtracting 1 from it as size_t would wrap.
    if (n < 1 || static_cast<std::size_t>(n) > listing.size())
      return ReportAutomationError(ErrorIdIndexOutOfRange(), Labels::iid);
    return MakeLabel(listing[static_cast<std::size_t>(n) - 1], item);
  }
  if (kv::com::Failed(kv::com::ChangeType(index, kv::com::VT_BSTR, &converted))) return S_FALSE;
  LabelRef ref;
  // The name is cut like those in the listing but not trimmed, so surrounding blanks count.
  ref.name = Cut(converted.String().ToUtf8());
  ref.type = type_;
  ref.Resolve(source_);
  if (ref.IsMissing()) return ReportAutomationError(ErrorIdIndexOutOfRange(), Labels::iid);
  return MakeLabel(ref, item);
}

HRESULT CoLabels::get_Count(std::int32_t* count) {
  if (!count) return E_POINTER;
  *count = static_cast<std::int32_t>(ListLabels(source_, type_).size());
  return S_OK;
}

HRESULT CoLabels::get_Application(kv::com::IDispatch** application) { return ApplicationAsDispatch(application); }

HRESULT CoLabels::get_Type(std::int32_t* type) {
  // Index 0 (block) is shown as 3, 1 (edge) as 2 and 2 (vertex) as 1.
  if (!type) return E_POINTER;
  *type = 3 - type_;
  return S_OK;
}

HRESULT CoLabels::Add(Label** label) {
  if (!label) return E_POINTER;
  *label = nullptr;
  // New labels go into the data labels, even when the source also has a library.
  std::shared_ptr<DataLabels> store = source_.GetDataLabels();
  if (!store) return S_FALSE;
  LabelRef ref;
  ref.type = type_;
  ref.name = Cut(std::string(store->NewLabel(type_).name));
  // The store is known here, so no Resolve is needed; without it MakeLabel would take the new name
  // for a missing one.
  ref.store = store;
  store->UpdateAllViews(nullptr, type_, ref.name.c_str());
  return MakeLabel(ref, label);
}

HRESULT CoLabels::Remove(const Variant& index) {
  kv::com::ComPtr<Label> label;
  // Shares the index rules of get_Item, including numbers before names. The cast below holds
  // because get_Item hands out CoLabel objects alone.
  const HRESULT hr = get_Item(index, label.Put());
  if (hr != S_OK || !label) return hr;
  const LabelRef ref = static_cast<CoLabel*>(label.Get())->Resolved();
  if (!ref.store) return S_FALSE;  // a name only the model uses
  // The store may be the library if the data labels lack the name. A name can stay listed
  // afterwards, when the model uses it or the library holds it too.
  ref.store->RemoveLabel(ref.name.c_str(), type_);
  ref.store->UpdateAllViews(nullptr, type_, ref.name.c_str());
  return S_OK;
}

HRESULT CoLabels::AddCopy(Label* source, Label** copy) {
  if (!source || !copy) return E_POINTER;
  *copy = nullptr;
  // Only a label of this server carries a record to copy, and only into a list of its type.
  auto* original = dynamic_cast<CoLabel*>(source);
  if (!original) return S_FALSE;
  const LabelRef from = original->Resolved();
  std::shared_ptr<DataLabels> target = source_.GetDataLabels();
  if (!from.store || from.type != type_ || !target) return S_FALSE;
  // The record is copied out before anything is pasted, so source and target may be the same
  // store.
  std::vector<std::uint8_t> payload = from.store->CopyLabelPayload(from.name.c_str(), from.type);
  if (payload.empty()) return S_FALSE;
  LabelRef made;
  made.type = type_;
  try {
    // The name is read from the pasted label, as it may differ from the original's. An exception
    // from pasting ends here as S_FALSE instead of crossing the interface.
    made.name = Cut(std::string(target->PasteLabel(payload).name));
  } catch (const std::exception&) {
    return S_FALSE;
  }
  made.store = target;
  target->UpdateAllViews(nullptr, type_, made.name.c_str());
  return MakeLabel(made, copy);
}

HRESULT CoLabels::Next(std::uint32_t count, Variant* items, std::uint32_t* fetched) {
  if (!items) return E_POINTER;
  // Entries beyond the last label found are thus left empty.
  for (std::uint32_t i = 0; i < count; ++i) items[i] = Variant();
  const std::vector<LabelRef> listing = ListLabels(source_, type_);
  std::uint32_t filled = 0;
  // With 5 labels, position 3 and a count of 4, two items are filled, the position becomes 5 and
  // the answer is S_FALSE. The listing is remade per call, so labels added or removed in between
  // shift what follows.
  while (filled < count && position_ < listing.size()) {
    kv::com::ComPtr<Label> label;
    MakeLabel(listing[position_++], label.Put());
    items[filled++] = Variant::FromDispatch(label.Get());
  }
  if (fetched) *fetched = filled;
  return filled == count ? S_OK : S_FALSE;
}

HRESULT CoLabels::Skip(std::uint32_t count) {
  const std::size_t size = ListLabels(source_, type_).size();
  position_ += count;
  // With 5 labels and position 3, skipping 2 lands on 5 and succeeds; skipping 3 would give 6,
  // which is pulled back to 5 with S_FALSE.
  if (position_ <= size) return S_OK;
  position_ = size;
  return S_FALSE;
}

HRESULT CoLabels::Reset() {
  position_ = 0;
  return S_OK;
}

HRESULT CoLabels::Clone(kv::com::IEnumVARIANT** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  kv::com::ComPtr<Labels> copy;
  const HRESULT hr = Make(source_, type_, copy.Put());
  if (kv::com::Failed(hr)) return hr;
  // Make starts at the beginning, so the position is carried over; after that the two advance
  // separately.
  static_cast<CoLabels*>(copy.Get())->position_ = position_;
  return copy->QueryInterface(kv::com::IEnumVARIANT::iid, reinterpret_cast<void**>(out));
}

// ---- label ----------------------------------------------------------------------------------

HRESULT CoLabel::Make(const CoLabelSource& source, const LabelRef& ref, Label** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  CoLabel* label = MakeUnreferenced();
  if (!label) return kv::com::E_OUTOFMEMORY;
  // The store in ref is dropped on purpose: the label resolves its name again at each use and so
  // follows changes in the stores.
  label->name_ = ref.name;
  label->type_ = ref.type;
  label->source_ = source;
  const HRESULT hr = label->QueryInterface(Label::iid, reinterpret_cast<void**>(out));
  if (kv::com::Failed(hr)) DestroyUnreferenced(label);
  return hr;
}

LabelRef CoLabel::Resolved() const {
  LabelRef ref;
  ref.name = name_;
  ref.type = type_;
  ref.Resolve(source_);
  return ref;
}

HRESULT CoLabel::get_Application(kv::com::IDispatch** application) { return ApplicationAsDispatch(application); }

std::int32_t CoLabel::ProblemKind() const {
  if (CProblemDoc* problem = source_.Problem()) return problem->kind;
  if (CDataDoc* document = source_.DataDocument()) return document->GetKind();
  return -1;
}

namespace {
// A data document has no problem to ask, so its content is built with the default context.
ContentContext ContextOf(const CoLabelSource& source) {
  ContentContext context;
  if (CProblemDoc* problem = source.Problem()) {
    context.temperatureLink = ProblemDescriptor(problem->GetProps()).hasLinkType2;
    context.lengthFactor = LengthUnitFactorOf(problem->lengthUnit);
  }
  return context;
}
}  // namespace

HRESULT CoLabel::get_Content(kv::com::IDispatch** content) {
  if (!content) return E_POINTER;
  *content = nullptr;
  const LabelRef ref = Resolved();
  // The record is null for a name that the model uses but no store holds; the content is then
  // created without one.
  const LabelData* record = ref.store ? ref.store->FindLabel(name_.c_str(), type_) : nullptr;
  CreateLabelContent(type_, ProblemKind(), record, ContextOf(source_), content);
  return S_OK;
}

HRESULT CoLabel::put_Content(kv::com::IDispatch* content) {
  LabelRef ref = Resolved();
  LabelData* record = ref.store ? ref.store->FindLabel(name_.c_str(), type_) : nullptr;
  bool changed = false;
  if (!record) {
    // A label found nowhere is made in the data labels, never in the library.
    std::shared_ptr<DataLabels> data = source_.GetDataLabels();
    if (!data || name_.empty()) return S_FALSE;
    record = &data->GetList(type_).Add(name_.c_str());
    // Making the label is itself a change, so a null content still leaves a new label behind and
    // views are told.
    changed = true;
  }
  if (content && WriteLabelContent(type_, ProblemKind(), content, *record, ContextOf(source_))) changed = true;
  // Resolved again because a label just made had no store the first time; without this neither the
  // views nor the modified mark would be updated.
  ref = Resolved();
  if (changed && ref.store) {
    ref.store->UpdateAllViews(nullptr, type_, name_.c_str());
    ref.store->SetModified(true);
  }
  return S_OK;
}

HRESULT CoLabel::Edit(kv::com::VariantBool* changed) {
  CProblemDoc* problem = source_.Problem();
  const ProblemDescriptor descriptor = problem ? ProblemDescriptor(problem->GetProps()) : ProblemDescriptor();
  const LabelRef ref = Resolved();
  // A name without a stored label is offered for editing in the data labels.
  std::shared_ptr<DataLabels> store = ref.store ? ref.store : source_.GetDataLabels();
  if (!store) {
    if (changed) *changed = kv::com::VARIANT_FALSE;
    return S_FALSE;
  }
  const bool edited = store->EditLabel(name_.c_str(), type_, descriptor);
  // The out value is optional. Leaving the label unedited still answers S_OK, with changed set to
  // false.
  if (changed) *changed = edited ? kv::com::VARIANT_TRUE : kv::com::VARIANT_FALSE;
  if (edited) store->UpdateAllViews(nullptr, type_, name_.c_str());
  return S_OK;
}

HRESULT CoLabel::get_Type(std::int32_t* type) {
  if (!type) return E_POINTER;
  *type = 3 - type_;
  return S_OK;
}

HRESULT CoLabel::get_Document(kv::com::IDispatch** document) {
  if (!document) return E_POINTER;
  *document = nullptr;
  kv::doc::Document* holder = source_.DataDocument();
  if (CProblemDoc* problem = source_.Problem()) {
    const LabelRef ref = Resolved();
    // The stores are compared by identity to tell which linked file holds the label. A name used
    // by the model alone gets -1, opens nothing and ends in S_FALSE.
    const int slot = !ref.store                             ? -1
                     : ref.store == source_.GetDataLabels() ? kDataSlot
                                                            : kLibrarySlot;
    if (slot >= 0) holder = problem->OpenLinkedDocument(slot, problem->files[slot], true);
  }
  if (!holder) return S_FALSE;
  return kv::com::Succeeded(QueryThunkInterface(holder, IDataDoc::iid, reinterpret_cast<void**>(document))) && *document
             ? S_OK
             : S_FALSE;
}

HRESULT CoLabel::get_Name(BString* name) {
  if (!name) return E_POINTER;
  *name = BString::FromUtf8(name_);
  return S_OK;
}

HRESULT CoLabel::put_Name(const BString& name) {
  // Trimming comes before cutting, so leading blanks do not use up the 16 bytes.
  const std::string text = Cut(Trimmed(name.ToUtf8()));
  if (text.empty()) return S_FALSE;
  // Must precede the search below, where the label would find itself and be reported as taken.
  if (text == name_) return S_OK;
  const LabelRef ref = Resolved();
  if (!ref.store) return S_FALSE;
  // Just the label's own store is searched, so a data label may take a name that the library also
  // has.
  if (ref.store->GetList(type_).Find(text.c_str())) return ReportAutomationError(kErrorLabelNameTaken, Label::iid);
  ref.store->RenameLabel(name_.c_str(), text.c_str(), type_);
  // Views hear of both names, the one that vanished and the one that appeared. name_ changes last
  // because the rename and the first notice still need the old name.
  ref.store->UpdateAllViews(nullptr, type_, name_.c_str());
  ref.store->UpdateAllViews(nullptr, type_, text.c_str());
  name_ = text;
  return S_OK;
}

}  // namespace Autoplex
