// The kernel on OpenCASCADE: topology of solids, measures, classification, shapes, imprint and
// tessellation. Every entry point catches the kernel's exceptions; none leaves this file.

#include "geom3d/kernel/kernel.h"
#include "geom3d/kernel/occt_shapes.h"

#include <BOPTools_AlgoTools.hxx>
#include <BRepAdaptor_Curve.hxx>
#include <BRepAlgoAPI_BuilderAlgo.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepClass3d_SolidClassifier.hxx>
#include <BRepClass_FaceClassifier.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <Geom_Surface.hxx>
#include <Precision.hxx>
#include <ShapeAnalysis_Curve.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepGProp.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepLProp_CLProps.hxx>
#include <BRepLProp_SLProps.hxx>
#include <Geom2d_Curve.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepTools.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <GCPnts_AbscissaPoint.hxx>
#include <GProp_GProps.hxx>
#include <IntTools_Context.hxx>
#include <Poly_PolygonOnTriangulation.hxx>
#include <Poly_Triangulation.hxx>
#include <ShapeFix_Face.hxx>
#include <Standard_Failure.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Iterator.hxx>
#include <gp_Circ.hxx>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

namespace kv::kernel {

namespace {

Point toPoint(const gp_Pnt& p) { return {p.X(), p.Y(), p.Z()}; }
gp_Pnt toPnt(const Point& p) { return gp_Pnt(p.x, p.y, p.z); }

// The result is a default Cube when the shape is null or has no extent; otherwise the two opposite
// corners of the kernel's box are fed to it.
Cube boxOf(const TopoDS_Shape& shape) {
  Cube c;
  if (shape.IsNull()) return c;
  Bnd_Box b;
  // Standard_False keeps a stored triangulation out of the box, so the answer comes from the
  // geometry and does not shift once tessellate has left a mesh on the shape.
  BRepBndLib::Add(shape, b, Standard_False);
  if (b.IsVoid()) return c;
  double x0, y0, z0, x1, y1, z1;
  b.Get(x0, y0, z0, x1, y1, z1);
  c.include(Point{x0, y0, z0});
  c.include(Point{x1, y1, z1});
  return c;
}

// Accepts a solid or something that contains one, such as the compound a boolean operation
// returns; of several solids the explorer's first is taken. Null means there was no solid at all,
// which is how cut and makePrism report an empty result. The Solid is new, so it carries no names
// or attributes from the operands.
std::shared_ptr<Solid> solidOf(const TopoDS_Shape& shape) {
  if (shape.IsNull()) return nullptr;
  TopoDS_Shape s = shape;
  if (s.ShapeType() != TopAbs_SOLID) {
    TopExp_Explorer ex(shape, TopAbs_SOLID);
    if (!ex.More()) return nullptr;
    s = ex.Current();
  }
  auto solid = std::make_shared<Solid>();
  solid->impl->shape = s;
  // The shape must be in place before this call: rebuild derives faces, edges and vertices from
  // it.
  solid->rebuild();
  return solid;
}

}  // namespace

// ---- shapes behind the header's objects ----

TopoDS_Shape shapeOf(const Solid& s) { return s.impl->shape; }

std::shared_ptr<Solid> makeSolidOf(const TopoDS_Shape& shape) { return solidOf(shape); }

Solid::Solid() : impl(new Impl()) {}
// Deleting needs the complete Impl type for its destructor to run, and here it is known.
void Solid::ImplDeleter::operator()(Impl* part) const noexcept { delete part; }

// Has to follow each change of impl->shape. It destroys the previous Face, Edge, Vertex and Loop
// objects, so pointers to them taken earlier dangle, and names or attributes set on them are gone.
void Solid::rebuild() {
  try {
    rebuildTopology();
  } catch (const Standard_Failure&) {
    // A shape the kernel cannot walk gives a solid without faces.
    shell_ = Shell{};
    owned_.clear();
    orientedEdges_.clear();
    loops_.clear();
  }
}

// Turns the kernel's shape into linked objects. owned_, orientedEdges_ and loops_ hold the
// objects, while shell_ and the links between objects are plain pointers into them. An edge shared
// by two faces becomes one Edge used by two OrientedEdges: a box gives 6 faces, 6 loops and 24
// oriented edges, but 12 edges and 8 vertices.
void Solid::rebuildTopology() {
  shell_ = Shell{};
  owned_.clear();
  orientedEdges_.clear();
  loops_.clear();
  if (impl->shape.IsNull()) return;

  // These maps compare shapes by IsSame, which ignores orientation, so the two opposite uses of an
  // edge find the same entry. Their indices start at 1 and 0 means absent; edgeOf and vertexOf
  // grow in step with them, hence the i - 1 on lookup.
  TopTools_IndexedMapOfShape edgeMap, vertexMap;
  std::vector<Edge*> edgeOf;
  std::vector<Vertex*> vertexOf;
  auto vertexFor = [&](const TopoDS_Vertex& v) -> Vertex* {
    int i = vertexMap.FindIndex(v);
    if (i == 0) {
      i = vertexMap.Add(v);
      auto obj = std::make_unique<Vertex>(toPoint(BRep_Tool::Pnt(v)));
      vertexOf.push_back(obj.get());
      owned_.push_back(std::move(obj));
    }
    return vertexOf[static_cast<std::size_t>(i - 1)];
  };
  auto edgeFor = [&](const TopoDS_Edge& e) -> Edge* {
    int i = edgeMap.FindIndex(e);
    if (i == 0) {
      i = edgeMap.Add(e);
      auto obj = std::make_unique<Edge>();
      obj->impl = std::make_shared<Edge::Impl>();
      // Stored forward, so that begin and end follow the curve whichever face is met first. The
      // direction of a particular use is kept in OrientedEdge::sameSense instead.
      obj->impl->edge = TopoDS::Edge(e.Oriented(TopAbs_FORWARD));
      TopoDS_Vertex v1, v2;
      TopExp::Vertices(obj->impl->edge, v1, v2);
      if (!v1.IsNull()) obj->begin = vertexFor(v1);
      if (!v2.IsNull()) obj->end = vertexFor(v2);
      // An edge with one vertex gets it at both ends. With none, both stay null, and addDistinct
      // skips nulls.
      if (!obj->begin) obj->begin = obj->end;
      if (!obj->end) obj->end = obj->begin;
      obj->pole = BRep_Tool::Degenerated(obj->impl->edge);
      edgeOf.push_back(obj.get());
      owned_.push_back(std::move(obj));
    }
    return edgeOf[static_cast<std::size_t>(i - 1)];
  };
  // Keeps the order of first encounter, so two solids with the same topology list their items
  // alike; decomposeAssemblies copies names by index on that ground.
  auto addDistinct = [](auto& list, auto* item) {
    if (item && std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
  };

  for (TopExp_Explorer shells(impl->shape, TopAbs_SHELL); shells.More(); shells.Next()) {
    // A part is pushed for each shell the explorer meets, even an empty one. That keeps the index
    // into parts equal to the shell count in reversedPart.
    std::vector<Face*> part;
    for (TopExp_Explorer faces(shells.Current(), TopAbs_FACE); faces.More(); faces.Next()) {
      const TopoDS_Face occFace = TopoDS::Face(faces.Current());
      auto face = std::make_unique<Face>();
      face->impl = std::make_shared<Face::Impl>();
      face->impl->face = occFace;
      face->solid = this;
      // The outer wire first, the others in the face's order.
      std::vector<TopoDS_Wire> wires;
      const TopoDS_Wire outer = BRepTools::OuterWire(occFace);
      for (TopExp_Explorer w(occFace, TopAbs_WIRE); w.More(); w.Next())
        if (!outer.IsNull() && w.Current().IsSame(outer)) wires.insert(wires.begin(), TopoDS::Wire(w.Current()));
        else wires.push_back(TopoDS::Wire(w.Current()));
      for (const TopoDS_Wire& wire : wires) {
        auto loop = std::make_unique<Loop>();
        loop->impl = std::make_shared<Loop::Impl>();
        loop->impl->wire = wire;
        loop->face = face.get();
        // The wire explorer follows the edges in connected order, which a plain explorer does not
        // promise. Passing the face lets it use the parameter plane to find its way over seams and
        // degenerated edges.
        for (BRepTools_WireExplorer we(wire, occFace); we.More(); we.Next()) {
          const TopoDS_Edge& e = we.Current();
          auto oe = std::make_unique<OrientedEdge>();
          oe->edge = edgeFor(e);
          oe->sameSense = e.Orientation() != TopAbs_REVERSED;
          oe->loop = loop.get();
          // An edge is closed on a face when it has two curves in the face's parameter plane, like
          // the line where a cylinder's side meets itself. Its loop runs through it twice, with
          // opposite senses, and both uses share this Edge.
          if (BRep_Tool::IsClosed(e, occFace)) oe->edge->seam = true;
          loop->edges.push_back(oe.get());
          addDistinct(shell_.edges, oe->edge);
          addDistinct(shell_.vertices, oe->edge->begin);
          addDistinct(shell_.vertices, oe->edge->end);
          orientedEdges_.push_back(std::move(oe));
        }
        face->loops.push_back(loop.get());
        loops_.push_back(std::move(loop));
      }
      part.push_back(face.get());
      shell_.faces.push_back(face.get());
      owned_.push_back(std::move(face));
    }
    shell_.parts.push_back(std::move(part));
  }
}

Cube Solid::box() const {
  try {
    return boxOf(impl->shape);
  } catch (const Standard_Failure&) {
    return Cube{};
  }
}

// The volume is signed: a solid whose faces point inwards gives a negative number. Zero is also
// the answer when the kernel fails.
double Solid::volume() const {
  try {
    GProp_GProps props;
    BRepGProp::VolumeProperties(impl->shape, props);
    return props.Mass();
  } catch (const Standard_Failure&) {
    return 0.0;
  }
}

// Builds a solid from one shell turned round. For an inner shell, whose faces point into the
// hollow, this gives the hollow itself as a body. The part is counted in the explorer's order, the
// same as in Shell::parts; an index past the last shell gives null.
std::shared_ptr<Solid> Solid::reversedPart(std::size_t part) const {
  try {
    std::size_t k = 0;
    for (TopExp_Explorer shells(impl->shape, TopAbs_SHELL); shells.More(); shells.Next(), ++k) {
      if (k != part) continue;
      BRep_Builder builder;
      TopoDS_Solid solid;
      builder.MakeSolid(solid);
      builder.Add(solid, shells.Current().Reversed());
      return solidOf(solid);
    }
  } catch (const Standard_Failure&) {
  }
  return nullptr;
}

// A negative part takes all shells together. An index beyond the last one matches nothing and
// leaves the default Cube.
Cube Shell::box(int part) const {
  Cube c;
  try {
    for (std::size_t p = 0; p < parts.size(); ++p) {
      if (part >= 0 && static_cast<std::size_t>(part) != p) continue;
      for (const Face* f : parts[p]) c.include(boxOf(f->impl->face));
    }
  } catch (const Standard_Failure&) {
  }
  return c;
}

// Integrates over the trimmed face, so holes do not count.
double Face::area() const {
  try {
    GProp_GProps props;
    BRepGProp::SurfaceProperties(impl->face, props);
    return props.Mass();
  } catch (const Standard_Failure&) {
    return 0.0;
  }
}

double Edge::length() const {
  try {
    // A pole is a degenerated edge, one without a curve in space to integrate; the other curve
    // methods turn it away for the same reason.
    if (pole) return 0.0;
    GProp_GProps props;
    BRepGProp::LinearProperties(impl->edge, props);
    return props.Mass();
  } catch (const Standard_Failure&) {
    return 0.0;
  }
}

// Points lie at equal steps of the parameter, which are equal lengths only on curves of constant
// speed, and run from begin to end regardless of how a loop uses the edge. At least two are
// returned, so both ends are present and the divisor count - 1 is never zero: count 5 on the range
// 0 to 1 gives 0, 0.25, 0.5, 0.75 and 1. A pole repeats its vertex count times; a kernel failure
// gives an empty list.
std::vector<Point> Edge::sample(int count) const {
  std::vector<Point> out;
  if (count < 2) count = 2;
  try {
    if (pole) {
      out.assign(static_cast<std::size_t>(count), begin ? begin->point() : Point{});
      return out;
    }
    BRepAdaptor_Curve curve(impl->edge);
    const double t0 = curve.FirstParameter(), t1 = curve.LastParameter();
    for (int i = 0; i < count; ++i) out.push_back(toPoint(curve.Value(t0 + (t1 - t0) * i / (count - 1))));
  } catch (const Standard_Failure&) {
    out.clear();
  }
  return out;
}

bool Edge::parameterRange(double& t0, double& t1) const {
  try {
    if (pole) return false;
    BRepAdaptor_Curve curve(impl->edge);
    t0 = curve.FirstParameter();
    t1 = curve.LastParameter();
    // An empty range reports false although t0 and t1 have been written, so callers must look at
    // the result first.
    return t1 > t0;
  } catch (const Standard_Failure&) {
    return false;
  }
}

// The derivative is taken by the curve's parameter and is not a unit vector. Second order is
// requested because the curvature needs it. Where no tangent is defined the curvature is given as
// 0 and the call still succeeds.
bool Edge::evaluate(double t, Point& point, Point& derivative, double& curvature) const {
  try {
    if (pole) return false;
    BRepAdaptor_Curve curve(impl->edge);
    BRepLProp_CLProps props(curve, t, 2, 1e-9);
    point = toPoint(props.Value());
    const gp_Vec d1 = props.D1();
    derivative = {d1.X(), d1.Y(), d1.Z()};
    curvature = props.IsTangentDefined() ? props.Curvature() : 0.0;
    return true;
  } catch (const Standard_Failure&) {
    return false;
  }
}

// The pointer leads to the TopoDS_Face inside impl and is good only as long as that Impl lives;
// Solid::rebuild replaces the faces.
const void* Face::nativeShape() const { return impl ? &impl->face : nullptr; }

bool Edge::project(const Point& p, double& t, Point& onCurve) const {
  try {
    if (pole || !impl) return false;
    BRepAdaptor_Curve curve(impl->edge);
    gp_Pnt projected;
    double param = 0;
    ShapeAnalysis_Curve().Project(curve, gp_Pnt(p.x, p.y, p.z), Precision::Confusion(), projected, param, true);
    // A foot point outside the edge's own range is a miss, not clamped to the nearer end. t and
    // onCurve are written only on success.
    if (param < curve.FirstParameter() || param > curve.LastParameter()) return false;
    t = param;
    onCurve = toPoint(projected);
    return true;
  } catch (const Standard_Failure&) {
    return false;
  }
}

// Projects on the whole underlying surface first and then asks whether the nearest foot lies
// within the trimmed face. If it falls in a hole or beyond the outline the answer is false, even
// where another part of the face is close by.
bool Face::project(const Point& p, Point& onFace) const {
  try {
    if (!impl) return false;
    Handle(Geom_Surface) surface = BRep_Tool::Surface(impl->face);
    if (surface.IsNull()) return false;
    GeomAPI_ProjectPointOnSurf projection(gp_Pnt(p.x, p.y, p.z), surface);
    if (!projection.IsDone() || projection.NbPoints() == 0) return false;
    double u = 0, v = 0;
    projection.LowerDistanceParameters(u, v);
    BRepClass_FaceClassifier inside(impl->face, gp_Pnt2d(u, v), Precision::Confusion());
    // Strictly inside is required: a foot on the boundary gives TopAbs_ON and is refused.
    if (inside.State() != TopAbs_IN) return false;
    onFace = toPoint(projection.NearestPoint());
    return true;
  } catch (const Standard_Failure&) {
    return false;
  }
}

// Returns the larger principal curvature in absolute value, for example 0.5 on a cylinder of
// radius 2, whose curvatures are 0.5 and 0. The place is found through the edge's curve in the
// face's parameter plane, and atEnd refers to the edge's own direction, not to that of the loop.
// Where no curvature is defined the result is 0.
double Face::curvatureAtEdgeEnd(const Edge& edge, bool atEnd) const {
  try {
    if (edge.pole) return 0.0;
    double f = 0, l = 0;
    Handle(Geom2d_Curve) pc = BRep_Tool::CurveOnSurface(edge.impl->edge, impl->face, f, l);
    if (pc.IsNull()) return 0.0;
    const gp_Pnt2d uv = pc->Value(atEnd ? l : f);
    BRepAdaptor_Surface surface(impl->face);
    BRepLProp_SLProps props(surface, uv.X(), uv.Y(), 2, 1e-9);
    if (!props.IsCurvatureDefined()) return 0.0;
    return std::max(std::abs(props.MaxCurvature()), std::abs(props.MinCurvature()));
  } catch (const Standard_Failure&) {
    return 0.0;
  }
}

// Replaces each item that is not a solid by placed copies of the solids it holds, keeping the
// order. The first pass lists the work in inner, the second builds the new list. For a solid S
// followed by an assembly of two, inner is null, a1, a2 and the result is S and two new solids.
void Model::decomposeAssemblies() {
  std::vector<std::shared_ptr<Item>> flat;
  std::vector<PlacedSolid> inner;
  for (const auto& item : items_) {
    if (item->type() == kSolidType) {
      // The null solid is a placeholder: it marks where the next untouched item from kept belongs.
      // Each placeholder goes with exactly one entry in flat, and keptAt relies on that.
      inner.push_back({nullptr, Matrix3D{}});
      flat.push_back(item);
      continue;
    }
    // A temporary model with this one item lets solids() do the descent and the composing of
    // placements.
    Model one;
    one.items_.push_back(item);
    for (const PlacedSolid& ps : one.solids()) inner.push_back(ps);
  }
  std::vector<std::shared_ptr<Item>> kept = std::move(flat);
  // After the move flat is only valid but unspecified; clearing makes it a known empty list for
  // the second pass.
  flat.clear();
  std::size_t keptAt = 0;
  for (const PlacedSolid& ps : inner) {
    if (!ps.solid) {
      flat.push_back(kept[keptAt++]);
      continue;
    }
    std::shared_ptr<Solid> s;
    try {
      gp_Trsf t;
      const double* m = ps.placement.m;
      // The first twelve numbers are read row by row as a 3 by 4 matrix, with the translation in
      // m[3], m[7] and m[11]. An exception from the kernel here leaves s null, and the solid is
      // left out of the result.
      t.SetValues(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10], m[11]);
      TopoDS_Shape placed = ps.placement.isIdentity() ? ps.solid->impl->shape
                                                      : ps.solid->impl->shape.Moved(TopLoc_Location(t));
      s = solidOf(placed);
    } catch (const Standard_Failure&) {
      s = nullptr;
    }
    if (!s) continue;
    s->simpleName = ps.solid->simpleName;
    for (const auto& a : ps.solid->allAttributes()) s->addAttribute(a);
    // The faces, edges and vertices keep their names and attributes (same topology order).
    const Shell& from = ps.solid->shell();
    const Shell& to = s->shell();
    auto copyAll = [](const auto& a, const auto& b) {
      for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        b[i]->setName(a[i]->name());
        for (const auto& at : a[i]->allAttributes()) b[i]->addAttribute(at);
      }
    };
    copyAll(from.faces, to.faces);
    copyAll(from.edges, to.edges);
    copyAll(from.vertices, to.vertices);
    flat.push_back(std::move(s));
  }
  // The old items stay held by items_ up to this point, so the assemblies remain alive while their
  // solids are read above.
  items_ = std::move(flat);
}

