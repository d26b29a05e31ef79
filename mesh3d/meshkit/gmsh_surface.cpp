#include "mesh3d/meshkit/gmsh_surface.h"

#include "mesh3d/meshkit/delaunay_flips.h"
#include "mesh3d/meshkit/gmsh_session.h"
#include "mesh3d/meshkit/meshkit.h"
#include "mesh3d/meshkit/wire.h"

#include <gmsh.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <set>
#include <unordered_map>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kv::meshkit {

namespace {

constexpr std::uint32_t kSurfaceJobMark = 0x4b56534au;     // "KVSJ"
constexpr std::uint32_t kSurfaceResultMark = 0x4b565352u;  // "KVSR"
constexpr std::uint32_t kSurfaceRestMark = 0x4b565357u;    // "KVSW"
constexpr int kDelaunay2D = 5;

using V3 = std::array<double, 3>;
double norm(const V3& a) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }
V3 sub(const V3& a, const V3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

/// The job with its mark, or after it when the caller has read it already (and passes it).
template <class IO>
bool jobLayout(IO& io, SurfaceJob& j, const std::uint32_t* markRead = nullptr) {
  std::uint32_t mark = markRead ? *markRead : kSurfaceJobMark;
  if (!markRead) io.value(mark);
  if (!io.ok() || mark != kSurfaceJobMark) return false;
  io.value(j.algorithm);
  io.value(j.maxSize);
  io.items(j.points);
  io.items(j.boundary);
  io.items(j.lone);
  io.items(j.shape);
  if (!io.ok()) return false;
  const auto named = [&](int id) { return id >= 1 && static_cast<std::size_t>(id) <= j.points.size(); };
  return std::all_of(j.boundary.begin(), j.boundary.end(), named) && std::all_of(j.lone.begin(), j.lone.end(), named);
}

template <class IO>
bool resultLayout(IO& io, SurfaceResult& r) {
  std::uint32_t mark = kSurfaceResultMark;
  io.value(mark);
  if (!io.ok() || mark != kSurfaceResultMark) return false;
  io.value(r.code);
  io.text(r.error);
  io.items(r.tags);
  io.items(r.coord);
  io.items(r.triNodes);
  return io.ok() && r.coord.size() == 3 * r.tags.size() && r.triNodes.size() % 3 == 0;
}

}  // namespace

bool writeSurfaceJob(int fd, const SurfaceJob& job) {
  wire::Writer w;
  jobLayout(w, const_cast<SurfaceJob&>(job));
  return w.send(fd);
}
bool readSurfaceJob(int fd, SurfaceJob& job) {
  wire::Reader r(fd);
  return jobLayout(r, job);
}
bool writeSurfaceRest(int fd) {
  wire::Writer w;
  std::uint32_t mark = kSurfaceRestMark;
  w.value(mark);
  return w.send(fd);
}
SurfaceMessage readSurfaceMessage(int fd, SurfaceJob& job) {
  wire::Reader r(fd);
  std::uint32_t mark = 0;
  r.value(mark);
  if (!r.ok()) return SurfaceMessage::kNone;
  if (mark == kSurfaceRestMark) return SurfaceMessage::kRest;
  return jobLayout(r, job, &mark) ? SurfaceMessage::kJob : SurfaceMessage::kNone;
}
bool writeSurfaceResult(int fd, const SurfaceResult& result) {
  wire::Writer w;
  resultLayout(w, const_cast<SurfaceResult&>(result));
  return w.send(fd);
}
bool readSurfaceResult(int fd, SurfaceResult& result) {
  wire::Reader r(fd);
  return resultLayout(r, result);
}

