/*
 * Builds the DXF text of a model and saves it. DxfTextOf puts the whole text together in memory: a
 * header, then lines and arcs, then points. For a selection, the border edges of selected areas
 * are gathered first, since they decide which edges are written, and the written edges in turn
 * decide which extra nodes become points. ExportDxfFile hands the finished text to an atomic file
 * write and turns a failure into a message.
 */
#include "model/exchange/dxf_export.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>
#include <unordered_set>
#include <vector>

#include "model/document/selection_state.h"
#include "model/edit/extent_spacing.h"
#include "model/exchange/dxf_groups.h"
#include "model/records/walks.h"
#include "platform/base/io/atomic_file.h"
#include "platform/base/res/format.h"
#include "platform/base/res/message_box.h"
#include "model/exchange/exchange_messages.h"
#include "res/kelvane.h"

namespace ModelSpace {

namespace {

using namespace dxf;

/// A coordinate in the model's unit, as the float the model keeps.
double Out(double metres, double unit) { return static_cast<float>(metres / unit); }

/// Degrees in [0, 360) of the direction from c to p.
double DirectionDegrees(double cx, double cy, double px, double py) {
  // atan2 gives -pi to pi, so a point straight below the centre starts as -pi/2 and ends as 270.
  double a = std::atan2(py - cy, px - cx);
  if (a < 0) a += 2 * std::numbers::pi;
  // A tiny negative angle such as -1e-20 plus a full turn rounds to 2 pi itself, which would come
  // out as 360.
  if (a >= 2 * std::numbers::pi) a = 0;
  return a * 180 * (1 / std::numbers::pi);
}

// Leaves the entities section open for the edges and points; DxfTextOf closes it at its end. Each
// variable name must stand directly before its values.
void WriteHeader(std::string& out, const RectF& extent, double unit) {
  WriteName(out, 0, Name::kSection);
  WriteName(out, 2, Name::kHeader);
  WriteName(out, 9, Name::kAngBase);
  WriteReal(out, 50, 0.0);
  WriteName(out, 9, Name::kAngDir);
  WriteInteger(out, 70, 0);
  WriteName(out, 9, Name::kAUnits);
  WriteInteger(out, 70, 0);
  WriteName(out, 9, Name::kExtMin);
  WriteReal(out, 10, Out(extent.left, unit));
  WriteReal(out, 20, Out(extent.top, unit));
  WriteReal(out, 30, 0.0);
  WriteName(out, 9, Name::kExtMax);
  WriteReal(out, 10, Out(extent.right, unit));
  WriteReal(out, 20, Out(extent.bottom, unit));
  WriteReal(out, 30, 0.0);
  WriteName(out, 0, Name::kEndSec);
  WriteName(out, 0, Name::kSection);
  WriteName(out, 2, Name::kEntities);
}

void WriteEdge(std::string& out, const maEdge& edge, double unit) {
  // Ends, centre and radius are read from the resolved copy, so the record itself stays unchanged
  // and a divided edge is written with the ends of its whole chain.
  maEdge copy;
  edge.ResolvedCopy(copy);
  const maNode* s = copy.FirstNode();
  const maNode* e = copy.SecondNode();
  if (copy.radius == 0) {
    WriteName(out, 0, Name::kLine);
    WriteText(out, 8, "0");
    WriteReal(out, 10, Out(s->x, unit));
    WriteReal(out, 20, Out(s->y, unit));
    WriteReal(out, 30, 0.0);
    WriteReal(out, 11, Out(e->x, unit));
    WriteReal(out, 21, Out(e->y, unit));
    WriteReal(out, 31, 0.0);
    return;
  }
  WriteName(out, 0, Name::kArc);
  WriteText(out, 8, "0");
  WriteReal(out, 10, Out(copy.cx, unit));
  WriteReal(out, 20, Out(copy.cy, unit));
  WriteReal(out, 30, 0.0);
  WriteReal(out, 40, Out(copy.radius, unit));
  // A DXF arc runs counter-clockwise from group 50 to group 51, as an arc edge does from its first
  // node to its second. Around (0, 0), an arc from (1, 0) to (0, 1) gives 0 and 90.
  WriteReal(out, 50, DirectionDegrees(copy.cx, copy.cy, s->x, s->y));
  WriteReal(out, 51, DirectionDegrees(copy.cx, copy.cy, e->x, e->y));
}

}  // namespace

std::string DxfTextOf(CModelDocImpl& doc, bool allObjects, const SelectionContext& context) {
  const double unit = doc.UnitFactor();
  std::string out;
  // The extent covers the whole model even when just the selection is written.
  WriteHeader(out, ComputeModelExtent(doc), unit);

  // The border edges of the selected areas (outer loop and holes) go with the selection.
  std::unordered_set<const maEdge*> borders;
  if (!allObjects) {
    CMaAreaPool::Cursor ac;
    for (maArea* a = ac.First(doc.GetAreaPool()); a; a = ac.Next()) {
      if (!a->IsOuter() || a->IsPoint() || !IsSelectedIn(*a, context)) continue;
      maArea* loop = a;
      // Follows next from the outer loop through the holes until it ends or returns to the area;
      // the step limit stops a list that does neither.
      for (int steps = 0; loop && steps < kMaxWalkSteps; ++steps) {
        ForEachLoopTip(loop->StartTip(), [&](maTip* t) {
          if (t->edge) borders.insert(t->edge);
          return true;
        });
        loop = loop->next;
        if (loop == a) break;
      }
    }
  }
  // An edge whose start node was removed is written as part of the chain through it.
  std::vector<const maNode*> extraNodes;
  CMaEdgePool::Cursor ec;
  for (maEdge* e = ec.First(doc.GetEdgePool()); e; e = ec.Next()) {
    if (e->IsHidden() || !e->FirstNode() || e->FirstNode()->IsHidden()) continue;
    if (!allObjects && !IsSelectedIn(*e, context) && !borders.count(e)) continue;
    WriteEdge(out, *e, unit);
    // The ends come from the resolved copy, so the points match the ends WriteEdge wrote. Repeats
    // do no harm: the node pool is walked once, so a node shared by several edges gives one point.
    if (!allObjects) {
      maEdge copy;
      e->ResolvedCopy(copy);
      extraNodes.push_back(copy.FirstNode());
      extraNodes.push_back(copy.SecondNode());
    }
  }
  CMaNodePool::Cursor nc;
  for (maNode* n = nc.First(doc.GetNodePool()); n; n = nc.Next()) {
    if (n->IsHidden()) continue;
    const bool wanted = allObjects || IsSelectedIn(*n, context) ||
                        std::find(extraNodes.begin(), extraNodes.end(), n) != extraNodes.end();
    if (!wanted) continue;
    WriteName(out, 0, Name::kPoint);
    WriteText(out, 8, "0");
    WriteReal(out, 10, Out(n->x, unit));
    WriteReal(out, 20, Out(n->y, unit));
  }
  WriteName(out, 0, Name::kEndSec);
  WriteName(out, 0, Name::kEof);
  return out;
}

DxfExportResult ExportDxfFile(CModelDocImpl& doc, const std::filesystem::path& path, bool allObjects,
                              const SelectionContext& context) {
  DxfExportResult result;
  const std::string text = DxfTextOf(doc, allObjects, context);
  const std::string why = kv::base::WriteFileAtomically(
      path, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  if (why.empty()) {
    result.written = true;
    return result;
  }
  result.message = ExchangeMessage(kv::res::kelvane::IDS_DXF_EXPORT_FAILED, path.filename().string(), why);
  // Outside a view no box appears, and the caller learns of the failure from the result alone.
  if (context.isView)
    kv::base::MessageBoxRes(kv::res::kelvane::IDS_DXF_EXPORT_FAILED, kv::base::Buttons::Ok, kv::base::Icon::Warning,
                            {path.filename().string(), why});
  return result;
}

}  // namespace ModelSpace
