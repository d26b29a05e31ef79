/*
 * Reads a model file's geometry and mesh into linked arrays and holds one such mesh in a
 * process-wide slot for a single later taker. Edge ends and mesh half-links are coded alike as 2 *
 * index + side, so e >> 1 gives the edge and e ^ 1 the opposite end. Loading follows the file's
 * order: edges first, since vertex rings run through their links, then vertices, then blocks,
 * whose loops cross those rings, then the mesh bodies, whose sizes come from the earlier records.
 * A link is range-checked before it serves as an index, and the first broken one ends the load
 * with an exception. The slot is guarded by a mutex, and a file stamp decides whether its mesh
 * still fits the file.
 */
#include "results/results_mesh.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "platform/base/io/file_exception.h"

namespace kv::post {

using kv::base::ArchiveException;
using kv::base::File;
using kv::base::FileException;
using namespace ModelSpace;

namespace {

[[noreturn]] void Damaged(const File& file) { throw ArchiveException(ArchiveException::badIndex, file.PathText()); }

// Copies the bytes because records are packed: in a 10-byte node record a float need not lie on a
// 4-byte boundary.
float FloatAt(const std::uint8_t* p) {
  float v;
  std::memcpy(&v, p, 4);
  return v;
}
// Low byte first, and the cast restores the sign: bytes FF FF give 65535, which becomes -1.
std::int16_t I16At(const std::uint8_t* p) { return static_cast<std::int16_t>(p[0] | (p[1] << 8)); }

/// Decodes one block's mesh links and inner nodes from its bytes and finds the node each
/// half-link heads to by walking every node's ring; false when a reference or a ring is broken
/// or an inner node lies outside the model's range.
bool DecodeBlockMesh(MeshBlock& b, const std::uint8_t* bytes, std::vector<std::int32_t>& head,
                     std::vector<std::int32_t>& leave) {
  // A block without a mesh counts as sound and leaves head and leave empty.
  if (!b.meshed) return true;
  const std::size_t links = static_cast<std::size_t>(b.linkCount), inner = static_cast<std::size_t>(b.innerCount);
  const std::int32_t halves = static_cast<std::int32_t>(2 * links);
  b.linkNext.resize(2 * links);
  for (std::size_t k = 0; k < 2 * links; ++k) {
    const std::int16_t h = I16At(bytes + 2 * k);
    // A -1 passes here but still fails the block later: the ring that reaches it is rejected, and
    // if no ring reaches it, its twin never gets a head.
    if (h < -1 || h >= halves) return false;
    b.linkNext[k] = h;
  }
  b.inner.resize(2 * inner);
  b.innerHalf.resize(inner);
  const std::uint8_t* p = bytes + 4 * links;
  for (std::size_t k = 0; k < inner; ++k, p += 10) {
    b.inner[2 * k] = FloatAt(p);
    b.inner[2 * k + 1] = FloatAt(p + 4);
    if (!IsModelPoint(b.inner[2 * k], b.inner[2 * k + 1])) return false;
    const std::int16_t h = I16At(p + 8);
    if (h < 0 || h >= halves) return false;
    b.innerHalf[k] = h;
  }
  // Heads of the halves: every half leaving a node is the twin of one heading to it.
  const std::int32_t nbnd = b.boundaryCount;
  head.assign(2 * links, -1);
  leave.assign(static_cast<std::size_t>(nbnd) + inner, -1);
  // Follows linkNext from the first half leaving a node until it comes back, naming the node as
  // head of each twin: leaving by half 7 sets head[6]. The step limit stops a chain that falls
  // into a cycle without the first half in it, which would otherwise never end.
  const auto walk = [&](std::int32_t node, std::int32_t first) {
    leave[static_cast<std::size_t>(node)] = first;
    std::int32_t h = first;
    std::int32_t steps = 0;
    do {
      head[static_cast<std::size_t>(h ^ 1)] = node;
      h = b.linkNext[static_cast<std::size_t>(h)];
      if (h < 0 || ++steps > halves) return false;
    } while (h != first);
    return true;
  };
  // Boundary links come first and link k joins boundary node k to the next one, so node k is left
  // by the odd half of the link before it. With 4 boundary nodes, node 0 starts at 2 * 3 + 1 = 7,
  // hence half 6 heads to node 0. The modulo and the index need 1 <= boundaryCount <= linkCount,
  // which Load checks before decoding.
  for (std::int32_t k = 0; k < nbnd; ++k)
    if (!walk(k, 2 * ((k + nbnd - 1) % nbnd) + 1)) return false;
  for (std::size_t k = 0; k < inner; ++k)
    if (!walk(nbnd + static_cast<std::int32_t>(k), b.innerHalf[k])) return false;
  // A half still at -1 lies on no node's ring, so its link has no known end.
  for (std::int32_t h : head)
    if (h < 0) return false;
  return true;
}

}  // namespace

// Large meshes hold many small vectors, so their memory is released in parallel here, leaving
// little for the member destructors. The size tests cover a mesh whose halfHead and nodeHalf were
// not filled for every block.
ResultsMesh::~ResultsMesh() {
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, blocks.size(), 256), [&](const tbb::blocked_range<std::size_t>& r) {
    for (std::size_t b = r.begin(); b != r.end(); ++b) {
      blocks[b] = MeshBlock{};
      if (b < halfHead.size()) std::vector<std::int32_t>().swap(halfHead[b]);
      if (b < nodeHalf.size()) std::vector<std::int32_t>().swap(nodeHalf[b]);
    }
  });
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, edges.size(), 1024), [&](const tbb::blocked_range<std::size_t>& r) {
    for (std::size_t e = r.begin(); e != r.end(); ++e) std::vector<float>().swap(edges[e].inner);
  });
}

