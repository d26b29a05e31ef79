// Replays the results-file fuzz target over seeds this test makes: a solved problem's model and
// final results, static and transient, whole, cut at every few bytes and with flipped bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "data/records/label_records.h"
#include "platform/base/io/file.h"
#include "post/processing/general_post.h"
#include "results/results_file.h"
#include "results/results_layout.h"
#include "results/results_mesh.h"
#include "results/stress_records.h"
#include "solvers/common/testing/solver_fixture.h"
#include "common/problem_kind.h"
#include "data/kinds/item_codes.h"

// Makes results files in two ways and runs the fuzz target over them inside the ordinary tests.
// SolvedSeeds solves and post-processes a small problem, while WrittenSeeds skips the solver and
// fills stress or AC records by hand on a prepared mesh. Both pack model and results bytes with
// Seed, then add cut and flipped variants. The choice byte has to agree with the target's own
// table of kinds, or the records are read by the wrong layout.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using namespace solver_testing;

std::vector<std::uint8_t> Bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The model length is copied in the machine's byte order, just as the target reads it back. A
// 300-byte model puts the results at offset 5 + 300 = 305. The length is that of the model passed
// in, so a cut model still leaves the results where the target looks for them.
std::vector<std::uint8_t> Seed(const std::vector<std::uint8_t>& model, const std::vector<std::uint8_t>& results, std::uint8_t choice) {
  std::vector<std::uint8_t> seed(5);
  const std::uint32_t n = static_cast<std::uint32_t>(model.size());
  std::memcpy(seed.data(), &n, 4);
  seed[4] = choice;
  seed.insert(seed.end(), model.begin(), model.end());
  seed.insert(seed.end(), results.begin(), results.end());
  return seed;
}

bool Near(double a, double b) { return std::fabs(a - b) < 1e-5; }

std::vector<std::vector<std::uint8_t>> SolvedSeeds(int kind) {
  SolverCase c(kind == ProblemKind::TransientHeat ? "fuzz-seed-t" : "fuzz-seed", kind);
  c.model.Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 0.34f);
  // The middle edge splits the unit square into two areas, so the results cover two blocks with
  // different materials.
  c.model.Edge({0.5, 0}, {0.5, 1}, 0.34f);
  c.model.LabelArea({0.25, 0.5}, "A");
  c.model.LabelArea({0.75, 0.5}, "B");
  // Both ends must lie on x = 0, which leaves out the horizontal sides that only touch it.
  c.model.LabelEdges([](Point a, Point b) { return Near(a.x, 0) && Near(b.x, 0); }, "Left");
  LabelData& a = c.Block("A");
  LabelFile::Pair(a, ItemCode::kMaterial, kind == ProblemKind::Electrostatics ? StoredPermittivityPair(1) : FloatPair{1, 1});
  LabelData& b = c.Block("B");
  LabelFile::Pair(b, ItemCode::kMaterial, kind == ProblemKind::Electrostatics ? StoredPermittivityPair(2) : FloatPair{2, 2});
  if (kind == ProblemKind::TransientHeat)
    for (LabelData* l : {&a, &b}) LabelFile::Floats(*l, ItemCode::kDensity, {1}), LabelFile::Floats(*l, ItemCode::kCapacity, {1});
  LabelFile::Floats(c.Edge("Left"), ItemCode::kEdgeFixed, {1, 0, 0});
  if (kind == ProblemKind::TransientHeat) {
    c.props.initialTemperature = "0";
    c.props.outputSchedule = {0.01f, 0.03f, 0.01f, 0};
    c.props.computeSchedule = {0, 0.03f, 0.01f, 0};
  }
  c.Prepare();
  // The order matters: Prepare comes before the problem is opened, and the results are picked up
  // after both solving and post-processing.
  OpenProblem problem(c.ProblemPath());
  EXPECT_EQ(problem.Solve(), 0u);
  EXPECT_EQ(kv::post::PostProcessResults(problem.Doc(), problem.Dialog()), 0);
  const std::vector<std::uint8_t> model = Bytes(c.folder / "p.mod"), results = Bytes(c.ResultsPath());
  // 0x83 is the transient flag plus index 3 of the target's table, which holds kind 3; 0 is index
  // 0, a static kind 0. Another kind passed to this function would need its own index here.
  const std::uint8_t choice = kind == ProblemKind::TransientHeat ? static_cast<std::uint8_t>(0x80 | 3) : 0;
  std::vector<std::vector<std::uint8_t>> seeds = {Seed(model, results, choice)};
  // For 1000 bytes of results the cuts are 0, 37, ... 999, which is 28 seeds, and the flips below
  // at 0, 29, ... 986 add 35.
  for (std::size_t cut = 0; cut < results.size(); cut += 37) seeds.push_back(Seed(model, {results.begin(), results.begin() + static_cast<std::ptrdiff_t>(cut)}, choice));
  for (std::size_t at = 0; at < results.size(); at += 29) {
    std::vector<std::uint8_t> flipped = results;
    // The mask has four bits set, so the byte always changes: 0x00 becomes 0xA5.
    flipped[at] ^= 0xA5;
    seeds.push_back(Seed(model, flipped, choice));
  }
  for (std::size_t cut = 0; cut < model.size(); cut += 97) seeds.push_back(Seed({model.begin(), model.begin() + static_cast<std::ptrdiff_t>(cut)}, results, choice));
  return seeds;
}

