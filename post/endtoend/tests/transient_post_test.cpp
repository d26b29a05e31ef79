// A transient heat problem through the solver and the post-processing: one final record per
// stored layer behind the layer table, and the recovered heat-flux field against the first
// mode's exact decay; the estimate reads the same layers.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "data/kinds/item_codes.h"
#include "platform/base/io/file.h"
#include "post/processing/estimate.h"
#include "post/processing/general_post.h"
#include "results/results_file.h"
#include "results/results_records.h"
#include "problem/document/problem_doc.h"
#include "problem/solve/solve_dialog.h"
#include "solvers/common/testing/solver_fixture.h"

namespace {

using namespace solver_testing;
using namespace kv::post;
constexpr double kPi = std::numbers::pi;

/// Root-mean-square error of the recovered field at the block inner nodes of each layer,
/// relative to the field's amplitude, against the first mode T = sin(pi x) exp(-pi^2 t), whose
/// field is -grad T.
std::vector<double> FieldErrors(float h, std::vector<float>* times = nullptr) {
  SolverCase c("post-transient", 3);
  c.model.Polygon({{0, 0}, {1, 0}, {1, 0.25}, {0, 0.25}}, h);
  c.model.LabelArea({0.5, 0.125}, "Body");
  c.model.LabelEdges([](Point a, Point b) { return (a.x == 0 && b.x == 0) || (a.x == 1 && b.x == 1); }, "Ends");
  LabelData& body = c.Block("Body");
  LabelFile::Floats(body, ItemCode::kMaterial, {1, 1});
  LabelFile::Floats(body, ItemCode::kDensity, {1});
  LabelFile::Floats(body, ItemCode::kCapacity, {1});
  LabelFile::Floats(c.Edge("Ends"), ItemCode::kEdgeFixed, {0, 0, 0});
  c.props.initialTemperature = "sin(180*x)";
  c.props.outputSchedule = {0, 0.05f, 0.01f, 0};
  c.props.computeSchedule = {0, 0.05f, h * h, 0};
  EXPECT_EQ(c.Run(), 0u) << c.errorText;
  OpenProblem problem(c.ProblemPath());
  SolveDialog dialog;
  problem.Doc().SetSolving(true);
  EXPECT_EQ(PostProcessResults(problem.Doc(), dialog), 0) << problem.Doc().GetSolveError().GetText();
  problem.Doc().SetSolving(false);

  const ResultsMesh mesh = ResultsMesh::Load((c.folder / "p.mod").string());
  const GeneralLabels labels = LoadGeneralLabels(mesh, 3, ProblemLabelFinder(problem.Doc()));
  const ResultsLayout layout(mesh, ResultsProblemOf(problem.Doc()), labels.Facts());
  EXPECT_TRUE(layout.Problem().layered);
  kv::base::File file(c.ResultsPath(), kv::base::File::modeRead);
  const ResultsFileHeader header = ReadResultsFrame(file);
  const LayerTable table = ReadLayerTable(file, header, true);
  EXPECT_EQ(file.GetLength(), table.FirstRecordOffset() + table.Count() * static_cast<std::uint64_t>(header.layerSize));
  if (times) *times = table.times;
  std::vector<double> errors;
  GeneralFinalLayer layer;
  for (std::size_t i = 0; i < table.Count(); ++i) {
    file.Seek(static_cast<std::int64_t>(table.RecordOffset(i)), kv::base::File::begin);
    ReadGeneralFinalLayer(file, layout, layer, table.RecordOffset(i + 1));
    const double decay = std::exp(-kPi * kPi * table.times[i]);
    double sum = 0;
    int count = 0;
    for (std::size_t b = 0; b < mesh.blocks.size(); ++b)
      for (std::size_t k = 0; layout.BlockInUse(b) && k < static_cast<std::size_t>(mesh.blocks[b].innerCount); ++k) {
        const double x = mesh.blocks[b].inner[2 * k];
        const Vec2d& v = layer.V[layout.BlockVectorBase(b) + k];
        const double ex = v.x + kPi * std::cos(kPi * x) * decay, ey = v.y;
        sum += ex * ex + ey * ey;
        ++count;
      }
    errors.push_back(std::sqrt(sum / count) / (kPi * decay));
  }
  // The estimate reads the same layers (the first one skipped: fixed steps from 0).
  EstimateJob job;
  job.resultsPath = c.ResultsPath().string();
  job.modelPath = (c.folder / "p.mod").string();
  job.problem = layout.Problem();
  job.layers = SelectEstimateLayers(true, h * h, 0, header.layerCount);
  job.findLabel = ProblemLabelFinder(problem.Doc());
  EXPECT_EQ(job.layers.skip, 1u);
  EXPECT_NO_THROW(EstimateGeneralFiles(job));
  return errors;
}

TEST(TransientPost, OneRecordPerLayerAndTheHeatFluxConverges) {
  std::vector<float> times;
  const std::vector<double> coarse = FieldErrors(0.05f, &times);
  const std::vector<double> fine = FieldErrors(0.025f);
  ASSERT_EQ(times.size(), 6u);
  for (std::size_t i = 0; i < times.size(); ++i) EXPECT_NEAR(times[i], 0.01 * static_cast<double>(i), 1e-6);
  ASSERT_EQ(coarse.size(), fine.size());
  for (std::size_t i = 0; i < coarse.size(); ++i) {
    std::printf("t = %.2f: relative field error %.3g (h 0.05), %.3g (h 0.025)\n", times[i], coarse[i], fine[i]);
    EXPECT_LT(coarse[i], 0.02);
    EXPECT_LT(fine[i], coarse[i]);
  }
  // The initial layer holds the interpolated field: the recovery alone, first order at least.
  EXPECT_GT(ObservedOrder(0.05, coarse[0], 0.025, fine[0]), 0.8);
}

}  // namespace
