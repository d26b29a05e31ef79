/*
 * Pins down what a document does to its views, frames, file and user prompts: delivery of update
 * hints, the sequences of new, open and save, and the close protocol. Many checks compare the
 * fakes' shared log, or the prompts recorded by the headless host, with an expected list, so these
 * are cleared just before the step being measured. The protocol fixtures build on each other: the
 * first registers a template with an application, and the second adds a saved document that has
 * been edited since. Answers to prompts and file dialogs are scripted before the call that asks
 * for them.
 */
#include "platform/doc/doc_template.h"
#include "platform/doc/strings.h"
#include "platform/doc/tests/doc_fixture.h"

namespace kv::doc::testing {
namespace {

using kv::base::IDCANCEL;
using kv::base::IDNO;
using kv::base::IDYES;

// ---- UpdateAllViews ----

class UpdateAllViewsTest : public DocTest {
protected:
  void SetUp() override {
    DocTest::SetUp();
    // The document is a member of the fixture and must not delete itself when TearDown destroys
    // the frames and the last view leaves.
    document_.autoDelete = false;
    for (int i = 0; i < 3; ++i) {
      // Each view gets a frame of its own, so a test can close one view without disturbing the
      // others.
      frames_[i] = new FakeFrame("frame" + std::to_string(i));
      views_[i] = static_cast<FakeView*>(
          frames_[i]->AddView(std::make_unique<FakeView>(nullptr, "view" + std::to_string(i))));
      document_.AddView(views_[i]);
    }
  }
  void TearDown() override {
    // A test may already have destroyed one of these frames, so DestroyFrame can run a second time
    // on the same object. That works because the frame objects last until DeletePending in the
    // base TearDown.
    for (FakeFrame* frame : frames_) frame->DestroyFrame();
    DocTest::TearDown();
  }

  RecordingDocument document_;
  FakeFrame* frames_[3] = {};
  FakeView* views_[3] = {};
};

TEST_F(UpdateAllViewsTest, SkipsTheSenderAndPassesHintAndObject) {
  int unit = 42;
  // The hint carries the address of `unit`, not a copy, which is why the receiving view's record
  // is compared with &unit.
  document_.UpdateAllViews(views_[1], 7, HintObject::Of(&unit));
  ASSERT_EQ(views_[0]->updates.size(), 1u);
  EXPECT_TRUE(views_[1]->updates.empty());
  ASSERT_EQ(views_[2]->updates.size(), 1u);
  EXPECT_EQ(views_[0]->updates[0].sender, views_[1]);
  EXPECT_EQ(views_[0]->updates[0].hint, 7);
  EXPECT_EQ(views_[0]->updates[0].object, &unit);
}

TEST_F(UpdateAllViewsTest, SurvivesAViewRemovedDuringDelivery) {
  // The first view closes the second view's frame while the hint is delivered.
  views_[0]->onUpdate = [this](FakeView&, View*, long, const HintObject&) { frames_[1]->DestroyFrame(); };
  document_.UpdateAllViews(nullptr, 3);
  // Delivery starts with three views and the list shrinks to two while it runs. The third view
  // must still get exactly one update, neither skipped nor repeated because its position moved.
  EXPECT_EQ(views_[0]->updates.size(), 1u);
  ASSERT_EQ(document_.Views().size(), 2u);
  EXPECT_EQ(views_[2]->updates.size(), 1u);
  // views_[1] was destroyed with its frame, so its updates can no longer be read from the object;
  // the log is asked instead.
  EXPECT_EQ(Log().With("view1.OnUpdate").size(), 0u);
}

TEST_F(UpdateAllViewsTest, StopsWhenAViewClosesTheDocument) {
  auto* document = new RecordingDocument;  // auto-deleting
  FakeFrame* frame = new FakeFrame("own");
  auto* first = static_cast<FakeView*>(frame->AddView(std::make_unique<FakeView>(nullptr, "first")));
  auto* second = static_cast<FakeView*>(frame->AddView(std::make_unique<FakeView>(nullptr, "second")));
  document->AddView(first);
  document->AddView(second);
  // Closing deletes the document while its own UpdateAllViews is still running, so the loop must
  // not touch the view list or the next view afterwards.
  first->onUpdate = [document](FakeView&, View*, long, const HintObject&) { document->OnCloseDocument(); };
  document->UpdateAllViews(nullptr, 1);
  // Neither `document` nor the views may be used from here on. The log and the frame object, which
  // outlives its own destruction, are what is left to inspect.
  EXPECT_EQ(Log().With("second.OnUpdate").size(), 0u);
  EXPECT_EQ(Log().With("doc.~Document").size(), 1u);
  EXPECT_TRUE(frame->Destroyed());
}

TEST(HintObjectTest, GivesThePointerBackOnlyAsItsOwnType) {
  int number = 1;
  const double constant = 2.0;
  HintObject hint = HintObject::Of(&number);
  // Const may be added but not dropped: a hint made from an int is readable as const int, while
  // one made from a const double is not readable as double. Any other mismatch, such as long for
  // int, gives null.
  EXPECT_EQ(hint.As<int>(), &number);
  EXPECT_EQ(hint.As<const int>(), &number);
  EXPECT_EQ(hint.As<long>(), nullptr);
  // Raw returns the address without any check of the type.
  EXPECT_EQ(hint.Raw(), &number);
  HintObject readOnly = HintObject::Of(&constant);
  EXPECT_EQ(readOnly.As<double>(), nullptr);
  EXPECT_EQ(readOnly.As<const double>(), &constant);
  EXPECT_TRUE(HintObject().Empty());
  EXPECT_EQ(HintObject().As<int>(), nullptr);
}

// ---- protocols of new, open, save and close through a template ----

class DocumentProtocolTest : public DocTest {
protected:
  void SetUp() override {
    DocTest::SetUp();
    auto docTemplate = std::make_unique<DocTemplate>(1, "RecordingDocument", "FakeFrame", "FakeView");
    // The fields are separated by newlines, and the leading newline makes the first one empty. The
    // tests below rely on "Problem" for untitled names, and on "Problem files" and ".pbm" for the
    // file dialog.
    docTemplate->SetDocStrings("\nProblem\nProblem\nProblem files\n.pbm\nKelvane.Problem\nProblem");
    // The pointer is taken before the move; afterwards the application owns the template.
    template_ = docTemplate.get();
    app_.AddDocTemplate(std::move(docTemplate));
    app_.LoadStdProfileSettings(8);
  }
  void TearDown() override {
    // Documents a test left open are closed here without asking, before the base TearDown disposes
    // of their frames.
    app_.CloseAllDocuments(false);
    DocTest::TearDown();
  }

