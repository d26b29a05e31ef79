// kv-tetmesh: the meshing kit's volume program. Reads one volume job on its standard input,
// meshes it with Gmsh and writes the result on its standard output.
//
// Gmsh hands the boundary to HXT in the order of the boundary nodes' addresses in memory. While
// Gmsh creates those nodes, this program serves every allocation from one arena that only
// grows, so their addresses rise in the order the job gives the nodes, whatever the memory
// layout, address randomisation or allocations made before: the same job gives the same mesh
// on every run.

#include "mesh3d/meshkit/gmsh_session.h"
#include "mesh3d/meshkit/gmsh_volume.h"
#include "mesh3d/meshkit/meshkit.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <new>
#include <thread>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

namespace {

// Room per boundary node of the job (the node, its share of Gmsh's lists of nodes), and for
// the rest Gmsh allocates meanwhile; address space only, pages are touched as they are used.
constexpr std::size_t kArenaBytesPerNode = 512;
constexpr std::size_t kArenaBytesMore = std::size_t{64} << 20;
constexpr std::size_t kAlign = __STDCPP_DEFAULT_NEW_ALIGNMENT__;

char* arenaBase = nullptr;
std::size_t arenaBytes = 0;
std::size_t arenaUsed = 0;
bool arenaOn = false;
bool arenaFull = false;
int arenaJobAlgorithm = 0;

void* arenaTake(std::size_t n) {
  const std::size_t size = (n + kAlign - 1) / kAlign * kAlign;
  if (size == 0 || size > arenaBytes - arenaUsed) {
    arenaFull = true;
    return nullptr;
  }
  void* p = arenaBase + arenaUsed;
  arenaUsed += size;
  return p;
}

bool inArena(const void* p) {
  return arenaBase != nullptr && static_cast<const char*>(p) >= arenaBase && static_cast<const char*>(p) < arenaBase + arenaBytes;
}

// Small blocks of an HXT job (the mesh's elements and nodes, some 10^6 of them made side by
// side as the mesher hands its mesh over) come from chunks of one reserved range, each thread
// bumping through a chunk of its own, and are never given back: the job's small blocks are
// nearly all the mesh, which lives until the program ends. The allocator's own arenas grow a
// page at a time, each under the lock of the process's address space, on which the threads
// that make the mesh then wait. The range is backed by huge pages where the system has them;
// a range used up leaves the rest to the allocator.
constexpr std::size_t kSmallMost = 256;
constexpr std::size_t kChunkBytes = std::size_t{2} << 20;
constexpr std::size_t kSmallRangeBytes = std::size_t{16} << 30;

char* smallBase = nullptr;
std::atomic<std::size_t> smallUsed{0};
thread_local char* chunkAt = nullptr;
thread_local char* chunkEnd = nullptr;

void* smallTake(std::size_t n) {
  const std::size_t size = (std::max<std::size_t>(n, 1) + kAlign - 1) / kAlign * kAlign;
  if (static_cast<std::size_t>(chunkEnd - chunkAt) < size) {
    const std::size_t at = smallUsed.fetch_add(kChunkBytes, std::memory_order_relaxed);
    if (at + kChunkBytes > kSmallRangeBytes) return nullptr;
    chunkAt = smallBase + at;
    chunkEnd = chunkAt + kChunkBytes;
  }
  void* p = chunkAt;
  chunkAt += size;
  return p;
}

bool inSmallRange(const void* p) {
  return smallBase != nullptr && static_cast<const char*>(p) >= smallBase && static_cast<const char*>(p) < smallBase + kSmallRangeBytes;
}

/// Reserves the small blocks' range (before the job's meshing, on one thread).
void reserveSmallRange() {
  void* range = ::mmap(nullptr, kSmallRangeBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (range == MAP_FAILED) return;
  (void)::madvise(range, kSmallRangeBytes, MADV_HUGEPAGE);
  smallBase = static_cast<char*>(range);
}

void* allocate(std::size_t n) {
  if (arenaOn) {
    if (void* p = arenaTake(n)) return p;
  }
  if (n <= kSmallMost && smallBase != nullptr) {
    if (void* p = smallTake(n)) return p;
  }
  return std::malloc(n == 0 ? 1 : n);
}

// Only the thread that meshes switches it, and no other thread of Gmsh runs while it is on.
void switchArena(bool on) { arenaOn = on && arenaBase != nullptr; }

}  // namespace

void* operator new(std::size_t n) {
  if (void* p = allocate(n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return ::operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
// Memory of the arena is never given back: it holds the boundary nodes, which live as long as
// the job; nor are the small blocks.
void operator delete(void* p) noexcept {
  if (!inArena(p) && !inSmallRange(p)) std::free(p);
}
void operator delete[](void* p) noexcept { ::operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { ::operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { ::operator delete(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { ::operator delete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { ::operator delete(p); }

// Gmsh turns every volume element of the model positive once its 3D mesher is done, one
// element after another on one thread (some 70 ms for 10^6 tetrahedra, while the mesh waits).
// This program's definition takes the place of the library's (which calls it through its
// symbol table) and makes the same call on each element, side by side: each call reads and
// reorders only its own element. Only the members used here are declared, by the library's
// names for them.
class GEntity;
class MElement {
public:
  MElement(std::size_t num, int part);
  bool setVolumePositive();
};
class GRegion {
public:
  std::size_t getNumMeshElements() const;
  MElement* getMeshElement(std::size_t index) const;
};
class GModel {
public:
  static GModel* current(int index);
  void getEntities(std::vector<GEntity*>& entities, int dim) const;
  bool setAllVolumesPositive();
};

static void tellCount(std::uint64_t tetrahedra);

bool GModel::setAllVolumesPositive() {
  std::vector<GEntity*> regions;
  getEntities(regions, 3);
  // The mesher is done: the caller is told the number of elements now rather than once they
  // are turned positive, checked and copied out (some 10 ms later at 10^6 tetrahedra), so that
  // it makes its cells for them the sooner.
  std::uint64_t elements = 0;
  for (GEntity* entity : regions) elements += reinterpret_cast<const GRegion*>(entity)->getNumMeshElements();
  tellCount(elements);
  std::atomic<bool> ok{true};
  for (GEntity* entity : regions) {
    // A region is an entity of its own kind first, at the entity's address.
    const GRegion* region = reinterpret_cast<const GRegion*>(entity);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, region->getNumMeshElements(), 4096), [&](const tbb::blocked_range<std::size_t>& r) {
      for (std::size_t i = r.begin(); i < r.end(); ++i)
        if (!region->getMeshElement(i)->setVolumePositive()) ok = false;
    });
  }
  return ok;
}

// Gmsh numbers every new element from one counter of the current model, each with a locked
// add: the threads that hand HXT's mesh over (some 10^6 tetrahedra made side by side) all wait
// on that one cache line, some 40 ms at 10^6. This program's constructor takes the place of
// the library's (which its element types call through the symbol table) and does what it
// does, but a thread takes the numbers of new elements from that counter a block at a time:
// they stay unique and the counter stays at or above each, only they are no longer dense,
// and nothing here reads an element's number. Where the library's constructor was not seen
// (once, on a scratch element, before any job) to write the members and the counter where
// this one does, every element goes to the library's constructor.
namespace {

using ElementConstructor = void (*)(void* self, std::size_t num, int part);
ElementConstructor libraryElementConstructor = nullptr;
void* elementVtable = nullptr;
bool elementLayoutSeen = false;
// Where the library keeps an element's number, part and visibility, and a model's counter.
constexpr std::size_t kNumberAt = 8, kPartAt = 16, kVisibleAt = 18, kElementBytes = 19;
constexpr std::size_t kCounterAt = 0x170;
constexpr std::size_t kNumberBlock = 1024;
thread_local GModel* blockModel = nullptr;
thread_local std::size_t blockNext = 0, blockEnd = 0;

std::size_t& elementCounter(GModel* model) { return *reinterpret_cast<std::size_t*>(reinterpret_cast<char*>(model) + kCounterAt); }

/// Finds the library's constructor and sees where it writes, on a scratch element (the counter
/// is put back); false when there is no such constructor.
bool seeElementLayout() {
  libraryElementConstructor = reinterpret_cast<ElementConstructor>(::dlsym(RTLD_NEXT, "_ZN8MElementC2Emi"));
  if (libraryElementConstructor == nullptr) return false;
  GModel* model = GModel::current(-1);
  if (model == nullptr) return true;
  constexpr unsigned char kUntouched = 0xa5;
  alignas(16) unsigned char scratch[64];
  std::memset(scratch, kUntouched, sizeof scratch);
  std::size_t& counter = elementCounter(model);
  const std::size_t before = counter;
  constexpr short kPart = 7;
  libraryElementConstructor(scratch, before + 1, kPart);
  std::size_t number = 0;
  short part = 0;
  std::memcpy(&number, scratch + kNumberAt, sizeof number);
  std::memcpy(&part, scratch + kPartAt, sizeof part);
  std::memcpy(&elementVtable, scratch, sizeof elementVtable);
  bool rest = true;
  for (std::size_t k = kElementBytes; k < sizeof scratch; ++k) rest = rest && scratch[k] == kUntouched;
  elementLayoutSeen = counter == before + 1 && number == before + 1 && part == kPart && scratch[kVisibleAt] == 1 && rest && elementVtable != nullptr;
  counter = before;
  return true;
}

}  // namespace

MElement::MElement(std::size_t num, int part) {
  // The members are written through a pointer the compiler cannot see into: this class is
  // declared here without them.
  char* self = reinterpret_cast<char*>(this);
  asm("" : "+r"(self));
  if (!elementLayoutSeen) {
    libraryElementConstructor(self, num, part);
    return;
  }
  GModel* model = GModel::current(-1);
  std::atomic_ref<std::size_t> counter(elementCounter(model));
  std::size_t number = num;
  if (num != 0) {
    if (counter.load(std::memory_order_relaxed) < num) counter.store(num, std::memory_order_relaxed);
  } else {
    if (blockModel != model || blockNext == blockEnd) {
      blockNext = counter.fetch_add(kNumberBlock, std::memory_order_relaxed) + 1;
      blockEnd = blockNext + kNumberBlock;
      blockModel = model;
    }
    number = blockNext++;
  }
  const short shortPart = static_cast<short>(part);
  const char visible = 1;
  std::memcpy(self, &elementVtable, sizeof elementVtable);
  std::memcpy(self + kNumberAt, &number, sizeof number);
  std::memcpy(self + kPartAt, &shortPart, sizeof shortPart);
  std::memcpy(self + kVisibleAt, &visible, sizeof visible);
}

// The answers' descriptor: the standard output as it came, until main moves them off it.
static int answers = STDOUT_FILENO;

// The number of tetrahedra goes out ahead of the answer, once (0 when the answer comes first).
static bool counted = false;
static void tellCount(std::uint64_t tetrahedra) {
  if (counted) return;
  counted = true;
  (void)kv::meshkit::writeCount(answers, tetrahedra);
}

// The meshing is void when the boundary nodes did not all fit the arena.
static void checkArena(kv::meshkit::VolumeResult& result) {
  if (!arenaFull || arenaJobAlgorithm != kv::meshkit::kGmshHxt) return;
  result = kv::meshkit::VolumeResult{};
  result.code = kv::meshkit::kUnsupported;
  result.error = "the boundary nodes did not fit the volume program's arena";
}

int main() {
  // What the libraries print goes where the standard error goes, never among the answers.
  if (const int own = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3); own >= 0 && ::dup2(STDERR_FILENO, STDOUT_FILENO) >= 0)
    answers = own;
  // Gmsh starts while the job is still being made: the program may be started ahead of it.
  kv::meshkit::startGmsh();
  // The thread pool's workers start on its first loop: here, while the program waits for its
  // job, rather than in the first loop after the mesher (turning 10^6 tetrahedra positive took
  // 8-11 ms with their start, 3-4 ms without).
  const int workers = tbb::this_task_arena::max_concurrency();
  tbb::parallel_for(0, workers, [](int) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
  // No element can be made without the library's constructor.
  if (!seeElementLayout()) return 4;
  kv::meshkit::VolumeJob job;
  if (!kv::meshkit::readJob(STDIN_FILENO, job)) return 2;
  arenaJobAlgorithm = job.algorithm;
  if (job.algorithm == kv::meshkit::kGmshHxt) reserveSmallRange();
  const std::size_t bytes = job.nodes.size() * kArenaBytesPerNode + kArenaBytesMore;
  void* arena = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (arena != MAP_FAILED) {
    arenaBase = static_cast<char*>(arena);
    arenaBytes = bytes;
  }
  kv::meshkit::VolumeResult result;
  if (job.algorithm == kv::meshkit::kGmshHxt && arenaBase == nullptr) {
    result.code = kv::meshkit::kUnsupported;
    result.error = "the volume program has no room to order the boundary nodes";
  } else {
    // A finished result goes out at once and the program ends there, leaving Gmsh's model
    // to the system.
    kv::meshkit::meshVolumeHere(job, result, switchArena, [](kv::meshkit::VolumeResult& done) {
      checkArena(done);
      tellCount(0);
      std::fflush(nullptr);
      ::_exit(kv::meshkit::writeResult(answers, done) ? 0 : 3);
    }, tellCount);
    checkArena(result);
  }
  tellCount(0);
  return kv::meshkit::writeResult(answers, result) ? 0 : 3;
}
