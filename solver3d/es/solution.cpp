#include "solver3d/es/solution.h"

#include "geom3d/archive/archive.h"

#include <boost/archive/archive_exception.hpp>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <type_traits>

namespace kv::solver {

namespace {

// The layout after the program header, for both directions: the potential set (int32 count
// of tops; per top an int32 count of entities; per entity an int32 count and the doubles),
// then the field set (int32 count of regions; per region an int32 count and three doubles per
// vertex). Counts read back are bounded by the bytes the file holds.
struct Writer {
  archive::ArchiveO& out;
  void count(std::size_t n) {
    const std::int32_t c = static_cast<std::int32_t>(n);
    out.save_binary(&c, 4);
  }
  void value(const double& v) { out.save_binary(&v, 8); }
};

struct Reader {
  archive::ArchiveI& in;
  std::uintmax_t budget;  // bytes of the file
  std::size_t count(std::size_t perElement) {
    std::int32_t c = 0;
    in.load_binary(&c, 4);
    if (c < 0 || static_cast<std::uintmax_t>(c) * perElement > budget)
      throw boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error);
    return static_cast<std::size_t>(c);
  }
  void value(double& v) { in.load_binary(&v, 8); }
};

template <class Io>
void layout(Io& io, math::Vector3& u, FieldVector& f) {
  constexpr bool reading = std::is_same_v<Io, Reader>;
  auto count = [&](auto& container, std::size_t perElement) {
    if constexpr (reading)
      container.resize(io.count(perElement));
    else
      io.count(container.size());
  };
  // Bytes per element, so that no count claims more than the file holds.
  count(u, 4);
  for (auto& top : u) {
    count(top, 4);
    for (auto& entity : top) {
      count(entity, 8);
      for (double& v : entity) io.value(v);
    }
  }
  count(f, 4);
  for (auto& region : f) {
    count(region, 24);
    for (auto& e : region)
      for (double& v : e) io.value(v);
  }
}

constexpr char kMeshTag[4] = {'M', 'E', 'S', 'H'};

std::int32_t now() { return static_cast<std::int32_t>(std::time(nullptr)); }

}  // namespace

Solution::Solution(Solver& solver, std::string p)
    : path(std::move(p)), timeStamp(now()), potential(std::move(solver.potential())), field(std::move(solver.field())) {
  solver.potential().clear();
  solver.field().clear();
}

bool WriteSolutionArchive(Solution& solution) {
  solution.timeStamp = now();
  solution.version = 0;
  const std::string temporary = solution.path + ".part";
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    if (!file.is_open()) return false;
    archive::ArchiveO out(file);
    archive::WriteHeader({0, static_cast<std::uint32_t>(solution.timeStamp)}, out);
    Writer w{out};
    layout(w, solution.potential, solution.field);
    // The mesh the results belong to, after the sets: a file without it reads as before.
    out.save_binary(kMeshTag, 4);
    out.save_binary(&solution.meshFingerprint, 8);
    file.flush();
    if (!file) {
      file.close();
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      return false;
    }
  }
  std::error_code error;
  std::filesystem::rename(temporary, solution.path, error);
  if (error) {
    std::filesystem::remove(temporary, error);
    return false;
  }
  return true;
}

int ReadSolutionArchive(Solution& solution, int lowestTime) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(solution.path, error);
  if (error) return 0;
  std::ifstream file(solution.path, std::ios::binary);
  if (!file.is_open()) return 0;
  math::Vector3 u;
  FieldVector f;
  std::uint64_t fingerprint = 0;
  try {
    archive::ArchiveI in(file);
    archive::Header header;
    archive::ReadHeader(header, in);
    // Another class version is a file of another program version: the caller says so.
    if (header.version != 0) return -1;
    if (static_cast<std::int32_t>(header.timeStamp) < lowestTime) return 0;
    Reader r{in, size};
    layout(r, u, f);
    // Nothing more, or the whole mesh fingerprint: anything else is a damaged file.
    const std::streamoff at = file.tellg();
    if (at < 0) return 0;
    const std::uintmax_t left = size - static_cast<std::uintmax_t>(at);
    if (left != 0) {
      if (left != 12) return 0;
      char tag[4] = {};
      in.load_binary(tag, 4);
      if (std::memcmp(tag, kMeshTag, 4) != 0) return 0;
      in.load_binary(&fingerprint, 8);
    }
    solution.timeStamp = static_cast<std::int32_t>(header.timeStamp);
    solution.version = 0;
  } catch (const boost::archive::archive_exception&) {
    return 0;
  } catch (const KelvaneFileException&) {
    return 0;
  }
  solution.potential = std::move(u);
  solution.field = std::move(f);
  solution.meshFingerprint = fingerprint;
  return 1;
}

}  // namespace kv::solver
