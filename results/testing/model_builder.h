#pragma once
// Test support: models built in code with the model's own builder and saved as model files,
// for the fixtures of the results-file tests. Errors throw std::runtime_error.

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/services/model_builder.h"

namespace post_test {

class ModelBuilder {
public:
  using Point = ModelSpace::ModelBuilder::Point;

  explicit ModelBuilder(bool axisymmetric = false) : builder_(axisymmetric), doc(&builder_.Document()) {}

  /// A straight edge (angle 0) or an arc of the angle (radians) between two points; both end
  /// nodes get the spacing as their own.
  void Edge(Point a, Point b, float spacing, double angle = 0) { builder_.AddEdge(a, b, angle, spacing); }
  /// A closed polygon of straight edges.
  void Polygon(const std::vector<Point>& points, float spacing) { builder_.AddPolygon(points, spacing); }
  /// Labels the area that contains the point.
  void LabelAreaAt(Point p, const char* name) { ThrowOnError(builder_.LabelAreaAt(p, name)); }
  /// Labels every edge for which the test (on the two end points) holds.
  void LabelEdges(const std::function<bool(Point, Point)>& test, const char* name) { builder_.LabelEdges(test, name); }
  /// Meshes every labelled outer area as the mesh command does (bridges, cuts, pieces).
  void Mesh() { ThrowOnError(builder_.Mesh()); }
  void Save(const std::filesystem::path& path) { ThrowOnError(builder_.Save(path)); }

private:
  static void ThrowOnError(const std::string& error) {
    if (!error.empty()) throw std::runtime_error(error);
  }

  ModelSpace::ModelBuilder builder_;

public:
  ModelSpace::CModelDocImpl* doc;  ///< the model document being built
};

}  // namespace post_test
