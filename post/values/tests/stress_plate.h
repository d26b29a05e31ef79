#pragma once
// A solved 2 x 1 steel plate under a uniform stress state (kP, kQ, kS), exact for linear
// elements, opened in a stress results document: the fixture of the stress tracer and
// integral tests.

#include <cmath>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "data/kinds/item_codes.h"
#include "data/library/data_labels.h"
#include "post/processing/stress/stress_post.h"
#include "post/stressdoc/stress_document.h"
#include "solvers/stress/testing/stress_fixture.h"

namespace stress_plate {

using namespace stress_testing;
using solver_testing::LabelFile;
using DavuZaduzStress::ShowDoc;

inline bool Near(double a, double b) { return std::fabs(a - b) < 1e-6; }

inline constexpr float kE = 2e11f, kNu = 0.3f;
inline constexpr double kP = 6e7, kQ = -2e7, kS = 3e7;

/// A 2 x 1 plate in plane stress carrying (kP, kQ, kS) through tractions, held at two corners.
struct Plate {
  /// dT: a uniform temperature difference of the steel (0: none); geometry class 1 makes the
  /// plate the cross-section of a solid of revolution (x along the axis, y the radius).
  explicit Plate(float dT = 0, int geometryClass = 0)
      : c(dT != 0 ? "thermal-plate" : geometryClass == 1 ? "ring-plate" : "tracer-plate", geometryClass, false) {
    c.model.Polygon({{0, 0}, {2, 0}, {2, 1}, {0, 1}}, 0.25f);
    c.model.LabelArea({1, 0.5}, "Steel");
    c.model.LabelEdges([](Point u, Point v) { return Near(u.x, 0) && Near(v.x, 0); }, "Left");
    c.model.LabelEdges([](Point u, Point v) { return Near(u.x, 2) && Near(v.x, 2); }, "Right");
    c.model.LabelEdges([](Point u, Point v) { return Near(u.y, 0) && Near(v.y, 0); }, "Bottom");
    c.model.LabelEdges([](Point u, Point v) { return Near(u.y, 1) && Near(v.y, 1); }, "Top");
    c.model.LabelNode({0, 0}, "Pin");
    c.model.LabelNode({2, 0}, "Roller");
    LabelData& steel = c.Block("Steel");
    StressCase::Constants(steel, Isotropic(kE, kNu));
    if (dT != 0) LabelFile::Floats(steel, ItemCode::kThermalStrain, {1e-5f, 1e-5f, 1e-5f, dT, 293});
    LabelFile::Floats(c.Edge("Left"), ItemCode::kEdgeForce, {float(-kP), float(-kS)});
    LabelFile::Floats(c.Edge("Right"), ItemCode::kEdgeForce, {float(kP), float(kS)});
    LabelFile::Floats(c.Edge("Bottom"), ItemCode::kEdgeForce, {float(-kS), float(-kQ)});
    LabelFile::Floats(c.Edge("Top"), ItemCode::kEdgeForce, {float(kS), float(kQ)});
    LabelData& pin = c.Vertex("Pin");
    LabelFile::Floats(pin, ItemCode::kVertexFixedX, {0});
    LabelFile::Floats(pin, ItemCode::kVertexFixedY, {0});
    LabelFile::Floats(c.Vertex("Roller"), ItemCode::kVertexFixedY, {0});
    if (c.RunStress() != 0) throw std::runtime_error(c.errorText);
    const std::filesystem::path raw = c.folder / "raw.res";
    std::filesystem::rename(c.StagedPath(), raw);
    kv::post::StressPostJob job;
    job.rawPath = raw.string();
    job.finalPath = c.ResultsPath().string();
    job.modelPath = (c.folder / "p.mod").string();
    auto labels = c.labels.Labels();
    job.findLabel = [labels](const std::string& name, int kind) { return labels->FindLabel(name.c_str(), kind); };
    kv::post::PostProcessStressFiles(job);
    problem = std::make_unique<solver_testing::OpenProblem>(c.ProblemPath());
    doc.autoDelete = false;
    doc.Open(problem->Doc());
  }
  StressCase c;
  std::unique_ptr<solver_testing::OpenProblem> problem;
  ShowDoc doc;
};

}  // namespace stress_plate
