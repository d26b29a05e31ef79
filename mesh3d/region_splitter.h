#pragma once
// The parts of a bisected region mesh: every connected piece of one side copied into a
// tetrahedral mesh of its own, closed by outer cells around one outer vertex per shell.

#include "mesh3d/region_bisection.h"

#include <memory>
#include <vector>

namespace kv::mesh3d {

class RegionSplitter {
public:
  using Cell = geom3d::Tds3::Cell_handle;
  using Vertex = geom3d::Tds3::Vertex_handle;

  struct Part {
    std::unique_ptr<geom3d::Triangulation<3>> mesh;
    std::int32_t side = 0;
    /// By the part's cell index: the region cell it copies; null for the outer cells that
    /// close a face towards the other side.
    std::vector<Cell> source;
  };

  /// The region mesh and its final cell sides; both must outlive the splitter.
  RegionSplitter(geom3d::Triangulation<3>& region, const RegionBisection& bisection);

  /// Copies every connected piece of each side, in the order of their first cells in the
  /// region's cell order. Throws std::logic_error when a part's boundary is not a manifold.
  void extractParts();

  const std::vector<Part>& parts() const { return parts_; }
  /// The part holding the copy of a region cell; -1 before extraction.
  std::int32_t partOf(Cell regionCell) const { return records_.at(static_cast<std::size_t>(regionCell->index)).part; }

private:
  struct Record {
    std::int32_t side = 0;
    std::int32_t part = -1;
    Cell copy;
  };
  void extractPart(Cell seed);
  Cell copyCell(Cell from, Part& part, std::vector<Vertex>& vertexMap);
  void closePart(Part& part);
  Cell newCell(Part& part, Cell source);

  geom3d::Triangulation<3>* region_;
  std::vector<Record> records_;
  std::vector<Part> parts_;
};

}  // namespace kv::mesh3d
