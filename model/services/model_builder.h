#pragma once
// Builds a 2D model in code the way a user draws one: straight edges and arcs between nodes
// with the user's own spacings, labels on areas, edges and nodes, the mesh of the labelled
// areas, and the model file. The example generator and the test fixtures draw with it.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/records/v2d.h"

namespace ModelSpace {

class CModelDocImpl;

class ModelBuilder {
public:
  using Point = V2D<float>;

  /// axisymmetric: the model's coordinates are (r, z).
  explicit ModelBuilder(bool axisymmetric = false);
  ~ModelBuilder();
  ModelBuilder(const ModelBuilder&) = delete;
  ModelBuilder& operator=(const ModelBuilder&) = delete;

  /// A straight edge (angle 0) or an arc of that angle (radians, counter-clockwise from a to
  /// b); the spacing is set at both end nodes.
  void AddEdge(Point a, Point b, double angle, float spacing);
  /// A closed polygon through the points in order.
  void AddPolygon(const std::vector<Point>& points, float spacing);
  void AddRectangle(float x0, float y0, float x1, float y1, float spacing);
  /// A circle about the origin as two half-circle arcs between (r, 0) and (-r, 0).
  void AddCircle(float radius, float spacing);
  /// A circle as two half-circle arcs between the ends of a diameter, a to b and back.
  void AddCircleThrough(Point a, Point b, float spacing);

  /// Labels the area that holds the point; an error text when there is none.
  std::string LabelAreaAt(Point point, const std::string& name);
  /// Labels every visible edge whose two end points satisfy the test; an error text when none does.
  std::string LabelEdges(const std::function<bool(Point, Point)>& test, const std::string& name);
  /// Labels the node at the point; an error text when there is none.
  std::string LabelNodeAt(Point point, const std::string& name);
  /// Meshes the labelled areas as the mesh command does; an error text on failure. A meshed
  /// model loses all its meshes first and is meshed anew, as in its first run.
  std::string Mesh();
  /// Writes the model file; an error text on failure.
  std::string Save(const std::filesystem::path& path);

  /// Mesh nodes of the model (its statistics).
  int MeshNodeCount();
  CModelDocImpl& Document() { return *doc_; }
  /// Multiplies the spacings of the edges added afterwards (benchmarks refine a model this way).
  void SetSpacingScale(float factor) { spacingScale_ = factor; }

private:
  std::unique_ptr<CModelDocImpl> doc_;
  float spacingScale_ = 1;
};

}  // namespace ModelSpace
