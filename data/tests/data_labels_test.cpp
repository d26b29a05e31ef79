#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "data/kinds/item_codes.h"
#include "data/kinds/kinds.h"
#include "data/library/data_labels.h"
#include "platform/base/io/file.h"
#include "platform/base/services/prompt.h"
#include "testing/temp_folder.h"

namespace fs = std::filesystem;

namespace {

class TempFolder : public kv::test::TempFolder {
public:
  TempFolder() : kv::test::TempFolder("kv-data-") {}
  std::string File(const char* name) const { return (path() / name).string(); }
};

std::vector<std::uint8_t> Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void Put(std::vector<std::uint8_t>& v, const void* p, std::size_t n) {
  auto b = static_cast<const std::uint8_t*>(p);
  v.insert(v.end(), b, b + n);
}

template <class T>
void Put(std::vector<std::uint8_t>& v, T value) {
  Put(v, &value, sizeof value);
}

void PutRecord(std::vector<std::uint8_t>& v, const char* name, std::vector<std::uint8_t> items) {
  Put<std::uint16_t>(v, static_cast<std::uint16_t>(16 + items.size()));
  char n[16] = {};
  std::memcpy(n, name, std::min<std::size_t>(16, std::strlen(name)));
  Put(v, n, 16);
  v.insert(v.end(), items.begin(), items.end());
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

TEST(DataLabels, OpenSharesOneLibraryPerKey) {
  EXPECT_EQ(DataLabels::Open(0, "", ""), nullptr);
  EXPECT_EQ(DataLabels::Open(0, nullptr, nullptr), nullptr);
  auto a = DataLabels::Open(3, nullptr, "Untitled-heat");
  auto b = DataLabels::Open(2, "", "Untitled-heat");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->Kind(), 2);
  EXPECT_EQ(a->ClipboardFormat(), DataLabels::Open(2, nullptr, "other")->ClipboardFormat());
  auto m = DataLabels::Open(7, nullptr, "Untitled-heat");
  EXPECT_NE(m, a);
  EXPECT_EQ(m, DataLabels::Open(1, nullptr, "Untitled-heat"));
  std::weak_ptr<DataLabels> gone = m;
  m.reset();
  EXPECT_TRUE(gone.expired());
  EXPECT_EQ(DataLabels::Find(1, "Untitled-heat"), nullptr);
}

TEST(DataLabels, ThreeListFileMatchesItsLayoutAndReadsBack) {
  TempFolder folder;
  const std::string path = folder.File("three.des");
  {
    auto labels = DataLabels::Open(0, path.c_str(), nullptr);
    LabelData& a = labels->GetList(0).Add("Air");
    const float eps[2] = {1, 1};
    a.AddItem(eps, ItemCode::kMaterial, 8);
    labels->GetList(2).Add("Ground");
    labels->GetList(2).Add("Tip");
    labels->GetList(3).Add("Ignored");  // not three-dimensional: list 3 is not written
    labels->GetList(0).SetChangeStamp(123456);
    kv::base::File file(path, kv::base::File::modeWrite | kv::base::File::modeCreate);
    labels->Write(file);
    EXPECT_EQ(file.GetPosition(), 34u);
  }
  std::vector<std::uint8_t> expected;
  Put(expected, "ED 300", 6);
  Put<std::int32_t>(expected, 123456);
  Put<std::int16_t>(expected, 0);
  Put<std::int16_t>(expected, 0);
  const std::int32_t list0 = 34, list1 = 34 + 30, list2 = list1;
  Put<std::int16_t>(expected, 1);
  Put<std::int32_t>(expected, list0);
  Put<std::int16_t>(expected, 0);
  Put<std::int32_t>(expected, list1);
  Put<std::int16_t>(expected, 2);
  Put<std::int32_t>(expected, list2);
  Put<std::int16_t>(expected, 0);
  ASSERT_EQ(expected.size(), 34u);
  PutRecord(expected, "Air", {10, 0, 0, 0, 0, 0, 0x80, 0x3F, 0, 0, 0x80, 0x3F});
  PutRecord(expected, "Ground", {});
  PutRecord(expected, "Tip", {});
  EXPECT_EQ(Bytes(path), expected);

  auto back = DataLabels::Open(0, path.c_str(), nullptr);
  EXPECT_FALSE(back->threeDimensional);
  EXPECT_FALSE(back->IsModified());
  EXPECT_EQ(back->SavedStamp(), 123456);
  EXPECT_EQ(back->GetList(0).ChangeStamp(), 123456);
  ASSERT_EQ(back->GetList(2).Count(), 2u);
  EXPECT_STREQ(back->GetList(2).Labels()[1].name, "Tip");
  EXPECT_EQ(back->FindLabel("Air", 0)->items.size(), 12u);
}

TEST(DataLabels, FourListsOnlyForThreeDimensionalLibrariesWithVertexLabels) {
  TempFolder folder;
  auto labels = DataLabels::Open(0, nullptr, "solid");
  labels->threeDimensional = true;
  kv::base::MemFile f;
  labels->Write(f);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.Data().data()) + 2, 4), " 300");
  labels->GetList(3).Add("Corner");
  kv::base::MemFile g;
  labels->Write(g);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(g.Data().data()) + 2, 4), " 600");
  EXPECT_EQ(g.Data().size(), 40u + 18u);
  const std::string path = folder.File("solid.des");
  WriteBytes(path, {g.Data().begin(), g.Data().end()});
  auto back = DataLabels::Open(0, path.c_str(), nullptr);
  EXPECT_TRUE(back->threeDimensional);
  EXPECT_NE(back->FindLabel("Corner", 3), nullptr);
}

