// The shape collections of a model driven as a client would: drawing through Shapes, narrowing
// by conditions, labelling, meshing, walking and the refusals of Item.

#include <numbers>

#include <gtest/gtest.h>

#include "automation/errors/automation_errors.h"
#include "automation/objects/value_objects.h"
#include "automation/shapes/shape_collections.h"
#include "model/document/model_state.h"
#include "model/document/undoable_operation.h"
#include "model/services/model_builder.h"
#include "platform/com/core/com_ptr.h"
#include "platform/com/core/error_info.h"

namespace {

using namespace Autoplex;
using kv::com::BString;
using kv::com::ComPtr;
using kv::com::S_FALSE;
using kv::com::S_OK;
using kv::com::Variant;

ComPtr<Point> P(double x, double y) {
  ComPtr<Point> p;
  EXPECT_EQ(CoPoint::Make(x, y, p.Put()), S_OK);
  return p;
}

std::int32_t CountOf(ShapeRange* range) {
  std::int32_t n = -1;
  EXPECT_EQ(range->get_Count(&n), S_OK);
  return n;
}

class ShapeCollections : public ::testing::Test {
protected:
  ShapeCollections() { EXPECT_EQ(CoShapes::Make(&builder.Document(), shapes.Put()), S_OK); }
  ~ShapeCollections() override { shapes->put_SnapToGrid(0); }

  /// A ring between radii 1 and 2 (two blocks: the inner disc and the ring), drawn as arcs.
  void DrawRings() {
    ComPtr<ShapeRange> r;
    for (double radius : {1.0, 2.0}) {
      ASSERT_EQ(shapes->AddEdge(P(radius, 0).Get(), P(-radius, 0).Get(), std::numbers::pi, r.Put()), S_OK);
      ASSERT_EQ(shapes->AddEdge(P(-radius, 0).Get(), P(radius, 0).Get(), std::numbers::pi, r.Put()), S_OK);
    }
  }

  ModelSpace::ModelBuilder builder;
  ComPtr<Shapes> shapes;
};

TEST_F(ShapeCollections, DrawLabelAndMeshThroughRangesInOneUndoEntry) {
  const int entries = builder.Document().History().total;
  DrawRings();
  EXPECT_EQ(builder.Document().History().total, entries + 1);
  std::int32_t n = 0;
  ASSERT_EQ(shapes->get_Count(&n), S_OK);
  EXPECT_EQ(n, 4 + 4 + 2);

  // The inner disc lies in the circle of radius 1; the ring's outline is the outer circle.
  ComPtr<ShapeRange> blocks, inner, outer, everything;
  ASSERT_EQ(shapes->get_Blocks(blocks.Put()), S_OK);
  ASSERT_EQ(blocks->InCircle(P(0, 0).Get(), 1.0, inner.Put()), S_OK);
  EXPECT_EQ(CountOf(inner.Get()), 1);
  ASSERT_EQ(inner->put_Label(BString::FromUtf8("Core")), S_OK);
  ComPtr<ShapeRange> ring;
  ASSERT_EQ(blocks->Labeled(BString(), BString(), BString::FromUtf8("Core"), ring.Put()), S_OK);
  EXPECT_EQ(CountOf(ring.Get()), 1);
  ASSERT_EQ(blocks->Boundary(0, outer.Put()), S_OK);
  EXPECT_EQ(CountOf(outer.Get()), 2);
  ASSERT_EQ(outer->put_Label(BString::FromUtf8("Ground")), S_OK);
  ComPtr<ShapeRange> ground;
  ASSERT_EQ(shapes->Labeled(BString(), BString::FromUtf8("Ground"), BString(), ground.Put()), S_OK);
  EXPECT_EQ(CountOf(ground.Get()), 2);

  std::int32_t state = -1;
  ASSERT_EQ(shapes->BuildMesh(kv::com::VARIANT_TRUE, kv::com::VARIANT_TRUE), S_OK);
  ASSERT_EQ(shapes->get_MeshState(&state), S_OK);
  EXPECT_EQ(state, 2);  // the labelled disc meshed, the unlabelled ring not
  ASSERT_EQ(blocks->BuildMesh(kv::com::VARIANT_FALSE, kv::com::VARIANT_TRUE), S_OK);
  blocks->get_MeshState(&state);
  EXPECT_EQ(state, 1);
  ASSERT_EQ(blocks->RemoveMesh(kv::com::VARIANT_TRUE), S_OK);
  blocks->get_MeshState(&state);
  EXPECT_EQ(state, 2);
  EXPECT_EQ(builder.Document().History().total, entries + 1);

  builder.Document().OnEditUndo();
  ASSERT_EQ(shapes->get_Count(&n), S_OK);
  EXPECT_EQ(n, 0);
}

TEST_F(ShapeCollections, ItemsByPlaceAndTheirRefusals) {
  DrawRings();
  ComPtr<kv::com::IDispatch> item;
  ASSERT_EQ(shapes->get_Item(Variant::FromI4(1), item.Put()), S_OK);
  void* vertex = nullptr;
  ASSERT_EQ(item->QueryInterface(Vertex::iid, &vertex), S_OK);
  static_cast<Vertex*>(vertex)->Release();
  ASSERT_EQ(shapes->get_Item(Variant::FromI4(10), item.Put()), S_OK);
  void* block = nullptr;
  ASSERT_EQ(item->QueryInterface(Block::iid, &block), S_OK);
  static_cast<Block*>(block)->Release();

  struct Case {
    Variant index;
    kv::com::HRESULT expected;
  } cases[] = {
      {Variant(), AutomationFailureCode(10000)},
      {Variant::FromUtf8(""), AutomationFailureCode(10000)},
      {Variant::FromI4(0), AutomationFailureCode(10001)},
      {Variant::FromI4(11), AutomationFailureCode(10001)},
      {Variant::FromUtf8("ID0"), S_FALSE},
      {Variant::FromUtf8("no such"), S_FALSE},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shapes->get_Item(c.index, item.Put()), c.expected);
    EXPECT_FALSE(item);
    if (kv::com::Failed(c.expected)) {
      const auto info = kv::com::GetErrorInfo();
      ASSERT_TRUE(info);
      EXPECT_EQ(info->iid, ShapeRange::iid);
    }
  }
}

