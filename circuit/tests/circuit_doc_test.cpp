#include <gtest/gtest.h>

#include <fstream>

#include "circuit/document/circuit_doc.h"
#include "circuit/document/circuit_undo.h"
#include "circuit/netlist/circuit_netlist.h"
#include "circuit/tests/circuit_test_support.h"
#include "platform/base/io/archive.h"
#include "platform/base/io/file.h"
#include "testing/bytes.h"
#include "testing/temp_folder.h"

namespace {

using circuit_testing::ScriptedPrompts;
using circuit_testing::Wire;

CCircDevice& Device(CCircuitDoc& doc, std::int32_t index) {
  return dynamic_cast<CCircDevice&>(*doc.Elements()[static_cast<std::size_t>(index)]);
}

TEST(CircuitElements, ResistorGeometryRotationAndStoredOrientation) {
  CCircuitDoc doc;
  CCircDevice* r = doc.AddDevice({100, 50}, CircuitType::kResistor);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->GetTerminal(0), (CircPoint{100, 50}));
  EXPECT_EQ(r->GetTerminal(1), (CircPoint{160, 50}));
  EXPECT_EQ(r->rectangles[2], (CircRect{97, 42, 163, 58}));
  EXPECT_EQ(r->Centre(), (CircPoint{130, 50}));
  const auto before = r->points;
  r->Rotate({0, 1});
  EXPECT_EQ(r->GetTerminal(0), (CircPoint{130, 20}));
  EXPECT_EQ(r->GetTerminal(1), (CircPoint{130, 80}));
  for (int i = 0; i < 3; ++i) r->Rotate({0, 1});
  EXPECT_EQ(r->points, before);
  EXPECT_EQ(r->orientation, (CircPoint{1, 0}));

  // Stored with centre (130, 50) and orientation (0, -1): terminal 0 below, terminal 1 above.
  r->Rotate({0, -1});
  kv::base::MemFile mem;
  {
    kv::base::Archive out(mem, kv::base::Archive::store);
    r->Serialize(out);
  }
  mem.SeekToBegin();
  kv::base::Archive in(mem, kv::base::Archive::load);
  CCircDevice back;
  back.Serialize(in);
  EXPECT_EQ(back.GetTerminal(0), (CircPoint{130, 80}));
  EXPECT_EQ(back.GetTerminal(1), (CircPoint{130, 20}));
}

TEST(CircuitElements, WireHitsTerminalsAndInnerPoints) {
  CCircWire w({0, 0}, {50, 0});
  EXPECT_TRUE(w.HitTest({25, 2}));
  EXPECT_FALSE(w.HitTest({25, 3}));
  EXPECT_EQ(w.HitTerminal({52, 2}), 1);
  EXPECT_EQ(w.MoveTerminal({7, 5}, 1), (CircPoint{0, 5}));
  EXPECT_EQ(w.t0, (CircPoint{0, 5}));
  CCircWire a({0, 0}, {50, 0}), b({50, 0}, {0, 0});
  EXPECT_TRUE(a.ContainsInnerPoint({10, 0}));
  EXPECT_TRUE(b.ContainsInnerPoint({10, 0}));
  EXPECT_FALSE(a.ContainsInnerPoint({0, 0}));
}

TEST(CircuitDocument, DeviceNamesAreUniquePerClass) {
  CCircuitDoc doc;
  for (int i = 0; i < 3; ++i) doc.AddDevice({0, 100 * i}, CircuitType::kResistor);
  const std::string base = DefaultDeviceName(CircuitType::kResistor);
  EXPECT_EQ(Device(doc, 0).name, base + "(1)");
  EXPECT_EQ(Device(doc, 2).name, base + "(3)");
  doc.DeleteElement(1, nullptr);
  EXPECT_EQ(doc.AddDevice({0, 400}, CircuitType::kResistor)->name, base + "(2)");
  // A block device and a resistor may carry the same name.
  CCircDevice* block = doc.AddDevice({0, 500}, CircuitType::kBlock);
  block->name = Device(doc, 0).name;
  EXPECT_EQ(doc.FindDevice(block->name, block->index, false), &Device(doc, 0));
  EXPECT_EQ(doc.GetElementCount(), 4);
}

