#include "model/document/document_pools.h"

#include <algorithm>
#include <vector>

#include "model/records/area_cache.h"
#include "model/records/walks.h"
#include "model/document/model_state.h"

namespace ModelSpace {

// ---- mesh store supply ---------------------------------------------------------------------

namespace {

MemPoolC<maAreaCache>& CachePool() {
  static MemPoolC<maAreaCache> pool;
  return pool;
}

std::vector<maAreaCache*>& ReleasedCaches() {
  static std::vector<maAreaCache*> stack;
  return stack;
}

}  // namespace

void ClearAreaCache(maAreaCache* cache, bool release) {
  if (!cache) return;
  cache->boundaryNodes.Clear(release);
  cache->interiorNodes.Clear(release);
  cache->edges.Clear(release);
}

maAreaCache* TakeAreaCache() {
  auto& stack = ReleasedCaches();
  if (!stack.empty()) {
    maAreaCache* c = stack.back();
    stack.pop_back();
    return c;
  }
  return CachePool().New();
}

void ReturnAreaCache(maAreaCache* cache) {
  if (!cache) return;
  ClearAreaCache(cache, false);
  ReleasedCaches().push_back(cache);
}

void ReleaseAreaCaches() {
  auto& stack = ReleasedCaches();
  while (!stack.empty()) {
    maAreaCache* c = stack.back();
    stack.pop_back();
    ClearAreaCache(c, true);
    CachePool().Delete(c);  // the record goes back to the store pool for later areas
  }
}

int ReleasedAreaCacheCount() { return static_cast<int>(ReleasedCaches().size()); }

// ---- nodes ---------------------------------------------------------------------------------

maNode* CMaNodePool::Alloc() {
  maNode* s = PeekNext();
  s->kind = kEntityNode;
  s->id = 0;
  s->work = 0;
  s->flags |= kFlagDocument;
  SaveNodeForUndo(s);  // recorded in its free state: undo gives the slot back
  const std::int16_t stamp = s->stamp;
  maNode* n = ::new (static_cast<void*>(MemPoolC<maNode>::Alloc())) maNode();
  n->kind = kEntityNode;
  n->stamp = stamp;
  n->flags |= kFlagDocument;
  return n;
}

void CMaNodePool::Free(maNode* node) {
  SaveNodeForUndo(node);
  const std::int16_t stamp = node->stamp;
  if (IsVisibleNode(node)) AnnounceGone(node);
  MemPoolC<maNode>::Free(node);
  node->stamp = stamp;
}

void CMaNodePool::Relocate(maNode* target, maNode* source) {
  target->flags |= kFlagDocument;
  source->BeforeChange();
  target->BeforeChange();
  if (target == source) return;
  const std::int16_t stamp = target->stamp;
  target->flags = kFlagDocument;
  target->kind = kEntityNode;
  target->id = 0;
  target->work = 0;
  target->stamp = stamp;
  target->BeforeChange();
  const std::uint16_t keep = target->flags & kFlagDocument;
  target->flags = static_cast<std::uint16_t>(((source->flags & ~kFlagDocument) | keep) & kNodeCopyMask);
  target->label = source->label;
  target->work = source->work;
  target->x = source->x;
  target->y = source->y;
  target->spacing = source->spacing;
  target->first = source->first;
  target->id = source->id;
  target->BindRing();
  AnnounceRelocation(source, target, IsVisibleNode(source));
}

void CMaNodePool::DiscardAll() {
  Cursor c;
  for (maNode* n = c.First(*this); n; n = c.Next())
    if (IsVisibleNode(n)) AnnounceGone(n);
  Clear(false);
}

// ---- edges ---------------------------------------------------------------------------------

maEdge* CMaEdgePool::Alloc() {
  maEdge* s = PeekNext();
  // The slot holds no constructed edge: only its header and entity part are written.
  s->kind = kEntityEdge;
  s->id = 0;
  s->flags |= kFlagDocument;
  SaveEdgeForUndo(s);
  const std::int16_t stamp = s->stamp;
  maEdge* e = maEdge::ConstructAt(MemPoolC<maEdge>::Alloc());
  e->stamp = stamp;
  e->flags |= kFlagDocument;
  return e;
}

void CMaEdgePool::Free(maEdge* edge) {
  SaveEdgeForUndo(edge);
  const std::int16_t stamp = edge->stamp;
  if (IsVisibleEdge(edge)) AnnounceGone(edge);
  maEdge::DestroyAt(edge);
  MemPoolC<maEdge>::Free(edge);
  edge->stamp = stamp;
}

void CMaEdgePool::Relocate(maEdge* target, maEdge* source) {
  target->flags |= kFlagDocument;
  source->BeforeChange();
  target->BeforeChange();
  if (target == source) return;
  const std::int16_t stamp = target->stamp;
  maEdge::ConstructAt(target);  // a free slot holds no constructed edge
  target->stamp = stamp;
  target->flags = kFlagDocument;
  target->BeforeChange();
  target->flags = static_cast<std::uint16_t>(((source->flags & ~kFlagDocument) | kFlagDocument) & kEdgeCopyMask);
  target->label = source->label;
  target->work = source->work;
  target->radius = source->radius;
  target->cx = source->cx;
  target->cy = source->cy;
  target->innerCount = source->innerCount;
  for (int i = 0; i < 2; ++i) {
    target->tips[i].next = source->tips[i].next;
    target->tips[i].node = source->tips[i].node;
    target->tips[i].area = source->tips[i].area;
  }
  target->innerQueue.swap(source->innerQueue);
  target->id = source->id;
  for (int i = 0; i < 2; ++i) {
    maTip* st = &source->tips[i];
    maTip* tt = &target->tips[i];
    maNode* n = st->node;
    maArea* a = st->area;
    maTip* sTwin = st->Twin();
    if (n && n->first == sTwin) {
      n->BeforeChange();
      n->first = tt->Twin();
    }
    if (a && a->start == st) {
      a->BeforeChange();
      a->start = tt;
    }
    // The tip whose `next` is the source's tip now leads to the target's.
    if (st->next == st) {
      tt->next = tt;
    } else {
      ForEachRingTip(st->next, [&](maTip* t) {
        if (t->next != st) return true;
        t->edge->BeforeChange();
        t->next = tt;
        return false;
      });
      if (tt->next != st->next) tt->next = st->next;
    }
  }
  AnnounceRelocation(source, target, IsVisibleEdge(source));
  maEdge::DestroyAt(source);
}

void CMaEdgePool::DiscardAll() {
  Cursor c;
  for (maEdge* e = c.First(*this); e; e = c.Next())
    if (IsVisibleEdge(e)) AnnounceGone(e);
  for (maEdge* e = c.First(*this); e; e = c.Next()) maEdge::DestroyAt(e);
  Clear(false);
}

// ---- areas ---------------------------------------------------------------------------------

CMaAreaPool::~CMaAreaPool() {
  Cursor c;
  for (maArea* a = c.First(*this); a; a = c.Next()) {
    ReturnAreaCache(a->cache);
    a->cache = nullptr;
  }
}

maArea* CMaAreaPool::Alloc() {
  maAreaCache* cache = TakeAreaCache();
  maArea* s = PeekNext();
  s->kind = kEntityArea;
  s->id = 0;
  s->cache = nullptr;
  s->flags |= kFlagDocument;
  SaveAreaForUndo(s);
  const std::int16_t stamp = s->stamp;
  maArea* a = ::new (static_cast<void*>(MemPoolC<maArea>::Alloc())) maArea();
  a->kind = kEntityArea;
  a->cache = cache;
  a->stamp = stamp;
  a->flags |= kFlagDocument;
  return a;
}

void CMaAreaPool::Free(maArea* area) {
  SaveAreaForUndo(area);
  const std::int16_t stamp = area->stamp;
  ReturnAreaCache(area->cache);
  area->cache = nullptr;
  if (IsAnnouncedArea(area)) AnnounceGone(area);
  MemPoolC<maArea>::Free(area);
  area->stamp = stamp;
}

void CMaAreaPool::Relocate(maArea* target, maArea* source) {
  target->flags |= kFlagDocument;
  source->BeforeChange();
  target->BeforeChange();
  if (target == source) return;
  const std::int16_t stamp = target->stamp;
  target->flags = 0;
  target->kind = kEntityArea;
  target->id = 0;
  target->cache = TakeAreaCache();
  if (target->cache && source->cache) {
    // The mesh moves by handing over the blocks of the three pools.
    ClearAreaCache(target->cache, true);
    target->cache->boundaryNodes.CopyState(source->cache->boundaryNodes);
    source->cache->boundaryNodes.Forget(true);
    target->cache->interiorNodes.CopyState(source->cache->interiorNodes);
    source->cache->interiorNodes.Forget(true);
    target->cache->edges.CopyState(source->cache->edges);
    source->cache->edges.Forget(true);
    target->cache->storedInteriorCount = source->cache->storedInteriorCount;
    target->cache->storedEdgeCount = source->cache->storedEdgeCount;
  }
  target->stamp = stamp;
  target->flags = kFlagDocument;
  target->BeforeChange();
  target->flags = static_cast<std::uint16_t>(((source->flags & ~kFlagDocument) | kFlagDocument) & kAreaCopyMask);
  target->label = source->label;
  target->work = source->work;
  target->container = source->container;
  target->prev = source->prev;
  target->next = source->next;
  target->start = source->start;
  target->id = source->id;
  if (source->start) {
    if (source->flags & kAreaPoint) {
      maNode* n = source->PointNode();
      if (n->first != target || !(n->flags & kNodeIsolated)) {
        n->BeforeChange();
        n->first = target;
        n->flags |= kNodeIsolated;
      }
    } else {
      ForEachLoopTip(source->StartTip(), [&](maTip* t) {
        if (t->area != target) {
          t->edge->BeforeChange();
          t->area = target;
        }
        return true;
      });
    }
  }
  if (source->container) {
    maArea* before = source->prev ? source->prev : source->container;
    maArea* after = source->next ? source->next : source->container;
    if (before->next != target) {
      before->BeforeChange();
      before->next = target;
    }
    if (after->prev != target) {
      after->BeforeChange();
      after->prev = target;
    }
  } else if (source->prev) {
    maArea* last = source->prev;
    if (last->next != target) {
      last->BeforeChange();
      last->next = target;
    }
    int guard = 0;
    for (maArea* inner = last; inner && guard < (1 << 24); inner = inner->prev, ++guard) {
      if (inner->container != target) {
        inner->BeforeChange();
        inner->container = target;
      }
    }
  }
  AnnounceRelocation(source, target, IsAnnouncedArea(source));
  ReturnAreaCache(source->cache);
  source->cache = nullptr;
}

void CMaAreaPool::DiscardAll() {
  Cursor c;
  for (maArea* a = c.First(*this); a; a = c.Next()) {
    ReturnAreaCache(a->cache);
    a->cache = nullptr;
    if (IsAnnouncedArea(a)) AnnounceGone(a);
  }
  Clear(false);
}

// ---- labels --------------------------------------------------------------------------------

maLabel* CLabelPool::Alloc() {
  maLabel* s = PeekNext();
  std::fill(std::begin(s->name), std::end(s->name), '\0');
  s->flags |= kFlagDocument;
  SaveLabelForUndo(s);
  const std::int16_t stamp = s->stamp;
  maLabel* l = ::new (static_cast<void*>(MemPoolC<maLabel>::Alloc())) maLabel();
  l->stamp = stamp;
  l->flags |= kFlagDocument;
  return l;
}

void CLabelPool::Free(maLabel* label) {
  SaveLabelForUndo(label);
  const std::int16_t stamp = label->stamp;
  MemPoolC<maLabel>::Free(label);
  label->stamp = stamp;
}

void CLabelPool::Relocate(maLabel* target, maLabel* source) {
  target->flags |= kFlagDocument;
  SaveLabelForUndo(source);
  SaveLabelForUndo(target);
  if (target == source) return;
  const std::int16_t stamp = target->stamp;
  std::fill(std::begin(target->name), std::end(target->name), '\0');
  target->stamp = stamp;
  target->flags = kFlagDocument;
  SaveLabelForUndo(target);
  target->flags = static_cast<std::uint16_t>((source->flags & ~kFlagDocument) | kFlagDocument);
  std::copy_n(source->name, maLabel::kNameChars, target->name);
  target->name[maLabel::kNameChars] = '\0';
  const auto d = static_cast<std::int16_t>(IndexOf(source));
  const auto e = static_cast<std::int16_t>(IndexOf(target));
  if ((source->flags & kLabelUsedByAreas) && areas) {
    CMaAreaPool::Cursor c;
    for (maArea* a = c.First(*areas); a; a = c.Next())
      if (a->label == d) a->SetLabel(e);
  }
  if ((source->flags & kLabelUsedByEdges) && edges) {
    CMaEdgePool::Cursor c;
    for (maEdge* x = c.First(*edges); x; x = c.Next())
      if (x->label == d) x->SetLabel(e);
  }
  if ((source->flags & kLabelUsedByNodes) && nodes) {
    CMaNodePool::Cursor c;
    for (maNode* n = c.First(*nodes); n; n = c.Next())
      if (n->label == d) n->SetLabel(e);
  }
}

}  // namespace ModelSpace
