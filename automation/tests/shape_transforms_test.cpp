// Moving, copying, exporting and importing shapes through the collections and the shape
// objects: the snapshots the edits return, their refusals, and the one undo entry they share.

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>

#include <gtest/gtest.h>

#include "automation/errors/automation_errors.h"
#include "automation/objects/export_settings.h"
#include "automation/objects/value_objects.h"
#include "automation/shapes/shape_collections.h"
#include "automation/shapes/shape_objects.h"
#include "model/document/edit_operations.h"
#include "model/document/model_state.h"
#include "model/document/selection_state.h"
#include "model/services/model_builder.h"
#include "platform/com/core/com_ptr.h"
#include "platform/com/core/error_info.h"

namespace {

using namespace Autoplex;
using namespace ModelSpace;
using kv::com::BString;
using kv::com::ComPtr;
using kv::com::E_POINTER;
using kv::com::S_FALSE;
using kv::com::S_OK;

// A failed Make is recorded but does not stop the test. In P(x, y).Get() the temporary keeps its
// reference until the whole statement ends, so the pointer stays valid for the call it is passed
// to.
ComPtr<Point> P(double x, double y) {
  ComPtr<Point> p;
  EXPECT_EQ(CoPoint::Make(x, y, p.Put()), S_OK);
  return p;
}

// Starts at -1, so that a call that writes nothing cannot pass for an empty range.
std::int32_t CountOf(ShapeRange* range) {
  std::int32_t n = -1;
  EXPECT_EQ(range->get_Count(&n), S_OK);
  return n;
}

// put_Format takes numbers that Export later refuses, such as 0 and 3, so a wrong format shows
// only when the settings are used.
ComPtr<ExportSettings> Settings(const std::string& path, std::int32_t format) {
  ComPtr<ExportSettings> s;
  EXPECT_EQ(CoExportSettings::Make(s.Put()), S_OK);
  EXPECT_EQ(s->put_FileName(BString::FromUtf8(path)), S_OK);
  EXPECT_EQ(s->put_Format(format), S_OK);
  return s;
}

class ShapeTransforms : public ::testing::Test {
protected:
  // Leaves one unit square with its area labelled "core": 4 vertices, 4 edges and 1 block, the 9
  // shapes that the counts in the tests start from.
  ShapeTransforms() {
    builder.AddRectangle(0, 0, 1, 1, 0.25f);
    EXPECT_EQ(builder.LabelAreaAt({0.5f, 0.5f}, "core"), "");
    EXPECT_EQ(CoShapes::Make(&Model(), shapes.Put()), S_OK);
    // A step of a view ends the drawing's batch, so that undo takes back only what a test did.
    view.isView = 1;
    view.separateSteps = 1;
    view.owner = &owner;
    Model().RegisterContext(view);
    Model().DoOperation(std::make_unique<SelectOperation>(32141), view);
    Model().EndOperation();
  }
  CModelDocImpl& Model() { return builder.Document(); }

  /// The extent of a range as (left, bottom, right, top).
  std::array<double, 4> ExtentOf(ShapeRange* range) {
    ComPtr<Rectangle> r;
    EXPECT_EQ(range->get_Extent(r.Put()), S_OK);
    double l = 0, b = 0, rt = 0, t = 0;
    r->get_Left(&l);
    r->get_Bottom(&b);
    r->get_Right(&rt);
    r->get_Top(&t);
    // The sides are sorted because a Rectangle may report its top below its bottom; callers can
    // then rely on left <= right and bottom <= top.
    return {std::min(l, rt), std::min(b, t), std::max(l, rt), std::max(b, t)};
  }
  ComPtr<ShapeRange> All() {
    ComPtr<ShapeRange> all;
    EXPECT_EQ(shapes->InRectangle(P(-100, -100).Get(), P(100, 100).Get(), all.Put()), S_OK);
    return all;
  }
  std::filesystem::path Temp(const std::string& name) {
    return std::filesystem::path(::testing::TempDir()) / ("shape_transforms_" + name);
  }