TEST(DataLabels, KindsNewerVersionsAndBrokenFiles) {
  TempFolder folder;
  auto header = [](const char* version, std::int16_t kind) {
    std::vector<std::uint8_t> v;
    Put(v, "ED", 2);
    Put(v, version, 4);
    Put<std::int32_t>(v, 7);
    Put<std::int16_t>(v, kind);
    Put<std::int16_t>(v, 0);
    for (int i = 0; i < 3; ++i) {
      Put<std::int16_t>(v, i == 0 ? 1 : 0);
      Put<std::int32_t>(v, 34);
    }
    Put<std::int16_t>(v, 0);
    PutRecord(v, "Iron", {});
    return v;
  };
  // A transient kind's file reads into its steady kind.
  const std::string transient = folder.File("transient.dms");
  WriteBytes(transient, header(" 300", 7));
  auto ms = DataLabels::Open(1, transient.c_str(), nullptr);
  EXPECT_NE(ms->FindLabel("Iron", 0), nullptr);
  const std::string heat = folder.File("heat.dht");
  WriteBytes(heat, header(" 300", 3));
  EXPECT_NE(DataLabels::Open(2, heat.c_str(), nullptr)->FindLabel("Iron", 0), nullptr);

  struct Case { std::string name; std::vector<std::uint8_t> bytes; bool archive; };
  auto cut = header(" 300", 0);
  cut.resize(cut.size() - 5);
  auto lying = header(" 300", 0);
  lying[14] = 0xFF;  // 65535 labels announced, one present
  lying[15] = 0xFF;
  std::vector<Case> cases = {
      {"newer", header(" 601", 0), true},   {"kind", header(" 300", 4), true},
      {"magic", header(" 300", 0), true},   {"short", {'E'}, false},
      {"cut", cut, false},                  {"lying", lying, false}};
  cases[2].bytes[0] = 'X';
  for (const Case& c : cases) {
    const std::string path = folder.File(c.name.c_str());
    WriteBytes(path, c.bytes);
    if (c.archive)
      EXPECT_THROW(DataLabels::Open(0, path.c_str(), nullptr), kv::base::ArchiveException)
          << c.name;
    else
      EXPECT_THROW(DataLabels::Open(0, path.c_str(), nullptr), kv::base::FileException)
          << c.name;
    EXPECT_EQ(DataLabels::Find(0, path), nullptr) << c.name;
  }
}

TEST(DataLabels, LabelCountsBeyondSignedRangeReadBackExactly) {
  auto labels = DataLabels::Open(0, nullptr, "many");
  for (int i = 0; i < 40000; ++i) labels->GetList(1).Add("e");
  kv::base::MemFile f;
  labels->Write(f);
  f.SeekToBegin();
  DataFileSummary summary = ReadDataFileSummary(f);
  EXPECT_EQ(summary.lists[1].Count(), 40000u);
  for (int i = 0; i < 30000; ++i) labels->GetList(1).Add("e");
  kv::base::MemFile g;
  EXPECT_THROW(labels->Write(g), kv::base::ArchiveException);
}

