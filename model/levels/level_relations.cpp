// Relations between an object's height levels and its neighbours.

#include "model/levels/level_relations.h"

#include <cfloat>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "model/document/label_names.h"
#include "model/records/walks.h"

namespace ModelSpace {

namespace {

// Answers where an object's level table is stored, who else around it holds a given height and
// what it bounds, and fills in the first tables of a model. Reads and writes of tables go through
// LevelHolderOf, so an inner loop or a piece of a divided edge shares the table of the record that
// stands for it. FindLevelSource looks outwards from node to edge to region, and
// QueueBoundedObjects goes the opposite way. The queue marks stay set until the caller clears
// them, and objects already marked are passed over.
[[noreturn]] void BadParameter() { throw std::invalid_argument("Bad parameter"); }

AttributableEntity* Mutable(const AttributableEntity* e) { return const_cast<AttributableEntity*>(e); }

// The outer loop of an area record.
const maArea* RegionOf(const maArea* a) { return a && a->container ? a->container : a; }

// A region bounds a part of the plane when it is an outer loop with a boundary.
bool Counts(const maArea* region) { return region && !region->container && region->start; }

// The region of an area when it counts and holds h.
const maArea* HoldingRegion(const CModelDocImpl& doc, const maArea* area, double h) {
  // An inner loop is first replaced by its outer loop, so a hole's boundary is held by the region
  // around the hole.
  const maArea* r = RegionOf(area);
  return Counts(r) && HasLevelAt(doc, h, r) ? r : nullptr;
}

}  // namespace

AttributableEntity* LevelHolderOf(const CModelDocImpl&, const AttributableEntity* entity) {
  if (!entity) return nullptr;
  switch (entity->kind) {
    case kEntityNode: return Mutable(entity);
    case kEntityEdge: {
      const maEdge* e = maEdge::FromEntity(entity);
      if (e->flags & kFlagHidden) return nullptr;
      // An edge without a first node, or with a visible one, stores its own table.
      if (!e->FirstNode() || !(e->FirstNode()->flags & kFlagHidden)) return Mutable(entity);
      // A piece of a chain through mesher nodes: the piece at the visible node that stands
      // for the hidden first node.
      maEdge copy;
      e->ResolvedCopyWithTips(copy);
      // Taken out of the copy before its queue is released; the edge returned is the one this tip
      // belongs to, not the local copy.
      const maTip* next = copy.tips[0].next;
      copy.ReleaseQueue();
      return next ? next->edge : nullptr;
    }
    case kEntityArea: return Mutable(RegionOf(maArea::FromEntity(entity)));
    case kEntityDocument: return Mutable(entity);
    default: return nullptr;
  }
}

LevelTable ReadLevelTable(const CModelDocImpl& doc, const AttributableEntity* entity) {
  const AttributableEntity* holder = LevelHolderOf(doc, entity);
  // An object without a holder reads as having no levels, so moves and removals on it end without
  // a change.
  if (!holder) return {};
  return ParseLevelTable(doc.ReadLevelText(holder));
}

void WriteLevelTable(CModelDocImpl& doc, const AttributableEntity* entity, const LevelTable& table) {
  AttributableEntity* holder = LevelHolderOf(doc, entity);
  if (!holder) return;
  doc.WriteLevelText(holder, FormatLevelTable(NormalisedLevelTable(table)));
}

bool HasLevelAt(const CModelDocImpl& doc, double h, const AttributableEntity* entity) {
  // Looks only at the stored table, so a height that is merely effective on the object does not
  // count.
  const LevelTable t = ReadLevelTable(doc, entity);
  return t.find(LevelKey(h)) != t.end();
}

AttributableEntity* FindLevelSource(const CModelDocImpl& doc, const AttributableEntity* entity, double h) {
  if (!entity) BadParameter();
  switch (entity->kind) {
    case kEntityArea: return nullptr;
    case kEntityEdge: {
      const maEdge* e = maEdge::FromEntity(entity);
      const maArea* found = nullptr;
      // The loop does not stop at a hit, which is how side 1 overrides side 0 when both regions
      // hold h.
      for (int side = 0; side < 2; ++side)
        if (const maArea* r = HoldingRegion(doc, e->tips[side].area, h)) found = r;
      return Mutable(found);
    }
    case kEntityNode: {
      const maNode* n = maNode::FromEntity(entity);
      // An isolated node has no ring of edges to walk; the area it lies in is its only possible
      // source.
      if (n->flags & kNodeIsolated) return Mutable(HoldingRegion(doc, n->PointArea(), h));
      const maArea* region = nullptr;
      ForEachRingTip(n->FirstTip(), [&](maTip* t) {
        region = HoldingRegion(doc, t->area, h);
        // Returning false ends the walk at the first hit. Going on would let the next tip
        // overwrite it with null.
        return region == nullptr;
      });
      if (region) return Mutable(region);
      const maEdge* edge = nullptr;
      ForEachRingTip(n->FirstTip(), [&](maTip* t) {
        // HasLevelAt resolves the holder, so a visible piece behind a hidden first node is judged
        // by its chain's table.
        if (!(t->edge->flags & kFlagHidden) && HasLevelAt(doc, h, t->edge)) edge = t->edge;
        return edge == nullptr;
      });
      return Mutable(edge);
    }
    default: BadParameter();
  }
}

AttributableEntity* QueueBoundedObjects(CModelDocImpl&, AttributableEntity* entity, LevelWorkQueue& queue) {
  if (!entity) BadParameter();
  AttributableEntity* last = nullptr;
  auto enqueueNode = [&](maNode* n) {
    // A node shared by several edges is queued once, thanks to the mark set here.
    if (!n || (n->flags & (kFlagHidden | kNodeLevelQueued))) return;
    n->flags |= kNodeLevelQueued;
    queue.push_back(n);
    last = n;
  };
  switch (entity->kind) {
    case kEntityNode: return nullptr;
    case kEntityEdge: {
      maEdge* e = maEdge::FromEntity(entity);
      // A hidden edge offers its direct end nodes, and the filter above drops the hidden ones. A
      // visible edge is resolved first so that the ends of its whole chain are queued.
      if (e->flags & kFlagHidden) {
        enqueueNode(e->FirstNode());
        enqueueNode(e->SecondNode());
      } else {
        maEdge copy;
        e->ResolvedCopy(copy);
        enqueueNode(copy.FirstNode());
        enqueueNode(copy.SecondNode());
        copy.ReleaseQueue();
      }
      return last;
    }
    case kEntityArea: {
      maArea* a = maArea::FromEntity(entity);
      // A record without a loop has nothing to walk itself, so the chain is entered at its
      // predecessor, which may be null.
      if (!a->start) a = a->prev;
      // The prev chain of an outer loop runs through its inner loops; a damaged chain that
      // never ends is cut off after as many steps as a walk may take.
      for (int steps = 0; a && steps < kMaxWalkSteps; a = a->prev, ++steps) {
        if (a->flags & kAreaPoint) {
          enqueueNode(a->PointNode());
          continue;
        }
        ForEachLoopTip(a->StartTip(), [&](maTip* t) {
          maEdge* e = t->edge;
          // Skipping tips at hidden nodes leaves out a chain's middle pieces. The mark also stops
          // an edge that the walk meets from both sides from being queued twice.
          if (t->node && !(t->node->flags & kFlagHidden) && !(e->flags & kEdgeLevelQueued)) {
            e->flags |= kEdgeLevelQueued;
            queue.push_back(e);
            last = e;
          }
          return true;
        });
      }
      return last;
    }
    default: BadParameter();
  }
}

bool HasOwnLevels(const CModelDocImpl& doc, const AttributableEntity* entity) {
  // Reads the entity's own text without going through its holder, so an inner loop is not answered
  // for by its outer loop.
  const std::u16string t = doc.ReadLevelText(entity);
  if (t.empty()) return false;
  std::size_t i = 0;
  auto space = [](char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); };
  while (i < t.size() && space(t[i])) ++i;
  bool negative = false;
  if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) negative = t[i++] == u'-';
  if (i >= t.size() || t[i] < u'0' || t[i] > u'9') throw std::invalid_argument("invalid stoi argument");
  long long value = 0;
  for (; i < t.size() && t[i] >= u'0' && t[i] <= u'9'; ++i) {
    value = value * 10 + (t[i] - u'0');
    // One more than the 32-bit maximum passes here, as 2147483648 is valid after a minus sign.
    // Stopping inside the loop also keeps long digit strings from overflowing the value.
    if (value > static_cast<long long>(std::numeric_limits<std::int32_t>::max()) + 1)
      throw std::out_of_range("stoi argument out of range");
  }
  if (negative) value = -value;
  // Decides with the sign applied: -2147483648 is accepted, 2147483648 throws.
  if (value > std::numeric_limits<std::int32_t>::max() || value < std::numeric_limits<std::int32_t>::min())
    throw std::out_of_range("stoi argument out of range");
  // Text after the digits is ignored, and a negative count also answers true.
  return value != 0;
}

