// The automation objects of shapes: what they answer while attached, and how they report once
// their record or their document is gone.

#include <numbers>

#include <gtest/gtest.h>

#include "automation/errors/automation_errors.h"
#include "automation/shapes/model_edits.h"
#include "automation/shapes/shape_objects.h"
#include "platform/com/core/com_ptr.h"
#include "platform/com/core/error_info.h"
#include "model/services/model_builder.h"

namespace {

using namespace Autoplex;
using namespace ModelSpace;
using kv::com::ComPtr;
using kv::com::E_FAIL;
using kv::com::E_NOTIMPL;
using kv::com::E_POINTER;
using kv::com::S_FALSE;
using kv::com::S_OK;

// Every test starts with one labelled unit square. Automation objects are made from the model and
// record of a shape found by a condition, so several objects can refer to one record and outlive
// the shape pool they came from.
class ShapeObjects : public ::testing::Test {
protected:
  ShapeObjects() {
    builder.AddRectangle(0, 0, 1, 1, 0.25f);
    // EXPECT is used because the ASSERT macros return from the enclosing function, which a
    // constructor does not allow.
    EXPECT_EQ(builder.LabelAreaAt({0.5f, 0.5f}, "core"), "");
  }
  CModelDocImpl& Model() { return builder.Document(); }

  ContentPtr All(int kind) {
    ConditionPtr c = MakeTypeCondition(kind);
    c->SetModel(&Model());
    return c->Apply(nullptr);
  }
  // Object is the implementing class and Iface the interface handed out. A failed creation is
  // reported but does not stop the test, so callers may get an empty pointer.
  template <class Object, class Iface>
  ComPtr<Iface> Make(const CoShape& shape) {
    ComPtr<Iface> out;
    EXPECT_EQ(Object::Make(shape.Model(), shape.Record(), out.Put()), S_OK);
    return out;
  }
  ComPtr<Vertex> VertexAt(float x, float y) {
    ContentPtr v = All(1);
    for (std::size_t i = 0; i < v->Size(); ++i) {
      const maNode* n = v->At(i).GetVertexRecord();
      // Exact comparison works because the coordinates looked up are 0 and 1, which a float holds
      // exactly. When no vertex matches, the result is an empty pointer, which the tests use as a
      // check for absence.
      if (n->x == x && n->y == y) return Make<CoVertexObject, Vertex>(v->At(i));
    }
    return {};
  }

  ModelBuilder builder;
};

TEST_F(ShapeObjects, ADeletedVertexLeavesEveryObjectOnItDetached) {
  // Without this the deletion would share the drawing's batch, and the undo at the end would take
  // back the square as well, leaving no vertex at (1, 1) to find.
  Model().OnEditUndo();  // undone and redone, the drawing ends its batch
  Model().OnEditRedo();
  ComPtr<Vertex> first = VertexAt(1, 1), second = VertexAt(1, 1);
  ASSERT_TRUE(first && second);
  std::int32_t type = 0;
  ASSERT_EQ(second->get_Type(&type), S_OK);
  EXPECT_EQ(type, 1);
  ASSERT_EQ(first->Delete(), S_OK);

  for (Vertex* v : {first.Get(), second.Get()}) {
    // The preset 7 shows that the getter clears its output even when detached. S_FALSE is a
    // success code in COM, so a test for failure alone would miss this state; the exact value is
    // compared.
    type = 7;
    EXPECT_EQ(v->get_Type(&type), S_FALSE);
    EXPECT_EQ(type, 0);
    ComPtr<Point> position;
    EXPECT_EQ(v->get_Position(position.Put()), S_FALSE);
    EXPECT_FALSE(position);
    EXPECT_EQ(v->Delete(), S_FALSE);
    EXPECT_EQ(v->Select(), S_FALSE);
    kv::com::BString label = kv::com::BString::FromUtf8("x");
    EXPECT_EQ(v->get_Label(&label), S_FALSE);
    EXPECT_TRUE(label.IsEmpty());
    // The refusal of a negative spacing comes before the detached test.
    EXPECT_EQ(v->put_Spacing(-1), AutomationFailureCode(10014));
    const auto info = kv::com::GetErrorInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->iid, Vertex::iid);
    // The null output pointer is also reported ahead of the detached state.
    EXPECT_EQ(v->get_Type(nullptr), E_POINTER);
  }
  Model().OnEditUndo();
  EXPECT_TRUE(VertexAt(1, 1));
  // The vertex is back at the same place, but the old object stays detached; a client has to fetch
  // a new one, as the line above does.
  EXPECT_EQ(first->get_Type(&type), S_FALSE);  // undoing the deletion does not reattach
}

