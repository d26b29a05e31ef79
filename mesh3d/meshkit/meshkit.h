#pragma once
// The meshing kit: a surface mesher (one face between given boundary loops, following a
// tessellation of the surface) and a tetrahedral mesher (one region inside given boundary
// triangles), each delivering its result into a connectivity object. One set of objects per
// face or region; calls from several threads are safe (the realisation serialises them).
//
// Contract of every generate call, checked before it reports success:
//  - every given point is a node of the result, numbered as given (ids 1 to n) and carrying
//    its association value; new nodes carry association 0;
//  - surface: every boundary segment (a loop point to the next) is a directed edge of exactly
//    one triangle, every other edge has its reversed twin, no new node on a boundary loop;
//  - volume: every given triangle is a facet of exactly one tetrahedron, every other facet is
//    shared by two tetrahedra (no Steiner point on the boundary), every tetrahedron has
//    positive volume in its vertex order;
//  - no element edge longer than twice the larger of the maximum size and the longest given
//    boundary edge.
// A broken contract or a mesher failure is a non-zero error code with a text saying what.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "mesh3d/meshkit/large_list.h"

namespace kv::meshkit {

/// The generated mesh: nodes and elements numbered from 1.
class Connect {
public:
  int nodeCount() const { return static_cast<int>(points_.size()); }
  int elementCount() const { return static_cast<int>(elements_.size()); }
  /// The association value of node i (0 for a node the mesher made).
  int nodeAssoc(int i) const { return assoc_.at(static_cast<std::size_t>(i - 1)); }
  std::array<double, 3> coords(int i) const { return points_.at(static_cast<std::size_t>(i - 1)); }
  /// The nodes of element j (three for triangles, four for tetrahedra; unused ones 0).
  std::array<int, 4> elemNode(int j) const { return elements_.at(static_cast<std::size_t>(j - 1)); }
  int nodesPerElement() const { return perElement_; }

  // Filled by the meshers.
  void clear(int perElement);
  int addNode(const std::array<double, 3>& p, int assoc);
  /// count nodes the mesher made (association 0) at once, their coordinates three by three,
  /// copied side by side; returns the number of the first.
  int addNodes(const double* coord, std::size_t count);
  /// Room for this many nodes in all, so that adding them does not move those added.
  void reserveNodes(std::size_t count);
  void addElement(const std::array<int, 4>& nodes) { elements_.push_back(nodes); }
  /// All the elements at once, in place of those added.
  void setElements(LargeList<std::array<int, 4>>&& elements) { elements_ = std::move(elements); }

