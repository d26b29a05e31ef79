/*
 * Turns one CAD segment into model geometry: the end points become vertices, an edge is drawn
 * between the vertices' positions, and the results are tagged with the identifiers of their
 * source. Geometry calls throw, CadError for a missing CAD object and ImportError for a failed
 * call into the model, while the tagging helpers return quietly and leave the shape untagged.
 * Nothing here takes back shapes drawn before an exception. Full circles go another way, as two
 * edges between computed points without AddVertex.
 */
#include "addins/sketch/engine/conversion.h"

#include <cmath>

namespace sketchport {

namespace {

using kv::com::ComPtr;
using kv::com::S_OK;

constexpr double kPi = 3.141592653589793;

template <class I>
ComPtr<I> Query(kv::com::IUnknown* object) {
  ComPtr<I> out;
  if (object != nullptr) object->QueryInterface(I::iid, reinterpret_cast<void**>(out.Put()));
  return out;
}

// Only S_OK counts as success, so S_FALSE throws too, and so does S_OK with a null result, which
// the callers would otherwise dereference.
void Check(kv::com::HRESULT hr, bool present, const char* what) {
  if (hr != S_OK || !present) throw ImportError(std::string(what) + " failed");
}

kv::com::BString Name() { return kv::com::BString::FromUtf8(kImportAttribute); }

template <class T>
std::shared_ptr<T> Need(std::shared_ptr<T> p, const char* what) {
  if (!p) throw cad::CadError(std::string(what) + ": no object");
  return p;
}

ComPtr<Autoplex::Vertex> AddVertex(const DrawTarget& t, double x, double y) {
  ComPtr<Autoplex::Vertex> vertex;
  const kv::com::HRESULT hr = t.shapes->AddVertexXY(x, y, vertex.Put());
  Check(hr, static_cast<bool>(vertex), "Shapes.AddVertexXY");
  return vertex;
}

ComPtr<Autoplex::Point> PositionOf(Autoplex::Vertex* vertex) {
  ComPtr<Autoplex::Point> p;
  const kv::com::HRESULT hr = vertex->get_Position(p.Put());
  Check(hr, static_cast<bool>(p), "Vertex.Position");
  return p;
}

ComPtr<Autoplex::ShapeRange> AddEdge(const DrawTarget& t, Autoplex::Point* a, Autoplex::Point* b, double angle) {
  ComPtr<Autoplex::ShapeRange> range;
  const kv::com::HRESULT hr = t.shapes->AddEdge(a, b, angle, range.Put());
  Check(hr, static_cast<bool>(range), "Shapes.AddEdge");
  return range;
}

ComPtr<kv::com::IDispatch> AsDispatch(Autoplex::Vertex* vertex) {
  ComPtr<kv::com::IDispatch> d;
  if (vertex != nullptr) vertex->QueryInterface(kv::com::IDispatch::iid, reinterpret_cast<void**>(d.Put()));
  return d;
}

// Null stands both for no tag and for a failed read, so callers go on to tag the shape in either
// case.
ComPtr<Autoplex::Attribute> TagOf(Autoplex::Shape* shape) {
  ComPtr<Autoplex::Attribute> tag;
  if (shape->get_Attribute(Name(), tag.Put()) != S_OK) tag.Reset();
  return tag;
}

ComPtr<Autoplex::Shape> ItemOf(Autoplex::ShapeRange* range, std::int32_t index) {
  ComPtr<kv::com::IDispatch> item;
  if (range->get_Item(kv::com::Variant::FromI4(index), item.Put()) != S_OK) return {};
  return Query<Autoplex::Shape>(item.Get());
}

// A failed count reads as 0, so the loops over the range do not run.
std::int32_t CountOf(Autoplex::ShapeRange* range) {
  std::int32_t n = 0;
  if (range->get_Count(&n) != S_OK) return 0;
  return n;
}

}  // namespace

// Missing integers become 0 and those after the second are ignored: kind 1 with {12, 7, 3} gives
// 1:12:7, and with an empty identifier 1:0:0.
std::string TagText(int kind, const std::vector<std::int32_t>& identifier) {
  const std::int32_t first = identifier.size() > 0 ? identifier[0] : 0, second = identifier.size() > 1 ? identifier[1] : 0;
  return std::to_string(kind) + ":" + std::to_string(first) + ":" + std::to_string(second);
}

ComPtr<Autoplex::Attribute> MakeImportAttribute(Autoplex::IModel* model, int kind, const std::vector<std::int32_t>& identifier) {
  if (model == nullptr) return {};
  ComPtr<Autoplex::Attributes> values;
  if (model->get_Attributes(Name(), values.Put()) != S_OK || !values) return {};
  ComPtr<Autoplex::Attribute> value;
  if (values->Add(value.Put()) != S_OK || !value) return {};
  if (value->put_Value(kv::com::Variant::FromUtf8(TagText(kind, identifier))) != S_OK) return {};
  return value;
}

void TagShape(ComPtr<kv::com::IDispatch> object, int kind, const std::vector<std::int32_t>& identifier) {
  ComPtr<Autoplex::Shape> shape = Query<Autoplex::Shape>(object.Get());
  if (!shape || TagOf(shape.Get())) return;
  ComPtr<Autoplex::IModel> model;
  if (shape->get_Model(model.Put()) != S_OK) return;
  if (ComPtr<Autoplex::Attribute> tag = MakeImportAttribute(model.Get(), kind, identifier))
    shape->put_Attribute(Name(), tag.Get());
}

void TagShapeRange(ComPtr<Autoplex::ShapeRange> range, int kind, const std::vector<std::int32_t>& identifier) {
  if (!range) return;
  // The first pass looks for an untagged shape before anything is created, so a range that is
  // already tagged throughout adds no unused attribute to the model's collection. Range items
  // count from 1.
  bool untagged = false;
  for (std::int32_t i = 1; i <= CountOf(range.Get()) && !untagged; ++i) {
    ComPtr<Autoplex::Shape> shape = ItemOf(range.Get(), i);
    if (shape && !TagOf(shape.Get())) untagged = true;
  }
  if (!untagged) return;
  ComPtr<Autoplex::IModel> model;
  if (range->get_Model(model.Put()) != S_OK) return;
  ComPtr<Autoplex::Attribute> tag = MakeImportAttribute(model.Get(), kind, identifier);
  if (!tag) return;
  for (std::int32_t i = 1; i <= CountOf(range.Get()); ++i) {
    ComPtr<Autoplex::Shape> shape = ItemOf(range.Get(), i);
    if (shape && !TagOf(shape.Get())) shape->put_Attribute(Name(), tag.Get());
  }
}

void ConvertLine(const DrawTarget& t, cad::SketchSegment& segment) {
  std::shared_ptr<cad::SketchLine> line = Need(segment.AsLine(), "sketch line");
  std::shared_ptr<cad::SketchPoint> start = Need(line->StartPoint(), "start point"), end = Need(line->EndPoint(), "end point");
  ComPtr<Autoplex::Vertex> a = AddVertex(t, start->X(), start->Y());
  ComPtr<Autoplex::Vertex> b = AddVertex(t, end->X(), end->Y());
  TagShape(AsDispatch(a.Get()), 0, start->Identifier());
  TagShape(AsDispatch(b.Get()), 0, end->Identifier());
  const std::vector<std::int32_t> id = segment.Identifier();
  // The edge is built from the positions the model reports for the new vertices and not from the
  // CAD coordinates, so it meets the vertices where the model put them.
  ComPtr<Autoplex::Point> pa = PositionOf(a.Get()), pb = PositionOf(b.Get());
  TagShapeRange(AddEdge(t, pa.Get(), pb.Get(), 0.0), 1, id);
}

void ConvertArc(const DrawTarget& t, cad::SketchSegment& segment) {
  std::shared_ptr<cad::SketchArc> arc = Need(segment.AsArc(), "sketch arc");
  if (arc->IsCircle() != 0) {
    const std::vector<double> centre = arc->CentreCoordinates(), start = arc->CircleStart();
    if (centre.size() < 2 || start.size() < 2) throw cad::CadError("circle without coordinates");
    // The point opposite the start is its mirror image through the centre: with centre (2, 1) and
    // start (5, 1) it is (2*2-5, 2*1-1) = (-1, 1).
    const double x1 = start[0], y1 = start[1], x2 = 2 * centre[0] - x1, y2 = 2 * centre[1] - y1;
    ComPtr<Autoplex::Point> first = t.makePoint(x1, y1), second = t.makePoint(x2, y2);
    if (!first || !second) throw ImportError("Application.MakePoint failed");
    // Two half turns, the second from the opposite point back to the start, close the circle; both
    // are tagged with the same text.
    TagShapeRange(AddEdge(t, first.Get(), second.Get(), kPi), 2, segment.Identifier());
    TagShapeRange(AddEdge(t, second.Get(), first.Get(), kPi), 2, segment.Identifier());
    return;
  }
  std::shared_ptr<cad::SketchPoint> start = Need(arc->StartPoint(), "start point"), end = Need(arc->EndPoint(), "end point");
  // Swapping the point objects, and not just their coordinates, keeps each identifier with its own
  // vertex when the tags are set below. The sweep is then measured the same way for both
  // directions.
  if (arc->Direction() == -1) std::swap(start, end);
  ComPtr<Autoplex::Vertex> a = AddVertex(t, start->X(), start->Y());
  ComPtr<Autoplex::Vertex> b = AddVertex(t, end->X(), end->Y());
  TagShape(AsDispatch(a.Get()), 0, start->Identifier());
  TagShape(AsDispatch(b.Get()), 0, end->Identifier());
  std::shared_ptr<cad::SketchPoint> centre = Need(arc->CentrePoint(), "centre point");
  const double ax = start->X() - centre->X(), ay = start->Y() - centre->Y();
  const double bx = end->X() - centre->X(), by = end->Y() - centre->Y();
  // The cross and dot products of the two radii give the signed angle from start to end, between
  // -pi and pi. For radii (1, 0) and (0, -1) they are -1 and 0, so atan2 gives -pi/2.
  double sweep = std::atan2(ax * by - bx * ay, ax * bx + ay * by);
  // The sweep has to run counter-clockwise from start to end, so a negative angle is taken the
  // long way round: -pi/2 becomes 3*pi/2.
  if (sweep < 0) sweep += 2 * kPi;
  const std::vector<std::int32_t> id = segment.Identifier();
  ComPtr<Autoplex::Point> pb = PositionOf(b.Get()), pa = PositionOf(a.Get());
  TagShapeRange(AddEdge(t, pa.Get(), pb.Get(), sweep), 2, id);
}

}  // namespace sketchport