// A change in the second of a save is stamped with the next second; the save waits for the
// clock to reach it, so no saved file is stamped ahead of the clock (results written after the
// save would otherwise look older than the data).
TEST(DataLabels, SavesInOneSecondNeverStampTheFileAheadOfTheClock) {
  TempFolder folder;
  const std::string path = folder.File("quick.dcf");
  auto labels = DataLabels::Open(5, path.c_str(), nullptr);
  const auto fileStamp = [&] {
    const std::vector<std::uint8_t> bytes = Bytes(path);
    std::int32_t stamp = 0;
    if (bytes.size() >= 10) std::memcpy(&stamp, bytes.data() + 6, 4);
    return stamp;
  };
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    labels->NewLabel(0);
    ASSERT_TRUE(labels->SaveIfModified());
    EXPECT_LE(fileStamp(), LabelStampNow());
    EXPECT_GE(labels->GetList(0).SavedStamp(), fileStamp()) << "the open labels agree with the file";
  }
  // A stamp far ahead (a damaged file) is written as it stands, without waiting for it.
  labels->GetList(0).SetSavedStamp(LabelStampNow() + 3600);
  labels->SetModified(true);
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(labels->SaveIfModified());
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(900));
  EXPECT_GT(fileStamp(), LabelStampNow() + 3000);
}

TEST(DataLabels, SavingStampsAndReadOnlyFiles) {
  TempFolder folder;
  const std::string path = folder.File("lib.dcf");
  auto labels = DataLabels::Open(5, path.c_str(), nullptr);
  EXPECT_FALSE(labels->IsModified());
  labels->NewLabel(0);
  EXPECT_TRUE(labels->IsModified());
  EXPECT_TRUE(labels->SaveIfModified());
  EXPECT_FALSE(labels->IsModified());
  EXPECT_TRUE(fs::exists(path));
  // A change in the same second as the save is a change all the same (a close must ask).
  labels->SetModified(true);
  EXPECT_TRUE(labels->IsModified());
  labels->SetModified(false);
  EXPECT_FALSE(labels->IsModified());
  labels->GetList(0).SetSavedStamp(1);
  EXPECT_TRUE(labels->IsModified());
  // Also for the superuser, whom the permission bits do not stop.
  ::chmod(path.c_str(), 0444);
  const auto before = Bytes(path);
  EXPECT_FALSE(labels->SaveIfModified());
  EXPECT_TRUE(labels->IsModified());
  {
    kv::base::ScopedScriptedPrompts yes({kv::base::IDYES});
    EXPECT_FALSE(labels->SaveModified());
  }
  EXPECT_EQ(Bytes(path), before);
  ::chmod(path.c_str(), 0644);
  {
    kv::base::ScopedScriptedPrompts prompts({kv::base::IDCANCEL, kv::base::IDNO, kv::base::IDYES});
    EXPECT_FALSE(labels->SaveModified());
    EXPECT_TRUE(labels->SaveModified());
    EXPECT_TRUE(labels->IsModified());
    EXPECT_TRUE(labels->SaveModified());
    EXPECT_FALSE(labels->IsModified());
    ASSERT_EQ(prompts.Asked().size(), 3u);
  }
}

TEST(DataLabels, CloneForPathAndASecondHolderOfThatPath) {
  TempFolder folder;
  const std::string path = folder.File("a.des");
  auto untitled = DataLabels::Open(0, nullptr, "Data1");
  untitled->GetList(0).Add("Glass");
  auto copy = untitled->CloneForPath(path.c_str());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Path(), path);
  EXPECT_NE(copy->FindLabel("Glass", 0), nullptr);
  EXPECT_EQ(DataLabels::Open(0, path.c_str(), nullptr), copy);
  EXPECT_EQ(DataLabels::Open(0, nullptr, "Data1"), untitled);
  EXPECT_EQ(untitled->CloneForPath(path.c_str()), nullptr);  // registered already
  const std::string detour = fs::path(path).parent_path().string() + "/../" +
                             fs::path(path).parent_path().filename().string() + "/./a.des";
  EXPECT_EQ(DataLabels::Open(0, detour.c_str(), nullptr), copy);  // one library per file
}

