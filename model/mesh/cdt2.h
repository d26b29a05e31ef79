#pragma once
// The constrained Delaunay triangulation under the block mesher. Included only by the block
// mesher and its tests; everyone else uses block_triangulator.h.

#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Constrained_triangulation_face_base_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_data_structure_2.h>
#include <CGAL/Triangulation_vertex_base_2.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <vector>

#include "model/mesh/block_triangulator.h"

namespace ModelSpace {
namespace cdt2_detail {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;

template <class Gt, class Vb = CGAL::Triangulation_vertex_base_2<Gt>>
class VertexBase : public Vb {
public:
  template <class Tds2>
  struct Rebind_TDS {
    using Vb2 = typename Vb::template Rebind_TDS<Tds2>::Other;
    using Other = VertexBase<Gt, Vb2>;
  };
  using Vb::Vb;

  double size = 0;          ///< squared target length, m^2
  /// Number of the vertex: boundary points keep their point numbers, points made by
  /// refinement follow in the order they were made (also their number in the extracted mesh).
  std::uint32_t id = 0;
  std::int32_t pointNumber = -1;  ///< number of the boundary point; -1 for a point made by refinement
};

// Refinement visits faces all over the block and is bound by memory: a face is the library's
// constrained face (corners, neighbours, constrained flags) and our two numbers, 64 bytes on a
// cache line of its own, so every face read is one line. The library's mesher fields (blinding
// constraints, domain flag, time stamp) are used by nothing here and are left out.
template <class Gt, class Fb = CGAL::Constrained_triangulation_face_base_2<Gt>>
class alignas(64) FaceBase : public Fb {
public:
  template <class Tds2>
  struct Rebind_TDS {
    using Fb2 = typename Fb::template Rebind_TDS<Tds2>::Other;
    using Other = FaceBase<Gt, Fb2>;
  };
  using Fb::Fb;

  std::int32_t regionMark = 0;   ///< 0 inside the block, -1 outside it (or in a hole)
  std::int32_t faceNumber = -1;  ///< number of an inside face while the mesh is extracted
};

/// Memory for the triangulation's vertex and face storage. Refinement reads records all over
/// the block, and with small pages nearly every such read also misses the address translation
/// caches: requests of 64 KiB and more are carved from chunks of 32 MiB that the kernel is
/// asked to back with huge pages (a hint; without them the chunks are plain memory). A chunk
/// is returned when the last request carved from it is released. Thread-safe.
void* ArenaAllocate(std::size_t bytes, std::size_t alignment);
void ArenaRelease(void* p, std::size_t bytes, std::size_t alignment) noexcept;
/// Chunks mapped now.
std::size_t ArenaChunkCount();

template <class T>
struct ArenaAllocator {
  using value_type = T;
  ArenaAllocator() = default;
  template <class U>
  ArenaAllocator(const ArenaAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n > std::size_t(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(ArenaAllocate(n * sizeof(T), alignof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { ArenaRelease(p, n * sizeof(T), alignof(T)); }
  friend bool operator==(const ArenaAllocator&, const ArenaAllocator&) noexcept { return true; }
};

}  // namespace cdt2_detail
}  // namespace ModelSpace

// The library keeps vertices and faces in containers with the standard allocator of the
// record type; for our own record types that allocator is the arena's.
template <class Gt, class Vb>
class std::allocator<ModelSpace::cdt2_detail::VertexBase<Gt, Vb>>
    : public ModelSpace::cdt2_detail::ArenaAllocator<ModelSpace::cdt2_detail::VertexBase<Gt, Vb>> {
public:
  allocator() = default;
  template <class U>
  allocator(const allocator<U>&) noexcept {}
};
template <class Gt, class Fb>
class std::allocator<ModelSpace::cdt2_detail::FaceBase<Gt, Fb>>
    : public ModelSpace::cdt2_detail::ArenaAllocator<ModelSpace::cdt2_detail::FaceBase<Gt, Fb>> {
public:
  allocator() = default;
  template <class U>
  allocator(const allocator<U>&) noexcept {}
};

namespace ModelSpace {
namespace cdt2_detail {

using Tds = CGAL::Triangulation_data_structure_2<VertexBase<Kernel>, FaceBase<Kernel>>;
using Base = CGAL::Constrained_Delaunay_triangulation_2<Kernel, Tds>;

}  // namespace cdt2_detail

/// Constrained Delaunay triangulation of a block boundary with size refinement. Lives on the
/// stack of one meshing call.
class CDT2 : public cdt2_detail::Base {
public:
  using Base = cdt2_detail::Base;

  /// Inserts the rings' points (in spatial order, each located from the one before) and then
  /// their segments.
  /// Throws BlockMeshError for crossing, touching or repeated boundary points.
  CDT2(std::span<const BlockPoint> points, std::span<const int> ringSizes);
  ~CDT2() override;

  /// Squared target length of every boundary point from its boundary segments.
  void AssignVertexSizes();
  /// Marks faces by nesting: reached from outside across an even number of boundary segments
  /// -1, odd 0.
  void MarkRegions();
  /// Breadth-first flood from start over sides that are not constrained; faces met across a
  /// constrained side that carry no mark yet are appended to border.
  void MarkRegion(Face_handle start, int mark, std::vector<Face_handle>& border);
  /// Splits the worst interior edge until none has a ratio above 4.
  void RefineBySize();
  /// Splits the side i of f at the point dividing it in the ratio of the ends' target
  /// lengths; returns the new vertex, or null when the point fell on an existing vertex or
  /// neither end has a target.
  Vertex_handle SplitWorstEdge(Face_handle f, int i);
  /// The triangles inside the block as a mesh numbered as BlockMesh describes.
  BlockMesh Extract();

  /// Ring successor of every boundary point.
  const std::vector<std::int32_t>& NextPoint() const noexcept { return next_; }
  /// Every vertex by creation number.
  const std::vector<Vertex_handle>& Vertices() const noexcept { return vertices_; }
  /// (L^2)^2 / (sa * sb) of a side; 0 for an end without size.
  static double Ratio(Vertex_handle a, Vertex_handle b);

private:
  /// The side joining a and b as (face, index), in two dimensions; false when there is none.
  bool FindSide(Vertex_handle a, Vertex_handle b, Face_handle& f, int& i) const;
  Vertex_handle AddVertex(const Point& p, Face_handle hint, std::int32_t point);
  /// The data structure's insertion and our own flips restoring the Delaunay property, as the
  /// library's insertion would make them.
  Vertex_handle InsertAndFlip(const Point& p, Locate_type lt, Face_handle loc, int li);
  void FlipAround(Vertex_handle v);
  bool Flippable(Face_handle f, int i) const;
  void FlipSide(Face_handle f, int i);
  void PropagatingFlip(Face_handle f, int i, int depth);
  /// Where p lies, looked for first in f and across its side i (where a split point of that
  /// side falls), then by a walk from f.
  Face_handle LocateNear(const Point& p, Face_handle f, int i, Locate_type& lt, int& li) const;
  void CheckBoundary() const;

  std::vector<std::int32_t> next_;
  std::vector<Vertex_handle> vertices_;
  std::int32_t boundaryCount_ = 0;
  std::vector<std::int32_t> ringStarts_;  ///< first point of every ring
  std::int64_t insideFaces_ = -1;         ///< faces inside the block once marked; -1 unknown
  bool extracted_ = false;                ///< faces carry numbers of an extraction
};

}  // namespace ModelSpace
