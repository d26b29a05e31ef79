#include "mesh3d/meshkit/gmsh_volume.h"

#include <algorithm>
#include <array>

#include "mesh3d/meshkit/gmsh_session.h"
#include "mesh3d/meshkit/meshkit.h"
#include "mesh3d/meshkit/wire.h"

#include <gmsh.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <type_traits>
#include <unistd.h>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_sort.h>

#include <atomic>
#include <memory>
#include <new>
#include <mutex>

extern char** environ;

namespace kv::meshkit {

namespace {

constexpr std::uint32_t kJobMark = 0x4b56544au;     // "KVTJ"
constexpr std::uint32_t kResultMark = 0x4b565452u;  // "KVTR"
constexpr std::uint32_t kCountMark = 0x4b565443u;   // "KVTC"
constexpr std::uint32_t kPeerMark = 0x4b565450u;    // "KVTP"
constexpr int kMostThreads = 256;

/// Spreads the low 20 bits of v to every third bit.
std::uint64_t spread(std::uint64_t v) {
  std::uint64_t x = v & 0xfffffu;
  x = (x | x << 32) & 0x001f00000000ffffu;
  x = (x | x << 16) & 0x001f0000ff0000ffu;
  x = (x | x << 8) & 0x100f00f00f00f00fu;
  x = (x | x << 4) & 0x10c30c30c30c30c3u;
  x = (x | x << 2) & 0x1249249249249249u;
  return x;
}

/// Puts Gmsh's answer (its new nodes' tags and coordinates, the tetrahedra's node tags) into
/// result in an order that depends on the mesh alone: the new nodes along a Z-order curve
/// through the region's box (ties by their coordinates), one node per position (Gmsh's threads
/// can create a node twice when they meet it at once), numbered from n + 1; the tetrahedra by
/// their sorted node numbers, each keeping its corners' order. Every step runs in parallel
/// but the sums over chunks and nodes; corners is renumbered in place.
int canonicalOrder(const VolumeJob& job, const std::vector<std::size_t>& gmshTags, const std::vector<double>& gmshCoord,
                   std::vector<std::size_t>& corners, VolumeResult& result) {
  const std::size_t n = job.nodes.size();
  const std::size_t m = gmshTags.size();
  std::array<double, 3> lo{1e300, 1e300, 1e300}, hi{-1e300, -1e300, -1e300};
  for (const auto& p : job.nodes)
    for (std::size_t k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], p[k]);
      hi[k] = std::max(hi[k], p[k]);
    }
  struct Node {
    std::uint64_t key;
    std::array<double, 3> p;
    std::uint64_t tag;
  };
  std::vector<Node> nodes(m);
  const std::uint64_t lastTag = m == 0 ? n : std::max<std::uint64_t>(n, *std::max_element(gmshTags.begin(), gmshTags.end()));
  if (lastTag - n > 4 * m + 16) return kContractBroken;
  std::atomic<bool> broken{false};
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, m, 8192), [&](const tbb::blocked_range<std::size_t>& r) {
    for (std::size_t i = r.begin(); i < r.end(); ++i) {
      Node& a = nodes[i];
      a.p = {gmshCoord[3 * i], gmshCoord[3 * i + 1], gmshCoord[3 * i + 2]};
      a.tag = gmshTags[i];
      a.key = 0;
      for (std::size_t k = 0; k < 3; ++k) {
        const double span = hi[k] - lo[k];
        const double t = span > 0 ? std::clamp((a.p[k] - lo[k]) / span, 0.0, 1.0) : 0.0;
        a.key |= spread(static_cast<std::uint64_t>(t * 1048575.0)) << k;
      }
      if (a.tag <= n) broken = true;
    }
  });
  if (broken) return kContractBroken;
  // Tags are unique (checked below), so this order is total and any sort gives it.
  tbb::parallel_sort(nodes.begin(), nodes.end(), [](const Node& a, const Node& b) {
    if (a.key != b.key) return a.key < b.key;
    if (a.p != b.p) return a.p < b.p;
    return a.tag < b.tag;
  });
  // One number per position, from n + 1 along the sorted nodes: the positions' starts
  // counted chunk by chunk side by side, then numbered after the chunks before.
  std::vector<std::uint64_t> numberOfTag(lastTag - n, 0);
  constexpr std::size_t kChunk = 16384;
  const std::size_t chunks = (m + kChunk - 1) / kChunk;
  std::vector<std::size_t> before(chunks + 1, 0);
  const auto starts = [&](std::size_t i) { return i == 0 || nodes[i].p != nodes[i - 1].p; };
  tbb::parallel_for(std::size_t{0}, chunks, [&](std::size_t c) {
    std::size_t k = 0;
    for (std::size_t i = c * kChunk; i < std::min(m, (c + 1) * kChunk); ++i) k += starts(i) ? 1 : 0;
    before[c + 1] = k;
  });
  for (std::size_t c = 0; c < chunks; ++c) before[c + 1] += before[c];
  const std::size_t positions = before[chunks];
  std::vector<std::uint64_t> tags(positions);
  std::vector<double> coord(3 * positions);
  tbb::parallel_for(std::size_t{0}, chunks, [&](std::size_t c) {
    // The number of the position before the chunk's first node, n when there is none.
    std::uint64_t number = n + before[c];
    for (std::size_t i = c * kChunk; i < std::min(m, (c + 1) * kChunk); ++i) {
      if (starts(i)) {
        ++number;
        tags[number - n - 1] = number;
        std::copy(nodes[i].p.begin(), nodes[i].p.end(), coord.begin() + static_cast<std::ptrdiff_t>(3 * (number - n - 1)));
      }
      // A tag given twice breaks the contract: only one of its nodes claims it.
      std::uint64_t none = 0;
      if (!std::atomic_ref<std::uint64_t>(numberOfTag[nodes[i].tag - n - 1]).compare_exchange_strong(none, number, std::memory_order_relaxed))
        broken = true;
    }
  });
  if (broken) return kContractBroken;
  // The tetrahedra by their sorted node numbers (packed two to a word), ties by their corners'
  // order: filed under their smallest node (a counting sort, side by side), then each node's
  // few sorted. Equal keys with equal corners are equal tetrahedra, so the order is total up
  // to copies of one, whatever order the filing left.
  const std::size_t count = corners.size() / 4;
  if (n + tags.size() > 0xffffffffu) return kContractBroken;
  // Their corners renumbered and counted under their smallest node, then each filed there
  // with its key and corners.
  const std::size_t numbers = n + tags.size() + 1;
  std::vector<std::size_t> start(numbers + 1, 0);
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, 8192), [&](const tbb::blocked_range<std::size_t>& r) {
    for (std::size_t i = r.begin(); i < r.end(); ++i) {
      std::size_t least = ~std::size_t{0};
      for (std::size_t k = 0; k < 4; ++k) {
        std::size_t& t = corners[4 * i + k];
        if (t > n) {
          if (t > lastTag || numberOfTag[t - n - 1] == 0) {
            broken = true;
            return;
          }
          t = numberOfTag[t - n - 1];
        } else if (t == 0) {
          broken = true;
          return;
        }
        least = std::min(least, t);
      }
      std::atomic_ref<std::size_t>(start[least + 1]).fetch_add(1, std::memory_order_relaxed);
    }
  });
  if (broken) return kContractBroken;
  for (std::size_t v = 0; v < numbers; ++v) start[v + 1] += start[v];
  struct Tet {
    std::uint64_t high, low;
    std::array<std::uint32_t, 4> corners;
  };
  const auto tets = std::make_unique_for_overwrite<Tet[]>(count);
  {
    std::vector<std::size_t> fill(start.begin(), start.end() - 1);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, 8192), [&](const tbb::blocked_range<std::size_t>& r) {
      for (std::size_t i = r.begin(); i < r.end(); ++i) {
        Tet t{};
        for (std::size_t k = 0; k < 4; ++k) t.corners[k] = static_cast<std::uint32_t>(corners[4 * i + k]);
        std::array<std::uint64_t, 4> s{t.corners[0], t.corners[1], t.corners[2], t.corners[3]};
        std::sort(s.begin(), s.end());
        t.high = s[0] << 32 | s[1];
        t.low = s[2] << 32 | s[3];
        const std::size_t at = std::atomic_ref<std::size_t>(fill[s[0]]).fetch_add(1, std::memory_order_relaxed);
        tets[at] = t;
      }
    });
  }
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, numbers, 2048), [&](const tbb::blocked_range<std::size_t>& r) {
    for (std::size_t v = r.begin(); v < r.end(); ++v)
      std::sort(tets.get() + start[v], tets.get() + start[v + 1], [](const Tet& a, const Tet& b) {
        if (a.high != b.high) return a.high < b.high;
        if (a.low != b.low) return a.low < b.low;
        return a.corners < b.corners;
      });
  });
  result.tetNodes.resize(corners.size());
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, 8192), [&](const tbb::blocked_range<std::size_t>& r) {
    for (std::size_t i = r.begin(); i < r.end(); ++i)
      for (std::size_t k = 0; k < 4; ++k) result.tetNodes[4 * i + k] = tets[i].corners[k];
  });
  result.tags = std::move(tags);
  result.coord = std::move(coord);
  return kOk;
}

