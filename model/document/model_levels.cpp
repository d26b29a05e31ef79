// Height levels of the 2D document's objects: where a table is stored, the effective table of
// an object (its own levels joined with the heights of the objects around it), and the
// operations that read and write single levels.

#include <stdexcept>

#include "model/document/model_doc.h"
#include "model/records/walks.h"

namespace ModelSpace {

namespace {

[[noreturn]] void BadParameter() { throw std::invalid_argument("Bad parameter"); }

// The piece of a chain through mesher-placed nodes that starts at the visible node standing
// for the edge's hidden first node: the edge of the resolved copy's tip 0 `next`.
const maEdge* LevelHolderOfEdge(const maEdge* edge) {
  // The copy is a local record used just to find the neighbour; the returned pointer is the edge
  // its tip 0 leads to, not the copy. A null `next` gives null, which callers treat as "no
  // holder".
  maEdge copy;
  edge->ResolvedCopyWithTips(copy);
  const maTip* next = copy.tips[0].next;
  return next ? next->edge : nullptr;
}

void Collect(LevelTable& collector, const LevelTable& table) {
  for (const LevelEntry& e : table) collector.insert(e);
}

}  // namespace

// Null means the object has no place for a table: ReadLevelTable then answers an empty table and
// WriteLevelTable does nothing. A hidden edge is such a case.
const AttributableEntity* CModelDocImpl::LevelHolder(const AttributableEntity* entity) const {
  if (!entity) return nullptr;
  switch (entity->kind) {
    case kEntityNode: return entity;
    case kEntityEdge: {
      const maEdge* e = maEdge::FromEntity(entity);
      if (e->flags & kFlagHidden) return nullptr;
      if (!e->FirstNode() || !(e->FirstNode()->flags & kFlagHidden)) return entity;
      return LevelHolderOfEdge(e);
    }
    case kEntityArea: {
      const maArea* a = maArea::FromEntity(entity);
      // A contained area keeps no table of its own: reads and writes go to its container, so a
      // change made through one contained area shows in its siblings too.
      return a->container ? static_cast<const AttributableEntity*>(a->container) : entity;
    }
    case kEntityDocument: return entity;
    default: return nullptr;
  }
}

// The two attributes are joined as heights first, spacings second. Without a heights text the
// spacings are not looked at, so spacings alone read as no levels.
std::u16string CModelDocImpl::ReadLevelText(const AttributableEntity* entity) const {
  std::u16string text = attributes_->GetAttributeText(HeightsAttributeName(), entity, u"");
  if (!text.empty()) {
    const std::u16string spacings = attributes_->GetAttributeText(HeightSpacingsAttributeName(), entity, u"");
    if (!spacings.empty()) text += spacings;
  }
  return text;
}

void CModelDocImpl::WriteLevelText(AttributableEntity* entity, std::u16string_view text) {
  // The store keeps the text up to its first NUL, so that is what is compared: writing what is
  // stored already changes nothing and leaves no unused value behind.
  const std::u16string_view stored = text.substr(0, text.find(u'\0'));
  // Returning here also leaves the modified flag alone, so writing back an unchanged table does
  // not make the document ask for saving.
  if (ReadLevelText(entity) == stored) return;
  attributes_->SetAttributeText(HeightsAttributeName(), entity, stored);
  SetModifiedFlag(true);
}

LevelTable CModelDocImpl::ReadLevelTable(const AttributableEntity* entity) const {
  const AttributableEntity* holder = LevelHolder(entity);
  if (!holder) return {};
  return ParseLevelTable(ReadLevelText(holder));
}

void CModelDocImpl::WriteLevelTable(AttributableEntity* entity, const LevelTable& table) {
  const AttributableEntity* holder = LevelHolder(entity);
  if (!holder) return;
  // LevelHolder serves reads as well and so returns const; the cast undoes that for an entity the
  // caller passed as changeable.
  WriteLevelText(const_cast<AttributableEntity*>(holder), FormatLevelTable(NormalisedLevelTable(table)));
}

LevelTable CModelDocImpl::GetAreaAttributeSet(const maArea* area) const {
  LevelTable t = ReadLevelTable(area);
  // The last entry never reports a layer text: of three entries the first two keep theirs and the
  // third reads blank. This touches the local copy, not the store.
  if (!t.empty()) std::prev(t.end())->layerText.clear();
  return t;
}

LevelTable CModelDocImpl::GetEdgeAttributeSet(const maEdge* edge) const {
  LevelTable t = ReadLevelTable(edge);
  LevelTable collector;
  // Neighbours contribute their stored tables, not their effective ones, so the lookups cannot
  // call each other in circles. An area without a boundary (no `start`) or nested deeper than one
  // container adds nothing.
  auto collectArea = [&](const maArea* a) {
    if (!a) return;
    const maArea* outer = a->container ? a->container : a;
    if (!outer->container && outer->start) Collect(collector, ReadLevelTable(outer));
  };
  collectArea(edge->tips[0].area);
  collectArea(edge->tips[1].area);
  // The merge must come before the clearing. If a neighbour adds an entry behind the edge's own
  // last one, the added entry is blanked and the edge's own keeps its layer text.
  MergeLevelKeys(t, collector);
  if (!t.empty()) std::prev(t.end())->layerText.clear();
  return t;
}

LevelTable CModelDocImpl::GetNodeAttributeSet(const maNode* node) const {
  LevelTable t = ReadLevelTable(node);
  LevelTable collector;
  auto collectArea = [&](const maArea* a) {
    if (!a) return;
    const maArea* outer = a->container ? a->container : a;
    if (!outer->container && outer->start) Collect(collector, ReadLevelTable(outer));
  };
  // An isolated node has its surroundings in PointArea; other nodes are walked tip by tip, areas
  // first and then visible edges. Returning true keeps the walk going.
  if (node->flags & kNodeIsolated) {
    collectArea(node->PointArea());
  } else {
    ForEachRingTip(node->FirstTip(), [&](maTip* tip) {
      collectArea(tip->area);
      return true;
    });
    ForEachRingTip(node->FirstTip(), [&](maTip* tip) {
      if (!(tip->edge->flags & kFlagHidden)) Collect(collector, ReadLevelTable(tip->edge));
      return true;
    });
  }
  MergeLevelKeys(t, collector);
  if (!t.empty()) std::prev(t.end())->layerText.clear();
  return t;
}

LevelTable CModelDocImpl::EffectiveTable(const AttributableEntity* entity) const {
  if (!entity) BadParameter();
  switch (entity->kind) {
    case kEntityNode: return GetNodeAttributeSet(maNode::FromEntity(entity));
    case kEntityEdge: return GetEdgeAttributeSet(maEdge::FromEntity(entity));
    case kEntityArea: return GetAreaAttributeSet(maArea::FromEntity(entity));
    // The document entity ends here and throws, although LevelHolder accepts it: it has a stored
    // table but no effective one.
    default: BadParameter();
  }
}

std::string CModelDocImpl::GetAttributeText(const AttributableEntity* entity, double height, int which) const {
  if (which != 0 && which != 1) BadParameter();
  const LevelTable t = EffectiveTable(entity);
  auto it = t.find(LevelKey(height));
  // A height missing from the table and an empty text give the same answer; GetAttributeNumber
  // likewise answers 0.0 for a missing height.
  if (it == t.end()) return {};
  return which == 0 ? it->levelText : it->layerText;
}

double CModelDocImpl::GetAttributeNumber(const AttributableEntity* entity, double height) const {
  const LevelTable t = EffectiveTable(entity);
  auto it = t.find(LevelKey(height));
  return it == t.end() ? 0.0 : it->spacing;
}

void CModelDocImpl::SetAttributeText(AttributableEntity* entity, double height, int which, const std::string& text) {
  if (which != 0 && which != 1) BadParameter();
  LevelTable t = EffectiveTable(entity);
  auto it = t.find(LevelKey(height));
  // Heights are never created here; an unknown one is ignored without an error.
  if (it == t.end()) return;
  std::string& field = which == 0 ? it->levelText : it->layerText;
  if (field == text) return;
  field = text;
  // The whole effective table is written, so heights that came from neighbours become stored
  // levels of this object's holder.
  WriteLevelTable(entity, t);
}

void CModelDocImpl::SetAttributeNumber(AttributableEntity* entity, double height, double spacing) {
  LevelTable t = EffectiveTable(entity);
  auto it = t.find(LevelKey(height));
  if (it == t.end() || it->spacing == spacing) return;
  it->spacing = spacing;
  WriteLevelTable(entity, t);
}

}  // namespace ModelSpace