int meshSurfaceHere(const SurfaceJob& job, SurfaceResult& result, SurfaceDelivery deliver) {
  result = SurfaceResult{};
  auto fail = [&](int code, std::string text) {
    result = SurfaceResult{};
    result.code = code;
    result.error = std::move(text);
    return code;
  };
  if (!job.face) return fail(kBadInput, "no kernel face to mesh");
  std::vector<std::uint64_t>& tags = result.tags;
  std::vector<double>& coord = result.coord;
  std::vector<std::uint64_t>& triNodes = result.triNodes;
  std::set<int> ids(job.boundary.begin(), job.boundary.end());
  // The kernel works in millimetres.
  constexpr double kMm = 1000.0;
  V3 lo{1e300, 1e300, 1e300}, hi{-1e300, -1e300, -1e300};
  for (int id : ids)
    for (int k = 0; k < 3; ++k) {
      lo[static_cast<std::size_t>(k)] = std::min(lo[static_cast<std::size_t>(k)], job.points[static_cast<std::size_t>(id - 1)][static_cast<std::size_t>(k)] * kMm);
      hi[static_cast<std::size_t>(k)] = std::max(hi[static_cast<std::size_t>(k)], job.points[static_cast<std::size_t>(id - 1)][static_cast<std::size_t>(k)] * kMm);
    }
  const double tol = 1e-6 * norm(sub(hi, lo)) + 1e-9;
  std::lock_guard<std::mutex> lock(gmshLock());
  // Should Gmsh's 2D meshers draw on the C library's generator, each face starts it afresh, so
  // that its mesh does not depend on what was meshed before it in the process.
  std::srand(1);
  try {
    ScopedModel scope;
    std::vector<std::pair<int, int>> imported;
    gmsh::model::occ::importShapesNativePointer(job.face, imported, false);
    gmsh::model::occ::synchronize();
    std::vector<std::pair<int, int>> surfaces, curves, corners;
    gmsh::model::getEntities(surfaces, 2);
    if (surfaces.size() != 1) return fail(kMesherFailed, "the kernel's face did not import as one surface");
    const int surface = surfaces[0].second;
    // Lone points: points of their own embedded in the surface, each carrying its given node.
    std::vector<int> lonePoints;
    for (int id : job.lone) {
      const V3& q = job.points[static_cast<std::size_t>(id - 1)];
      lonePoints.push_back(gmsh::model::occ::addPoint(q[0] * kMm, q[1] * kMm, q[2] * kMm));
    }
    if (!lonePoints.empty()) {
      gmsh::model::occ::synchronize();
      gmsh::model::mesh::embed(0, lonePoints, 2, surface);
    }
    gmsh::model::getEntities(curves, 1);
    gmsh::model::getEntities(corners, 0);
    std::erase_if(corners, [&](const std::pair<int, int>& c) {
      return std::find(lonePoints.begin(), lonePoints.end(), c.second) != lonePoints.end();
    });
    // Every boundary point on a corner of the face or, failing that, on one of its curves.
    std::map<int, int> cornerNode;                                  // corner tag -> point id
    std::map<int, std::vector<std::pair<double, int>>> curveNodes;  // curve tag -> (t, id)
    // The corners' positions, asked for once rather than for every point.
    std::vector<std::vector<double>> cornerAt(corners.size());
    for (std::size_t c = 0; c < corners.size(); ++c) gmsh::model::getValue(0, corners[c].second, {}, cornerAt[c]);
    for (int id : ids) {
      const V3& q = job.points[static_cast<std::size_t>(id - 1)];
      const std::vector<double> p{q[0] * kMm, q[1] * kMm, q[2] * kMm};
      bool placed = false;
      for (std::size_t c = 0; c < corners.size(); ++c) {
        const int tag = corners[c].second;
        const std::vector<double>& xyz = cornerAt[c];
        if (xyz.size() == 3 && std::hypot(xyz[0] - p[0], xyz[1] - p[1], xyz[2] - p[2]) <= tol) {
          if (cornerNode.count(tag)) return fail(kBadInput, "two boundary points on one corner of the face");
          cornerNode[tag] = id;
          placed = true;
          break;
        }
      }
      for (std::size_t c = 0; c < curves.size() && !placed; ++c) {
        std::vector<double> closest, t;
        gmsh::model::getClosestPoint(1, curves[c].second, p, closest, t);
        if (closest.size() == 3 && std::hypot(closest[0] - p[0], closest[1] - p[1], closest[2] - p[2]) <= tol) {
          gmsh::model::getParametrization(1, curves[c].second, p, t);
          if (t.size() != 1) return fail(kMesherFailed, "no parameter for a point of an edge");
          curveNodes[curves[c].second].emplace_back(t[0], id);
          placed = true;
        }
      }
      if (!placed) return fail(kBadInput, "a boundary point lies on no edge of the kernel's face");
    }
    for (const auto& [d, tag] : corners) {
      const auto f = cornerNode.find(tag);
      if (f == cornerNode.end()) return fail(kBadInput, "a corner of the kernel's face has no boundary point");
      const V3& q = job.points[static_cast<std::size_t>(f->second - 1)];
      gmsh::model::mesh::addNodes(0, tag, {static_cast<std::size_t>(f->second)}, {q[0] * kMm, q[1] * kMm, q[2] * kMm});
    }
    // Each curve carries the given points in parameter order between its two corners, so the
    // mesher keeps them (it meshes only what has no mesh yet).
    for (const auto& [d, tag] : curves) {
      std::vector<std::pair<int, int>> ends;
      gmsh::model::getBoundary({{1, tag}}, ends, false, false, false);
      std::vector<double> tmin, tmax;
      gmsh::model::getParametrizationBounds(1, tag, tmin, tmax);
      auto& inner = curveNodes[tag];
      if (ends.empty()) continue;
      std::sort(inner.begin(), inner.end());
      int first = cornerNode.count(std::abs(ends.front().second)) ? cornerNode[std::abs(ends.front().second)] : 0;
      int last = cornerNode.count(std::abs(ends.back().second)) ? cornerNode[std::abs(ends.back().second)] : 0;
      if (!first || !last) return fail(kBadInput, "an edge of the kernel's face ends at no boundary point");
      // The boundary's first end must be the curve's start.
      std::vector<double> start;
      gmsh::model::getValue(1, tag, {tmin.at(0)}, start);
      const V3& qf = job.points[static_cast<std::size_t>(first - 1)];
      if (std::hypot(start[0] - qf[0] * kMm, start[1] - qf[1] * kMm, start[2] - qf[2] * kMm) > tol) std::swap(first, last);
      std::vector<double> ends3;
      gmsh::model::getValue(1, tag, {tmin.at(0), tmax.at(0)}, ends3);
      const bool degenerate = std::hypot(ends3[0] - ends3[3], ends3[1] - ends3[4], ends3[2] - ends3[5]) <= tol && inner.empty() && first == last;
      if (degenerate) continue;  // a pole: the mesher closes it itself
      std::vector<std::size_t> nodeTags;
      std::vector<double> xyz, params;
      for (const auto& [t, id] : inner) {
        nodeTags.push_back(static_cast<std::size_t>(id));
        const V3& q = job.points[static_cast<std::size_t>(id - 1)];
        xyz.insert(xyz.end(), {q[0] * kMm, q[1] * kMm, q[2] * kMm});
        params.push_back(t);
      }
      if (!nodeTags.empty()) gmsh::model::mesh::addNodes(1, tag, nodeTags, xyz, params);
      std::vector<std::size_t> chain{static_cast<std::size_t>(first)};
      chain.insert(chain.end(), nodeTags.begin(), nodeTags.end());
      chain.push_back(static_cast<std::size_t>(last));
      std::vector<std::size_t> lines;
      for (std::size_t i = 0; i + 1 < chain.size(); ++i) lines.insert(lines.end(), {chain[i], chain[i + 1]});
      gmsh::model::mesh::addElementsByType(tag, 1, {}, lines);
    }
    for (std::size_t k = 0; k < job.lone.size(); ++k) {
      const V3& q = job.points[static_cast<std::size_t>(job.lone[k] - 1)];
      gmsh::model::mesh::addNodes(0, lonePoints[k], {static_cast<std::size_t>(job.lone[k])}, {q[0] * kMm, q[1] * kMm, q[2] * kMm});
    }
    gmsh::option::setNumber("Mesh.MeshOnlyEmpty", 1);
    gmsh::option::setNumber("Mesh.MeshSizeMax", job.maxSize * kMm);
    // Planes keep Gmsh's plain Delaunay, whatever is asked for curved surfaces.
    std::string type;
    gmsh::model::getType(2, surface, type);
    gmsh::option::setNumber("Mesh.Algorithm", type == "Plane" ? kDelaunay2D : job.algorithm);
    gmsh::model::mesh::generate(2);
    if (const std::string e = loggedError(); !e.empty()) return fail(kMesherFailed, "the surface mesher failed: " + e);
    std::vector<double> param;
    gmsh::model::mesh::getNodes(tags, coord, param, 2, surface, false, false);
    for (double& c : coord) c /= kMm;
    for (int id : job.lone) ids.insert(id);
    std::vector<std::size_t> elementTags;
    gmsh::model::mesh::getElementsByType(2, elementTags, triNodes, surface);
    for (std::size_t t : tags)
      if (ids.count(static_cast<int>(t))) return fail(kContractBroken, "a new node took the number of a given point");
    // Gmsh smooths a surface's mesh after its Delaunay meshing, which leaves a few edges that
    // are no longer Delaunay (on planes, and at a sphere's poles); flipped back, every triangle
    // is one the tetrahedral mesher's first (Delaunay) mesh of the nodes holds, with none to
    // recover.
    {
      // Every node the triangles may use: the new ones, then the given ones.
      std::unordered_map<std::uint64_t, std::uint64_t> indexOf;
      indexOf.reserve(tags.size() + ids.size());
      std::vector<V3> points;
      for (std::size_t i = 0; i < tags.size(); ++i) {
        indexOf[tags[i]] = points.size();
        points.push_back({coord[3 * i], coord[3 * i + 1], coord[3 * i + 2]});
      }
      for (int id : ids)
        if (indexOf.try_emplace(static_cast<std::uint64_t>(id), points.size()).second) points.push_back(job.points[static_cast<std::size_t>(id - 1)]);
      std::vector<std::uint64_t> tagOf(points.size());
      for (const auto& [tag, index] : indexOf) tagOf[index] = tag;
      for (std::uint64_t& t : triNodes) {
        const auto f = indexOf.find(t);
        if (f == indexOf.end()) return fail(kContractBroken, "a triangle uses a boundary node that was not given");
        t = f->second;
      }
      flipToDelaunay(points, triNodes);
      for (std::uint64_t& t : triNodes) t = tagOf[t];
      if (deliver) deliver(result);
    }
  } catch (...) {
    return fail(kMesherFailed, "the surface mesher failed: " + lastGmshError());
  }
  return kOk;
}