// ---- classification and distances ----

int classifyPoint(const Solid& solid, const Point& p, double tolerance) {
  try {
    // The answer is 1 for inside, 2 for within tolerance of the boundary and 0 for everything
    // else, which includes an undecided state and a kernel failure.
    BRepClass3d_SolidClassifier cls(solid.impl->shape, toPnt(p), tolerance);
    switch (cls.State()) {
      case TopAbs_IN:
        return 1;
      case TopAbs_ON:
        return 2;
      default:
        return 0;
    }
  } catch (const Standard_Failure&) {
    return 0;
  }
}

// A cube of side 1 centred in a cube of side 5 gives 2, the gap between their faces, where the
// solids themselves would give 0. The value 0.0 is returned for contact and also when the
// computation fails.
double shellDistance(const Solid& a, const Solid& b) {
  try {
    // Boundaries only: compounds of the shells, so that containment does not count as touch.
    auto boundary = [](const TopoDS_Shape& s) {
      BRep_Builder builder;
      TopoDS_Compound c;
      builder.MakeCompound(c);
      for (TopExp_Explorer ex(s, TopAbs_SHELL); ex.More(); ex.Next()) builder.Add(c, ex.Current());
      return c;
    };
    BRepExtrema_DistShapeShape dist(boundary(a.impl->shape), boundary(b.impl->shape));
    if (!dist.IsDone()) return 0.0;
    return dist.Value();
  } catch (const Standard_Failure&) {
    return 0.0;
  }
}

