/*
 * Reads the header and the edge, node, area and label records of a model file and links them by
 * pointers into a SolverMesh. LoadSolverMesh calls LoadRecords, which sizes the arrays and then
 * fills edges, nodes and blocks in that order, because the node and block walks follow the next
 * links that the edge pass sets. The passes run in parallel through InOrderOfFailure, so a damaged
 * file gives the same error on every run. HalfEdgeAt and ValidateBlockRings deal with a block's
 * own triangulation and raise SolverMessage directly.
 */
#include "solvers/common/mesh/load_solver_mesh.h"

#include <atomic>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "model/file/model_file_records.h"
#include "platform/base/io/file_exception.h"
#include "solvers/common/mesh/solver_message.h"

namespace SolverSpace {

namespace {

using ModelSpace::ModelFileArea;
using ModelSpace::ModelFileEdge;
using ModelSpace::ModelFileHeader;
using ModelSpace::ModelFileLabel;
using ModelSpace::ModelFileNode;

/// A fault of the model's own records (not of its meshes): the model's reader refuses such a
/// file too, so meshing it again is no remedy; LoadSolverMesh reports it as the file's damage.
struct RecordFault {
  // A phrase without a full stop: LoadSolverMesh puts it into a sentence and adds the stop.
  std::string what;
};

// RecordFault has no std::exception base, so a handler has to name the type itself, as
// LoadSolverMesh does.
[[noreturn]] void Corrupt(const std::string& what) { throw RecordFault{what}; }

/// The end named by a file end index (edge = index / 2, end = index mod 2), null for -1.
EdgeEnd* EndAt(SolverMesh& mesh, std::int32_t index, const char* what) {
  if (index == -1) return nullptr;
  // The sign is tested before the division and remainder, since index % 2 is negative for a
  // negative odd index. Index 7 means end 1 of edge 3 and needs at least four edges.
  if (index < 0 || index / 2 >= mesh.edgeCount) Corrupt(std::string(what) + ": edge end index out of range");
  return &mesh.edges[static_cast<std::size_t>(index / 2)].ends[index % 2];
}

std::uint16_t LabelIndex(const SolverMesh& mesh, std::int32_t label, const char* what) {
  // 0xFFFF marks "no label" in the 16-bit index, so label 65535 is refused below even if the table
  // is that long; 65534 is the highest usable one.
  if (label == -1) return 0xFFFF;
  if (label < 0 || label >= mesh.labelCount || label >= 0xFFFF) Corrupt(std::string(what) + ": label index out of range");
  return static_cast<std::uint16_t>(label);
}

/// fn(i) for i in [0, count) in parallel; what the lowest failing i raised is raised, as a loop
/// in order raises its first failure (what the records after it did is dropped with the mesh).
template <class Fn>
void InOrderOfFailure(std::size_t count, Fn&& fn) {
  std::mutex mutex;
  // Starts at count, which stands for "nothing has failed".
  std::atomic<std::size_t> firstFailed{count};
  std::exception_ptr failure;
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, 512), [&](const tbb::blocked_range<std::size_t>& r) {
    // A relaxed load is enough: the value only falls, so a stale one is too high and costs some
    // extra calls, but never skips an index below the final one.
    for (std::size_t i = r.begin(); i != r.end() && i < firstFailed.load(std::memory_order_relaxed); ++i) {
      // Exceptions are held back here because one leaving the body would make TBB cancel the
      // remaining ranges, among them perhaps one with a lower failing index.
      try {
        fn(i);
      } catch (...) {
        const std::lock_guard lock(mutex);
        // Compared again under the lock, since another thread may have recorded a lower index
        // meanwhile. If 900 and 40 both fail, 40 stays, whichever comes first.
        if (i < firstFailed.load(std::memory_order_relaxed)) {
          firstFailed.store(i, std::memory_order_relaxed);
          failure = std::current_exception();
        }
        return;
      }
    }
  });
  if (failure) std::rethrow_exception(failure);
}

/// Stores a record pointer into a slot that records walked in parallel may share (only in a
/// damaged file): the record of the highest index stays, as when the records are walked in order.
template <class T>
void StoreLatest(T*& slot, T* record) {
  std::atomic_ref<T*> at(slot);
  T* current = at.load(std::memory_order_relaxed);
  // Records must come from one array, so that address order is index order. A failed exchange
  // reloads current, and the comparison is then made again with the newer pointer.
  while ((current == nullptr || std::less<T*>()(current, record)) &&
         !at.compare_exchange_weak(current, record, std::memory_order_relaxed)) {
  }
}