bool CollectLevels(const CModelDocImpl& doc, LevelTable& collector, const AttributableEntity* entity) {
  // Callers' order matters: the first table to bring a height decides its texts and spacing.
  for (const LevelEntry& e : ReadLevelTable(doc, entity)) collector.insert(e);
  return true;
}

void WriteTwoLevelTable(CModelDocImpl& doc, AttributableEntity* entity, double a, double b) {
  WriteLevelTable(doc, entity, MakeTwoLevelTable(a, b));
}

void CopyNodeSpacingToLevels(CModelDocImpl& doc) {
  CMaNodePool::Cursor c;
  for (maNode* n = c.First(doc.GetNodePool()); n; n = c.Next()) {
    // The count is parsed last, so malformed text on hidden nodes or nodes without own spacing
    // does not throw here.
    if ((n->flags & kFlagHidden) || !(n->flags & kNodeOwnSpacing) || !HasOwnLevels(doc, n)) continue;
    // Written as a negated comparison so that NaN is skipped along with zero and values too small
    // for a normal float.
    if (!(std::fabs(n->spacing) >= FLT_MIN)) continue;
    LevelTable t = ReadLevelTable(doc, n);
    // Spacing can be changed in place because it plays no part in the table's order; the height
    // must not be altered this way.
    for (const LevelEntry& e : t) e.spacing = n->spacing;
    WriteLevelTable(doc, n, t);
  }
}

void SetLayerTextsFromLabel(CModelDocImpl& doc, AttributableEntity* entity) {
  if (!entity) return;
  const char* name = nullptr;
  switch (entity->kind) {
    case kEntityNode: name = GetNodeLabelName(doc, maNode::FromEntity(entity)); break;
    case kEntityEdge: name = GetEdgeLabelName(doc, maEdge::FromEntity(entity)); break;
    case kEntityArea: name = GetAreaLabelName(doc, maArea::FromEntity(entity)); break;
    default: return;
  }
  // Without a label name the existing layer texts stay as they are.
  if (!name || !*name) return;
  LevelTable t = ReadLevelTable(doc, entity);
  // An empty table has no last level for the step below to reach.
  if (t.empty()) return;
  for (const LevelEntry& e : t) e.layerText = name;
  // No layer starts at the top level. A label Clay on 0, 10, 20 ends as 0 Clay, 10 Clay, 20
  // without text, and a single level ends with none.
  std::prev(t.end())->layerText.clear();
  WriteLevelTable(doc, entity, t);
}

}  // namespace ModelSpace
