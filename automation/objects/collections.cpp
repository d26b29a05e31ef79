/*
 * Implements the automation collections as live walks: a collection keeps a mode, a pointer to its
 * source and one cursor, and reads the program's current lists again at each step. NextDocument
 * and NextFrame do the stepping, and Count, Item, Next and Skip are built on them. Count and Item
 * work on a fresh cursor and put the saved one back, while Next and Skip move the shared cursor
 * that Reset rewinds. Documents are also opened, created and closed here, through the template of
 * the collection's type.
 */
#include "automation/objects/collections.h"

#include <algorithm>
#include <cctype>

#include "automation/errors/automation_errors.h"
#include "automation/objects/application_object.h"
#include "automation/objects/document_thunk.h"
#include "automation/objects/window_object.h"
#include "automation/objects/window_services.h"
#include "common/float_doc.h"
#include "platform/base/services/quiet_prompt_log.h"
#include "platform/doc/application.h"
#include "platform/doc/doc_template.h"
#include "platform/doc/frame.h"
#include "platform/doc/strings.h"
#include "platform/doc/view.h"
#include "shell/kelvane_app.h"

namespace Autoplex {

using kv::com::E_POINTER;
using kv::com::S_FALSE;
using kv::com::S_OK;
using kv::com::Variant;

namespace {

// The lambda takes unsigned char because std::tolower is undefined for most negative values, which
// non-ASCII bytes give where char is signed. Folding goes byte by byte, so in the C locale only A
// to Z change.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// A document's name matches when equal ignoring case; when exactly one side has a '.', that
// side is compared without what follows its last '.'.
bool NameMatches(std::string title, std::string wanted) {
  // Title "Beam.dat" matches "BEAM", since only the title has a dot and is cut to "Beam". Title
  // "Beam.v2.dat" does not match "Beam.v2": both have a dot, so both are compared whole.
  const bool titleDot = title.find('.') != std::string::npos;
  const bool wantedDot = wanted.find('.') != std::string::npos;
  if (titleDot && !wantedDot) title.erase(title.rfind('.'));
  if (wantedDot && !titleDot) wanted.erase(wanted.rfind('.'));
  return Lower(title) == Lower(wanted);
}

// Other stands for an index that converts to neither kind and for a name longer than kMaxItemName.
// The Item methods have no branch for it, so it ends as S_FALSE with a null item.
enum class IndexKind { Empty, Number, Name, Other };

// Sorts the Item index: numbers, names, or an empty index (reported as message 10000).
IndexKind ClassifyIndex(const Variant& index, std::int32_t* number, std::string* name) {
  if (index.Type() == kv::com::VT_EMPTY) return IndexKind::Empty;
  if (index.Type() == kv::com::VT_BSTR && index.String().Length() == 0) return IndexKind::Empty;
  Variant converted;
  // The number is tried before the name, so a text that converts to an integer selects by position
  // and is not compared with titles or captions.
  if (kv::com::Succeeded(kv::com::ChangeType(index, kv::com::VT_I4, &converted))) {
    *number = converted.I4();
    return IndexKind::Number;
  }
  if (kv::com::Succeeded(kv::com::ChangeType(index, kv::com::VT_BSTR, &converted))) {
    if (converted.String().Length() > kMaxItemName) return IndexKind::Other;
    *name = converted.String().ToUtf8();
    return IndexKind::Name;
  }
  return IndexKind::Other;
}

// Fills the enumerator's items from a walk; the filler answers false for an element without
// its interface (skipped).
template <class Take, class Fill>
HRESULT FillNext(std::uint32_t count, Variant* items, std::uint32_t* fetched, Take take, Fill fill) {
  if (!items) return E_POINTER;
  // A null fetched is accepted only when at most one item is asked for, because the return code
  // alone then tells whether it came.
  if (!fetched && count > 1) return E_POINTER;
  // The slots are emptied first, so a short result leaves no old values behind the filled ones.
  for (std::uint32_t i = 0; i < count; ++i) items[i] = Variant();
  std::uint32_t filled = 0;
  while (filled < count) {
    auto* element = take();
    if (!element) break;
    // The slot advances only when the filler succeeds. With count 3 and elements A, B, C of which
    // B has no interface, A goes to slot 0, C to slot 1, and the call ends with fetched 2 and
    // S_FALSE.
    if (fill(element, &items[filled])) ++filled;
  }
  if (fetched) *fetched = filled;
  return filled == count ? S_OK : S_FALSE;
}

}  // namespace

// Documents

HRESULT CoDocuments::MakeOfType(int typeCode, Documents** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  CoDocuments* object = MakeUnreferenced();
  if (!object) return kv::com::E_OUTOFMEMORY;
  // Without an application object mode_ stays 0 and the collection is valid but empty: Count gives
  // 0 and Open answers S_FALSE.
  if (kv::shell::CKelvaneApp* application = kv::shell::CKelvaneApp::Instance()) {
    object->mode_ = 1;
    object->kind_ = typeCode;
    object->template_ = application->TemplateForType(typeCode);
  }
  // The new object has no reference yet; a successful query gives the caller the first one. After
  // a failed query nobody holds the object, so it has to be destroyed by hand.
  const HRESULT hr = object->QueryInterface(Documents::iid, reinterpret_cast<void**>(out));
  if (kv::com::Failed(hr)) DestroyUnreferenced(object);
  return hr;
}

// Returns the document at the cursor and moves on, or null at the end without moving. The position
// is an index into the list as it is at this call, not into a snapshot.
kv::doc::Document* CoDocuments::NextDocument() {
  if (mode_ != 1 || !template_) return nullptr;
  if (cursor_.restart) {
    cursor_.restart = false;
    cursor_.position = 0;
  }
  const auto documents = template_->Documents();
  if (cursor_.position >= documents.size()) return nullptr;
  return documents[cursor_.position++];
}

// The enumerator is this same object, so two loops started on one collection share a cursor and
// the second rewinds the first. Clone is the way to walk independently.
HRESULT CoDocuments::get__NewEnum(kv::com::IUnknown** enumerator) {
  if (!enumerator) return E_POINTER;
  *enumerator = nullptr;
  Reset();
  return QueryInterface(kv::com::IEnumVARIANT::iid, reinterpret_cast<void**>(enumerator));
}

// Looks a document up by its 1-based position or by name. An empty or out-of-range index is
// reported as an automation error, while a name without a match gives S_FALSE and a null item.
HRESULT CoDocuments::get_Item(const Variant& index, IDocument** item) {
  if (!item) return E_POINTER;
  *item = nullptr;
  std::int32_t number = 0;
  std::string name;
  const IndexKind kind = ClassifyIndex(index, &number, &name);
  if (kind == IndexKind::Empty) return ReportAutomationError(ErrorIdInvalidArgument(), Documents::iid);
  // The lookup walks with the same NextDocument as an enumeration in progress, so the cursor is
  // set aside here; otherwise calling Item inside a loop would make the loop lose its place.
  const CollectionCursor saved = cursor_;
  cursor_ = CollectionCursor{};
  kv::doc::Document* found = nullptr;
  HRESULT result = S_OK;
  if (kind == IndexKind::Number) {
    std::int32_t count = 0;
    get_Count(&count);
    if (number < 1 || number > count) {
      result = ReportAutomationError(ErrorIdIndexOutOfRange(), Documents::iid);
    } else {
      // Positions count from 1: for number 3 the walk takes three steps and found is left at the
      // third document.
      for (std::int32_t i = 0; i < number; ++i) found = NextDocument();
    }
  } else if (kind == IndexKind::Name) {
    while (kv::doc::Document* document = NextDocument())
      if (NameMatches(document->GetTitle(), name)) {
        found = document;
        break;
      }
  }
  // The cursor is restored before the returns below, so a failed lookup keeps the enumeration's
  // place too.
  cursor_ = saved;
  if (kv::com::Failed(result)) return result;
  if (!found) return S_FALSE;
  return kv::com::Succeeded(QueryThunkInterface(found, IDocument::iid, reinterpret_cast<void**>(item))) ? S_OK : S_FALSE;
}

HRESULT CoDocuments::get_Count(std::int32_t* count) {
  if (!count) return E_POINTER;
  const CollectionCursor saved = cursor_;
  cursor_ = CollectionCursor{};
  std::int32_t n = 0;
  while (NextDocument()) ++n;
  cursor_ = saved;
  *count = n;
  return S_OK;
}

HRESULT CoDocuments::get_Application(IApplication** application) { return GetApplicationDispatch(application); }

// An empty path is what makes Open create a new document instead of reading a file.
HRESULT CoDocuments::Add(IDocument** document) { return Open(kv::com::BString::FromUtf8(""), document); }

// Opens a file, or creates a document when the path is empty, and answers with the document's
// primary interface. A collection without a template answers S_FALSE.
HRESULT CoDocuments::Open(const kv::com::BString& path, IDocument** document) {
  if (!document) return E_POINTER;
  *document = nullptr;
  if (mode_ != 1 || !template_) return S_FALSE;
  const std::string text = path.ToUtf8();
  // A path with an embedded null character or more than 4096 bytes of UTF-8 is turned down before
  // it reaches the file system.
  if (text.find('\0') != std::string::npos || text.size() > 4096) return S_FALSE;
  kv::doc::Application* application = kv::doc::Application::Current();
  kv::doc::Document* opened = nullptr;
  // The reason of a failed open, which the quiet program would only have logged.
  kv::base::QuietPromptLog reasons;
  {
    // No message box of the program waits for a client while it opens the file.
    const bool oldQuiet = application ? application->SetQuiet(true) : false;
    if (text.empty()) {
      opened = template_->OpenDocumentFile({}, false, true);
    } else {
      std::error_code error;
      std::filesystem::path full = std::filesystem::absolute(text, error);
      if (!error) {
        full = full.lexically_normal();
        // The path is brought to one spelling before it is compared with the open documents:
        // "/w/a/../beam.dat" becomes "/w/beam.dat", and links are resolved. canonical fails on a
        // missing file, hence the test for existence.
        if (std::filesystem::exists(full, error)) full = std::filesystem::canonical(full, error);
        kv::doc::Document* open = nullptr;
        // A file that is already open is brought to the front and its document returned, so it is
        // not loaded a second time.
        if (template_->MatchDocType(full, open) == kv::doc::DocTemplate::yesAlreadyOpen && open) {
          kv::common::CFloatDoc::ActivateFirstView(open);
          opened = open;
        } else {
          opened = template_->OpenDocumentFile(full, std::filesystem::exists(full, error), true);
        }
      }
    }
    // The earlier quiet state is put back whether or not the open succeeded, before the result is
    // looked at.
    if (application) application->SetQuiet(oldQuiet);
  }
  if (!opened) {
    if (text.empty()) return S_FALSE;
    // A file that is missing or cannot be read is a failure with the reader's own text.
    const std::string reason = reasons.Texts().empty()
                                   ? kv::doc::FrameworkText(kv::doc::kIdpFailedToOpenDoc)
                                   : reasons.Texts().back();
    return ReportAutomationErrorText(reason.c_str(), Documents::iid);
  }
  return kv::com::Succeeded(GetPrimaryInterface(opened, document)) ? S_OK : S_FALSE;
}

// Closes the documents of this type one after the other, passing each a save flag taken from
// UserControl().
HRESULT CoDocuments::CloseAll() {
  kv::doc::Document* previous = nullptr;
  for (;;) {
    // Each pass starts at the front again because closing shortens the list. With documents A, B,
    // C and a cursor kept at 1, closing A would leave B, C and the next step would pass over B.
    cursor_ = CollectionCursor{};
    kv::doc::Document* document = NextDocument();
    // Finding the same document in front again means that its Close left it open, as for a problem
    // being solved. Without this test the loop would never end.
    if (!document || document == previous) break;
    previous = document;
    kv::com::ComPtr<IDocument> object;
    if (kv::com::Failed(QueryThunkInterface(document, IDocument::iid, reinterpret_cast<void**>(object.Put())))) break;
    object->Close(UserControl() ? kv::com::VARIANT_TRUE : kv::com::VARIANT_FALSE, kv::com::BString::FromUtf8(""));
  }
  cursor_ = CollectionCursor{};
  return S_OK;
}

HRESULT CoDocuments::Next(std::uint32_t count, Variant* items, std::uint32_t* fetched) {
  return FillNext(
      count, items, fetched, [this] { return NextDocument(); },
      [](kv::doc::Document* document, Variant* item) {
        IDocument* object = nullptr;
        if (kv::com::Failed(QueryThunkInterface(document, IDocument::iid, reinterpret_cast<void**>(&object))) || !object)
          return false;
        *item = Variant::FromDispatch(object);
        // Gives back the reference obtained from the query above, once the variant has been set.
        object->Release();
        return true;
      });
}

// Counts every document passed, whereas Next does not count one whose interface cannot be had.
// Running out early gives S_FALSE and leaves the cursor at the end.
HRESULT CoDocuments::Skip(std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i)
    if (!NextDocument()) return S_FALSE;
  return S_OK;
}