  /// Of a tetrahedral mesh, what lies across face k of element j (the face opposite its node
  /// k): another element j' > 0, or -t for boundary triangle t. Empty for triangles.
  bool hasNeighbours() const { return !neighbours_.empty() && neighbours_.size() == elements_.size(); }
  const std::array<int, 4>& elemNeighbours(int j) const { return neighbours_.at(static_cast<std::size_t>(j - 1)); }
  void setNeighbours(LargeList<std::array<int, 4>>&& neighbours) { neighbours_ = std::move(neighbours); }

private:
  std::vector<std::array<double, 3>> points_;
  std::vector<int> assoc_;
  LargeList<std::array<int, 4>> elements_;
  LargeList<std::array<int, 4>> neighbours_;
  int perElement_ = 3;
};

/// Opens the mesher's library now rather than at the first mesh, so that its loading can run
/// beside other work; nothing when it is open already or linked in. A library that cannot be
/// opened fails the first mesh, as without this.
void preloadMesher();

/// Ahead of a volume stage, given the boundary triangles of all the model's faces (counted, or
/// estimated before the faces are meshed) and the number of regions: sees that the kit's volume
/// program is started for the regions likely to need it (a few at most), so that it loads while
/// the faces are meshed or the regions' boundaries gathered; endVolumeStage ends those no
/// region took.
void beginVolumeStage(std::size_t boundaryTriangles, std::size_t regions);
void endVolumeStage();

/// Error codes of the meshers; kProgramFailed: the kit's program that meshed died or gave no
/// readable answer.
enum Error : int { kOk = 0, kBadInput = 1, kMesherFailed = 2, kContractBroken = 3, kUnsupported = 4, kProgramFailed = 5 };

/// A volume mesher's answer (see gmsh_volume.h).
struct VolumeResult;

/// The kit's surface programs for one face stage (see gmsh_surface.h).
class SurfacePrograms;

/// Ahead of a face stage of the given number of kernel faces, whose meshes are expected to
/// hold about `triangles` triangles in all: the surface programs that mesh them side by side,
/// started now so that they load while the faces are prepared; null where the faces are few or
/// small enough to mesh in this process, or the program is missing. Programs an earlier stage
/// left waiting are taken first; those idle when the object goes wait a few minutes for the
/// next stage.
std::shared_ptr<SurfacePrograms> beginSurfaceStage(std::size_t faces, std::size_t triangles);

class SurfMesh {
public:
  SurfMesh(int numPoints, int numTriangles);
  /// Point id (1 to numPoints) in metres; boundary marks a point of a loop or a lone point.
  void setPoint(int id, const std::array<double, 3>& p, bool boundary);
  void setPointAssoc(int id, int assoc);
  void setPointSizing(int id, double size);
  /// A closed boundary loop: point ids in order, the last joined to the first.
  void addLoop(const std::vector<int>& ids);
  /// A lone point inside the face that must become a node.
  void addLonePoint(int id);
  /// A triangle of the surface's tessellation (point ids), id 1 to numTriangles.
  void setTri(int id, const std::array<int, 3>& points);
  void setTriNorm(int id, const std::array<std::array<double, 3>, 3>& normals);
  void setMaxSize(double h) { maxSize_ = h; }
  /// The surface as the geometry kernel's own face (an OpenCASCADE face in millimetres). With
  /// it the mesher follows the exact surface, so curved faces and seams (a point met twice in
  /// a loop) can be meshed; without it only planar faces can.
  void setKernelSurface(const void* face) { kernelFace_ = face; }
  /// Meshes the kernel's surface in one of the given programs rather than here, handing it
  /// over as the kernel's bytes (see kernel::Face::nativeShapeBytes); the mesh is the same.
  void setPrograms(SurfacePrograms* programs, std::vector<char> kernelBytes) {
    programs_ = programs;
    kernelBytes_ = std::move(kernelBytes);
  }
  /// Meshes; kOk or an error code (errorText says why). Clears the connectivity first.
  int generate(Connect& out);
  const std::string& errorText() const { return error_; }

private:
  int fail(int code, std::string text);
  int meshPlane(std::map<std::size_t, int>& idOfNode, std::vector<std::size_t>& tags, std::vector<double>& coord,
                std::vector<std::size_t>& triNodes, double hmax, std::size_t outer);
  int meshKernelSurface(std::vector<std::size_t>& tags, std::vector<double>& coord, std::vector<std::size_t>& triNodes,
                        double hmax, int algorithm);
  const void* kernelFace_ = nullptr;
  SurfacePrograms* programs_ = nullptr;
  std::vector<char> kernelBytes_;
  std::vector<std::array<double, 3>> points_;
  std::vector<char> boundary_, set_;
  std::vector<int> assoc_;
  std::vector<double> sizing_;
  std::vector<std::vector<int>> loops_;
  std::vector<int> lone_;
  std::vector<std::array<int, 3>> tris_;
  std::vector<std::array<std::array<double, 3>, 3>> normals_;
  double maxSize_ = 0;
  std::string error_;
};

class TetMesh {
public:
  TetMesh(int numNodes, int numTriangles);
  void setNode(int id, const std::array<double, 3>& p);
  void setNodeAssoc(int id, int assoc);
  /// A boundary triangle (node ids), id 1 to numTriangles.
  void setTri(int id, const std::array<int, 3>& nodes);
  void setMaxSize(double h) { maxSize_ = h; }
  /// Told the number of tetrahedra a mesher made before its answer is read in and checked (on
  /// a thread of its own, beside the reading and checking), so that room for them can be made
  /// meanwhile; over before generate returns or tells again, an exception it throws thrown by
  /// generate. Told again when another mesher runs after the first failed, and not always
  /// told: the count of the result is the one in Connect.
  void setCountNotice(std::function<void(std::size_t tetrahedra)> notice) { notice_ = std::move(notice); }
  /// Told the result's nodes once they are in Connect, before its tetrahedra are checked and
  /// paired (on a thread of its own, beside that), so that the caller can make its own nodes
  /// meanwhile; Connect's nodes stay as they are until it returns. Over before generate
  /// returns or tells again, an exception it throws thrown by generate. Told again when
  /// another mesher runs after the first failed: the last telling is the result's.
  void setNodesNotice(std::function<void(const Connect& result)> notice) { nodesNotice_ = std::move(notice); }
  int generate(Connect& out);
  const std::string& errorText() const { return error_; }
  /// Changes each mesher's answer before it is read back and checked: how the checks are
  /// shown to refuse an answer that breaks the contract.
  void setAnswerChange(std::function<void(VolumeResult& answer)> change) { answerChange_ = std::move(change); }

private:
  int fail(int code, std::string text);
  /// Pairs the tetrahedra's facets with each other and with the boundary triangles (each
  /// facet with exactly one); across gets what lies across each face, as Connect keeps it.
  int pairFacets(const LargeList<std::array<int, 4>>& tets, LargeList<std::array<int, 4>>& across, std::size_t nodeCount);
  std::vector<std::array<double, 3>> nodes_;
  std::vector<int> assoc_;
  std::vector<char> set_;
  std::vector<std::array<int, 3>> tris_;
  double maxSize_ = 0;
  std::function<void(std::size_t)> notice_;
  std::function<void(const Connect&)> nodesNotice_;
  std::function<void(VolumeResult&)> answerChange_;
  std::string error_;
};

}  // namespace kv::meshkit
