// The rules of the circuit views without a window: mapping, snapping, grid, hit tests,
// selection, clipboard record, the edits and the trackers' rules, and drawing on a recording DC.

#include <gtest/gtest.h>

#include <cstring>

#include "circuit/document/circuit_doc.h"
#include "circuit/document/circuit_undo.h"
#include "circuit/tests/circuit_test_support.h"
#include "circuit/view/circuit_clipboard.h"
#include "circuit/view/circuit_drawing.h"
#include "circuit/view/circuit_edits.h"
#include "circuit/view/circuit_mapping.h"
#include "circuit/view/circuit_picking.h"
#include "platform/gfx/recording_dc.h"

namespace {

using circuit_testing::ScriptedPrompts;
using circuit_testing::Wire;

// The slot must hold an element, since the pointer is dereferenced unchecked. An element that is
// not a device makes the reference cast throw std::bad_cast, which fails the test at once.
CCircDevice& Device(CCircuitDoc& doc, std::int32_t index) {
  return dynamic_cast<CCircDevice&>(*doc.Elements()[static_cast<std::size_t>(index)]);
}

// With scale 2 and origin (100, 50), 10.7 maps to 121.4 and -3.2 to 43.6, and both lose their
// fraction.
TEST(CircuitMappingRules, ConversionsBetweenCircuitAndLogicalUnits) {
  const CircuitMapping m{2.0, 100.0f, 50.0f};
  EXPECT_EQ(m.ToLogical(10.7f, -3.2f), (kv::gfx::Point{121, 43}));
  // The way back starts from the middle of the logical unit: (121.5 - 100) / 2 is 10.75 and (43.5
  // - 50) / 2 is -3.25, as ToCircuit shows below. ToGrid then cuts these to 10 and -3.
  EXPECT_EQ(m.ToGrid({121, 43}), (CircPoint{10, -3}));
  float x = 0, y = 0;
  m.ToCircuit({121, 43}, x, y);
  EXPECT_FLOAT_EQ(x, 10.75f);
  EXPECT_FLOAT_EQ(y, -3.25f);
  // Truncation goes towards zero on both sides of the origin.
  EXPECT_EQ(m.ToGrid({96, 44}), (CircPoint{-1, -2}));
  // A size is only divided by the scale; the origin (100, 50) plays no part in it.
  EXPECT_EQ(m.SizeToGrid({40, 16}), (CircPoint{20, 8}));
}

TEST(CircuitMappingRules, SnappingRoundsAHalfUp) {
  struct Case {
    float v;
    std::int32_t snapped;
  };
  // The results follow floor((v + 5) / 10) * 10. So -15 becomes floor(-1) * 10 = -10 while -16
  // becomes floor(-1.1) * 10 = -20, and a half moves towards larger values on both sides of zero.
  for (const Case& c : {Case{14.9f, 10}, Case{15.0f, 20}, Case{-15.0f, -10}, Case{-16.0f, -20}, Case{14.0f, 10},
                        Case{0.4f, 0}, Case{-4.9f, 0}, Case{105.0f, 110}, Case{-105.0f, -100}})
    EXPECT_EQ(SnapToGrid(c.v, 10), c.snapped) << c.v;
}

TEST(CircuitMappingRules, GridStepDoublesUntilDotsAreFourUnitsApart) {
  struct Case {
    double scale;
    std::int32_t drawn;
  };
  // The step doubles while step * scale is below 4: at 0.3, 10 gives 3 and 20 gives 6; at 0.01,
  // 320 gives 3.2 and 640 gives 6.4. At scale 0 no doubling could ever reach 4, so the answer is
  // 0, meaning no grid.
  for (const Case& c : {Case{1.0, 10}, Case{0.4, 10}, Case{0.3, 20}, Case{0.1, 40}, Case{0.01, 640}, Case{0.0, 0}})
    EXPECT_EQ(DrawnGridStep(10, c.scale), c.drawn) << c.scale;
  // At scale 0.3 the dots stand 20 apart and the crosses 100 apart.
  std::vector<CircPoint> major;
  int dots = 0;
  ForEachGridDot({-5, -5, 205, 105}, CircuitGrid{10, 5}, 0.3, [&](CircPoint p, bool isMajor) {
    ++dots;
    EXPECT_EQ(p.x % 20, 0);
    if (isMajor) major.push_back(p);
  });
  // Multiples of 20 inside the rectangle are 0 to 200 across, which is 11, and 0 to 100 down,
  // which is 6.
  EXPECT_EQ(dots, 11 * 6);
  // Every fifth drawn dot is major, so the distance is 5 * 20 and not 5 * 10. The comparison also
  // fixes the visiting order: column by column, with y running fastest.
  EXPECT_EQ(major, (std::vector<CircPoint>{{0, 0}, {0, 100}, {100, 0}, {100, 100}, {200, 0}, {200, 100}}));
}

TEST(CircuitMappingRules, TerminalMarksShrinkWhenAUnitIsTwoPixelsOrLess) {
  EXPECT_EQ((CircuitMapping{3.0, 0, 0}.TerminalMarkSize()), 3);
  EXPECT_EQ((CircuitMapping{1.0, 0, 0}.TerminalMarkSize()), 2);
}

// A resistor in slot 0 and a separate wire in slot 1, so that expected indices can be written as
// plain numbers in the tests.
class CircuitPickingTest : public ::testing::Test {
protected:
  void SetUp() override {
    resistor = doc.AddDevice({100, 50}, CircuitType::kResistor)->index;  // terminals (100, 50), (160, 50)
    Wire(doc, {0, 0}, {50, 0});
    // Wire() returns no index; the resistor took slot 0, so the wire lands in slot 1.
    wire = 1;
    doc.RebuildNodes();
  }
  CCircuitDoc doc;
  std::int32_t resistor = -1, wire = -1;
};

TEST_F(CircuitPickingTest, HitTests) {
  // Element and device are indices into Elements(), wireEnd is 0 or 1, and -1 stands for no hit.
  struct Case {
    CircPoint p;
    std::int32_t element, device;
    int wireEnd;
  };
  // The three hit tests are independent. A point can hit an element without hitting a device,
  // because the device test takes only a narrower band that also leaves out the surroundings of
  // the terminals.
  const Case cases[] = {
      {{25, 2}, 1, -1, -1},    // inside the wire's band
      {{25, 3}, -1, -1, -1},   // its bottom edge is exclusive
      {{52, 2}, 1, -1, 1},     // at the wire's end 1
      {{-2, 0}, 1, -1, 0},     // at its end 0
      {{130, 50}, 0, 0, -1},   // the resistor's middle
      {{102, 50}, 0, -1, -1},  // on the resistor's terminal: no place for a device there
      {{104, 55}, 0, 0, -1},   // the body band starts 4 inside the terminal
      {{130, 56}, 0, -1, -1},  // in the body rectangle, outside the band
      {{130, 80}, -1, -1, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HitTestElement(doc, c.p), c.element) << c.p.x << "," << c.p.y;
    EXPECT_EQ(HitTestDevice(doc, c.p), c.device) << c.p.x << "," << c.p.y;
    EXPECT_EQ(HitTestWireEnd(doc, c.p), c.wireEnd) << c.p.x << "," << c.p.y;
  }
  // The terminal is at (160, 50). Rounding 160.7 to the nearest unit would give 161 and miss it,
  // so the fraction has to be dropped.
  EXPECT_EQ(FindNodeAt(doc, 160.7f, 50.2f), doc.Elements()[0]->node[1]);
  EXPECT_EQ(FindNodeAt(doc, 161, 50), -1);
  // A deleted element is never hit.
  doc.DeleteElement(wire, nullptr);
  // The same point hit the wire in the first case above, so only the deletion can account for the
  // miss.
  EXPECT_EQ(HitTestElement(doc, {25, 2}), -1);
}

TEST_F(CircuitPickingTest, SelectionRules) {
  std::set<std::int32_t> sel;
  // Flags of 0 stand for a plain click, which replaces the selection; kCircuitToggleFlag flips
  // what lies at the point and keeps the rest.
  SelectAtPoint(doc, sel, 0, 130, 50);
  EXPECT_EQ(sel, (std::set<std::int32_t>{0}));
  // Ctrl adds, Ctrl on a selected element takes it away again.
  SelectAtPoint(doc, sel, kCircuitToggleFlag, 25, 1);
  EXPECT_EQ(sel, (std::set<std::int32_t>{0, 1}));
  // The return value lists the elements whose state changed, here the resistor alone, and not the
  // resulting selection.
  const auto changed = SelectAtPoint(doc, sel, kCircuitToggleFlag, 130, 50);
  EXPECT_EQ(sel, (std::set<std::int32_t>{1}));
  EXPECT_EQ(changed, (std::vector<std::int32_t>{0}));
  // A plain click on an empty place clears the selection.
  SelectAtPoint(doc, sel, 0, 400, 400);
  EXPECT_TRUE(sel.empty());
  // Two elements overlapping at a point are both selected by one click.
  Wire(doc, {100, 40}, {100, 60});
  // (100, 45) lies on the new wire, slot 2, and also within the resistor's rectangle, though
  // outside the band that HitTestDevice accepts.
  SelectAtPoint(doc, sel, 0, 100, 45);
  EXPECT_EQ(sel, (std::set<std::int32_t>{0, 2}));
  // A band through a terminal selects; drawn either way it selects the same.
  SelectInRect(doc, sel, 0, {100, 40, 160, 50});
  // Both terminals must lie in the rectangle, edges included. The resistor's (100, 50) and (160,
  // 50) are on its border; wire 2 has (100, 40) inside but (100, 60) outside and stays out.
  EXPECT_EQ(sel, (std::set<std::int32_t>{0}));
  SelectInRect(doc, sel, 0, {160, 50, 100, 40});
  EXPECT_EQ(sel, (std::set<std::int32_t>{0}));
  // Moving the left edge by one unit leaves out the terminal at x = 100. Without the toggle flag
  // the earlier selection is dropped as well, so nothing remains.
  SelectInRect(doc, sel, 0, {101, 40, 160, 50});
  EXPECT_TRUE(sel.empty());
  SelectInRect(doc, sel, kCircuitToggleFlag, {-1, -1, 51, 1});
  // This rectangle holds both terminals of the resistor and of wire 2, so one toggle adds two
  // elements to the wire chosen by the line before.
  SelectInRect(doc, sel, kCircuitToggleFlag, {99, 30, 161, 60});
  EXPECT_EQ(sel, (std::set<std::int32_t>{0, 1, 2}));
  doc.DeleteElement(2, nullptr);
  // The set still contains index 2, as DeleteElement was not given it. SelectedCount skips indices
  // whose element is gone, so stale entries do no harm to the count.
  EXPECT_EQ(SelectedCount(doc, sel), 2);
  EXPECT_TRUE(IsSelectedAt(doc, sel, {130, 50}));
}

// ---------------------------------------------------------------------------------------------
// Clipboard record

TEST(CircuitClipboardRecord, ReferencePointTakesTheLowestOfTheLeftmostTerminals) {
  // Three terminals share the smallest x, 0, with y of 10, 40 and 20. Since y grows downwards, the
  // lowest is the one with y = 40; c starts at x = 5 and its y does not matter.
  CCircWire a({0, 10}, {30, 10}), b({0, 40}, {0, 20}), c({5, -100}, {50, -100});
  EXPECT_EQ(CircuitReferencePoint({&a, &b, &c}), (CircPoint{0, 40}));
  EXPECT_EQ(CircuitReferencePoint({}), (CircPoint{0, 0}));
}

TEST(CircuitClipboardRecord, PasteTargets) {
  CCircuitDoc doc;
  EXPECT_EQ(PasteTargetRightOf(doc), (CircPoint{0, 0}));
  Wire(doc, {0, 0}, {120, 0});
  Wire(doc, {120, 40}, {120, 0});
  // The greatest x is 120, and of the terminals there the lowest has y = 40. Adding the gap of 50
  // gives (170, 40). That terminal is the start of its wire, so both ends have to be looked at.
  EXPECT_EQ(PasteTargetRightOf(doc), (CircPoint{170, 40}));
}

TEST(CircuitClipboardRecord, CopyAndPasteWithinAndBetweenDocuments) {
  CCircuitDoc source;
  source.AddDevice({0, 0}, CircuitType::kResistor)->value = "4.5";
  Wire(source, {60, 0}, {100, 0});
  source.AddDevice({200, 0}, CircuitType::kInductor);
  source.RebuildNodes();
  // The inductor in slot 2 is left out of the record but still counts later, when the paste target
  // to the right of the whole document is worked out.
  const std::vector<std::uint8_t> record = WriteCircuitRecord(source, {0, 1});
  // Twelve bytes are the fixed head: the reference point's x and y and the element count, four
  // bytes each.
  ASSERT_GE(record.size(), 12u);

  CircuitRecord read;
  std::string error;
  ASSERT_TRUE(ReadCircuitRecord(record.data(), record.size(), read, error)) << error;
  EXPECT_EQ(read.reference, (CircPoint{0, 0}));
  ASSERT_EQ(read.elements.size(), 2u);

  // Into the same document: to the right of it, names made unique.
  CircuitEditTarget view;
  // The record is moved into the paste and cannot be used afterwards, which is why the second
  // paste reads the bytes again.
  PasteRecord(source, view, std::move(read), PasteTargetRightOf(source));
  ASSERT_EQ(source.Elements().size(), 5u);
  EXPECT_EQ(Device(source, 3).name, "R(2)");
  EXPECT_EQ(Device(source, 3).value, "4.5");
  // The reference (0, 0) is put on the target, so each terminal moves by the target itself. The
  // target's x of 350 is the inductor's right end at 300 plus 50.
  EXPECT_EQ(Device(source, 3).GetTerminal(0), (CircPoint{350, 0}));
  // The pasted elements replace the selection; the originals are not kept in it.
  EXPECT_EQ(view.selection, (std::set<std::int32_t>{3, 4}));
  EXPECT_EQ(source.Undo().CommandText(false), "Undo Paste");

  // Into another document: the first free name, at the target given.
  CCircuitDoc other;
  CircuitEditTarget otherView;
  ASSERT_TRUE(ReadCircuitRecord(record.data(), record.size(), read, error));
  PasteRecord(other, otherView, std::move(read), {30, 20});
  ASSERT_EQ(other.GetElementCount(), 2);
  EXPECT_EQ(Device(other, 0).name, "R(1)");
  // The resistor is 60 long, so its second terminal comes to 30 + 60 = 90.
  EXPECT_EQ(Device(other, 0).GetTerminal(1), (CircPoint{90, 20}));
  // A single undo step takes back the device and the wire together.
  other.Undo().Undo(&otherView);
  EXPECT_EQ(other.GetElementCount(), 0);
}

TEST(CircuitClipboardRecord, ADamagedRecordIsRefusedWithAReason) {
  CCircuitDoc doc;
  doc.AddDevice({0, 0}, CircuitType::kVoltageSource);
  Wire(doc, {60, 0}, {100, 0});
  const std::vector<std::uint8_t> good = WriteCircuitRecord(doc, {0, 1});
  // Every cut of the record is refused.
  for (std::size_t n = 0; n < good.size(); ++n) {
    CircuitRecord read;
    std::string error;
    EXPECT_FALSE(ReadCircuitRecord(good.data(), n, read, error)) << n;
    EXPECT_FALSE(error.empty()) << n;
  }
  struct Case {
    const char* what;
    std::size_t offset;
    std::vector<std::uint8_t> bytes;
  };
  // Numbers are stored low byte first. Offset 0 is the reference point's x, 8 the count, 12 the
  // first element's kind byte and 13 the device type behind it. The first entry therefore makes
  // the count 2147483647 and the second makes it -1.
  const Case cases[] = {
      {"a count beyond the bytes", 8, {0xFF, 0xFF, 0xFF, 0x7F}},
      {"a negative count", 8, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"a device type outside 1 to 6", 13, {9, 0, 0, 0}},
      {"a reference point far outside", 0, {0, 0, 0, 0x40}},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bad = good;
    // Overwriting in place keeps the length, so the refusal comes from the value and not from
    // missing bytes.
    std::copy(c.bytes.begin(), c.bytes.end(), bad.begin() + static_cast<std::ptrdiff_t>(c.offset));
    CircuitRecord read;
    std::string error;
    EXPECT_FALSE(ReadCircuitRecord(bad.data(), bad.size(), read, error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
    // The output is assigned only after a complete read, so a refused record leaves it as it was.
    EXPECT_TRUE(read.elements.empty()) << c.what;
  }
}

TEST(CircuitClipboardRecord, APasteThatWouldLeaveTheDrawingAreaChangesNothing) {
  CCircuitDoc far;
  // The two wires span the whole permitted width. The target in the other document is (80, 0), so
  // everything would shift right by the limit plus 80: the left wire would fit, the right one
  // would not.
  Wire(far, {-kCircuitCoordinateLimit, 0}, {-kCircuitCoordinateLimit + 40, 0});
  Wire(far, {kCircuitCoordinateLimit - 40, 0}, {kCircuitCoordinateLimit, 0});
  const std::vector<std::uint8_t> record = WriteCircuitRecord(far, {0, 1});
  CCircuitDoc doc;
  CircuitEditTarget view;
  Wire(doc, {0, 0}, {30, 0});
  CircuitRecord read;
  std::string error;
  ASSERT_TRUE(ReadCircuitRecord(record.data(), record.size(), read, error)) << error;
  EXPECT_FALSE(PasteRecord(doc, view, std::move(read), PasteTargetRightOf(doc), &error));
  EXPECT_FALSE(error.empty());
  // The left wire alone would have been acceptable, so a count of 1 shows that nothing is added
  // unless all of it fits.
  EXPECT_EQ(doc.Elements().size(), 1u);
  // Wire() adds straight to the document without an undo step, so any step found here would come
  // from the refused paste.
  EXPECT_FALSE(doc.Undo().CanUndo());
}

TEST(CircuitClipboardRecord, DraggedBlockLabels) {
  // Builds the dragged bytes: a 4-byte list number, a 2-byte record size of 19 (16 + 3), a 16-byte
  // name padded with zeros and 3 more bytes. The total is 25, so a keep of 99 cuts nothing.
  const auto payload = [](std::int32_t list, const std::string& name, std::size_t keep) {
    std::vector<std::uint8_t> b(4 + 2 + 16 + 3, 0);
    std::memcpy(b.data(), &list, 4);
    b[4] = 19;
    std::memcpy(b.data() + 6, name.data(), std::min<std::size_t>(name.size(), 16));
    b.resize(std::min(keep, b.size()));
    return b;
  };
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    bool ok;
    std::string name;
  };
  const Case cases[] = {
      {"a block label", payload(0, "Rod", 99), true, "Rod"},
      {"a name of 16 characters, unterminated", payload(0, "ABCDEFGHIJKLMNOP", 99), true, "ABCDEFGHIJKLMNOP"},
      {"an edge label", payload(1, "Return", 99), false, ""},
      {"shorter than its list", payload(0, "Rod", 3), false, ""},
      {"ending inside the record size", payload(0, "Rod", 5), false, ""},
      {"ending inside the name", payload(0, "Rod", 12), false, ""},
  };
  for (const Case& c : cases) {
    std::string name, error;
    EXPECT_EQ(ReadDroppedBlockLabel(c.bytes.data(), c.bytes.size(), name, error), c.ok) << c.what;
    // The name stays empty on each refusal, so a caller never gets part of one.
    EXPECT_EQ(name, c.name) << c.what;
    EXPECT_EQ(error.empty(), c.ok) << c.what;
  }
}

TEST(CircuitEdits, NamesMadeUnique) {
  CCircuitDoc doc;
  doc.AddDevice({0, 0}, CircuitType::kResistor);       // R(1)
  doc.AddDevice({0, 100}, CircuitType::kResistor)->name = "Coil 7 (1)";
  struct Case {
    const char* name;
    std::int32_t type;
    const char* unique;
  };
  // R(1) and Coil 7 (1) are taken for type 1. A free name is kept, a taken number moves on to the
  // next free one, and empty brackets count as having no number. R(1) stays as it is for type 6,
  // because only devices of the same type are compared.
  for (const Case& c : {Case{"R(2)", 1, "R(2)"}, Case{"R(1)", 1, "R(2)"}, Case{"R()", 1, "R(2)"},
                        Case{"Coil 7", 1, "Coil 7 (2)"}, Case{"Load(x)", 1, "Load(x) (1)"}, Case{"R(1)", 6, "R(1)"},
                        Case{"X", 1, "X(1)"}, Case{"12)", 1, "12)(1)"}}) {
    // The device is not in the document, so its own name does not count as taken.
    CCircDevice d;
    d.TakePrototype(c.type);
    d.name = c.name;
    MakeDeviceNameUnique(d, doc);
    EXPECT_EQ(d.name, c.unique) << c.name;
  }
}

TEST(CircuitEdits, PlaceRotateDeleteAndUndo) {
  // Stands in for the prompt service during the whole test, so the count at the end also shows
  // that none of the earlier edits asked anything.
  ScriptedPrompts prompts;
  CCircuitDoc doc;
  CircuitEditTarget view;
  const std::int32_t r = PlaceDevice(doc, view, {100, 50}, CircuitType::kResistor);
  ASSERT_EQ(r, 0);
  EXPECT_EQ(view.selection, (std::set<std::int32_t>{0}));
  EXPECT_EQ(doc.Undo().CommandText(false), "Undo Add device");
  // Only wires selected: no rotation.
  Wire(doc, {0, 0}, {50, 0});
  view.selection = {1};
  EXPECT_FALSE(RotateSelection(doc, view, {0, 1}));
  view.selection = {0, 1};
  ASSERT_TRUE(RotateSelection(doc, view, {0, 1}));
  // A quarter turn about the middle (130, 50) takes the terminal 30 to its left to 30 above it.
  // The wire is selected too but keeps its place.
  EXPECT_EQ(doc.Elements()[0]->GetTerminal(0), (CircPoint{130, 20}));
  EXPECT_EQ(doc.Elements()[1]->GetTerminal(1), (CircPoint{50, 0}));
  EXPECT_EQ(doc.Undo().CommandText(false), "Undo Rotate");
  ASSERT_TRUE(DeleteSelection(doc, view));
  EXPECT_EQ(doc.GetElementCount(), 0);
  EXPECT_EQ(doc.Undo().CommandText(false), "Undo Delete");
  // The view is passed so that undo can bring back the selection as well as the elements.
  doc.Undo().Undo(&view);
  EXPECT_EQ(doc.GetElementCount(), 2);
  EXPECT_EQ(view.selection, (std::set<std::int32_t>{0, 1}));
  doc.Undo().Undo(&view);
  EXPECT_EQ(doc.Elements()[0]->GetTerminal(0), (CircPoint{100, 50}));
  doc.Undo().Redo(&view);
  EXPECT_EQ(doc.Elements()[0]->GetTerminal(0), (CircPoint{130, 20}));

  // A second device placed where the first stands asks; Cancel leaves everything.
  doc.Undo().Undo(&view);
  prompts->Script({kv::base::IDCANCEL});
  // Slots are counted here and not live elements, so even an empty slot left behind by a cancelled
  // placement would show.
  const std::size_t before = doc.Elements().size();
  EXPECT_EQ(PlaceDevice(doc, view, {100, 50}, CircuitType::kInductor), -1);
  EXPECT_EQ(doc.Elements().size(), before);
  EXPECT_EQ(prompts->Asked().size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Trackers' rules

TEST(CircuitWireDrawing, TheFirstMovementDecidesTheOrientation) {
  struct Case {
    const char* what;
    std::vector<CircPoint> moves;  // deltas
    CCircWire first, second;
  };
  // Moves add up from the start. In the first case (0, 20) settles on vertical and the total is
  // (30, 30), so the corner is (0, 30). In the last the total returns to zero, which clears the
  // choice, and (0, 40) then gives a second part of no length.
  const Case cases[] = {
      {"vertical first", {{0, 20}, {30, 10}}, CCircWire({0, 0}, {0, 30}), CCircWire({0, 30}, {30, 30})},
      {"any horizontal part: horizontal first", {{10, 20}, {20, 10}}, CCircWire({0, 0}, {30, 0}),
       CCircWire({30, 0}, {30, 30})},
      {"back at the start decides anew", {{10, 0}, {-10, 0}, {0, 40}}, CCircWire({0, 0}, {0, 40}),
       CCircWire({0, 40}, {0, 40})},
  };
  for (const Case& c : cases) {
    WireDrawing w;
    w.Begin({0, 0});
    for (CircPoint d : c.moves) w.Move(d);
    EXPECT_EQ(w.First().t0, c.first.t0) << c.what;
    EXPECT_EQ(w.First().t1, c.first.t1) << c.what;
    EXPECT_EQ(w.Second().t0, c.second.t0) << c.what;
    EXPECT_EQ(w.Second().t1, c.second.t1) << c.what;
  }
}

TEST(CircuitWireDrawing, CommitJoinsAndAnEmptyDragAddsNothing) {
  CCircuitDoc doc;
  CircuitEditTarget view;
  WireDrawing w;
  w.Begin({0, 0});
  w.Move({20, 0});
  w.Move({-20, 0});
  // The moves cancel out, so both parts have no length and no undo step is recorded either.
  EXPECT_FALSE(w.Commit(doc, view));
  EXPECT_FALSE(doc.Undo().CanUndo());
  doc.AddDevice({0, 0}, CircuitType::kResistor);
  // The same object is used again; Begin discards the state of the drag before.
  w.Begin({60, 0});
  w.Move({40, 0});
  w.Move({0, 30});
  ASSERT_TRUE(w.Commit(doc, view));
  EXPECT_EQ(doc.GetElementCount(), 3);
  EXPECT_EQ(doc.Undo().CommandText(false), "Undo Add wire");
  // The wire starts on the resistor's right terminal. The test never calls RebuildNodes, so equal
  // node numbers show that Commit updates them.
  EXPECT_EQ(doc.Elements()[1]->node[0], doc.Elements()[0]->node[1]);
}

TEST(CircuitDragging, ANodeWhereThreeWiresMeetDragsThemAll) {
  CCircuitDoc doc;
  Wire(doc, {0, 0}, {50, 0});     // 0: horizontal into the node
  Wire(doc, {50, 0}, {50, 40});   // 1: vertical down from it
  Wire(doc, {50, 0}, {100, 0});   // 2: horizontal out of it
  Wire(doc, {100, 0}, {100, 40}); // 3: beyond wire 2
  doc.RebuildNodes();
  CircuitEditTarget view;
  CircuitDrag drag;
  // Nothing is selected and the point is a node, so the node itself is dragged together with the
  // wires meeting there.
  drag.Begin(doc, {}, {50, 0}, CircuitDrag::kMove);
  drag.Move({10, 20});
  drag.Commit(doc, view);
  // Every wire stays axis-parallel; wire 3 follows wire 2 across.
  const auto t = [&](int i, int k) { return doc.Elements()[static_cast<std::size_t>(i)]->GetTerminal(k); };
  // The node goes to (60, 20). Wire 0 must stay horizontal, so its far end takes over y = 20 but
  // keeps x = 0; wire 1 must stay vertical, so its far end takes over x = 60 but keeps y = 40.
  EXPECT_EQ(t(0, 0), (CircPoint{0, 20}));
  EXPECT_EQ(t(0, 1), (CircPoint{60, 20}));
  EXPECT_EQ(t(1, 1), (CircPoint{60, 40}));
  EXPECT_EQ(doc.Undo().CommandText(false), "Undo Move");

  // With Alt only one propagation step runs: only the first wire in list order comes along.
  CCircuitDoc again;
  Wire(again, {0, 0}, {50, 0});
  Wire(again, {50, 0}, {50, 40});
  Wire(again, {50, 0}, {100, 0});
  again.RebuildNodes();
  CircuitDrag alt;
  alt.Begin(again, {}, {50, 0}, CircuitDrag::ModeOfKeys(0x20));
  int cloned = 0;
  // Clones() has an empty entry for an element that is not dragged, so the entries that are set
  // give the size of the dragged set.
  for (const auto& c : alt.Clones()) cloned += c != nullptr;
  EXPECT_EQ(cloned, 1);
}

TEST(CircuitDragging, ADeviceDragsItsWiresAndCtrlCopies) {
  CCircuitDoc doc;
  doc.AddDevice({0, 0}, CircuitType::kResistor);
  Wire(doc, {60, 0}, {100, 0});
  Wire(doc, {100, 0}, {100, 50});
  doc.RebuildNodes();
  CircuitEditTarget view;
  view.selection = {0};
  CircuitDrag drag;
  drag.Begin(doc, view.selection, {30, 0}, CircuitDrag::kMove);
  drag.Move({0, 20});
  // Switching to copy in the middle rebuilds the set: only the device, moved as far.
  drag.ChangeMode(doc, view.selection, CircuitDrag::ModeOfKeys(8));
  int cloned = 0;
  for (const auto& c : drag.Clones()) cloned += c != nullptr;
  EXPECT_EQ(cloned, 1);
  // Going back to move picks up the attached wires again. The distance moved so far is kept, as
  // the commit lands at y = 20 without another Move.
  drag.ChangeMode(doc, view.selection, CircuitDrag::kMove);
  drag.Commit(doc, view);
  EXPECT_EQ(doc.Elements()[0]->GetTerminal(1), (CircPoint{60, 20}));
  EXPECT_EQ(doc.Elements()[1]->GetTerminal(0), (CircPoint{60, 20}));
  // The horizontal wire follows with both ends. The vertical one behind it takes up the change in
  // its length, so the drag spreads no further.
  EXPECT_EQ(doc.Elements()[1]->GetTerminal(1), (CircPoint{100, 20}));

  CircuitDrag copy;
  copy.Begin(doc, view.selection, {30, 20}, CircuitDrag::kCopy);
  copy.Move({0, 100});
  copy.Commit(doc, view);
  // Three elements and one copy: copying leaves the attached wires behind.
  EXPECT_EQ(doc.GetElementCount(), 4);
  EXPECT_EQ(Device(doc, 3).name, "R(2)");
  EXPECT_EQ(view.selection, (std::set<std::int32_t>{3}));
  EXPECT_EQ(doc.Undo().CommandText(false), "Undo Copy");
}

// ---------------------------------------------------------------------------------------------
// Drawing

TEST(CircuitDrawing, TerminalsLabelsAndTheBlockWarning) {
  CCircuitDoc doc;
  doc.AddDevice({0, 0}, CircuitType::kResistor);
  Wire(doc, {60, 0}, {100, 0});
  doc.AddDevice({200, 0}, CircuitType::kBlock);
  doc.RebuildNodes();
  kv::gfx::RecordingDC dc;
  const CircuitMapping m{2.0, 10, 10};
  CircuitTools tools;
  // The first callback marks the wire in slot 1 as selected, the second asks for the warning on
  // blocks.
  DrawCircuit(dc, m, tools, doc, [](std::int32_t i) { return i == 1; },
              [](const CCircDevice& d) { return d.type == CircuitType::kBlock; });
  using K = kv::gfx::Primitive::Kind;
  // Free terminals: squares (r0 of the resistor, the wire's far end, both block ends); the
  // joint of the resistor and the wire: two circles; the warning: one more ellipse.
  int squares = 0;
  // Marks are told from other rectangles by their width of 8 alone, so the number must change if
  // the mark size at scale 2 does.
  for (const auto* p : dc.OfKind(K::Rectangle)) squares += p->rect.right - p->rect.left == 8;
  EXPECT_EQ(squares, 4);
  EXPECT_EQ(dc.OfKind(K::Ellipse).size(), 3u);
  std::vector<std::string> texts;
  for (const auto* p : dc.OfKind(K::Text)) texts.push_back(p->text);
  // The block never shows its value.
  EXPECT_EQ(texts, (std::vector<std::string>{"R(1)", "1", "Block(1)", "?"}));
  // The selected wire is drawn with the selected pen.
  bool red = false;
  for (const auto* p : dc.OfKind(K::Line)) red |= p->state.pen.colour == tools.selectedPen.colour;
  EXPECT_TRUE(red);
  // Without terminal marks (the result views) no mark is drawn.
  kv::gfx::RecordingDC plain;
  CircuitMapping noMarks = m;
  noMarks.showTerminals = false;
  // No warning callback is passed, so its ellipse cannot appear and the count of 0 speaks for the
  // joint's circles alone.
  DrawCircuit(plain, noMarks, tools, doc, {});
  EXPECT_EQ(plain.OfKind(K::Ellipse).size(), 0u);
}

TEST(CircuitDrawing, AProgramWithAnOperandOutsideItsTablesStops) {
  kv::gfx::RecordingDC dc;
  const std::vector<kv::gfx::Point> points{{0, 0}, {10, 0}};
  // The unknown 7 is skipped as a single number. If the 1 behind it were skipped as its operand,
  // the following 0, 1 would be read as a move and a line would be lost.
  RunShapeProgram(dc, {0, 0, 1, 1, 7, 1, 0, 1, 5, -1}, points, {});
  // M p0, L p1; 7 skipped alone; L p0; L p5 is outside the points and stops the program.
  EXPECT_EQ(dc.OfKind(kv::gfx::Primitive::Kind::Line).size(), 2u);
  // The last table is empty, so even operand 0 is outside it and no rectangle is drawn.
  RunShapeProgram(dc, {4, 0, -1}, points, {});
  EXPECT_EQ(dc.OfKind(kv::gfx::Primitive::Kind::Rectangle).size(), 0u);
}

}  // namespace