// ---- making shapes ----

std::shared_ptr<Solid> makeBox(Point corner, double dx, double dy, double dz) {
  try {
    return solidOf(BRepPrimAPI_MakeBox(toPnt(corner), dx, dy, dz).Solid());
  } catch (const Standard_Failure&) {
    return nullptr;
  }
}

std::shared_ptr<Solid> makeCylinder(Point base, double radius, double height) {
  try {
    // The base point is the centre of the lower disc and the axis runs along +Z.
    return solidOf(BRepPrimAPI_MakeCylinder(gp_Ax2(toPnt(base), gp::DZ()), radius, height).Solid());
  } catch (const Standard_Failure&) {
    return nullptr;
  }
}

std::shared_ptr<Solid> makeSphere(Point centre, double radius) {
  try {
    return solidOf(BRepPrimAPI_MakeSphere(toPnt(centre), radius).Solid());
  } catch (const Standard_Failure&) {
    return nullptr;
  }
}

std::shared_ptr<Solid> cut(const Solid& a, const Solid& b) {
  try {
    BRepAlgoAPI_Cut op(a.impl->shape, b.impl->shape);
    // The operation can end with errors without throwing, so both states are checked before the
    // shape is used.
    if (!op.IsDone() || op.HasErrors()) return nullptr;
    return solidOf(op.Shape());
  } catch (const Standard_Failure&) {
    return nullptr;
  }
}

