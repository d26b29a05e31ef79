#pragma once
// The marks a stress contour leaves on the results model, for the painting and the region
// integrals: the model edges the contour follows, the blocks its closed branches enclose or
// cross, and the vertices at the ends of its edge parts. Computed into arrays of their own, so
// the document stays read-only while a view or an integral asks.

#include <cstdint>
#include <vector>

#include "post/stressdoc/stress_document.h"
#include "post/values/contour.h"

namespace kv::post::values {

namespace ContourMark {
/// Block marks: picked (the blocks other than the exterior's when it is picked), in or touched
/// by the contour's region, crossed by a drawn part. Edge mark: on the contour. Vertex mark: at
/// an end of an edge part.
inline constexpr std::uint16_t kPicked = 0x20, kInside = 0x40, kCrossed = 0x80;
inline constexpr std::uint16_t kOnContour = 0x80;
inline constexpr std::uint8_t kEdgePartEnd = 0x1;
}  // namespace ContourMark

struct ContourMarks {
  std::vector<std::uint16_t> block;  ///< per model block
  std::vector<std::uint16_t> edge;   ///< per model edge
  std::vector<std::uint8_t> vertex;  ///< per model vertex
};

/// The edges of every part that follows a model edge, marked on the contour.
std::vector<std::uint16_t> MarkContourEdges(const ResultsMesh& mesh, const Contour& contour);

/// Walks the branches in order up to the first open one. A closed branch with drawn parts marks
/// every meshed block a drawn part passes through as inside and crossed, and the block on the
/// left of each edge part as inside; a closed branch of edges only with a positive area marks
/// the blocks it encloses as inside (reached from the blocks on the left of its parts without
/// crossing an edge of the contour); a branch of no positive area marks nothing. When block is
/// the document's exterior record every other block with a boundary is marked picked, except
/// the exterior's own boundary record (a block the exterior contains).
ContourMarks MarkContourCrossings(const DavuZaduzStress::ShowDoc& doc, const Contour& contour, int block = -1);

}  // namespace kv::post::values