std::filesystem::path surfaceProgram() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  std::filesystem::path program = self.parent_path() / "kv-surfmesh";
  return std::filesystem::is_regular_file(program, error) ? program : std::filesystem::path{};
}

struct SurfacePrograms::Waiting {
  std::string program;
  Running running;
  std::chrono::steady_clock::time_point since;
};

namespace {
// Kept programs waiting at most; more are ended with their stage.
constexpr std::size_t kMostWaiting = 8;
std::mutex waitingLock;
// The process the waiting programs belong to: a process forked from it holds copies of their
// descriptors, which it must neither use nor close the programs through.
pid_t waitingOwner = 0;
}  // namespace

std::vector<SurfacePrograms::Waiting>& SurfacePrograms::waiting() {
  // Ended with the process: their input closes and they end (each is waited for, so none is
  // left behind unreaped).
  struct List {
    std::vector<Waiting> programs;
    ~List() {
      if (waitingOwner != ::getpid()) return;
      for (Waiting& w : programs) end(w.running, false);
    }
  };
  static List list;
  if (waitingOwner != ::getpid()) {
    // Forked: the list is the parent's. Its copies of the descriptors are closed here only.
    for (Waiting& w : list.programs) ::close(w.running.fd);
    list.programs.clear();
    waitingOwner = ::getpid();
  }
  return list.programs;
}

