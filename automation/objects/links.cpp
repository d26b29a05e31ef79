/*
 * Gives automation clients a problem's links as a collection that is its own enumerator, and as
 * single link objects. The collection keeps no list: its members read the problem's link array
 * anew on each call, reaching it through the thunk. A link object instead works on its own copy of
 * a record and sends changes back through the problem's AddLink. Item and Remove both select
 * through Find, so they accept the same indices. A successful add, removal or write-back ends in
 * LinksChanged.
 */
#include "automation/objects/links.h"

#include <algorithm>
#include <cctype>

#include "automation/errors/automation_errors.h"
#include "automation/objects/application_object.h"
#include "automation/objects/problem_thunk.h"
#include "problem/document/problem_doc.h"

namespace Autoplex {

using kv::com::E_POINTER;
using kv::com::S_FALSE;
using kv::com::S_OK;
using kv::com::Variant;

namespace {

// Reported by AddAtTime when the problem does not allow the requested link type, before anything
// is stored.
inline constexpr std::int32_t kErrorLinkTypeRefused = 20004;

// The sizes are compared first because std::equal reads as many characters of b as a has. The
// casts keep bytes above 127, which UTF-8 text contains, from reaching tolower as negative values.
bool SameTextIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// After a change of the links: modified, the derived flags again, the views told.
void LinksChanged(CProblemDoc& problem) {
  problem.SetModifiedFlag(true);
  // Recomputed before the views are told, so a view that redraws from these flags sees the state
  // after the change.
  problem.UpdateSolveFlags();
  problem.UpdateAllViews(nullptr, 0);
}

// Shared by both classes. It hands out another interface of the existing thunk instead of a new
// object, and a missing thunk counts as a closed document.
HRESULT ProblemInterface(CProblemThunk* thunk, IProblem** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!thunk || !thunk->Problem()) return ReportAutomationError(kErrorDocumentClosed, IProblem::iid);
  return thunk->QueryThunkInterface(IProblem::iid, reinterpret_cast<void**>(out));
}

}  // namespace

// ---- Links ----------------------------------------------------------------------------------

HRESULT CoLinks::Make(CProblemThunk* problem, Links** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // The new object has no reference yet. QueryInterface below takes the first one for the caller;
  // if it fails, no Release will ever come, so the object must be destroyed by hand.
  CoLinks* links = MakeUnreferenced();
  if (!links) return kv::com::E_OUTOFMEMORY;
  links->problem_ = problem;
  // This reference keeps the thunk alive, and so the plain pointer beside it usable, even after
  // the document has closed.
  links->problemRef_ = kv::com::ComPtr<IProblem>(static_cast<IProblem*>(problem));
  const HRESULT hr = links->QueryInterface(Links::iid, reinterpret_cast<void**>(out));
  if (kv::com::Failed(hr)) DestroyUnreferenced(links);
  return hr;
}

// Asked anew on each call, since the document can close while this object lives on. Callers must
// handle null.
CProblemDoc* CoLinks::Problem() const { return problem_ ? problem_->Problem() : nullptr; }

// Declares p in the calling method and returns from that method when the document is closed, so
// out parameters have to be cleared before it is used.
#define KV_LINKS_PROBLEM(p)   \
  CProblemDoc* p = Problem(); \
  if (!p) return ReportAutomationError(kErrorDocumentClosed, Links::iid)

HRESULT CoLinks::get__NewEnum(kv::com::IUnknown** enumerator) {
  if (!enumerator) return E_POINTER;
  *enumerator = nullptr;
  // The enumerator is this same object, so asking for one rewinds the cursor that all holders of
  // the collection share. Clone gives a separate position.
  Reset();
  return QueryInterface(kv::com::IEnumVARIANT::iid, reinterpret_cast<void**>(enumerator));
}

// Callers must pass valid pointers for both outputs. A number is tried before a name, so text that
// converts to a number selects by position.
HRESULT CoLinks::Find(const Variant& index, Link** item, int* found) {
  *item = nullptr;
  *found = -1;
  KV_LINKS_PROBLEM(p);
  if (index.IsEmpty() || (index.Type() == kv::com::VT_BSTR && index.String().Length() == 0))
    return ReportAutomationError(ErrorIdInvalidArgument(), Links::iid);
  Variant converted;
  if (kv::com::Succeeded(kv::com::ChangeType(index, kv::com::VT_I4, &converted))) {
    const std::int32_t n = converted.I4();
    // Clients count from 1: with three links, 1 to 3 become 0 to 2, while 0 and 4 are reported as
    // errors.
    if (n < 1 || n > p->linkCount) return ReportAutomationError(ErrorIdIndexOutOfRange(), Links::iid);
    *found = n - 1;
  } else if (kv::com::Succeeded(kv::com::ChangeType(index, kv::com::VT_BSTR, &converted))) {
    // A link is named by its type: the first link of the type of that name.
    const std::string name = converted.String().ToUtf8();
    for (int i = 0; i < p->linkCount && *found < 0; ++i)
      if (SameTextIgnoringCase(LinkTypeName(LinkTypeOf(p->links[static_cast<std::size_t>(i)])), name)) *found = i;
    // An unknown name is an ordinary miss, not an error as an out-of-range number is: S_FALSE,
    // with the item still null.
    if (*found < 0) return S_FALSE;
  } else {
    return S_FALSE;
  }
  const HRESULT hr = CoLink::Make(problem_, p->links[static_cast<std::size_t>(*found)], item);
  return kv::com::Succeeded(hr) && *item ? S_OK : S_FALSE;
}

