/*
 * Checks the model's records from their memory layout up to the pools that hold them: what a copy
 * takes over and what the target keeps, when a setter reports to the undo hooks, and how rings and
 * loops are followed from tip to tip. Copy and layout tests use bare records on the stack, while
 * ring and walk tests take linked ones from ModelBuilder. The undo hooks and the list they fill
 * outlive a single test, so the test using them clears the list first and puts the old hooks back
 * last.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "model/records/model_records.h"
#include "model/records/tip_pool.h"
#include "model/records/walks.h"
#include "model/tests/records_fixture.h"

namespace ModelSpace {
namespace {

using testing::ModelBuilder;

// Measures in bytes, so a cast to a base part shows up as the distance it moves the pointer.
std::ptrdiff_t Offset(const void* base, const void* field) {
  return static_cast<const char*>(field) - static_cast<const char*>(base);
}

TEST(RecordLayout, HeaderThenEntityPart) {
  maNode n;
  maEdge e;
  maArea a;
  maLabel l;
  EXPECT_EQ(Offset(&n, &n.flags), 0);
  EXPECT_EQ(Offset(&n, &n.poolLink), 8);  // the pool's free-list word
  EXPECT_EQ(Offset(&l, &l.poolLink), 8);
  EXPECT_EQ(Offset(&n, static_cast<AttributableEntity*>(&n)), 16);
  EXPECT_EQ(Offset(&e, static_cast<AttributableEntity*>(&e)), 16);
  EXPECT_EQ(Offset(&a, static_cast<AttributableEntity*>(&a)), 16);
  // The conversion moves the pointer 16 bytes into the edge, and FromEntity must take the same 16
  // off again to return the record's address.
  AttributableEntity* entity = &e;
  EXPECT_EQ(maEdge::FromEntity(entity), &e);
  EXPECT_EQ(e.kind, kEntityEdge);
  EXPECT_EQ(a.kind, kEntityArea);
  EXPECT_EQ(n.kind, kEntityNode);
  EXPECT_EQ(e.innerCount, -1);
  EXPECT_EQ(e.tips[0].index, 0u);
  EXPECT_EQ(e.tips[1].index, 1u);
  EXPECT_EQ(e.tips[1].edge, &e);
  EXPECT_EQ(e.tips[0].Twin(), &e.tips[1]);
}

// The stamp and the document bit belong to the target: stamp 4 survives the source's 7, and the
// source's document bit does not arrive.
TEST(RecordCopy, KeepsTargetStampAndDocumentBitAndMasksMarks) {
  maNode source, target;
  source.flags = kFlagDocument | kFlagMark1 | kFlagSelected | kNodeOwnSpacing;
  source.stamp = 7;
  source.x = 1;
  source.y = 2;
  source.spacing = 0.5f;
  source.label = 3;
  source.work = 99;
  source.id = 12;
  target.stamp = 4;
  target.id = 5;
  target.CopyFrom(source);
  EXPECT_EQ(target.stamp, 4);
  EXPECT_EQ(target.flags, kFlagSelected | kNodeOwnSpacing);  // no 0x0002, no 0x0040
  EXPECT_EQ(target.id, 5);                                   // entity part never copied
  EXPECT_EQ(target.x, 1);
  EXPECT_EQ(target.label, 3);
  EXPECT_EQ(target.work, 99u);

  maEdge es, et;
  es.flags = kEdgeTransient | kEdgeInsertMark | kEdgeFixed | kEdgeSide0Changed;
  es.radius = 2;
  es.innerQueue.push_back({1, 2, 3});
  // Here the target has the document bit, so it stays and is joined by kEdgeFixed, the one source
  // flag that is not masked.
  et.flags = kFlagDocument;
  et.CopyFrom(es);
  EXPECT_EQ(et.flags, kFlagDocument | kEdgeFixed);  // side marks dropped too
  EXPECT_EQ(et.radius, 2);
  EXPECT_EQ(et.innerQueue.size(), 1u);
  EXPECT_EQ(et.tips[0].edge, &et);  // tips keep naming their own edge
  maEdge kept;
  kept.innerQueue.push_back({9, 9, 9});
  kept.innerQueue.push_back({8, 8, 8});
  // With true as second argument the target keeps its own inner queue, two entries instead of the
  // source's one.
  kept.CopyFrom(es, true);
  EXPECT_EQ(kept.innerQueue.size(), 2u);
}

// Flags and pool link come across, while label 1 and the null start stay. The flags are the
// source's plus the target's own document bit.
TEST(RecordCopy, FromFreeSlotCopiesOnlyTheHeader) {
  maArea source, target;
  source.flags = kFlagFree | kAreaMeshed;
  source.poolLink = &source;
  source.label = 9;
  source.start = &source;
  target.flags = kFlagDocument;
  target.stamp = 3;
  target.label = 1;
  target.CopyFrom(source);
  EXPECT_EQ(target.flags, kFlagFree | kFlagDocument | kAreaMeshed);
  EXPECT_EQ(target.stamp, 3);
  EXPECT_EQ(target.poolLink, &source);
  EXPECT_EQ(target.label, 1);
  EXPECT_EQ(target.start, nullptr);
}

TEST(RecordCopy, LabelNameStaysTerminated) {
  maLabel source, target;
  std::memset(source.name, 'x', sizeof source.name);  // no terminator at all
  source.flags = kFlagMark1 | 0x0400;
  target.CopyFrom(source);
  // Sixteen characters and a terminator arrive, so strlen on the copy stops inside the name.
  EXPECT_EQ(std::strlen(target.name), 16u);
  EXPECT_EQ(target.flags, kFlagMark1 | 0x0400);  // labels are not masked
}

// The hooks receive nothing but the record, so what they save has to go to a global list.
std::vector<void*> g_saved;
void SaveNode(maNode* n) { g_saved.push_back(n); }
void SaveEdge(maEdge* e) { g_saved.push_back(e); }

TEST(RecordUndo, SettersSaveOnlyChangedDocumentRecords) {
  g_saved.clear();
  const RecordUndoHooks old = SetRecordUndoHooks({SaveNode, SaveEdge, nullptr, nullptr});
  maNode loose, tracked;
  tracked.flags = kFlagDocument;
  // A record without the document bit changes without being saved.
  loose.SetPos(1, 1);
  tracked.SetPos(0, 0);  // equal value: not saved
  EXPECT_TRUE(g_saved.empty());
  tracked.SetPos(1, 0);
  tracked.SetSpacing(0.5f);
  // The setters save on each real change, so one node changed twice is listed twice.
  ASSERT_EQ(g_saved.size(), 2u);
  EXPECT_EQ(g_saved[0], &tracked);
  maEdge e;
  e.flags = kFlagDocument;
  // Zero is already the radius and label of a new edge, so neither call saves; label -1 below does
  // differ.
  e.SetRadius(0);
  e.SetLabel(0);
  EXPECT_EQ(g_saved.size(), 2u);
  e.SetLabel(-1);
  EXPECT_EQ(g_saved.back(), &e);
  SetRecordUndoHooks(old);
}

TEST(RecordRings, HasFixedEdgeAndBindRing) {
  ModelBuilder m;
  maNode* a = m.Node(0, 0);
  maNode* b = m.Node(1, 0);
  maEdge* e = m.Edge(a, b);
  // The builder links each new tip to itself, which makes this a complete ring of one.
  a->first = &e->tips[0];  // a single tip in a's ring
  EXPECT_FALSE(a->HasFixedEdge());
  e->flags |= kEdgeFixed;
  EXPECT_TRUE(a->HasFixedEdge());
  a->flags |= kFlagHidden;
  EXPECT_FALSE(a->HasFixedEdge());

  auto loop = m.Polygon(testing::UnitSquare());
  maNode* corner = loop.nodes[2];
  // The copy knows its ring, but the tips still name the old corner until BindRing rewrites them.
  maNode moved = *corner;  // the node at a new address
  moved.BindRing();
  // A tip's node is its far end and its origin is read from the twin. Edge 2 starts at corner 2
  // and edge 1 ends there, so both must name the new address.
  EXPECT_EQ(loop.edges[2]->tips[0].Origin(), &moved);
  EXPECT_EQ(loop.edges[1]->tips[0].node, &moved);
  EXPECT_TRUE(maNode::IsLive(&moved));
  EXPECT_FALSE(maNode::IsLive(nullptr));
  // A node counts as live only while its ring leads to edges in use.
  loop.edges[2]->flags |= kFlagFree;
  EXPECT_FALSE(maNode::IsLive(&moved));

  maNode* lone = m.Node(5, 5);
  maArea* point = m.PointArea(lone);
  point->flags = 0;
  point->start = nullptr;
  // For an isolated node BindRing restores the point area's start and flags instead of tips.
  lone->BindRing();
  EXPECT_EQ(point->PointNode(), lone);
  EXPECT_EQ(point->flags, kAreaPoint | kAreaNoInterior);
}

TEST(RecordWalks, StopAtBrokenLinks) {
  ModelBuilder m;
  auto loop = m.Polygon(testing::UnitSquare());
  int count = 0;
  EXPECT_TRUE(ForEachLoopTip(loop.inside->StartTip(), [&](maTip*) { return ++count, true; }));
  EXPECT_EQ(count, 4);
  // The step from edge 2 to edge 3 goes through this link, so the walk visits edges 0, 1 and 2 and
  // then returns false.
  loop.edges[2]->tips[1].next = nullptr;  // ring of node 3 broken
  count = 0;
  EXPECT_FALSE(ForEachLoopTip(loop.inside->StartTip(), [&](maTip*) { return ++count, true; }));
  EXPECT_EQ(count, 3);
}

TEST(RecordPools, FreedRecordsCarryThePoolBitAndTipNumbersRoundTrip) {
  MemPoolT<maNode> nodes;
  maNode* a = nodes.Alloc();
  maNode* b = nodes.Alloc();
  nodes.Alloc();
  nodes.Free(b);
  EXPECT_TRUE(b->IsFreeSlot());
  MemPoolT<maNode>::Cursor cursor;
  int live = 0;
  // Three allocated and one freed: the cursor skips the free slot and counts 2.
  for (maNode* n = cursor.First(nodes); n; n = cursor.Next()) ++live;
  EXPECT_EQ(live, 2);
  EXPECT_FALSE(a->IsFreeSlot());

  TipPoolT<maTip, MemPoolC<maEdge>> edges;
  edges.New();
  maEdge* second = edges.New();
  EXPECT_EQ(second->kind, kEntityEdge);
  // Tips are numbered two to an edge: the first edge has 0 and 1, so tip 1 of the second is 3.
  EXPECT_EQ(edges.TipIndexOf(&second->tips[1]), 3);
  EXPECT_EQ(edges.TipAt(3), &second->tips[1]);
  EXPECT_EQ(edges.TipAt(-1), nullptr);
  EXPECT_EQ(edges.TipIndexOf(nullptr), -1);
  maEdge stranger;
  EXPECT_EQ(edges.TipIndexOf(&stranger.tips[0]), -1);
}

}  // namespace
}  // namespace ModelSpace