TEST_F(ShapeObjects, InterfacesOfAVertex) {
  ComPtr<Vertex> v = VertexAt(0, 0);
  void* asShape = nullptr;
  void* asVertex = nullptr;
  void* asDispatch = nullptr;
  void* asEdge = nullptr;
  ASSERT_EQ(v->QueryInterface(Shape::iid, &asShape), S_OK);
  ASSERT_EQ(v->QueryInterface(Vertex::iid, &asVertex), S_OK);
  ASSERT_EQ(v->QueryInterface(kv::com::IDispatch::iid, &asDispatch), S_OK);
  // Shape, Vertex and IDispatch share one address, which is also what lets the loop below treat
  // each void pointer as an IUnknown.
  EXPECT_EQ(asShape, asVertex);
  EXPECT_EQ(asDispatch, asVertex);
  EXPECT_NE(v->QueryInterface(Edge::iid, &asEdge), S_OK);
  EXPECT_EQ(asEdge, nullptr);
  // Each successful QueryInterface added a reference that has to be given back. The refused Edge
  // request added none, so it is not in the list.
  for (void* p : {asShape, asVertex, asDispatch}) static_cast<kv::com::IUnknown*>(p)->Release();
  // A reserved slot answers E_NOTIMPL.
  kv::com::DispParams params;
  kv::com::Variant out;
  EXPECT_EQ(v->Invoke(30, kv::com::IID_NULL, 0, kv::com::DISPATCH_METHOD, &params, &out, nullptr, nullptr), E_NOTIMPL);
}

TEST_F(ShapeObjects, FlagsLabelsAndSpacingOfAttachedShapes) {
  ComPtr<Vertex> v = VertexAt(0, 0);
  const int entries = Model().History().total;
  const int current = Model().History().current;
  ASSERT_EQ(v->put_Flags(5), S_OK);
  std::int32_t flags = 0;
  EXPECT_EQ(v->get_Flags(&flags), S_OK);
  EXPECT_EQ(flags, 5);
  // A newly fetched object reads the same 5, so the flags belong to the vertex and not to the
  // object they were set through.
  EXPECT_EQ(VertexAt(0, 0)->get_Flags(&flags), S_OK);
  EXPECT_EQ(flags, 5);
  // Setting flags leaves both the number of entries and the position in the history alone, so it
  // cannot be undone.
  EXPECT_EQ(Model().History().total, entries);
  EXPECT_EQ(Model().History().current, current);

  ASSERT_EQ(v->put_Label(kv::com::BString::FromUtf8("  ground  ")), S_OK);
  kv::com::BString label;
  EXPECT_EQ(v->get_Label(&label), S_OK);
  // Surrounding blanks are trimmed before the label is stored.
  EXPECT_EQ(label.ToUtf8(), "ground");
  EXPECT_EQ(v->put_Label(kv::com::BString()), S_FALSE);

  double spacing = -9;
  EXPECT_EQ(v->put_Spacing(0.05), S_OK);
  EXPECT_EQ(v->get_Spacing(&spacing), S_OK);
  EXPECT_NEAR(spacing, 0.05, 1e-7);

  ContentPtr edges = All(2);
  ComPtr<Edge> e = Make<CoEdgeObject, Edge>(edges->At(0));
  EXPECT_EQ(e->get_Spacing(&spacing), S_OK);
  EXPECT_EQ(spacing, -3);
  ComPtr<Rectangle> extent;
  ASSERT_EQ(e->get_Extent(extent.Put()), S_OK);
  double width = 0, height = 0;
  extent->get_Width(&width);
  extent->get_Height(&height);
  // The sides of the square are horizontal or vertical, so whichever edge comes first, the larger
  // dimension of its extent is 1.
  EXPECT_NEAR(std::max(width, height), 1.0, 1e-6);
}