void LoadRecords(SolverMesh& mesh, kv::base::File& file, bool axisymmetric) {
  ModelFileHeader header;
  ModelFileHeader::Read(header, file);
  if (header.skipBytes) file.Seek(header.skipBytes, kv::base::File::current);
  // Must come before Allocate, which casts the counts to std::size_t, where -1 would turn into a
  // huge size.
  if (header.edgeCount < 0 || header.nodeCount < 0 || header.areaCount < 0 || header.labelCount < 0)
    Corrupt("negative record count");
  mesh.Allocate(header.nodeCount, header.edgeCount, header.areaCount, header.labelCount);
  mesh.axisymmetric = axisymmetric;
  // The header has checked that the file holds the records: they are read in one piece and
  // taken from memory.
  const std::size_t edgeBytes = ModelFileEdge::RecordBytes(header.wide), nodeBytes = ModelFileNode::RecordBytes(header.wide),
                    areaBytes = ModelFileArea::RecordBytes(header.wide);
  // The file holds edges, then nodes, then areas; the three start pointers below rely on this
  // order.
  const std::size_t recordBytes = edgeBytes * mesh.edges.size() + nodeBytes * mesh.nodes.size() + areaBytes * mesh.blocks.size();
  const auto records = std::make_unique_for_overwrite<std::uint8_t[]>(recordBytes);  // read over whole
  if (recordBytes) file.ReadExact(records.get(), recordBytes);
  const std::uint8_t* const edgeRecords = records.get();
  const std::uint8_t* const nodeRecords = edgeRecords + edgeBytes * mesh.edges.size();
  const std::uint8_t* const areaRecords = nodeRecords + nodeBytes * mesh.nodes.size();

  InOrderOfFailure(mesh.edges.size(), [&](std::size_t i) {
    SolverEdge& e = mesh.edges[i];
    ModelFileEdge r;
    ModelFileEdge::Read(r, edgeRecords + i * edgeBytes, header.wide);
    if (!r.InRange()) Corrupt("edge arc outside the model's range");
    e.flags = r.radius == 0.0f ? kEdgeStraight : 0;
    e.innerCount = r.innerCount;
    e.labelIndex = LabelIndex(mesh, r.label, "edge");
    // The target edge may not have been filled yet. That does no harm, as only the address of its
    // end is taken and Allocate has already set side and edge.
    e.ends[0].next = EndAt(mesh, r.next0, "edge");
    e.ends[1].next = EndAt(mesh, r.next1, "edge");
  });

  // A ring around a vertex visits every edge end at most once.
  const std::int64_t ringBound = 2 * static_cast<std::int64_t>(mesh.edgeCount) + 1;
  InOrderOfFailure(mesh.nodes.size(), [&](std::size_t i) {
    SolverNode& n = mesh.nodes[i];
    ModelFileNode r;
    ModelFileNode::Read(r, nodeRecords + i * nodeBytes, header.wide);
    if (!r.InRange()) Corrupt("node outside the model's range");
    n.x = r.x;
    n.y = r.y;
    n.tip = EndAt(mesh, r.first, "node");
    n.labelIndex = LabelIndex(mesh, r.label, "node");
    // This is not a RecordFault, so it passes through LoadSolverMesh unchanged. A node exactly on
    // the axis, y = 0, is accepted.
    if (axisymmetric && n.y < 0) throw SolverMessage(kMsgBelowAxis, "LoadSolverMesh", "node below the axis");
    if (!n.tip) return;
    EdgeEnd* e = n.tip;
    std::int64_t steps = 0;
    do {
      // Comparing with the first tip alone would not end every walk: links a, b, c, b, c never
      // return to a. With 3 edges the bound is 7, while a sound ring has at most 6 ends.
      if (++steps > ringBound) Corrupt("node ring does not close");
      // The end sits at n, so n is the far vertex of the edge's opposite end. StartVertex, First
      // and Last read what is stored here.
      StoreLatest(e->edge->ends[1 - e->side].far, &n);
      e = e->next;
    } while (e && e != n.tip);
    if (!e) Corrupt("node ring is open");
  });
  // Has to wait for the whole node pass, as the two ends of an edge are usually filled from
  // different nodes.
  for (const SolverEdge& e : mesh.edges)
    if (!e.ends[0].far || !e.ends[1].far) Corrupt("edge end outside every node ring");

  InOrderOfFailure(mesh.blocks.size(), [&](std::size_t i) {
    SolverBlock& b = mesh.blocks[i];
    ModelFileArea r;
    ModelFileArea::Read(r, areaRecords + i * areaBytes, header.wide);
    b.innerCount = r.meshNodeCount;
    b.itemCount = r.meshEdgeCount;
    b.segmentCount = r.boundaryNodeCount < 0 ? 0 : r.boundaryNodeCount;
    const bool point = (r.flags & ModelSpace::kFileAreaPoint) != 0;
    // A point area has no boundary: it gets no tip, its label in the record is ignored, and the
    // walk below is skipped.
    b.firstTip = point ? nullptr : EndAt(mesh, r.start, "area");
    b.labelIndex = b.firstTip ? LabelIndex(mesh, r.label, "area") : 0xFFFF;
    if (r.container != -1) {
      if (r.container < 0 || r.container >= mesh.blockCount) Corrupt("area container out of range");
      b.container = &mesh.blocks[static_cast<std::size_t>(r.container)];
    }
    if (!b.firstTip) return;
    EdgeEnd* e = b.firstTip;
    std::int64_t steps = 0;
    do {
      if (++steps > ringBound) Corrupt("area boundary does not close");
      // Each end carries the block on its own side, so the two ends of one edge can name different
      // blocks.
      StoreLatest(e->block, &b);
      e = NextBoundaryEnd(e);
    } while (e && e != b.firstTip);
    if (!e) Corrupt("area boundary is open");
  });

  // The label section lies elsewhere in the file, so the position after the area records is kept
  // and restored at the end for the caller.
  const std::uint64_t meshData = file.GetPosition();
  if (header.labelOffset < 0) Corrupt("label section offset");
  file.Seek(header.labelOffset, kv::base::File::begin);
  for (SolverLabel& l : mesh.labels) {
    ModelFileLabel r;
    ModelFileLabel::Read(r, file);
    // The name may fill all 16 bytes without a terminator; the 17th is the solver's own.
    std::memcpy(l.name, r.name, 16);
    l.name[16] = 0;
    // The bit order is reversed: 4 becomes 0x1 (vertices), 2 stays 0x2 (edges) and 1 becomes 0x4
    // (blocks). A value of 6 gives 0x3.
    l.flags = static_cast<std::uint16_t>(((r.useFlags & 4) ? 0x1 : 0) | ((r.useFlags & 2) ? 0x2 : 0) |
                                         ((r.useFlags & 1) ? 0x4 : 0));
    l.vertexRecord = l.edgeRecord = l.blockRecord = -1;
  }
  file.Seek(static_cast<std::int64_t>(meshData), kv::base::File::begin);
}

}  // namespace

