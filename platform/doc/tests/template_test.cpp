/*
 * Checks how document templates name, match, create and open documents, and how the application
 * chooses between two of them. The fixture registers a "Problem" and a "Model" template that share
 * the same fake classes and differ in their strings, so differences in results come from names and
 * extensions. Files to open are written by the fakes themselves. Tests that need an unusual
 * template build it as a local, outside the application.
 */
#include "platform/doc/doc_template.h"
#include "platform/doc/runtime_class.h"
#include "platform/doc/strings.h"
#include "platform/doc/tests/doc_fixture.h"

namespace kv::doc::testing {
namespace {

class TemplateTest : public DocTest {
protected:
  void SetUp() override {
    DocTest::SetUp();
    auto problems = std::make_unique<DocTemplate>(1, "RecordingDocument", "FakeFrame", "FakeView");
    problems->SetDocStrings("\nProblem\nProblem\nProblem files\n.pbm\nKelvane.Problem\nProblem");
    auto models = std::make_unique<DocTemplate>(2, "RecordingDocument", "FakeFrame", "FakeView");
    models->SetDocStrings("\nModel\nModel\nModel files\n.mod;.mdx\nKelvane.Model\nModel");
    // The raw pointers are taken before the moves below hand ownership to the application.
    problems_ = problems.get();
    models_ = models.get();
    app_.AddDocTemplate(std::move(problems));
    app_.AddDocTemplate(std::move(models));
  }
  void TearDown() override {
    app_.CloseAllDocuments(false);
    DocTest::TearDown();
  }

  std::filesystem::path MakeFile(const std::string& name) {
    RecordingDocument writer;
    writer.autoDelete = false;
    // The content is the file's own name, so a test can tell from a loaded document which file it
    // came from.
    writer.content = name;
    EXPECT_TRUE(writer.OnSaveDocument(Folder() / name));
    return Folder() / name;
  }

  Application app_;
  DocTemplate* problems_ = nullptr;
  DocTemplate* models_ = nullptr;
};

TEST_F(TemplateTest, DocumentStringsAreTheFieldsOfTheTemplateString) {
  EXPECT_EQ(problems_->DocString(DocTemplate::windowTitle), "");
  EXPECT_EQ(problems_->DocString(DocTemplate::docName), "Problem");
  EXPECT_EQ(problems_->DocString(DocTemplate::filterName), "Problem files");
  EXPECT_EQ(problems_->DocString(DocTemplate::regFileTypeName), "Problem");
  // One extension field can hold several extensions, separated by semicolons.
  EXPECT_EQ(models_->Extensions(), (std::vector<std::string>{".mod", ".mdx"}));
  DocTemplate shortOne(3, "RecordingDocument", "", "");
  shortOne.SetDocStrings("Title\nName");
  std::string text = "stale";
  // The string has two fields, so the filter extension is missing. The call returns false and also
  // clears the text, so a stale value cannot be mistaken for an answer.
  EXPECT_FALSE(shortOne.GetDocString(text, DocTemplate::filterExt));
  EXPECT_EQ(text, "");
}

TEST_F(TemplateTest, MatchesByExtensionAndByAnOpenDocument) {
  struct Case {
    const char* name;
    DocTemplate::Confidence problem;
    DocTemplate::Confidence model;
  };
  // The comparison ignores case, so B.PBM is native to the first template. A file named just "pbm"
  // has no extension and matches neither natively.
  const std::vector<Case> cases = {
      {"a.pbm", DocTemplate::yesAttemptNative, DocTemplate::maybeAttemptForeign},
      {"B.PBM", DocTemplate::yesAttemptNative, DocTemplate::maybeAttemptForeign},
      {"c.mdx", DocTemplate::maybeAttemptForeign, DocTemplate::yesAttemptNative},
      {"d.txt", DocTemplate::maybeAttemptForeign, DocTemplate::maybeAttemptForeign},
      {"pbm", DocTemplate::maybeAttemptForeign, DocTemplate::maybeAttemptForeign},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A made-up non-null pointer, compared but not dereferenced: it shows that MatchDocType resets
    // the result when no open document matches.
    Document* matched = reinterpret_cast<Document*>(1);
    EXPECT_EQ(problems_->MatchDocType(Folder() / c.name, matched), c.problem);
    EXPECT_EQ(matched, nullptr);
    EXPECT_EQ(models_->MatchDocType(Folder() / c.name, matched), c.model);
  }

  const std::filesystem::path path = MakeFile("open.pbm");
  Document* document = app_.OpenDocumentFile(path);
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(document->GetDocTemplate(), problems_);
  Document* matched = nullptr;
  // The same file named another way is still the open document.
  EXPECT_EQ(problems_->MatchDocType(Folder() / "." / "open.pbm", matched), DocTemplate::yesAlreadyOpen);
  EXPECT_EQ(matched, document);
}

TEST_F(TemplateTest, OpeningAnOpenFileActivatesItsDocument) {
  const std::filesystem::path path = MakeFile("twice.mod");
  Document* first = app_.OpenDocumentFile(path);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetDocTemplate(), models_);
  Log().Clear();
  // The second open returns the same document and logs nothing but the activation, so the file is
  // not read again and unsaved edits would survive.
  EXPECT_EQ(app_.OpenDocumentFile(path), first);
  EXPECT_EQ(Log().Entries(), std::vector<std::string>{"frame.ActivateFrame"});
  EXPECT_EQ(app_.GetDocManager().GetOpenDocumentCount(), 1);
}

TEST_F(TemplateTest, UntitledCounterNamesNewDocumentsAndSkipsFailures) {
  Document* first = problems_->OpenDocumentFile({});
  Document* second = problems_->OpenDocumentFile({});
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->GetTitle(), "Problem1");
  EXPECT_EQ(second->GetTitle(), "Problem2");
  EXPECT_EQ(problems_->UntitledCount(), 2u);

