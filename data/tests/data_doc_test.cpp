/*
 * Runs the data documents through new, open, save, close and delete, and checks how they share
 * label libraries with other holders. A document works on a DataLabels library held by shared
 * pointers, and libraries opened for the same path are one object, so edits, the modified flag and
 * view updates pass between holders. The tests keep or drop their own references on purpose, since
 * that decides whether a library is still found.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "data/documents/data_doc.h"
#include "data/library/data_labels.h"
#include "platform/base/io/file.h"
#include "platform/doc/tests/testing/fakes.h"
#include "testing/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// The files of a test live in its own temporary folder, so equal names in two tests do not meet.
class DataDocTest : public ::testing::Test {
protected:
  std::string Path(const char* name) const { return (folder_ / name).string(); }
  kv::test::TempFolder folder_{"kv-datadoc-"};
};

}  // namespace

TEST_F(DataDocTest, NewDocumentSavedUnderAPathSharesTheLibraryOfThatPath) {
  CDataDocHT doc;
  EXPECT_FALSE(doc.IsModified());  // no library yet
  // The title has to be set first, because the new library takes its name from it.
  doc.SetTitle("Heat1");
  ASSERT_TRUE(doc.OnNewDocument());
  auto untitled = doc.GetLabels();
  ASSERT_NE(untitled, nullptr);
  EXPECT_EQ(untitled->Name(), "Heat1");
  untitled->NewLabel(0);
  EXPECT_TRUE(doc.IsModified());

  const std::string path = Path("plate.dht");
  ASSERT_TRUE(doc.DoSave(path));
  EXPECT_EQ(doc.GetTitle(), "plate.dht");
  EXPECT_FALSE(doc.IsModified());
  // The document's own kind is 2, yet opening the path as kind 3 must return the same library: the
  // path decides the sharing here.
  auto shared = DataLabels::Open(3, path.c_str(), nullptr);  // a transient heat problem
  EXPECT_EQ(shared, doc.GetLabels());
  EXPECT_NE(shared->FindLabel("Label", 0), nullptr);
  // This reference could keep a library alive, so it goes before the check that the old name is no
  // longer found.
  untitled.reset();
  EXPECT_EQ(DataLabels::Find(2, "Heat1"), nullptr);

  kv::base::File file(path, kv::base::File::modeRead);
  DataFileSummary summary = ReadDataFileSummary(file);
  EXPECT_EQ(summary.kind, 2);
  EXPECT_EQ(summary.lists[0].Count(), 1u);
}

TEST_F(DataDocTest, OpeningAFileAProblemHoldsShowsItsUnsavedLabels) {
  const std::string path = Path("shared.des");
  auto problemLabels = DataLabels::Open(0, path.c_str(), nullptr);
  problemLabels->GetList(1).Add("Ground");
  problemLabels->SetModified(true);
  problemLabels->GetList(0).SetSavedStamp(1);

  CDataDocES doc;
  // The test has not saved a file at this path, so Ground can come from the held library alone.
  ASSERT_TRUE(doc.OnOpenDocument(path));
  EXPECT_EQ(doc.GetLabels(), problemLabels);
  EXPECT_NE(doc.GetLabels()->FindLabel("Ground", 1), nullptr);
  EXPECT_TRUE(doc.IsModified());
  EXPECT_FALSE(CDataDocES().OnOpenDocument(""));

  kv::doc::testing::FakeView view;
  doc.autoDelete = false;  // on the stack: losing the view must not delete it
  doc.AddView(&view);
  problemLabels->UpdateAllViews(nullptr, 1, "Ground");
  ASSERT_EQ(view.updates.size(), 1u);
  EXPECT_EQ(view.updates[0].hint, 1);
  // The view is declared after the document and is destroyed first; detaching it keeps the
  // document from holding a pointer to a dead view.
  doc.RemoveView(&view);
}

TEST_F(DataDocTest, SavingOverAFileAnotherHolderHasOpenLeavesOneCopy) {
  const std::string path = Path("taken.des");
  auto other = DataLabels::Open(0, path.c_str(), nullptr);
  other->GetList(0).Add("Old");

  CDataDocES doc;
  doc.SetTitle("Data7");
  ASSERT_TRUE(doc.OnNewDocument());
  doc.GetLabels()->GetList(0).Add("New");
  ASSERT_TRUE(doc.DoSave(path));
  ASSERT_NE(doc.GetLabels(), nullptr);
  // Saving moves the document onto the library the other holder already had, and that library
  // takes over the saved labels: Old is replaced, not merged with New.
  EXPECT_EQ(doc.GetLabels(), other);
  EXPECT_NE(other->FindLabel("New", 0), nullptr);
  EXPECT_EQ(other->FindLabel("Old", 0), nullptr);  // the file now holds the saved labels
  EXPECT_FALSE(other->IsModified());
  kv::base::File file(path, kv::base::File::modeRead);
  DataFileSummary summary = ReadDataFileSummary(file);
  ASSERT_EQ(summary.lists[0].Count(), 1u);
  EXPECT_STREQ(summary.lists[0].Labels()[0].name, "New");
}

TEST_F(DataDocTest, BadFilesAndLocks) {
  const std::string stress = Path("beam.dsa");
  {
    // The inner scope drops the library after saving, so the document below has to read the file
    // itself.
    auto labels = DataLabels::Open(4, stress.c_str(), nullptr);
    labels->GetList(0).Add("Steel");
    labels->SetModified(true);
    labels->GetList(0).SetSavedStamp(1);
    ASSERT_TRUE(labels->SaveIfModified());
  }
  CDataDocES wrongKind;
  // The two failures differ: a file of another kind throws, while the cut header below makes
  // opening return false.
  EXPECT_THROW(wrongKind.OnOpenDocument(stress), kv::base::ArchiveException);
  const std::string cut = Path("cut.des");
  std::ofstream(cut, std::ios::binary) << "ED 3";
  CDataDocES truncated;
  EXPECT_FALSE(truncated.OnOpenDocument(cut));

  // The document is on the heap because closing may delete it. The lock turns autoDelete off for
  // the close, and Unlock turns it on again without deleting, so the test frees the document
  // itself.
  auto* doc = new CDataDocMS;
  ObservingPointer<CDataDoc> follower(doc);
  doc->Lock();
  doc->OnCloseDocument();  // survives for the problem that locked it; followers are told
  EXPECT_EQ(follower.Get(), nullptr);
  EXPECT_FALSE(doc->autoDelete);
  EXPECT_EQ(doc->GetKind(), 1);
  doc->Unlock();
  EXPECT_TRUE(doc->autoDelete);
  kv::doc::Document* problem = doc;
  doc->SetUsingProblem(problem);
  // A release counts when it names the current holder; the null here leaves the problem in place.
  doc->ReleaseUsingProblem(nullptr);
  EXPECT_EQ(doc->UsingProblem(), problem);
  doc->ReleaseUsingProblem(problem);
  EXPECT_EQ(doc->UsingProblem(), nullptr);
  // Closing cleared the follower, so it is attached again to show that deletion clears it too.
  follower = doc;
  delete doc;
  EXPECT_EQ(follower.Get(), nullptr);
  EXPECT_EQ(DataDocumentKindOf(9).resourceId, 157u);
  EXPECT_STREQ(DataDocumentKindOf(5).extension, ".dcf");
}