HRESULT CoDocuments::Reset() {
  // Only the flag is set here; the position goes back to 0 at the next NextDocument.
  cursor_.restart = true;
  return S_OK;
}

HRESULT CoDocuments::Clone(kv::com::IEnumVARIANT** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  CoDocuments* copy = MakeUnreferenced();
  if (!copy) return S_FALSE;
  copy->mode_ = mode_;
  copy->kind_ = kind_;
  copy->template_ = template_;
  // The copy goes on from the current place, including a pending restart, and moves by itself from
  // then on.
  copy->cursor_ = cursor_;
  const HRESULT hr = copy->QueryInterface(kv::com::IEnumVARIANT::iid, reinterpret_cast<void**>(out));
  if (kv::com::Failed(hr)) {
    DestroyUnreferenced(copy);
    return S_FALSE;
  }
  return S_OK;
}

// Windows

HRESULT CoWindows::MakeOfApplication(Windows** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  CoWindows* object = MakeUnreferenced();
  if (!object) return kv::com::E_OUTOFMEMORY;
  // Mode 1 walks the main window's child frames, mode 2 the views of one document, and mode 0
  // yields nothing.
  object->mode_ = HasMainWindow() ? 1 : 0;
  const HRESULT hr = object->QueryInterface(Windows::iid, reinterpret_cast<void**>(out));
  if (kv::com::Failed(hr)) DestroyUnreferenced(object);
  return hr;
}