template <class IO>
bool jobLayout(IO& io, VolumeJob& j) {
  std::uint32_t mark = kJobMark;
  io.value(mark);
  if (!io.ok() || mark != kJobMark) return false;
  io.value(j.algorithm);
  io.value(j.threads);
  io.value(j.maxSize);
  io.value(j.shells);
  io.value(j.outer);
  io.items(j.nodes);
  io.items(j.triangles);
  io.items(j.shellOfTriangle);
  return io.ok() && j.shellOfTriangle.size() == j.triangles.size() && j.shells >= 1 && j.outer >= 0 && j.outer < j.shells &&
         j.threads >= 1 && j.threads <= kMostThreads;
}

/// The answer after its mark.
template <class IO>
bool resultBody(IO& io, VolumeResult& r) {
  io.value(r.code);
  io.text(r.error);
  io.items(r.tags);
  io.items(r.coord);
  io.items(r.tetNodes);
  return io.ok() && r.coord.size() == 3 * r.tags.size() && r.tetNodes.size() % 4 == 0;
}

}  // namespace

bool writeJob(int fd, const VolumeJob& job) {
  wire::Writer w;
  jobLayout(w, const_cast<VolumeJob&>(job));
  return w.send(fd);
}
bool readJob(int fd, VolumeJob& job) {
  wire::Reader r(fd);
  return jobLayout(r, job);
}
namespace {

// An answer's lists are read by the caller straight from the program's memory rather than
// through the socket (some 35 ms for 10^6 tetrahedra: the copies into and out of the socket's
// buffers, and the waits between them): the program sends its code, text, process id and the
// lists' lengths and places, and waits; the caller copies the lists out of it side by side
// and tells it it is done, or tells it to send them on the socket after all, where the
// system does not let it read another process's memory. Anything but a socket gets the
// answer as a stream, and so does a reader that does not know which process answers.

constexpr char kListsRead = 'R';
constexpr char kSendLists = 'S';

bool isSocket(int fd) {
  int type = 0;
  socklen_t size = sizeof type;
  return ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) == 0;
}

