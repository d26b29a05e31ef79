// Group edits of height levels.

#include "model/levels/level_editing.h"

#include <cfloat>
#include <cmath>
#include <iterator>
#include <stdexcept>

#include "model/levels/level_relations.h"

namespace ModelSpace {

namespace {

// Edits height levels as ordered tables in which a level's layer text describes the layer from
// that level up to the next. A single-object insert, move or removal changes a copy of the table
// and stores it whole at the end, so a refused edit writes nothing. Inserting starts from the
// effective table and touches just the listed objects. Moving and removing work on own tables and
// then follow a queue from regions to edges to nodes, with marks on the records keeping an object
// from being queued twice.
[[noreturn]] void BadParameter() { throw std::invalid_argument("Bad parameter"); }

using Level = LevelTable::iterator;

// Asks the document for the object's attribute set instead of reading the stored text as
// ReadLevelTable does. Null and other kinds, the document's own included, throw.
LevelTable EffectiveTableOf(CModelDocImpl& doc, const AttributableEntity* entity) {
  if (!entity) BadParameter();
  switch (entity->kind) {
    case kEntityNode: return doc.GetNodeAttributeSet(maNode::FromEntity(entity));
    case kEntityEdge: return doc.GetEdgeAttributeSet(maEdge::FromEntity(entity));
    case kEntityArea: return doc.GetAreaAttributeSet(maArea::FromEntity(entity));
    default: BadParameter();
  }
}

// Carries the layer texts from the start level s towards the old level r, so that they keep
// their order from bottom to top while a level moves past others.
void ShiftLayerTexts(LevelTable& table, Level s, Level r, bool up) {
  // With levels 0 A, 10 B, 20 C, 30 and 10 moved to 25, level 25 takes C and 20 takes B. The walk
  // ends on reaching 10, which the caller then erases.
  if (up) {
    do {
      const Level below = std::prev(s);
      s->layerText = below->layerText;
      s = below;
    } while (s != table.begin() && HeightLess(r->height, s->height));
  } else {
    // With the same levels and 20 moved to 5, level 5 takes B and 10 takes C. The height test
    // follows the copy because the old level's own text must still be handed down.
    for (;;) {
      const Level above = std::next(s);
      if (above == table.end()) break;
      s->layerText = above->layerText;
      if (!HeightLess(above->height, r->height)) break;
      s = above;
    }
  }
}

// Per-object operations handed to the group walk.
template <class PerObject>
bool ApplyToGroup(CModelDocImpl& doc, const std::vector<AttributableEntity*>& entities, PerObject&& perObject) {
  LevelWorkQueue queue;
  bool changed = false;
  // Listed objects are edited without the neighbour check, and what they bound is queued even if
  // they lacked the level themselves.
  for (AttributableEntity* e : entities) {
    if (perObject(e, false)) changed = true;
    QueueBoundedObjects(doc, e, queue);
  }
  if (!changed) return false;
  // With the check on, a level stays where a neighbour still holds it: if two regions have 10 and
  // it is moved on one, their shared edge keeps 10.
  while (!queue.empty()) {
    AttributableEntity* e = queue.front();
    queue.pop_front();
    perObject(e, true);
    QueueBoundedObjects(doc, e, queue);
  }
  doc.ClearMarks();
  return true;
}

bool IsRegion(const maArea* a) { return !a->container && a->start; }
// A chain cut by hidden nodes is represented by its piece with a visible first node, the one
// LevelHolderOf returns unchanged.
bool IsLevelEdge(const maEdge* e) {
  return !(e->flags & kFlagHidden) && !(e->FirstNode() && (e->FirstNode()->flags & kFlagHidden));
}

}  // namespace

namespace {

// Adds the level to the entity's effective table; false when the table has it already.
bool InsertLevelOfObject(CModelDocImpl& doc, AttributableEntity* entity, double x) {
  LevelTable t = EffectiveTableOf(doc, entity);
  auto [it, inserted] = t.insert(NewLevelEntry(x));
  if (!inserted) return false;
  if (t.size() > 1) {
    // A new lowest level extends the bottom layer downwards: adding -5 to 0 A, 10 gives -5 the
    // text A.
    if (it == t.begin()) {
      it->layerText = std::next(it)->layerText;
    } else if (std::next(it) == t.end() && t.size() > 2) {
      // A new top level turns the old top into the start of a layer, which continues the one
      // below: adding 15 to 0 A, 10 gives 10 the text A. The size test ensures that the old top
      // has a level under it.
      const Level oldTop = std::prev(it);
      oldTop->layerText = std::prev(oldTop)->layerText;
    } else {
      // Splitting a layer leaves its text on both halves: adding 5 to 0 A, 10 gives 5 the text A.
      it->layerText = std::prev(it)->layerText;
    }
  }
  WriteLevelTable(doc, entity, t);
  return true;
}

}  // namespace

bool InsertLevel(CModelDocImpl& doc, const std::vector<AttributableEntity*>& entities, double x) {
  for (AttributableEntity* entity : entities)
    if (!InsertLevelOfObject(doc, entity, x)) return false;
  return true;
}

bool AddLevel(CModelDocImpl& doc, const std::vector<AttributableEntity*>& entities, double x) {
  bool changed = false;
  for (AttributableEntity* entity : entities)
    if (InsertLevelOfObject(doc, entity, x)) changed = true;
  if (changed) doc.ClearMarks();
  return changed;
}

bool MoveLevelOfObject(CModelDocImpl& doc, AttributableEntity* entity, double a, double b, bool check) {
  LevelTable t = ReadLevelTable(doc, entity);
  const Level old = t.find(LevelKey(a));
  if (old == t.end()) return false;
  // Must be asked before anything changes; a neighbour that holds a keeps this object's level in
  // place.
  if (check && FindLevelSource(doc, entity, a)) return false;
  LevelEntry moved = NewLevelEntry(b);
  moved.spacing = old->spacing;
  moved.levelText = old->levelText;
  moved.layerText = old->layerText;
  auto [target, inserted] = t.insert(moved);
  // The table's ordering takes b for the same height as a, so there is nothing to move, and
  // erasing old below would lose the level.
  if (target == old) return false;
  const bool up = HeightLess(old->height, target->height);
  if (inserted) {
    ShiftLayerTexts(t, target, old, up);
  } else {
    // On a listed object the moved level's text and spacing win over those of the level it lands
    // on, unless they are empty or zero. A dependent object keeps the target's values.
    if (!check) {
      if (!old->levelText.empty()) target->levelText = old->levelText;
      if (old->spacing != 0) target->spacing = old->spacing;
    }
    // Going up, the layer above the target keeps its text, so shifting starts one level lower.
    // Moving 10 onto 20 in 0 A, 10 B, 20 C, 30 leaves 0 A, 20 C, 30, and the squeezed-out layer B
    // disappears.
    const Level start = up ? std::prev(target) : target;
    if (start != old) ShiftLayerTexts(t, start, old, up);
  }
  // Erased last, since the shift uses the old level's height as its end mark.
  t.erase(old);
  WriteLevelTable(doc, entity, t);
  return true;
}

bool RemoveLevelOfObject(CModelDocImpl& doc, AttributableEntity* entity, double x, bool check) {
  LevelTable t = ReadLevelTable(doc, entity);
  const Level level = t.find(LevelKey(x));
  if (level == t.end()) return false;
  if (check && FindLevelSource(doc, entity, x)) return false;
  // The layer below grows into the gap and takes over the removed text if it has none: removing 10
  // from 0, 10 B, 20 leaves 0 B, 20.
  if (!level->layerText.empty() && level != t.begin()) {
    const Level below = std::prev(level);
    if (below->layerText.empty()) below->layerText = level->layerText;
  }
  t.erase(level);
  WriteLevelTable(doc, entity, t);
  return true;
}

bool MoveLevel(CModelDocImpl& doc, const std::vector<AttributableEntity*>& entities, double a, double b) {
  if (a == b) return false;
  return ApplyToGroup(doc, entities,
                      [&](AttributableEntity* e, bool check) { return MoveLevelOfObject(doc, e, a, b, check); });
}

bool RemoveLevel(CModelDocImpl& doc, const std::vector<AttributableEntity*>& entities, double x) {
  return ApplyToGroup(doc, entities,
                      [&](AttributableEntity* e, bool check) { return RemoveLevelOfObject(doc, e, x, check); });
}

bool HasLevels(const CModelDocImpl& doc) {
  // For the document any stored text counts, even one with no entries; the objects below need a
  // non-zero entry count.
  if (!doc.ReadLevelText(doc.AsAttributableEntity()).empty()) return true;
  CMaAreaPool::Cursor ac;
  for (maArea* a = ac.First(doc.GetAreaPool()); a; a = ac.Next())
    if (IsRegion(a) && HasOwnLevels(doc, a)) return true;
  CMaEdgePool::Cursor ec;
  for (maEdge* e = ec.First(doc.GetEdgePool()); e; e = ec.Next())
    if (IsLevelEdge(e) && HasOwnLevels(doc, e)) return true;
  CMaNodePool::Cursor nc;
  for (maNode* n = nc.First(doc.GetNodePool()); n; n = nc.Next())
    if (!(n->flags & kFlagHidden) && HasOwnLevels(doc, n)) return true;
  return false;
}

void InitLevels(CModelDocImpl& doc) {
  if (HasLevels(doc)) return;
  const double depth = doc.GetModelSettings()->modelDepth;
  WriteTwoLevelTable(doc, doc.AsAttributableEntity(), 0, depth);
  CMaAreaPool::Cursor ac;
  CMaEdgePool::Cursor ec;
  CMaNodePool::Cursor nc;
  // Regions get the table with or without a label; edges need a label, and nodes a label or their
  // own spacing.
  for (maArea* a = ac.First(doc.GetAreaPool()); a; a = ac.Next())
    if (IsRegion(a)) WriteTwoLevelTable(doc, a, 0, depth);
  for (maEdge* e = ec.First(doc.GetEdgePool()); e; e = ec.Next())
    if (IsLevelEdge(e) && e->label >= 0) WriteTwoLevelTable(doc, e, 0, depth);
  for (maNode* n = nc.First(doc.GetNodePool()); n; n = nc.Next())
    if (!(n->flags & kFlagHidden) && (n->label >= 0 || (n->flags & kNodeOwnSpacing))) WriteTwoLevelTable(doc, n, 0, depth);
  // Has to follow the table writing above, because spacing and label texts are put only on objects
  // that already have levels.
  CopyNodeSpacingToLevels(doc);
  for (maArea* a = ac.First(doc.GetAreaPool()); a; a = ac.Next())
    if (a->label >= 0 && IsRegion(a) && HasOwnLevels(doc, a)) SetLayerTextsFromLabel(doc, a);
  for (maEdge* e = ec.First(doc.GetEdgePool()); e; e = ec.Next())
    if (IsLevelEdge(e) && e->label >= 0 && HasOwnLevels(doc, e)) SetLayerTextsFromLabel(doc, e);
  for (maNode* n = nc.First(doc.GetNodePool()); n; n = nc.Next())
    if (n->label >= 0 && !(n->flags & kFlagHidden) && HasOwnLevels(doc, n)) SetLayerTextsFromLabel(doc, n);
}

void CopyLevels(CModelDocImpl& doc, const AttributableEntity* source, AttributableEntity* target, bool merge) {
  const std::u16string from = doc.ReadLevelText(source);
  if (!merge) {
    // A source without text still overwrites the target, with the text of an empty table.
    doc.WriteLevelText(target, from.empty() ? FormatLevelTable(LevelTable()) : from);
    return;
  }
  if (from.empty()) return;
  const std::u16string own = doc.ReadLevelText(target);
  if (own.empty()) {
    doc.WriteLevelText(target, from);
    return;
  }
  LevelTable t = ParseLevelTable(own);
  // Insertion leaves a height the target already has alone, so its own texts and spacing win over
  // the source's.
  for (const LevelEntry& e : ParseLevelTable(from)) t.insert(e);
  doc.WriteLevelText(target, FormatLevelTable(t));
}

}  // namespace ModelSpace