  RecordingDocument* NewDocument() {
    // An empty path asks for a new document, and the last argument for a visible frame. A failed
    // creation gives null, so callers check the result before using it.
    return static_cast<RecordingDocument*>(template_->OpenDocumentFile({}, true, true));
  }
  // Requires a document that has at least one frame.
  FakeFrame* FrameOf(Document* document) { return static_cast<FakeFrame*>(document->Frames().front()); }

  Application app_;
  DocTemplate* template_ = nullptr;
};

TEST_F(DocumentProtocolTest, NewDocumentCallsInTheFrameworksOrder) {
  RecordingDocument* document = NewDocument();
  ASSERT_NE(document, nullptr);
  // The frame exists before the document is initialised, and the views get their initial update
  // before the frame is activated, so the window is not activated with unprepared views.
  EXPECT_EQ(Log().Entries(), (std::vector<std::string>{
                                 "frame.Create", "doc.OnNewDocument", "doc.DeleteContents",
                                 "frame.InitialUpdateFrame(visible)", "view.OnInitialUpdate",
                                 "frame.ActivateFrame"}));
  EXPECT_FALSE(document->IsModified());
  EXPECT_TRUE(document->GetPathName().empty());
  EXPECT_EQ(document->GetTitle(), "Problem1");
  EXPECT_FALSE(document->embedded);
}

TEST_F(DocumentProtocolTest, OpenSaveAndReopenInTheFrameworksOrder) {
  RecordingDocument* document = NewDocument();
  ASSERT_NE(document, nullptr);
  document->content = "field";
  document->SetModifiedFlag();
  const std::filesystem::path path = Folder() / "a.pbm";
  Log().Clear();
  ASSERT_TRUE(document->DoSave(path));
  // The title, path and recent list checked below change without further log entries; the log
  // shows just the save and one pass of Serialize.
  EXPECT_EQ(Log().Entries(), (std::vector<std::string>{"doc.OnSaveDocument", "doc.Serialize(store)"}));
  EXPECT_FALSE(document->IsModified());
  EXPECT_EQ(document->GetPathName(), path);
  EXPECT_EQ(document->GetTitle(), "a.pbm");
  EXPECT_EQ(app_.GetRecentFiles()->At(0), path);

  Log().Clear();
  document->OnCloseDocument();
  // Frames and views go first, and the contents are deleted after the last view is gone, so no
  // view can look at emptied data. `document` is dangling after this.
  EXPECT_EQ(Log().Entries(), (std::vector<std::string>{"doc.OnCloseDocument", "frame.PreCloseFrame",
                                                       "frame.DestroyFrame", "view.~View", "doc.DeleteContents",
                                                       "doc.~Document"}));

  Log().Clear();
  auto* reopened = static_cast<RecordingDocument*>(template_->OpenDocumentFile(path, false, true));
  ASSERT_NE(reopened, nullptr);
  EXPECT_EQ(reopened->content, "field");
  EXPECT_FALSE(reopened->IsModified());
  // Old contents are cleared before loading, so a load does not add to what was there.
  EXPECT_EQ(Log().With("doc."), (std::vector<std::string>{"doc.OnOpenDocument", "doc.DeleteContents",
                                                          "doc.Serialize(load)"}));
  // The cursor was shown at least once, and a depth of zero proves that each begin was matched by
  // an end.
  EXPECT_GT(host_.WaitCursorCount(), 0);
  EXPECT_EQ(host_.WaitCursorDepth(), 0);
}

// An invisible open marks the document as embedded; its frame still exists but stays hidden.
TEST_F(DocumentProtocolTest, InvisibleOpenMakesAnEmbeddedDocumentWithoutInitialUpdate) {
  auto* document = static_cast<RecordingDocument*>(template_->OpenDocumentFile({}, false, false));
  ASSERT_NE(document, nullptr);
  EXPECT_TRUE(document->embedded);
  EXPECT_TRUE(Log().With("view.OnInitialUpdate").empty());
  EXPECT_FALSE(FrameOf(document)->Visible());
}

TEST_F(DocumentProtocolTest, FailedSaveKeepsTheOldFileAndTheModifiedFlag) {
  const std::filesystem::path path = Folder() / "keep.pbm";
  RecordingDocument* document = NewDocument();
  document->content = "old";
  // A first good save gives the document a path and leaves a file whose bytes can be compared
  // after the failure.
  ASSERT_TRUE(document->DoSave(path));
  const std::string before = ReadAll(path);

  document->content = "new";
  document->SetModifiedFlag();
  // Makes this one document fail while it is being written. The save has to report false, leave
  // the old bytes in place and keep the modified flag, so that the edits are still offered for
  // saving later.
  document->failSerialize = true;
  EXPECT_FALSE(document->DoFileSave());
  EXPECT_EQ(ReadAll(path), before);
  EXPECT_TRUE(document->IsModified());
  ASSERT_FALSE(host_.Prompts().empty());
  EXPECT_EQ(host_.Prompts().back().helpId, kIdpFailedToSaveDoc);
  // No temporary file is left beside the target.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(Folder())) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 1);
}

TEST_F(DocumentProtocolTest, UnreadableFilesFailWithAMessageAndLeaveNoDocument) {
  const std::filesystem::path truncated = Folder() / "short.pbm";
  WriteAll(truncated, std::string("\x05", 1));  // a string length with no text after it
  const std::filesystem::path missing = Folder() / "missing.pbm";
  // The two paths fail at different points: one file opens but ends in the middle of its content,
  // the other cannot be opened at all. Both must give one prompt and undo the document and frame
  // made for the attempt.
  for (const auto& path : {truncated, missing}) {
    SCOPED_TRACE(path.string());
    host_.Clear();
    EXPECT_EQ(template_->OpenDocumentFile(path, true, true), nullptr);
    ASSERT_EQ(host_.Prompts().size(), 1u);
    EXPECT_EQ(host_.Prompts()[0].helpId, kIdpFailedToOpenDoc);
    EXPECT_TRUE(template_->Documents().empty());
    EXPECT_TRUE(FakeFrame::LiveFrames().empty());
  }
  // A failed open leaves no entry in the recent list.
  EXPECT_EQ(app_.GetRecentFiles()->Size(), 0u);
}

TEST_F(DocumentProtocolTest, ReadersOwnFailuresFailTheOpenOrSaveWithAMessage) {
  const std::filesystem::path path = Folder() / "own.pbm";
  RecordingDocument* document = NewDocument();
  document->content = "old";
  ASSERT_TRUE(document->DoSave(path));
  const std::string before = ReadAll(path);

  // The flag is static, so it would leak into later tests; the destructor resets it even when an
  // ASSERT leaves the test early. It has to be static because the open below creates its own
  // document, which the test cannot reach beforehand.
  struct Reset {
    ~Reset() { RecordingDocument::failSerializeWithStdError = false; }
  } reset;
  RecordingDocument::failSerializeWithStdError = true;
  host_.Clear();
  document->content = "new";
  document->SetModifiedFlag();
  EXPECT_FALSE(document->DoFileSave());
  EXPECT_EQ(ReadAll(path), before);
  EXPECT_TRUE(document->IsModified());
  ASSERT_EQ(host_.Prompts().size(), 1u);
  EXPECT_EQ(host_.Prompts()[0].helpId, kIdpFailedToSaveDoc);

  // The first document must be gone before the open is tried, or the checks for no documents and
  // no live frames would count it.
  document->SetModifiedFlag(false);
  document->OnCloseDocument();
  host_.Clear();
  EXPECT_EQ(template_->OpenDocumentFile(path, true, true), nullptr);
  ASSERT_EQ(host_.Prompts().size(), 1u);
  EXPECT_EQ(host_.Prompts()[0].helpId, kIdpFailedToOpenDoc);
  EXPECT_TRUE(template_->Documents().empty());
  EXPECT_TRUE(FakeFrame::LiveFrames().empty());
}

TEST_F(DocumentProtocolTest, SaveWithoutPathAsksForAFileName) {
  RecordingDocument* document = NewDocument();
  document->content = "x";
  // The first dialog is cancelled and the second answers with a name that has no extension. The
  // template's ".pbm" is added, so the file becomes chosen.pbm.
  host_.ScriptFileDialogs({std::nullopt, Folder() / "chosen"});
  EXPECT_FALSE(document->DoFileSave());  // cancelled
  EXPECT_TRUE(document->DoFileSave());
  ASSERT_EQ(host_.FileDialogs().size(), 2u);
  EXPECT_FALSE(host_.FileDialogs()[0].open);
  // The suggested name is the untitled title plus the template's extension.
  EXPECT_EQ(host_.FileDialogs()[0].initialPath, "Problem1.pbm");
  EXPECT_EQ(host_.FileDialogs()[0].filter, "Problem files|*.pbm|All Files (*.*)|*||");
  EXPECT_EQ(document->GetPathName(), Folder() / "chosen.pbm");
  EXPECT_TRUE(std::filesystem::exists(Folder() / "chosen.pbm"));
}

// ---- the close protocol ----

class CloseProtocolTest : public DocumentProtocolTest {
protected:
  void SetUp() override {
    DocumentProtocolTest::SetUp();
    path_ = Folder() / "model.pbm";
    document_ = NewDocument();
    // The file holds "saved" while the open document holds "edited", so the text on disk tells
    // later whether a save took place.
    document_->content = "saved";
    ASSERT_TRUE(document_->DoSave(path_));
    document_->content = "edited";
    document_->SetModifiedFlag();
    frame_ = FrameOf(document_);
    Log().Clear();
  }

