// The 3D model file.
//
// Layout, through the program's binary archive (one description for both directions):
//   the archive library's header
//   program header: "KV3D", u32 version (7), u32 time stamp
//   the user model record
//   inserted vertices (version 6 on): count (collection size); per vertex: f64 x, y, z
//     (metres), u32 index of its user vertex, i32 kind (1 on an edge, 2 on a face)
//   enclosing box (version 7): f64 factor (0: no box), i32 index of the box's region (-1: none)
//   u32 end marker

#include "geom3d/model/model_file.h"

#include "geom3d/archive/archive.h"
#include "geom3d/model/model.h"
#include "geom3d/model/user_model_archive.h"

#include <boost/archive/archive_exception.hpp>
#include <boost/serialization/collection_size_type.hpp>

#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>

namespace kv::geom3d {

namespace {

// Tells a complete file from one cut just after its record.
constexpr std::uint32_t kEndMarker = 0x444E454Bu;

struct Refused : std::runtime_error {
  using std::runtime_error::runtime_error;
};

bool readableVersion(std::uint32_t version) {
  return version == kModelFileVersion || version == kModelFileVersionWithoutTank ||
         version == kModelFileVersionWithoutInserted;
}

bool fail(std::string* message, std::string text) {
  if (message) *message = std::move(text);
  return false;
}

}  // namespace

bool saveModelFile(Model& model, const std::string& path, std::string* message) {
  const std::string temporary = path + ".part";
  std::error_code ignored;
  try {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    if (!file.is_open()) return fail(message, "Cannot create " + temporary);
    const auto stamp = static_cast<std::int32_t>(std::time(nullptr));
    {
      archive::ArchiveO out(file);
      archive::WriteHeader({kModelFileVersion, static_cast<std::uint32_t>(stamp)}, out);
      saveUserModel(out, model.userModel());
      const auto& placed = model.placedVertices();
      out << boost::serialization::collection_size_type(placed.size());
      for (const PlacedVertex& p : placed) {
        const auto index = static_cast<std::uint32_t>(p.vertex ? p.vertex->index : -1);
        out << p.x << p.y << p.z << index << p.kind;
      }
      const Tank& tank = model.tank();
      const bool hasTank = tank.factor > 0 && tank.regionIndex >= 0;
      out << (hasTank ? tank.factor : 0.0) << (hasTank ? tank.regionIndex : std::int32_t{-1});
      out << kEndMarker;
    }
    file.flush();
    file.close();
    if (!file) {
      std::filesystem::remove(temporary, ignored);
      return fail(message, "Cannot write " + temporary);
    }
    model.timeStamp = stamp;
  } catch (const std::exception& e) {
    std::filesystem::remove(temporary, ignored);
    return fail(message, std::string("Cannot write the model: ") + e.what());
  }
  std::error_code error;
  std::filesystem::rename(temporary, path, error);
  if (error) {
    std::filesystem::remove(temporary, ignored);
    return fail(message, "Cannot replace " + path + ": " + error.message());
  }
  model.fileName = path;
  model.modified = false;
  return true;
}

bool loadModelFile(const std::string& path, Model& model, std::string* message) {
  model.reset();
  std::ifstream file(path, std::ios::binary);
  if (!file.is_open()) return fail(message, "The 3D model file " + path + " cannot be opened");
  const std::string damaged = "The 3D model file " + path + " is cut or damaged";
  std::int32_t stamp = 0;
  try {
    archive::ArchiveI in(file);
    archive::Header header;
    archive::ReadHeader(header, in);
    if (!readableVersion(header.version))
      throw Refused("The 3D model file " + path + " has version " + std::to_string(header.version) +
                    ", this program reads version " + std::to_string(kModelFileVersion));
    stamp = static_cast<std::int32_t>(header.timeStamp);
    std::string why;
    if (!loadUserModel(in, model.userModel(), &why)) throw Refused(damaged + ": " + why);
    if (header.version >= kModelFileVersionWithoutTank) {
      boost::serialization::collection_size_type count;
      in >> count;
      const auto& vertices = model.userModel().vertices();
      if (count > vertices.size()) throw Refused(damaged + ": more inserted vertices than vertices");
      for (std::size_t i = 0; i < count; ++i) {
        PlacedVertex p;
        std::uint32_t index = 0;
        in >> p.x >> p.y >> p.z >> index >> p.kind;
        if (index >= vertices.size() || (p.kind != 1 && p.kind != 2))
          throw Refused(damaged + ": an inserted vertex names no vertex or has no kind");
        p.vertex = vertices[index];
        if (model.placedVertexOf(p.vertex)) throw Refused(damaged + ": a vertex is inserted twice");
        // On a face: held by a dart closed on itself in a face cell; on an edge: inside an edge.
        const UserModel& user = model.userModel();
        const auto d = p.vertex->cells.empty() ? UserConstDart() : UserConstDart(p.vertex->cells.back()->dart());
        const bool onFace = d != UserConstDart() && !user.is_free<1>(d) && user.beta<1>(d) == d &&
                            user.attribute<1>(d) == nullptr && user.entityOf(d, 2) != nullptr;
        const bool onEdge = d != UserConstDart() && !user.is_free<0>(d) && user.attribute<1>(d) != nullptr &&
                            user.attribute<1>(user.beta<0>(d)) != nullptr;
        if (p.kind == 2 ? !onFace : !onEdge) throw Refused(damaged + ": an inserted vertex does not lie where its kind says");
        model.placedVertices().push_back(p);
      }
    }
    if (header.version >= kModelFileVersion) {
      Tank tank;
      in >> tank.factor >> tank.regionIndex;
      if (tank.regionIndex >= 0) {
        const UserModel& user = model.userModel();
        const bool named = static_cast<std::size_t>(tank.regionIndex) < user.regions().size();
        if (!(tank.factor > 0) || !std::isfinite(tank.factor) || !named ||
            user.regions()[static_cast<std::size_t>(tank.regionIndex)]->sourceItem == nullptr)
          throw Refused(damaged + ": the enclosing box names no region or has no size");
        model.tank() = tank;
      } else if (tank.factor != 0.0) {
        throw Refused(damaged + ": the enclosing box names no region or has no size");
      }
    }
    std::uint32_t end = 0;
    in >> end;
    if (end != kEndMarker) throw Refused(damaged + ": no end marker");
  } catch (const Refused& e) {
    model.reset();
    return fail(message, e.what());
  } catch (const KelvaneFileException&) {
    model.reset();
    return fail(message, "The file " + path + " is not a 3D model file");
  } catch (const boost::archive::archive_exception&) {
    model.reset();
    return fail(message, damaged);
  } catch (const std::exception& e) {
    model.reset();
    return fail(message, damaged + ": " + e.what());
  }
  model.clearMesh();
  model.setChanged(false);
  model.fileName = path;
  model.timeStamp = stamp;
  model.modified = false;
  return true;
}

std::int32_t readModelFileTimeStamp(const std::string& path) {
  try {
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open()) return 0;
    archive::ArchiveI in(file);
    archive::Header header;
    archive::ReadHeader(header, in);
    if (!readableVersion(header.version)) return -1;
    return static_cast<std::int32_t>(header.timeStamp);
  } catch (...) {
    return 0;
  }
}

}  // namespace kv::geom3d