HRESULT CoWindows::MakeForDocument(kv::doc::Document* document, Windows** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  CoWindows* object = MakeUnreferenced();
  if (!object) return kv::com::E_OUTOFMEMORY;
  object->mode_ = 2;
  // The pointer is kept without a reference, so NextFrame must check that the document is still
  // live before using it.
  object->document_ = document;
  const HRESULT hr = object->QueryInterface(Windows::iid, reinterpret_cast<void**>(out));
  if (kv::com::Failed(hr)) DestroyUnreferenced(object);
  return hr;
}

kv::doc::Frame* CoWindows::NextFrame() {
  if (cursor_.restart) {
    cursor_.restart = false;
    cursor_.position = 0;
  }
  if (mode_ == 1) {
    const WindowServices& services = GetWindowServices();
    if (!services.childFrames) return nullptr;
    const std::vector<kv::doc::Frame*> frames = services.childFrames();
    if (cursor_.position >= frames.size()) return nullptr;
    return frames[cursor_.position++];
  }
  if (mode_ == 2) {
    // The document may have gone: its frames are then no longer found.
    if (!document_ || !IsLiveDocument(document_)) return nullptr;
    const auto views = document_->Views();
    while (cursor_.position < views.size()) {
      // The position moves on before the frame is tested, so a view without a frame is passed over
      // and does not end the walk. Views with frames F1, none, F2 give F1, then F2, and a count of
      // 2.
      kv::doc::Frame* frame = views[cursor_.position++]->GetParentFrame();
      if (frame) return frame;
    }
  }
  return nullptr;
}