std::shared_ptr<Solid> translated(const Solid& a, double dx, double dy, double dz) {
  try {
    gp_Trsf t;
    t.SetTranslation(gp_Vec(dx, dy, dz));
    // Standard_True copies the geometry. Without it a move would only change the location and the
    // result would share its faces with a, which imprintTouchingFaces takes as the sign of a
    // common face.
    return solidOf(BRepBuilderAPI_Transform(a.impl->shape, t, Standard_True).Shape());
  } catch (const Standard_Failure&) {
    return nullptr;
  }
}

// Extrudes the outline from z0 to z1: loops become wires in the plane z0, wires a face, the face a
// prism. The first loop is the outer boundary and the rest are added as holes. On failure the
// result is null and message says why.
std::shared_ptr<Solid> makePrism(const Outline& outline, double z0, double z1, std::string& message) {
  if (outline.empty() || outline[0].empty()) {
    message = "the outline has no loop";
    return nullptr;
  }
  // Written as a negated comparison so that a NaN height is refused too.
  if (!(std::abs(z1 - z0) > 0)) {
    message = "the layer has no height";
    return nullptr;
  }
  try {
    std::vector<TopoDS_Wire> wires;
    for (const auto& loop : outline) {
      BRepBuilderAPI_MakeWire mw;
      for (const Segment2& s : loop) {
        const gp_Pnt p0(s.x0, s.y0, z0), p1(s.x1, s.y1, z0);
        TopoDS_Edge edge;
        if (s.sweep == 0.0) {
          // The kernel makes no edge between coincident points, so such a segment is dropped; its
          // neighbours still meet within the same tolerance. A loop with nothing but these leaves
          // the wire not done and ends in the closed check below.
          if (p0.Distance(p1) <= Precision::Confusion()) continue;
          edge = BRepBuilderAPI_MakeEdge(p0, p1).Edge();
        } else {
          const gp_Pnt c(s.cx, s.cy, z0);
          const double r = c.Distance(p0);
          if (!(r > Precision::Confusion())) {
            message = "an arc has no radius";
            return nullptr;
          }
          const gp_Dir xdir(gp_Vec(c, p0));
          // The circle's X axis points from the centre to the start point, so the arc begins at
          // parameter 0. A negative sweep turns the axis over rather than the parameter: from (1,
          // 0) about the origin with sweep -pi/2, the edge runs from 0 to pi/2 about -Z and ends
          // at (0, -1). The end comes from the sweep; x1 and y1 are not read for arcs.
          gp_Circ circ(gp_Ax2(c, s.sweep > 0 ? gp::DZ() : -gp::DZ(), xdir), r);
          // More than one turn would lay the edge over itself, so the sweep stops at a full
          // circle.
          const double sweep = std::min(std::abs(s.sweep), 2 * std::numbers::pi);
          edge = BRepBuilderAPI_MakeEdge(circ, 0.0, sweep).Edge();
        }
        mw.Add(edge);
        if (!mw.IsDone()) {
          message = "the outline is not connected";
          return nullptr;
        }
      }
      if (!mw.IsDone() || !mw.Wire().Closed()) {
        message = "the outline is not closed";
        return nullptr;
      }
      wires.push_back(mw.Wire());
    }
    BRepBuilderAPI_MakeFace mf(gp_Pln(gp_Pnt(0, 0, z0), gp::DZ()), wires[0]);
    for (std::size_t i = 1; i < wires.size(); ++i) mf.Add(wires[i]);
    if (!mf.IsDone()) {
      message = "the outline does not make a face";
      return nullptr;
    }
    ShapeFix_Face fix(mf.Face());
    // Loops may come in either turning direction; this orients the wires against each other so
    // that the later ones bound holes.
    fix.FixOrientation();
    fix.Perform();
    TopoDS_Shape prism = BRepPrimAPI_MakePrism(fix.Face(), gp_Vec(0, 0, z1 - z0)).Shape();
    // A face whose normal points against the extrusion gives a solid turned inside out.
    GProp_GProps props;
    BRepGProp::VolumeProperties(prism, props);
    // The volume integral is signed, which makes it the test for an inside-out result.
    if (props.Mass() < 0) prism.Reverse();
    auto solid = solidOf(prism);
    if (!solid) message = "the extrusion gives no solid";
    return solid;
  } catch (const Standard_Failure& e) {
    message = e.GetMessageString() ? e.GetMessageString() : "kernel failure";
    return nullptr;
  }
}