  std::filesystem::path path_;
  RecordingDocument* document_ = nullptr;
  FakeFrame* frame_ = nullptr;
};

TEST_F(CloseProtocolTest, ClosingTheFrameAsksAndFollowsTheAnswer) {
  struct Case {
    int answer;
    bool closed;
    const char* fileAfter;
  };
  // Cancel comes last because it leaves the document open; the other two answers close it, and the
  // next case then opens it again.
  for (const Case& c : {Case{IDYES, true, "edited"}, Case{IDNO, true, "saved"}, Case{IDCANCEL, false, "saved"}}) {
    SCOPED_TRACE(c.answer);
    if (document_ == nullptr) {
      document_ = static_cast<RecordingDocument*>(template_->OpenDocumentFile(path_, false, true));
      ASSERT_NE(document_, nullptr);
      document_->content = "edited";
      document_->SetModifiedFlag();
      frame_ = FrameOf(document_);
    }
    // Reset the file to the saved text for each case.
    {
      // The Yes case leaves "edited" in the file, which would make the No case look as if it had
      // saved. A separate document writes the text, so the one under test keeps its edits and its
      // modified flag.
      RecordingDocument writer;
      writer.autoDelete = false;
      writer.content = "saved";
      ASSERT_TRUE(writer.OnSaveDocument(path_));
    }
    host_.Clear();
    host_.ScriptPrompts({c.answer});
    EXPECT_EQ(CloseFrame(*frame_), c.closed);
    ASSERT_EQ(host_.Prompts().size(), 1u);
    EXPECT_EQ(host_.Prompts()[0].text, "Save changes to model.pbm?");
    EXPECT_EQ(host_.Prompts()[0].buttons, kv::base::Buttons::YesNoCancel);
    EXPECT_EQ(template_->Documents().size(), c.closed ? 0u : 1u);
    // The frame object can still be read after closing, unlike the document.
    EXPECT_EQ(frame_->Destroyed(), c.closed);
    // Reads the file back through a fresh document, so the check sees what is on disk and not what
    // is in memory.
    RecordingDocument reader;
    reader.autoDelete = false;
    ASSERT_TRUE(reader.OnOpenDocument(path_));
    EXPECT_EQ(reader.content, c.fileAfter);
    // The closed document has deleted itself; null tells the next round to open the file again.
    if (c.closed) document_ = nullptr;
  }
}

TEST_F(CloseProtocolTest, ASecondFrameClosesWithoutAskingAndTheDocumentStays) {
  Frame* second = template_->CreateNewFrame(document_, frame_);
  ASSERT_NE(second, nullptr);
  template_->InitialUpdateFrame(second, document_, true);
  // With two frames on one document the titles are numbered. The number goes away once a single
  // frame is left.
  EXPECT_EQ(frame_->Title(), "model.pbm:1");
  EXPECT_EQ(static_cast<FakeFrame*>(second)->Title(), "model.pbm:2");
  EXPECT_TRUE(CloseFrame(*second));
  // The document is modified, but another frame still shows it, so nothing would be lost and no
  // question is asked.
  EXPECT_TRUE(host_.Prompts().empty());
  EXPECT_EQ(template_->Documents().size(), 1u);
  EXPECT_EQ(frame_->Title(), "model.pbm");
}

TEST_F(CloseProtocolTest, LockedDocumentSurvivesClosingItsFrame) {
  document_->autoDelete = false;
  host_.ScriptPrompts({IDNO});
  // This is the document's last frame, so the question is asked. After No the frame goes, while
  // autoDelete = false keeps the document in its template without views.
  EXPECT_TRUE(CloseFrame(*frame_));
  EXPECT_TRUE(frame_->Destroyed());
  ASSERT_EQ(template_->Documents().size(), 1u);
  EXPECT_TRUE(document_->Views().empty());
  EXPECT_TRUE(Log().With("doc.~Document").empty());
  // The template created this document on the heap, so it is unlocked again to let the close
  // delete it.
  document_->autoDelete = true;
  document_->OnCloseDocument();
}

TEST_F(CloseProtocolTest, FileCloseCommandAsksFirst) {
  host_.ScriptPrompts({IDCANCEL, IDNO});
  // True means that the command was handled, not that the document closed: after Cancel it is
  // still there.
  EXPECT_TRUE(SendCommand(*document_, cmd::FileClose));
  EXPECT_EQ(template_->Documents().size(), 1u);
  EXPECT_TRUE(SendCommand(*document_, cmd::FileClose));
  EXPECT_TRUE(template_->Documents().empty());
  EXPECT_EQ(host_.Prompts().size(), 2u);
}

TEST_F(CloseProtocolTest, ExitSavesAllModifiedAndCancelKeepsEverything) {
  host_.ScriptPrompts({IDCANCEL});
  // Cancel stops the exit before anything is closed and before a quit is requested.
  SendCommand(app_, cmd::AppExit);
  EXPECT_EQ(template_->Documents().size(), 1u);
  EXPECT_FALSE(host_.QuitRequested());
  host_.ScriptPrompts({IDYES});
  SendCommand(app_, cmd::AppExit);
  EXPECT_TRUE(template_->Documents().empty());
  EXPECT_TRUE(host_.QuitRequested());
  // Yes wrote the edits before closing, so the file now holds "edited".
  RecordingDocument reader;
  reader.autoDelete = false;
  ASSERT_TRUE(reader.OnOpenDocument(path_));
  EXPECT_EQ(reader.content, "edited");
}

TEST_F(CloseProtocolTest, ClosingTheMainFrameSavesAndClosesEveryDocumentFirst) {
  auto* main = new FakeFrame("main");
  app_.SetMainFrame(main);
  host_.ScriptPrompts({IDCANCEL});
  // Cancel on the document's question also vetoes closing the main frame, which stays registered
  // with the application.
  EXPECT_FALSE(CloseFrame(*main));
  EXPECT_EQ(app_.GetMainFrame(), main);
  EXPECT_EQ(template_->Documents().size(), 1u);
  host_.ScriptPrompts({IDNO});
  // With a main frame set, the exit command also destroys that frame and clears the application's
  // pointer to it.
  EXPECT_TRUE(SendCommand(app_, cmd::AppExit));
  EXPECT_EQ(app_.GetMainFrame(), nullptr);
  EXPECT_TRUE(main->Destroyed());
  EXPECT_TRUE(template_->Documents().empty());
  EXPECT_TRUE(host_.QuitRequested());
}

}  // namespace
}  // namespace kv::doc::testing