namespace {

// The single slot; mutex guards the other members, and path and stamp mean something only while
// mesh is set.
struct KeptMesh {
  std::mutex mutex;
  std::string path;
  ModelFileStamp stamp;
  std::shared_ptr<const ResultsMesh> mesh;
};

KeptMesh& TheKeptMesh() {
  static KeptMesh kept;
  return kept;
}

}  // namespace

// Device and file number reveal a file replaced under the same name, size and time one rewritten
// in place. An empty path or a failed stat leaves known false, which neither keeping nor taking
// accepts.
ModelFileStamp StampModelFile(const std::string& path) {
  ModelFileStamp s;
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return s;
  s.known = true;
  s.device = static_cast<std::uint64_t>(st.st_dev);
  s.file = static_cast<std::uint64_t>(st.st_ino);
  s.size = static_cast<std::uint64_t>(st.st_size);
  s.modifiedSeconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
  s.modifiedNanoseconds = static_cast<std::int64_t>(st.st_mtim.tv_nsec);
  return s;
}

void KeepResultsMesh(const std::string& path, const ModelFileStamp& stamp, std::shared_ptr<const ResultsMesh> mesh) {
  // Declared before the lock so that it is destroyed after it: the old mesh may be costly to free,
  // and that happens with the mutex released.
  std::shared_ptr<const ResultsMesh> previous;
  KeptMesh& kept = TheKeptMesh();
  std::lock_guard lock(kept.mutex);
  previous = std::move(kept.mesh);
  // The slot is already empty at this point, so an unknown stamp or a null mesh simply clears it.
  if (!stamp.known || !mesh) return;
  kept.path = path;
  kept.stamp = stamp;
  kept.mesh = std::move(mesh);
}

// Empties the slot whatever the outcome, so a mesh for another path or an outdated file is dropped
// as well. The file is stamped again after the lock is released, keeping the disk access outside
// it.
std::shared_ptr<const ResultsMesh> TakeResultsMesh(const std::string& path) {
  KeptMesh& kept = TheKeptMesh();
  std::shared_ptr<const ResultsMesh> mesh;
  ModelFileStamp stamp;
  {
    std::lock_guard lock(kept.mutex);
    mesh = std::move(kept.mesh);
    kept.mesh.reset();
    if (!mesh || kept.path != path) return nullptr;
    stamp = kept.stamp;
  }
  const ModelFileStamp now = StampModelFile(path);
  if (!now.known || !(now == stamp)) return nullptr;
  return mesh;
}

std::shared_ptr<const ResultsMesh> TakeOrLoadResultsMesh(const std::string& path) {
  if (std::shared_ptr<const ResultsMesh> kept = TakeResultsMesh(path)) return kept;
  return std::make_shared<const ResultsMesh>(ResultsMesh::Load(path));
}

ResultsMesh ResultsMesh::Load(const std::string& path) {
  File file(path, File::modeRead | File::shareDenyWrite);
  return Load(file);
}

