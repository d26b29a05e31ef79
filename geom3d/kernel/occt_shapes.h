#pragma once
// The OpenCASCADE shapes behind the kernel's objects. Included only by the kernel's own .cpp
// files.

#include "geom3d/kernel/kernel.h"

#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <TopoDS_Wire.hxx>

namespace kv::kernel {

struct Solid::Impl {
  TopoDS_Shape shape;
};
struct Face::Impl {
  /// Oriented as the solid's shell holds it.
  TopoDS_Face face;
};
struct Loop::Impl {
  TopoDS_Wire wire;
};
struct Edge::Impl {
  TopoDS_Edge edge;
};

TopoDS_Shape shapeOf(const Solid& s);
/// A solid over the shape (its first solid when the shape holds several); null for none.
std::shared_ptr<Solid> makeSolidOf(const TopoDS_Shape& shape);

}  // namespace kv::kernel
