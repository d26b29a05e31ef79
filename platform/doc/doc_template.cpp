/*
 * Makes, tracks and closes the documents of one kind. Opening runs in a fixed order: create the
 * document and list it, create its frame and views, fill the document from the file or as new,
 * then give the frame its first update. The list holds raw pointers and is kept in step with each
 * document's template_, through which a dying document removes itself. Calls into documents and
 * frames can destroy either, so liveness tokens are taken beforehand and tested afterwards.
 */
#include "platform/doc/doc_template.h"

#include <algorithm>
#include <memory>

#include "platform/base/services/trace.h"
#include "platform/doc/document.h"
#include "platform/doc/frame.h"
#include "platform/doc/host.h"
#include "platform/doc/runtime_class.h"
#include "platform/doc/strings.h"
#include "platform/doc/view.h"

namespace kv::doc {
namespace {

// Makes the path absolute and folds dots by text alone, so /a/./b/../c becomes /a/c but symbolic
// links are not resolved. The form must stay the same as the one Document::SetPathName stores,
// since MatchDocType compares the two with ==.
std::filesystem::path Normal(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return (error ? path : absolute).lexically_normal();
}

}  // namespace

DocTemplate::DocTemplate(unsigned resourceId, std::string documentClass, std::string frameClass,
                         std::string viewClass)
    : resourceId_(resourceId),
      documentClass_(std::move(documentClass)),
      frameClass_(std::move(frameClass)),
      viewClass_(std::move(viewClass)) {}

DocTemplate::~DocTemplate() {
  // The list is emptied and template_ cleared before the delete, so that ~Document does not call
  // back into RemoveDocument on a template that is going away.
  std::vector<Document*> documents = documents_;
  documents_.clear();
  for (Document* document : documents) {
    document->template_ = nullptr;
    if (document->autoDelete) delete document;
  }
}

const std::string& DocTemplate::DocStrings() const {
  if (!docStrings_) docStrings_ = FrameworkText(resourceId_);
  return *docStrings_;
}

void DocTemplate::SetDocStrings(std::string text) { docStrings_ = std::move(text); }

bool DocTemplate::GetDocString(std::string& text, DocStringIndex index) const {
  text.clear();
  const std::string& all = DocStrings();
  std::size_t begin = 0;
  // Each round skips one newline. In "A\nB\nC" index 2 moves begin from 0 to 2 to 4 and yields C,
  // while index 3 finds no further newline and returns false.
  for (int field = 0; field < index; ++field) {
    std::size_t newline = all.find('\n', begin);
    if (newline == std::string::npos) return false;
    begin = newline + 1;
  }
  std::size_t end = all.find('\n', begin);
  text = all.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
  return !text.empty();
}

std::string DocTemplate::DocString(DocStringIndex index) const {
  std::string text;
  GetDocString(text, index);
  return text;
}

std::vector<std::string> DocTemplate::Extensions() const {
  std::vector<std::string> result;
  std::string all = DocString(filterExt);
  std::size_t begin = 0;
  // With *.pbm;pbx the parts become .pbm and .pbx. A trailing semicolon leaves begin equal to the
  // size, which is still a valid start for substr and gives an empty part that is dropped.
  while (begin <= all.size()) {
    std::size_t end = all.find(';', begin);
    std::string part = all.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    if (!part.empty() && part.front() == '*') part.erase(0, 1);
    if (!part.empty() && part.front() != '.') part.insert(part.begin(), '.');
    if (part.size() > 1) result.push_back(part);
    if (end == std::string::npos) break;
    begin = end + 1;
  }
  return result;
}

void DocTemplate::AddDocument(Document* document) {
  if (document == nullptr || document->template_ == this) return;
  // Leaving the old template comes first because RemoveDocument sets template_ to null, which
  // would undo the assignment below.
  if (document->template_ != nullptr) document->template_->RemoveDocument(document);
  documents_.push_back(document);
  document->template_ = this;
}

void DocTemplate::RemoveDocument(Document* document) {
  auto found = std::find(documents_.begin(), documents_.end(), document);
  if (found == documents_.end()) return;
  documents_.erase(found);
  document->template_ = nullptr;
}

Document* DocTemplate::CreateNewDocument() {
  const RuntimeClass* runtimeClass = RuntimeClass::Find(documentClass_);
  if (runtimeClass == nullptr) {
    kv::base::TraceLine("template " + std::to_string(resourceId_) + ": no document class " + documentClass_);
    return nullptr;
  }
  CommandTarget* object = runtimeClass->CreateObject();
  Document* document = dynamic_cast<Document*>(object);
  if (document == nullptr) {
    delete object;
    kv::base::TraceLine("template " + std::to_string(resourceId_) + ": " + documentClass_ + " is not a document");
    return nullptr;
  }
  AddDocument(document);
  return document;
}

Frame* DocTemplate::CreateNewFrame(Document* document, Frame* frameToCopy) {
  if (frameClass_.empty()) return nullptr;
  const RuntimeClass* runtimeClass = RuntimeClass::Find(frameClass_);
  if (runtimeClass == nullptr) {
    kv::base::TraceLine("template " + std::to_string(resourceId_) + ": no frame class " + frameClass_);
    return nullptr;
  }
  CommandTarget* object = runtimeClass->CreateObject();
  Frame* frame = dynamic_cast<Frame*>(object);
  if (frame == nullptr) {
    delete object;
    kv::base::TraceLine("template " + std::to_string(resourceId_) + ": " + frameClass_ + " is not a frame");
    return nullptr;
  }
  CreateContext context;
  context.document = document;
  context.docTemplate = this;
  // An unregistered view class is passed on as null, just like an empty one, and is not traced
  // here.
  context.viewClass = viewClass_.empty() ? nullptr : RuntimeClass::Find(viewClass_);
  context.frameToCopy = frameToCopy;
  context.lastView = frameToCopy != nullptr ? frameToCopy->GetActiveView() : nullptr;
  if (!frame->Create(context)) {
    // The frame cleans up what it made; a frame that failed to create is not used again.
    frame->DestroyFrame();
    return nullptr;
  }
  return frame;
}

void DocTemplate::InitialUpdateFrame(Frame* frame, Document* document, bool makeVisible) {
  if (frame != nullptr) frame->InitialUpdateFrame(document, makeVisible);
}

DocTemplate::Confidence DocTemplate::MatchDocType(const std::filesystem::path& path, Document*& matched) {
  matched = nullptr;
  // An open document wins over an extension match. Untitled documents have an empty path and are
  // passed over.
  const std::filesystem::path normal = Normal(path);
  for (Document* document : documents_) {
    if (!document->GetPathName().empty() && document->GetPathName() == normal) {
      matched = document;
      return yesAlreadyOpen;
    }
  }
  // extension() keeps the dot and takes the last suffix only: a.tar.gz gives .gz. Entries from
  // Extensions carry a dot as well, so the two compare directly.
  const std::string extension = path.extension().string();
  if (!extension.empty()) {
    for (const std::string& own : Extensions()) {
      // Extensions compare without regard to ASCII case, as the file types are registered.
      if (own.size() == extension.size() &&
          std::equal(own.begin(), own.end(), extension.begin(), [](char a, char b) {
            auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
            return lower(a) == lower(b);
          })) {
        return yesAttemptNative;
      }
    }
  }
  return maybeAttemptForeign;
}

void DocTemplate::SetDefaultTitle(Document* document) {
  if (document == nullptr) return;
  std::string name;
  if (GetDocString(name, docName)) {
    // The counter is read, not raised: with a count of 2 and the name Doc the title is Doc3, and
    // Doc3 is used again if OnNewDocument then fails.
    document->SetTitle(name + std::to_string(untitledCount_ + 1));
  } else {
    document->SetTitle(FrameworkText(kIdsUntitled));
  }
}

Document* DocTemplate::OpenDocumentFile(const std::filesystem::path& path, bool addToRecentFiles,
                                        bool makeVisible) {
  Document* document = CreateNewDocument();
  if (document == nullptr) {
    ReportFailure(FrameworkText(kIdpFailedToCreateDoc), kIdpFailedToCreateDoc);
    return nullptr;
  }
  std::weak_ptr<const void> documentAlive = document->LivenessToken();
  // A frame that fails in Create is destroyed, its view leaves the document, and OnChangedViewList
  // would close a document without views while autoDelete is set.
  const bool autoDelete = document->autoDelete;
  document->autoDelete = false;  // a failed frame must not delete the document under us
  Frame* frame = CreateNewFrame(document, nullptr);
  document->autoDelete = autoDelete;
  if (frame == nullptr && !frameClass_.empty()) {
    ReportFailure(FrameworkText(kIdpFailedToCreateDoc), kIdpFailedToCreateDoc);
    delete document;
    return nullptr;
  }
  std::weak_ptr<const void> frameAlive = frame != nullptr ? frame->LivenessToken() : std::weak_ptr<const void>();

  // Undo a failed new or open: destroy the frame (which closes an auto-deleting document that
  // loses its last view), then close what is left.
  auto fail = [&]() -> Document* {
    if (frame != nullptr && !frameAlive.expired()) frame->DestroyFrame();
    if (!documentAlive.expired()) {
      if (document->autoDelete) {
        document->OnCloseDocument();
      } else {
        delete document;  // made here, so no one else holds it
      }
    }
    return nullptr;
  };

  if (path.empty()) {
    SetDefaultTitle(document);
    if (!makeVisible) document->embedded = true;
    if (!document->OnNewDocument()) {
      kv::base::TraceLine("template " + std::to_string(resourceId_) + ": new document failed");
      return fail();
    }
    ++untitledCount_;
  } else {
    bool opened;
    {
      WaitCursor wait;
      if (!makeVisible) document->embedded = true;
      opened = document->OnOpenDocument(path);
    }
    if (!opened) return fail();
    if (documentAlive.expired()) return nullptr;
    // The path is set only after a successful load, so a file that failed to open does not reach
    // the recent files list.
    document->SetPathName(path, addToRecentFiles);
  }
  if (documentAlive.expired()) return nullptr;
  // The views exist since before the load, so their first update has to wait until the data is in
  // place.
  if (frame != nullptr && !frameAlive.expired()) InitialUpdateFrame(frame, document, makeVisible);
  return document;
}

void DocTemplate::CloseAllDocuments(bool endSession) {
  // A copy with tokens is walked because each close can take documents out of documents_, and
  // closing one may destroy another further on.
  std::vector<std::pair<Document*, std::weak_ptr<const void>>> documents;
  for (Document* document : documents_) documents.emplace_back(document, document->LivenessToken());
  for (auto& [document, alive] : documents) {
    if (alive.expired()) continue;
    if (endSession) {
      // The session ends: views are let go, frames stay until the process ends.
      std::vector<View*> views(document->Views().begin(), document->Views().end());
      // Without this, removing the last view of an auto-deleting document would close and delete
      // it inside the loop, and the call below would use a dead pointer. With no views left,
      // OnCloseDocument finds no frames to destroy.
      const bool autoDelete = document->autoDelete;
      document->autoDelete = false;
      for (View* view : views) document->RemoveView(view);
      document->autoDelete = autoDelete;
    }
    document->OnCloseDocument();
  }
}

// Stops at the first refusal; documents saved before it stay saved and none is closed.
// CloseAllDocuments does not ask, so this has to run first where changes matter.
bool DocTemplate::SaveAllModified() {
  std::vector<std::pair<Document*, std::weak_ptr<const void>>> documents;
  for (Document* document : documents_) documents.emplace_back(document, document->LivenessToken());
  for (auto& [document, alive] : documents) {
    if (alive.expired()) continue;
    if (!document->SaveModified()) return false;
  }
  return true;
}

}  // namespace kv::doc