// The vertex's edge ends in ring order, empty for a vertex without edges. The size limit ends the
// walk on links that never return to the first end.
std::vector<std::int32_t> ResultsMesh::Ring(std::size_t vertex) const {
  std::vector<std::int32_t> ring;
  const std::int32_t first = vertices[vertex].firstEnd;
  if (first < 0) return ring;
  std::int32_t e = first;
  do {
    ring.push_back(e);
    e = Next(e);
  } while (e != first && e >= 0 && ring.size() <= 2 * edges.size());
  return ring;
}

// Each step crosses to the far end of the edge and takes the next end in that vertex's ring: from
// end 6, the walk goes on at Next(7). The result holds the end by which the loop enters each edge.
std::vector<std::int32_t> ResultsMesh::Loop(std::size_t block) const {
  std::vector<std::int32_t> loop;
  const std::int32_t start = blocks[block].start;
  if (start < 0) return loop;
  std::int32_t e = start;
  do {
    loop.push_back(e);
    e = Next(e ^ 1);
  } while (e != start && e >= 0 && loop.size() <= 2 * edges.size());
  return loop;
}

// Starts from the beginning whatever the file's position. A file that is too short raises the
// end-of-file exception, a bad reference the archive one; no partly filled mesh is returned.
ResultsMesh ResultsMesh::Load(File& file) {
  ResultsMesh m;
  file.Seek(0, File::begin);
  ModelFileHeader::Read(m.header, file);
  if (m.header.skipBytes) file.Seek(m.header.skipBytes, File::current);
  const bool wide = m.header.wide;
  // A negative count in the header is taken as zero, so the sizes below cannot wrap.
  const auto count = [](std::int32_t c) { return c > 0 ? static_cast<std::size_t>(c) : std::size_t{0}; };
  const std::size_t ne = count(m.header.edgeCount), nv = count(m.header.nodeCount), nb = count(m.header.areaCount),
                    nl = count(m.header.labelCount);
  const auto checkLabel = [&](std::int32_t label) {
    if (label < -1 || label >= static_cast<std::int32_t>(nl)) Damaged(file);
  };
  const auto checkEnd = [&](std::int32_t end) {
    if (end < -1 || end >= static_cast<std::int32_t>(2 * ne)) Damaged(file);
  };

  // The rest of the file is read in one piece (not zeroed first) and decoded from memory;
  // every piece is checked against what is left of it. A large rest is read in parallel
  // parts, so the copying and the fresh pages it lands in are shared out.
  const std::uint64_t length = file.GetLength();
  const std::uint64_t first = file.GetPosition();
  const std::size_t restBytes = static_cast<std::size_t>(first < length ? length - first : 0);
  std::unique_ptr<std::uint8_t[]> rest(new std::uint8_t[restBytes > 0 ? restBytes : 1]);
  constexpr std::size_t kReadPart = std::size_t{1} << 20;
  // The part count rounds up: 2.5 MiB gives three parts, the last of 0.5 MiB. The seek afterwards
  // leaves the position at the end of the piece, as the plain read does.
  if (restBytes > kReadPart) {
    tbb::parallel_for(std::size_t{0}, (restBytes + kReadPart - 1) / kReadPart, [&](std::size_t k) {
      const std::size_t from = k * kReadPart;
      file.ReadExactAt(first + from, rest.get() + from, std::min(kReadPart, restBytes - from));
    });
    file.Seek(static_cast<std::int64_t>(first + restBytes), File::begin);
  } else if (restBytes > 0) {
    file.ReadExact(rest.get(), restBytes);
  }
  std::size_t at = 0;
  const auto take = [&](std::uint64_t bytes) -> const std::uint8_t* {
    // Compared by subtraction, since at never exceeds restBytes; adding bytes to at could
    // overflow.
    if (bytes > restBytes - at) FileException::ThrowEndOfFile(file.PathText());
    const std::uint8_t* p = rest.get() + at;
    at += static_cast<std::size_t>(bytes);
    return p;
  };

  m.edges.resize(ne);
  {
    const std::size_t size = ModelFileEdge::RecordBytes(wide);
    const std::uint8_t* p = take(static_cast<std::uint64_t>(size) * ne);
    for (MeshEdge& e : m.edges) {
      ModelFileEdge r;
      ModelFileEdge::Read(r, p, wide);
      p += size;
      checkLabel(r.label);
      if (!r.InRange()) Damaged(file);
      checkEnd(r.next0);
      checkEnd(r.next1);
      e.fileFlags = r.flags;
      e.radius = r.radius;
      e.cx = r.cx;
      e.cy = r.cy;
      // -1 stands for no stored count, which stays distinct from a stored count of zero.
      e.innerCount = (r.flags & kFileEdgeFixed) && r.innerCount != 0xFFFF ? r.innerCount : -1;
      e.label = r.label;
      e.next[0] = r.next0;
      e.next[1] = r.next1;
    }
  }
  m.vertices.resize(nv);
  {
    const std::size_t size = ModelFileNode::RecordBytes(wide);
    const std::uint8_t* p = take(static_cast<std::uint64_t>(size) * nv);
    for (std::size_t v = 0; v < nv; ++v, p += size) {
      ModelFileNode r;
      ModelFileNode::Read(r, p, wide);
      checkLabel(r.label);
      if (!r.InRange()) Damaged(file);
      MeshVertex& vx = m.vertices[v];
      vx.fileFlags = r.flags;
      vx.x = r.x;
      vx.y = r.y;
      vx.spacing = r.spacing;
      vx.label = r.label;
      vx.firstEnd = -1;
      if (r.first < 0) continue;
      checkEnd(r.first);
      vx.firstEnd = r.first;
      // The ring must close within the file's edge ends, and every end belongs to one vertex.
      std::int32_t e = r.first;
      std::size_t steps = 0;
      do {
        MeshEdge& edge = m.edges[static_cast<std::size_t>(e >> 1)];
        // An end already claimed means two rings share it, or this ring closes on an end other
        // than its first.
        if (edge.vertex[e & 1] != -1) Damaged(file);
        edge.vertex[e & 1] = static_cast<std::int32_t>(v);
        e = edge.next[e & 1];
        if (e < 0 || ++steps > 2 * ne) Damaged(file);
      } while (e != r.first);
    }
  }
  // Every edge end must have been reached by some vertex's ring, so later code can index with
  // vertex[0] and vertex[1].
  for (const MeshEdge& e : m.edges)
    if (e.vertex[0] < 0 || e.vertex[1] < 0) Damaged(file);

  m.blocks.resize(nb);
  {
    const std::size_t size = ModelFileArea::RecordBytes(wide);
    const std::uint8_t* p = take(static_cast<std::uint64_t>(size) * nb);
    for (MeshBlock& b : m.blocks) {
      ModelFileArea r;
      ModelFileArea::Read(r, p, wide);
      p += size;
      checkLabel(r.label);
      if (r.container < -1 || r.container >= static_cast<std::int32_t>(nb)) Damaged(file);
      b.fileFlags = r.flags;
      b.container = r.container;
      b.label = r.label;
      b.meshed = (r.flags & kFileAreaMeshed) != 0;
      if (!(r.flags & kFileAreaPoint)) {
        checkEnd(r.start);
        b.start = r.start;
      }
      // The counts are read for meshed blocks only; 0xFFFF or a negative boundary count becomes
      // zero.
      if (b.meshed) {
        b.innerCount = r.meshNodeCount == 0xFFFF ? 0 : r.meshNodeCount;
        b.linkCount = r.meshEdgeCount == 0xFFFF ? 0 : r.meshEdgeCount;
        b.boundaryCount = r.boundaryNodeCount < 0 ? 0 : r.boundaryNodeCount;
      }
    }
  }
  // Faces: each block's loop walked once; an end on two loops is a damaged file.
  for (std::size_t i = 0; i < nb; ++i) {
    MeshBlock& b = m.blocks[i];
    if (b.start < 0) continue;
    std::int32_t e = b.start;
    std::size_t steps = 0;
    std::int32_t loopNodes = 0;
    do {
      MeshEdge& edge = m.edges[static_cast<std::size_t>(e >> 1)];
      if (edge.face[e & 1] != -1) Damaged(file);
      edge.face[e & 1] = static_cast<std::int32_t>(i);
      // Each edge adds its entry vertex and its inner nodes: three edges with 2, 0 and 3 inner
      // nodes give 8 boundary nodes. A meshed block must store that same number, because its
      // boundary nodes are numbered along the loop.
      loopNodes += 1 + edge.InnerNodes();
      e = m.Next(e ^ 1);
      if (e < 0 || ++steps > 2 * ne) Damaged(file);
    } while (e != b.start);
    if (b.meshed && loopNodes != b.boundaryCount) Damaged(file);
  }
  // Guarantees DecodeBlockMesh at least one boundary node and a link for each.
  for (MeshBlock& b : m.blocks)
    if (b.meshed && (b.start < 0 || b.linkCount < b.boundaryCount)) Damaged(file);

  // Mesh body: inner nodes of the edges, then the links and inner nodes of each meshed block.
  // The edges' nodes follow each other: taken in one piece and decoded in parallel.
  std::atomic<bool> outside{false};
  {
    // Running byte offsets, 8 per node, so tasks can decode independently: inner counts 2, 0, 3
    // give 0, 16, 16, 40.
    std::vector<std::uint64_t> at(ne + 1, 0);
    for (std::size_t i = 0; i < ne; ++i) at[i + 1] = at[i] + 8 * static_cast<std::uint64_t>(m.edges[i].InnerNodes());
    const std::uint8_t* nodes = take(at[ne]);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, ne, 256), [&](const tbb::blocked_range<std::size_t>& range) {
      for (std::size_t i = range.begin(); i != range.end(); ++i) {
        MeshEdge& e = m.edges[i];
        const std::size_t n = static_cast<std::size_t>(e.InnerNodes());
        if (n == 0) continue;
        const std::uint8_t* p = nodes + at[i];
        e.inner.resize(2 * n);
        for (std::size_t k = 0; k < 2 * n; ++k) e.inner[k] = FloatAt(p + 4 * k);
        for (std::size_t k = 0; k < n; ++k)
          if (!IsModelPoint(e.inner[2 * k], e.inner[2 * k + 1])) outside = true;
      }
    });
  }
  // The tasks only set a flag; the exception is raised here, once they have all finished.
  if (outside) Damaged(file);
  m.halfHead.resize(nb);
  m.nodeHalf.resize(nb);
  // The block meshes follow each other: decoded and walked block by block in parallel (each
  // block touches only its own records).
  std::vector<std::uint64_t> offsets(nb + 1, 0);
  for (std::size_t i = 0; i < nb; ++i) {
    const MeshBlock& b = m.blocks[i];
    // Two 2-byte links per mesh link and 10 bytes per inner node: 8 links with 1 inner node take
    // 42 bytes.
    const std::uint64_t need = b.meshed ? 4 * static_cast<std::uint64_t>(b.linkCount) + 10 * static_cast<std::uint64_t>(b.innerCount) : 0;
    offsets[i + 1] = offsets[i] + need;
  }
  const std::uint8_t* body = take(offsets[nb]);
  std::atomic<bool> damaged{false};
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, nb, 16), [&](const tbb::blocked_range<std::size_t>& range) {
    // Testing the flag lets the other tasks stop early once one block has failed.
    for (std::size_t i = range.begin(); i != range.end() && !damaged; ++i)
      if (!DecodeBlockMesh(m.blocks[i], body + offsets[i], m.halfHead[i], m.nodeHalf[i])) damaged = true;
  });
  if (damaged) Damaged(file);

  // Label table at its own offset (from the piece read when it lies there).
  m.labels.resize(nl);
  if (nl > 0) {
    if (m.header.labelOffset < 0 ||
        static_cast<std::uint64_t>(m.header.labelOffset) + nl * kModelLabelBytes > length)
      FileException::ThrowEndOfFile(file.PathText());
    const std::uint64_t offset = static_cast<std::uint64_t>(m.header.labelOffset);
    // Declared outside the branch because p may point into it while the labels are decoded.
    std::vector<std::uint8_t> own;
    const std::uint8_t* p = nullptr;
    // The length check above also keeps the table inside the piece in memory; a table that starts
    // before that piece is read separately.
    if (offset >= first) {
      p = rest.get() + (offset - first);
    } else {
      own.resize(nl * kModelLabelBytes);
      file.Seek(m.header.labelOffset, File::begin);
      file.ReadExact(own.data(), own.size());
      p = own.data();
    }
    for (MeshLabel& l : m.labels) {
      ModelFileLabel r;
      ModelFileLabel::Read(r, p);
      p += kModelLabelBytes;
      l.kinds = static_cast<std::uint16_t>(r.useFlags);
      // A name may fill its whole field with no terminating zero, so its length is bounded by the
      // field.
      l.name.assign(r.name, strnlen(r.name, sizeof r.name));
    }
  }
  return m;
}

}  // namespace kv::post
