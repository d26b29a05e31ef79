#pragma once
// The model's mesh as the results files walk it: vertices, edges with their inner mesh nodes,
// blocks with their inner nodes and mesh links, and the model's label table, in model-file
// order, read straight from a model file. Edge end r of edge r / 2 is end 0 (leaving the
// edge's start vertex, the edge's first side as its face) or end 1 (leaving the end vertex,
// second side). Every index read from the file is checked, every ring and loop walk is bounded,
// so a damaged model file is refused with its path instead of being walked out of bounds; as
// the model document's reader does, a number outside the model's range refuses the file.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/file/model_file_records.h"
#include "platform/base/io/file.h"

namespace kv::post {

struct MeshVertex {
  float x = 0, y = 0;          ///< metres
  float spacing = 0;           ///< model spacing, metres
  std::int32_t firstEnd = -1;  ///< first edge end of its ring, or -1
  std::int32_t label = -1;
  std::uint16_t fileFlags = 0;
};

struct MeshEdge {
  std::uint16_t fileFlags = 0;
  float radius = 0;            ///< 0: straight
  float cx = 0, cy = 0;        ///< arc centre
  std::int32_t innerCount = -1;  ///< inner mesh nodes; -1 when the edge has no mesh record
  std::int32_t label = -1;
  std::int32_t next[2] = {-1, -1};    ///< next edge end around the vertex each end leaves
  std::int32_t vertex[2] = {-1, -1};  ///< the vertex end 0 leaves (start), end 1 leaves (end)
  std::int32_t face[2] = {-1, -1};    ///< block on the first and the second side, or -1
  std::vector<float> inner;    ///< x, y of each inner node, from the start vertex on

  int InnerNodes() const { return innerCount > 0 ? innerCount : 0; }
  bool IsStraight() const { return radius == 0; }
};

struct MeshBlock {
  std::uint16_t fileFlags = 0;
  std::int32_t innerCount = 0;     ///< inner mesh nodes (0 when not meshed)
  std::int32_t linkCount = 0;      ///< mesh links (0 when not meshed)
  std::int32_t boundaryCount = 0;  ///< boundary mesh nodes (0 when not meshed)
  std::int32_t container = -1;
  std::int32_t start = -1;         ///< first boundary edge end, or -1
  std::int32_t label = -1;
  bool meshed = false;
  std::vector<std::int16_t> linkNext;  ///< per half-link 2k + side: next half-link around its origin
  std::vector<float> inner;            ///< x, y of each inner node
  std::vector<std::int16_t> innerHalf; ///< a half-link leaving each inner node
};

struct MeshLabel {
  std::uint16_t kinds = 0;  ///< 0x1 block, 0x2 edge, 0x4 vertex
  std::string name;         ///< at most 16 characters
};

class ResultsMesh {
public:
  /// Reads the whole model file from offset 0. A short file raises FileException endOfFile,
  /// a wrong signature or damaged records ArchiveException badIndex, both with the path.
  static ResultsMesh Load(kv::base::File& file);
  static ResultsMesh Load(const std::string& path);

  ResultsMesh() = default;
  ResultsMesh(const ResultsMesh&) = default;
  ResultsMesh(ResultsMesh&&) noexcept = default;
  ResultsMesh& operator=(const ResultsMesh&) = default;
  ResultsMesh& operator=(ResultsMesh&&) noexcept = default;
  /// A fine mesh holds tens of thousands of small arrays: they are released in parallel.
  ~ResultsMesh();

  ModelSpace::ModelFileHeader header;
  std::vector<MeshVertex> vertices;
  std::vector<MeshEdge> edges;
  std::vector<MeshBlock> blocks;
  std::vector<MeshLabel> labels;

  bool Axisymmetric() const { return header.coordinateSystem == 1; }
  /// The next edge end around the vertex that end leaves.
  std::int32_t Next(std::int32_t end) const { return edges[static_cast<std::size_t>(end >> 1)].next[end & 1]; }
  /// The vertex an edge end leaves and the vertex at its far end.
  std::int32_t Origin(std::int32_t end) const { return edges[static_cast<std::size_t>(end >> 1)].vertex[end & 1]; }
  std::int32_t FarVertex(std::int32_t end) const { return Origin(end ^ 1); }
  /// The block on an edge end's face (its side of the edge), or -1.
  std::int32_t Face(std::int32_t end) const { return edges[static_cast<std::size_t>(end >> 1)].face[end & 1]; }
  /// The edge ends of a vertex's ring in ring order (empty for an isolated vertex).
  std::vector<std::int32_t> Ring(std::size_t vertex) const;
  /// The edge ends of a block's boundary loop in walking order.
  std::vector<std::int32_t> Loop(std::size_t block) const;

  /// Half-link helpers of a meshed block (half h = 2 x link + side; side 0 of boundary link k
  /// runs from boundary node k to k + 1). Node numbers: boundary nodes 0..nb-1, then inner
  /// nodes nb..nb+ni-1.
  std::int32_t HalfNext(const MeshBlock& b, std::int32_t half) const {
    return b.linkNext[static_cast<std::size_t>(half)];
  }
  /// The node each half-link heads to, per block (filled by Load for meshed blocks).
  std::vector<std::vector<std::int32_t>> halfHead;
  /// A half-link leaving each node of a block (boundary nodes, then inner nodes).
  std::vector<std::vector<std::int32_t>> nodeHalf;
};

/// What tells two states of a model file apart within a process: its device, file number,
/// size and modification time. `known` is false when the file could not be examined.
struct ModelFileStamp {
  bool known = false;
  std::uint64_t device = 0, file = 0, size = 0;
  std::int64_t modifiedSeconds = 0, modifiedNanoseconds = 0;
  bool operator==(const ModelFileStamp&) const = default;
};
ModelFileStamp StampModelFile(const std::string& path);

/// A mesh that a solve read from its model file (its stamp taken before the reading), kept for
/// the post-processing of the same solve, which would read the same file again. One mesh is
/// kept at a time; keeping another releases the previous one.
void KeepResultsMesh(const std::string& path, const ModelFileStamp& stamp, std::shared_ptr<const ResultsMesh> mesh);
/// The kept mesh of that path when the file is still as it was read (it is handed over once),
/// else null (and a kept mesh of another state or path is released).
std::shared_ptr<const ResultsMesh> TakeResultsMesh(const std::string& path);
/// The kept mesh of that model file when it still holds (TakeResultsMesh), else the file's mesh read now.
std::shared_ptr<const ResultsMesh> TakeOrLoadResultsMesh(const std::string& path);

}  // namespace kv::post
