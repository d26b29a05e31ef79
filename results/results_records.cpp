/*
 * Writes and reads the layer records of results files, raw ones in double precision and final ones
 * in single, for the general family and for AC. The layout decides which entities are in use, how
 * many bytes each takes and where its values sit in the layer's arrays, so writer and reader must
 * walk the same order: vertices, edges, blocks. Writers size the entities first, fill groups of
 * them in parallel and put the groups into the file in order. Readers check a record's length
 * against its end before decoding, and decode the general layers' blocks in parallel. Circuit and
 * permeability sections stand before or after the entities, depending on the record.
 */
#include "results/results_records.h"

#include <algorithm>
#include <bit>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>
#include <tbb/task_arena.h>

#include "common/problem_kind.h"
#include "platform/base/io/atomic_file.h"
#include "platform/base/io/file_exception.h"

namespace kv::post {

using kv::base::ArchiveException;
using kv::base::File;
using kv::base::FileException;

// Numbers go to and from the file by plain memory copies with no byte swapping, so the build is
// refused on a machine of the other byte order.
static_assert(std::endian::native == std::endian::little, "results files are little-endian");

namespace {

/// The most bytes an entity record's group holds, and how many a durable save takes before its
/// bytes are started for storage: the file's storage writes beside the making of the rest.
constexpr std::size_t kRecordPiece = std::size_t{1} << 20;

}  // namespace

// Makes room for need more bytes. With a file, the collected bytes are written out and the buffer
// is reused if need fits. Otherwise the buffer grows to twice its size plus need: 1000 bytes with
// a need of 24 become 2024. Without a file the bytes collected so far stay in front, as at_ is not
// reset.
void RecordOut::Spill(std::size_t need) {
  if (file_ && at_ > 0) {
    file_->Write(bytes_.data(), at_);
    if (auto* save = dynamic_cast<kv::base::AtomicSaveFile*>(file_)) save->WriteAhead();
    at_ = 0;
    if (need <= bytes_.size()) return;
  }
  bytes_.resize(2 * bytes_.size() + need);
}

void AssignZeros(std::vector<double>& list, std::size_t count) {
  // Below a few pieces, or on one thread, the one pass is as quick.
  constexpr std::size_t kPiece = std::size_t{1} << 15;
  // The parallel way is taken from 131072 doubles (1 MiB) on, and only when the list has to get
  // new storage. A list with enough capacity keeps its storage, whose pages gain nothing from a
  // first touch by many threads.
  if (count > list.capacity() && count >= 4 * kPiece && tbb::this_task_arena::max_concurrency() > 1) {
    // The old storage is released first, so that reserve has no elements to move and the old and
    // the new array do not take memory at the same time.
    std::vector<double>().swap(list);
    list.reserve(count);
    // The allocator's array of doubles, first written here in pieces; the assignment below
    // sets the same zeros again as the list's elements.
    double* const storage = list.data();
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, kPiece), [&](const tbb::blocked_range<std::size_t>& r) {
      std::fill(storage + r.begin(), storage + r.end(), 0.0);
    });
  }
  list.assign(count, 0.0);
}

namespace {

/// Every vector of the list set to zero, in pieces in parallel (their pages are first touched
/// by the threads that write them).
void ZeroInParallel(VectorList& list) {
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, list.size(), std::size_t{1} << 15),
                    [&](const tbb::blocked_range<std::size_t>& r) {
                      std::fill(list.begin() + static_cast<std::ptrdiff_t>(r.begin()),
                                list.begin() + static_cast<std::ptrdiff_t>(r.end()), Vec2d{});
                    });
}

float FloatAt(const std::uint8_t* p) {
  float v;
  // Copied rather than read through a float pointer, because a value in a record can start at an
  // address that is not a multiple of 4.
  std::memcpy(&v, p, sizeof v);
  return v;
}

std::int32_t ReadInt(File& file, std::uint64_t end) {
  RecordIn in(file, 4, end);
  return in.Get<std::int32_t>();
}

// A list stored as a 4-byte count and its doubles. A negative count is refused before it is cast
// to unsigned, and the byte length is checked against the record's end before the resize;
// otherwise a damaged count of 2,000,000,000 would ask for 16 GB of memory.
void ReadCountedDoubles(File& file, std::vector<double>& out, std::uint64_t end) {
  const std::int32_t n = ReadInt(file, end);
  if (n < 0) throw ArchiveException(ArchiveException::badIndex, file.PathText());
  RecordIn::Require(file, 8 * static_cast<std::uint64_t>(n), end);
  out.resize(static_cast<std::size_t>(n));
  if (n) file.ReadExact(out.data(), 8 * out.size());
}

void WriteCountedDoubles(File& file, const std::vector<double>& values) {
  const std::int32_t n = static_cast<std::int32_t>(values.size());
  file.Write(&n, 4);
  // An empty list is its count alone, 4 bytes; the reader likewise skips the read for a count of
  // 0.
  if (n) file.Write(values.data(), 8 * values.size());
}

}  // namespace

std::size_t CircuitElementBytes(int kind) { return kind == ProblemKind::AcMagnetics ? 16 : 8; }

void GeneralRawLayer::Resize(const ResultsLayout& layout) {
  // Side by side, as for the final layer.
  tbb::parallel_invoke([&] { AssignZeros(U, layout.NodeCount()); }, [&] { AssignZeros(X, layout.NodeCount()); },
                       [&] { Q.assign(layout.Mesh().blocks.size(), 0); });
}

