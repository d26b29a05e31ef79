/*
 * Runs a small text document derived from CFloatDoc, together with CFrameList, against the fake
 * frames, views and dialog host of the document fixture. The fixture registers the document class
 * with a template inside a fresh application, and the tests then save, close and activate
 * documents and read the outcome from frame state, the shared log, the recorded dialogs and files
 * in the test folder. Log and dialog records accumulate, so a test that counts entries clears them
 * first. A frame can outlive its document, which is why teardown closes documents first and
 * destroys the leftover frames afterwards.
 */
#include "common/float_doc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/base/io/archive.h"
#include "platform/doc/application.h"
#include "platform/doc/doc_template.h"
#include "platform/doc/runtime_class.h"
#include "platform/doc/tests/doc_fixture.h"

namespace kv::common {
namespace {

using kv::doc::testing::FakeFrame;
using kv::doc::testing::FakeView;
using kv::doc::testing::Log;

// Compares whole entries, so "own.PreCloseFrame" and "second.PreCloseFrame" are counted apart and
// a frame's name identifies it in the log.
int LogCount(const std::string& entry) {
  const auto& entries = Log().Entries();
  return static_cast<int>(std::count(entries.begin(), entries.end(), entry));
}

// A document with one text as its contents.
class TextDoc : public CFloatDoc {
public:
  explicit TextDoc(bool keepOpen = false) : CFloatDoc(keepOpen) {}
  // Both directions live here. A field added to one branch has to be added to the other in the
  // same order, or a saved file no longer reads back.
  void Serialize(kv::base::Archive& archive) override {
    if (archive.IsStoring()) {
      archive << content;
    } else {
      archive >> content;
    }
  }
  std::string content = "text";
};

class FloatDocTest : public kv::doc::testing::DocTest {
protected:
  void SetUp() override {
    DocTest::SetUp();
    // The template below refers to the document class by this string, so the two names must match.
    kv::doc::RuntimeClass::Register<TextDoc>("TextDoc");
    auto docTemplate = std::make_unique<kv::doc::DocTemplate>(1, "TextDoc", "FakeFrame", "FakeView");
    // Seven fields separated by newlines, the first one empty. The fifth is the file extension,
    // which the test files below share.
    docTemplate->SetDocStrings("\nText\nText\nText files\n.txd\nKelvane.Text\nText");
    // Taken before the move, because docTemplate is null afterwards.
    template_ = docTemplate.get();
    app_.AddDocTemplate(std::move(docTemplate));
    app_.LoadStdProfileSettings(8);
  }
  void TearDown() override {
    // Documents go first and take their own frames with them. The loop then handles the frames
    // left standing, such as the one of a document that keeps its frames open.
    app_.CloseAllDocuments(false);
    for (FakeFrame* frame : FakeFrame::LiveFrames()) frame->DestroyFrame();  // parked, then freed
    DocTest::TearDown();
  }

  // The empty path asks for a new document. The cast is unchecked and relies on the template being
  // set up with TextDoc. Closing the document deletes it unless autoDelete is cleared, so the
  // pointer must not be used after that.
  TextDoc* NewDocument() { return static_cast<TextDoc*>(template_->OpenDocumentFile({}, true, true)); }
  // A frame of its own showing the document in a new view.
  FakeFrame* AddFrame(kv::doc::Document& document, const std::string& name) {
    auto* frame = new FakeFrame(name);  // freed once destroyed (TearDown destroys the rest)
    // The frame owns the view and returns a plain pointer to it, which the document then lists.
    // That listing is what ties the frame to the document.
    kv::doc::View* view = frame->AddView(std::make_unique<FakeView>(frame, name + ".view"));
    document.AddView(view);
    return frame;
  }
  std::size_t RecentCount() const { return app_.GetRecentFiles()->Size(); }

