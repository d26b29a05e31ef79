/*
 * Sums up a 2D model in one pass each over the area, edge and node pools, keeping a total for the
 * whole model beside one for the selection of the given context. Mesh nodes come from all three
 * passes, so the mesh-node totals are complete only after the node pass. The common labels start
 * at "none" and are folded in object by object. GetModelStatistic runs the same full computation
 * and hands out one number of it.
 */
#include "model/edit/statistics_model.h"

#include "model/document/document_pools.h"
#include "model/edit/closure_marks.h"
#include "model/edit/selection_ops.h"
#include "model/records/area_cache.h"
#include "model/records/walks.h"

namespace ModelSpace {

namespace {

// Labels 4, 4, -1 give 4, 4, then kCommonMixed: an unlabelled object (-1) counts as a value of its
// own. Once mixed, the result stays mixed, since no label ordinal equals -2.
void TakePart(std::int32_t& common, std::int32_t value) {
  if (common == kCommonNone) common = value;
  else if (common != value) common = kCommonMixed;
}

bool OuterSelected(const maArea* a, const SelectionContext& context) {
  const maArea* outer = OuterLoop(a);
  return outer && IsSelectedIn(*outer, context);
}

// Whether an area around a node is selected: one of its ring's tips' outer loops, or the
// area an isolated node lies in.
bool AreaAroundSelected(const maNode* n, const SelectionContext& context) {
  if (n->flags & kNodeIsolated) {
    const maArea* p = n->PointArea();
    return p && p->container && IsSelectedIn(*p->container, context);
  }
  // The walk stops at the first hit; going on would let a later tip overwrite found.
  bool found = false;
  ForEachRingTip(n->FirstTip(), [&](maTip* t) {
    found = OuterSelected(t->area, context);
    return !found;
  });
  return found;
}

// A node on no edge that lies inside a block: the area its point area lies in is a block
// (the unbounded area around the model has no boundary).
bool InsideABlock(const maNode* n) {
  if (!(n->flags & kNodeIsolated)) return false;
  const maArea* p = n->PointArea();
  const maArea* outer = p && p->container ? OuterLoop(p->container) : nullptr;
  return outer && outer->start;
}

}  // namespace

ModelStatistics& ComputeModelStatistics(const CModelDocImpl& doc, ModelStatistics& out, const SelectionContext& context) {
  out = ModelStatistics();
  CMaAreaPool::Cursor ac;
  for (maArea* a = ac.First(doc.GetAreaPool()); a; a = ac.Next()) {
    const maArea* outer = OuterLoop(a);
    // An inner loop has a container and the unbounded area has no start, so neither is counted as
    // an area.
    const bool counts = !a->container && a->start;
    ModelStatistics::Areas add;
    add.count = counts ? 1 : 0;
    add.labelled = counts && a->label != -1 ? 1 : 0;
    add.meshed = counts && (a->flags & kAreaMeshed) ? 1 : 0;
    add.meshNodes = a->cache ? a->cache->interiorNodes.GetCount() : 0;
    // Inner loops add their signed area too: an outer loop of 10 and a clockwise hole of -3 give
    // 7.
    if (outer->start && !(a->flags & (kAreaPoint | kAreaNoInterior))) add.area = a->SignedArea();
    for (ModelStatistics::Areas* group : {&out.areas, IsSelectedIn(*outer, context) ? &out.selectedAreas : nullptr}) {
      if (!group) continue;
      group->count += add.count;
      group->labelled += add.labelled;
      group->meshed += add.meshed;
      group->meshNodes += add.meshNodes;
      group->area += add.area;
    }
    // Asks the record's own flag, not the outer loop's, so inner loops don't bring their labels in
    // through a selected area.
    if (IsSelectedIn(*a, context)) TakePart(out.areaLabel, a->label);
  }

  CMaEdgePool::Cursor ec;
  for (maEdge* e = ec.First(doc.GetEdgePool()); e; e = ec.Next()) {
    const bool selected = IsSelectedIn(*e, context);
    if (IsVisibleEdge(e)) {
      const int labelled = e->label != -1 ? 1 : 0;
      ++out.edges.count;
      out.edges.labelled += labelled;
      if (selected) {
        ++out.selectedEdges.count;
        out.selectedEdges.labelled += labelled;
      }
    }
    // Stands outside the visibility test, so hidden fixed edges count too. With both sides
    // selected the inner nodes are still added once.
    if (e->flags & kEdgeFixed) {
      const int inner = e->CountInnerNodes(FLT_MIN);
      if (inner > 0) {
        out.areas.meshNodes += inner;
        if (OuterSelected(e->tips[0].area, context) || OuterSelected(e->tips[1].area, context))
          out.selectedAreas.meshNodes += inner;
      }
    }
    if (selected) TakePart(out.edgeLabel, e->label);
  }

  CMaNodePool::Cursor nc;
  bool spacingSeen = false;
  for (maNode* n = nc.First(doc.GetNodePool()); n; n = nc.Next()) {
    const bool selected = IsSelectedIn(*n, context);
    if (IsVisibleNode(n)) {
      ModelStatistics::Nodes add;
      add.count = 1;
      add.labelled = n->label != -1 ? 1 : 0;
      add.ownSpacing = (n->flags & kNodeOwnSpacing) ? 1 : 0;
      add.isolated = InsideABlock(n) ? 1 : 0;
      for (ModelStatistics::Nodes* group : {&out.nodes, selected ? &out.selectedNodes : nullptr}) {
        if (!group) continue;
        group->count += add.count;
        group->labelled += add.labelled;
        group->ownSpacing += add.ownSpacing;
        group->isolated += add.isolated;
      }
    }
    if (n->flags & kNodeMeshed) {
      ++out.areas.meshNodes;
      if (AreaAroundSelected(n, context)) ++out.selectedAreas.meshNodes;
    }
    // Spacing follows the processing mark, not the selection; the marks must be set before the
    // call, as nothing here sets them.
    if (n->flags & kMarkProcess) {
      const std::int32_t own = (n->flags & kNodeOwnSpacing) ? 1 : 0;
      if (!spacingSeen) {
        spacingSeen = true;
        out.spacing = n->spacing;
        out.ownSpacingState = own;
      } else {
        if (out.ownSpacingState != own) out.ownSpacingState = kCommonMixed;
        // Spacings 0.5, 0.5, 0.2 end at -1, and further non-negative spacings leave it there.
        if (out.spacing != n->spacing) out.spacing = -1.0f;
      }
    }
    if (selected) TakePart(out.nodeLabel, n->label);
  }
  return out;
}

std::int32_t GetModelStatistic(const CModelDocImpl& doc, int which, const SelectionContext& context) {
  if (which != 0 && which != 1) return 0;
  ModelStatistics s;
  ComputeModelStatistics(doc, s, context);
  return which == 0 ? s.areas.meshNodes : s.selectedAreas.meshNodes;
}

}  // namespace ModelSpace