void GeneralFinalLayer::Resize(const ResultsLayout& layout) {
  // Side by side: sizing a large layer is mostly writing its zeros. The vector lists, the
  // largest, are sized unset and their zeros written in pieces by all the threads.
  V.resize(layout.VectorCount());
  // Without W the list stays empty, and zeroing it below is a walk over an empty range. Code that
  // touches W therefore has to ask HasW first.
  W.resize(layout.HasW() ? layout.VectorCount() : 0);
  tbb::parallel_invoke([&] { AssignZeros(U, layout.NodeCount()); }, [&] { AssignZeros(X, layout.NodeCount()); },
                       [&] { ZeroInParallel(V); }, [&] { ZeroInParallel(W); },
                       [&] { Q.assign(layout.Mesh().blocks.size(), 0); });
}

// The values are raw bytes written as they are. The reader works out their length from the count
// and the problem kind, so values must hold exactly count times CircuitElementBytes bytes or all
// that follows is read out of step.
void WriteCircuitSection(File& file, const CircuitSection& section) {
  file.Write(&section.count, 4);
  if (!section.values.empty()) file.Write(section.values.data(), section.values.size());
}

void ReadCircuitSection(File& file, int kind, CircuitSection& section, std::uint64_t end) {
  section.count = ReadInt(file, end);
  if (section.count < 0) throw ArchiveException(ArchiveException::badIndex, file.PathText());
  // The product is made in 64 bits: the largest 32-bit count times 16 does not fit in 32 bits.
  const std::uint64_t bytes = static_cast<std::uint64_t>(section.count) * CircuitElementBytes(kind);
  RecordIn::Require(file, bytes, end);
  section.values.resize(static_cast<std::size_t>(bytes));
  if (bytes) file.ReadExact(section.values.data(), section.values.size());
}

// A zero flag ends the section after 4 bytes. Otherwise the entries follow without a count of
// their own, so there must be one for each block in use, in the order of BlocksInUse, which is how
// the reader counts them.
void WritePermeabilitySection(File& file, const PermeabilitySection& section) {
  file.Write(&section.flag, 4);
  if (section.flag == 0) return;
  for (const PermeabilityEntry& e : section.entries) {
    file.Write(&e.mode, 4);
    if (e.mode == 1) {
      WriteCountedDoubles(file, e.boundary);
      WriteCountedDoubles(file, e.inner);
    } else {
      // This form has a fixed length: with its mode an entry takes 4 + 8 + 4 = 16 bytes, while the
      // form above varies with the two lists.
      file.Write(e.pair, 8);
      file.Write(&e.polar, 4);
    }
  }
}

void ReadPermeabilitySection(File& file, const ResultsLayout& layout, PermeabilitySection& section, std::uint64_t end) {
  section.flag = ReadInt(file, end);
  // Cleared before the flag is tested, so that a section object used again does not keep the
  // entries of an earlier record when this one has none.
  section.entries.clear();
  if (section.flag == 0) return;
  const ResultsMesh& mesh = layout.Mesh();
  section.entries.resize(layout.BlocksInUse().size());
  for (std::size_t i = 0; i < section.entries.size(); ++i) {
    PermeabilityEntry& e = section.entries[i];
    const MeshBlock& block = mesh.blocks[static_cast<std::size_t>(layout.BlocksInUse()[i])];
    e.mode = ReadInt(file, end);
    if (e.mode == 1) {
      ReadCountedDoubles(file, e.boundary, end);
      ReadCountedDoubles(file, e.inner, end);
      // The lists hold one value per mesh node of the block, so their lengths must match the mesh;
      // code that indexes them by node would otherwise run past the end.
      if (e.boundary.size() != static_cast<std::size_t>(block.boundaryCount) ||
          e.inner.size() != static_cast<std::size_t>(block.innerCount))
        throw ArchiveException(ArchiveException::badIndex, file.PathText());
    } else if (e.mode == 0) {
      RecordIn in(file, 12, end);
      e.pair[0] = in.Get<float>();
      e.pair[1] = in.Get<float>();
      e.polar = in.Get<std::int32_t>();
    } else {
      // An entry's length depends on its mode, so after an unknown mode the start of the next
      // entry cannot be found.
      throw ArchiveException(ArchiveException::badIndex, file.PathText());
    }
  }
}

// ---- general raw layer ----------------------------------------------------------------------

