// The shape collections of a model driven as a client would: drawing through Shapes, narrowing
// by conditions, labelling, meshing, walking and the refusals of Item.

#include <cmath>
#include <numbers>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "automation/errors/automation_errors.h"
#include "automation/objects/value_objects.h"
#include "automation/shapes/shape_collections.h"
#include "automation/tests/model_records.h"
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

// The checks are EXPECT because ASSERT needs a function that returns void. Callers pass P(x,
// y).Get() straight into a call; the temporary lives until that full expression ends, so the raw
// pointer must not be stored beyond it.
ComPtr<Point> P(double x, double y) {
  ComPtr<Point> p;
  EXPECT_EQ(CoPoint::Make(x, y, p.Put()), S_OK);
  return p;
}

// Starts at -1, a count no range can have, so a getter that reports success without writing its
// result is not mistaken for an empty range.
std::int32_t CountOf(ShapeRange* range) {
  std::int32_t n = -1;
  EXPECT_EQ(range->get_Count(&n), S_OK);
  return n;
}

class ShapeCollections : public ::testing::Test {
protected:
  // EXPECT rather than ASSERT, since ASSERT leaves by a return statement, which a constructor may
  // not contain in that form.
  ShapeCollections() { EXPECT_EQ(CoShapes::Make(&builder.Document(), shapes.Put()), S_OK); }
  // Runs after each test of this fixture and of the one derived from it, so a test may end with
  // snapping switched on.
  ~ShapeCollections() override { shapes->put_SnapToGrid(0); }

  /// A ring between radii 1 and 2 (two blocks: the inner disc and the ring), drawn as arcs.
  void DrawRings() {
    ComPtr<ShapeRange> r;
    for (double radius : {1.0, 2.0}) {
      // Each circle is two half turns, from (r,0) to (-r,0) and back, so the second arc closes on
      // the vertices of the first. Two circles therefore give four vertices and four edges. A
      // failed ASSERT here leaves only this helper; the calling test goes on.
      ASSERT_EQ(shapes->AddEdge(P(radius, 0).Get(), P(-radius, 0).Get(), std::numbers::pi, r.Put()), S_OK);
      ASSERT_EQ(shapes->AddEdge(P(-radius, 0).Get(), P(radius, 0).Get(), std::numbers::pi, r.Put()), S_OK);
    }
  }

  // Declared before shapes, so it is destroyed after it: the collection is released while its
  // document still exists.
  ModelSpace::ModelBuilder builder;
  ComPtr<Shapes> shapes;
};

