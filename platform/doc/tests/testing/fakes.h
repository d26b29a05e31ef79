#pragma once
// Recording fakes of the document core for tests of any subsystem: a view, a frame and a
// document that write each call to a shared log. Register them by name with
// RegisterFakeClasses() so templates can make them.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/doc/document.h"
#include "platform/doc/frame.h"
#include "platform/doc/view.h"

namespace kv::doc::testing {

/// The calls of the fakes, in order, as "name.Call" texts.
class CallLog {
public:
  void Add(std::string entry) { entries_.push_back(std::move(entry)); }
  const std::vector<std::string>& Entries() const { return entries_; }
  void Clear() { entries_.clear(); }
  /// The entries that start with the prefix, in order.
  std::vector<std::string> With(const std::string& prefix) const;

private:
  std::vector<std::string> entries_;
};

/// The log all fakes write to.
CallLog& Log();

class FakeFrame;

class FakeView : public View {
public:
  struct Update {
    View* sender;
    long hint;
    void* object;
  };

  explicit FakeView(FakeFrame* frame = nullptr, std::string name = "view");
  ~FakeView() override;

  void OnInitialUpdate() override;
  void OnUpdate(View* sender, long hint, const HintObject& object) override;
  void OnActivateView(bool active, View* activated, View* deactivated) override;
  Frame* GetParentFrame() const override;

  void SetFrame(FakeFrame* frame) { frame_ = frame; }
  const std::string& Name() const { return name_; }

  /// Runs inside OnUpdate after it is recorded (to close frames during delivery, etc.).
  std::function<void(FakeView& self, View* sender, long hint, const HintObject& object)> onUpdate;
  std::vector<Update> updates;
  int initialUpdates = 0;

private:
  FakeFrame* frame_;
  std::string name_;
};

class FakeFrame : public Frame {
public:
  explicit FakeFrame(std::string name = "frame");
  ~FakeFrame() override;

  /// Makes the context's view (when it names one) and owns it.
  bool Create(const CreateContext& context) override;
  View* GetActiveView() const override;
  Frame* GetActiveFrame() override { return activeChild != nullptr ? activeChild : this; }
  void ActivateFrame(bool show) override;
  void InitialUpdateFrame(Document* document, bool visible) override;
  /// Deletes its views (they leave their documents) and parks the frame for DeletePending.
  void DestroyFrame() override;
  void PreCloseFrame(Document* document) override;
  void OnUpdateFrameTitle(bool addToTitle) override;
  void OnIdleUpdateCmdUI() override { ++idleUpdates; }

  /// Takes a view over; it becomes active when none is.
  View* AddView(std::unique_ptr<View> view);
  void SetActiveView(View* view) { activeView_ = view; }
  const std::string& Name() const { return name_; }
  /// "title" or "title:n" as the last title update built it.
  const std::string& Title() const { return title_; }
  bool Destroyed() const { return destroyed_; }
  bool Visible() const { return visible_; }

  /// Frees the frames destroyed so far.
  static void DeletePending();
  /// Frames made and not yet destroyed, oldest first.
  static std::vector<FakeFrame*> LiveFrames();

  /// An MDI main frame's active child (routing starts there); null: this frame.
  Frame* activeChild = nullptr;
  int idleUpdates = 0;

private:
  std::string name_;
  std::vector<std::unique_ptr<View>> views_;
  View* activeView_ = nullptr;
  std::string title_;
  bool destroyed_ = false;
  bool visible_ = false;
};

/// A document that logs its protocol calls and serialises one text.
class RecordingDocument : public Document {
public:
  RecordingDocument() = default;
  ~RecordingDocument() override;

  bool OnNewDocument() override;
  bool OnOpenDocument(const std::filesystem::path& path) override;
  bool OnSaveDocument(const std::filesystem::path& path) override;
  void OnCloseDocument() override;
  bool SaveModified() override;
  void DeleteContents() override;
  void Serialize(kv::base::Archive& archive) override;

  /// The document's data.
  std::string content;
  /// Serialize throws an archive exception (a corrupt file) when set.
  bool failSerialize = false;
  /// Serialize throws std::length_error (a reader's own failure, not a file or archive
  /// exception) when set; applies to every RecordingDocument.
  static inline bool failSerializeWithStdError = false;
};

/// Registers "FakeFrame", "FakeView" and "RecordingDocument" as runtime classes.
void RegisterFakeClasses();

}  // namespace kv::doc::testing