namespace {

/// Where every block's record starts among the blocks' records (the layout's sizes).
std::vector<std::size_t> BlockRecordStarts(const ResultsLayout& layout, bool final) {
  // Running sums with one element more than there are blocks: sizes 24, 0, 40 give 0, 24, 24, 64.
  // Block b lies from start[b] to start[b + 1], a block without bytes has both equal, and the last
  // element is the length of all the blocks together.
  const std::size_t blocks = layout.Mesh().blocks.size();
  std::vector<std::size_t> start(blocks + 1, 0);
  for (std::size_t b = 0; b < blocks; ++b) start[b + 1] = start[b] + static_cast<std::size_t>(layout.BlockBytes(b, final));
  return start;
}

/// Writes a record of count entities at the file's position, entity k's bytes(k) bytes made
/// by make(k, at). The entities are made in groups side by side, each group in a buffer of its
/// own (so that their fresh pages are taken by many threads), and the groups are written in
/// order as they are ready, by whichever thread finds the next one ready; a durable save's
/// bytes are started for storage about every kRecordPiece (AtomicSaveFile::WriteAhead).
template <class Bytes, class Make>
void WriteEntityRecord(File& file, std::size_t count, Bytes&& bytes, Make&& make) {
  // One run of neighbouring entities. The thread that fills it allocates data and sets ready last;
  // from then on only the thread holding the writing lock touches it.
  struct Group {
    std::size_t first, bytes;
    std::unique_ptr<std::uint8_t[]> data;
    std::atomic<bool> ready{false};
  };
  // The entities' sizes in parallel ranges (a record has millions of entities), summed in
  // order.
  std::vector<std::size_t> size(count);
  // The callback runs on many threads at once and in no fixed order, so bytes(k) may only read
  // shared data. The sizes are kept because they are needed again to place the entities within
  // their group.
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, std::size_t{1} << 14), [&](const tbb::blocked_range<std::size_t>& r) {
    for (std::size_t k = r.begin(); k != r.end(); ++k) size[k] = bytes(k);
  });
  std::size_t total = 0;
  for (const std::size_t s : size) total += s;
  // Groups of whole entities of about 1/32 of the record (4 KiB to 1 MiB).
  const std::size_t target = std::clamp<std::size_t>(total / 32, std::size_t{4} << 10, kRecordPiece);
  // A group's target follows the record's size: 64 KiB / 32 is 2 KiB, raised to 4 KiB and so about
  // 16 groups, while 64 MiB / 32 is 2 MiB, cut to 1 MiB and so about 64. An entity is not split,
  // so one large block can make a group well above the target.
  std::vector<std::size_t> firsts{0}, groupBytes;
  std::size_t in = 0;
  for (std::size_t k = 0; k < count; ++k) {
    in += size[k];
    // The group closes with the entity that reaches the target. With a target of 4096 and sizes
    // 3000, 2000, 500, the first group holds entities 0 and 1 (5000 bytes) and the second starts
    // at 2. The test on k + 1 avoids an empty group after the last entity.
    if (in >= target && k + 1 < count) {
      firsts.push_back(k + 1);
      groupBytes.push_back(in);
      in = 0;
    }
  }
  // The closing element lets group g end at firsts[g + 1] for the last group too. A record without
  // entities still gets one group, of 0 bytes.
  firsts.push_back(count);
  groupBytes.push_back(in);
  const std::size_t groups = firsts.size() - 1;
  // A plain array, since the atomic flag makes a group neither copyable nor movable, which a
  // growing vector would need.
  std::unique_ptr<Group[]> group(new Group[groups]);
  for (std::size_t g = 0; g < groups; ++g) {
    group[g].first = firsts[g];
    group[g].bytes = groupBytes[g];
  }
  // Null when the file is not a durable save; the groups are then written without starting their
  // storage early.
  auto* save = dynamic_cast<kv::base::AtomicSaveFile*>(&file);
  std::mutex writing;
  std::size_t next = 0, sinceAhead = 0;  // under the lock
  // Writes the groups that are ready, beginning at next, and stops at the first that is not, so
  // the file gets them in record order whatever order they were finished in. To be called with the
  // writing lock held, as it moves next and the file's position.
  const auto drain = [&] {
    for (; next < groups && group[next].ready.load(std::memory_order_acquire); ++next) {
      Group& w = group[next];
      if (w.bytes > 0) file.Write(w.data.get(), w.bytes);
      // The buffer is given back as soon as it is written, so memory holds only the groups still
      // being made or waiting for an earlier one.
      w.data.reset();
      sinceAhead += w.bytes;
      // No early start after the last group, where there are no further bytes to be made beside
      // the storage's work.
      if (save && sinceAhead >= kRecordPiece && next + 1 < groups) {
        save->WriteAhead();
        sinceAhead = 0;
      }
    }
  };
  tbb::parallel_for(std::size_t{0}, groups, [&](std::size_t g) {
    Group& w = group[g];
    if (w.bytes > 0) {
      // The buffer is not cleared, so make has to fill exactly the bytes that bytes(k) announced:
      // fewer would send undefined bytes to the file, more would run into the next entity or past
      // the buffer.
      w.data.reset(new std::uint8_t[w.bytes]);
      std::size_t at = 0;
      for (std::size_t k = w.first; k < firsts[g + 1]; ++k) {
        make(k, w.data.get() + at);
        at += size[k];
      }
    }
    // The release pairs with the acquire in drain: a thread that sees the flag also sees the
    // group's finished bytes. The flag must be set before the lock is tried, so that this thread's
    // own drain can take the group.
    w.ready.store(true, std::memory_order_release);
    // A thread that finds the lock taken goes on to make another group instead of waiting for the
    // file. Its finished group is then written by the present holder, by a later one or by the
    // last drain below.
    const std::unique_lock<std::mutex> lock(writing, std::try_to_lock);
    if (lock.owns_lock()) drain();
  });
  // All the groups are ready once the parallel loop has returned, so this drain writes whatever
  // was left when a thread failed to get the lock. Without it the end of the record could be
  // missing.
  const std::lock_guard<std::mutex> lock(writing);
  drain();
}

// Copies the value's bytes to at, which need not be aligned, and returns the place just after
// them, so that calls can be chained. The type of the argument decides the width in the file: 8
// bytes for a double, 4 for a float.
template <class T>
std::uint8_t* PutAt(std::uint8_t* at, T value) {
  std::memcpy(at, &value, sizeof(T));
  return at + sizeof(T);
}

// Final records hold single precision: the double is rounded to a float here, and a layer read
// back has the rounded value.
std::uint8_t* PutFloat(std::uint8_t* at, double v) { return PutAt(at, static_cast<float>(v)); }

/// A block's inner nodes as the record order counts them (none below zero).
std::size_t BlockInnerNodes(const ResultsMesh& m, std::size_t b) { return static_cast<std::size_t>(std::max<std::int32_t>(m.blocks[b].innerCount, 0)); }