TEST(CircuitDocument, NormalisationSplitsMergesAndDropsWires) {
  {  // A terminal on the middle of a wire splits it; the three share one node.
    CCircuitDoc doc;
    Wire(doc, {0, 0}, {200, 0});
    doc.AddDevice({100, 0}, CircuitType::kResistor);  // terminal 0 at (100, 0), terminal 1 at (160, 0)
    doc.CommitEdit(nullptr);
    int wires = 0;
    for (auto& e : doc.Elements())
      if (e && !e->IsDevice()) ++wires;
    // The wire is cut at both terminals of the resistor; the piece under it duplicates it and goes.
    EXPECT_EQ(wires, 2);
    const auto& nodes = doc.NodeMap();
    EXPECT_EQ(nodes.at({100, 0}).terminals, 2);
    EXPECT_EQ(nodes.at({160, 0}).terminals, 2);
  }
  {  // Two wires end to end become one; with a device at the joint they stay two.
    CCircuitDoc doc;
    Wire(doc, {0, 0}, {50, 0});
    Wire(doc, {50, 0}, {100, 0});
    doc.CommitEdit(nullptr);
    EXPECT_EQ(doc.GetElementCount(), 1);
    CCircuitDoc kept;
    Wire(kept, {0, 0}, {50, 0});
    Wire(kept, {50, 0}, {100, 0});
    kept.AddDevice({50, 0}, CircuitType::kInductor)->Rotate({0, 1});
    CCircDevice& l = Device(kept, 2);
    l.Offset({50 - l.GetTerminal(0).x, 0 - l.GetTerminal(0).y});
    kept.CommitEdit(nullptr);
    EXPECT_EQ(kept.GetElementCount(), 3);
  }
  {  // A wire drawn between the two terminals of a device is removed.
    CCircuitDoc doc;
    doc.AddDevice({0, 0}, CircuitType::kCapacitor);
    Wire(doc, {0, 0}, {40, 0});
    doc.CommitEdit(nullptr);
    EXPECT_EQ(doc.GetElementCount(), 1);
  }
}

/// A resistor, an inductor and a source around a loop of wires, saved to a file.
void DrawLoop(CCircuitDoc& doc) {
  doc.AddDevice({0, 0}, CircuitType::kVoltageSource)->value = "10*t";
  doc.AddDevice({100, 0}, CircuitType::kResistor)->value = "2.5";
  Wire(doc, {60, 0}, {100, 0});
  CCircDevice* l = doc.AddDevice({0, 100}, CircuitType::kInductor);
  l->value = "1e-3";
  Wire(doc, {160, 0}, {160, 100});
  Wire(doc, {100, 100}, {160, 100});
  Wire(doc, {0, 0}, {0, 100});
  doc.CommitEdit(nullptr);
}

TEST(CircuitFile, RoundTripIsByteExactAndKeepsTheStamp) {
  kv::test::TempFolder folder;
  CCircuitDoc doc;
  DrawLoop(doc);
  doc.DeleteElement(1, nullptr);
  doc.DeleteElement(3, nullptr);
  ASSERT_TRUE(doc.OnSaveDocument(folder / "a.kcr"));
  const std::string first = kv::test::ReadBytes(folder / "a.kcr");
  ASSERT_GE(first.size(), 22u);
  EXPECT_EQ(first.substr(0, 6), "EY 500");
  EXPECT_EQ(first.substr(6, 4), first.substr(first.size() - 4));

  CCircuitDoc back(true);
  ASSERT_TRUE(back.OnOpenDocument(folder / "a.kcr"));
  EXPECT_EQ(back.GetElementCount(), doc.GetElementCount());
  for (std::size_t i = 0; i < back.Elements().size(); ++i) EXPECT_EQ(back.Elements()[i]->index, static_cast<int>(i));
  // Not modified: saving again writes the stamp it was read with.
  back.SetTimeStamp(back.TimeStamp());
  ASSERT_TRUE(back.OnSaveDocument(folder / "b.kcr"));
  EXPECT_EQ(kv::test::ReadBytes(folder / "b.kcr"), first);
}

