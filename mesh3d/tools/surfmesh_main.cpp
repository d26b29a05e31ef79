// kv-surfmesh: the meshing kit's surface program. Reads surface jobs on its standard input, one
// after another until the input ends, meshes each with Gmsh and answers each on its standard
// output. The face comes as the kernel's bytes and is read back by the same kernel.

#include "mesh3d/meshkit/gmsh_session.h"
#include "mesh3d/meshkit/gmsh_surface.h"
#include "mesh3d/meshkit/meshkit.h"

#include <BinTools.hxx>
#include <Standard_Failure.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Shape.hxx>

#include <cstdio>
#include <exception>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

/// The job's face read back; false when the bytes are not one face.
bool readFace(const std::vector<char>& bytes, TopoDS_Shape& shape) {
  try {
    std::istringstream is(std::string(bytes.begin(), bytes.end()), std::ios::binary);
    BinTools::Read(shape, is);
  } catch (const Standard_Failure&) {
    return false;
  } catch (const std::exception&) {
    return false;
  }
  return !shape.IsNull() && shape.ShapeType() == TopAbs_FACE;
}

}  // namespace

int main() {
  // Gmsh starts while the first job is still being made: the program is started ahead of it.
  kv::meshkit::startGmsh();
  for (;;) {
    kv::meshkit::SurfaceJob job;
    // The end of the input (or what is no job) ends the program.
    if (!kv::meshkit::readSurfaceJob(STDIN_FILENO, job)) break;
    kv::meshkit::SurfaceResult result;
    TopoDS_Shape face;
    if (!readFace(job.shape, face)) {
      result.code = kv::meshkit::kBadInput;
      result.error = "the surface program cannot read the kernel's face";
    } else {
      job.face = &face;
      kv::meshkit::meshSurfaceHere(job, result);
    }
    if (!kv::meshkit::writeSurfaceResult(STDOUT_FILENO, result)) return 3;
  }
  std::fflush(nullptr);
  // Gmsh's model and the kernel's shapes are left to the system.
  ::_exit(0);
}
