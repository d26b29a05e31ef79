/*
 * Turns a layout into byte positions by walking vertices, then edges, then blocks with one running
 * counter, in the same order in which the final record's entities are written. Nothing is read
 * from a file; a change of order there has to be repeated here, or later offsets point at other
 * values.
 */
#include "results/results_offsets.h"

#include "results/results_records.h"

namespace kv::post {

GeneralRecordOffsets::GeneralRecordOffsets(const ResultsLayout& layout) {
  const ResultsMesh& m = layout.Mesh();
  U.assign(layout.NodeCount(), kNone);
  X.assign(layout.NodeCount(), kNone);
  V.assign(layout.VectorCount(), kNone);
  W.assign(layout.VectorCount(), kNone);
  Q.assign(m.blocks.size(), kNone);
  const bool w = layout.HasW();
  std::uint32_t at = 0;
  // Returns the current offset and then moves past the value: from 0, take(4) gives 0 and the next
  // take(8) gives 4.
  auto take = [&](std::uint32_t bytes) {
    const std::uint32_t here = at;
    at += bytes;
    return here;
  };
  for (std::size_t v = 0; v < m.vertices.size(); ++v) {
    if (!layout.VertexInUse(v)) continue;
    U[v] = take(4);
    const std::size_t base = layout.VertexVectorBase(v);
    for (int s = 0; s < layout.SectorCount(v); ++s) {
      V[base + static_cast<std::size_t>(s)] = take(8);
      if (w) W[base + static_cast<std::size_t>(s)] = take(8);
    }
    if (layout.HasX()) X[v] = take(4);
  }
  for (std::size_t e = 0; e < m.edges.size(); ++e) {
    if (!layout.EdgeInUse(e)) continue;
    const bool x = layout.EdgeHasX(e), two = layout.IsInterface(e);
    const std::size_t base = layout.EdgeNodeBase(e), vb = layout.EdgeVectorBase(e);
    for (std::size_t k = 0; k < static_cast<std::size_t>(m.edges[e].InnerNodes()); ++k) {
      U[base + k] = take(4);
      V[vb + 2 * k] = take(8);
      // Without an interface no second vector is stored, so both slots share one offset and the
      // counter moves by 8 bytes, not 16.
      V[vb + 2 * k + 1] = two ? take(8) : V[vb + 2 * k];
      if (x) X[base + k] = take(4);
      if (w) {
        W[vb + 2 * k] = take(8);
        W[vb + 2 * k + 1] = two ? take(8) : W[vb + 2 * k];
      }
    }
  }
  for (std::size_t b = 0; b < m.blocks.size(); ++b) {
    if (!layout.BlockInUse(b)) continue;
    if (layout.BlockHasQ(b)) Q[b] = take(4);
    const bool x = layout.BlockHasX(b);
    const std::size_t base = layout.BlockNodeBase(b), vb = layout.BlockVectorBase(b);
    for (std::size_t k = 0; k < static_cast<std::size_t>(m.blocks[b].innerCount); ++k) {
      U[base + k] = take(4);
      V[vb + k] = take(8);
      if (x) X[base + k] = take(4);
      if (w) W[vb + k] = take(8);
    }
  }
  entityBytes = at;
}

// The 4 is the count itself. Three elements take 4 + 3 x 16 = 52 bytes for AC magnetics and 28 for
// another kind; a negative count is taken as zero.
std::uint64_t CircuitSectionBytes(int kind, std::int32_t elements) {
  return 4 + static_cast<std::uint64_t>(elements < 0 ? 0 : elements) * CircuitElementBytes(kind);
}

}  // namespace kv::post
