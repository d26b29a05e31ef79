// The 3D model file.
//
// Layout, through the program's binary archive (one description for both directions):
//   the archive library's header
//   program header: "KV3D", u32 version (8), u32 time stamp
//   the user model record
//   inserted vertices (version 6 on): count (collection size); per vertex: f64 x, y, z
//     (metres), u32 index of its user vertex, i32 kind (1 on an edge, 2 on a face)
//   enclosing box (version 7 on): f64 factor (0: no box), i32 index of the box's region (-1: none)
//   u32 end marker
//   mesh section (version 8): u8 1 with a mesh, 0 without; with a mesh: the mesh record
//     (collection of bytes), u64 FNV-1a hash of the record's bytes, u64 meshInput() of the
//     model it was made from; then u32 end marker again
//
// The mesh record (mesh_record.cpp; plain little-endian values, counts u32, -1 or 0xFFFFFFFF
// for none; every list in the hyper model's own order):
//   u32 record version (1)
//   darts: count; per dart: u32 beta1, beta2, beta3 dart, i8 direction, i8 face side,
//     i32 attribute of dimension 0 to 3
//   cell attributes, per dimension 0 to 3: count; per attribute: i32 hyper entity, u32 entry dart
//   nodes: count; per node: i32 owner's dimension, i32 owner, u32 number, u32 index in its
//     owner's list, f64 x, y, z (metres), f64 wanted element length
//   hyper entities, per dimension 0 to 3: count; per entity: i32 owner's dimension, i32 owner
//     (a user entity), node count and u32 nodes, cell count and u32 darts
//   user entities, per dimension 0 to 3: count (that of the user model); per entity: count and
//     per hyper entity it is made of i32 dimension, i32 index
//   per hyper volume: i32 mesh dimension; vertices: count, per vertex i32 node, i32 index,
//     i32 cell, u8 visited; cells: count, per cell i32 vertex 0 to 3, i32 neighbour 0 to 3,
//     i32 index, u8 visited; outer vertices: count, i32 each
//   per hyper face: i32 mesh dimension; vertices: count, per vertex i32 node, i32 index,
//     i32 triangle; triangles: count, per triangle i32 vertex 0 to 2, i32 neighbour 0 to 2,
//     i32 index, per side -1 and +1 i32 hyper volume and i32 cell of its mesh; outer vertices
//
// The geometry ends at the first end marker: a mesh section that is cut or damaged leaves the
// model readable, and it opens without its mesh (meshed again when it is solved).

#include "geom3d/model/model_file.h"

#include "geom3d/archive/archive.h"
#include "geom3d/model/mesh_record.h"
#include "geom3d/model/model.h"
#include "geom3d/model/user_model_archive.h"

#include <boost/archive/archive_exception.hpp>
#include <boost/serialization/collection_size_type.hpp>
#include <boost/serialization/vector.hpp>

#include <atomic>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace kv::geom3d {

namespace {

// Tells a complete file from one cut just after its record.
constexpr std::uint32_t kEndMarker = 0x444E454Bu;

struct Refused : std::runtime_error {
  using std::runtime_error::runtime_error;
};

bool readableVersion(std::uint32_t version) {
  return version == kModelFileVersion || version == kModelFileVersionWithoutMesh || version == kModelFileVersionWithoutTank ||
         version == kModelFileVersionWithoutInserted;
}

bool fail(std::string* message, std::string text) {
  if (message) *message = std::move(text);
  return false;
}

std::uint64_t hashOf(const std::vector<std::uint8_t>& bytes) {
  std::uint64_t h = 1469598103934665603ull;
  for (std::uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
  return h;
}

// Saves of this process one at a time, so that the check of a mesh-only save and its rename
// see no other save in between.
std::mutex& saving() {
  static std::mutex m;
  return m;
}

bool writeModelFile(Model& model, const std::string& path, std::int32_t stamp, std::string* message) {
  // A name of its own per save: two saves of one path never share their temporary file.
  static std::atomic<unsigned> serial{0};
  const std::string temporary = path + "." + std::to_string(++serial) + ".part";
  std::error_code ignored;
  try {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    if (!file.is_open()) return fail(message, "Cannot create " + temporary);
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
      // A model without a complete mesh of its present geometry stores none.
      const std::vector<std::uint8_t> mesh = writeMeshRecord(model);
      const std::uint8_t hasMesh = mesh.empty() ? 0 : 1;
      out << hasMesh;
      if (hasMesh) {
        out << mesh;
        const std::uint64_t hash = hashOf(mesh), input = model.meshInput();
        out << hash << input;
      }
      out << kEndMarker;
    }
    file.flush();
    file.close();
    if (!file) {
      std::filesystem::remove(temporary, ignored);
      return fail(message, "Cannot write " + temporary);
    }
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
  return true;
}

// The mesh section of a file whose geometry has been read: empty when it held a mesh that is
// now the model's, or none; otherwise why its mesh is not taken.
std::string readMeshSection(archive::ArchiveI& in, Model& model) {
  try {
    std::uint8_t hasMesh = 0;
    in >> hasMesh;
    if (hasMesh > 1) return "is damaged";
    if (hasMesh == 1) {
      std::vector<std::uint8_t> mesh;
      std::uint64_t hash = 0, input = 0;
      in >> mesh >> hash >> input;
      if (hash != hashOf(mesh)) return "is damaged";
      model.clearMesh();
      if (input != model.meshInput()) return "was made from other geometry";
      std::string why;
      if (!readMeshRecord(mesh.data(), mesh.size(), model, &why)) return "does not read: " + why;
    }
    std::uint32_t end = 0;
    in >> end;
    if (end != kEndMarker) return "is damaged";
  } catch (const boost::archive::archive_exception&) {
    return "is cut short";
  } catch (const std::bad_alloc&) {
    return "is damaged";
  }
  return {};
}

}  // namespace

bool saveModelFile(Model& model, const std::string& path, std::string* message) {
  const std::lock_guard<std::mutex> one(saving());
  const auto stamp = static_cast<std::int32_t>(std::time(nullptr));
  if (!writeModelFile(model, path, stamp, message)) return false;
  model.timeStamp = stamp;
  model.fileName = path;
  model.modified = false;
  return true;
}

bool saveModelMesh(Model& model, const std::string& path, std::filesystem::file_time_type readAt, std::string* message) {
  if (!model.hasCurrentMesh()) return fail(message, "The model holds no complete mesh");
  const std::lock_guard<std::mutex> one(saving());
  std::error_code error;
  const auto now = std::filesystem::last_write_time(path, error);
  if (error || now != readAt || readModelFileTimeStamp(path) != model.timeStamp)
    return fail(message, "The 3D model file " + path + " changed since it was read");
  return writeModelFile(model, path, model.timeStamp, message);
}

bool loadModelFile(const std::string& path, Model& model, std::string* message, std::string* meshNote) {
  if (meshNote) meshNote->clear();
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
    if (header.version >= kModelFileVersionWithoutMesh) {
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
    if (header.version >= kModelFileVersion) {
      // The geometry is whole; what goes wrong from here costs the mesh only.
      const std::string why = readMeshSection(in, model);
      if (!why.empty()) {
        model.clearMesh();
        if (meshNote)
          *meshNote = "The mesh section of the 3D model file " + path + " " + why +
                      "; the model opens without its mesh and is meshed again when it is solved";
      }
    }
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
  if (model.stage() < 3) model.clearMesh();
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