TEST(CircuitFile, OldVersionsNewerTextsAndDamagedFilesAreRefusedWithoutChange) {
  kv::test::TempFolder folder;
  ScriptedPrompts prompts;
  CCircuitDoc doc;
  DrawLoop(doc);
  ASSERT_TRUE(doc.OnSaveDocument(folder / "good.kcr"));
  const std::string good = kv::test::ReadBytes(folder / "good.kcr");

  {  // Archive version 1: message 5109 and an empty circuit.
    std::string old = good;
    old[10] = 1;
    kv::test::WriteBytes(folder / "old.kcr", old);
    CCircuitDoc d(true);
    prompts->Clear();
    ASSERT_TRUE(d.OnOpenDocument(folder / "old.kcr"));
    EXPECT_EQ(d.GetElementCount(), 0);
    ASSERT_EQ(prompts->Asked().size(), 1u);
  }
  {  // A newer version text is refused.
    std::string newer = good;
    newer[5] = '1';
    newer[2] = ' ';
    newer[3] = '6';
    kv::test::WriteBytes(folder / "newer.kcr", newer);
    CCircuitDoc d(true);
    EXPECT_FALSE(d.OnOpenDocument(folder / "newer.kcr"));
  }
  // Every truncation and every single corrupt byte: refused or read, never a crash; a refused
  // file leaves the document as it was.
  CCircuitDoc target(true);
  ASSERT_TRUE(target.OnOpenDocument(folder / "good.kcr"));
  const int count = target.GetElementCount();
  int refused = 0;
  for (std::size_t n = 0; n < good.size(); ++n) {
    kv::test::WriteBytes(folder / "cut.kcr", good.substr(0, n));
    if (!target.OnOpenDocument(folder / "cut.kcr")) {  // refused
      ++refused;
      EXPECT_EQ(target.GetElementCount(), count) << n;
    }
  }
  EXPECT_EQ(refused, static_cast<int>(good.size()) - 0) << "every truncation is refused";
  for (std::size_t i = 0; i < good.size(); ++i)
    for (unsigned char v : {0x00, 0x7F, 0x80, 0xFF}) {  // NOLINT
      std::string bad = good;
      bad[i] = static_cast<char>(v);
      kv::test::WriteBytes(folder / "bad.kcr", bad);
      CCircuitDoc d(true);
      if (!d.OnOpenDocument(folder / "bad.kcr")) {
        EXPECT_EQ(d.GetElementCount(), 0);
      }
    }
  {  // A huge element count is refused before anything is allocated.
    std::string huge = good;
    huge[14] = huge[15] = huge[16] = static_cast<char>(0xFF);
    huge[17] = 0x7F;
    kv::test::WriteBytes(folder / "huge.kcr", huge);
    EXPECT_FALSE(target.OnOpenDocument(folder / "huge.kcr"));
    EXPECT_EQ(target.GetElementCount(), count);
  }
}

TEST(CircuitFile, MissingFileStartsAnEmptyCircuitWhenQuietOrAnswered) {
  kv::test::TempFolder folder;
  ScriptedPrompts prompts;
  CCircuitDoc asked;
  prompts->Script({kv::base::IDCANCEL});
  EXPECT_FALSE(asked.OnOpenDocument(folder / "none.kcr"));
  CCircuitDoc embedded;
  embedded.embedded = true;
  prompts->Clear();
  EXPECT_TRUE(embedded.OnOpenDocument(folder / "none.kcr"));
  EXPECT_TRUE(prompts->Asked().empty());
  EXPECT_EQ(embedded.GetPathName().filename(), "none.kcr");
}

TEST(CircuitNetlistTest, RecordsNodesAndCompiledValues) {
  kv::test::TempFolder folder;
  CCircuitDoc doc;
  DrawLoop(doc);
  ASSERT_TRUE(doc.OnSaveDocument(folder / "n.kcr"));
  CircuitNetlist net;
  ASSERT_TRUE(net.Load(folder / "n.kcr", false));
  ASSERT_EQ(net.records.size(), static_cast<std::size_t>(doc.GetElementCount()));
  EXPECT_TRUE(net.phases.empty());
  // The source's value 10*t compiles; at t = 0.5 it gives 5.
  std::size_t source = 0;
  for (std::size_t i = 0; i < net.records.size(); ++i) {
    if (net.records[i].type == CircuitType::kVoltageSource) source = i;
  }
  EXPECT_FLOAT_EQ(net.values[source].GetValue(0.5, 0, 0, 0), 5.0f);
  // A wire end touching the resistor shares its node; wires have no texts and keep 0.
  for (std::size_t i = 0; i < net.records.size(); ++i) {
    if (net.records[i].type != CircuitType::kWire) continue;
    EXPECT_TRUE(net.records[i].value.empty());
    EXPECT_EQ(net.values[i].GetValue(0, 0, 0, 0), 0.0f);
  }
  CircuitNetlist ac;
  ASSERT_TRUE(ac.Load(folder / "n.kcr", true));
  EXPECT_EQ(ac.phases.size(), ac.records.size());
  // A missing file is reported once and loads nothing.
  ScriptedPrompts prompts;
  CircuitNetlist none;
  EXPECT_FALSE(none.Load(folder / "absent.kcr", false));
  EXPECT_FALSE(none.loaded);
  EXPECT_EQ(prompts->Asked().size(), 1u);
}