/// The entities of a record in its order: a head (the conductors' values), the vertices, the
/// edges, the blocks; Of gives an entity's kind and its index among those of its kind.
struct EntityParts {
  enum Kind { head, vertex, edge, block };
  std::size_t vertices, edges, blocks;
  std::size_t Count() const { return 1 + vertices + edges + blocks; }
  // With 5 vertices and 7 edges, k = 0 is the head, k = 6 gives edge 0 and k = 13 gives block 0.
  // For the head i is left as it was, so callers set it to 0 beforehand.
  Kind Of(std::size_t k, std::size_t& i) const {
    if (k == 0) return head;
    i = k - 1;
    if (i < vertices) return vertex;
    i -= vertices;
    if (i < edges) return edge;
    i -= edges;
    return block;
  }
};

// The inner call runs first, so x is stored before y.
std::uint8_t* PutVector(std::uint8_t* at, const Vec2d& v) { return PutFloat(PutFloat(at, v.x), v.y); }

/// A general layer's entity record (vertices, edges, blocks in record order) made and written
/// in groups side by side (WriteEntityRecord), each entity in use sized by the layout and
/// filled by its kind's fill(i, at); entities not in use take no bytes.
template <class Vertex, class Edge, class Block>
void WriteGeneralEntities(File& file, const ResultsLayout& layout, bool final, Vertex&& vertex, Edge&& edge,
                          Block&& block) {
  const ResultsMesh& m = layout.Mesh();
  const EntityParts parts{m.vertices.size(), m.edges.size(), m.blocks.size()};
  // The first callback sizes an entity and the second fills it, and the two must agree. Vertices
  // and blocks are sized without asking whether they are in use, so the layout's size has to be 0
  // for one that is not, as its fill is skipped. The head is empty here, since a general record
  // has no conductor values.
  WriteEntityRecord(
      file, parts.Count(),
      [&](std::size_t k) -> std::size_t {
        std::size_t i = 0;
        switch (parts.Of(k, i)) {
          case EntityParts::head: return 0;
          case EntityParts::vertex: return static_cast<std::size_t>(layout.VertexBytes(i, final));
          case EntityParts::edge:
            return layout.EdgeInUse(i) ? static_cast<std::size_t>(layout.EdgeNodeBytes(i, final)) *
                                             static_cast<std::size_t>(m.edges[i].InnerNodes())
                                       : 0;
          default: return static_cast<std::size_t>(layout.BlockBytes(i, final));
        }
      },
      [&](std::size_t k, std::uint8_t* at) {
        std::size_t i = 0;
        switch (parts.Of(k, i)) {
          case EntityParts::head: break;
          case EntityParts::vertex:
            if (layout.VertexInUse(i)) vertex(i, at);
            break;
          case EntityParts::edge:
            if (layout.EdgeInUse(i)) edge(i, at);
            break;
          default:
            if (layout.BlockInUse(i)) block(i, at);
            break;
        }
      });
}


}  // namespace

void WriteGeneralRawLayer(File& file, const ResultsLayout& layout, const GeneralRawLayer& layer) {
  const ResultsProblem& p = layout.Problem();
  // The order of a raw record: time if layered, circuit section if there is one, permeability
  // section, entities. Only the entities are made in parallel; the parts before them go straight
  // to the file and must be written first.
  if (p.layered) file.Write(&layer.time, 4);
  if (p.circuit) WriteCircuitSection(file, layer.circuit);
  WritePermeabilitySection(file, layer.permeability);
  const ResultsMesh& m = layout.Mesh();
  WriteGeneralEntities(
      file, layout, false,
      [&](std::size_t v, std::uint8_t* at) {
        at = PutAt(at, layer.U[v]);
        // X is the vertex's last value, so the advanced position is not needed any more.
        if (layout.HasX()) PutAt(at, layer.X[v]);
      },
      [&](std::size_t e, std::uint8_t* at) {
        const bool x = layout.EdgeHasX(e);
        const std::size_t base = layout.EdgeNodeBase(e);
        // The values of a node stand together, U and then X, not list by list: an edge with 3
        // inner nodes and X takes 3 x 16 = 48 bytes.
        for (int k = 0; k < m.edges[e].InnerNodes(); ++k) {
          at = PutAt(at, layer.U[base + static_cast<std::size_t>(k)]);
          if (x) at = PutAt(at, layer.X[base + static_cast<std::size_t>(k)]);
        }
      },
      [&](std::size_t b, std::uint8_t* at) {
        if (layout.BlockHasQ(b)) at = PutAt(at, layer.Q[b]);
        const bool x = layout.BlockHasX(b);
        const std::size_t base = layout.BlockNodeBase(b);
        for (std::int32_t k = 0; k < m.blocks[b].innerCount; ++k) {
          at = PutAt(at, layer.U[base + static_cast<std::size_t>(k)]);
          if (x) at = PutAt(at, layer.X[base + static_cast<std::size_t>(k)]);
        }
      });
}