TEST(DataLabels, CopyPasteEditRemoveRename) {
  auto labels = DataLabels::Open(0, nullptr, "clip");
  LabelData& coil = labels->GetList(1).Add("Coil");
  coil.AddItem("\x01\x02\x03\x04", ItemCode::kEdgeLoad, 4);
  auto payload = labels->CopyLabelPayload("Coil", 1);
  ASSERT_EQ(payload.size(), 4u + 18u + 8u);
  EXPECT_TRUE(labels->CopyLabelPayload("None", 1).empty());
  LabelData& pasted = labels->PasteLabel(payload);
  EXPECT_STREQ(pasted.name, "Coil (2)");
  EXPECT_EQ(pasted.listIndex, 1u);
  EXPECT_EQ(pasted.items, labels->FindLabel("Coil", 1)->items);
  auto bad = payload;
  bad[0] = 9;
  EXPECT_THROW(labels->PasteLabel(bad), kv::base::FileException);
  EXPECT_THROW(labels->PasteLabel(std::span(payload.data(), 3)), kv::base::FileException);
  EXPECT_THROW(labels->PasteLabel(std::span(payload.data(), 10)), kv::base::FileException);
  EXPECT_EQ(labels->GetList(1).Count(), 2u);

  struct Editor : ILabelDataEditor {
    int result;
    explicit Editor(int r) : result(r) {}
    int EditBlockLabel(LabelData&, const ProblemDescriptor&) override { return result; }
    int EditEdgeLabel(LabelData&, const ProblemDescriptor&) override { return result; }
    int EditVertexLabel(LabelData&, const ProblemDescriptor&) override { return result; }
  };
  int result = 0;
  auto previous = SetDataEditorFactory(
      [&](int, std::shared_ptr<DataLabels>) { return std::make_unique<Editor>(result); });
  labels->SetModified(false);
  EXPECT_TRUE(labels->EditLabel("Fresh", 0, ProblemDescriptor()));
  EXPECT_EQ(labels->FindLabel("Fresh", 0), nullptr);
  result = 1;
  EXPECT_FALSE(labels->EditLabel("Coil", 1, ProblemDescriptor()));
  EXPECT_FALSE(labels->IsModified());
  result = -1;
  EXPECT_TRUE(labels->EditLabel("Coil", 1, ProblemDescriptor()));
  SetDataEditorFactory(previous);

  kv::base::ScopedScriptedPrompts prompts({kv::base::IDOK});
  EXPECT_THROW(labels->RenameLabel("Coil", "Coil (2)", 1), LabelNameTaken);
  labels->RenameLabel("Coil", "Wire", 1);
  labels->RemoveLabel("Wire", 1);
  EXPECT_EQ(labels->GetList(1).Count(), 1u);
  EXPECT_THROW(labels->GetList(4), std::out_of_range);
}

TEST(DataLabels, CancelledEditOfALongNameKeepsTheLabelOfItsCutName) {
  auto labels = DataLabels::Open(0, nullptr, "cut-names");
  LabelData& held = labels->GetList(0).Add("ABCDEFGHIJKLMNOP");
  held.AddItem("\x01\x02\x03\x04", ItemCode::kSource, 4);
  struct Cancel : ILabelDataEditor {
    int EditBlockLabel(LabelData&, const ProblemDescriptor&) override { return 0; }
    int EditEdgeLabel(LabelData&, const ProblemDescriptor&) override { return 0; }
    int EditVertexLabel(LabelData&, const ProblemDescriptor&) override { return 0; }
  };
  auto previous = SetDataEditorFactory(
      [](int, std::shared_ptr<DataLabels>) { return std::make_unique<Cancel>(); });
  // Seventeen characters: not found, so a record of the cut name is created and dropped.
  EXPECT_TRUE(labels->EditLabel("ABCDEFGHIJKLMNOPQ", 0, ProblemDescriptor()));
  SetDataEditorFactory(previous);
  ASSERT_EQ(labels->GetList(0).Count(), 1u);
  const LabelData* kept = labels->FindLabel("ABCDEFGHIJKLMNOP", 0);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->items.size(), 8u);
}
