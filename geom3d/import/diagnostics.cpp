// Kernel model dumps.

#include "geom3d/import/diagnostics.h"

#include "core/trace/trace_stream.h"
#include "geom3d/import/name_index.h"

#include <algorithm>
#include <set>
#include <sstream>

namespace kv::geom3d {

// Turns a container's kernel model into text at two levels: one line per placed solid, or a full
// listing down to edges and vertices. Both dumps write to a TraceStream and return what it holds.
// The full dump walks the model twice: over the placed solids to gather distinct addresses for the
// totals, then over the solids of a KernelNameIndex built for the call. Both walks go from shell
// part to face, loop and oriented edge through the same helpers.
std::vector<std::vector<kernel::Face*>> shellParts(const kernel::Solid& solid) { return solid.shell().parts; }

// Keeps the first occurrence and the loop's order: a loop listing A, B, A, C yields A, B, C. The
// linear search avoids a set, which would order by address.
std::vector<const kernel::OrientedEdge*> loopOrientedEdges(const kernel::Loop& loop) {
  std::vector<const kernel::OrientedEdge*> out;
  for (const kernel::OrientedEdge* oe : loop.edges)
    if (std::find(out.begin(), out.end(), oe) == out.end()) out.push_back(oe);
  return out;
}

std::string solidNameText(const kernel::Solid* solid) { return solid ? std::to_string(solid->simpleName) : "NONE"; }

std::string dumpModelSummary(const C3dModel& container, const std::string& title) {
  lib::TraceStream out(0, "  ");
  const auto solids = container.placedSolids();
  out << "\n" << title << " nSolids=" << solids.size();
  const kernel::Cube box = container.kernelModel() ? container.kernelModel()->gabarit() : kernel::Cube{};
  // An empty box has no meaningful limits, so its sizes are given as 0 instead of being
  // subtracted.
  const double dx = box.isEmpty() ? 0 : box.pmax.x - box.pmin.x;
  const double dy = box.isEmpty() ? 0 : box.pmax.y - box.pmin.y;
  const double dz = box.isEmpty() ? 0 : box.pmax.z - box.pmin.z;
  for (std::size_t i = 0; i < solids.size(); ++i) {
    const kernel::Shell& shell = solids[i].solid->shell();
    out << "\n solid:" << i << " nFaces:" << shell.faceCount() << " nShells:" << shell.shellCount()
        << " nEdges:" << shell.edges.size() << "-" << shell.edges.size() << " bounding box size:"
        << " dx=" << dx << " dy=" << dy << " dz=" << dz;
  }
  const std::string text = out.str();
  return text;
}

std::string dumpModel(const C3dModel& container, const std::string& title) {
  lib::TraceStream out(0, "  ");
  KernelNameIndex index(container);
  // Totals count distinct addresses, so an edge reached through the loops of two faces adds one to
  // edges.
  std::set<const void*> solids, faces, oriented, edges, vertices;
  for (const auto& ps : container.placedSolids()) {
    solids.insert(ps.solid);
    for (const auto& part : shellParts(*ps.solid))
      for (const kernel::Face* f : part) {
        faces.insert(f);
        for (const kernel::Loop* l : f->loops)
          for (const kernel::OrientedEdge* oe : loopOrientedEdges(*l)) {
            oriented.insert(oe);
            edges.insert(oe->edge);
            vertices.insert(oe->edge->begin);
            vertices.insert(oe->edge->end);
          }
      }
  }
  out << "C3D model: " << title << "-------" << " solids:" << solids.size() << " faces:" << faces.size()
      << " oriented edges:" << oriented.size() << " edges:" << edges.size() << " vertices:" << vertices.size();
  std::size_t k = 0;
  // The index is a map keyed by simpleName, so solids come in ascending simpleName; the # number
  // is the place in that order, not in placedSolids().
  for (const auto& [name, solid] : index.solids()) {
    const kernel::Shell& shell = solid->shell();
    const kernel::Cube b = solid->box();
    out << "\n soild #" << k++ << " faces:" << shell.faceCount() << " shells:" << shell.shellCount()
        << " simpleName:" << solidNameText(solid) << " address:" << static_cast<const void*>(solid);
    out << "\n size: x=(" << b.pmin.x << "; " << b.pmax.x << ")  y=(" << b.pmin.y << "; " << b.pmax.y << ")  z=("
        << b.pmin.z << "; " << b.pmax.z << ");";
    // Both counters run on across the shell parts of one solid and restart with the next. A solid
    // with two parts of six faces ends at face #11.
    std::size_t faceNumber = 0, edgeNumber = 0;
    for (const auto& part : shellParts(*solid)) {
      for (const kernel::Face* f : part) {
        out << "\n face #" << faceNumber++ << " index=" << shell.faceIndex(f) << " name=" << nameText(f, true)
            << " loops:" << f->loopCount() << " address:" << static_cast<const void*>(f);
        out << "\n    Edges: ";
        // An asterisk marks an edge that the loop runs through against its own direction.
        for (const kernel::Loop* l : f->loops)
          for (const kernel::OrientedEdge* oe : loopOrientedEdges(*l))
            out << shell.edgeIndex(oe->edge) << (oe->isSameSense() ? "" : "*") << "; ";
        for (const kernel::Loop* l : f->loops)
          for (const kernel::OrientedEdge* oe : loopOrientedEdges(*l)) {
            // The # number counts visits, so an edge met in two faces gets two numbers, while
            // index= stays the edge's index in the shell.
            out << "\n edge #" << edgeNumber++ << " index=" << shell.edgeIndex(oe->edge) << (oe->isSameSense() ? "" : "*")
                << " name=" << nameText(oe->edge, true) << " address:" << static_cast<const void*>(oe->edge)
                << (oe->edge->isPole() ? " pole" : "") << (oe->edge->isSeam() ? " seam" : "");
            out << "\n    Edge vertices: from=" << shell.vertexIndex(oe->begVertex()) << "; "
                << " to=" << shell.vertexIndex(oe->endVertex());
          }
      }
    }
    out << "\nVertices: count=" << shell.vertices.size();
    for (std::size_t i = 0; i < shell.vertices.size(); ++i) {
      const kernel::Point p = shell.vertices[i]->point();
      out << "\n  index=" << i << "  v=(" << p.x << "; " << p.y << "; " << p.z << ") ";
    }
  }
  const std::string text = out.str();
  return text;
}

}  // namespace kv::geom3d
