#pragma once
// The geometric kernel as the 3D line sees it: kernel models of solids, instances and
// assemblies, the topology of a solid (shell, faces, loops, oriented edges, curve edges,
// vertices) with names and integer attributes, and the operations the 3D model asks of the
// kernel (STEP, the serialised form, imprint, tessellation, classification, measures, making
// shapes). Lengths are millimetres throughout. The realisation lies on OpenCASCADE in the
// .cpp files of this folder; no kernel type or kernel exception crosses this header.

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace kv::kernel {

/// Item type codes of the kernel model's items.
inline constexpr int kSolidType = 505;
inline constexpr int kInstanceType = 506;
inline constexpr int kAssemblyType = 507;

/// Simple name the program gives to the items it adds itself.
inline constexpr std::uint32_t kProgramItemName = 0xFFFFFFFFu;

struct Point {
  double x = 0, y = 0, z = 0;
};

/// Axis-aligned box; empty until a point is included.
struct Cube {
  Point pmin{std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
             std::numeric_limits<double>::max()};
  Point pmax{-std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
             -std::numeric_limits<double>::max()};

  bool isEmpty() const { return pmax.x < pmin.x || pmax.y < pmin.y || pmax.z < pmin.z; }
  void include(const Point& p);
  void include(const Cube& c);
  /// Length of the diagonal; 0 for an empty box.
  double diagonal() const;
  /// Whether c lies inside this box (faces may touch).
  bool contains(const Cube& c) const;
  /// Every coordinate multiplied by the factor (an empty box stays empty).
  void scale(double factor);
};

/// Placement of an item: a 3x4 matrix (rotation, then translation), rows first.
struct Matrix3D {
  double m[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  bool isIdentity() const;
  Point apply(const Point& p) const;
  static Matrix3D translation(double dx, double dy, double dz);
};

/// An integer attribute of a kernel object.
struct IntAttribute {
  int type = 0;
  int subtype = 0;
  std::string prompt;
  bool changeable = true;
  std::int32_t value = 0;
};

/// What a kernel operation did to an object since its change state was last reset.
enum class ChangeState : std::uint8_t { unchanged, modified, created };

/// Base of every kernel object: its attributes, its name text and its change state.
class Object {
public:
  virtual ~Object() = default;

  void addAttribute(IntAttribute attribute) { attributes_.push_back(std::move(attribute)); }
  /// The attributes of that type and subtype, in the order added.
  std::vector<const IntAttribute*> attributes(int type, int subtype) const;
  const std::vector<IntAttribute>& allAttributes() const { return attributes_; }
  void removeAttributes(int type, int subtype);
  void removeAllAttributes() { attributes_.clear(); }

  /// The text of the object's name; empty when it has none.
  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }

  ChangeState changeState() const { return change_; }
  void setChangeState(ChangeState s) { change_ = s; }

private:
  std::vector<IntAttribute> attributes_;
  std::string name_;
  ChangeState change_ = ChangeState::unchanged;
};

class Solid;
class Face;
class Loop;
class Edge;

class Vertex : public Object {
public:
  explicit Vertex(Point p) : point_(p) {}
  Point point() const { return point_; }

private:
  Point point_;
};

/// A curve edge of a solid's shell.
class Edge : public Object {
public:
  Vertex* begin = nullptr;
  Vertex* end = nullptr;
  /// A degenerate edge at a pole of a surface (a sphere's poles).
  bool pole = false;
  /// Used twice by one face (the seam of a closed surface).
  bool seam = false;
  bool isPole() const { return pole; }
  bool isSeam() const { return seam; }
  /// Length along the curve.
  double length() const;
  /// Points along the curve, count >= 2, from begin to end.
  std::vector<Point> sample(int count) const;
  /// The curve's parameter range, begin at t0; false for a pole or a failed query.
  bool parameterRange(double& t0, double& t1) const;
  /// The point, the first derivative (length per parameter unit) and the curvature (per
  /// length unit) at parameter t; false when the kernel cannot evaluate there.
  bool evaluate(double t, Point& point, Point& derivative, double& curvature) const;
  /// The curve point nearest to p and its parameter; false when the kernel cannot project.
  bool project(const Point& p, double& t, Point& onCurve) const;

  struct Impl;
  std::shared_ptr<Impl> impl;
};

/// An edge as a loop runs it.
class OrientedEdge {
public:
  Edge* edge = nullptr;
  /// The loop runs along the curve's own direction.
  bool sameSense = true;
  Loop* loop = nullptr;
  bool isSameSense() const { return sameSense; }
  Vertex* begVertex() const { return sameSense ? edge->begin : edge->end; }
  Vertex* endVertex() const { return sameSense ? edge->end : edge->begin; }
};

/// A closed loop of a face; loop 0 is the outer one.
class Loop {
public:
  Face* face = nullptr;
  std::vector<OrientedEdge*> edges;
  std::size_t edgeCount() const { return edges.size(); }
  OrientedEdge* orientedEdge(std::size_t i) const { return edges.at(i); }

  struct Impl;
  std::shared_ptr<Impl> impl;
};

class Face : public Object {
public:
  Solid* solid = nullptr;
  std::vector<Loop*> loops;
  std::size_t loopCount() const { return loops.size(); }
  Loop* loop(std::size_t i) const { return loops.at(i); }
  /// Area of the face.
  double area() const;
  /// The largest absolute principal curvature (per length unit) of the face's surface where
  /// the edge starts (atEnd false) or ends on the face; 0 when the kernel cannot tell.
  double curvatureAtEdgeEnd(const Edge& edge, bool atEnd) const;
  /// The kernel's own shape behind the face (an OpenCASCADE TopoDS_Face, millimetres), for
  /// the meshing kit, which hands it to a mesher built on the same kernel; null when none.
  const void* nativeShape() const;
  /// The same shape in the kernel's binary form (exact), for a mesher in another process that
  /// reads it back with the same kernel; empty when none or when the kernel refuses.
  std::string nativeShapeBytes() const;
  /// The point of the face's surface nearest to p; false when the projection fails or the
  /// projected point lies outside the face's boundary or on it.
  bool project(const Point& p, Point& onFace) const;

  struct Impl;
  std::shared_ptr<Impl> impl;
};

/// The faces of a solid; its connected parts are the kernel's shells.
class Shell {
public:
  std::vector<Face*> faces;
  /// The faces of each connected part, in order; one part for a solid without cavities.
  std::vector<std::vector<Face*>> parts;
  /// Distinct edges and vertices in the order of first appearance over faces, loops and
  /// oriented edges (begin vertex before end vertex).
  std::vector<Edge*> edges;
  std::vector<Vertex*> vertices;

  std::size_t faceCount() const { return faces.size(); }
  std::size_t shellCount() const { return parts.size(); }
  bool isMultiShell() const { return parts.size() > 1; }
  /// Position in the lists above; -1 when absent.
  int faceIndex(const Face* f) const;
  int edgeIndex(const Edge* e) const;
  int vertexIndex(const Vertex* v) const;
  /// Box of the faces of one part (all parts for -1).
  Cube box(int part = -1) const;
};

/// An item of a kernel model.
class Item : public Object {
public:
  virtual int type() const = 0;
  std::uint32_t simpleName = kProgramItemName;
};

class Solid : public Item {
public:
  Solid();
  ~Solid() override;
  Solid(const Solid&) = delete;
  Solid& operator=(const Solid&) = delete;

  int type() const override { return kSolidType; }
  const Shell& shell() const { return shell_; }
  Face* face(std::size_t i) const { return shell_.faces.at(i); }
  Cube box() const;
  double volume() const;

  /// A solid bounded by the given connected part of this solid's shell, every face reversed
  /// (what fills a cavity).
  std::shared_ptr<Solid> reversedPart(std::size_t part) const;

  struct Impl;
  /// Frees the realisation's part, which is defined with it: the rest of the class (its
  /// destructor, so its virtual table) lies outside the realisation.
  struct ImplDeleter {
    void operator()(Impl* part) const noexcept;
  };
  std::unique_ptr<Impl, ImplDeleter> impl;
  /// Rebuilds the topology objects after the shape changed; attributes and names of the
  /// faces, edges and vertices are lost.
  void rebuild();

private:
  void rebuildTopology();
  Shell shell_;
  std::vector<std::unique_ptr<Object>> owned_;
  std::vector<std::unique_ptr<OrientedEdge>> orientedEdges_;
  std::vector<std::unique_ptr<Loop>> loops_;
};

class Instance : public Item {
public:
  int type() const override { return kInstanceType; }
  std::shared_ptr<Item> item;
  Matrix3D placement;
};

class Assembly : public Item {
public:
  int type() const override { return kAssemblyType; }
  std::vector<std::shared_ptr<Item>> items;
};

struct PlacedSolid {
  Solid* solid = nullptr;
  Matrix3D placement;
};

class Model : public Object {
public:
  void addItem(std::shared_ptr<Item> item, std::uint32_t simpleName);
  /// Removes the item (found by object) from the top level; false when absent.
  bool deleteItem(const Item* item);
  void deleteItems() { items_.clear(); }
  std::size_t itemsCount() const { return items_.size(); }
  const std::shared_ptr<Item>& item(std::size_t i) const { return items_.at(i); }
  const std::vector<std::shared_ptr<Item>>& items() const { return items_; }
  /// Replaces every assembly and instance by the solids inside them, placements applied.
  void decomposeAssemblies();
  /// The solids of the model, depth first, each with its placement.
  std::vector<PlacedSolid> solids() const;
  Cube gabarit() const;

private:
  std::vector<std::shared_ptr<Item>> items_;
};

// ---- STEP ----

struct StepReadResult {
  /// 0 when the kernel read the file without complaint.
  int code = 1;
  /// What the file held: an assembly, instance or solid; null when nothing could be read.
  std::shared_ptr<Item> content;
  std::string message;
};
/// Reads a STEP file in the kernel's STEP program (kv-stepread, beside the running program),
/// never in this process: the kernel's reader does not survive every damaged file, and a crash,
/// a hang or a failure of the program is a refusal, "the STEP file could not be read: <why>".
StepReadResult readStep(const std::string& path);
/// The same through the given program, waiting at most `seconds` for it.
StepReadResult readStepThrough(const std::string& program, const std::string& path, int seconds);
/// The time the STEP program is given for one file.
inline constexpr int kStepReadSeconds = 600;
/// Reads a STEP file, or STEP text, in this process: the STEP program's own reading (and the
/// fuzz target's); a damaged file may crash it.
StepReadResult readStepHere(const std::string& path);
StepReadResult readStepText(const std::string& text);
/// The STEP program's answer on its standard output: the result, its content as a blob.
std::string stepAnswerOf(const StepReadResult& result);
/// Reads an answer made by stepAnswerOf; false with why when the bytes are not one.
bool readStepAnswer(const std::string& answer, StepReadResult& result, std::string& why);
/// Writes the content (an item or null) as a STEP file in millimetres; false with a message
/// when the kernel refuses.
bool writeStep(const std::string& path, const Item* content, std::string& message);

// ---- serialised form ----

/// The model's items with their topology names and attributes, and the given extra
/// vertices, as bytes.
std::vector<std::uint8_t> writeBlob(const Model& model, const std::vector<const Vertex*>& extra);
/// Reads bytes made by writeBlob into an empty model; false with a message when the bytes
/// are not such a blob (the model then holds nothing).
bool readBlob(const std::uint8_t* data, std::size_t size, Model& model,
              std::vector<std::unique_ptr<Vertex>>& extra, std::string& message);

// ---- imprint ----

struct LoopMatch {
  Loop* loop = nullptr;
  Loop* matchedLoop = nullptr;
  /// Index of the oriented edge of matchedLoop that runs opposite to edge 0 of loop.
  std::size_t offset = 0;
};
/// Splits the faces of the solids where they touch others, so that touching parts coincide
/// face for face; the solids are changed in place (their topology objects are rebuilt and the
/// change state of a rebuilt solid's faces is modified). Returns the pairs of coinciding loops
/// of the faces that touch from opposite sides, for each pair of solids in order.
std::vector<LoopMatch> imprintTouchingFaces(const std::vector<Solid*>& solids, double precision);

// ---- tessellation ----

struct Grid {
  const Face* topItem = nullptr;
  std::vector<Point> points;
  std::vector<Point> normals;
  /// Corner indices into points, three per triangle, counter-clockwise seen from outside.
  std::vector<std::uint32_t> triangles;
};
struct Polygon3D {
  const Edge* topItem = nullptr;
  std::vector<Point> points;
};
struct Mesh {
  std::vector<Grid> grids;
  std::vector<Polygon3D> polygons;
};
/// Triangulates every face of the solid within the sag (chordal deviation) and the angle
/// (radians); one polyline per edge.
Mesh tessellate(const Solid& solid, double sag, double angle);

// ---- classification and distances ----

/// 0 outside, 1 inside, 2 on the boundary.
int classifyPoint(const Solid& solid, const Point& p, double tolerance);
/// Shortest distance between the boundaries of two solids.
double shellDistance(const Solid& a, const Solid& b);

// ---- making shapes ----

std::shared_ptr<Solid> makeBox(Point corner, double dx, double dy, double dz);
/// Axis along +z from the base centre.
std::shared_ptr<Solid> makeCylinder(Point base, double radius, double height);
std::shared_ptr<Solid> makeSphere(Point centre, double radius);
/// a without b; null when the kernel fails.
std::shared_ptr<Solid> cut(const Solid& a, const Solid& b);
/// a translated.
std::shared_ptr<Solid> translated(const Solid& a, double dx, double dy, double dz);

/// One piece of a planar outline in the plane z = const: a straight segment (sweep 0) or a
/// circular arc about (cx, cy) from (x0, y0) through the sweep in radians (positive
/// counter-clockwise; 2 pi for a full circle, which ends where it starts).
struct Segment2 {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  double sweep = 0;
  double cx = 0, cy = 0;
};
/// Closed loops of one planar area: loop 0 the outline, the others its holes.
using Outline = std::vector<std::vector<Segment2>>;
/// The area extruded from z0 to z1; null with a message when the outline does not make a face.
std::shared_ptr<Solid> makePrism(const Outline& outline, double z0, double z1, std::string& message);

}  // namespace kv::kernel
