/*
 * Exercises the document below the level of editing commands: tolerance and length units,
 * selection counts, squeezing of the record pools, and the relaying of events between views and
 * observers. The pool tests free records to leave gaps, call SqueezePools and check that whatever
 * refers to a moved record follows it, from label ordinals and area meshes to the rings and loops
 * of a triangle. Records are mostly allocated directly from the pools; an operation is opened only
 * where undo is tested.
 */
#include <cfloat>
#include <cmath>

#include "model/records/area_cache.h"
#include "model/records/walks.h"
#include "model/tests/document_fixture.h"

namespace {

using namespace ModelSpace;
using model_test::DocumentTest;

TEST_F(DocumentTest, NewDocumentToleranceFollowsTheModelRectangle) {
  // The tolerance is 5 * 2^-22 times a length taken from the model rectangle, here sqrt(2), which
  // gives about 1.686e-6.
  const double expected = 5.0 * std::ldexp(1.0, -22) * std::sqrt(2.0);
  EXPECT_DOUBLE_EQ(doc->StoredTolerance(), expected);
  EXPECT_DOUBLE_EQ(doc->GetTolerance(), expected);
  EXPECT_NEAR(expected, 1.686e-6, 1e-9);
  doc->UpdateExtent(RectF{-3, -4, 1, 1});
  // The factor 5.0 at the end is the length of (3,4), the rectangle's greatest reach from the
  // origin on each axis. Its own diagonal, 4 by 5, would give sqrt(41) instead.
  EXPECT_DOUBLE_EQ(doc->StoredTolerance(), 5.0 * std::ldexp(1.0, -22) * 5.0);
  EXPECT_EQ(view->Count(1, nullptr), 1);  // the extent change reached the view
}

TEST(LengthUnits, IndexOfStoredFactors) {
  // A stored factor is units per metre, so an inch is 1 / 0.0254. LengthUnitFactor returns the
  // inverse, metres per unit.
  EXPECT_EQ(LengthUnitIndexOf(1 / 0.0254), 4);
  EXPECT_EQ(LengthUnitIndexOf(1.0), 0);
  EXPECT_EQ(LengthUnitIndexOf(1 / 1609.0), 6);     // the mile of older files
  EXPECT_EQ(LengthUnitIndexOf(1 / 1609.344), 6);   // the international mile
  EXPECT_DOUBLE_EQ(LengthUnitFactor(6), 1609.344);
  // A factor that matches no known unit gives -1, so callers must check before using the result as
  // an index.
  EXPECT_EQ(LengthUnitIndexOf(7.0), -1);
}

TEST_F(DocumentTest, UnitConversionsOfNodes) {
  // Positions are stored in metres: 0.003 and 0.004 read as 3 and 4 in millimetres, at distance 5
  // from the origin.
  maNode* n = NewNode(0.003f, 0.004f);
  doc->ChangeLengthUnit(1);  // millimetres
  float x = 0, y = 0;
  doc->GetNodePosition(n, x, y);
  EXPECT_NEAR(x, 3.0f, 1e-4);
  EXPECT_NEAR(doc->DistanceToNode(n, 0, 0), 5.0, 1e-4);
  n->flags |= kFlagHidden;
  // A hidden node is placed out of reach: the expected value is FLT_MAX times 1000, the same
  // scaling to millimetres as for a real distance.
  EXPECT_DOUBLE_EQ(doc->DistanceToNode(n, 0, 0), 3.4028234663852886e41);
  // The slack is in metres while the rectangle is scaled.
  EXPECT_TRUE(doc->NodeInRect(n, RectF{0, 0, 3, 4}, 0));
  EXPECT_FALSE(doc->NodeInRect(n, RectF{0, 0, 2, 4}, 0));
  // The right side at 2 mm is 0.002 m, and 0.002 + 0.0011 reaches past the node at 0.003. The node
  // is still hidden here, so this test does not look at that flag.
  EXPECT_TRUE(doc->NodeInRect(n, RectF{0, 0, 2, 4}, 0.0011));
}

TEST_F(DocumentTest, HasSelectedReadsTheContextsSet) {
  doc->viewSelectionCounts[0] = 2;
  // The second argument is a bit mask of kinds: slot 0 of the counts answers to bit 4 and slot 2
  // to bit 1. A mask of 0 asks for nothing and finds nothing.
  EXPECT_FALSE(doc->HasSelected(viewContext, 0));
  EXPECT_TRUE(doc->HasSelected(viewContext, 4));
  EXPECT_FALSE(doc->HasSelected(viewContext, 3));
  // Even with all three bits set, the view's counts do not show up in the automation context.
  EXPECT_FALSE(doc->HasSelected(AutomationContext(), 7));
  doc->automationSelectionCounts[2] = 1;
  EXPECT_TRUE(doc->HasSelected(AutomationContext(), 1));
}

// Collects relocation notices. A null target means that the record was freed, otherwise it moved
// from one slot to another.
class NodeMoves : public Observer<RelocationData<maNode>> {
public:
  void Notify(RelocationData<maNode> r) override { moves.push_back(r); }
  std::vector<RelocationData<maNode>> moves;
};

TEST_F(DocumentTest, SqueezeFillsGapsFromTheEndAndAnnouncesMoves) {
  CMaNodePool& pool = doc->GetNodePool();
  std::vector<maNode*> n;
  for (int i = 0; i < 8; ++i) n.push_back(NewNode(static_cast<float>(i), 0));
  NodeMoves moves;
  doc->GetNodeChangeObservable().Attach(&moves);
  pool.Free(n[1]);
  pool.Free(n[4]);
  ASSERT_EQ(moves.moves.size(), 2u);  // both freed nodes were visible
  EXPECT_EQ(moves.moves[0].to, nullptr);
  // Drops the two notices of the frees, so that only the moves of the squeeze are counted.
  moves.moves.clear();
  doc->SqueezePools();
  ASSERT_EQ(moves.moves.size(), 2u);
  // The last record goes to the lowest gap: slot 7 fills slot 1, then slot 6 fills slot 4. The
  // order becomes 0, 7, 2, 3, 6, 5, so a squeeze does not keep the order of records. The old
  // pointers serve only as slot addresses here.
  EXPECT_EQ(moves.moves[0].from, n[7]);
  EXPECT_EQ(moves.moves[0].to, n[1]);
  EXPECT_EQ(moves.moves[1].from, n[6]);
  EXPECT_EQ(moves.moves[1].to, n[4]);
  EXPECT_EQ(pool.GetCount(), 6);
  const float expected[6] = {0, 7, 2, 3, 6, 5};
  for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(pool.GetAt(i)->x, expected[i]) << i;
  // A pool without gaps is left alone.
  moves.moves.clear();
  doc->SqueezePools();
  EXPECT_TRUE(moves.moves.empty());
  doc->GetNodeChangeObservable().Detach(&moves);
}

TEST_F(DocumentTest, HiddenRecordsGoWithoutNotices) {
  NodeMoves moves;
  doc->GetNodeChangeObservable().Attach(&moves);
  maNode* hidden = NewNode(1, 1);
  hidden->flags |= kFlagHidden;
  doc->GetNodePool().Free(hidden);
  EXPECT_TRUE(moves.moves.empty());
  // The node is really freed; only the notice is left out.
  EXPECT_EQ(doc->GetNodePool().GetCount(), 0);
  doc->GetNodeChangeObservable().Detach(&moves);
}

TEST_F(DocumentTest, LabelMovesRewriteOrdinalsOnlyOfFlaggedKinds) {
  CLabelPool& labels = doc->GetLabelPool();
  maLabel* a = labels.Alloc();
  maLabel* b = labels.Alloc();
  maLabel* c = labels.Alloc();
  std::snprintf(c->name, sizeof c->name, "Iron");
  // The flag tells which kinds of record have to be searched when the label moves. Freeing slot 1
  // moves this label there from slot 2, and only nodes are rewritten.
  c->flags |= kLabelUsedByNodes;
  maNode* node = NewNode(0, 0);
  node->label = 2;
  maArea* area = doc->GetAreaPool().Alloc();
  area->label = 2;
  labels.Free(b);
  (void)a;
  doc->SqueezePools();
  EXPECT_STREQ(labels.GetAt(1)->name, "Iron");
  EXPECT_EQ(node->label, 1);
  EXPECT_EQ(area->label, 2);  // areas are not flagged as users of the label
}

TEST_F(DocumentTest, MovedAreaTakesItsMeshAlong) {
  CMaAreaPool& areas = doc->GetAreaPool();
  maArea* first = areas.Alloc();
  maArea* second = areas.Alloc();
  ASSERT_NE(second->cache, nullptr);
  // Two interior nodes make this mesh recognisable after the move.
  second->cache->interiorNodes.Alloc();
  second->cache->interiorNodes.Alloc();
  areas.Free(first);
  const int released = ReleasedAreaCacheCount();
  doc->SqueezePools();
  maArea* moved = areas.GetAt(0);
  ASSERT_NE(moved->cache, nullptr);
  EXPECT_EQ(moved->cache->interiorNodes.GetCount(), 2);
  EXPECT_EQ(ReleasedAreaCacheCount(), released);  // one taken for the target, one given back
}

TEST_F(DocumentTest, ContextsRegisterOncePerIdentity) {
  Observable<const TypedLabelEvent&> viewEvents1, viewEvents2;
  TypedLabelObserver viewObserver1([](const TypedLabelEvent&) {});
  TypedLabelObserver viewObserver2([](const TypedLabelEvent&) {});
  EXPECT_EQ(&doc->GetSelectionContext(), &AutomationContext());
  doc->AttachView(viewEvents1, &viewObserver1, viewContext);
  // Both views attach with the same context, which is registered once.
  doc->AttachView(viewEvents2, &viewObserver2, viewContext);
  EXPECT_TRUE(doc->GetSelectionContext().SameAs(viewContext));
  doc->DetachView(viewEvents2, &viewObserver2, viewContext);
  // The first detach already removes that single registration, so the automation context is back
  // although one view is still attached.
  EXPECT_EQ(&doc->GetSelectionContext(), &AutomationContext());
  doc->DetachView(viewEvents1, &viewObserver1, viewContext);
}

TEST_F(DocumentTest, LabelEventsAreRelayedWithoutEcho) {
  int ownHandled = 0, viewTold = 0;
  doc->onLabelEvent = [&](const TypedLabelEvent&) { ++ownHandled; };
  Observable<const TypedLabelEvent&> viewEvents;
  TypedLabelObserver viewObserver([&](const TypedLabelEvent&) { ++viewTold; });
  // The document's own observer is put on the list that it relays to. Without muting, an event
  // from the view would come back to the document and be counted in ownHandled.
  doc->AddTypedLabelObserver(doc->GetTypedLabelObserver());
  doc->AttachView(viewEvents, &viewObserver, viewContext);
  // The view raises an event: the document relays it to its label observers, its own muted.
  viewEvents.Notify(TypedLabelEvent::Make("Air", 0, 1));
  // Attaching also put the view's observer on the document's list, so the view hears its own event
  // once through the relay.
  EXPECT_EQ(viewTold, 1);
  EXPECT_EQ(ownHandled, 0);
  // Someone else's event reaches the document's own observer.
  doc->GetTypedLabelObserver()->Notify(TypedLabelEvent::Make("Air", 0, 1));
  EXPECT_EQ(ownHandled, 1);
  doc->DetachView(viewEvents, &viewObserver, viewContext);
  doc->RemoveTypedLabelObserver(doc->GetTypedLabelObserver());
}

TEST_F(DocumentTest, AnObserverMayLeaveDuringALabelPass) {
  int told = 0;
  struct Leaving : Observer<const TypedLabelEvent&> {
    CModelDocImpl* d = nullptr;
    int* told = nullptr;
    void Notify(const TypedLabelEvent&) override {
      ++*told;
      // Removes itself while the document is still going through its observers, which the pass
      // must survive. The second event then no longer finds it.
      d->RemoveTypedLabelObserver(this);
    }
  } leaving;
  leaving.d = doc.get();
  leaving.told = &told;
  doc->AddTypedLabelObserver(&leaving);
  doc->NotifyLabelEvent(TypedLabelEvent::Make("x", -1, 2));
  doc->NotifyLabelEvent(TypedLabelEvent::Make("x", -1, 2));
  EXPECT_EQ(told, 1);
}

TEST_F(DocumentTest, TreeCommandsAreRelayed) {
  struct Counter : Observer<const TreeCommandEvent&> {
    int n = 0;
    void Notify(const TreeCommandEvent&) override { ++n; }
  } counter;
  doc->AddTreeCommandObserver(&counter);
  doc->GetCommandLabelEventObserver()->Notify(TreeCommandEvent{7, nullptr, {}, -1});
  EXPECT_EQ(counter.n, 1);
  doc->RemoveTreeCommandObserver(&counter);
}

TEST_F(DocumentTest, ActiveClientIsResetOnlyByItself) {
  kv::doc::CommandTarget problem, other;
  doc->SetActiveClient(&problem);
  // A client that is not the active one cannot clear the entry, so a late reset does not disturb
  // another client.
  doc->ResetActiveClient(&other);
  EXPECT_EQ(doc->ActiveClient(), &problem);
  doc->ResetActiveClient(&problem);
  EXPECT_EQ(doc->ActiveClient(), nullptr);
}

TEST(Model3dDocument, HoldsOneContextAndNoModifiedFlag) {
  CModel3dDoc d;
  d.autoDelete = false;
  EXPECT_TRUE(d.Is3d());
  d.SetModifiedFlag(true);
  // This document ignores the flag, so it never reports itself as modified.
  EXPECT_FALSE(d.IsModified());
  Observable<const TypedLabelEvent&> viewEvents;
  int told = 0;
  TypedLabelObserver viewObserver([&](const TypedLabelEvent&) { ++told; });
  SelectionContext c;
  c.isView = 1;
  // The owner only serves to tell contexts apart here, so the document's own address will do.
  c.owner = &d;
  d.AttachView(viewEvents, &viewObserver, c);
  EXPECT_TRUE(d.GetSelectionContext().SameAs(c));
  viewEvents.Notify(TypedLabelEvent::Make("Air", 0, 1));  // relayed to the document's observers
  EXPECT_EQ(told, 1);
  d.DetachView(viewEvents, &viewObserver, c);
  EXPECT_TRUE(d.GetSelectionContext().SameAs(AutomationContext()));
}

TEST_F(DocumentTest, PickToleranceOfContexts) {
  EXPECT_DOUBLE_EQ(doc->PickTolerance(viewContext), 2.0);
  // The automation context has no pick distance of its own and uses the stored tolerance.
  EXPECT_DOUBLE_EQ(doc->PickTolerance(AutomationContext()), doc->StoredTolerance());
}

// A triangle A, B, C with its inner and outer loop, built behind a spare edge and a spare area
// so that a squeeze moves the last edge and the last area into the first slots.
class TriangleTest : public DocumentTest {
protected:
  TriangleTest() {
    A = NewNode(0, 0);
    B = NewNode(1, 0);
    C = NewNode(0, 1);
    // Allocated before the other edges, so it holds slot 0 and e3 is the last record, the one that
    // a squeeze moves. The spare area does the same for outer.
    spareEdge = doc->GetEdgePool().Alloc();
    e1 = Edge(A, B);
    e2 = Edge(B, C);
    e3 = Edge(C, A);
    Ring(A, &e1->tips[0], &e3->tips[1]);
    Ring(B, &e1->tips[1], &e2->tips[0]);
    Ring(C, &e2->tips[1], &e3->tips[0]);
    spareArea = doc->GetAreaPool().Alloc();
    inner = doc->GetAreaPool().Alloc();
    outer = doc->GetAreaPool().Alloc();
    Loop(inner, {&e1->tips[0], &e2->tips[0], &e3->tips[0]});
    Loop(outer, {&e1->tips[1], &e3->tips[1], &e2->tips[1]});
  }
  maEdge* Edge(maNode* s, maNode* e) {
    maEdge* x = doc->GetEdgePool().Alloc();
    // Each tip stores the node it leads to, while its origin is the node stored in the other tip.
    // For Edge(A, B), tips[0] leads to B and so belongs in the ring of A.
    x->tips[1].node = s;
    x->tips[0].node = e;
    return x;
  }
  static void Ring(maNode* n, maTip* a, maTip* b) {
    n->first = a;
    a->next = b;
    b->next = a;
  }
  // Only sets the start tip and the areas of the tips; the order of the loop follows from the
  // rings, so those are linked first.
  static void Loop(maArea* area, std::initializer_list<maTip*> tips) {
    area->start = *tips.begin();
    for (maTip* t : tips) t->area = area;
  }
  static void ExpectRing(maNode* n) {
    int count = 0;
    EXPECT_TRUE(ForEachRingTip(n->FirstTip(), [&](maTip* t) {
      EXPECT_EQ(t->Origin(), n);
      // Tips lie inside their edge, so after a move they must refer to the edge's new address and
      // not to the old slot.
      EXPECT_EQ(t->edge->tips[t->index].edge, t->edge);
      ++count;
      return true;
    }));
    // Each corner of the triangle has exactly two edges.
    EXPECT_EQ(count, 2);
  }
  static void ExpectLoop(maArea* a) {
    int count = 0;
    EXPECT_TRUE(ForEachLoopTip(a->StartTip(), [&](maTip* t) {
      EXPECT_EQ(t->area, a);
      ++count;
      return true;
    }));
    EXPECT_EQ(count, 3);
  }