bool sendAll(int fd, const char* data, std::size_t size) {
  for (std::size_t done = 0; done < size;) {
    const ssize_t w = ::send(fd, data + done, size - done, MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    done += static_cast<std::size_t>(w);
  }
  return true;
}

bool writeStream(int fd, const VolumeResult& result) {
  wire::Writer w;
  std::uint32_t mark = kResultMark;
  w.value(mark);
  resultBody(w, const_cast<VolumeResult&>(result));
  return w.send(fd);
}

/// The lists of another process, copied in blocks side by side; false unless all came.
bool readPeer(pid_t peer, const std::uint64_t (&places)[3], VolumeResult& result) {
  struct List {
    char* to;
    std::uint64_t from;
    std::size_t bytes;
  };
  const List lists[3] = {{reinterpret_cast<char*>(result.tags.data()), places[0], 8 * result.tags.size()},
                         {reinterpret_cast<char*>(result.coord.data()), places[1], 8 * result.coord.size()},
                         {reinterpret_cast<char*>(result.tetNodes.data()), places[2], 4 * result.tetNodes.size()}};
  constexpr std::size_t kBlock = std::size_t{1} << 20;
  std::vector<std::pair<const List*, std::size_t>> blocks;
  for (const List& l : lists)
    for (std::size_t at = 0; at < l.bytes; at += kBlock) blocks.emplace_back(&l, at);
  std::atomic<bool> all{true};
  tbb::parallel_for(std::size_t{0}, blocks.size(), [&](std::size_t b) {
    const auto [l, at] = blocks[b];
    const std::size_t size = std::min(kBlock, l->bytes - at);
    iovec local{l->to + at, size};
    iovec remote{reinterpret_cast<void*>(static_cast<std::uintptr_t>(l->from + at)), size};
    ssize_t r = 0;
    while ((r = ::process_vm_readv(peer, &local, 1, &remote, 1, 0)) < 0 && errno == EINTR) {
    }
    if (r != static_cast<ssize_t>(size)) all = false;
  });
  return all;
}

/// Whether process peer holds the first and the last of these bytes.
bool holds(pid_t peer, std::uint64_t place, std::size_t bytes) {
  for (const std::uint64_t at : {place, place + bytes - 1}) {
    char byte = 0;
    iovec local{&byte, 1};
    iovec remote{reinterpret_cast<void*>(static_cast<std::uintptr_t>(at)), 1};
    ssize_t r = 0;
    while ((r = ::process_vm_readv(peer, &local, 1, &remote, 1, 0)) < 0 && errno == EINTR) {
    }
    if (r != 1) return false;
  }
  return true;
}

}  // namespace