HRESULT CoLinks::get_Item(const Variant& index, Link** item) {
  if (!item) return E_POINTER;
  int found = -1;
  return Find(index, item, &found);
}

HRESULT CoLinks::get_Count(std::int32_t* count) {
  if (!count) return E_POINTER;
  *count = 0;
  KV_LINKS_PROBLEM(p);
  *count = p->linkCount;
  return S_OK;
}

HRESULT CoLinks::get_Application(IApplication** application) { return GetApplicationDispatch(application); }

HRESULT CoLinks::get_Problem(IProblem** problem) { return ProblemInterface(problem_, problem); }

HRESULT CoLinks::get_LinksAllowed(VariantBool* allowed) {
  if (!allowed) return E_POINTER;
  *allowed = kv::com::VARIANT_FALSE;
  // The answer depends on the problem's kind alone. Whether a particular link type is accepted is
  // decided in AddAtTime.
  KV_LINKS_PROBLEM(p);
  *allowed = p->kind == 2 || p->kind == 4 ? kv::com::VARIANT_TRUE : kv::com::VARIANT_FALSE;
  return S_OK;
}

HRESULT CoLinks::Add(std::int32_t linkType, const BString& path, Link** link) {
  // The -1 is a time no client can set through put_Time; get_Time shows such a value as 0.
  return AddAtTime(linkType, path, -1, link);
}

HRESULT CoLinks::AddAtTime(std::int32_t linkType, const BString& path, double time, Link** link) {
  if (!link) return E_POINTER;
  *link = nullptr;
  KV_LINKS_PROBLEM(p);
  const std::string file = path.ToUtf8();
  if (file.empty()) return S_FALSE;
  if (!p->IsLinkTypeAllowed(linkType)) return ReportAutomationError(kErrorLinkTypeRefused, Links::iid);
  // A name that does not fit the stored field would name another file: refused, never cut.
  if (file.size() > kMaxStoredName) return S_FALSE;
  std::string error;
  // The time is narrowed to float here, so 0.1 becomes about 0.1000000015. A negative result means
  // nothing was added and the error text says why; otherwise it is the index of the stored record.
  const int stored = p->AddLink(linkType, file, &error, static_cast<float>(time), 0);
  if (stored < 0) return ReportAutomationErrorText(error.c_str(), Links::iid);
  // The link object is built from the record in the problem, not from the arguments, so it shows
  // what was really stored.
  CoLink::Make(problem_, p->links[static_cast<std::size_t>(stored)], link);
  LinksChanged(*p);
  return S_OK;
}

HRESULT CoLinks::Remove(const Variant& index) {
  kv::com::ComPtr<Link> found;
  int at = -1;
  const HRESULT hr = Find(index, found.Put(), &at);
  // Errors such as an index out of range go back unchanged; a name that matches nothing gives
  // S_FALSE and the links stay as they are.
  if (hr != S_OK || at < 0) return kv::com::Failed(hr) ? hr : S_FALSE;
  // Needs no test for null: Find returns S_OK only when the document is open.
  CProblemDoc* p = Problem();
  p->RemoveLink(at);
  LinksChanged(*p);
  return S_OK;
}

// With five links, the cursor at 3 and a count of 4, two items are filled, fetched is 2 and the
// result is S_FALSE. A closed document yields no items.
HRESULT CoLinks::Next(std::uint32_t count, Variant* items, std::uint32_t* fetched) {
  if (!items) return E_POINTER;
  // All slots are emptied first, so those past the fetched number hold an empty Variant.
  for (std::uint32_t i = 0; i < count; ++i) items[i] = Variant();
  std::uint32_t filled = 0;
  CProblemDoc* p = Problem();
  // Reset only raises a flag; the position goes back to the first link at the next Next or Skip.
  if (cursor_.restart) {
    cursor_.restart = false;
    cursor_.position = 0;
  }
  while (p && filled < count && cursor_.position < static_cast<std::size_t>(p->linkCount)) {
    kv::com::ComPtr<Link> link;
    // The cursor advances even when a link object cannot be made, so that link is passed over and
    // the loop cannot stick on it.
    if (kv::com::Succeeded(CoLink::Make(problem_, p->links[cursor_.position++], link.Put())) && link)
      items[filled++] = Variant::FromDispatch(link.Get());
  }
  if (fetched) *fetched = filled;
  return filled == count ? S_OK : S_FALSE;
}