std::size_t SurfacePrograms::waitingCount() {
  std::lock_guard<std::mutex> guard(waitingLock);
  return waiting().size();
}

void SurfacePrograms::endWaiting() {
  std::vector<Waiting> ended;
  {
    std::lock_guard<std::mutex> guard(waitingLock);
    ended.swap(waiting());
  }
  for (Waiting& w : ended) end(w.running, false);
}

SurfacePrograms::SurfacePrograms(const std::filesystem::path& program, std::size_t count, bool kept) : program_(program), kept_(kept) {
  if (program_.empty()) return;
  if (kept_) {
    std::vector<Running> stale;
    {
      std::lock_guard<std::mutex> guard(waitingLock);
      auto& list = waiting();
      const auto now = std::chrono::steady_clock::now();
      for (auto w = list.begin(); w != list.end();) {
        if (w->program != program_.string()) {
          ++w;
          continue;
        }
        // Reaped here when it has ended (killed, say).
        const bool alive = ::waitpid(w->running.pid, nullptr, WNOHANG) == 0;
        const bool recent = now - w->since < std::chrono::seconds(kSurfaceProgramTakenSeconds);
        if (alive && recent && idle_.size() < count) {
          idle_.push_back(w->running);
          w = list.erase(w);
        } else if (!alive || !recent) {
          // Not handed a job: it may end by itself any time now.
          stale.push_back(w->running);
          w = list.erase(w);
        } else {
          ++w;
        }
      }
    }
    for (Running& r : stale) end(r, false);
  }
  while (idle_.size() < count) {
    Running running;
    std::string why;
    if (!start(running, why)) break;
    idle_.push_back(running);
  }
}