void LoadSolverMesh(SolverMesh& mesh, kv::base::File& file, bool axisymmetric) {
  try {
    LoadRecords(mesh, file, axisymmetric);
  } catch (const RecordFault& fault) {
    throw kv::base::ArchiveException(kv::base::ArchiveException::badIndex, file.PathText(),
                                     "Its records do not hold together: " + fault.what + ".");
  }
}

HalfEdge* HalfEdgeAt(const std::vector<EdgeItem*>& items, std::int32_t index) {
  if (index == -1) return nullptr;
  // Index 5 is half 1 of item 2. The sign test comes first, as the cast would turn a negative
  // number into a large one.
  if (index < 0 || static_cast<std::size_t>(index >> 1) >= items.size())
    throw SolverMessage(kMsgCorruptMesh, "HalfEdgeAt", "half-edge index out of range");
  return &items[static_cast<std::size_t>(index >> 1)]->half[index & 1];
}

void ValidateBlockRings(SolverBlock& block) {
  const std::int64_t bound = 2 * static_cast<std::int64_t>(block.itemCount) + 1;
  // Compares addresses only, so a stray far pointer is rejected without being dereferenced.
  auto known = [&block](const NodeCore* n) {
    if (!n) return false;
    if (block.InnerIndexOf(n) >= 0) return true;
    return !block.ring.empty() && n >= block.ring.data() && n < block.ring.data() + block.ring.size();
  };
  auto check = [&](NodeCore& n) {
    HalfEdge* h = n.ring;
    // A node without half-edges passes.
    if (!h) return;
    std::int64_t steps = 0;
    do {
      if (++steps > bound) throw SolverMessage(kMsgCorruptMesh, "ValidateBlockRings", "node ring does not close");
      // Testing next here, before the step, keeps the loop from following a null link.
      if (!known(h->far) || !h->next) throw SolverMessage(kMsgCorruptMesh, "ValidateBlockRings", "half-edge outside the block");
      if (OriginOf(h) != &n) throw SolverMessage(kMsgCorruptMesh, "ValidateBlockRings", "half-edge in a foreign ring");
      h = h->next;
    } while (h != n.ring);
  };
  for (ChainNode& n : block.ring) check(n);
  for (NodeCore& n : block.inner) check(n);
}

}  // namespace SolverSpace
