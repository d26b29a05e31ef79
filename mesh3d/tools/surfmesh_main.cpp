// kv-surfmesh: the meshing kit's surface program. Reads surface jobs on its standard input, one
// after another until the input ends, meshes each with Gmsh and answers each on its standard
// output. The face comes as the kernel's bytes and is read back by the same kernel.

#include "mesh3d/meshkit/gmsh_session.h"
#include "mesh3d/meshkit/gmsh_surface.h"
#include "mesh3d/meshkit/meshkit.h"

#include <BRepLib.hxx>
#include <BRep_Tool.hxx>
#include <BinTools.hxx>
#include <Geom_Plane.hxx>
#include <Standard_Failure.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <sstream>
#include <string>
#include <fcntl.h>
#include <poll.h>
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
  if (shape.IsNull() || shape.ShapeType() != TopAbs_FACE) return false;
  // A plane face read from a file mostly comes without its edges' curves in the plane's
  // parameters, and the kernel projects an edge afresh at every query (the mesher asks for the
  // boundary nodes' parameters over and over while it smooths): projected once here and kept,
  // the same curves answer at once, so the mesh is the same.
  const TopoDS_Face& face = TopoDS::Face(shape);
  try {
    if (!Handle(Geom_Plane)::DownCast(BRep_Tool::Surface(face)).IsNull())
      for (TopExp_Explorer e(face, TopAbs_EDGE); e.More(); e.Next()) BRepLib::BuildPCurveForEdgeOnPlane(TopoDS::Edge(e.Current()), face);
  } catch (const Standard_Failure&) {
  }
  return true;
}

// The answer to the job at hand: handed over once it is finished, before Gmsh's model is taken
// down, or else (a failure) once the mesher returns.
bool answered = false;
bool written = false;
int answers = STDOUT_FILENO;

void answer(const kv::meshkit::SurfaceResult& result) {
  answered = true;
  written = kv::meshkit::writeSurfaceResult(answers, result);
}

}  // namespace

int main() {
  // The libraries print to the standard output now and then (the kernel, reading bytes it
  // cannot, says so there): the answers go out on a descriptor of their own, and the standard
  // output goes where the standard error goes, so that nothing printed falls among them.
  if (const int own = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3); own >= 0 && ::dup2(STDERR_FILENO, STDOUT_FILENO) >= 0)
    answers = own;
  // Gmsh starts while the first job is still being made: the program is started ahead of it.
  kv::meshkit::startGmsh();
  bool resting = false;
  for (;;) {
    // Kept waiting between stages, it ends by itself when no job comes in time.
    if (resting) {
      pollfd input{STDIN_FILENO, POLLIN, 0};
      int ready = 0;
      while ((ready = ::poll(&input, 1, kv::meshkit::kSurfaceProgramWaitSeconds * 1000)) < 0 && errno == EINTR) {
      }
      if (ready == 0) break;
    }
    kv::meshkit::SurfaceJob job;
    // The end of the input (or what is no message) ends the program.
    const kv::meshkit::SurfaceMessage message = kv::meshkit::readSurfaceMessage(STDIN_FILENO, job);
    if (message == kv::meshkit::SurfaceMessage::kNone) break;
    resting = message == kv::meshkit::SurfaceMessage::kRest;
    if (resting) continue;
    kv::meshkit::SurfaceResult result;
    answered = written = false;
    TopoDS_Shape face;
    if (!readFace(job.shape, face)) {
      result.code = kv::meshkit::kBadInput;
      result.error = "the surface program cannot read the kernel's face";
    } else {
      job.face = &face;
      kv::meshkit::meshSurfaceHere(job, result, &answer);
    }
    if (!answered) answer(result);
    if (!written) return 3;
  }
  std::fflush(nullptr);
  // Gmsh's model and the kernel's shapes are left to the system.
  ::_exit(0);
}