  // Declared before shapes and so destroyed after it: the collection was made from a pointer to
  // this builder's document.
  ModelBuilder builder;
  ComPtr<Shapes> shapes;
  int owner = 0;
  SelectionContext view;
};

TEST_F(ShapeTransforms, MovesOfARangeReturnTheMovedShapesAndUndoTogether) {
  struct Case {
    std::int32_t mode;
    // (x, y) is the shift in mode 0 and the fixed point in modes 1 and 2; value is the angle in
    // radians for mode 1 and the factor for mode 2.
    double x, y, value;
    std::array<double, 4> extent;
  } cases[] = {
      {0, 2, 1, 0, {2, 1, 3, 2}},                              // shift by (2, 1)
      {1, 0, 0, std::numbers::pi / 2, {-1, 0, 0, 1}},           // quarter turn about the origin
      {2, 0, 0, 3, {0, 0, 3, 3}},                              // three times as large
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    const int entries = Model().History().current;
    ComPtr<ShapeRange> all = All(), moved;
    const std::int32_t before = CountOf(all.Get());
    ASSERT_EQ(all->Move(c.mode, P(c.x, c.y).Get(), c.value, moved.Put()), S_OK);
    EXPECT_EQ(CountOf(moved.Get()), before);
    const auto e = ExtentOf(moved.Get());
    // The quarter turn takes the corner (1, 1) to (-1, 1), hence x from -1 to 0. A tolerance is
    // needed because the cosine of the double nearest pi / 2 is not exactly 0.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(e[i], c.extent[i], 1e-5);
    EXPECT_EQ(Model().History().current, entries + 1);
    Model().OnEditUndo();
    const auto back = ExtentOf(All().Get());
    // Left and top suffice to show the undo: the shift leaves them at 2 and 2, the turn at -1 and
    // 1, the scaling at 0 and 3, so none of the three matches 0 and 1.
    EXPECT_NEAR(back[0], 0, 1e-6);
    EXPECT_NEAR(back[3], 1, 1e-6);
  }
}

TEST_F(ShapeTransforms, CopiesAreTheResultAndJoinTheBatch) {
  ComPtr<ShapeRange> blocks, copies;
  ASSERT_EQ(shapes->get_Blocks(blocks.Put()), S_OK);
  const int entries = Model().History().total;
  ASSERT_EQ(blocks->Copy(0, P(2, 0).Get(), 0, 2, copies.Put()), S_OK);
  // The copies of the block are the result; each copy brings its vertices and edges along.
  EXPECT_EQ(CountOf(copies.Get()), 2);
  std::int32_t n = 0;
  ASSERT_EQ(shapes->get_Count(&n), S_OK);
  EXPECT_EQ(n, 3 * 9);
  const auto e = ExtentOf(copies.Get());
  // Each copy is shifted by 2 from the one before: squares at 2 to 3 and 4 to 5. A left side of 0
  // would mean that the original had slipped into the result.
  EXPECT_NEAR(e[0], 2, 1e-5);
  EXPECT_NEAR(e[2], 5, 1e-5);
  ComPtr<ShapeRange> labelled;
  ASSERT_EQ(shapes->Labeled(BString(), BString(), BString::FromUtf8("core"), labelled.Put()), S_OK);
  EXPECT_EQ(CountOf(labelled.Get()), 3);  // the copies carry the label along

  // A mirror of the copies in the y axis joins the same entry.
  ComPtr<ShapeRange> mirrored;
  // The point and the angle give the mirror axis: through the origin at 90 degrees, so x becomes
  // -x and 2 to 5 turns into -5 to -2.
  ASSERT_EQ(copies->Copy(3, P(0, 0).Get(), std::numbers::pi / 2, 1, mirrored.Put()), S_OK);
  EXPECT_NEAR(ExtentOf(mirrored.Get())[0], -5, 1e-5);
  EXPECT_EQ(Model().History().total, entries + 1);
  Model().OnEditUndo();
  ASSERT_EQ(shapes->get_Count(&n), S_OK);
  EXPECT_EQ(n, 9);
}

TEST_F(ShapeTransforms, RefusedModesAndCountsChangeNothing) {
  ComPtr<ShapeRange> all = All(), result;
  ComPtr<Vertex> vertex;
  ASSERT_EQ(shapes->AddVertexXY(0, 0, vertex.Put()), S_OK);
  const int entries = Model().History().total;
  // Mode 2 is good for Move and refused by Copy, and mode 3 the reverse. With mode 5 and count 0
  // both wrong, 10015 shows that the mode is checked before the count. count is not used where
  // copy is false.
  struct Case {
    bool copy;
    std::int32_t mode, count, expected;
  } cases[] = {
      {false, 3, 1, 10016}, {false, -1, 1, 10016}, {true, 2, 1, 10015},
      {true, 5, 0, 10015},  {true, 0, 0, 10017},   {true, 1, -2, 10017},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    const HRESULT expected = AutomationFailureCode(c.expected);
    if (c.copy) {
      EXPECT_EQ(all->Copy(c.mode, P(1, 0).Get(), 0, c.count, result.Put()), expected);
      EXPECT_EQ(vertex->Copy(c.mode, P(1, 0).Get(), 0, c.count, result.Put()), expected);
    } else {
      EXPECT_EQ(all->Move(c.mode, P(1, 0).Get(), 0, result.Put()), expected);
      EXPECT_EQ(vertex->Move(c.mode, P(1, 0).Get(), 0, result.Put()), expected);
    }
    EXPECT_FALSE(result);
    // The vertex is called last in both branches, so the record carries its interface, not the
    // range's.
    const auto info = kv::com::GetErrorInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->iid, Vertex::iid);
  }
  EXPECT_EQ(vertex->Move(0, P(1, 0).Get(), 0, nullptr), E_POINTER);
  EXPECT_EQ(Model().History().total, entries);