// Reads the sections one after the other, then the vertices and edges through one buffer, then the
// blocks in parallel at offsets of their own. On return the file stands just behind the record.
void ReadGeneralRawLayer(File& file, const ResultsLayout& layout, GeneralRawLayer& layer, std::uint64_t end) {
  const ResultsProblem& p = layout.Problem();
  if (p.layered) {
    RecordIn in(file, 4, end);
    layer.time = in.Get<float>();
  }
  if (p.circuit) ReadCircuitSection(file, p.kind, layer.circuit, end);
  ReadPermeabilitySection(file, layout, layer.permeability, end);
  const ResultsMesh& m = layout.Mesh();
  const std::vector<std::size_t> blockStart = BlockRecordStarts(layout, false);
  const std::uint64_t entityBytes = layout.EntityBytes(false);
  // The whole record is checked first; the vertices' and edges' part is read while arrays of
  // another size are sized.
  RecordIn::Require(file, entityBytes, end);
  std::optional<RecordIn> head;
  // Takes the entity bytes less those of the blocks, that is the vertices and edges. This can run
  // beside the sizing because one uses the file and the other only the arrays; the reader is kept
  // outside the task, as it is decoded from afterwards.
  const auto read = [&] { head.emplace(file, entityBytes - blockStart.back(), end); };
  if (layer.U.size() != layout.NodeCount())
    tbb::parallel_invoke([&] { layer.Resize(layout); }, read);
  else
    read();
  RecordIn& in = *head;
  for (std::size_t v = 0; v < m.vertices.size(); ++v) {
    if (!layout.VertexInUse(v)) continue;
    layer.U[v] = in.Get<double>();
    // A value that is not stored is set to zero, since a layer of the right size is used again
    // without being cleared and would keep the X of the record before.
    layer.X[v] = layout.HasX() ? in.Get<double>() : 0.0;
  }
  for (std::size_t e = 0; e < m.edges.size(); ++e) {
    if (!layout.EdgeInUse(e)) continue;
    const bool x = layout.EdgeHasX(e);
    const std::size_t base = layout.EdgeNodeBase(e);
    for (int k = 0; k < m.edges[e].InnerNodes(); ++k) {
      layer.U[base + static_cast<std::size_t>(k)] = in.Get<double>();
      layer.X[base + static_cast<std::size_t>(k)] = x ? in.Get<double>() : 0.0;
    }
  }
  // The blocks' parts follow each other: every run of blocks reads its own bytes at their
  // offset and decodes them into its own nodes, in parallel.
  const std::uint64_t blocksAt = file.GetPosition();
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, m.blocks.size(), 16), [&](const tbb::blocked_range<std::size_t>& range) {
    // With starts 0, 24, 24, 64, the run of blocks 1 and 2 begins at 24 and has 64 - 24 = 40
    // bytes. The end of the range is a valid index because the list has one element more than
    // there are blocks.
    const std::size_t first = blockStart[range.begin()], bytes = blockStart[range.end()] - first;
    if (bytes == 0) return;
    const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(bytes);  // read over whole
    file.ReadExactAt(blocksAt + first, buffer.get(), bytes);
    for (std::size_t b = range.begin(); b != range.end(); ++b) {
      if (!layout.BlockInUse(b)) continue;
      const std::uint8_t* at = buffer.get() + (blockStart[b] - first);
      // Gives the next double and moves on. Each call consumes 8 bytes, so it must be called only
      // for values the layout says are stored, in the order in which they were written.
      const auto next = [&at] {
        double v;
        std::memcpy(&v, at, sizeof v);
        at += sizeof v;
        return v;
      };
      layer.Q[b] = layout.BlockHasQ(b) ? next() : 0.0;
      const bool x = layout.BlockHasX(b);
      const std::size_t base = layout.BlockNodeBase(b);
      for (std::int32_t k = 0; k < m.blocks[b].innerCount; ++k) {
        layer.U[base + static_cast<std::size_t>(k)] = next();
        layer.X[base + static_cast<std::size_t>(k)] = x ? next() : 0.0;
      }
    }
  });
  // The blocks were read at explicit offsets, so the position is set behind the last of them here;
  // whatever is read next starts from there.
  file.Seek(static_cast<std::int64_t>(blocksAt + blockStart.back()), File::begin);
}

// ---- general final layer --------------------------------------------------------------------

void WriteGeneralFinalLayer(File& file, const ResultsLayout& layout, const GeneralFinalLayer& layer) {
  const ResultsProblem& p = layout.Problem();
  if (p.circuit) WriteCircuitSection(file, layer.circuit);
  const ResultsMesh& m = layout.Mesh();
  const bool w = layout.HasW();
  WriteGeneralEntities(
      file, layout, true,
      [&](std::size_t v, std::uint8_t* at) {
        at = PutFloat(at, layer.U[v]);
        const std::size_t base = layout.VertexVectorBase(v);
        // Each sector has its V and, if there is one, its W side by side, and X comes after all
        // the sectors. For edge and block nodes X stands before W instead. The reader and
        // GeneralRecordOffsets rely on both orders.
        for (int s = 0; s < layout.SectorCount(v); ++s) {
          at = PutVector(at, layer.V[base + static_cast<std::size_t>(s)]);
          if (w) at = PutVector(at, layer.W[base + static_cast<std::size_t>(s)]);
        }
        if (layout.HasX()) PutFloat(at, layer.X[v]);
      },
      [&](std::size_t e, std::uint8_t* at) {
        const bool x = layout.EdgeHasX(e), two = layout.IsInterface(e);
        const std::size_t base = layout.EdgeNodeBase(e), vb = layout.EdgeVectorBase(e);
        for (std::size_t k = 0; k < static_cast<std::size_t>(m.edges[e].InnerNodes()); ++k) {
          at = PutFloat(at, layer.U[base + k]);
          at = PutVector(at, layer.V[vb + 2 * k]);
          // The second side is stored only on an interface. With X and W, a node takes 4 + 16 + 4
          // + 16 = 40 bytes there and 4 + 8 + 4 + 8 = 24 on another edge.
          if (two) at = PutVector(at, layer.V[vb + 2 * k + 1]);
          if (x) at = PutFloat(at, layer.X[base + k]);
          if (w) {
            at = PutVector(at, layer.W[vb + 2 * k]);
            if (two) at = PutVector(at, layer.W[vb + 2 * k + 1]);
          }
        }
      },
      [&](std::size_t b, std::uint8_t* at) {
        if (layout.BlockHasQ(b)) at = PutFloat(at, layer.Q[b]);
        const bool x = layout.BlockHasX(b);
        const std::size_t base = layout.BlockNodeBase(b), vb = layout.BlockVectorBase(b);
        for (std::size_t k = 0; k < static_cast<std::size_t>(m.blocks[b].innerCount); ++k) {
          at = PutFloat(at, layer.U[base + k]);
          at = PutFloat(at, layer.V[vb + k].x);
          at = PutFloat(at, layer.V[vb + k].y);
          if (x) at = PutFloat(at, layer.X[base + k]);
          if (w) {
            at = PutFloat(at, layer.W[vb + k].x);
            at = PutFloat(at, layer.W[vb + k].y);
          }
        }
      });
  // In a final record this section follows the entities, whereas a raw record has it in front of
  // them.
  WritePermeabilitySection(file, layer.permeability);
}