  // Refuses creation, to show that a failed attempt uses up no number and leaves no document in
  // the template.
  class FailingNew : public RecordingDocument {
  public:
    bool OnNewDocument() override { return false; }
  };
  RuntimeClass::Register<FailingNew>("FailingNew");
  DocTemplate failing(4, "FailingNew", "FakeFrame", "FakeView");
  failing.SetDocStrings("\nCircuit");
  EXPECT_EQ(failing.OpenDocumentFile({}), nullptr);
  EXPECT_EQ(failing.UntitledCount(), 0u);
  EXPECT_TRUE(failing.Documents().empty());

  DocTemplate nameless(5, "RecordingDocument", "FakeFrame", "FakeView");
  nameless.SetDocStrings("Title");
  Document* untitled = nameless.OpenDocumentFile({});
  ASSERT_NE(untitled, nullptr);
  // The string has one field and thus no document name, so there is nothing to number and the
  // plain title is used.
  EXPECT_EQ(untitled->GetTitle(), "Untitled");
  // This template is a local that the application does not know, so the fixture's TearDown would
  // not close its document.
  nameless.CloseAllDocuments(false);
}

TEST_F(TemplateTest, TemplateWithoutFrameMakesDocumentsWithoutViews) {
  // Empty frame and view names mean that no window is made, whereas an unknown name is an error,
  // as the next test shows.
  DocTemplate batch(6, "RecordingDocument", "", "");
  batch.SetDocStrings("\nProblem\nProblem\nProblem files\n.pbm");
  const std::filesystem::path path = MakeFile("batch.pbm");
  auto* document = static_cast<RecordingDocument*>(batch.OpenDocumentFile(path, false, false));
  ASSERT_NE(document, nullptr);
  EXPECT_TRUE(document->Views().empty());
  EXPECT_TRUE(document->embedded);
  EXPECT_EQ(document->content, "batch.pbm");
  batch.CloseAllDocuments(false);
  EXPECT_TRUE(batch.Documents().empty());
}

TEST_F(TemplateTest, MissingClassesFailCleanly) {
  DocTemplate noDocument(7, "NoSuchDocument", "FakeFrame", "FakeView");
  EXPECT_EQ(noDocument.OpenDocumentFile({}), nullptr);
  DocTemplate noFrame(8, "RecordingDocument", "NoSuchFrame", "FakeView");
  EXPECT_EQ(noFrame.OpenDocumentFile({}), nullptr);
  EXPECT_TRUE(noFrame.Documents().empty());
  // One prompt for each failed open.
  EXPECT_EQ(host_.Prompts().size(), 2u);
}

TEST_F(TemplateTest, OpenCommandUsesTheFileDialogWithEveryFilter) {
  const std::filesystem::path path = MakeFile("chosen.mdx");
  // The dialog returns an .mdx path, and its extension sends the file to the second template. The
  // filter lists the templates in the order they were added, with "*" put before each extension.
  host_.ScriptFileDialogs({path});
  app_.OnFileOpen();
  ASSERT_EQ(host_.FileDialogs().size(), 1u);
  EXPECT_TRUE(host_.FileDialogs()[0].open);
  EXPECT_EQ(host_.FileDialogs()[0].title, "Open");
  EXPECT_EQ(host_.FileDialogs()[0].filter, "Problem files|*.pbm|Model files|*.mod;*.mdx|All Files (*.*)|*||");
  ASSERT_EQ(models_->Documents().size(), 1u);
  EXPECT_EQ(models_->Documents()[0]->GetPathName(), path);
}

TEST_F(TemplateTest, SaveAllModifiedStopsAtTheFirstRefusal) {
  Document* first = problems_->OpenDocumentFile({});
  Document* second = models_->OpenDocumentFile({});
  first->SetModifiedFlag();
  second->SetModifiedFlag();
  host_.ScriptPrompts({kv::base::IDCANCEL});
  EXPECT_FALSE(app_.SaveAllModified());
  // Cancel on the first document ends the pass, so the second is not asked about.
  EXPECT_EQ(host_.Prompts().size(), 1u);
  // Both documents are still modified, so the second pass asks twice and the total becomes three.
  // The last title is Model1 because each template counts its untitled documents separately.
  host_.ScriptPrompts({kv::base::IDNO, kv::base::IDNO});
  EXPECT_TRUE(app_.SaveAllModified());
  EXPECT_EQ(host_.Prompts().size(), 3u);
  EXPECT_EQ(host_.Prompts()[2].text, "Save changes to Model1?");
}

}  // namespace
}  // namespace kv::doc::testing
