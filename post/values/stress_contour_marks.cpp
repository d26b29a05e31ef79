/*
 * Turns a contour into flag arrays sized to the mesh, one each for blocks, edges and vertices.
 * Edges are marked first, because the flood that finds enclosed blocks treats marked edges as
 * walls. A closed branch with drawn parts is then traced through the mesh, while one of edges with
 * positive area is flooded from its left side. Flags are combined with OR, so several branches may
 * mark the same item.
 */
#include "post/values/stress_contour_marks.h"

#include "post/values/stress_tracer.h"

namespace kv::post::values {

namespace {
// A negative value would wrap to a huge index, so callers test the sign first.
std::size_t Index(int i) { return static_cast<std::size_t>(i); }
}  // namespace

std::vector<std::uint16_t> MarkContourEdges(const ResultsMesh& mesh, const Contour& contour) {
  std::vector<std::uint16_t> marks(mesh.edges.size(), 0);
  // The edge number is edgeEnd without its lowest bit: ends 6 and 7 both mark edge 3, whichever
  // way the part runs along it.
  for (const Branch& b : contour.Branches())
    for (const LinePart& p : b.parts)
      if (!p.IsDrawn() && p.edgeEnd >= 0 && Index(p.edgeEnd >> 1) < marks.size())
        marks[Index(p.edgeEnd >> 1)] |= ContourMark::kOnContour;
  return marks;
}

ContourMarks MarkContourCrossings(const DavuZaduzStress::ShowDoc& doc, const Contour& contour, int block) {
  const kv::post::hs::ResultsModel& model = doc.Model();
  const ResultsMesh& m = model.Mesh();
  ContourMarks marks;
  marks.block.assign(m.blocks.size(), 0);
  marks.edge = MarkContourEdges(m, contour);
  marks.vertex.assign(m.vertices.size(), 0);
  auto validBlock = [&](int b) { return b >= 0 && Index(b) < m.blocks.size(); };

  for (const Branch& br : contour.Branches()) {
    // Marks left by earlier closed branches stay; later branches are ignored even if they are
    // closed.
    if (!br.Closed()) break;
    if (br.flags & BranchFlags::kHasDrawn) {
      for (const LinePart& p : br.parts) {
        if (p.IsDrawn()) {
          StressContourTracer walk(doc, p, 0);
          while (walk.Begin())
            if (const int b = walk.CurrentBlock(); validBlock(b) && model.Active(Index(b)))
              marks.block[Index(b)] |= ContourMark::kInside | ContourMark::kCrossed;
        } else if (p.edgeEnd >= 0 && Index(p.edgeEnd >> 1) < m.edges.size()) {
          for (int v : {m.Origin(p.edgeEnd), m.FarVertex(p.edgeEnd)})
            if (v >= 0 && Index(v) < marks.vertex.size()) marks.vertex[Index(v)] |= ContourMark::kEdgePartEnd;
          if (const int left = m.Face(p.edgeEnd); validBlock(left)) marks.block[Index(left)] |= ContourMark::kInside;
        }
      }
    } else if (br.area > 0) {
      // Flood from the blocks on the left of the parts, across edges that are not on the contour.
      std::vector<int> stack;
      std::vector<char> seen(m.blocks.size(), 0);
      for (const LinePart& p : br.parts) {
        if (p.edgeEnd < 0 || Index(p.edgeEnd >> 1) >= m.edges.size()) continue;
        for (int v : {m.Origin(p.edgeEnd), m.FarVertex(p.edgeEnd)})
          if (v >= 0 && Index(v) < marks.vertex.size()) marks.vertex[Index(v)] |= ContourMark::kEdgePartEnd;
        // Blocks are flagged as seen when pushed, not when popped, so two parts with the same left
        // block seed it once.
        if (const int left = m.Face(p.edgeEnd); validBlock(left) && !seen[Index(left)]) {
          seen[Index(left)] = 1;
          stack.push_back(left);
        }
      }
      std::vector<std::vector<int>> across(m.blocks.size());
      for (std::size_t e = 0; e < m.edges.size(); ++e) {
        const int a = m.edges[e].face[0], c = m.edges[e].face[1];
        // The walls are the edges of the whole contour, not just of this branch, so the flood also
        // stops at the edge parts of an inner branch.
        if ((marks.edge[e] & ContourMark::kOnContour) || !validBlock(a) || !validBlock(c) || a == c) continue;
        across[Index(a)].push_back(c);
        across[Index(c)].push_back(a);
      }
      while (!stack.empty()) {
        const int b = stack.back();
        stack.pop_back();
        marks.block[Index(b)] |= ContourMark::kInside;
        for (int n : across[Index(b)])
          if (!seen[Index(n)]) {
            seen[Index(n)] = 1;
            stack.push_back(n);
          }
      }
    }
  }

  // With the default block of -1 nothing is picked.
  if (block >= 0 && block == model.OuterBlock())
    for (std::size_t b = 0; b < m.blocks.size(); ++b)
      if (static_cast<int>(b) != block && m.blocks[b].start >= 0 && m.blocks[b].container != block)
        marks.block[b] |= ContourMark::kPicked;
  return marks;
}

}  // namespace kv::post::values
