/*
 * Takes a document through new, load, save and close, and keeps its views and their frames
 * informed. Data passes through Serialize in both directions. AddView and RemoveView end in
 * OnChangedViewList, which either renumbers the frames or, when an auto-deleting document has lost
 * its last view, closes it. Removing a view can therefore delete the document, and callers must
 * not touch it afterwards unless autoDelete is off or a liveness token shows it is still there.
 */
#include "platform/doc/document.h"

#include <algorithm>
#include <exception>
#include <unistd.h>

#include "platform/base/io/archive.h"
#include "platform/base/io/atomic_file.h"
#include "platform/base/io/file.h"
#include "platform/base/services/prompt.h"
#include "platform/base/services/trace.h"
#include "platform/doc/application.h"
#include "platform/doc/doc_template.h"
#include "platform/doc/frame.h"
#include "platform/doc/host.h"
#include "platform/doc/strings.h"
#include "platform/doc/view.h"

namespace kv::doc {
namespace {

std::filesystem::path FullPath(const std::filesystem::path& path) {
  // Empty means no path yet and must stay empty. Other paths get the absolute, folded form that
  // DocTemplate::MatchDocType compares against.
  if (path.empty()) return path;
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return (error ? path : absolute).lexically_normal();
}

// A read failure says what the file should have been: the kind of the document's template.
std::string WithExpectedKind(const Document& document, std::string text) {
  std::string kind;
  if (DocTemplate* docTemplate = document.GetDocTemplate(); docTemplate != nullptr &&
                                                          docTemplate->GetDocString(kind, DocTemplate::filterName))
    text += "\nExpected a file of this kind: " + kind + ".";
  return text;
}

}  // namespace

Document::Document() = default;

Document::~Document() {
  // The link is cleared before it is told, so the callback finds the document already unlinked.
  if (AutomationLink* link = automationLink_) {
    automationLink_ = nullptr;
    link->DocumentDestroyed(*this);
  }
  // The back pointers are cleared directly. RemoveView would end in OnChangedViewList, which would
  // close and delete an auto-deleting document a second time.
  for (View* view : views_) view->document_ = nullptr;
  views_.clear();
  if (template_ != nullptr) template_->RemoveDocument(this);
}

const CommandMap& Document::GetCommandMap() const {
  static const CommandMap map = CommandMap::Extend<Document>(CommandTarget::GetCommandMap())
                                    .On(cmd::FileClose, &Document::OnFileClose)
                                    .On(cmd::FileSave, &Document::OnFileSave)
                                    .On(cmd::FileSaveAs, &Document::OnFileSaveAs);
  return map;
}

bool Document::OnNewDocument() {
  DeleteContents();
  path_.clear();
  SetModifiedFlag(false);
  return true;
}

bool Document::OnOpenDocument(const std::filesystem::path& path) {
  kv::base::File file;
  kv::base::FileException openError;
  // The file is opened before anything is emptied, so a file that cannot be opened leaves the
  // present contents as they are.
  if (!file.Open(path, kv::base::File::modeRead | kv::base::File::shareDenyWrite, &openError)) {
    ReportFailure(openError.GetErrorMessage(), kIdpFailedToOpenDoc);
    return false;
  }
  DeleteContents();
  SetModifiedFlag(true);  // dirty while loading
  try {
    WaitCursor wait;
    kv::base::Archive archive(file, kv::base::Archive::load);
    Serialize(archive);
    file.Close();
  } catch (const kv::base::FileException& error) {
    file.Abort();
    // Half-read data is dropped before the report, so the document is already empty while the
    // failure is shown.
    DeleteContents();
    ReportFailure(WithExpectedKind(*this, error.GetErrorMessage()), kIdpFailedToOpenDoc);
    return false;
  } catch (const kv::base::ArchiveException& error) {
    file.Abort();
    DeleteContents();
    ReportFailure(WithExpectedKind(*this, error.GetErrorMessage()), kIdpFailedToOpenDoc);
    return false;
  } catch (const std::exception& error) {
    // A reader's own failure (memory for a corrupt count, a range error): the open fails
    // with the framework's text instead of escaping to the caller.
    file.Abort();
    DeleteContents();
    kv::base::TraceLine("open failed: " + path.string() + ": " + error.what());
    ReportFailure(WithExpectedKind(*this, path.string() + ": " + FrameworkText(kIdpFailedToOpenDoc)),
                  kIdpFailedToOpenDoc);
    return false;
  }
  SetModifiedFlag(false);
  return true;
}

bool Document::OnSaveDocument(const std::filesystem::path& path) {
  std::vector<std::uint8_t> bytes;
  try {
    WaitCursor wait;
    kv::base::MemFile memory;
    memory.SetFilePath(path);
    kv::base::Archive archive(memory, kv::base::Archive::store);
    Serialize(archive);
    // Flushed before Detach so that bytes still held by the archive are in the buffer that gets
    // written.
    archive.Flush();
    bytes = memory.Detach();
  } catch (const kv::base::FileException& error) {
    ReportFailure(error.GetErrorMessage(), kIdpFailedToSaveDoc);
    return false;
  } catch (const kv::base::ArchiveException& error) {
    ReportFailure(error.GetErrorMessage(), kIdpFailedToSaveDoc);
    return false;
  } catch (const std::exception& error) {
    kv::base::TraceLine("save failed: " + path.string() + ": " + error.what());
    ReportFailure(FrameworkText(kIdpFailedToSaveDoc), kIdpFailedToSaveDoc);
    return false;
  }
  // An empty string means success. The modified flag is cleared only after it, so a failed save
  // leaves the document modified and SaveModified will ask again.
  std::string failure = kv::base::WriteFileAtomically(path, bytes);
  if (!failure.empty()) {
    kv::base::TraceLine("save failed: " + failure);
    ReportFailure(FrameworkText(kIdpFailedToSaveDoc) + "\n" + failure, kIdpFailedToSaveDoc);
    return false;
  }
  SetModifiedFlag(false);
  return true;
}

void Document::OnCloseDocument() {
  // Closing frames removes their views; keep the document alive until all are gone.
  const bool deleteWhenDone = autoDelete;
  autoDelete = false;
  // Allows one round more than there are views at the start, 4 for 3 views, so views added during
  // the walk cannot keep it going.
  std::size_t guard = views_.size() + 1;
  while (!views_.empty() && guard-- > 0) {
    View* view = views_.front();
    Frame* frame = view->GetParentFrame();
    if (frame == nullptr) {
      RemoveView(view);
      continue;
    }
    PreCloseFrame(frame);
    frame->DestroyFrame();
    // A frame that kept its views attached loses them here, so the walk always ends.
    std::vector<View*> left(views_.begin(), views_.end());
    for (View* other : left) {
      if (other->GetParentFrame() == frame || other == view) RemoveView(other);
    }
  }
  views_.clear();
  autoDelete = deleteWhenDone;
  DeleteContents();
  // Has to be the last statement, as no member may be used afterwards; OnFileClose and
  // OnChangedViewList return right after calling here.
  if (autoDelete) delete this;
}

bool Document::SaveModified() {
  if (!IsModified()) return true;
  std::string name;
  if (path_.empty()) {
    name = title_.empty() ? FrameworkText(kIdsUntitled) : title_;
  } else {
    name = path_.filename().string();
  }
  kv::base::Prompt prompt;
  prompt.text = FormatText1(FrameworkText(kIdpAskToSave), name);
  prompt.buttons = kv::base::Buttons::YesNoCancel;
  prompt.icon = kv::base::Icon::Question;
  prompt.helpId = kIdpAskToSave;
  switch (kv::base::AskPrompt(prompt)) {
    case kv::base::IDCANCEL: return false;
    // A save that fails or whose file prompt is cancelled answers false, so the caller does not
    // close and lose the changes.
    case kv::base::IDYES: return DoFileSave();
    case kv::base::IDNO: return true;
    default: return false;
  }
}

bool Document::CanCloseFrame(Frame* frame) {
  for (Frame* other : Frames()) {
    if (other != frame) return true;
  }
  return SaveModified();
}

void Document::PreCloseFrame(Frame* frame) {
  if (frame != nullptr) frame->PreCloseFrame(this);
}

void Document::Serialize(kv::base::Archive& /*archive*/) {}

bool Document::DoSave(const std::filesystem::path& path, bool replace) {
  std::filesystem::path newName = path;
  if (newName.empty()) {
    DocTemplate* docTemplate = GetDocTemplate();
    newName = path_;
    if (replace && newName.empty()) {
      // Propose the title as a file name, without characters a file name cannot hold.
      std::string proposed = title_;
      proposed.erase(std::remove_if(proposed.begin(), proposed.end(),
                                    [](char c) { return c == '/' || c == '\0'; }),
                     proposed.end());
      if (docTemplate != nullptr) {
        std::vector<std::string> extensions = docTemplate->Extensions();
        // The title Report becomes Report.pbm when .pbm is the first extension, while v1.2 already
        // has the extension .2 and is left alone.
        if (!extensions.empty() && std::filesystem::path(proposed).extension().empty()) {
          proposed += extensions.front();
        }
      }
      newName = proposed;
    }
    Application* application = Application::Current();
    if (application == nullptr) return false;
    if (!application->DoPromptFileName(newName, replace ? kIdsSaveFile : kIdsSaveFileCopy,
                                       kOfnHideReadOnly | kOfnPathMustExist, false, docTemplate)) {
      return false;
    }
  }
  newName = FullPath(newName);
  if (!OnSaveDocument(newName)) return false;
  // Path, title and recent files follow only a successful save, and not a saved copy.
  if (replace) SetPathName(newName);
  return true;
}

bool Document::DoFileSave() {
  if (path_.empty()) return DoSave({});
  std::error_code error;
  bool exists = std::filesystem::exists(path_, error);
  // An existing file that cannot be written leads to the prompt for another name. A file that has
  // vanished is written again at its old path.
  if (exists && ::access(path_.c_str(), W_OK) != 0) return DoSave({});
  return DoSave(path_);
}

void Document::SetPathName(const std::filesystem::path& path, bool addToRecentFiles) {
  path_ = FullPath(path);
  SetTitle(path_.filename().string());
  if (addToRecentFiles) {
    if (Application* application = Application::Current()) application->AddToRecentFileList(path_);
  }
}

void Document::SetTitle(std::string title) {
  title_ = std::move(title);
  UpdateFrameCounts();
}

void Document::OnChangedViewList() {
  // OnCloseDocument clears autoDelete while it removes views, so this does not start a second
  // close. The document may be gone on return, hence no further work.
  if (views_.empty() && autoDelete) {
    OnCloseDocument();
    return;
  }
  UpdateFrameCounts();
}

std::vector<Frame*> Document::Frames() const {
  std::vector<Frame*> frames;
  for (View* view : views_) {
    Frame* frame = view->GetParentFrame();
    // Two views in one frame count as one frame, kept at the place of the first view.
    if (frame != nullptr && std::find(frames.begin(), frames.end(), frame) == frames.end()) {
      frames.push_back(frame);
    }
  }
  return frames;
}

void Document::UpdateFrameCounts() {
  std::vector<Frame*> frames = Frames();
  // One frame gets 0 and stays unnumbered; three get 1, 2 and 3. The number is set before the
  // title update, which builds on it.
  int number = frames.size() > 1 ? 1 : 0;
  for (Frame* frame : frames) {
    frame->SetWindowNumber(number);
    if (number != 0) ++number;
    frame->OnUpdateFrameTitle(true);
  }
}

void Document::UpdateAllViews(View* sender, long hint, HintObject object) {
  struct Entry {
    View* view;
    std::weak_ptr<const void> alive;
  };
  std::vector<Entry> snapshot;
  snapshot.reserve(views_.size());
  for (View* view : views_) snapshot.push_back({view, view->LivenessToken()});
  // The document's own token is tested first in each round, because views_ may not be read once
  // the document is gone.
  std::weak_ptr<const void> self = LivenessToken();
  for (const Entry& entry : snapshot) {
    if (self.expired()) return;  // a view closed the document
    if (entry.view == sender || entry.alive.expired()) continue;
    // A view that is alive but has left this document, or moved to another, gets no hint. Views
    // added during the walk are not told either.
    if (std::find(views_.begin(), views_.end(), entry.view) == views_.end()) continue;
    entry.view->OnUpdate(sender, hint, object);
  }
}

void Document::AddView(View* view) {
  if (view == nullptr) return;
  if (view->document_ == this) return;
  // Taking the last view from an auto-deleting document closes and deletes that document.
  if (view->document_ != nullptr) view->document_->RemoveView(view);
  views_.push_back(view);
  view->document_ = this;
  OnChangedViewList();
}

void Document::RemoveView(View* view) {
  auto found = std::find(views_.begin(), views_.end(), view);
  if (found == views_.end()) return;
  views_.erase(found);
  view->document_ = nullptr;
  // Comes last because it may delete the document; the list and the view's pointer are settled by
  // then.
  OnChangedViewList();
}

void Document::OnFileClose() {
  if (!SaveModified()) return;
  OnCloseDocument();
}

void Document::OnFileSave() { DoFileSave(); }

// The empty path forces the file prompt, with the present path as the proposal.
void Document::OnFileSaveAs() { DoSave({}); }

}  // namespace kv::doc
