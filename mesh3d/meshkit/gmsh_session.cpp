#include "mesh3d/meshkit/gmsh_session.h"

#include <gmsh.h>

#include <vector>

namespace kv::meshkit {

namespace {

void ensureGmsh() {
  static std::once_flag once;
  std::call_once(once, [] {
    gmsh::initialize();
    gmsh::option::setNumber("General.Terminal", 0);
    gmsh::option::setNumber("General.Verbosity", 0);
    // Errors inside Gmsh's parallel loops must not throw (that would end the process): the
    // mesher stops, logs the error, and the call reads it from the log.
    gmsh::option::setNumber("General.AbortOnError", 1);
  });
}

}  // namespace

void startGmsh() {
  std::lock_guard<std::mutex> lock(gmshLock());
  ensureGmsh();
}

std::mutex& gmshLock() {
  static std::mutex m;
  return m;
}

std::string lastGmshError() {
  std::string e;
  try {
    gmsh::logger::getLastError(e);
  } catch (...) {
  }
  return e.empty() ? "no message" : e;
}

std::string loggedError() {
  std::vector<std::string> log;
  try {
    gmsh::logger::get(log);
  } catch (...) {
  }
  for (const std::string& line : log)
    if (line.rfind("Error", 0) == 0) return line;
  return {};
}

ScopedModel::ScopedModel() {
  ensureGmsh();
  gmsh::logger::start();
  gmsh::model::add("kv");
  gmsh::option::setNumber("Mesh.MeshSizeFromCurvature", 0);
  gmsh::option::setNumber("Mesh.MeshSizeExtendFromBoundary", 1);
  gmsh::option::setNumber("Mesh.MeshSizeFromPoints", 1);
  gmsh::option::setNumber("Mesh.MeshSizeMin", 0);
  // Options stay set from one call to the next: every call starts from the same ones, so a
  // mesh does not depend on what the process meshed before.
  gmsh::option::setNumber("Mesh.MeshOnlyEmpty", 0);
  // The given nodes keep their numbers.
  gmsh::option::setNumber("Mesh.Renumber", 0);
  // Gmsh's thread count is the calling thread's OpenMP setting, and the stages call from
  // their own workers: left at the default, every call would start a team of threads that
  // spin between Gmsh's parallel loops, taking the cores of the other workers.
  gmsh::option::setNumber("General.NumThreads", 1);
  gmsh::option::setNumber("Mesh.MaxNumThreads3D", 1);
}

ScopedModel::~ScopedModel() {
  try {
    gmsh::model::remove();
    gmsh::logger::stop();
  } catch (...) {
  }
}

}  // namespace kv::meshkit