// Follows one sequence of client calls whose steps build on each other: the label decides what is
// meshed first, and the single undo at the end must take back all of it.
TEST_F(ShapeCollections, DrawLabelAndMeshThroughRangesInOneUndoEntry) {
  const int entries = builder.Document().History().total;
  DrawRings();
  // Four AddEdge calls raise the total by one: consecutive automation calls share an entry instead
  // of opening one each.
  EXPECT_EQ(builder.Document().History().total, entries + 1);
  std::int32_t n = 0;
  ASSERT_EQ(shapes->get_Count(&n), S_OK);
  EXPECT_EQ(n, 4 + 4 + 2);

  // The inner disc lies in the circle of radius 1; the ring's outline is the outer circle.
  ComPtr<ShapeRange> blocks, inner, outer, everything;
  ASSERT_EQ(shapes->get_Blocks(blocks.Put()), S_OK);
  // The limit is inclusive. The disc's outline lies exactly on the circle of radius 1 and still
  // counts as inside, while the ring reaches out to radius 2 and is left out.
  ASSERT_EQ(blocks->InCircle(P(0, 0).Get(), 1.0, inner.Put()), S_OK);
  EXPECT_EQ(CountOf(inner.Get()), 1);
  ASSERT_EQ(inner->put_Label(BString::FromUtf8("Core")), S_OK);
  ComPtr<ShapeRange> ring;
  // The names stand for vertices, edges and blocks, in that order. Just the disc carries "Core" by
  // now, so one block is found.
  ASSERT_EQ(blocks->Labeled(BString(), BString(), BString::FromUtf8("Core"), ring.Put()), S_OK);
  EXPECT_EQ(CountOf(ring.Get()), 1);
  // Mode 0 gives the outline of the blocks taken together. The two arcs of radius 1 have a block
  // of the range on both sides and drop out, which leaves the two arcs of radius 2.
  ASSERT_EQ(blocks->Boundary(0, outer.Put()), S_OK);
  EXPECT_EQ(CountOf(outer.Get()), 2);
  ASSERT_EQ(outer->put_Label(BString::FromUtf8("Ground")), S_OK);
  ComPtr<ShapeRange> ground;
  // Asked of the whole model instead of the range that was labelled, which shows that the label
  // sits on the edges themselves.
  ASSERT_EQ(shapes->Labeled(BString(), BString::FromUtf8("Ground"), BString(), ground.Put()), S_OK);
  EXPECT_EQ(CountOf(ground.Get()), 2);

  std::int32_t state = -1;
  ASSERT_EQ(shapes->BuildMesh(kv::com::VARIANT_TRUE, kv::com::VARIANT_TRUE), S_OK);
  ASSERT_EQ(shapes->get_MeshState(&state), S_OK);
  EXPECT_EQ(state, 2);  // the labelled disc meshed, the unlabelled ring not
  // With the first argument false the unlabelled ring is meshed as well, and the state goes from 2
  // (some blocks meshed) to 1 (all of them).
  ASSERT_EQ(blocks->BuildMesh(kv::com::VARIANT_FALSE, kv::com::VARIANT_TRUE), S_OK);
  blocks->get_MeshState(&state);
  EXPECT_EQ(state, 1);
  // The state falls back to 2, so this call takes away part of the mesh and not the whole of it.
  ASSERT_EQ(blocks->RemoveMesh(kv::com::VARIANT_TRUE), S_OK);
  blocks->get_MeshState(&state);
  EXPECT_EQ(state, 2);
  // Labelling, meshing and removing the mesh have joined the entry opened by the first edge, so
  // the undo below empties the model in one step.
  EXPECT_EQ(builder.Document().History().total, entries + 1);

  builder.Document().OnEditUndo();
  ASSERT_EQ(shapes->get_Count(&n), S_OK);
  EXPECT_EQ(n, 0);
}