TEST(CircuitUndo, UndoRedoSelectionsDepthAndSavedState) {
  CCircuitDoc doc;
  CircuitEditTarget view;
  const auto edit = [&](CircPoint p) {
    const std::int32_t s = doc.Undo().TakeSnapshot(&view);
    doc.AddDevice(p, CircuitType::kResistor);
    doc.Undo().PushEntry(5119, s);
    doc.CommitEdit(&view);
  };
  view.selection = {7};
  edit({0, 0});
  view.selection = {0};
  edit({0, 100});
  EXPECT_EQ(doc.GetElementCount(), 2);
  doc.Undo().Undo(&view);
  EXPECT_EQ(doc.GetElementCount(), 1);
  EXPECT_EQ(view.selection, (std::set<std::int32_t>{0}));
  EXPECT_FALSE(doc.Undo().CommandText(true).empty());
  doc.Undo().Redo(&view);
  EXPECT_EQ(doc.GetElementCount(), 2);
  doc.Undo().Undo(&view);
  edit({0, 200});  // a new edit empties the redo stack
  EXPECT_FALSE(doc.Undo().CanRedo());

  // After a save, undoing back to the saved state clears the modified flag; redo sets it.
  doc.SetModifiedFlag(false);
  edit({0, 300});
  EXPECT_TRUE(doc.IsModified());
  doc.Undo().Undo(&view);
  EXPECT_FALSE(doc.IsModified());
  doc.Undo().Redo(&view);
  EXPECT_TRUE(doc.IsModified());

  // With depth 100, 150 edits leave 101 entries; the 102nd undo does nothing.
  CCircuitDoc deep;
  for (int i = 0; i < 150; ++i) {
    const std::int32_t s = deep.Undo().TakeSnapshot(nullptr);
    deep.AddDevice({0, 100 * i}, CircuitType::kResistor);
    deep.Undo().PushEntry(5119, s);
  }
  EXPECT_EQ(deep.Undo().UndoEntryCount(), 101u);
  for (int i = 0; i < 101; ++i) deep.Undo().Undo(nullptr);
  const int left = deep.GetElementCount();
  EXPECT_EQ(left, 49);
  deep.Undo().Undo(nullptr);
  EXPECT_EQ(deep.GetElementCount(), left);
  EXPECT_TRUE(deep.Undo().CommandText(false).empty());
}

TEST(CircuitUndo, UndoAndRedoFollowTheExtentsOfTheRestoredCircuit) {
  CCircuitDoc doc;
  CircuitEditTarget view;
  const std::int32_t first = doc.Undo().TakeSnapshot(&view);
  doc.AddDevice({0, 0}, CircuitType::kResistor);
  doc.Undo().PushEntry(5119, first);
  doc.CommitEdit(&view);
  const CircRectF near = doc.Extents();
  // A device far off widens the extents; undoing it brings them back, redoing widens them again.
  const std::int32_t second = doc.Undo().TakeSnapshot(&view);
  doc.AddDevice({5000, 4000}, CircuitType::kResistor);
  doc.Undo().PushEntry(5119, second);
  doc.CommitEdit(&view);
  const CircRectF far = doc.Extents();
  ASSERT_GT(far.right, 4000.f);
  doc.Undo().Undo(&view);
  EXPECT_EQ(doc.Extents().right, near.right);
  EXPECT_EQ(doc.Extents().left, near.left);
  EXPECT_EQ(doc.Extents().top, near.top);
  EXPECT_EQ(doc.Extents().bottom, near.bottom);
  doc.Undo().Redo(&view);
  EXPECT_EQ(doc.Extents().right, far.right);
  EXPECT_EQ(doc.Extents().bottom, far.bottom);
}

}  // namespace