void ReadGeneralFinalLayer(File& file, const ResultsLayout& layout, GeneralFinalLayer& layer, std::uint64_t end) {
  const ResultsProblem& p = layout.Problem();
  const ResultsMesh& m = layout.Mesh();
  const bool w = layout.HasW();
  {
    // Arrays of another size are sized while the record's bytes are read.
    std::optional<RecordIn> bytes;
    // The circuit section has to be read in the same task and first: its length is known only from
    // its count, and the entity bytes begin where it ends.
    const auto read = [&] {
      if (p.circuit) ReadCircuitSection(file, p.kind, layer.circuit, end);
      bytes.emplace(file, layout.EntityBytes(true), end);
    };
    if (layer.U.size() != layout.NodeCount() || layer.V.size() != layout.VectorCount())
      tbb::parallel_invoke([&] { layer.Resize(layout); }, read);
    else
      read();
    RecordIn& in = *bytes;
    for (std::size_t v = 0; v < m.vertices.size(); ++v) {
      if (!layout.VertexInUse(v)) continue;
      layer.U[v] = in.F();
      const std::size_t base = layout.VertexVectorBase(v);
      for (int s = 0; s < layout.SectorCount(v); ++s) {
        layer.V[base + static_cast<std::size_t>(s)] = in.V();
        if (w) layer.W[base + static_cast<std::size_t>(s)] = in.V();
      }
      layer.X[v] = layout.HasX() ? in.F() : 0.0;
    }
    for (std::size_t e = 0; e < m.edges.size(); ++e) {
      if (!layout.EdgeInUse(e)) continue;
      const bool x = layout.EdgeHasX(e), two = layout.IsInterface(e);
      const std::size_t base = layout.EdgeNodeBase(e), vb = layout.EdgeVectorBase(e);
      for (std::size_t k = 0; k < static_cast<std::size_t>(m.edges[e].InnerNodes()); ++k) {
        layer.U[base + k] = in.F();
        layer.V[vb + 2 * k] = in.V();
        // Where one vector was stored for both sides, it is copied to the second slot, so users of
        // the layer can take either side without asking whether the edge is an interface.
        layer.V[vb + 2 * k + 1] = two ? in.V() : layer.V[vb + 2 * k];
        layer.X[base + k] = x ? in.F() : 0.0;
        if (w) {
          layer.W[vb + 2 * k] = in.V();
          layer.W[vb + 2 * k + 1] = two ? in.V() : layer.W[vb + 2 * k];
        }
      }
    }
    // The blocks' parts follow each other (the layout gives each one's size): decoded block
    // by block in parallel, each into its own nodes.
    std::vector<std::size_t> start(m.blocks.size() + 1, 0);
    for (std::size_t b = 0; b < m.blocks.size(); ++b)
      start[b + 1] = start[b] + static_cast<std::size_t>(layout.BlockBytes(b, true));
    // Unlike the raw reader, this one already has the blocks' bytes in memory. The threads decode
    // from the reader's buffer, which must live until the parallel loop has ended.
    const std::uint8_t* blocks = in.Here();
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, m.blocks.size(), 16), [&](const tbb::blocked_range<std::size_t>& range) {
      for (std::size_t b = range.begin(); b != range.end(); ++b) {
        if (!layout.BlockInUse(b)) continue;
        const std::uint8_t* p = blocks + start[b];
        const auto f = [&p]() {
          const double v = FloatAt(p);
          p += 4;
          return v;
        };
        const auto vec = [&f]() {
          Vec2d v;
          // x and y are read by separate statements because each call moves the pointer; the order
          // of the two must be certain.
          v.x = f();
          v.y = f();
          return v;
        };
        layer.Q[b] = layout.BlockHasQ(b) ? f() : 0.0;
        const bool x = layout.BlockHasX(b);
        const std::size_t base = layout.BlockNodeBase(b), vb = layout.BlockVectorBase(b);
        for (std::size_t k = 0; k < static_cast<std::size_t>(m.blocks[b].innerCount); ++k) {
          layer.U[base + k] = f();
          layer.V[vb + k] = vec();
          layer.X[base + k] = x ? f() : 0.0;
          if (w) layer.W[vb + k] = vec();
        }
      }
    });
    // The threads used pointers of their own and did not move the reader, so it is taken past the
    // blocks here.
    in.Skip(start.back());
  }
  ReadPermeabilitySection(file, layout, layer.permeability, end);
  // The record must end where the layer table (or the file) says it does.
  if (file.GetPosition() != end) throw ArchiveException(ArchiveException::badIndex, file.PathText());
}

// ---- AC raw record -------------------------------------------------------------------------

void AcRawLayer::Resize(const ResultsLayout& layout, std::size_t conductorCount) {
  // Side by side, as for the general layers: each list's zeros are set on one thread at the end.
  tbb::parallel_invoke([&] { AssignZeros(re, layout.NodeCount()); }, [&] { AssignZeros(im, layout.NodeCount()); },
                       [&] { conductors.assign(2 * conductorCount, 0); });
}