// Places count from 1 and run through the vertices, then the edges, then the blocks. For the rings
// that is 1 to 4, 5 to 8, and 9 to 10.
TEST_F(ShapeCollections, ItemsByPlaceAndTheirRefusals) {
  DrawRings();
  ComPtr<kv::com::IDispatch> item;
  ASSERT_EQ(shapes->get_Item(Variant::FromI4(1), item.Put()), S_OK);
  void* vertex = nullptr;
  ASSERT_EQ(item->QueryInterface(Vertex::iid, &vertex), S_OK);
  // QueryInterface added a reference to a raw pointer that no ComPtr owns, so it has to be given
  // back by hand.
  static_cast<Vertex*>(vertex)->Release();
  ASSERT_EQ(shapes->get_Item(Variant::FromI4(10), item.Put()), S_OK);
  void* block = nullptr;
  ASSERT_EQ(item->QueryInterface(Block::iid, &block), S_OK);
  static_cast<Block*>(block)->Release();

  // A missing index is refused with 10000, and a place outside 1 to 10 with 10001. Text that
  // matches no shape is not an error: it gives S_FALSE, which is a success code, and no object.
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
    // At the start of the loop item still holds the block from place 10, so the check for an empty
    // pointer also shows that a refused call leaves no earlier object behind.
    EXPECT_EQ(shapes->get_Item(c.index, item.Put()), c.expected);
    EXPECT_FALSE(item);
    // S_FALSE does not count as failed, so error information is expected just for the first four
    // cases. It names ShapeRange even though the call went through Shapes.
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
  // The enumerator comes back as a plain IUnknown, so the client has to query it for IEnumVARIANT
  // before walking.
  ASSERT_EQ(edges->get__NewEnum(unknown.Put()), S_OK);
  ComPtr<kv::com::IEnumVARIANT> walk;
  ASSERT_EQ(unknown->QueryInterface(kv::com::IEnumVARIANT::iid, reinterpret_cast<void**>(walk.Put())), S_OK);
  Variant items[6];
  std::uint32_t fetched = 0;
  // Six items are asked for and the rings have four edges. Next fills what it has, reports 4 and
  // returns S_FALSE to say that it fell short.
  EXPECT_EQ(walk->Next(6, items, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 4u);

  ComPtr<kv::com::IDispatch> first;
  ASSERT_EQ(shapes->get_Item(Variant::FromI4(1), first.Put()), S_OK);
  ComPtr<Vertex> vertex;
  ASSERT_EQ(first->QueryInterface(Vertex::iid, reinterpret_cast<void**>(vertex.Put())), S_OK);
  ComPtr<ShapeRange> atVertex;
  ASSERT_EQ(vertex->get_Edges(atVertex.Put()), S_OK);
  // Each vertex of the rings joins the two half circles of its own circle, so the answer is 2
  // whichever vertex comes first.
  EXPECT_EQ(CountOf(atVertex.Get()), 2);
  ASSERT_EQ(vertex->Delete(), S_OK);
  // The range was made before the deletion and is asked again after it: it follows the model and
  // does not keep its old count of 2.
  EXPECT_EQ(CountOf(atVertex.Get()), 0);
  ComPtr<ShapeRange> again;
  EXPECT_EQ(vertex->get_Edges(again.Put()), S_FALSE);
}

TEST_F(ShapeCollections, RefusedEdgesAndSnapping) {
  ComPtr<ShapeRange> none;
  // Start and end coincide, so no edge is made. The caller still gets a range, an empty one, and
  // can go on using it without a null check.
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
  // Exact comparison is right here: b took over the vertex of a, so both read the same stored
  // coordinate.
  EXPECT_EQ(xa, xb);
  // VARIANT_TRUE is -1, so 1 is a different value; it does not leave the setting alone but
  // switches off the snapping that was on.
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
    // The inner scope ends the document while orphan and vertices, declared outside, live on. The
    // count of 4 inside it proves that the range worked before.
    ModelSpace::ModelBuilder other;
    other.AddRectangle(0, 0, 1, 1, 0.5f);
    ASSERT_EQ(CoShapes::Make(&other.Document(), orphan.Put()), S_OK);
    ASSERT_EQ(orphan->get_Vertices(vertices.Put()), S_OK);
    EXPECT_EQ(CountOf(vertices.Get()), 4);
  }
  // Counting still succeeds and gives 0, whereas the calls that would select, derive a range or
  // draw answer S_FALSE and hand out no object.
  EXPECT_EQ(CountOf(vertices.Get()), 0);
  EXPECT_EQ(vertices->Select(), S_FALSE);
  ComPtr<ShapeRange> child;
  EXPECT_EQ(vertices->get_Blocks(child.Put()), S_FALSE);
  EXPECT_FALSE(child);
  ComPtr<Vertex> v;
  EXPECT_EQ(orphan->AddVertexXY(0, 0, v.Put()), S_FALSE);
}

}  // namespace