HRESULT CoWindows::get__NewEnum(kv::com::IUnknown** enumerator) {
  if (!enumerator) return E_POINTER;
  *enumerator = nullptr;
  Reset();
  return QueryInterface(kv::com::IEnumVARIANT::iid, reinterpret_cast<void**>(enumerator));
}

// Works as the documents' Item does, except that a name must equal the whole caption apart from
// case; nothing after a dot is left out.
HRESULT CoWindows::get_Item(const Variant& index, Window** item) {
  if (!item) return E_POINTER;
  *item = nullptr;
  std::int32_t number = 0;
  std::string name;
  const IndexKind kind = ClassifyIndex(index, &number, &name);
  if (kind == IndexKind::Empty) return ReportAutomationError(ErrorIdInvalidArgument(), Windows::iid);
  const CollectionCursor saved = cursor_;
  cursor_ = CollectionCursor{};
  kv::doc::Frame* found = nullptr;
  HRESULT result = S_OK;
  if (kind == IndexKind::Number) {
    std::int32_t count = 0;
    get_Count(&count);
    if (number < 1 || number > count) {
      result = ReportAutomationError(ErrorIdIndexOutOfRange(), Windows::iid);
    } else {
      for (std::int32_t i = 0; i < number; ++i) found = NextFrame();
    }
  } else if (kind == IndexKind::Name) {
    const WindowServices& services = GetWindowServices();
    while (kv::doc::Frame* frame = NextFrame()) {
      const std::string caption = services.caption ? services.caption(frame) : std::string();
      if (Lower(caption) == Lower(name)) {
        found = frame;
        break;
      }
    }
  }
  cursor_ = saved;
  if (kv::com::Failed(result)) return result;
  if (!found) return S_FALSE;
  return kv::com::Succeeded(CoWindow::Make(found, item)) ? S_OK : S_FALSE;
}