TEST_F(ShapeCollections, WalkingARangeAndTheEdgesAtAVertex) {
  DrawRings();
  ComPtr<ShapeRange> edges;
  ASSERT_EQ(shapes->get_Edges(edges.Put()), S_OK);
  ComPtr<kv::com::IUnknown> unknown;
  ASSERT_EQ(edges->get__NewEnum(unknown.Put()), S_OK);
  ComPtr<kv::com::IEnumVARIANT> walk;
  ASSERT_EQ(unknown->QueryInterface(kv::com::IEnumVARIANT::iid, reinterpret_cast<void**>(walk.Put())), S_OK);
  Variant items[6];
  std::uint32_t fetched = 0;
  EXPECT_EQ(walk->Next(6, items, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 4u);

  ComPtr<kv::com::IDispatch> first;
  ASSERT_EQ(shapes->get_Item(Variant::FromI4(1), first.Put()), S_OK);
  ComPtr<Vertex> vertex;
  ASSERT_EQ(first->QueryInterface(Vertex::iid, reinterpret_cast<void**>(vertex.Put())), S_OK);
  ComPtr<ShapeRange> atVertex;
  ASSERT_EQ(vertex->get_Edges(atVertex.Put()), S_OK);
  EXPECT_EQ(CountOf(atVertex.Get()), 2);
  ASSERT_EQ(vertex->Delete(), S_OK);
  EXPECT_EQ(CountOf(atVertex.Get()), 0);
  ComPtr<ShapeRange> again;
  EXPECT_EQ(vertex->get_Edges(again.Put()), S_FALSE);
}

TEST_F(ShapeCollections, RefusedEdgesAndSnapping) {
  ComPtr<ShapeRange> none;
  EXPECT_EQ(shapes->AddEdge(P(0, 0).Get(), P(0, 0).Get(), 0, none.Put()), S_FALSE);
  ASSERT_TRUE(none);
  EXPECT_EQ(CountOf(none.Get()), 0);

  ComPtr<Vertex> a, b, c;
  ASSERT_EQ(shapes->AddVertexXY(10, 10, a.Put()), S_OK);
  ASSERT_EQ(shapes->put_SnapToGrid(kv::com::VARIANT_TRUE), S_OK);
  kv::com::VariantBool on = 0;
  shapes->get_SnapToGrid(&on);
  EXPECT_EQ(on, kv::com::VARIANT_TRUE);
  // 3 m away and farther than one grid diagonal: snapped, the existing vertex is taken.
  ASSERT_EQ(shapes->AddVertexXY(13, 10, b.Put()), S_OK);
  ComPtr<Point> pa, pb;
  a->get_Position(pa.Put());
  b->get_Position(pb.Put());
  double xa = 0, xb = 0;
  pa->get_X(&xa);
  pb->get_X(&xb);
  EXPECT_EQ(xa, xb);
  ASSERT_EQ(shapes->put_SnapToGrid(1), S_OK);  // only VARIANT_TRUE switches it on
  shapes->get_SnapToGrid(&on);
  EXPECT_EQ(on, kv::com::VARIANT_FALSE);
  ASSERT_EQ(shapes->AddVertexXY(13, 10, c.Put()), S_OK);
  ComPtr<Point> pc;
  c->get_Position(pc.Put());
  double xc = 0;
  pc->get_X(&xc);
  EXPECT_EQ(xc, 13);
}

TEST_F(ShapeCollections, RangesOfAClosedModelAnswerNothing) {
  ComPtr<Shapes> orphan;
  ComPtr<ShapeRange> vertices;
  {
    ModelSpace::ModelBuilder other;
    other.AddRectangle(0, 0, 1, 1, 0.5f);
    ASSERT_EQ(CoShapes::Make(&other.Document(), orphan.Put()), S_OK);
    ASSERT_EQ(orphan->get_Vertices(vertices.Put()), S_OK);
    EXPECT_EQ(CountOf(vertices.Get()), 4);
  }
  EXPECT_EQ(CountOf(vertices.Get()), 0);
  EXPECT_EQ(vertices->Select(), S_FALSE);
  ComPtr<ShapeRange> child;
  EXPECT_EQ(vertices->get_Blocks(child.Put()), S_FALSE);
  EXPECT_FALSE(child);
  ComPtr<Vertex> v;
  EXPECT_EQ(orphan->AddVertexXY(0, 0, v.Put()), S_FALSE);
}

}  // namespace