bool writeResult(int fd, const VolumeResult& result) {
  if (!isSocket(fd)) return writeStream(fd, result);
  wire::Writer w;
  std::uint32_t mark = kPeerMark;
  w.value(mark);
  int code = result.code;
  w.value(code);
  std::string text = result.error;
  w.text(text);
  std::uint64_t process = static_cast<std::uint64_t>(::getpid());
  w.value(process);
  std::uint64_t counts[3] = {result.tags.size(), result.coord.size(), result.tetNodes.size()};
  std::uint64_t places[3] = {reinterpret_cast<std::uintptr_t>(result.tags.data()), reinterpret_cast<std::uintptr_t>(result.coord.data()),
                             reinterpret_cast<std::uintptr_t>(result.tetNodes.data())};
  for (std::uint64_t& c : counts) w.value(c);
  for (std::uint64_t& p : places) w.value(p);
  if (!w.send(fd)) return false;
  // The lists stay as they are until the caller has read them or asked for them.
  char reply = 0;
  ssize_t r = 0;
  while ((r = ::read(fd, &reply, 1)) < 0 && errno == EINTR) {
  }
  if (r != 1) return false;
  if (reply == kListsRead) return true;
  return reply == kSendLists && writeStream(fd, result);
}

bool readResultOf(int fd, VolumeResult& result, pid_t peer) {
  wire::Reader r(fd);
  std::uint32_t mark = 0;
  r.value(mark);
  if (!r.ok()) return false;
  if (mark == kPeerMark) {
    r.value(result.code);
    r.text(result.error);
    std::uint64_t process = 0, counts[3] = {}, places[3] = {};
    r.value(process);
    for (std::uint64_t& c : counts) r.value(c);
    for (std::uint64_t& p : places) r.value(p);
    if (!r.ok()) return false;
    bool read = false;
    if (peer > 0 && process == static_cast<std::uint64_t>(peer) && counts[0] <= wire::kMostItems && counts[2] <= wire::kMostItems &&
        counts[1] == 3 * counts[0] && counts[2] % 4 == 0) {
      // Room is made only for lists whose first and last bytes the process holds; lengths
      // beyond the memory to be had come on the socket instead, where a list grows as its
      // items come.
      const std::size_t sizes[3] = {8, 8, 4};
      bool held = true;
      for (std::size_t k = 0; k < 3 && held; ++k)
        if (counts[k] > 0)
          held = holds(peer, places[k], static_cast<std::size_t>(counts[k] * sizes[k]));
      if (held) {
        try {
          result.tags.resize(static_cast<std::size_t>(counts[0]));
          result.coord.resize(static_cast<std::size_t>(counts[1]));
          result.tetNodes.resize(static_cast<std::size_t>(counts[2]));
          read = readPeer(peer, places, result);
        } catch (const std::bad_alloc&) {
          read = false;
        }
      }
    }
    if (read) return sendAll(fd, &kListsRead, 1);
    // The lists come on the socket instead (the corners into the room made for them).
    result.tags.clear();
    result.coord.clear();
    result.tetNodes.clear();
    result.tags.shrink_to_fit();
    result.coord.shrink_to_fit();
    if (!sendAll(fd, &kSendLists, 1)) return false;
    mark = 0;
    r.value(mark);
    if (!r.ok()) return false;
  }
  if (mark != kResultMark) return false;
  return resultBody(r, result);
}