TEST_F(ShapeObjects, EdgesRunFromTheirStartVertexAndKnowTheirBlocks) {
  ASSERT_NE(EditAddEdge(Model(), 3, 0, 5, 0, std::numbers::pi), nullptr);
  ASSERT_NE(EditAddEdge(Model(), 3, 4, 5, 4, -std::numbers::pi), nullptr);
  struct Case {
    float y;
    // The arc drawn with a negative angle is stored from its second point, so it starts at x = 5
    // and ends at x = 3.
    double startX, endX;
  } cases[] = {{0, 3, 5}, {4, 5, 3}};
  ContentPtr edges = All(2);
  for (const Case& c : cases) {
    ComPtr<Edge> edge;
    for (std::size_t i = 0; i < edges->Size(); ++i) {
      maEdge r;
      edges->At(i).GetEdgeRecord()->ResolvedCopy(r);
      // The arc test matters at y = 0, where the bottom edge of the square also lies; the height
      // then tells the two arcs apart.
      if (r.IsArc() && r.FirstNode()->y == c.y) edge = Make<CoEdgeObject, Edge>(edges->At(i));
    }
    ASSERT_TRUE(edge) << c.y;
    ComPtr<Vertex> start, end;
    ComPtr<Point> p, centre;
    ASSERT_EQ(edge->get_StartVertex(start.Put()), S_OK);
    ASSERT_EQ(edge->get_EndVertex(end.Put()), S_OK);
    double x = 0;
    start->get_Position(p.Put());
    p->get_X(&x);
    EXPECT_EQ(x, c.startX) << c.y;
    end->get_Position(p.Put());
    p->get_X(&x);
    EXPECT_EQ(x, c.endX) << c.y;
    double radius = 0;
    EXPECT_EQ(edge->get_ArcRadius(&radius), S_OK);
    // A half circle over the chord from x = 3 to x = 5 has radius 1 and its centre at x = 4,
    // whichever end it starts from.
    EXPECT_NEAR(radius, 1, 1e-6);
    ASSERT_EQ(edge->get_ArcCentre(centre.Put()), S_OK);
    centre->get_X(&x);
    EXPECT_NEAR(x, 4, 1e-6);
  }

  // The square's bottom edge: the block inside on one side, the outside record on the other.
  ComPtr<Edge> bottom;
  for (std::size_t i = 0; i < edges->Size(); ++i) {
    maEdge r;
    edges->At(i).GetEdgeRecord()->ResolvedCopy(r);
    if (!r.IsArc() && r.FirstNode()->y == 0 && r.SecondNode()->y == 0) bottom = Make<CoEdgeObject, Edge>(edges->At(i));
  }
  ASSERT_TRUE(bottom);
  ComPtr<Block> left, right;
  ASSERT_EQ(bottom->get_LeftBlock(left.Put()), S_OK);
  ASSERT_EQ(bottom->get_RightBlock(right.Put()), S_OK);
  kv::com::BString l, r;
  left->get_Label(&l);
  right->get_Label(&r);
  // Joining the labels with a bar checks both sides at once and would also catch left and right
  // being swapped. The outer side still answers with a block object that can be asked for its
  // label.
  EXPECT_EQ(l.ToUtf8() + "|" + r.ToUtf8(), "core|");
}

TEST_F(ShapeObjects, BlocksMeshAndUnmeshAndADeletedBlockRefuses) {
  ContentPtr blocks = All(3);
  ASSERT_EQ(blocks->Size(), 1u);
  ComPtr<Block> block = Make<CoBlockObject, Block>(blocks->At(0));
  ASSERT_EQ(block->BuildMesh(), S_OK);
  // Read through the shape in the pool, not through the automation object, which shows that both
  // work on the same block.
  EXPECT_TRUE(static_cast<CoBlock&>(blocks->At(0)).IsMeshed());
  ASSERT_EQ(block->RemoveMesh(), S_OK);
  EXPECT_FALSE(static_cast<CoBlock&>(blocks->At(0)).IsMeshed());
  EditDeleteAll(Model());
  // The two methods answer a deleted block differently: RemoveMesh fails outright, while BuildMesh
  // gives the S_FALSE of a detached object.
  EXPECT_EQ(block->RemoveMesh(), E_FAIL);
  EXPECT_EQ(block->BuildMesh(), S_FALSE);
}

TEST_F(ShapeObjects, ADocumentThatGoesDetachesItsObjects) {
  ComPtr<Vertex> v;
  {
    // The inner scope destroys the builder with its document, and the condition and pool before
    // them, so only v survives. Its calls must then answer S_FALSE without touching the document
    // that is gone.
    ModelBuilder other;
    other.AddRectangle(0, 0, 1, 1, 0.5f);
    ConditionPtr c = MakeTypeCondition(1);
    c->SetModel(&other.Document());
    ContentPtr vertices = c->Apply(nullptr);
    v = Make<CoVertexObject, Vertex>(vertices->At(0));
  }
  std::int32_t type = 0;
  EXPECT_EQ(v->get_Type(&type), S_FALSE);
  EXPECT_EQ(v->put_Flags(1), S_FALSE);
}

}  // namespace