  maNode *A, *B, *C;
  maEdge *spareEdge, *e1, *e2, *e3;
  maArea *spareArea, *inner, *outer;
};

TEST_F(TriangleTest, SqueezedEdgesAndAreasKeepRingsAndLoops) {
  doc->GetEdgePool().Free(spareEdge);
  doc->GetAreaPool().Free(spareArea);
  doc->SqueezePools();
  maEdge* moved = doc->GetEdgePool().GetAt(0);
  // The record now in slot 0 is the former e3, from C to A. The pointer e3 still names the emptied
  // slot and is not used again.
  EXPECT_EQ(moved->FirstNode(), C);
  EXPECT_EQ(moved->SecondNode(), A);
  maArea* movedArea = doc->GetAreaPool().GetAt(0);
  // The moved area and its start tip must point at each other. The outer pointer is stale by now,
  // while inner did not move.
  EXPECT_EQ(movedArea->StartTip()->area, movedArea);
  for (maNode* n : {A, B, C}) ExpectRing(n);
  ExpectLoop(inner);
  ExpectLoop(movedArea);
  EXPECT_EQ(doc->GetEdgePool().GetCount(), 3);
  EXPECT_EQ(doc->GetAreaPool().GetCount(), 2);
}

TEST_F(TriangleTest, UndoOfASqueezeInsideAnOperationPutsEverythingBack) {
  // Freed before the operation starts, so the undo reverts just the squeeze and the gap in slot 0
  // returns.
  doc->GetEdgePool().Free(spareEdge);
  Run(1, [&] { doc->SqueezePools(); });
  doc->OnEditUndo();
  // After the undo the edge is back at its old address, so e3 can be used again. No area was
  // freed, so inner and outer stay valid throughout.
  EXPECT_EQ(e3->FirstNode(), C);
  for (maNode* n : {A, B, C}) ExpectRing(n);
  ExpectLoop(inner);
  ExpectLoop(outer);
  doc->OnEditRedo();
  // Redo must choose the same slot as the squeeze did, and the rings must lead there again.
  maEdge* moved = doc->GetEdgePool().GetAt(0);
  EXPECT_EQ(moved->FirstNode(), C);
  for (maNode* n : {A, B, C}) ExpectRing(n);
}

}  // namespace