namespace {

// The coaxial capacitor of the examples (radii 1, 3 and 5 mm, spacings 0.1, 0.2 and 0.3 mm):
// drawn, labelled by conditions and meshed through the collections, it equals the model the
// example generator draws, record for record.
TEST(ShapeCollectionsCoax, DrawnThroughShapesEqualsTheExampleModel) {
  constexpr double r1 = 1e-3, r2 = 3e-3, r3 = 5e-3;
  ModelSpace::ModelBuilder reference;
  reference.AddCircle(static_cast<float>(r1), 0.1e-3f);
  reference.AddCircle(static_cast<float>(r2), 0.2e-3f);
  reference.AddCircle(static_cast<float>(r3), 0.3e-3f);
  // Returns a test for edges: both ends must lie within 1e-7 of the circle. That absorbs float
  // rounding yet is far below the 2e-3 between neighbouring radii. The radius is captured by value
  // because the parameter is gone when the test runs.
  auto onCircle = [](double r) {
    return [r](auto a, auto b) {
      return std::fabs(std::hypot(a.x, a.y) - r) < 1e-7 && std::fabs(std::hypot(b.x, b.y) - r) < 1e-7;
    };
  };
  // The point is hypot(2, 0.5) = 2.06 mm from the centre, between the radii 1 and 3. The next one,
  // at 4.03 mm, lies between 3 and 5.
  ASSERT_EQ(reference.LabelAreaAt({2e-3f, 0.5e-3f}, "Polyethylene"), "");
  ASSERT_EQ(reference.LabelAreaAt({4e-3f, 0.5e-3f}, "PTFE"), "");
  ASSERT_EQ(reference.LabelEdges(onCircle(r1), "Inner conductor"), "");
  ASSERT_EQ(reference.LabelEdges(onCircle(r3), "Outer shield"), "");
  ASSERT_EQ(reference.Mesh(), "");

  ModelSpace::ModelBuilder drawn;
  ComPtr<Shapes> shapes;
  ASSERT_EQ(CoShapes::Make(&drawn.Document(), shapes.Put()), S_OK);
  ComPtr<ShapeRange> r, vertices, blocks, edges, picked;
  for (auto [radius, spacing] : {std::pair{r1, 0.1e-3f}, std::pair{r2, 0.2e-3f}, std::pair{r3, 0.3e-3f}}) {
    // Rounded to float first, as for the reference circles, so that both models start from the
    // same coordinates; the records are compared at the end.
    const float f = static_cast<float>(radius);
    ASSERT_EQ(shapes->AddEdge(P(f, 0).Get(), P(-f, 0).Get(), std::numbers::pi, r.Put()), S_OK);
    ASSERT_EQ(r->put_Spacing(spacing), S_OK);  // the arc's two end vertices
    ASSERT_EQ(shapes->AddEdge(P(-f, 0).Get(), P(f, 0).Get(), std::numbers::pi, r.Put()), S_OK);
  }
  ASSERT_EQ(shapes->get_Blocks(blocks.Put()), S_OK);
  ASSERT_EQ(shapes->get_Edges(edges.Put()), S_OK);
  ComPtr<ShapeRange> insideR2, ring;
  // Leaves the disc and the inner ring. Nearest then takes the ring, because the point lies within
  // it while the disc ends about 1.06 mm away.
  ASSERT_EQ(blocks->InCircle(P(0, 0).Get(), r2, insideR2.Put()), S_OK);
  ASSERT_EQ(insideR2->Nearest(P(2e-3, 0.5e-3).Get(), ring.Put()), S_OK);
  ASSERT_EQ(CountOf(ring.Get()), 1);
  ASSERT_EQ(ring->put_Label(BString::FromUtf8("Polyethylene")), S_OK);
  ComPtr<ShapeRange> unlabelled, outerRing;
  ASSERT_EQ(blocks->Labeled(BString(), BString(), BString::FromUtf8("Polyethylene"), picked.Put()), S_OK);
  ASSERT_EQ(picked->get_LeftSide(outerRing.Put()), S_OK);  // nothing: blocks are no edges
  EXPECT_EQ(CountOf(outerRing.Get()), 0);
  ComPtr<ShapeRange> rim, outside;
  ASSERT_EQ(blocks->Boundary(0, rim.Put()), S_OK);  // the outer circle
  // Which side of the rim holds the ring depends on the direction of its arcs. Outside the circle
  // there is no block, so exactly one of the two ranges has a member, and that one gets the label.
  ASSERT_EQ(rim->get_RightSide(outside.Put()), S_OK);
  ASSERT_EQ(rim->get_LeftSide(outerRing.Put()), S_OK);
  ASSERT_EQ(CountOf(outerRing.Get()) + CountOf(outside.Get()), 1);
  ASSERT_EQ((CountOf(outerRing.Get()) ? outerRing : outside)->put_Label(BString::FromUtf8("PTFE")), S_OK);
  ComPtr<ShapeRange> inner;
  ASSERT_EQ(edges->InCircle(P(0, 0).Get(), r1, inner.Put()), S_OK);
  ASSERT_EQ(CountOf(inner.Get()), 2);
  // The four labels are put on in the same order as in the reference model.
  ASSERT_EQ(inner->put_Label(BString::FromUtf8("Inner conductor")), S_OK);
  ASSERT_EQ(rim->put_Label(BString::FromUtf8("Outer shield")), S_OK);
  ASSERT_EQ(shapes->BuildMesh(kv::com::VARIANT_TRUE, kv::com::VARIANT_FALSE), S_OK);

  // Guards the comparison below: without it two models with no mesh at all would also have equal
  // node counts.
  EXPECT_GT(reference.MeshNodeCount(), 100);
  EXPECT_EQ(reference.MeshNodeCount(), drawn.MeshNodeCount());
  Autoplex::testing::ExpectSameRecords(reference.Document(), drawn.Document(), 1.0);
}

}  // namespace

