#pragma once
// The parts of a bisected region mesh: every connected piece of one side copied into a
// tetrahedral mesh of its own, closed by outer cells around one outer vertex per shell, and
// the interfaces where a minus part meets a plus part, each a triangle mesh of its own.

#include "mesh3d/region_bisection.h"
#include "platform/base/services/unset_allocator.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace kv::mesh3d {

using base::UnsetVector;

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
    /// By the part's cell index: the interface triangle an outer cell closes (null until
    /// its interface is built, and for the outer cells on the region's own boundary).
    std::vector<geom3d::Tds2::Face_handle> faces;
  };

  /// A patch of faces between one minus part and one plus part. Its triangles face the plus
  /// part; a triangle's cells are the plus part's outer cell (orientation -1) and the minus
  /// part's (+1). Each boundary loop is closed by outer faces around one outer vertex.
  struct Interface {
    std::int32_t minus = -1, plus = -1;
    std::unique_ptr<geom3d::Triangulation<2>> surface;
  };

  /// The region mesh, which must outlive the splitter, and its final cell sides, read here
  /// only.
  RegionSplitter(geom3d::Triangulation<3>& region, const RegionBisection& bisection);
  /// The region mesh alone, before its sides are known: the flat copies of its cells' links
  /// that the walks read are gathered here, so this may run while the region is bisected.
  /// takeSides follows with the bisection's final sides.
  explicit RegionSplitter(geom3d::Triangulation<3>& region);
  /// The final cell sides, read here only, after the constructor from the mesh alone; the
  /// bisection may go once this returns.
  void takeSides(const RegionBisection& bisection);

  /// Copies every connected piece of each side, in the order of their first cells in the
  /// region's cell order, then builds every interface once, from its minus part. Throws
  /// std::logic_error when a part's or an interface's boundary is not a manifold.
  void extractParts();
  /// Frees the parts' interface triangles by cell (Part::faces), read by the extraction alone,
  /// for a splitter kept until its parts are written.
  void releaseFaceLinks();
  /// The first step of extractParts, the flat copies of the region cells' links that the
  /// walks read and their sides; done once, by extractParts when not before.
  void gatherLinks();

  const std::vector<Part>& parts() const { return parts_; }
  const std::vector<Interface>& interfaces() const { return interfaces_; }
  geom3d::Triangulation<3>& region() const { return *region_; }
  /// The copy of a region cell in its part; null before extraction.
  Cell copyOf(Cell regionCell) const { return Cell(records_.at(static_cast<std::size_t>(regionCell->index)).copy); }
  /// Gives every boundary loop of a surface mesh (outer faces with vertex 2 unset, neighbour
  /// 2 set) one outer vertex, linking the outer faces of each loop in order; throws
  /// std::logic_error when a loop does not close.
  static void closeSurface(geom3d::Triangulation<2>& surface);
  /// The region's outer cells (each has its copy in a part after extraction).
  std::size_t outerCellCount() const { return outerCells_; }
  /// The part holding the copy of a region cell; -1 before extraction.
  std::int32_t partOf(Cell regionCell) const { return records_.at(static_cast<std::size_t>(regionCell->index)).part; }

private:
  /// Left unset when made: fillRecords sets every field side by side (side 0, part -1 and
  /// no copy but what it reads).
  struct Record {
    std::int32_t side;
    std::int32_t part;
    geom3d::Tds3::Cell* copy;
  };
  // The steps run side by side in isolation, as the bisection's (a thread waiting inside one
  // takes only its work).
  void fillRecords(const RegionBisection& bisection);
  /// Gathers the side-free links walking the storage in order: true when every cell sits at
  /// its index there (else nothing is to be read from what it gathered).
  bool gatherInPlace();
  void extractAll();
  void gatherLinksHere();
  /// The links' side-free half (neighbours' indices, finite flags), then their sides.
  void gatherCellLinks();
  void markSides();
  /// Lists a part's cells (made), in the order a walk from the seed first reaches them.
  void walkPart(std::uint32_t seed, std::size_t index, std::vector<std::uint32_t>& made);
  /// Makes the listed cells with their records, vertices and links, and closes the part;
  /// frees made.
  void finishPart(std::size_t index, std::vector<std::uint32_t>& made);
  void closePart(Part& part);
  void buildInterface(std::int32_t minusPart, Cell outerCell);
  geom3d::Tds2::Face_handle makeInterfaceFace(Interface& in, std::vector<geom3d::Tds2::Vertex_handle>& vertexMap,
                                              Cell h);

  geom3d::Triangulation<3>* region_;
  std::size_t outerCells_ = 0;
  UnsetVector<Record> records_;
  /// True when every region cell sits at its index in the region's cell storage (made in
  /// index order, none removed): a cell is then found from its index without a table.
  bool byPosition_ = false;
  /// By region cell index, during the extraction: the cell (when not found by position); until
  /// the walks end, the indices of its four neighbours, its side, whether it is finite and
  /// whether a walk has reached it.
  struct Flat {
    std::vector<Cell> cells;
    UnsetVector<std::array<std::uint32_t, 4>> across;
    UnsetVector<std::int8_t> side;
    UnsetVector<std::uint8_t> finite;
    UnsetVector<std::uint8_t> reached;
  };
  Flat flat_;
  /// Whether the side-free links are gathered, and whether their sides are marked.
  bool linked_ = false, marked_ = false;
  /// Whether the positions and the side-free links were read before the sides.
  bool readAhead_ = false;
  Cell regionCell(std::uint32_t j) const;
  std::vector<Part> parts_;
  std::vector<Interface> interfaces_;
};

}  // namespace kv::mesh3d
