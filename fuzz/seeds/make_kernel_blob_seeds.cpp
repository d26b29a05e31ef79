// kv-fuzz-seeds-kernel-blob <folder>: seeds of the kernel-blob, 3D model file, volume wire and
// STEP import targets, written by the program's own writers (the blob, user model record and
// model file writers over models made with the kernel; the volume program's job and answer
// writers; the STEP writer over kernel-made solids).

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "geom3d/import/convert.h"
#include "geom3d/import/item_ids.h"
#include "geom3d/kernel/c3d_model.h"
#include "geom3d/model/model.h"
#include "geom3d/model/model_file.h"
#include "geom3d/model/user_model_archive.h"
#include "mesh3d/meshkit/gmsh_surface.h"
#include "mesh3d/meshkit/gmsh_volume.h"
#include "mesh3d/region_mesher.h"

#include <boost/archive/basic_archive.hpp>

#include <sstream>

#include <sys/mman.h>
#include <unistd.h>

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: kv-fuzz-seeds-kernel-blob <folder>\n");
    return 2;
  }
  const fs::path folder = fs::path(argv[1]) / "kernel_blob";
  fs::create_directories(folder);
  int failures = 0;
  auto put = [&](const std::string& name, kv::geom3d::C3dModel& c) {
    kv::import::assignItemIds(c);
    c.nameShells();
    const auto bytes = kv::import::writeKernelBlob(c);
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) ++failures;
  };
  {
    kv::geom3d::C3dModel c;
    c.resetKernelModel();
    c.addVertex(0.001, 0.002, 0.003);
    put("empty.bin", c);
  }
  {
    kv::geom3d::C3dModel c;
    c.addItem(kv::kernel::makeBox({0, 0, 0}, 10, 10, 10), 0);
    c.addItem(kv::kernel::makeBox({10, 0, 0}, 10, 10, 10), 1);
    put("two-boxes.bin", c);
  }
  {
    kv::geom3d::C3dModel c;
    auto assembly = std::make_shared<kv::kernel::Assembly>();
    auto instance = std::make_shared<kv::kernel::Instance>();
    instance->item = kv::kernel::makeSphere({0, 0, 0}, 5);
    instance->placement = kv::kernel::Matrix3D::translation(20, 0, 0);
    assembly->items.push_back(instance);
    assembly->items.push_back(kv::kernel::makeCylinder({0, 0, 0}, 2, 4));
    c.addItem(assembly, 4);
    put("assembly.bin", c);
  }
  {
    // A user model record of two touching boxes with a box inside one of them.
    kv::geom3d::UserModel user;
    kv::geom3d::C3dModel& c = user.kernelModel();
    c.addItem(kv::kernel::makeBox({0, 0, 0}, 10, 10, 10), 0);
    c.addItem(kv::kernel::makeBox({10, 0, 0}, 10, 10, 10), 1);
    c.addItem(kv::kernel::makeBox({2, 2, 2}, 2, 2, 2), 2);
    c.nameShells();
    kv::import::convertModel(c, user);
    user.regions()[0]->label = "iron";
    std::ostringstream out(std::ios::binary);
    {
      kv::archive::ArchiveO archive(out, boost::archive::no_header);
      kv::geom3d::saveUserModel(archive, user);
    }
    const std::string bytes = out.str();
    std::ofstream file(folder / "user-model.bin", std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file) ++failures;
  }
  {
    // Model files of two touching boxes, imported through a STEP file of our own writer.
    const fs::path files = fs::path(argv[1]) / "model3d_file";
    fs::create_directories(files);
    kv::geom3d::C3dModel container;
    container.addItem(kv::kernel::makeBox({0, 0, 0}, 10, 10, 10), kv::kernel::kProgramItemName);
    container.addItem(kv::kernel::makeBox({10, 0, 0}, 10, 10, 10), kv::kernel::kProgramItemName);
    const std::string step = (files / "boxes.step").string();
    std::string message;
    kv::geom3d::Model model;
    if (!container.writeStep(step, &message) || !model.kernel().importStep(step, model, &message)) {
      std::fprintf(stderr, "%s\n", message.c_str());
      ++failures;
    } else {
      if (!kv::geom3d::saveModelFile(model, (files / "boxes.m3d").string(), &message)) ++failures;
      {
        // And meshed, coarsely: the file keeps the mesh in its mesh section.
        kv::geom3d::Model meshed;
        kv::mesh3d::installMeshers(meshed);
        if (!kv::geom3d::loadModelFile((files / "boxes.m3d").string(), meshed, &message)) ++failures;
        for (auto* v : meshed.userModel().vertices()) v->setSpacing(0.005, true);
        meshed.clearMesh();
        kv::geom3d::Model read;
        if (meshed.mesh(3) != 0 || !kv::geom3d::saveModelFile(meshed, (files / "meshed.m3d").string(), &message) ||
            !kv::geom3d::loadModelFile((files / "meshed.m3d").string(), read, &message) || read.stage() != 3)
          ++failures;
      }
      model.userModel().regions()[0]->label = "iron";
      model.userModel().vertices()[0]->setSpacing(0.002, true);
      if (!kv::geom3d::saveModelFile(model, (files / "labelled.m3d").string(), &message)) ++failures;
      // And with a vertex inserted on an edge and one placed on a face.
      bool onEdge = false, onFace = false;
      for (auto* e : std::vector<kv::geom3d::UserEdge*>(model.userModel().edges()))
        if (!onEdge) onEdge = model.divideEdge(*e, 0.005, 0, 0) != nullptr;
      for (auto* f : model.userModel().faces())
        if (!onFace) onFace = model.addFacePoint(*f, 0.004, 0.005, 0.01) != nullptr;
      if (!onEdge || !onFace || !kv::geom3d::saveModelFile(model, (files / "inserted.m3d").string(), &message)) ++failures;
      // And inside its enclosing box.
      if (!model.addTank(0.5) || !kv::geom3d::saveModelFile(model, (files / "boxed.m3d").string(), &message)) ++failures;
    }
    fs::remove(step);
  }
  // A value as a kit program's writer puts it on its socket, kept as a seed file.
  auto putWire = [&](const fs::path& file, auto write, const auto& value) {
    const int fd = ::memfd_create("kv-seed", MFD_CLOEXEC);
    bool ok = fd >= 0 && write(fd, value) && ::lseek(fd, 0, SEEK_SET) == 0;
    std::string bytes;
    for (char buffer[4096]; ok;) {
      const ssize_t r = ::read(fd, buffer, sizeof buffer);
      if (r < 0) ok = false;
      if (r <= 0) break;
      bytes.append(buffer, static_cast<std::size_t>(r));
    }
    if (fd >= 0) ::close(fd);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!ok || !out) ++failures;
  };
  {
    // The volume program's job (a tetrahedron's shell) and its answer, by the program's writers.
    const fs::path wire = fs::path(argv[1]) / "volume_wire";
    fs::create_directories(wire);
    auto put = [&](const std::string& name, auto write, const auto& value) { putWire(wire / name, write, value); };
    kv::meshkit::VolumeJob job;
    job.algorithm = kv::meshkit::kGmshHxt;
    job.maxSize = 0.5;
    job.nodes = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    job.triangles = {{1, 3, 2}, {1, 2, 4}, {2, 3, 4}, {1, 4, 3}};
    job.shellOfTriangle = {0, 0, 0, 0};
    job.shells = 1;
    put("tetrahedron-job.bin", kv::meshkit::writeJob, job);
    kv::meshkit::VolumeResult answer;
    answer.tags = {5};
    answer.coord = {0.25, 0.25, 0.25};
    answer.tetNodes = {1, 2, 3, 5, 1, 2, 4, 5, 2, 3, 4, 5, 1, 3, 4, 5};
    put("tetrahedron-answer.bin", kv::meshkit::writeResult, answer);
    kv::meshkit::VolumeResult refused;
    refused.code = 3;
    refused.error = "the shell is not closed";
    put("refused-answer.bin", kv::meshkit::writeResult, refused);
    put("count.bin", [](int fd, std::uint64_t n) { return kv::meshkit::writeCount(fd, n); }, std::uint64_t{4});
  }
  {
    // The surface program's job (a square face of a cube, its corners given) and its answer.
    const fs::path wire = fs::path(argv[1]) / "surface_wire";
    fs::create_directories(wire);
    auto put = [&](const std::string& name, auto write, const auto& value) { putWire(wire / name, write, value); };
    const auto cube = kv::kernel::makeBox({0, 0, 0}, 10, 10, 10);
    const std::string shape = cube && !cube->shell().faces.empty() ? cube->shell().faces[0]->nativeShapeBytes() : std::string();
    if (shape.empty()) ++failures;
    kv::meshkit::SurfaceJob job;
    job.maxSize = 0.005;
    job.points = {{0, 0, 0}, {0, 0.01, 0}, {0, 0.01, 0.01}, {0, 0, 0.01}};
    job.boundary = {1, 2, 3, 4};
    job.shape.assign(shape.begin(), shape.end());
    put("square-job.bin", kv::meshkit::writeSurfaceJob, job);
    kv::meshkit::SurfaceResult answer;
    answer.tags = {5};
    answer.coord = {0, 0.005, 0.005};
    answer.triNodes = {1, 2, 5, 2, 3, 5, 3, 4, 5, 4, 1, 5};
    put("square-answer.bin", kv::meshkit::writeSurfaceResult, answer);
    kv::meshkit::SurfaceResult refused;
    refused.code = 2;
    refused.error = "the surface mesher failed";
    put("refused-answer.bin", kv::meshkit::writeSurfaceResult, refused);
    put("rest.bin", [](int fd, int) { return kv::meshkit::writeSurfaceRest(fd); }, 0);
  }
  {
    // STEP files of our own writer: a box, two touching boxes, and an assembly with a placed
    // sphere and a cylinder (those of Gmsh's writer are kept in fuzz/seeds/step_import).
    const fs::path steps = fs::path(argv[1]) / "step_import";
    fs::create_directories(steps);
    auto put = [&](const std::string& name, const std::vector<std::shared_ptr<kv::kernel::Item>>& items) {
      kv::geom3d::C3dModel container;
      for (const auto& item : items) container.addItem(item, kv::kernel::kProgramItemName);
      std::string message;
      if (!container.writeStep((steps / name).string(), &message)) {
        std::fprintf(stderr, "%s: %s\n", name.c_str(), message.c_str());
        ++failures;
      }
    };
    put("box.step", {kv::kernel::makeBox({0, 0, 0}, 10, 20, 30)});
    put("two-boxes.step", {kv::kernel::makeBox({0, 0, 0}, 10, 10, 10), kv::kernel::makeBox({10, 0, 0}, 10, 10, 10)});
    auto assembly = std::make_shared<kv::kernel::Assembly>();
    auto instance = std::make_shared<kv::kernel::Instance>();
    instance->item = kv::kernel::makeSphere({0, 0, 0}, 5);
    instance->placement = kv::kernel::Matrix3D::translation(20, 0, 0);
    assembly->items.push_back(instance);
    assembly->items.push_back(kv::kernel::makeCylinder({0, 0, 0}, 2, 4));
    put("assembly.step", {assembly});
  }
  return failures == 0 ? 0 : 1;
}
