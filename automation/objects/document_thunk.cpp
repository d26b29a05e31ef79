/*
 * Connects the program's documents to their automation objects and carries out the calls common to
 * them. GetThunk finds or creates the object for a document, choosing its class by the document's
 * type, and the two query functions obtain an interface from it. The CIDocumentImpl methods then
 * work on the attached document; most of them first check that one is still attached and otherwise
 * return Closed(). Close detaches the object before the document itself is closed.
 */
#include "automation/objects/document_thunk.h"

#include "automation/objects/application_object.h"
#include "automation/objects/circuit_thunk.h"
#include "automation/objects/collections.h"
#include "automation/objects/model_thunk.h"
#include "automation/objects/problem_thunk.h"
#include "automation/objects/result_thunk.h"
#include "automation/objects/window_object.h"
#include "circuit/document/circuit_doc.h"
#include "common/float_doc.h"
#include "data/documents/data_doc.h"
#include "model/document/model_doc.h"
#include "platform/doc/application.h"
#include "platform/doc/frame.h"
#include "platform/doc/view.h"
#include "problem/document/problem_doc.h"

namespace Autoplex {

using kv::com::E_POINTER;
using kv::com::S_FALSE;
using kv::com::S_OK;
using kv::com::STG_E_CANTSAVE;

namespace {

constexpr kv::doc::CommandId kRepublishActive = 32977;
constexpr kv::doc::CommandId kPrint = 57608;
constexpr kv::doc::CommandId kPrintPreview = 57609;

kv::doc::Frame* FirstFrame(kv::doc::Document* document) {
  const std::vector<kv::doc::Frame*> frames = document->Frames();
  return frames.empty() ? nullptr : frames.front();
}

// The problem whose results the document is (results documents are opened by their problem).
CProblemDoc* ProblemOfResults(kv::doc::Document* document) {
  for (kv::doc::Document* open : OpenDocuments())
    if (auto* problem = dynamic_cast<CProblemDoc*>(open))
      if (problem->GetResultsDocument() == document) return problem;
  return nullptr;
}

// The object is returned without a reference taken here; callers obtain theirs by querying it for
// an interface.
template <class Thunk>
IThunk* Make(kv::doc::Document* document, int kind) {
  Thunk* thunk = Thunk::MakeUnreferenced();
  if (!thunk) return nullptr;
  thunk->AttachDocument(document, kind);
  return thunk;
}

// Sends a framework command to the active view of the frame.
void SendToActiveView(kv::doc::Frame* frame, kv::doc::CommandId id) {
  if (kv::doc::View* view = frame->GetActiveView()) view->OnCommand(id, 0);
}

}  // namespace

// Several analysis kinds share a document kind: 1 and 7 both give 3, and 2 and 3 both give 4. No
// case gives 5, which IsDataKindCode refuses as well.
int DataDocumentKindOf(int analysisKind) {
  switch (analysisKind) {
    case 0: return 2;
    case 1: case 7: return 3;
    case 2: case 3: return 4;
    case 4: return 6;
    case 5: return 7;
    case 6: return 8;
    case 8: return 9;
    case 9: return 10;
    default: return kKindOther;
  }
}

HRESULT GetApplicationDispatchForThunk(IApplication** application) { return GetApplicationDispatch(application); }

IThunk* GetThunk(kv::doc::Document* document) {
  if (!document) return nullptr;
  // An object already linked to the document is reused, so clients asking twice reach the same
  // one. The type tests below run only for a document without such a link.
  if (auto* link = dynamic_cast<IThunk*>(document->GetAutomationLink())) return link;
  if (dynamic_cast<CProblemDoc*>(document)) return Make<CProblemThunk>(document, kKindProblem);
  if (dynamic_cast<ModelSpace::CModelDocImpl*>(document)) return Make<CModelThunk>(document, kKindModel);
  if (auto* data = dynamic_cast<CDataDoc*>(document))
    return Make<CDataDocThunk>(document, DataDocumentKindOf(data->GetKind()));
  if (dynamic_cast<CCircuitDoc*>(document)) return Make<CCircuitDocThunk>(document, kKindCircuit);
  // Asked after the type tests, because it has to walk the open documents.
  if (CProblemDoc* problem = ProblemOfResults(document)) {
    IThunk* thunk = Make<CShowDocThunk>(document, kKindOther);
    if (thunk) static_cast<CShowDocThunk*>(thunk)->SetProblem(problem);
    return thunk;
  }
  return Make<CDocumentThunk>(document, kKindOther);
}

HRESULT QueryThunkInterface(kv::doc::Document* document, const kv::com::IID& iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  IThunk* thunk = GetThunk(document);
  // A null document gives S_FALSE; a null object for a real document means that it could not be
  // allocated.
  if (!thunk) return document ? kv::com::E_OUTOFMEMORY : S_FALSE;
  return thunk->QueryThunkInterface(iid, out);
}

HRESULT GetPrimaryInterface(kv::doc::Document* document, IDocument** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  IThunk* thunk = GetThunk(document);
  if (!thunk) return document ? kv::com::E_OUTOFMEMORY : S_FALSE;
  // The object names its own primary interface, and the result is handed out as IDocument, so a
  // primary interface has to begin with IDocument's methods.
  return thunk->QueryThunkInterface(thunk->GetPrimaryIID(), reinterpret_cast<void**>(out));
}

// CIDocumentImpl

#define KV_ATTACHED() \
  if (!document_) return Closed()

HRESULT CIDocumentImpl::Name(BString* name) {
  if (!name) return E_POINTER;
  KV_ATTACHED();
  *name = BString::FromUtf8(document_->GetTitle());
  return S_OK;
}

HRESULT CIDocumentImpl::Path(BString* path) {
  if (!path) return E_POINTER;
  KV_ATTACHED();
  const std::filesystem::path full = document_->GetPathName();
  std::string folder = full.empty() ? std::string() : full.parent_path().string();
  // The folder ends in one slash: "/w/beam.dat" gives "/w/", and "/beam.dat" gives "/" with
  // nothing added. A document without a path gives an empty text.
  if (!folder.empty() && folder.back() != '/') folder += '/';
  *path = BString::FromUtf8(folder);
  return S_OK;
}

HRESULT CIDocumentImpl::FullName(BString* name) {
  if (!name) return E_POINTER;
  KV_ATTACHED();
  *name = BString::FromUtf8(document_->GetPathName().string());
  return S_OK;
}

HRESULT CIDocumentImpl::GetSaved(VariantBool* saved) {
  if (!saved) return E_POINTER;
  KV_ATTACHED();
  *saved = document_->IsModified() ? kv::com::VARIANT_FALSE : kv::com::VARIANT_TRUE;
  return S_OK;
}

HRESULT CIDocumentImpl::PutSaved(VariantBool saved) {
  KV_ATTACHED();
  // Only VARIANT_TRUE clears the modified flag; any other value sets it.
  document_->SetModifiedFlag(saved != kv::com::VARIANT_TRUE);
  return S_OK;
}

HRESULT CIDocumentImpl::Windows(Autoplex::Windows** windows) {
  if (!windows) return E_POINTER;
  *windows = nullptr;
  KV_ATTACHED();
  return kv::com::Succeeded(CoWindows::MakeForDocument(document_, windows)) ? S_OK : kv::com::E_FAIL;
}

// Answers from the stored kind, so unlike its neighbours it needs no attached document.
HRESULT CIDocumentImpl::DocumentKind(std::int32_t* kind) {
  if (!kind) return E_POINTER;
  *kind = kind_;
  return S_OK;
}

HRESULT CIDocumentImpl::Activate() {
  KV_ATTACHED();
  kv::common::CFloatDoc::ActivateFirstView(document_);
  return S_OK;
}

// Saves if asked to, then closes the document and detaches this object. The result carries the
// outcome of the save, and closing goes on either way.
HRESULT CIDocumentImpl::Close(VariantBool save, const BString& path) {
  KV_ATTACHED();
  // The steps after Detach() work through this local pointer instead of document_.
  kv::doc::Document* document = document_;
  // A problem being solved stays open: its solve worker still works on it.
  if (auto* problem = dynamic_cast<CProblemDoc*>(document); problem && problem->IsSolving())
    return ReportAutomationError(10006, IProblem::iid);
  const bool modified = document->IsModified();
  std::string target = path.ToUtf8();
  if (target.empty()) target = document->GetPathName().string();
  HRESULT result = S_OK;
  // Saving needs a change, a nonzero save flag and a target. A new document without a path, closed
  // with an empty path argument, has no target, so nothing is written and the result stays S_OK.
  if (modified && save != 0 && !target.empty()) result = document->DoSave(target, false) ? S_OK : STG_E_CANTSAVE;
  // Closing discards what was not saved: no question waits for the client.
  document->SetModifiedFlag(false);
  Detach();
  if (auto* floating = dynamic_cast<kv::common::CFloatDoc*>(document)) floating->CloseDocument();
  else document->OnCloseDocument();
  if (kv::doc::Application* application = kv::doc::Application::Current())
    if (kv::doc::Frame* main = application->GetMainFrame()) application->PostCommand(main, kRepublishActive);
  return result;
}

HRESULT CIDocumentImpl::NewWindow(Window** window) {
  if (!window) return E_POINTER;
  *window = nullptr;
  KV_ATTACHED();
  // The document's first frame, if it has one, is activated and passed to the service as the
  // starting point. Without the service, or when it makes no frame, the answer is S_FALSE and a
  // null window.
  kv::doc::Frame* frame = FirstFrame(document_);
  if (frame) frame->ActivateFrame(true);
  const WindowServices& services = GetWindowServices();
  kv::doc::Frame* created = services.newWindow ? services.newWindow(document_, frame) : nullptr;
  if (!created) return S_FALSE;
  return CoWindow::Make(created, window);
}

HRESULT CIDocumentImpl::PrintOut() {
  KV_ATTACHED();
  kv::doc::Frame* frame = FirstFrame(document_);
  if (!frame) return S_FALSE;
  // S_OK says that a frame was found; if it has no active view, no command is sent.
  SendToActiveView(frame, kPrint);
  return S_OK;
}

HRESULT CIDocumentImpl::PrintPreview() {
  KV_ATTACHED();
  kv::doc::Frame* frame = FirstFrame(document_);
  if (!frame) return S_FALSE;
  SendToActiveView(frame, kPrintPreview);
  return S_OK;
}

HRESULT CIDocumentImpl::Save() {
  KV_ATTACHED();
  // A document never given a path passes an empty text, which SaveAs answers with STG_E_CANTSAVE.
  return SaveAs(BString::FromUtf8(document_->GetPathName().string()));
}

HRESULT CIDocumentImpl::SaveAs(const BString& path) {
  KV_ATTACHED();
  const std::string text = path.ToUtf8();
  if (text.empty() || text.find('\0') != std::string::npos) return STG_E_CANTSAVE;
  std::error_code error;
  std::filesystem::path target = std::filesystem::absolute(text, error);
  if (error) return STG_E_CANTSAVE;
  target = target.lexically_normal();
  // A target must name a file: "/w/out/" has no file name after its last slash, and "/w/out" is
  // refused when it is an existing folder.
  if (!target.has_filename() || std::filesystem::is_directory(target, error)) return STG_E_CANTSAVE;
  return document_->DoSave(target, true) ? S_OK : STG_E_CANTSAVE;
}

#undef KV_ATTACHED

}  // namespace Autoplex