bool readResult(int fd, VolumeResult& result) { return readResultOf(fd, result, 0); }

bool writeCount(int fd, std::uint64_t tetrahedra) {
  wire::Writer w;
  std::uint32_t mark = kCountMark;
  w.value(mark);
  w.value(tetrahedra);
  return w.send(fd);
}
bool readCount(int fd, std::uint64_t& tetrahedra) {
  wire::Reader r(fd);
  std::uint32_t mark = 0;
  r.value(mark);
  r.value(tetrahedra);
  return r.ok() && mark == kCountMark;
}

int meshVolumeHere(const VolumeJob& job, VolumeResult& result, NodeAllocation nodeAllocation, Delivery deliver, CountNotice notice) {
  result = VolumeResult{};
  auto fail = [&](int code, std::string text) {
    result.code = code;
    result.error = std::move(text);
    return code;
  };
  const std::size_t n = job.nodes.size();
  std::vector<int> shellOfNode(n, -1);
  for (std::size_t t = 0; t < job.triangles.size(); ++t)
    for (int v : job.triangles[t]) {
      if (v < 1 || static_cast<std::size_t>(v) > n) return fail(kBadInput, "a boundary triangle names a node that was not given");
      shellOfNode[static_cast<std::size_t>(v - 1)] = job.shellOfTriangle[t];
    }
  std::lock_guard<std::mutex> lock(gmshLock());
  try {
    ScopedModel scope;
    gmsh::option::setNumber("Mesh.MeshSizeMax", job.maxSize);
    gmsh::option::setNumber("Mesh.Algorithm3D", job.algorithm);
    // Both meshers improve every tetrahedron of a quality below the threshold. At Gmsh's 0.3
    // HXT left slivers of 13 degrees beside the boundary of a box at 10^6 tetrahedra; at 0.35
    // the smallest angle was near 16 degrees (15.6 once the faces were flipped back to
    // Delaunay), at 0.36 15.9, at 0.38 17.4 for 0.06 s more of its optimisation. The classic
    // Delaunay, which meshes the small regions, left 13.2 degrees in the sphere inside that box
    // at 10^5 tetrahedra at 0.3, 15.5 at 0.36.
    gmsh::option::setNumber("Mesh.OptimizeThreshold", 0.36);
    if (job.threads > 1) {
      gmsh::option::setNumber("General.NumThreads", job.threads);
      gmsh::option::setNumber("Mesh.MaxNumThreads3D", job.threads);
    }
    std::vector<int> surfaces(static_cast<std::size_t>(job.shells));
    for (int s = 0; s < job.shells; ++s) {
      surfaces[static_cast<std::size_t>(s)] = gmsh::model::addDiscreteEntity(2);
      std::vector<std::size_t> nodeTags;
      std::vector<double> xyz;
      for (std::size_t id = 1; id <= n; ++id) {
        if (shellOfNode[id - 1] != s) continue;
        nodeTags.push_back(id);
        for (double c : job.nodes[id - 1]) xyz.push_back(c);
      }
      {
        struct Scope {
          NodeAllocation f;
          explicit Scope(NodeAllocation g) : f(g) {
            if (f) f(true);
          }
          ~Scope() {
            if (f) f(false);
          }
        } ordered(nodeAllocation);
        gmsh::model::mesh::addNodes(2, surfaces[static_cast<std::size_t>(s)], nodeTags, xyz);
      }
      std::vector<std::size_t> triTags;
      for (std::size_t t = 0; t < job.triangles.size(); ++t)
        if (job.shellOfTriangle[t] == s)
          for (int v : job.triangles[t]) triTags.push_back(static_cast<std::size_t>(v));
      gmsh::model::mesh::addElementsByType(surfaces[static_cast<std::size_t>(s)], 2, {}, triTags);
    }
    std::vector<int> surfaceLoops{gmsh::model::geo::addSurfaceLoop({surfaces[static_cast<std::size_t>(job.outer)]})};
    for (int s = 0; s < job.shells; ++s)
      if (s != job.outer) surfaceLoops.push_back(gmsh::model::geo::addSurfaceLoop({surfaces[static_cast<std::size_t>(s)]}));
    const int volume = gmsh::model::geo::addVolume(surfaceLoops);
    gmsh::model::geo::synchronize();
    gmsh::model::mesh::generate(3);
    if (const std::string e = loggedError(); !e.empty()) return fail(kMesherFailed, "the tetrahedral mesher failed: " + e);
    std::vector<std::size_t> tags, elementTags, tetNodes;
    std::vector<double> coord, param;
    // The boundary must come back as given.
    std::size_t onSurfaces = 0;
    for (int s : surfaces) {
      gmsh::model::mesh::getNodes(tags, coord, param, 2, s, false, false);
      onSurfaces += tags.size();
    }
    if (onSurfaces != n) return fail(kContractBroken, "the tetrahedral mesher added or removed boundary nodes");
    // The tetrahedra's nodes only (not their tags), copied out by a few tasks side by side, and
    // beside them the new nodes (both only read the model).
    gmsh::model::mesh::preallocateElementsByType(4, false, true, elementTags, tetNodes, volume);
    if (notice) notice(tetNodes.size() / 4);
    constexpr std::size_t kTasks = 8;
    tbb::parallel_for(std::size_t{0}, kTasks + 1, [&](std::size_t task) {
      if (task == kTasks) {
        gmsh::model::mesh::getNodes(tags, coord, param, 3, volume, false, false);
        return;
      }
      std::vector<std::size_t> none;
      gmsh::model::mesh::getElementsByType(4, none, tetNodes, volume, task, kTasks);
    });
    if (job.algorithm == kGmshHxt) {
      if (canonicalOrder(job, tags, coord, tetNodes, result) != kOk) {
        result = VolumeResult{};
        return fail(kContractBroken, "the tetrahedral mesher's nodes are not numbered after the boundary's");
      }
    } else {
      if (std::any_of(tetNodes.begin(), tetNodes.end(), [](std::size_t t) { return t > 0xffffffffu; }))
        return fail(kContractBroken, "the tetrahedral mesher numbered a node beyond 32 bits");
      result.tags.assign(tags.begin(), tags.end());
      result.coord = std::move(coord);
      result.tetNodes.assign(tetNodes.begin(), tetNodes.end());
    }
    if (deliver) deliver(result);
  } catch (...) {
    return fail(kMesherFailed, "the tetrahedral mesher failed: " + lastGmshError());
  }
  return kOk;
}