  // A detached shape answers S_FALSE before it looks at the mode.
  ASSERT_EQ(vertex->Delete(), S_OK);
  EXPECT_EQ(vertex->Move(5, P(1, 0).Get(), 0, result.Put()), S_FALSE);
  // Mode 2 and count 0 would be refused with an error on a shape still in the model; being
  // detached takes precedence over both.
  EXPECT_EQ(vertex->Copy(2, P(1, 0).Get(), 0, 0, result.Put()), S_FALSE);
}

TEST_F(ShapeTransforms, OneShapeMovesAndCopiesAlone) {
  ComPtr<Vertex> vertex;
  ASSERT_EQ(shapes->AddVertexXY(3, 3, vertex.Put()), S_OK);
  ComPtr<ShapeRange> moved, copies;
  ASSERT_EQ(vertex->Move(0, P(1, -1).Get(), 0, moved.Put()), S_OK);
  ASSERT_EQ(CountOf(moved.Get()), 1);
  ComPtr<Point> at;
  // The same vertex object is read after the move, so it must follow its shape: (3, 3) + (1, -1) =
  // (4, 2).
  ASSERT_EQ(vertex->get_Position(at.Put()), S_OK);
  double x = 0, y = 0;
  at->get_X(&x);
  at->get_Y(&y);
  EXPECT_FLOAT_EQ(x, 4);
  EXPECT_FLOAT_EQ(y, 2);
  ASSERT_EQ(vertex->Copy(1, P(0, 0).Get(), std::numbers::pi, 1, copies.Put()), S_OK);
  ASSERT_EQ(CountOf(copies.Get()), 1);
  const auto e = ExtentOf(copies.Get());
  // Half a turn about the origin takes (4, 2) to (-4, -2).
  EXPECT_NEAR(e[0], -4, 1e-5);
  EXPECT_NEAR(e[1], -2, 1e-5);
  std::int32_t n = 0;
  ASSERT_EQ(shapes->get_Count(&n), S_OK);
  EXPECT_EQ(n, 9 + 2);
}

TEST_F(ShapeTransforms, ExportedDrawingImportsIntoAnotherModel) {
  const auto dxf = Temp("square.dxf");
  // A file left by an earlier run would otherwise satisfy the exists check below.
  std::filesystem::remove(dxf);
  ComPtr<ShapeRange> edges;
  ASSERT_EQ(shapes->get_Edges(edges.Put()), S_OK);
  ASSERT_EQ(shapes->Export(Settings(dxf.string(), 2).Get()), S_OK);
  ASSERT_TRUE(std::filesystem::exists(dxf));

  ModelBuilder other;
  ComPtr<Shapes> otherShapes;
  ASSERT_EQ(CoShapes::Make(&other.Document(), otherShapes.Put()), S_OK);
  ASSERT_EQ(otherShapes->ImportDXF(Settings(dxf.string(), 2).Get()), S_OK);
  ComPtr<ShapeRange> imported;
  ASSERT_EQ(otherShapes->get_Edges(imported.Put()), S_OK);
  EXPECT_EQ(CountOf(imported.Get()), CountOf(edges.Get()));

  // The mesh text of the whole model.
  const auto text = Temp("square.mesh");
  std::filesystem::remove(text);
  ASSERT_EQ(edges->Export(Settings(text.string(), 1).Get()), S_OK);
  EXPECT_TRUE(std::filesystem::exists(text));
}

TEST_F(ShapeTransforms, ExportAndImportRefusals) {
  EXPECT_EQ(shapes->Export(Settings(Temp("x.dxf").string(), 3).Get()), AutomationFailureCode(10036));
  EXPECT_EQ(kv::com::GetErrorInfo()->iid, Shapes::iid);
  ComPtr<ShapeRange> all = All();
  EXPECT_EQ(all->Export(Settings(Temp("x.dxf").string(), 0).Get()), AutomationFailureCode(10036));
  EXPECT_EQ(kv::com::GetErrorInfo()->iid, ShapeRange::iid);
  EXPECT_EQ(shapes->Export(nullptr), S_FALSE);
  EXPECT_EQ(shapes->ImportDXF(nullptr), S_FALSE);

  // A file that is no drawing is refused with its reason and leaves the model as it was.
  const auto bad = Temp("bad.dxf");
  { std::ofstream(bad) << "0\nSECTION\n2\nENTITIES\n0\nLINE\n10\nnot a number\n"; }
  std::int32_t before = 0, after = 0;
  shapes->get_Count(&before);
  // The temporary stream is closed at the end of its statement, so the import reads the complete
  // file. Its LINE has text where the start x is expected.
  EXPECT_EQ(shapes->ImportDXF(Settings(bad.string(), 2).Get()), kv::com::DISP_E_EXCEPTION);
  const auto info = kv::com::GetErrorInfo();
  ASSERT_TRUE(info);
  EXPECT_FALSE(info->description.empty());
  shapes->get_Count(&after);
  EXPECT_EQ(after, before);
}

}  // namespace