// Counts the conductors whose values head an AC record; the caller passes the number on to the
// readers, where each conductor has two floats. A label whose blocks are joined counts once, a
// separate one counts once per block that lies in no container. With three blocks, one of them in
// a container, that is 1 against 2.
std::size_t AcConductorCount(const ResultsLayout& layout, const std::vector<AcConductorFacts>& labels) {
  const ResultsMesh& m = layout.Mesh();
  const bool circuit = layout.Problem().circuit;
  std::size_t count = 0;
  for (std::size_t l = 0; l < labels.size() && l < m.labels.size(); ++l) {
    if (!(m.labels[l].kinds & 0x1)) continue;
    const AcConductorFacts& f = labels[l];
    // Without a circuit, a separate label with a zero source loses its separate state. It can
    // still count once if it has a total current.
    const bool separate = f.separate && (circuit || !f.sourceZero);
    if (!((circuit && f.conducting) || f.totalCurrent || separate)) continue;
    if (!separate) {
      ++count;
      continue;
    }
    for (std::size_t b = 0; b < m.blocks.size(); ++b)
      if (m.blocks[b].label == static_cast<std::int32_t>(l) && m.blocks[b].container < 0) ++count;
  }
  return count;
}

void WriteAcRawLayer(File& file, const ResultsLayout& layout, const AcRawLayer& layer) {
  const ResultsProblem& p = layout.Problem();
  if (p.circuit) WriteCircuitSection(file, layer.circuit);
  WritePermeabilitySection(file, layer.blocks);
  // The conductors' values, then the nodes in use in record order (ForEachNodeInUse).
  const ResultsMesh& m = layout.Mesh();
  const EntityParts parts{m.vertices.size(), m.edges.size(), m.blocks.size()};
  // Two doubles, 16 bytes per node: an edge with 5 inner nodes takes 80.
  constexpr std::size_t kNode = sizeof(layer.re[0]) + sizeof(layer.im[0]);
  const auto nodes = [&](std::uint8_t* at, std::size_t base, std::size_t count) {
    for (std::size_t i = base; i < base + count; ++i) {
      at = PutAt(at, layer.re[i]);
      at = PutAt(at, layer.im[i]);
    }
    return at;
  };
  WriteEntityRecord(
      file, parts.Count(),
      [&](std::size_t k) -> std::size_t {
        std::size_t i = 0;
        switch (parts.Of(k, i)) {
          // The head is entity 0, so the conductors' floats come before the vertices; the general
          // records leave this place empty.
          case EntityParts::head: return sizeof(float) * layer.conductors.size();
          case EntityParts::vertex: return layout.VertexInUse(i) ? kNode : 0;
          case EntityParts::edge: return layout.EdgeInUse(i) ? kNode * static_cast<std::size_t>(m.edges[i].InnerNodes()) : 0;
          default: return layout.BlockInUse(i) ? kNode * BlockInnerNodes(m, i) : 0;
        }
      },
      [&](std::size_t k, std::uint8_t* at) {
        std::size_t i = 0;
        switch (parts.Of(k, i)) {
          case EntityParts::head:
            for (float v : layer.conductors) at = PutAt(at, v);
            break;
          case EntityParts::vertex:
            if (layout.VertexInUse(i)) nodes(at, i, 1);
            break;
          case EntityParts::edge:
            if (layout.EdgeInUse(i)) nodes(at, layout.EdgeNodeBase(i), static_cast<std::size_t>(m.edges[i].InnerNodes()));
            break;
          default:
            if (layout.BlockInUse(i)) nodes(at, layout.BlockNodeBase(i), BlockInnerNodes(m, i));
            break;
        }
      });
}

void ReadAcRawLayer(File& file, const ResultsLayout& layout, AcRawLayer& layer, std::size_t conductorCount,
                    std::uint64_t end) {
  const ResultsProblem& p = layout.Problem();
  layer.Resize(layout, conductorCount);
  if (p.circuit) ReadCircuitSection(file, p.kind, layer.circuit, end);
  ReadPermeabilitySection(file, layout, layer.blocks, end);
  // Each conductor has two floats, hence 8 bytes on top of the entities.
  const std::uint64_t bytes = layout.EntityBytes(false) + 8 * static_cast<std::uint64_t>(conductorCount);
  // The record must end exactly where the file does: a conductor count or a circuit section
  // that does not match the labels is refused instead of read out of step.
  const std::uint64_t at = file.GetPosition();
  // The first test guards the subtraction, which is unsigned and would wrap to a huge number if
  // the position were already past the end.
  if (at > end || end - at != bytes) {
    // A file that is merely too short is told apart from one that does not match. With 1000 bytes
    // expected and 600 left in both the record and the file, it is an end of file; with 1200 left
    // in the record, it is a bad index.
    if (at <= end && bytes > end - at && bytes > file.BytesLeft()) FileException::ThrowEndOfFile(file.PathText());
    throw ArchiveException(ArchiveException::badIndex, file.PathText());
  }
  RecordIn in(file, bytes, end);
  for (float& v : layer.conductors) v = in.Get<float>();
  // The walk must meet the nodes in the order the writer used, vertices, edges and then blocks,
  // because nothing in the record tells which node a pair belongs to.
  ForEachNodeInUse(layout, [&](std::size_t i) {
    layer.re[i] = in.Get<double>();
    layer.im[i] = in.Get<double>();
  });
}

}  // namespace kv::post

// ---- AC final record -----------------------------------------------------------------------

