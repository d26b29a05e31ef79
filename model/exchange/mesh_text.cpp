/*
 * Writes the meshed model as lines of text: a header of counts, then nodes, triangles, labels,
 * segments and labelled vertices. Marking decides which nodes, edges and areas take part; one
 * running count then numbers the nodes in the order their lines are written, from 0. Triangles and
 * segments refer to those numbers, so every node pass must be finished before them. The numbers
 * live in tables by pool index for model nodes and edges, and in the tags of the mesh nodes. The
 * text is built whole in memory and then written in one step.
 */
#include "model/exchange/mesh_text.h"

#include <algorithm>
#include <cstdio>
#include <span>
#include <unordered_set>
#include <vector>

#include "model/document/selection_state.h"
#include "model/exchange/exchange_messages.h"
#include "model/file/model_file.h"
#include "model/records/walks.h"
#include "model/records/area_cache.h"
#include "platform/base/io/atomic_file.h"
#include "platform/base/res/message_box.h"
#include "res/kelvane.h"

namespace ModelSpace {

namespace {

// Coordinates go through %14.5g, which keeps five significant digits: 1234.567 becomes 1234.6. The
// longest line, the header, stays near 100 characters even with the widest integers, so the buffer
// does not cut it; a longer format would be truncated silently.
void Line(std::string& out, const char* format, auto... values) {
  char buffer[160];
  std::snprintf(buffer, sizeof buffer, format, values...);
  out += buffer;
  out += "\r\n";
}

int LabelOf(const maArea* a) { return a ? a->label : -1; }

/// What goes into the file, by pool index of nodes and edges, and the exported areas.
struct ExportMarks {
  std::vector<char> nodes, edges;
  std::unordered_set<const maArea*> areas;
};

// Gathers edges first and nodes last, because the ends of every marked edge must be marked as
// well. The slot counts must exceed the highest pool index in use, since the marks are indexed
// without a check.
ExportMarks MarkForExport(CModelDocImpl& doc, bool all, const SelectionContext& context, int nodeSlots, int edgeSlots) {
  ExportMarks m;
  m.nodes.assign(static_cast<std::size_t>(nodeSlots), all ? 1 : 0);
  m.edges.assign(static_cast<std::size_t>(edgeSlots), all ? 1 : 0);
  CMaAreaPool::Cursor ac;
  for (maArea* a = ac.First(doc.GetAreaPool()); a; a = ac.Next())
    if (all || (a->start && IsSelectedIn(*OuterLoop(a), context))) m.areas.insert(a);
  if (all) return m;
  CMaNodePool& nodePool = doc.GetNodePool();
  CMaTipEdgePool& edgePool = doc.GetEdgePool();
  // A tip may lie on an inner loop of a block, so the lookup goes through the outer loop.
  auto blockOf = [&](const maTip& t) { return t.area && m.areas.count(OuterLoop(t.area)) != 0; };
  std::vector<maEdge*> chain;
  CMaEdgePool::Cursor ec;
  for (maEdge* e = ec.First(edgePool); e; e = ec.Next()) {
    // Selected edges, and the edges that bound an exported block or run inside it (its
    // loops, and the bridges and cuts its mesh was made with).
    const bool selected = !e->IsHidden() && IsSelectedIn(*e, context);
    if (selected || blockOf(e->tips[0]) || blockOf(e->tips[1])) {
      m.edges[static_cast<std::size_t>(edgePool.IndexOf(e))] = 1;
      chain.push_back(e);
    }
  }
  // A chain of edges through removed nodes goes whole.
  while (!chain.empty()) {
    // With edges A, B and C joined by two removed nodes, selecting B alone brings in A and C: each
    // removed end adds the edges of its ring, and those are followed in turn.
    maEdge* e = chain.back();
    chain.pop_back();
    for (const maNode* end : {e->FirstNode(), e->SecondNode()}) {
      if (!end || !end->IsHidden() || (end->flags & kNodeIsolated) || !end->FirstTip()) continue;
      ForEachRingTip(end->FirstTip(), [&](maTip* t) {
        if (t->edge) {
          char& mark = m.edges[static_cast<std::size_t>(edgePool.IndexOf(t->edge))];
          // The mark is set before the edge is queued, so an edge enters the chain once and the
          // loop ends even where edges form a closed ring.
          if (!mark) mark = 1, chain.push_back(t->edge);
        }
        return true;
      });
    }
  }
  CMaNodePool::Cursor nc;
  for (maNode* n = nc.First(nodePool); n; n = nc.Next())
    if (!n->IsHidden() && IsSelectedIn(*n, context)) m.nodes[static_cast<std::size_t>(nodePool.IndexOf(n))] = 1;
  for (maEdge* e = ec.First(edgePool); e; e = ec.Next())
    if (m.edges[static_cast<std::size_t>(edgePool.IndexOf(e))])
      for (const maNode* end : {e->FirstNode(), e->SecondNode()})
        if (end) m.nodes[static_cast<std::size_t>(nodePool.IndexOf(end))] = 1;
  return m;
}

}  // namespace

std::string MeshTextOf(CModelDocImpl& doc, bool allObjects, const SelectionContext& context) {
  PrepareModelForExport(doc);
  CMaNodePool& nodePool = doc.GetNodePool();
  CMaTipEdgePool& edgePool = doc.GetEdgePool();
  int nodeSlots = 0, edgeSlots = 0;
  CMaNodePool::Cursor nc;
  // Pool indices may have gaps, so the tables are sized by the highest index in use plus one, not
  // by the number of records.
  for (maNode* n = nc.First(nodePool); n; n = nc.Next()) nodeSlots = std::max(nodeSlots, nodePool.IndexOf(n) + 1);
  CMaEdgePool::Cursor ec;
  for (maEdge* e = ec.First(edgePool); e; e = ec.Next()) edgeSlots = std::max(edgeSlots, edgePool.IndexOf(e) + 1);
  // A node that no pass below numbers keeps -1.
  std::vector<int> nodeNumbers(static_cast<std::size_t>(nodeSlots), -1);
  std::vector<int> sideBases(static_cast<std::size_t>(2 * edgeSlots), 0);
  auto number = [&](const maNode* n) { return nodeNumbers[static_cast<std::size_t>(nodePool.IndexOf(n))]; };
  const ExportMarks marks = MarkForExport(doc, allObjects, context, nodeSlots, edgeSlots);
  auto nodeIn = [&](const maNode* n) { return marks.nodes[static_cast<std::size_t>(nodePool.IndexOf(n))] != 0; };
  auto edgeIn = [&](const maEdge* e) { return marks.edges[static_cast<std::size_t>(edgePool.IndexOf(e))] != 0; };

  std::string body;
  int count = 0;
  // Visible nodes on meshed edges, then removed nodes.
  std::unordered_set<const maNode*> onMeshedEdge;
  // Edges outside the selection count here too; whether a node is exported is tested separately by
  // nodeIn.
  for (maEdge* e = ec.First(edgePool); e; e = ec.Next())
    if (e->flags & kEdgeFixed) onMeshedEdge.insert(e->FirstNode()), onMeshedEdge.insert(e->SecondNode());
  std::vector<const maNode*> counted;
  for (maNode* n = nc.First(nodePool); n; n = nc.Next()) {
    if (!nodeIn(n) || n->IsHidden() || (n->flags & kNodeIsolated) || !onMeshedEdge.count(n)) continue;
    nodeNumbers[static_cast<std::size_t>(nodePool.IndexOf(n))] = count++;
    // Only these visible nodes can appear in the vertex section at the end; removed nodes get a
    // number and a line but are not listed there.
    counted.push_back(n);
    Line(body, "%14.5g%14.5g", n->x, n->y);
  }
  for (maNode* n = nc.First(nodePool); n; n = nc.Next()) {
    if (!n->IsHidden() || !nodeIn(n)) continue;
    nodeNumbers[static_cast<std::size_t>(nodePool.IndexOf(n))] = count++;
    Line(body, "%14.5g%14.5g", n->x, n->y);
  }
  // Inner nodes of meshed edges: the tip at the end node names the first, the tip at the
  // start node minus the last (its loop walk runs them backwards).
  for (maEdge* e = ec.First(edgePool); e; e = ec.Next()) {
    if (!(e->flags & kEdgeFixed) || !edgeIn(e)) continue;
    std::vector<V2D<float>> inner;
    const int n = e->CountInnerNodes();
    e->GenerateInnerNodes(&inner, n, kNoSpacing, kNoSpacing);
    const std::size_t at = 2 * static_cast<std::size_t>(edgePool.IndexOf(e));
    // With count at 10 and three inner nodes, the nodes become 10, 11 and 12, and the two bases 10
    // and 1 - 13 = -12. Without inner nodes the bases are 10 and -9, so the first lies above the
    // last, which the segment pass takes as the sign of an undivided edge.
    sideBases[at] = count;
    sideBases[at + 1] = 1 - (count + static_cast<int>(inner.size()));
    for (const V2D<float>& p : inner) {
      Line(body, "%14.5g%14.5g", p.x, p.y);
      ++count;
    }
  }
  // Interior nodes of the meshed blocks; their boundaries take the numbers above.
  std::vector<maArea*> meshed;
  CMaAreaPool::Cursor ac;
  for (maArea* a = ac.First(doc.GetAreaPool()); a; a = ac.Next())
    if (a->IsMeshed() && a->cache && a->StartTip() && marks.areas.count(a)) meshed.push_back(a);
  // Built only now because it needs the finished node numbers and side bases.
  const BoundaryExportNumbering numbering{&nodePool, &edgePool, nodeNumbers, sideBases};
  for (maArea* a : meshed) {
    miNodePool::Cursor mc;
    for (miNode* m = mc.First(a->cache->interiorNodes); m; m = mc.Next()) {
      // The tag in the area's cached mesh is overwritten by each export; the triangle pass reads
      // it back as the node's number.
      m->tag = count++;
      Line(body, "%14.5g%14.5g", m->x, m->y);
    }
    a->cache->NumberBoundaryForExport(a->StartTip(), numbering);
  }
  const int nodeCount = count;

  // Triangles: the three-sided faces of each mesh; the outside of the boundary is no face.
  int triangles = 0;
  for (maArea* a : meshed) {
    std::unordered_set<const miTip*> written;
    miEdgePool::Cursor mc;
    for (miEdge* me = mc.First(a->cache->edges); me; me = mc.Next()) {
      // Each side of a mesh edge is tried as the start of a face. Stepping to the twin's next tip
      // must lead back to the start after exactly three steps, otherwise the face is not a
      // triangle and is passed over.
      for (int side = 0; side < 2; ++side) {
        const miTip* h = &me->tips[side];
        if (written.count(h) || (h->index & 2)) continue;
        const miTip* second = h->Twin()->next;
        const miTip* third = second ? second->Twin()->next : nullptr;
        if (!second || !third || third->Twin()->next != h) continue;
        if (written.count(second) || written.count(third) || (second->index & 2) || (third->index & 2)) continue;
        // All three tips are recorded, since the same triangle is met again from its other two
        // edges and would otherwise be written up to three times.
        written.insert(h), written.insert(second), written.insert(third);
        Line(body, "%8d%8d%8d%8d", h->Origin()->tag, second->Origin()->tag, third->Origin()->tag, LabelOf(a));
        ++triangles;
      }
    }
  }

  int labels = 0;
  CLabelPool::Cursor lc;
  for (maLabel* l = lc.First(doc.GetLabelPool()); l; l = lc.Next()) {
    body += l->name;
    body += "\r\n";
    ++labels;
  }

  int segments = 0;
  for (maEdge* e = ec.First(edgePool); e; e = ec.Next()) {
    // Hidden edges are left out here, although the inner nodes of a marked, meshed one were
    // numbered and written above.
    if (!(e->flags & kEdgeFixed) || e->IsHidden() || !edgeIn(e)) continue;
    const std::size_t at = 2 * static_cast<std::size_t>(edgePool.IndexOf(e));
    const int a = number(e->FirstNode()), b = number(e->SecondNode());
    const int c = sideBases[at], l = -sideBases[at + 1];
    const int edgeLabel = e->label, endSide = LabelOf(e->tips[0].area), startSide = LabelOf(e->tips[1].area);
    auto segment = [&](int p, int q) {
      Line(body, "%8d%8d%8d%8d%8d", p, q, edgeLabel, endSide, startSide);
      ++segments;
    };
    // Bases 10 and -12 give c = 10 and l = 12, and the segments a-10, 10-11, 11-12 and 12-b. Bases
    // 10 and -9 give l = 9, so the edge is written as the single segment a-b.
    if (c > l) {
      segment(a, b);
      continue;
    }
    segment(a, c);
    for (int i = c; i < l; ++i) segment(i, i + 1);
    segment(l, b);
  }

  int vertices = 0;
  for (const maNode* n : counted)
    if (n->label != -1) {
      Line(body, "%8d%8d", number(n), static_cast<int>(n->label));
      ++vertices;
    }

  std::string out;
  // The header comes first in the file but is formatted last, when the counts are known. No
  // separators stand between the sections, so these counts alone tell where each one ends; a
  // change to a section must keep its count in step.
  Line(out, "%8d%8d%8d%8d%8d%8d%8d%8d%14.5lg", nodeCount, triangles, -1, labels, segments, vertices, -1, -1,
       doc.UnitFactor());
  return out + body;
}

MeshTextResult ExportMeshText(CModelDocImpl& doc, const std::filesystem::path& path, const SelectionContext& context,
                              bool allObjects) {
  MeshTextResult result;
  const std::string text = MeshTextOf(doc, allObjects, context);
  // An empty string means success; otherwise it holds the reason, which goes into the message.
  const std::string why = kv::base::WriteFileAtomically(
      path, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  if (why.empty()) {
    result.written = true;
    return result;
  }
  result.message = ExchangeMessage(kv::res::kelvane::IDS_DXF_EXPORT_FAILED, path.filename().string(), why);
  // The result carries the message in every context; the box is shown only in a view.
  if (context.isView)
    kv::base::MessageBoxRes(kv::res::kelvane::IDS_DXF_EXPORT_FAILED, kv::base::Buttons::Ok, kv::base::Icon::Warning,
                            {path.filename().string(), why});
  return result;
}

}  // namespace ModelSpace