// A final stress (kind 4) or AC (kinds 6, 8) file on the solved problem's mesh, written by the
// records' own writers with values that vary from node to node; its seeds cut and flipped.
std::vector<std::vector<std::uint8_t>> WrittenSeeds(int kind, std::size_t conductors) {
  // Kind 0 serves only to get a mesh, as this case is never solved; the record kind enters through
  // the layout.
  SolverCase c("fuzz-seed-written", 0);
  c.model.Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 0.34f);
  c.model.LabelArea({0.5, 0.5}, "A");
  c.Prepare();
  const auto modelPath = c.folder / "p.mod", resultsPath = c.folder / "written.res";
  const kv::post::ResultsMesh mesh = kv::post::ResultsMesh::Load(modelPath.string());
  std::vector<kv::post::BlockLabelFacts> facts(mesh.labels.size(), kv::post::BlockLabelFacts{true, true});
  const kv::post::ResultsLayout layout(mesh, {kind, false, false, false}, facts);
  {
    kv::base::File file(resultsPath, kv::base::File::modeCreate | kv::base::File::modeWrite);
    kv::post::ResultsFileHeader header;
    header.layerCount = 1;
    kv::post::WriteResultsFrame(file, header);
    if (kind == ProblemKind::Stress) {
      kv::post::StressFinalLayer layer;
      layer.Resize(layout);
      for (std::size_t i = 0; i < layer.D.size(); ++i) layer.D[i] = {0.1 * static_cast<double>(i), -0.2};
      kv::post::WriteStressFinalLayer(file, layout, layer);
    } else {
      kv::post::AcFinalLayer layer;
      layer.Resize(layout, conductors);
      // im is indexed by the size of re, so Resize has to give both the same length.
      for (std::size_t i = 0; i < layer.re.size(); ++i) layer.re[i] = static_cast<double>(i), layer.im[i] = -1;
      kv::post::WriteAcFinalLayer(file, layout, layer);
    }
    file.Close();
  }
  {
    // The whole file reads back, so the seeds reach the records and not only the refusals.
    kv::base::File file(resultsPath, kv::base::File::modeRead);
    // The frame is read first, as the argument, and the layer table is built from it. The single
    // record then runs to the end of the file, so the file length serves as its limit.
    const kv::post::LayerTable table = kv::post::ReadLayerTable(file, kv::post::ReadResultsFrame(file), false);
    file.Seek(static_cast<std::int64_t>(table.RecordOffset(0)), kv::base::File::begin);
    kv::post::StressFinalLayer stress;
    kv::post::AcFinalLayer ac;
    if (kind == ProblemKind::Stress)
      EXPECT_NO_THROW(kv::post::ReadStressFinalLayer(file, layout, stress, file.GetLength()));
    else
      EXPECT_NO_THROW(kv::post::ReadAcFinalLayer(file, layout, ac, conductors, file.GetLength()));
  }
  const std::vector<std::uint8_t> model = Bytes(modelPath), results = Bytes(resultsPath);
  // Kinds 4, 6 and 8 stand at indexes 7, 8 and 9 of the target's table, so a change of order there
  // must be made here too.
  const std::uint8_t index = kind == ProblemKind::Stress ? 7 : kind == ProblemKind::AcMagnetics ? 8 : 9;
  // Index 8 with two conductors gives 0x28. The count has three bits, and the last seed below uses
  // one more than conductors, so 6 is the largest value that keeps clear of the transient flag in
  // bit 7.
  const auto choice = static_cast<std::uint8_t>(index | (conductors << 4));
  std::vector<std::vector<std::uint8_t>> seeds = {Seed(model, results, choice)};
  for (std::size_t cut = 0; cut < results.size(); cut += 23)
    seeds.push_back(Seed(model, {results.begin(), results.begin() + static_cast<std::ptrdiff_t>(cut)}, choice));
  for (std::size_t at = 0; at < results.size(); at += 17) {
    std::vector<std::uint8_t> flipped = results;
    flipped[at] ^= 0xA5;
    seeds.push_back(Seed(model, flipped, choice));
  }
  // The same bytes read with another conductor count must be refused, not misread.
  seeds.push_back(Seed(model, results, static_cast<std::uint8_t>(index | ((conductors + 1) << 4))));
  return seeds;
}

TEST(ResultsFileFuzzReplay, SeedsOfStressAndAcRecordsFromTheirWriters) {
  for (const auto& [kind, conductors] : {std::pair{4, std::size_t{0}}, std::pair{6, std::size_t{2}}, std::pair{8, std::size_t{0}}}) {
    const auto seeds = WrittenSeeds(kind, conductors);
    // Guards against results so short that hardly any cuts or flips were made.
    EXPECT_GT(seeds.size(), 10u) << kind;
    // The target returns 0 for refused input as well, so this does not tell read from refused. A
    // failure comes from an exception the target does not catch, or from a crash.
    for (const auto& s : seeds) EXPECT_EQ(LLVMFuzzerTestOneInput(s.data(), s.size()), 0);
  }
}

TEST(ResultsFileFuzzReplay, SeedsOfStaticAndTransientResults) {
  for (int kind : {0, 3}) {
    const auto seeds = SolvedSeeds(kind);
    EXPECT_GT(seeds.size(), 10u);
    for (const auto& s : seeds) EXPECT_EQ(LLVMFuzzerTestOneInput(s.data(), s.size()), 0);
  }
  // Three bytes are fewer than the 5-byte header, so the target returns before it writes its
  // temporary files.
  const std::uint8_t tiny[] = {1, 2, 3};
  EXPECT_EQ(LLVMFuzzerTestOneInput(tiny, sizeof tiny), 0);
}

}  // namespace
