/*
 * Joins node points and arc boxes into the model's bounding rectangle, and reads or changes the
 * wanted spacing of the selected nodes. Coordinates and spacings are held in metres; the
 * document's unit factor converts at the entry points. A spacing change only raises the document's
 * spacingOutOfDate flag, and UpdateSpacings acts on that flag once the nodes are done, as it does
 * after an undo replay. AddEditingServices installs the functions that the document calls back for
 * this work.
 */
#include "model/edit/extent_spacing.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "common/geometry_helpers.h"
#include "model/document/document_pools.h"
#include "model/edit/auto_spacing.h"
#include "model/edit/closure_marks.h"
#include "model/edit/labels_ops.h"
#include "model/edit/selection_ops.h"
#include "model/edit/topology.h"
#include "model/records/walks.h"
#include "model/document/edit_operations.h"

namespace ModelSpace {

namespace {

constexpr long kHintNodeChanged = 44;
// Relative, so that flatness does not depend on the model's size.
constexpr double kFlatRatio = 1.1920928955078125e-6;

void UpdateSpacings(CModelDocImpl& doc) {
  if (doc.spacingOutOfDate && doc.GetServices().updateAutomaticSpacing) doc.GetServices().updateAutomaticSpacing(doc);
}

double LargerSide(const RectF& r) {
  return std::max(static_cast<double>(r.right) - r.left, static_cast<double>(r.bottom) - r.top);
}

// True also for a single point, whose two sides are both zero.
bool Unusable(const RectF& r) { return IsEmptyRectF(r) || LargerSide(r) == 0; }

// Saves for undo the areas whose spacing-dependent state follows the node: the outer loops
// of the areas around it.
void SaveAreasAround(maNode* n) {
  auto save = [](maArea* a) {
    if (maArea* outer = OuterLoop(a)) outer->BeforeChange();
  };
  // An isolated node has no ring of edge tips to walk; its area is reached through the point area.
  if (n->flags & kNodeIsolated) {
    save(n->PointArea());
    return;
  }
  ForEachRingTip(n->FirstTip(), [&](maTip* t) {
    save(t->area);
    return true;
  });
}

}  // namespace

RectF ModelExtent::Compute(CModelDocImpl& doc) {
  RectF bounds;
  // The index bounds leave spacings out, so they cannot serve when withSpacing is set.
  if (!withSpacing && doc.Index().RawBounds(bounds)) {
    // The index keeps the union of the points and arc boxes below.
    kv::common::UnionRectF(rect, rect, bounds);
  } else {
    CMaNodePool::Cursor nc;
    for (maNode* n = nc.First(doc.GetNodePool()); n; n = nc.Next()) {
      const float s = withSpacing && (n->flags & kNodeOwnSpacing) ? n->spacing : 0.0f;
      kv::common::UnionRectF(rect, rect, RectF{n->x - s, n->y - s, n->x + s, n->y + s});
    }
    CMaEdgePool::Cursor ec;
    for (maEdge* e = ec.First(doc.GetEdgePool()); e; e = ec.Next()) {
      // A straight edge stays within the box of its end nodes, which are already joined; only an
      // arc can bulge out of it.
      if (e->radius == 0 || !e->FirstNode() || !e->SecondNode()) continue;
      maEdge copy;
      kv::common::UnionRectF(rect, rect, e->ResolvedCopy(copy).GetBox(false));
    }
  }
  // A lone point is joined with the origin and doubled: a node at (3, 4) gives 0..6 by 0..8. An
  // empty model, or a point at the origin, stays unusable and reaches the fallback below.
  if (Unusable(rect)) {
    kv::common::UnionRectF(rect, rect, RectF{0, 0, 0, 0});
    rect = {rect.left * 2, rect.top * 2, rect.right * 2, rect.bottom * 2};
  }
  const double w = static_cast<double>(rect.right) - rect.left;
  const double h = static_cast<double>(rect.bottom) - rect.top;
  const double e = 0.05 * std::fabs(std::max(w, h));
  // A vertical line at x = 2 with height 10 gets e = 0.5 and becomes 1.5..2.5 wide. The strict
  // comparison leaves a rectangle with two zero sides alone.
  if (std::fabs(w) < std::fabs(h) * kFlatRatio) {
    rect.left = static_cast<float>(rect.left - e);
    rect.right = static_cast<float>(rect.right + e);
  } else if (std::fabs(h) < std::fabs(w) * kFlatRatio) {
    rect.top = static_cast<float>(rect.top - e);
    rect.bottom = static_cast<float>(rect.bottom + e);
  }
  if (Unusable(rect)) rect = fallback;
  return rect;
}

RectF ComputeModelExtent(CModelDocImpl& doc) {
  ModelExtent extent;
  const float f = static_cast<float>(doc.UnitFactor());
  extent.fallback = {-f, -f, f, f};
  return extent.Compute(doc);
}

void AddEditingServices(ModelServices& services) {
  services.updateExtent = [](CModelDocImpl& doc) { doc.UpdateExtent(ComputeModelExtent(doc)); };
  services.updateAutomaticSpacing = [](CModelDocImpl& doc) { UpdateAutomaticSpacing(doc); };
  services.replayEntry = &ReplayEntryWork;
}

void ReplayEntryWork(CModelDocImpl& doc, const SelectionContext&) {
  UpdateLabelUsage(doc);
  UpdateSpacings(doc);
}

double GetSelectionSpacing(CModelDocImpl& doc, const SelectionContext& context) {
  // Indexed by state: 0 no node, 1 mixed, 2 all computed, 3 all own. Slot 3 receives the common
  // spacing, or -1 once two differ, and counts only if state ends at 3.
  double values[4] = {-3, -2, 0, 0};
  int state = 0;
  bool first = true;
  CMaNodePool::Cursor nc;
  for (maNode* n = nc.First(doc.GetNodePool()); n; n = nc.Next()) {
    if (!IsSelectedIn(*n, context)) continue;
    const int c = (n->flags & kNodeOwnSpacing) ? 3 : 2;
    if (first) {
      first = false;
      values[3] = n->spacing;
      state = c;
    } else {
      // State 1 is final, since c is only ever 2 or 3.
      if (c != state) state = 1;
      if (values[3] != -1 && static_cast<double>(n->spacing) != values[3]) values[3] = -1;
    }
  }
  DeselectAll(doc, context);
  double r = values[state];
  // Only a positive result is a length; the codes and 0 stay unscaled.
  if (r > 0) r /= doc.UnitFactor();
  return r;
}

void SetSelectionSpacing(CModelDocImpl& doc, double value, const SelectionContext& context) {
  double v = value;
  if (v > 0) v *= doc.UnitFactor();
  MarkNodesForProcessing(doc, context, true);
  const float vf = static_cast<float>(v);
  CMaNodePool::Cursor nc;
  for (maNode* n = nc.First(doc.GetNodePool()); n; n = nc.Next()) {
    if (!(n->flags & kMarkProcess)) continue;
    const bool own = (n->flags & kNodeOwnSpacing) != 0;
    // A negative value matches whatever the node has; a positive one matches within 0.01 %, and 0
    // never does.
    const bool same = v < 0 || (v > 0 && std::fabs(static_cast<double>(n->spacing) - v) < v * 0.0001);
    const bool toAuto = v == 0 && !own;
    // The spacing stays practically the same and merely becomes the node's own, so the mesh around
    // it is kept.
    if (same && !own) {
      if (v > 0 && vf != n->spacing) n->SetSpacing(vf);
      n->SetFlags(n->flags | kNodeOwnSpacing);
      doc.SetModifiedFlag(true);
      doc.UpdateAllViews(nullptr, kHintNodeChanged, kv::doc::HintObject::Of(n));
      n->flags &= static_cast<std::uint16_t>(~kMarkProcess);
    } else if (same || toAuto) {
      n->flags &= static_cast<std::uint16_t>(~kMarkProcess);
    } else {
      UnmeshAroundNode(doc, n);
      if (own) SaveAreasAround(n);
      // Here v is positive or 0, because negative values were handled above as same.
      if (v != 0) n->SetFlags(n->flags | kNodeOwnSpacing);
      else n->SetFlags(n->flags & static_cast<std::uint16_t>(~kNodeOwnSpacing));
      if ((n->flags & kNodeOwnSpacing) && n->spacing != vf) n->SetSpacing(vf);
      doc.spacingOutOfDate = true;
      doc.SetModifiedFlag(true);
    }
  }
  UpdateSpacings(doc);
  // Nodes changed in the last branch still carry the mark, and the loop above picks nodes by it
  // alone.
  for (maNode* n = nc.First(doc.GetNodePool()); n; n = nc.Next()) n->flags &= static_cast<std::uint16_t>(~kMarkProcess);
}

}  // namespace ModelSpace
