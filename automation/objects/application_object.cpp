/*
 * Serves the program's single automation root object, from which clients reach documents, windows
 * and small value objects. Document collections go through GetDocumentsOfType, where a type code
 * selects the contents: 0 for problems, 1 for models, 2 to 11 for data documents and 12 for
 * circuits. A getter with nothing to return may answer S_FALSE with a null result, so a success
 * code alone does not prove that a pointer was delivered.
 */
#include "automation/objects/application_object.h"

#include <cstdio>
#include <filesystem>

#include "automation/objects/collections.h"
#include "automation/objects/document_thunk.h"
#include "automation/objects/value_objects.h"
#include "automation/objects/window_object.h"
#include "automation/objects/window_services.h"
#include "common/geometry_helpers.h"
#include "platform/base/res/resource_module.h"
#include "platform/com/remote/remote.h"
#include "platform/doc/application.h"
#include "platform/doc/doc_manager.h"
#include "platform/doc/doc_template.h"
#include "problem/document/problem_doc.h"
#include "shell/kelvane_app.h"
#include "shell/language.h"

namespace Autoplex {

using kv::com::E_INVALIDARG;
using kv::com::E_POINTER;
using kv::com::S_FALSE;
using kv::com::S_OK;

namespace {

// One flag for the whole process, shared by the free functions and the UserControl property.
bool g_userControl = false;

constexpr double kDegreesPerRadian = 57.29577951308232;

}  // namespace

bool UserControl() { return g_userControl; }
void SetUserControl(bool control) { g_userControl = control; }

// Compares addresses without touching the document, so a pointer to one already closed may be
// passed in. A new document at the same address would match, though.
bool IsLiveDocument(const kv::doc::Document* document) {
  if (!document) return false;
  for (kv::doc::Document* open : OpenDocuments())
    if (open == document) return true;
  return false;
}

// The object is never deleted, so static destruction at exit cannot remove it while references to
// it remain.
CoApplication& CoApplication::Instance() {
  static CoApplication* application = new CoApplication();  // lives for the whole process
  return *application;
}

HRESULT GetApplicationDispatch(IApplication** application) {
  if (!application) return E_POINTER;
  return CoApplication::Instance().QueryInterface(IApplication::iid, reinterpret_cast<void**>(application));
}

// Kinds 0 to 6 map to kind + 2. Kind 7 has no case and falls with unknown kinds to 11, which is
// why 8 and 9 give 9 and 10.
int DataDocumentTypeOfKind(int kind) {
  switch (kind) {
    case 0: return 2;
    case 1: return 3;
    case 2: return 4;
    case 3: return 5;
    case 4: return 6;
    case 5: return 7;
    case 6: return 8;
    case 8: return 9;
    case 9: return 10;
    default: return 11;
  }
}

HRESULT GetDocumentsOfType(int typeCode, Documents** out) {
  if (!out) return E_POINTER;
  return kv::com::Succeeded(CoDocuments::MakeOfType(typeCode, out)) ? S_OK : S_FALSE;
}

HRESULT CoApplication::get_Application(IApplication** application) {
  if (!application) return E_POINTER;
  *application = nullptr;
  return kv::com::Succeeded(GetApplicationDispatch(application)) ? S_OK : S_FALSE;
}

HRESULT CoApplication::get_Name(BString* name) {
  if (!name) return E_POINTER;
  char text[300];
  // The buffer bounds the name: a longer result is cut to 299 bytes plus the terminator.
  std::snprintf(text, sizeof text, "%s %d.%d", kv::base::LoadResString(57344).c_str(), 6, 6);
  *name = BString::FromUtf8(text);
  return S_OK;
}

HRESULT CoApplication::get_Parent(IApplication** parent) { return get_Application(parent); }

HRESULT CoApplication::Quit() {
  // No questions, nothing saved: the end-of-session close.
  if (kv::doc::Application* application = kv::doc::Application::Current()) application->CloseAllDocuments(true);
  // Documents are closed before remote clients are cut off and the lock count is forced to zero.
  // The quit service comes last, when neither should still count.
  kv::com::DisconnectAll();
  kv::com::Module::SetLockCount(0);
  const WindowServices& services = GetWindowServices();
  if (services.quit) services.quit();
  return S_OK;
}

HRESULT CoApplication::get_UserControl(VariantBool* control) {
  if (!control) return E_POINTER;
  *control = g_userControl ? kv::com::VARIANT_TRUE : kv::com::VARIANT_FALSE;
  return S_OK;
}

HRESULT CoApplication::put_UserControl(VariantBool control) {
  // Only VARIANT_TRUE (-1) sets the flag; another nonzero value such as 1 clears it.
  g_userControl = control == kv::com::VARIANT_TRUE;
  return S_OK;
}

HRESULT CoApplication::get_Path(BString* path) {
  if (!path) return E_POINTER;
  std::string folder = kv::shell::ProgramFolder().string();
  // Testing for empty first keeps back() off an empty string. The result always ends in a slash,
  // so a client can append a file name directly.
  if (folder.empty() || folder.back() != '/') folder += '/';
  *path = BString::FromUtf8(folder);
  return S_OK;
}

HRESULT CoApplication::get_MainWindow(Window** window) {
  if (!window) return E_POINTER;
  *window = nullptr;
  kv::doc::Application* application = kv::doc::Application::Current();
  kv::doc::Frame* main = application ? application->GetMainFrame() : nullptr;
  if (!main || !HasMainWindow()) return S_FALSE;
  return kv::com::Succeeded(CoWindow::Make(main, window)) ? S_OK : S_FALSE;
}

HRESULT CoApplication::get_Windows(Windows** windows) {
  if (!windows) return E_POINTER;
  *windows = nullptr;
  return kv::com::Succeeded(CoWindows::MakeOfApplication(windows)) ? S_OK : S_FALSE;
}

HRESULT CoApplication::get_CurrentDirectory(BString* folder) {
  if (!folder) return E_POINTER;
  // With an error_code the call reports failure without throwing and yields an empty path, which
  // is still answered with S_OK.
  std::error_code error;
  *folder = BString::FromUtf8(std::filesystem::current_path(error).string());
  return S_OK;
}

HRESULT CoApplication::put_CurrentDirectory(const BString& folder) {
  const std::string text = folder.ToUtf8();
  // An embedded null would end the path early at the operating system call, so a folder other than
  // the one given could be entered.
  if (text.empty() || text.find('\0') != std::string::npos) return E_INVALIDARG;
  std::error_code error;
  if (!std::filesystem::is_directory(text, error)) return E_INVALIDARG;
  // The working directory belongs to the whole process, so relative paths resolved later by other
  // code change with it.
  std::filesystem::current_path(text, error);
  return error ? E_INVALIDARG : S_OK;
}

HRESULT CoApplication::get_Problems(Documents** documents) { return GetDocumentsOfType(0, documents); }
HRESULT CoApplication::get_Models(Documents** documents) { return GetDocumentsOfType(1, documents); }
HRESULT CoApplication::get_DataDocuments(std::int32_t kind, Documents** documents) {
  return GetDocumentsOfType(DataDocumentTypeOfKind(kind), documents);
}
HRESULT CoApplication::get_Circuits(Documents** documents) { return GetDocumentsOfType(12, documents); }

HRESULT CoApplication::get_ActiveDocument(IDocument** document) {
  if (!document) return E_POINTER;
  *document = nullptr;
  // Asks for the current problem only, so without one the answer is S_FALSE even if documents of
  // other types are open.
  kv::shell::CKelvaneApp* application = kv::shell::CKelvaneApp::Instance();
  CProblemDoc* problem = application ? application->GetCurrentProblem() : nullptr;
  if (!problem) return S_FALSE;
  return GetPrimaryInterface(problem, document);
}

HRESULT CoApplication::get_ActiveWindow(Window** window) {
  if (!window) return E_POINTER;
  *window = nullptr;
  kv::com::ComPtr<Windows> windows;
  if (get_Windows(windows.Put()) != S_OK || !windows) return S_FALSE;
  std::int32_t count = 0;
  windows->get_Count(&count);
  if (count < 1) return S_FALSE;
  // Relies on the collection listing the active window first.
  return windows->get_Item(kv::com::Variant::FromI4(1), window);
}

HRESULT CoApplication::MakePoint(double x, double y, Point** point) { return CoPoint::Make(x, y, point); }

// Takes radians and converts them for the degree-based helpers: radius 2 and angle pi/2 become 90
// degrees and the point (0, 2).
HRESULT CoApplication::MakePolarPoint(double radius, double angle, Point** point) {
  const double a = angle * kDegreesPerRadian;
  return CoPoint::Make(radius * kv::common::CosDeg(a), radius * kv::common::SinDeg(a), point);
}

// Trailing spaces are stripped and exactly one is added back, so a text ending in none or in three
// comes out the same.
HRESULT CoApplication::get_Version(BString* version) {
  if (!version) return E_POINTER;
  std::string text;
  if (!kv::shell::GetProgramVersionText(text) || text.empty()) {
    *version = BString::FromUtf8("");
    return S_FALSE;
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  *version = BString::FromUtf8(text + " ");
  return S_OK;
}

HRESULT CoApplication::get_HelperCount(std::int32_t* count) {
  if (!count) return E_POINTER;
  *count = 0;
  return S_OK;
}

HRESULT CoApplication::MakeRectangle(double l, double b, double r, double t, Rectangle** rect) {
  if (!rect) return E_POINTER;
  *rect = nullptr;
  // Built in a local pointer and detached at the end, so *rect stays null when creation fails and
  // the object is not leaked.
  kv::com::ComPtr<Rectangle> made;
  const HRESULT hr = CoRectangle::Make(EmptyRectF(), made.Put());
  if (kv::com::Failed(hr)) return hr;
  made->put_Left(l);
  made->put_Bottom(b);
  made->put_Right(r);
  made->put_Top(t);
  *rect = made.Detach();
  return S_OK;
}

HRESULT CoApplication::NewRectangle(Rectangle** rect) { return CoRectangle::Make(RectF{0, 0, 0, 0}, rect); }

HRESULT CoApplication::get_Constants(Constants** constants) { return CoConstants::CreateInstance(constants); }

}  // namespace Autoplex