std::filesystem::path volumeProgram() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  std::filesystem::path program = self.parent_path() / "kv-tetmesh";
  return std::filesystem::is_regular_file(program, error) ? program : std::filesystem::path{};
}

namespace {

/// A volume program running, its job not yet given: its id and our end of its socket.
struct Started {
  std::string program;
  pid_t pid = 0;
  int fd = -1;
};

bool startProgram(const std::filesystem::path& program, Started& started, std::string& why) {
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    why = std::string("no socket pair: ") + std::strerror(errno);
    return false;
  }
  // Room for a large answer in the socket, so the program writes it without waiting for each
  // small part to be read (the system caps it at its own limit; failing leaves the default).
  constexpr int kSocketBytes = 4 << 20;
  for (const int fd : pair) {
    (void)::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &kSocketBytes, sizeof kSocketBytes);
    (void)::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &kSocketBytes, sizeof kSocketBytes);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pair[1], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, pair[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::string path = program.string();
  char* argv[] = {path.data(), nullptr};
  // HXT's threads sleep when they wait rather than spin: regions are meshed side by side
  // beside other work, and spinning threads take the cores the others need (a job of 10^5
  // tetrahedra took 1.0 to 1.4 s spinning and 0.65 s sleeping on a loaded machine). The
  // mesh does not depend on it.
  // Its allocator backs large blocks with transparent huge pages where the system has them:
  // HXT's arrays for 10^6 tetrahedra otherwise cost some 10^5 page faults, three times as
  // many as with them, whose kernel time its threads wait on, the more so on a loaded machine
  // (such a job took 2.27 s instead of 2.43, 4.5 s of the cores instead of 4.8, at loads of 10
  // to 24). A caller's own allocator settings are kept instead. The mesh does not depend on
  // them.
  std::vector<char*> environment;
  bool waitPolicy = false, tunables = false;
  for (char** e = environ; *e != nullptr; ++e) {
    waitPolicy = waitPolicy || std::strncmp(*e, "OMP_WAIT_POLICY=", 16) == 0;
    tunables = tunables || std::strncmp(*e, "GLIBC_TUNABLES=", 15) == 0;
    environment.push_back(*e);
  }
  static char passive[] = "OMP_WAIT_POLICY=PASSIVE";
  static char hugePages[] = "GLIBC_TUNABLES=glibc.malloc.hugetlb=1";
  if (!waitPolicy) environment.push_back(passive);
  if (!tunables) environment.push_back(hugePages);
  environment.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environment.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(pair[1]);
  if (spawned != 0) {
    ::close(pair[0]);
    why = "the volume program did not start: " + std::string(std::strerror(spawned));
    return false;
  }
  started = {path, pid, pair[0]};
  return true;
}

