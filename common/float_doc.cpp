#include "common/float_doc.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <unistd.h>

#include "platform/doc/doc_template.h"
#include "platform/doc/frame.h"
#include "platform/doc/view.h"

namespace kv::common {
namespace {

// Documents are only made on the user-interface thread.
int serialCounter = 0;

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

// A file marked read-only: no write permission bit at all (which also holds for a superuser,
// who may write anyway), or one this process may not write.
bool IsReadOnlyFile(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::file_status status = std::filesystem::status(path, error);
  if (error || !std::filesystem::exists(status)) return false;
  using std::filesystem::perms;
  const perms writable = perms::owner_write | perms::group_write | perms::others_write;
  if ((status.permissions() & writable) == perms::none) return true;
  return ::access(path.c_str(), W_OK) != 0;
}

}  // namespace

CFloatDoc::CFloatDoc(bool keepOpen) : serialNumber_(serialCounter++), keepOpen_(keepOpen) {}

CFloatDoc::~CFloatDoc() {
  if (closed_) return;
  const bool deleteWhenDone = autoDelete;
  autoDelete = false;
  closed_ = true;
  if (!keepOpen_) CloseDocument();
  autoDelete = deleteWhenDone;
}

int CFloatDoc::NextSerialNumber() { return serialCounter; }

void CFloatDoc::SetExtent(const RectF& extent) {
  extent_ = extent;
  UpdateAllViews(nullptr, 1);
}

void CFloatDoc::CloseDocument() {
  closed_ = true;
  OnCloseDocument();
}

void CFloatDoc::PrepareDestroy() {
  closed_ = true;
  if (keepOpen_) return;
  const bool deleteWhenDone = autoDelete;
  autoDelete = false;
  CloseDocument();
  autoDelete = deleteWhenDone;
}

bool CFloatDoc::IsDocumentFile(const std::filesystem::path& path, int kind) const {
  if (kind >= 0 || path.empty() || GetPathName().empty()) return false;
  return EqualIgnoringCase(path.string(), GetPathName().string());
}

void CFloatDoc::OnCloseDocument() {
  if (keepOpen_) return;
  const bool deleteWhenDone = autoDelete;
  autoDelete = false;
  if (kv::doc::DocTemplate* docTemplate = GetDocTemplate()) docTemplate->RemoveDocument(this);
  Document::OnCloseDocument();
  autoDelete = deleteWhenDone;
  closed_ = true;
  if (deleteWhenDone) delete this;
}

bool CFloatDoc::DoFileSave() {
  const std::filesystem::path path = GetPathName();
  if (!path.empty()) {
    if (IsReadOnlyFile(path)) return DoSave({}, true);
  }
  // An untitled document without the save-copy flag takes the chosen name as its path
  // (a plain Save As); with the flag it is saved as a copy and keeps having no path.
  if (path.empty()) return DoSave({}, !saveCopy_);
  return DoSave(path, !saveCopy_);
}

void CFloatDoc::ActivateFirstView(kv::doc::Document* document) {
  if (document == nullptr || document->Views().empty()) return;
  kv::doc::View* view = document->Views().front();
  kv::doc::Frame* frame = view->GetParentFrame();
  if (frame == nullptr) return;
  auto* floatDoc = dynamic_cast<CFloatDoc*>(document);
  if (floatDoc != nullptr && floatDoc->openedHidden_) {
    frame->InitialUpdateFrame(document, true);
    view->InvalidateView();
  }
  frame->ActivateFrame(true);
  view->TakeFocus();
}

CFrameList::CFrameList(kv::doc::Document* document) : document_(document) {
  if (document == nullptr) return;
  for (kv::doc::View* view : document->Views()) {
    if (kv::doc::Frame* frame = view->GetParentFrame()) {
      frames_.emplace(reinterpret_cast<std::uintptr_t>(frame), frame);
    }
  }
}

CFrameList::~CFrameList() = default;

bool CFrameList::Contains(const kv::doc::Frame* frame) const {
  return frames_.count(reinterpret_cast<std::uintptr_t>(frame)) != 0;
}

bool CFrameList::CloseAll() {
  std::weak_ptr<const void> alive;
  if (document_ != nullptr) alive = document_->LivenessToken();
  for (auto& [handle, frame] : frames_) {
    if (document_ != nullptr) {
      // Destroying a frame may close the document, which closes its remaining frames itself.
      if (alive.expired()) break;
      std::vector<kv::doc::Frame*> current = document_->Frames();
      if (std::find(current.begin(), current.end(), frame) == current.end()) continue;
      document_->PreCloseFrame(frame);
    }
    frame->DestroyFrame();
  }
  frames_.clear();
  return true;
}

}  // namespace kv::common