HRESULT CoLinks::Skip(std::uint32_t count) {
  if (cursor_.restart) {
    cursor_.restart = false;
    cursor_.position = 0;
  }
  // The position may move past the end and stays there. With four links and the cursor at 1,
  // skipping 3 gives S_OK and skipping 4 gives S_FALSE; Next finds nothing after either.
  cursor_.position += count;
  CProblemDoc* p = Problem();
  return p && cursor_.position <= static_cast<std::size_t>(p->linkCount) ? S_OK : S_FALSE;
}

HRESULT CoLinks::Reset() {
  cursor_.restart = true;
  return S_OK;
}

HRESULT CoLinks::Clone(kv::com::IEnumVARIANT** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  kv::com::ComPtr<Links> copy;
  if (kv::com::Failed(Make(problem_, copy.Put()))) return S_FALSE;
  // The cast holds because Make creates only CoLinks objects. The whole cursor is copied,
  // including a rewind still pending.
  static_cast<CoLinks*>(copy.Get())->cursor_ = cursor_;
  return kv::com::Succeeded(copy->QueryInterface(kv::com::IEnumVARIANT::iid, reinterpret_cast<void**>(out)))
             ? S_OK
             : S_FALSE;
}

// ---- Link -----------------------------------------------------------------------------------

HRESULT CoLink::Make(CProblemThunk* problem, const ::ProblemLink& record, Link** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  CoLink* link = MakeUnreferenced();
  if (!link) return kv::com::E_OUTOFMEMORY;
  link->problem_ = problem;
  link->problemRef_ = kv::com::ComPtr<IProblem>(static_cast<IProblem*>(problem));
  // From here the copy is on its own: later changes to the problem's array do not show in it, and
  // removing the link there does not invalidate it.
  link->record_ = record;
  const HRESULT hr = link->QueryInterface(Link::iid, reinterpret_cast<void**>(out));
  if (kv::com::Failed(hr)) DestroyUnreferenced(link);
  return hr;
}

#define KV_LINK_PROBLEM(p)                                  \
  CProblemDoc* p = problem_ ? problem_->Problem() : nullptr; \
  if (!p) return ReportAutomationError(kErrorDocumentClosed, Link::iid)

HRESULT CoLink::get_Application(IApplication** application) { return GetApplicationDispatch(application); }

// Served from the copy, as the other record getters are, so it still answers after the document
// has closed.
HRESULT CoLink::get_Name(BString* path) {
  if (!path) return E_POINTER;
  *path = BString::FromUtf8(record_.file);
  return S_OK;
}

HRESULT CoLink::put_Name(const BString& path) {
  const std::string file = path.ToUtf8();
  if (file.empty() || file.size() > kMaxStoredName) return S_FALSE;
  KV_LINK_PROBLEM(p);
  if (!SameTextIgnoringCase(file, record_.file)) p->SetModifiedFlag(true);
  record_.file = file;
  return WriteBack(*p);
}

HRESULT CoLink::get_Problem(IProblem** problem) { return ProblemInterface(problem_, problem); }

HRESULT CoLink::get_LinkType(std::int32_t* type) {
  if (!type) return E_POINTER;
  *type = LinkTypeOf(record_);
  return S_OK;
}

HRESULT CoLink::get_SourceKind(std::int32_t* kind) {
  if (!kind) return E_POINTER;
  *kind = record_.linkedKind;
  return S_OK;
}

HRESULT CoLink::get_Time(double* time) {
  // A negative time, such as the one Add passes, is shown as 0.
  if (!time) return E_POINTER;
  *time = record_.time > 0 ? record_.time : 0;
  return S_OK;
}

HRESULT CoLink::put_Time(double time) {
  // Written as a negated comparison so that NaN is refused together with negative times.
  if (!(time >= 0)) return S_FALSE;
  KV_LINK_PROBLEM(p);
  // Compared as float because the record holds a float: setting 0.1 again equals the stored value,
  // whereas the double 0.1 would not.
  if (static_cast<float>(time) != record_.time) p->SetModifiedFlag(true);
  record_.time = static_cast<float>(time);
  return WriteBack(*p);
}

HRESULT CoLink::get_Layer(std::int32_t* value) {
  if (!value) return E_POINTER;
  *value = record_.option;
  return S_OK;
}

HRESULT CoLink::put_Layer(std::int32_t value) {
  // An unchanged value returns before the document is looked up, so it succeeds even on a closed
  // problem and writes nothing back.
  if (value == record_.option) return S_OK;
  KV_LINK_PROBLEM(p);
  p->SetModifiedFlag(true);
  record_.option = value;
  return WriteBack(*p);
}

// Passes the copy's type, file, time and option to AddLink. If the problem refuses them, its text
// becomes the error and the views are not told.
HRESULT CoLink::WriteBack(CProblemDoc& problem) {
  std::string error;
  if (problem.AddLink(LinkTypeOf(record_), record_.file, &error, record_.time, record_.option) < 0)
    return ReportAutomationErrorText(error.c_str(), Link::iid);
  LinksChanged(problem);
  return S_OK;
}

}  // namespace Autoplex