// ---- imprint ----

std::vector<LoopMatch> imprintTouchingFaces(const std::vector<Solid*>& solids, double precision) {
  // Works in two stages. A general fuse of all shells splits faces where they touch, and each
  // solid is rebuilt from its split faces; coincident pieces then share one underlying TShape. The
  // second stage finds those shared faces and pairs their loops. Fewer than two solids have
  // nothing to touch.
  std::vector<LoopMatch> matches;
  if (solids.size() < 2) return matches;
  try {
    TopTools_ListOfShape args;
    for (Solid* s : solids)
      for (TopExp_Explorer ex(s->impl->shape, TopAbs_SHELL); ex.More(); ex.Next()) args.Append(ex.Current());
    BRepAlgoAPI_BuilderAlgo fuse;
    fuse.SetArguments(args);
    // The fuzzy value widens the tolerance, so faces apart by no more than about precision are
    // treated as coincident.
    fuse.SetFuzzyValue(precision);
    // The fuse must leave its arguments alone: the solids still use these shapes, and keep them if
    // it reports errors.
    fuse.SetNonDestructive(Standard_True);
    fuse.SetRunParallel(Standard_False);
    fuse.Build();
    if (fuse.HasErrors()) return matches;
    Handle(IntTools_Context) context = new IntTools_Context;

    for (Solid* s : solids) {
      BRep_Builder builder;
      TopoDS_Solid rebuilt;
      builder.MakeSolid(rebuilt);
      bool changed = false;
      for (TopExp_Explorer shells(s->impl->shape, TopAbs_SHELL); shells.More(); shells.Next()) {
        TopoDS_Shell shell;
        builder.MakeShell(shell);
        for (TopExp_Explorer faces(shells.Current(), TopAbs_FACE); faces.More(); faces.Next()) {
          const TopoDS_Shape& f = faces.Current();
          const TopTools_ListOfShape& images = fuse.Modified(f);
          // No images means the fuse left the face as it was, so the original goes into the new
          // shell.
          if (images.IsEmpty()) {
            builder.Add(shell, f);
            continue;
          }
          changed = true;
          for (TopTools_ListIteratorOfListOfShape it(images); it.More(); it.Next()) {
            TopoDS_Shape image = it.Value();
            if (image.ShapeType() != TopAbs_FACE) continue;
            // A piece shared by two solids can carry the direction of the other solid's face.
            // Turning it to agree with the face it came from keeps this solid's normals outward,
            // and it is what gives the two uses opposite orientations for the pairing below.
            if (BOPTools_AlgoTools::IsSplitToReverse(image, f, context)) image.Reverse();
            builder.Add(shell, image);
          }
        }
        // A shell made by the builder is not marked closed, so the flag is carried over from the
        // old one.
        shell.Closed(shells.Current().Closed());
        // The faces carry the orientations composed down from the solid: the new shell and
        // solid stay forward.
        builder.Add(rebuilt, shell);
      }
      // A solid without split faces keeps its shape and its objects, so pointers into it and its
      // names survive.
      if (!changed) continue;
      s->impl->shape = rebuilt;
      s->rebuild();
      // The faces are new objects after the rebuild, so all of them are marked, including those
      // whose geometry was not split.
      for (Face* f : s->shell().faces) f->setChangeState(ChangeState::modified);
      s->setChangeState(ChangeState::modified);
    }

    // Faces that two solids now share, seen from opposite sides, pair their loops.
    for (std::size_t i = 0; i < solids.size(); ++i) {
      // The key is the address of the shared TShape, which ignores orientation; comparing
      // orientations is left to the pair loop.
      std::map<const void*, Face*> facesOfFirst;
      for (Face* f : solids[i]->shell().faces) facesOfFirst.emplace(f->impl->face.TShape().get(), f);
      for (std::size_t j = i + 1; j < solids.size(); ++j) {
        // The face pairs of the two solids, in the order of the first solid's faces.
        std::vector<std::pair<Face*, Face*>> pairs;
        for (Face* b : solids[j]->shell().faces) {
          const auto found = facesOfFirst.find(b->impl->face.TShape().get());
          if (found != facesOfFirst.end()) pairs.emplace_back(found->second, b);
        }
        const Shell& first = solids[i]->shell();
        std::stable_sort(pairs.begin(), pairs.end(), [&](const auto& x, const auto& y) {
          return first.faceIndex(x.first) < first.faceIndex(y.first);
        });
        for (const auto& [a, b] : pairs) {
          // Equal orientation means both solids lie on the same side of the face, which is overlap
          // and not contact.
          if (a->impl->face.Orientation() == b->impl->face.Orientation()) continue;
          if (a->loopCount() != b->loopCount()) continue;
          // A working copy, from which matched loops are removed so that none is paired twice.
          std::vector<Loop*> candidates = b->loops;
          for (Loop* loop : a->loops) {
            if (loop->edges.empty()) continue;
            // The first edge serves as anchor: finding it in the other loop fixes how the two
            // cycles line up.
            const OrientedEdge* e0 = loop->edges[0];
            for (auto c = candidates.begin(); c != candidates.end(); ++c) {
              Loop* other = *c;
              if (other->edgeCount() != loop->edgeCount()) continue;
              bool found = false;
              for (std::size_t k = 0; k < other->edgeCount(); ++k) {
                const OrientedEdge* ek = other->edges[k];
                if (!ek->edge->impl->edge.IsSame(e0->edge->impl->edge)) continue;
                // Loops seen from opposite sides run against each other, so the common edge must
                // be used in opposite senses. For a seam, which occurs twice in one loop, this
                // also picks the right use.
                if (ek->sameSense == e0->sameSense) continue;
                const Point a0 = e0->begVertex()->point(), a1 = e0->endVertex()->point();
                const Point b0 = ek->begVertex()->point(), b1 = ek->endVertex()->point();
                auto near = [&](const Point& p, const Point& q) {
                  return toPnt(p).Distance(toPnt(q)) <= std::max(precision, Precision::Confusion());
                };
                if (!near(a0, b1) || !near(b0, a1)) continue;
                // k is the position in the other loop of the edge that pairs with edge 0 of this
                // one. With edges a, b, c, d here and c, b, a, d there, k is 2, and since the
                // loops run oppositely, edge i goes with edge (2 - i) modulo 4.
                matches.push_back({loop, other, k});
                found = true;
                break;
              }
              if (found) {
                // Erasing invalidates c, so the loop over candidates has to end at once.
                candidates.erase(c);
                break;
              }
            }
          }
        }
      }
    }
  } catch (const Standard_Failure&) {
    // Only the matches are dropped; solids already rebuilt keep their new shape.
    matches.clear();
  }
  return matches;
}

