/*
 * Lets tests drive the document core without a GUI and check the order of its calls, as views,
 * frames and documents append texts to one shared log. A frame owns its views: destroying it
 * deletes them at once, while the frame object itself waits in a pending list until DeletePending
 * runs, so callers further up the stack can still use the pointer. The log and both frame lists
 * are static, so entries and frames left by one test stay visible to the next until they are
 * cleared or freed.
 */
#include "platform/doc/tests/testing/fakes.h"

#include <algorithm>
#include <stdexcept>

#include "platform/base/io/archive.h"
#include "platform/doc/runtime_class.h"

namespace kv::doc::testing {
namespace {

std::vector<FakeFrame*>& Pending() {
  static std::vector<FakeFrame*> pending;
  return pending;
}

std::vector<FakeFrame*>& Live() {
  static std::vector<FakeFrame*> live;
  return live;
}

}  // namespace

std::vector<std::string> CallLog::With(const std::string& prefix) const {
  std::vector<std::string> result;
  for (const std::string& entry : entries_) {
    // An entry shorter than the prefix compares unequal, and an empty prefix matches each entry.
    if (entry.compare(0, prefix.size(), prefix) == 0) result.push_back(entry);
  }
  return result;
}

CallLog& Log() {
  static CallLog log;
  return log;
}

// ---- view ----

FakeView::FakeView(FakeFrame* frame, std::string name) : frame_(frame), name_(std::move(name)) {}

// Runs before the base destructor takes the view out of its document, so this entry precedes
// whatever the document logs when it loses its last view.
FakeView::~FakeView() { Log().Add(name_ + ".~View"); }

void FakeView::OnInitialUpdate() {
  ++initialUpdates;
  Log().Add(name_ + ".OnInitialUpdate");
}

void FakeView::OnUpdate(View* sender, long hint, const HintObject& object) {
  // Recorded and logged before the callback, so updates that the callback triggers in turn appear
  // after this one. The record holds plain pointers and owns nothing.
  updates.push_back({sender, hint, object.Raw()});
  Log().Add(name_ + ".OnUpdate(" + std::to_string(hint) + ")");
  if (onUpdate) onUpdate(*this, sender, hint, object);
}

void FakeView::OnActivateView(bool active, View*, View*) {
  Log().Add(name_ + (active ? ".Activate" : ".Deactivate"));
}

Frame* FakeView::GetParentFrame() const { return frame_; }

// ---- frame ----

FakeFrame::FakeFrame(std::string name) : name_(std::move(name)) { Live().push_back(this); }

FakeFrame::~FakeFrame() {
  auto& live = Live();
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
  auto& pending = Pending();
  // A frame deleted directly must leave this list too, or DeletePending would delete it a second
  // time.
  pending.erase(std::remove(pending.begin(), pending.end(), this), pending.end());
  views_.clear();
}

bool FakeFrame::Create(const CreateContext& context) {
  Log().Add(name_ + ".Create");
  // A context without a view class makes an empty frame, which counts as success; a class that
  // fails to make a view does not.
  if (context.viewClass == nullptr) return true;
  View* view = CreateView(context);
  if (view == nullptr) return false;
  // The parent is set before the document hears of the view, since InitialUpdateFrame finds a
  // frame's views by comparing GetParentFrame.
  if (auto* fake = dynamic_cast<FakeView*>(view)) fake->SetFrame(this);
  views_.emplace_back(view);
  if (activeView_ == nullptr) activeView_ = view;
  if (context.document != nullptr) context.document->AddView(view);
  return true;
}

View* FakeFrame::AddView(std::unique_ptr<View> view) {
  View* raw = view.get();
  if (auto* fake = dynamic_cast<FakeView*>(raw)) fake->SetFrame(this);
  views_.push_back(std::move(view));
  if (activeView_ == nullptr) activeView_ = raw;
  return raw;
}

View* FakeFrame::GetActiveView() const { return destroyed_ ? nullptr : activeView_; }

void FakeFrame::ActivateFrame(bool show) {
  if (show) visible_ = true;
  Log().Add(name_ + ".ActivateFrame");
}

void FakeFrame::InitialUpdateFrame(Document* document, bool visible) {
  Log().Add(name_ + (visible ? ".InitialUpdateFrame(visible)" : ".InitialUpdateFrame(invisible)"));
  // The base class makes the remaining calls, so a visible update of one view logs
  // InitialUpdateFrame, then OnInitialUpdate, then ActivateFrame.
  Frame::InitialUpdateFrame(document, visible);
}

void FakeFrame::DestroyFrame() {
  if (destroyed_) return;
  Log().Add(name_ + ".DestroyFrame");
  // Set before the views go: if their deletion leads back here, the second call returns at once
  // and GetActiveView already gives null.
  destroyed_ = true;
  activeView_ = nullptr;
  // Deleting the views takes them out of their documents, which may close a document.
  std::vector<std::unique_ptr<View>> views = std::move(views_);
  views_.clear();
  views.clear();
  auto& live = Live();
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
  Pending().push_back(this);
}

void FakeFrame::PreCloseFrame(Document*) { Log().Add(name_ + ".PreCloseFrame"); }

void FakeFrame::OnUpdateFrameTitle(bool) {
  Document* document = nullptr;
  // The title comes from the first view's document, whichever view is active. Window number 2
  // turns "Doc" into "Doc:2"; number 0 adds nothing.
  if (!views_.empty()) document = views_.front()->GetDocument();
  std::string title = document != nullptr ? document->GetTitle() : std::string();
  if (WindowNumber() > 0) title += ":" + std::to_string(WindowNumber());
  title_ = title;
}

void FakeFrame::DeletePending() {
  // The list is emptied before the loop because each destructor erases from Pending(), which would
  // invalidate an iteration over it.
  std::vector<FakeFrame*> pending = std::move(Pending());
  Pending().clear();
  for (FakeFrame* frame : pending) delete frame;
}

std::vector<FakeFrame*> FakeFrame::LiveFrames() { return Live(); }

// ---- document ----

RecordingDocument::~RecordingDocument() { Log().Add("doc.~Document"); }

bool RecordingDocument::OnNewDocument() {
  Log().Add("doc.OnNewDocument");
  return Document::OnNewDocument();
}

bool RecordingDocument::OnOpenDocument(const std::filesystem::path& path) {
  Log().Add("doc.OnOpenDocument");
  return Document::OnOpenDocument(path);
}

bool RecordingDocument::OnSaveDocument(const std::filesystem::path& path) {
  Log().Add("doc.OnSaveDocument");
  return Document::OnSaveDocument(path);
}

void RecordingDocument::OnCloseDocument() {
  Log().Add("doc.OnCloseDocument");
  Document::OnCloseDocument();
}

bool RecordingDocument::SaveModified() {
  Log().Add("doc.SaveModified");
  return Document::SaveModified();
}

void RecordingDocument::DeleteContents() {
  Log().Add("doc.DeleteContents");
  content.clear();
}

void RecordingDocument::Serialize(kv::base::Archive& archive) {
  // Logged before the failure flags act, so a failed attempt shows in the log as well. With both
  // flags set, the archive exception wins.
  Log().Add(archive.IsStoring() ? "doc.Serialize(store)" : "doc.Serialize(load)");
  if (failSerialize) throw kv::base::ArchiveException(kv::base::ArchiveException::badSchema, archive.PathText());
  if (failSerializeWithStdError) throw std::length_error("count beyond the data");
  if (archive.IsStoring()) {
    archive << content;
  } else {
    archive >> content;
  }
}

void RegisterFakeClasses() {
  RuntimeClass::Register<FakeFrame>("FakeFrame");
  RuntimeClass::Register<FakeView>("FakeView");
  RuntimeClass::Register<RecordingDocument>("RecordingDocument");
}

}  // namespace kv::doc::testing