std::mutex aheadLock;
std::vector<Started>& ahead() {
  static std::vector<Started> programs;
  return programs;
}

// Programs that answered and are ending by themselves: a large one takes a while to give its
// memory back, which its caller need not wait for. Reaped by later calls, or at the stage's end.
std::vector<pid_t>& answered() {
  static std::vector<pid_t> programs;
  return programs;
}

void reapAnswered(bool wait) {
  std::vector<pid_t> left;
  {
    std::lock_guard<std::mutex> lock(aheadLock);
    left.swap(answered());
  }
  std::vector<pid_t> running;
  for (const pid_t pid : left) {
    // Waited for, it is ended first: its answer is in, and a program that hangs on its way
    // out must not hold the stage.
    if (wait) ::kill(pid, SIGKILL);
    int status = 0;
    pid_t r = 0;
    while ((r = ::waitpid(pid, &status, wait ? 0 : WNOHANG)) < 0 && errno == EINTR) {
    }
    if (r == 0) running.push_back(pid);
  }
  if (running.empty()) return;
  std::lock_guard<std::mutex> lock(aheadLock);
  answered().insert(answered().end(), running.begin(), running.end());
}

}  // namespace

void startVolumePrograms(const std::filesystem::path& program, std::size_t count) {
  std::size_t running = 0;
  {
    std::lock_guard<std::mutex> lock(aheadLock);
    for (const Started& s : ahead()) running += s.program == program.string() ? 1 : 0;
  }
  for (std::size_t i = running; i < count; ++i) {
    Started started;
    std::string why;
    if (!startProgram(program, started, why)) return;
    std::lock_guard<std::mutex> lock(aheadLock);
    ahead().push_back(started);
  }
}