SurfacePrograms::~SurfacePrograms() {
  if (kept_) {
    std::lock_guard<std::mutex> guard(waitingLock);
    auto& list = waiting();
    const auto now = std::chrono::steady_clock::now();
    while (!idle_.empty() && list.size() < kMostWaiting) {
      Running r = idle_.back();
      idle_.pop_back();
      if (writeSurfaceRest(r.fd)) list.push_back({program_.string(), r, now});
      else end(r, true);
    }
  }
  // A program waiting for its next job ends when its input closes.
  for (Running& r : idle_) end(r, false);
  idle_.clear();
}

bool SurfacePrograms::start(Running& running, std::string& why) {
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    why = std::string("no socket pair: ") + std::strerror(errno);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pair[1], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, pair[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::string path = program_.string();
  char* argv[] = {path.data(), nullptr};
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pair[1]);
  if (spawned != 0) {
    ::close(pair[0]);
    why = "the surface program did not start: " + std::string(std::strerror(spawned));
    return false;
  }
  running = {pid, pair[0]};
  return true;
}

int SurfacePrograms::end(Running& running, bool kill) {
  ::close(running.fd);
  if (kill) ::kill(running.pid, SIGKILL);
  int status = 0;
  while (::waitpid(running.pid, &status, 0) < 0 && errno == EINTR) {
  }
  running = {};
  return status;
}

bool SurfacePrograms::mesh(const SurfaceJob& job, SurfaceResult& result, std::string& why) {
  result = SurfaceResult{};
  if (program_.empty()) {
    why = "there is no surface program";
    return false;
  }
  Running running;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!idle_.empty()) {
      running = idle_.back();
      idle_.pop_back();
    }
  }
  if (running.fd < 0 && !start(running, why)) return false;
  bool sent = false, answered = false;
  try {
    sent = writeSurfaceJob(running.fd, job);
    answered = sent && readSurfaceResult(running.fd, result);
  } catch (...) {
    // No room for the answer: the program is ended below, never left behind.
    answered = false;
  }
  if (answered) {
    std::lock_guard<std::mutex> guard(lock_);
    idle_.push_back(running);
    return true;
  }
  // Whatever the program did, it is not asked again: ended, and the way it ended told.
  const int status = end(running, true);
  result = SurfaceResult{};
  if (!sent) why = "the surface program took no job";
  else if (WIFSIGNALED(status) && WTERMSIG(status) != SIGKILL) why = "the surface program died (signal " + std::to_string(WTERMSIG(status)) + ")";
  else if (WIFEXITED(status)) why = "the surface program ended (status " + std::to_string(WEXITSTATUS(status)) + ") without a readable answer";
  else why = "the surface program gave no readable answer";
  return false;
}

}  // namespace kv::meshkit