namespace {

class ShapeCollectionsMore : public ShapeCollections {};

TEST_F(ShapeCollectionsMore, SpacingCodesOfRanges) {
  DrawRings();
  ComPtr<ShapeRange> vertices, inner, edges, blocks;
  ASSERT_EQ(shapes->get_Vertices(vertices.Put()), S_OK);
  ASSERT_EQ(vertices->InCircle(P(0, 0).Get(), 1, inner.Put()), S_OK);
  ASSERT_EQ(inner->put_Spacing(0.125), S_OK);
  ASSERT_EQ(shapes->get_Edges(edges.Put()), S_OK);
  ASSERT_EQ(shapes->get_Blocks(blocks.Put()), S_OK);
  // A spacing shared by all vertices is returned as it is, here 0.125. Vertices of which just some
  // have their own give -2, and a range without vertices gives -3.
  struct Case {
    ShapeRange* range;
    double expected;
  } cases[] = {{inner.Get(), 0.125}, {vertices.Get(), -2}, {edges.Get(), -3}, {blocks.Get(), -3}};
  for (const Case& c : cases) {
    // 99 is neither a spacing used here nor one of the codes, so a value left unwritten would
    // show.
    double spacing = 99;
    EXPECT_EQ(c.range->get_Spacing(&spacing), S_OK);
    EXPECT_EQ(spacing, c.expected);
  }
  ComPtr<ShapeRange> outer;
  ASSERT_EQ(vertices->InCircle(P(0, 0).Get(), 2, outer.Put()), S_OK);
  ASSERT_EQ(outer->put_Spacing(0.25), S_OK);
  double spacing = 0;
  vertices->get_Spacing(&spacing);
  EXPECT_EQ(spacing, 0.25);
  // The radius 1 vertices now have 0.5 and the radius 2 vertices keep 0.25: each has its own, but
  // they differ, which is code -1.
  ASSERT_EQ(inner->put_Spacing(0.5), S_OK);
  vertices->get_Spacing(&spacing);
  EXPECT_EQ(spacing, -1);  // all own, not the same
  // A negative spacing is refused with S_FALSE and changes nothing, as the 0.5 read back shows.
  EXPECT_EQ(inner->put_Spacing(-1), S_FALSE);
  inner->get_Spacing(&spacing);
  EXPECT_EQ(spacing, 0.5);
}

TEST_F(ShapeCollectionsMore, FindByNumberAndTheModel) {
  DrawRings();
  ComPtr<kv::com::IDispatch> item;
  // Place 5 is the first edge, after the four vertices. Its number is a different thing from its
  // place and stays with the object.
  ASSERT_EQ(shapes->get_Item(Variant::FromI4(5), item.Put()), S_OK);
  ComPtr<Shape> shape;
  ASSERT_EQ(item->QueryInterface(Shape::iid, reinterpret_cast<void**>(shape.Put())), S_OK);
  std::int32_t number = 0;
  ASSERT_EQ(shape->get_Number(&number), S_OK);
  ComPtr<kv::com::IDispatch> found;
  ASSERT_GT(number, 0);  // objects are numbered as they are made
  ASSERT_EQ(shapes->FindByNumber(number, found.Put()), S_OK);
  ComPtr<Edge> edge;
  EXPECT_EQ(found->QueryInterface(Edge::iid, reinterpret_cast<void**>(edge.Put())), S_OK);
  std::int32_t again = 0;
  edge->get_Number(&again);
  EXPECT_EQ(again, number);
  // The text form, "id" followed by the number, leads to the same edge as FindByNumber.
  EXPECT_EQ(shapes->get_Item(Variant::FromUtf8("id" + std::to_string(number)), found.Put()), S_OK);
  EXPECT_EQ(found->QueryInterface(Edge::iid, reinterpret_cast<void**>(edge.Put())), S_OK);
  EXPECT_EQ(shapes->FindByNumber(0, found.Put()), S_FALSE);
  EXPECT_FALSE(found);
  EXPECT_EQ(shapes->FindByNumber(1 << 30, found.Put()), S_FALSE);

  ComPtr<IModel> model;
  // Either answer is allowed, but code and pointer must agree: S_OK with a model, S_FALSE without
  // one.
  const kv::com::HRESULT hr = shapes->get_Model(model.Put());
  EXPECT_TRUE(hr == S_OK || hr == S_FALSE);
  EXPECT_EQ(hr == S_OK, static_cast<bool>(model));
}

}  // namespace
