#include "model/mesh/unmesh.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "core/progress/messages.h"
#include "model/document/document_pools.h"
#include "model/document/model_doc.h"
#include "model/edit/topology.h"
#include "model/records/area_cache.h"
#include "model/mesh/area_mesh.h"
#include "model/mesh/mesh_commands.h"
#include "model/records/model_records.h"
#include "model/records/walks.h"
#include "platform/doc/hint.h"

namespace ModelSpace {

namespace {

/// Bit of the listed areas while they are rebuilt (the collecting walk's mark).
constexpr std::uint16_t kAreaRebuilt = kAreaVisited;

maArea* TopArea(const maTip* t) { return t->area && t->area->container ? t->area->container : t->area; }

bool Marked(const maArea* a) { return a && (a->flags & kAreaRebuilt); }

/// A side is free when its top area is rebuilt now or is not meshed.
bool FreeSide(const maTip* t) {
  const maArea* top = TopArea(t);
  return !top || Marked(top) || !top->IsMeshed();
}

bool Hidden(const maNode* n) { return n && (n->flags & kFlagHidden); }

void SetTipArea(maTip* t, maArea* a) {
  if (t->area == a) return;
  t->edge->BeforeChange();
  t->area = a;
}

void SetTipNext(maTip* t, maTip* next) {
  if (t->next == next) return;
  t->edge->BeforeChange();
  t->next = next;
}

void SetTipNode(maTip* t, maNode* n) {
  if (t->node == n) return;
  t->edge->BeforeChange();
  t->node = n;
}

void SetNodeFirst(maNode* n, void* first) {
  if (n->first == first) return;
  n->BeforeChange();
  n->first = first;
}

/// Clears the inner nodes of a fixed edge and takes them off the total; the edge gets back
/// the count of an edge never meshed.
void ReleaseInnerNodes(maEdge* e, std::int32_t& total) {
  if (!(e->flags & kEdgeFixed)) return;
  total -= std::max(e->innerCount, 0);
  e->SetInnerCount(-1);
  if (!e->innerQueue.empty()) {
    e->BeforeChange();
    InnerNodeQueue().swap(e->innerQueue);
  }
  e->SetFlags(e->flags & static_cast<std::uint16_t>(~kEdgeFixed));
}

/// A new inner-loop or point-area record, unselected and unmeshed.
maArea* NewLoopRecord(CModelDocImpl& document) {
  maArea* a = document.GetAreaPool().Alloc();
  a->label = -1;
  a->flags &= static_cast<std::uint16_t>(~(kFlagSelected | kFlagAutoSelected | kAreaMeshed));
  a->container = a->prev = a->next = nullptr;
  return a;
}

/// 1 for a loop of positive signed area, -1 for a negative one, 0 when every tip's twin runs
/// along the same loop (a tree of edges without interior).
int LoopOrientation(maTip* start) {
  std::unordered_set<const maTip*> loop;
  ForEachLoopTip(start, [&](maTip* t) {
    loop.insert(t);
    return true;
  });
  bool tree = true;
  for (const maTip* t : loop) tree = tree && loop.count(t->Twin()) != 0;
  if (tree) return 0;
  maArea probe;
  probe.start = start;
  return probe.SignedArea() > 0 ? 1 : -1;
}

std::vector<maEdge*> AllEdges(CModelDocImpl& d) {
  std::vector<maEdge*> list;
  CMaTipEdgePool::Cursor c;
  for (maEdge* e = c.First(d.GetEdgePool()); e; e = c.Next()) list.push_back(e);
  return list;
}

std::vector<maNode*> AllNodes(CModelDocImpl& d) {
  std::vector<maNode*> list;
  CMaNodePool::Cursor c;
  for (maNode* n = c.First(d.GetNodePool()); n; n = c.Next()) list.push_back(n);
  return list;
}

/// Lets an edge that runs on through hidden nodes end at the visible node the chain reaches:
/// its second tip takes the place of the chain's last tip in that node's ring.
void MergeHiddenChain(maEdge* e, std::unordered_set<maNode*>& dropNodes) {
  maTip* t = &e->tips[0];
  dropNodes.insert(t->node);
  int budget = kMaxWalkSteps;
  const maTip* last = t;
  while (last && Hidden(last->node)) last = NextChainTip(last, budget);
  if (!last || last == t) return;
  maEdge resolved;
  e->ResolvedCopy(resolved);
  maTip* lastBack = const_cast<maTip*>(last)->Twin();  // leaves the surviving node
  maNode* survivor = last->node;
  if (e->radius != 0) {
    e->SetRadius(resolved.radius);
    e->SetCentre(resolved.cx, resolved.cy);
  }
  SetTipNode(&e->tips[0], survivor);
  SetTipNext(&e->tips[1], lastBack->next);
  SetTipNext(lastBack, &e->tips[1]);
  // The loop records along the edge start at it: the chain's other tips go away. A tip of a
  // rebuilt area already points at that area; on the other side the record is the tip's own
  // (an inner loop there is not its container's outer loop).
  for (maTip& t : e->tips)
    if (t.area) t.area->SetStart(&t);
}

}  // namespace

void UnmeshAndRebuild(CModelDocImpl& document, std::vector<maArea*>& list) {
  using kv::lib::ShowStatusMessage;
  if (list.empty()) return;
  std::int32_t total = document.meshNodeCount;

  // 1. Mark. The record is saved for undo without the mark.
  ShowStatusMessage(kMessageUnmeshMark);
  for (maArea* a : list) {
    a->flags &= static_cast<std::uint16_t>(~kAreaRebuilt);
    a->BeforeChange();
    a->flags |= kAreaRebuilt;
  }

  // 2. Edges: hidden ones to remove, tips pointed at their rebuilt outer areas, chains through
  // hidden nodes merged, inner nodes no meshed side needs released.
  ShowStatusMessage(kMessageUnmeshEdges);
  std::unordered_set<maEdge*> dropEdges;
  std::unordered_set<maNode*> dropNodes;
  const std::vector<maEdge*> edges = AllEdges(document);
  for (maEdge* e : edges) {
    if (!e->tips[0].area || !e->tips[1].area) continue;
    const bool bothFree = FreeSide(&e->tips[0]) && FreeSide(&e->tips[1]);
    if (bothFree && (e->IsHidden() || Hidden(e->FirstNode()))) {
      dropEdges.insert(e);
      continue;
    }
    for (maTip& t : e->tips)
      if (Marked(TopArea(&t))) SetTipArea(&t, TopArea(&t));
    if (!bothFree || e->IsHidden() || Hidden(e->FirstNode())) continue;
    if (Hidden(e->SecondNode())) MergeHiddenChain(e, dropNodes);
    ReleaseInnerNodes(e, total);
  }

  // 3. Nodes: rings without the removed edges; counts and isolation of what is left.
  ShowStatusMessage(kMessageUnmeshNodes);
  const std::vector<maNode*> nodes = AllNodes(document);
  std::vector<maTip*> ring, kept;
  for (maNode* n : nodes) {
    if (dropNodes.count(n)) continue;
    if (n->flags & kNodeIsolated) {
      // A point area of a rebuilt area is freed with its inner loops: the node gets a new one.
      maArea* point = n->PointArea();
      maArea* top = point && point->container ? point->container : point;
      if (point && Marked(top)) {
        if ((n->flags & kNodeMeshed) && !Hidden(n)) {
          --total;
          n->SetFlags(n->flags & static_cast<std::uint16_t>(~kNodeMeshed));
          document.spacingOutOfDate = true;
        }
        SetNodeFirst(n, top);
        dropNodes.insert(n);
      }
      continue;
    }
    ring.clear();
    kept.clear();
    ForEachRingTip(n->FirstTip(), [&](maTip* t) {
      ring.push_back(t);
      return true;
    });
    bool usedByMeshed = false;
    for (maTip* t : ring) {
      if (dropEdges.count(t->edge)) continue;
      kept.push_back(t);
      const maArea* top = TopArea(t);
      usedByMeshed = usedByMeshed || (top && top->IsMeshed() && !Marked(top));
    }
    if (!usedByMeshed && (n->flags & kNodeMeshed)) {
      --total;
      n->SetFlags(n->flags & static_cast<std::uint16_t>(~kNodeMeshed));
      document.spacingOutOfDate = true;
    }
    if (!kept.empty()) {
      if (kept.size() != ring.size())
        for (std::size_t i = 0; i < kept.size(); ++i) SetTipNext(kept[i], kept[(i + 1) % kept.size()]);
      SetNodeFirst(n, kept.back());
      continue;
    }
    if (!Hidden(n) && !ring.empty()) {
      SetNodeFirst(n, TopArea(ring.front()));
      n->SetFlags(n->flags | kNodeIsolated);
    }
    dropNodes.insert(n);
  }

  // 4. Free the removed edges.
  ShowStatusMessage(kMessageUnmeshFreeEdges);
  for (maEdge* e : edges) {
    if (!dropEdges.count(e)) continue;
    if (e->flags & kEdgeFixed) total -= std::max(e->innerCount, 0);
    document.GetEdgePool().Free(e);
  }

  // 5. Free the hidden nodes left without edges.
  ShowStatusMessage(kMessageUnmeshFreeNodes);
  for (maNode* n : nodes) {
    if (!dropNodes.count(n) || !Hidden(n)) continue;
    if (n->flags & kNodeMeshed) --total;
    document.GetNodePool().Free(n);
  }

  // 6. Clear the meshes and free pieces, hole loops and point areas.
  ShowStatusMessage(kMessageUnmeshClear);
  for (maArea* a : list) {
    if (a->cache) {
      if (a->IsMeshed()) total -= a->cache->interiorNodes.GetCount();
      ClearAreaCache(a->cache, false);
    }
    std::vector<maArea*> inner;
    int steps = 0;
    for (maArea* m = a->next; m && m != a && steps < kMaxWalkSteps; m = m->next, ++steps) inner.push_back(m);
    for (maArea* m : inner) {
      if (m->IsMeshed() && m->cache) total -= m->cache->interiorNodes.GetCount();
      document.GetAreaPool().Free(m);
    }
    a->SetNext(nullptr);
    a->SetPrev(nullptr);
    a->SetFlags(a->flags & static_cast<std::uint16_t>(~kAreaMeshed));
  }

  // 7. Point areas of the visible nodes left alone.
  ShowStatusMessage(kMessageUnmeshPointAreas);
  for (maNode* n : nodes) {
    if (!dropNodes.count(n) || Hidden(n) || n->IsFreeSlot()) continue;
    maArea* holder = (n->flags & kNodeIsolated) ? n->PointArea() : nullptr;
    maArea* p = NewLoopRecord(document);
    if (holder) holder->InsertBefore(p);
    p->start = n;
    p->flags |= kAreaPoint | kAreaNoInterior;
    SetNodeFirst(n, p);
    n->SetFlags(n->flags | kNodeIsolated);
  }

  // 8. Loops: holes and trees of the rebuilt areas become inner-loop records again.
  ShowStatusMessage(kMessageUnmeshLoops);
  std::unordered_set<const maTip*> walked;
  std::vector<maTip*> loop;
  for (maEdge* e : AllEdges(document)) {
    for (maTip& t : e->tips) {
      maArea* a = t.area;
      if (walked.count(&t) || !a || !a->IsOuter() || !Marked(a) || !a->start) continue;
      const int o = LoopOrientation(&t);
      maArea* record = nullptr;
      if (o < 1) {
        record = NewLoopRecord(document);
        a->InsertBefore(record);
        if (o == 0) record->flags |= kAreaNoInterior;
      }
      loop.clear();
      ForEachLoopTip(&t, [&](maTip* s) {
        loop.push_back(s);
        return true;
      });
      maTip* start = nullptr;
      for (maTip* s : loop) {
        walked.insert(s);
        if (record) SetTipArea(s, record);
        if (IsVisibleEdge(s->edge)) start = s;
      }
      (record ? record : a)->SetStart(start ? start : &t);
    }
  }

  // 9. Unmark.
  ShowStatusMessage(kMessageUnmeshMark);
  for (maArea* a : list) {
    a->flags &= static_cast<std::uint16_t>(~kAreaRebuilt);
    document.UpdateAllViews(nullptr, 54, kv::doc::HintObject::Of(a));
  }

  document.meshNodeCount = total;
  document.SetModifiedFlag(true);
  ShowStatusMessage(0);
}

void AddMeshServices(ModelServices& services) {
  services.unmeshAreas = &UnmeshAndRebuild;
  services.remeshRestoredArea = &RemeshRestoredArea;
  services.runMeshCommand = [](CModelDocImpl& document, unsigned command, const SelectionContext& context) {
    try {
      RunMeshCommand(document, command, context);
    } catch (const ThrownMessage&) {
      // Reported to automation callers only; a view's context has shown its message already.
    }
  };
  services.removeMesh = [](CModelDocImpl& document, unsigned command, const SelectionContext& context) {
    OnRemoveMesh(document, command, context);
  };
  services.beginRefinement = [](CModelDocImpl& document, InnerNodesObservable& source) {
    BeginMeshRefinement(document, source);
  };
  services.endRefinement = [](CModelDocImpl& document) { EndMeshRefinement(document); };
  services.discardRefinement = [](const CModelDocImpl& document) { DiscardMeshRefinement(document); };
}

}  // namespace ModelSpace