namespace kv::post {

void AcFinalLayer::Resize(const ResultsLayout& layout, std::size_t conductorCount) {
  conductors.assign(2 * conductorCount, 0.0f);
  AssignZeros(re, layout.NodeCount());
  AssignZeros(im, layout.NodeCount());
  // The lists are only sized here; their zeros are set by the parallel passes below, which must
  // therefore not be left out.
  Fre.resize(layout.VectorCount());
  Fim.resize(layout.VectorCount());
  ZeroInParallel(Fre);
  ZeroInParallel(Fim);
}

void WriteAcFinalLayer(File& file, const ResultsLayout& layout, const AcFinalLayer& layer) {
  if (layout.Problem().circuit) WriteCircuitSection(file, layer.circuit);
  // The conductors' values, then the nodes in use and their vector slots in the order of
  // ForEachFinalEntity.
  const ResultsMesh& m = layout.Mesh();
  const EntityParts parts{m.vertices.size(), m.edges.size(), m.blocks.size()};
  // Single precision here: a node's real and imaginary parts take 8 bytes, and a vector slot takes
  // 16 for the x and y of both parts. A vertex with 3 sectors has 8 + 3 x 16 = 56 bytes.
  constexpr std::size_t kNode = 2 * sizeof(float), kSlot = 4 * sizeof(float);
  const auto potential = [&](std::uint8_t* at, std::size_t i) {
    at = PutFloat(at, layer.re[i]);
    return PutFloat(at, layer.im[i]);
  };
  // The whole real vector goes before the imaginary one, which lets the reader take them as two
  // vectors in turn.
  const auto vector = [&](std::uint8_t* at, std::size_t s) {
    at = PutFloat(at, layer.Fre[s].x);
    at = PutFloat(at, layer.Fre[s].y);
    at = PutFloat(at, layer.Fim[s].x);
    return PutFloat(at, layer.Fim[s].y);
  };
  WriteEntityRecord(
      file, parts.Count(),
      [&](std::size_t k) -> std::size_t {
        std::size_t i = 0;
        switch (parts.Of(k, i)) {
          case EntityParts::head: return sizeof(float) * layer.conductors.size();
          case EntityParts::vertex: return layout.VertexInUse(i) ? kNode + kSlot * static_cast<std::size_t>(layout.SectorCount(i)) : 0;
          case EntityParts::edge:
            // A node on an interface has two slots, 8 + 32 = 40 bytes, and on another edge one, 24
            // bytes. The fill below makes the same choice and must be changed together with this.
            return layout.EdgeInUse(i) ? (kNode + kSlot * (layout.IsInterface(i) ? 2 : 1)) * static_cast<std::size_t>(m.edges[i].InnerNodes()) : 0;
          default: return layout.BlockInUse(i) ? (kNode + kSlot) * BlockInnerNodes(m, i) : 0;
        }
      },
      [&](std::size_t k, std::uint8_t* at) {
        std::size_t i = 0;
        switch (parts.Of(k, i)) {
          case EntityParts::head:
            for (float v : layer.conductors) at = PutAt(at, v);
            break;
          case EntityParts::vertex: {
            if (!layout.VertexInUse(i)) break;
            at = potential(at, i);
            const std::size_t base = layout.VertexVectorBase(i);
            for (int sector = 0; sector < layout.SectorCount(i); ++sector) at = vector(at, base + static_cast<std::size_t>(sector));
            break;
          }
          case EntityParts::edge: {
            if (!layout.EdgeInUse(i)) break;
            const bool two = layout.IsInterface(i);
            const std::size_t base = layout.EdgeNodeBase(i), vb = layout.EdgeVectorBase(i);
            for (std::size_t n = 0; n < static_cast<std::size_t>(m.edges[i].InnerNodes()); ++n) {
              at = potential(at, base + n);
              at = vector(at, vb + 2 * n);
              if (two) at = vector(at, vb + 2 * n + 1);
            }
            break;
          }
          default: {
            if (!layout.BlockInUse(i)) break;
            const std::size_t base = layout.BlockNodeBase(i), vb = layout.BlockVectorBase(i);
            for (std::size_t n = 0; n < BlockInnerNodes(m, i); ++n) {
              at = potential(at, base + n);
              at = vector(at, vb + n);
            }
            break;
          }
        }
      });
  WritePermeabilitySection(file, layer.permeability);
}

void ReadAcFinalLayer(File& file, const ResultsLayout& layout, AcFinalLayer& layer, std::size_t conductorCount,
                      std::uint64_t end) {
  layer.Resize(layout, conductorCount);
  if (layout.Problem().circuit) ReadCircuitSection(file, layout.Problem().kind, layer.circuit, end);
  {
    RecordIn in(file, layout.EntityBytes(true) + 8 * static_cast<std::uint64_t>(conductorCount), end);
    for (float& v : layer.conductors) v = in.Get<float>();
    const auto potential = [&](std::size_t i) {
      layer.re[i] = in.F();
      layer.im[i] = in.F();
    };
    const auto vector = [&](std::size_t s) {
      layer.Fre[s] = in.V();
      layer.Fim[s] = in.V();
    };
    // The last callback serves the second side of an edge that is no interface: nothing is stored
    // for it, so it takes the vectors just read for the first side. The first slot must be filled
    // by then.
    ForEachFinalEntity(layout, potential, vector, [&](std::size_t second, std::size_t first) {
      layer.Fre[second] = layer.Fre[first];
      layer.Fim[second] = layer.Fim[first];
    });
  }
  ReadPermeabilitySection(file, layout, layer.permeability, end);
  // The record must end exactly where the file does: a circuit section or a conductor count
  // that does not match the labels is refused instead of read out of step.
  if (file.GetPosition() != end) throw ArchiveException(ArchiveException::badIndex, file.PathText());
}

}  // namespace kv::post