HRESULT CoWindows::get_Count(std::int32_t* count) {
  if (!count) return E_POINTER;
  const CollectionCursor saved = cursor_;
  cursor_ = CollectionCursor{};
  std::int32_t n = 0;
  while (NextFrame()) ++n;
  cursor_ = saved;
  *count = n;
  return S_OK;
}

HRESULT CoWindows::get_Application(IApplication** application) { return GetApplicationDispatch(application); }

HRESULT CoWindows::Arrange(std::int32_t style) {
  const WindowServices& services = GetWindowServices();
  // A style outside 0 to 3, or a missing service or main window, is ignored and the call still
  // answers S_OK.
  if (style >= 0 && style <= 3 && services.arrange && HasMainWindow()) services.arrange(style);
  return S_OK;
}

HRESULT CoWindows::Next(std::uint32_t count, Variant* items, std::uint32_t* fetched) {
  return FillNext(
      count, items, fetched, [this] { return NextFrame(); },
      [](kv::doc::Frame* frame, Variant* item) {
        Window* object = nullptr;
        if (kv::com::Failed(CoWindow::Make(frame, &object)) || !object) return false;
        *item = Variant::FromDispatch(object);
        object->Release();
        return true;
      });
}

HRESULT CoWindows::Skip(std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i)
    if (!NextFrame()) return S_FALSE;
  return S_OK;
}

HRESULT CoWindows::Reset() {
  cursor_.restart = true;
  return S_OK;
}

HRESULT CoWindows::Clone(kv::com::IEnumVARIANT** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  CoWindows* copy = MakeUnreferenced();
  if (!copy) return S_FALSE;
  // document_ is copied as a bare pointer; the clone makes the same live check at each step.
  copy->mode_ = mode_;
  copy->document_ = document_;
  copy->cursor_ = cursor_;
  const HRESULT hr = copy->QueryInterface(kv::com::IEnumVARIANT::iid, reinterpret_cast<void**>(out));
  if (kv::com::Failed(hr)) {
    DestroyUnreferenced(copy);
    return S_FALSE;
  }
  return S_OK;
}

}  // namespace Autoplex