void stopVolumePrograms() {
  std::vector<Started> left;
  {
    std::lock_guard<std::mutex> lock(aheadLock);
    left.swap(ahead());
  }
  // They have no job and never will: ended at once rather than waited for.
  for (const Started& s : left) {
    ::close(s.fd);
    ::kill(s.pid, SIGKILL);
    int status = 0;
    while (::waitpid(s.pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  reapAnswered(true);
}

bool meshVolumeApart(const std::filesystem::path& program, const VolumeJob& job, VolumeResult& result, std::string& why,
                     const std::function<void(std::size_t tetrahedra)>& told) {
  Started started;
  {
    std::lock_guard<std::mutex> lock(aheadLock);
    auto& programs = ahead();
    const auto f = std::find_if(programs.begin(), programs.end(), [&](const Started& s) { return s.program == program.string(); });
    if (f != programs.end()) {
      started = *f;
      programs.erase(f);
    }
  }
  if (started.fd < 0 && !startProgram(program, started, why)) return false;
  const pid_t pid = started.pid;
  // Ends the program where the caller gives up on its answer.
  auto endProgram = [&] {
    ::close(started.fd);
    ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  };
  const bool sent = writeJob(started.fd, job);
  std::uint64_t count = 0;
  const bool counted = sent && readCount(started.fd, count);
  // Room made ahead for at most this many tetrahedra: a count the answer then does not bear out
  // costs no more (room for a list is only mapped until the list is read into it), and the
  // rest is made once the answer is read.
  constexpr std::uint64_t kMostToldAhead = std::uint64_t{1} << 24;
  if (counted && count > 0) {
    try {
      // The answer's corners read into room for all of them rather than grown and copied as
      // they come.
      result.tetNodes.reserve(static_cast<std::size_t>(4 * std::min(count, kMostToldAhead)));
      if (told) told(static_cast<std::size_t>(std::min(count, kMostToldAhead)));
    } catch (...) {
      endProgram();
      throw;
    }
  }
  bool answer = false;
  try {
    answer = counted && readResultOf(started.fd, result, pid);
  } catch (...) {
    // The program waits for the caller while its answer is read: it is ended here.
    endProgram();
    throw;
  }
  ::close(started.fd);
  if (answer) {
    // A whole answer: the program ends by itself (it exits once it has written).
    {
      std::lock_guard<std::mutex> lock(aheadLock);
      answered().push_back(pid);
    }
    reapAnswered(false);
    return true;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  why = !sent ? "the volume program took no job" : "the volume program gave no readable answer";
  return false;
}

}  // namespace kv::meshkit