  kv::doc::Application app_;
  // Not owned: points to the template handed to app_ in SetUp.
  kv::doc::DocTemplate* template_ = nullptr;
};

TEST(FloatDocBasics, SerialNumbersCountUpFromTheCounterAndTheExtentStartsAtTheUnitSquare) {
  // The counter is shared by all documents in the process, so the test reads its start value
  // instead of assuming one. Reading does not use a number up: if next is 5, the two documents get
  // 5 and 6 and the counter then stands at 7.
  const int next = CFloatDoc::NextSerialNumber();
  TextDoc first;
  TextDoc second(true);
  EXPECT_EQ(first.GetSerialNumber(), next);
  EXPECT_EQ(second.GetSerialNumber(), next + 1);
  EXPECT_EQ(CFloatDoc::NextSerialNumber(), next + 2);
  const RectF& extent = first.GetExtent();
  EXPECT_EQ(extent.left, 0.f);
  EXPECT_EQ(extent.top, 0.f);
  EXPECT_EQ(extent.right, 1.f);
  EXPECT_EQ(extent.bottom, 1.f);
  EXPECT_FALSE(first.IsSaveCopy());
  EXPECT_FALSE(first.IsClosed());
  EXPECT_FALSE(first.IsOpenedHidden());
}

TEST(FloatDocBasics, DocumentFileMatchesOnlyForNegativeKindsIgnoringCase) {
  // A negative kind compares the given path with the document's own. Kinds 0 and 3 answer false
  // even for the identical path, and neither a shortened path nor an empty one matches.
  TextDoc document;
  document.SetPathName("/tmp/Models/Coil.mod", false);
  struct Case {
    const char* path;
    int kind;
    bool expected;
  } cases[] = {
      {"/tmp/Models/Coil.mod", -1, true},  {"/TMP/models/coil.MOD", -1, true},
      {"/tmp/Models/Coil.mod", 0, false},  {"/tmp/Models/Coil.mod", 3, false},
      {"/tmp/Models/Coil.mo", -1, false},  {"", -1, false},
  };
  for (const Case& c : cases) EXPECT_EQ(document.IsDocumentFile(c.path, c.kind), c.expected) << c.path << " " << c.kind;
}

TEST_F(FloatDocTest, SetExtentUpdatesEveryViewWithHintOne) {
  TextDoc* document = NewDocument();
  auto* view = static_cast<FakeView*>(document->Views().front());
  // Drops whatever the view received while the document was opened, so the count covers SetExtent
  // alone.
  view->updates.clear();
  document->SetExtent({-2, -1, 3, 4});
  ASSERT_EQ(view->updates.size(), 1u);
  EXPECT_EQ(view->updates[0].hint, 1);
  EXPECT_EQ(view->updates[0].sender, nullptr);
  EXPECT_EQ(document->GetExtent().right, 3.f);
}

TEST_F(FloatDocTest, KeptOpenDocumentClosesNoFrameAndLeavesTheTemplateAlone) {
  // An unrelated document that is in the template's list, to show that closing the kept one does
  // not disturb that list.
  TextDoc* other = NewDocument();
  FakeFrame* frame = nullptr;
  {
    // The inner scope makes the destructor run before the last frame check. The frame therefore
    // has to survive CloseDocument, PrepareDestroy and the destructor.
    TextDoc kept(true);
    frame = AddFrame(kept, "kept");
    kept.CloseDocument();  // ignored: the owner decides
    EXPECT_FALSE(frame->Destroyed());
    kept.PrepareDestroy();
    EXPECT_TRUE(kept.IsClosed());
    EXPECT_FALSE(frame->Destroyed());
  }
  EXPECT_FALSE(frame->Destroyed());
  ASSERT_EQ(template_->Documents().size(), 1u);
  EXPECT_EQ(template_->Documents().front(), other);
}

TEST_F(FloatDocTest, DestructorClosesAnOpenDocumentOnceAndAClosedOneNotAgain) {
  auto document = std::make_unique<TextDoc>();
  // The unique_ptr owns the document here. With autoDelete on, closing would delete it as well and
  // it would be freed twice.
  document->autoDelete = false;
  template_->AddDocument(document.get());
  FakeFrame* frame = AddFrame(*document, "own");
  Log().Clear();
  // The destructor finds the document still open, so it closes the frame and takes the document
  // out of the template's list.
  document.reset();
  EXPECT_TRUE(frame->Destroyed());
  EXPECT_EQ(LogCount("own.PreCloseFrame"), 1);
  EXPECT_TRUE(template_->Documents().empty());

  auto closed = std::make_unique<TextDoc>();
  closed->autoDelete = false;
  FakeFrame* second = AddFrame(*closed, "second");
  closed->CloseDocument();  // auto-delete off: the document survives its close
  EXPECT_TRUE(second->Destroyed());
  EXPECT_TRUE(closed->IsClosed());
  Log().Clear();
  // IsClosed is already true, so the destructor does not run the closing steps a second time.
  closed.reset();
  EXPECT_EQ(LogCount("second.PreCloseFrame"), 0);
}

TEST_F(FloatDocTest, FileSaveOnAReadOnlyFileAsksSaveAs) {
  TextDoc* document = NewDocument();
  const auto path = Folder() / "locked.txd";
  ASSERT_TRUE(document->DoSave(path));
  // Takes the write permission away, which turns the plain save below into a Save As.
  std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
  host_.Clear();
  host_.ScriptFileDialogs({Folder() / "free.txd"});
  document->content = "edited";
  EXPECT_TRUE(document->DoFileSave());
  ASSERT_EQ(host_.FileDialogs().size(), 1u);
  EXPECT_FALSE(host_.FileDialogs()[0].open);
  EXPECT_EQ(document->GetPathName(), Folder() / "free.txd");
  EXPECT_EQ(ReadAll(path).find("edited"), std::string::npos);  // the locked file is untouched

  host_.Clear();  // a cancelled Save As fails and keeps the path
  // The host has no scripted answer left after Clear, so the dialog this save raises counts as
  // cancelled.
  std::filesystem::permissions(Folder() / "free.txd", std::filesystem::perms::owner_read);
  EXPECT_FALSE(document->DoFileSave());
  EXPECT_EQ(document->GetPathName(), Folder() / "free.txd");
}

TEST_F(FloatDocTest, SaveCopyWritesTheFileAndKeepsPathTitleAndRecentList) {
  TextDoc* document = NewDocument();
  const auto path = Folder() / "model.txd";
  ASSERT_TRUE(document->DoSave(path));
  // Measured after the first save, because that save may itself change the recent list and the
  // title.
  const std::size_t recent = RecentCount();
  const std::string title = document->GetTitle();
  document->SetSaveCopy(true);
  document->content = "second";
  document->SetModifiedFlag();
  host_.Clear();
  EXPECT_TRUE(document->DoFileSave());
  // The document has a path, so the copy goes straight to that file without a prompt, and the
  // modified flag is cleared as after a normal save.
  EXPECT_TRUE(host_.FileDialogs().empty());
  EXPECT_NE(ReadAll(path).find("second"), std::string::npos);
  EXPECT_EQ(document->GetPathName(), path);
  EXPECT_EQ(document->GetTitle(), title);
  EXPECT_EQ(RecentCount(), recent);
  EXPECT_FALSE(document->IsModified());

  // Without a path the copy prompt is used and the document still has no path afterwards.
  TextDoc* untitled = NewDocument();
  untitled->SetSaveCopy(true);
  host_.ScriptFileDialogs({Folder() / "copy.txd"});
  EXPECT_TRUE(untitled->DoFileSave());
  EXPECT_TRUE(std::filesystem::exists(Folder() / "copy.txd"));
  EXPECT_TRUE(untitled->GetPathName().empty());
  EXPECT_EQ(RecentCount(), recent);

  // With the flag clear an untitled document takes the chosen name.
  TextDoc* plain = NewDocument();
  host_.ScriptFileDialogs({Folder() / "plain.txd"});
  EXPECT_TRUE(plain->DoFileSave());
  EXPECT_EQ(plain->GetPathName(), Folder() / "plain.txd");
}

TEST_F(FloatDocTest, FrameListCollectsEachFrameOnceAndClosesThem) {
  TextDoc* document = NewDocument();
  auto* first = static_cast<FakeFrame*>(document->Frames().front());
  kv::doc::View* extra = first->AddView(std::make_unique<FakeView>(first, "extra"));
  document->AddView(extra);  // a second view in the same frame
  FakeFrame* second = AddFrame(*document, "second");
  // Three views but two frames: the list has to merge the two views that share the first frame.
  ASSERT_EQ(document->Views().size(), 3u);

  CFrameList list(document);
  EXPECT_EQ(list.Count(), 2u);
  EXPECT_TRUE(list.Contains(first));
  EXPECT_TRUE(list.Contains(second));
  EXPECT_EQ(CFrameList(nullptr).Count(), 0u);

  // With autoDelete on, losing the last view would delete the document, and the Views() check
  // below would read freed memory.
  document->autoDelete = false;  // the document does its own clean-up after its frames
  Log().Clear();
  EXPECT_TRUE(list.CloseAll());
  EXPECT_TRUE(first->Destroyed());
  EXPECT_TRUE(second->Destroyed());
  EXPECT_EQ(LogCount("second.PreCloseFrame"), 1);
  EXPECT_TRUE(document->Views().empty());
  document->autoDelete = true;
  // Deletes the document now that autoDelete is back on, so the pointer is dead from here.
  document->OnCloseDocument();
}

TEST_F(FloatDocTest, FrameListStopsWhenClosingAFrameClosedTheDocument) {
  TextDoc* document = NewDocument();
  AddFrame(*document, "second");
  CFrameList list(document);
  ASSERT_EQ(list.Count(), 2u);
  // The document pointer dangles after this call, so the checks below go through the template and
  // the list of live frames.
  EXPECT_TRUE(list.CloseAll());  // the last view leaving deletes the document
  EXPECT_TRUE(template_->Documents().empty());
  EXPECT_TRUE(FakeFrame::LiveFrames().empty());
}

TEST_F(FloatDocTest, ActivateFirstViewRunsTheInitialUpdateOnlyForHiddenDocuments) {
  TextDoc* document = NewDocument();
  Log().Clear();
  CFloatDoc::ActivateFirstView(document);
  EXPECT_EQ(LogCount("frame.InitialUpdateFrame(visible)"), 0);
  EXPECT_EQ(LogCount("frame.ActivateFrame"), 1);

  document->SetOpenedHidden(true);
  Log().Clear();
  CFloatDoc::ActivateFirstView(document);
  CFloatDoc::ActivateFirstView(document);  // the flag stays: every activation repeats it
  // Two activations give two updates, because activation does not clear the flag.
  EXPECT_EQ(LogCount("frame.InitialUpdateFrame(visible)"), 2);
  EXPECT_EQ(Log().Entries().front(), "frame.InitialUpdateFrame(visible)");  // update before activation
  EXPECT_EQ(Log().Entries().back(), "frame.ActivateFrame");

  // Without a view there is no frame to activate. This document and a null pointer are both
  // accepted and leave no log entry.
  TextDoc viewless;
  Log().Clear();
  CFloatDoc::ActivateFirstView(&viewless);
  CFloatDoc::ActivateFirstView(nullptr);
  EXPECT_TRUE(Log().Entries().empty());
}

}  // namespace
}  // namespace kv::common