// ---- tessellation ----

Mesh tessellate(const Solid& solid, double sag, double angle) {
  Mesh mesh;
  try {
    if (solid.impl->shape.IsNull()) return mesh;
    // The mesher stores its triangulation on the shape itself, even though the solid is const
    // here, and the loops below read it from there. sag is an absolute distance, since the
    // relative flag is off, and angle is in radians.
    BRepMesh_IncrementalMesh mesher(solid.impl->shape, sag, Standard_False, angle, Standard_False);
    for (const Face* face : solid.shell().faces) {
      const TopoDS_Face& f = face->impl->face;
      TopLoc_Location loc;
      Handle(Poly_Triangulation) tri = BRep_Tool::Triangulation(f, loc);
      if (tri.IsNull()) continue;
      // The triangulation follows the surface, not the face. On a reversed face both the normals
      // and the winding must therefore be turned, or the two would disagree.
      const bool reversed = f.Orientation() == TopAbs_REVERSED;
      const gp_Trsf& t = loc.Transformation();
      // Normals from the surface at the nodes' parameters (the adaptor applies the location).
      BRepAdaptor_Surface surface(f);
      Grid grid;
      grid.topItem = face;
      for (int i = 1; i <= tri->NbNodes(); ++i) {
        // Nodes are stored in the face's local frame and need its location. A normal is pushed for
        // each node as well, so points and normals share their indices.
        grid.points.push_back(toPoint(tri->Node(i).Transformed(t)));
        gp_Vec n(0, 0, 0);
        if (tri->HasUVNodes()) {
          const gp_Pnt2d uv = tri->UVNode(i);
          gp_Pnt p;
          gp_Vec du, dv;
          surface.D1(uv.X(), uv.Y(), p, du, dv);
          n = du.Crossed(dv);
        }
        // Where the surface derivatives vanish or are parallel, as at the pole of a sphere, there
        // is no direction to normalise, and the normal stays zero, as it does without UV nodes.
        if (n.Magnitude() > 1e-300) {
          n.Normalize();
          if (reversed) n.Reverse();
        }
        grid.normals.push_back({n.X(), n.Y(), n.Z()});
      }
      for (int i = 1; i <= tri->NbTriangles(); ++i) {
        int a, b, c;
        tri->Triangle(i).Get(a, b, c);
        // Swapping two corners reverses the winding: kernel nodes 1, 2, 3 become indices 0, 2, 1,
        // counted from zero.
        if (reversed) std::swap(b, c);
        grid.triangles.push_back(static_cast<std::uint32_t>(a - 1));
        grid.triangles.push_back(static_cast<std::uint32_t>(b - 1));
        grid.triangles.push_back(static_cast<std::uint32_t>(c - 1));
      }
      mesh.grids.push_back(std::move(grid));
    }
    // One polyline per edge, taken from the first face that holds it.
    for (const Edge* edge : solid.shell().edges) {
      Polygon3D poly;
      poly.topItem = edge;
      for (const Face* face : solid.shell().faces) {
        TopLoc_Location loc;
        Handle(Poly_Triangulation) tri = BRep_Tool::Triangulation(face->impl->face, loc);
        if (tri.IsNull()) continue;
        Handle(Poly_PolygonOnTriangulation) on = BRep_Tool::PolygonOnTriangulation(edge->impl->edge, tri, loc);
        if (on.IsNull()) continue;
        const gp_Trsf& t = loc.Transformation();
        const TColStd_Array1OfInteger& nodes = on->Nodes();
        // The polyline reuses the face's own mesh nodes, so drawn edges lie exactly on the corners
        // of the triangles.
        for (int i = nodes.Lower(); i <= nodes.Upper(); ++i) poly.points.push_back(toPoint(tri->Node(nodes(i)).Transformed(t)));
        break;
      }
      // Pushed even when no face supplied points, so polygons keeps the order and count of the
      // shell's edges. Grids differ: a face without triangulation has none, and topItem tells
      // which face a grid belongs to.
      mesh.polygons.push_back(std::move(poly));
    }
  } catch (const Standard_Failure&) {
    return Mesh{};
  }
  return mesh;
}

}  // namespace kv::kernel
