// Linked problems as the solvers take them: an AC magnetic target whose conductivity follows
// the temperatures of a heat problem, AC and magnetostatic targets that take the permeability
// of a magnetostatic problem (linear pairs, polar axes, per-triangle reluctivities of a
// nonlinear block), and the links the AC solver refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "data/records/label_records.h"
#include "post/processing/linked/tests/coupled_fixture.h"
#include "results/results_records.h"
#include "testing/bytes.h"
#include "solvers/harmonic/labels/eddy_labels.h"
#include "common/problem_kind.h"
#include "data/kinds/item_codes.h"

namespace {

using namespace coupled_testing;
using namespace kv::post;
using Complex = std::complex<double>;

bool Near(double a, double b) { return std::fabs(a - b) < 1e-6; }

/// The potentials of a solved AC problem's final record, per layout node.
std::vector<Complex> AcPotentials(CoupledCase& c, const std::string& name) {
  const SourceLayout s = SourceLayoutOf(c, name);
  kv::base::File f(c.ResultsPath(name), kv::base::File::modeRead);
  ReadResultsFrame(f);
  AcFinalLayer layer;
  ReadAcFinalLayer(f, *s.layout, layer, s.conductors, f.GetLength());
  std::vector<Complex> out(layer.re.size());
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = {layer.re[i], layer.im[i]};
  return out;
}

/// The potentials of a solved general-family problem's final record, per layout node.
std::vector<double> GeneralPotentials(CoupledCase& c, const std::string& name) {
  const SourceLayout s = SourceLayoutOf(c, name);
  kv::base::File f(c.ResultsPath(name), kv::base::File::modeRead);
  ReadResultsFrame(f);
  GeneralFinalLayer layer;
  ReadGeneralFinalLayer(f, *s.layout, layer, f.GetLength());
  return layer.U;
}

/// Largest |a - b| over the nodes, relative to the largest |b|.
template <class T>
double RelativeDifference(const std::vector<T>& a, const std::vector<T>& b) {
  EXPECT_EQ(a.size(), b.size());
  double worst = 0, scale = 0;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    worst = std::max(worst, std::abs(a[i] - b[i]));
    scale = std::max(scale, std::abs(b[i]));
  }
  return scale > 0 ? worst / scale : worst;
}

constexpr float kFrequency = 50;
constexpr float kSpacing = 0.02f;

/// A square conducting slab 0.1 m wide whose edges are held at A = 1 Wb/m.
void Slab(CoupledCase& c) {
  c.model.Polygon({{0, 0}, {0.1, 0}, {0.1, 0.1}, {0, 0.1}}, kSpacing);
  c.model.LabelArea({0.05, 0.05}, "Slab");
  c.model.LabelEdges([](Point, Point) { return true; }, "Outer");
}

/// An AC magnetic problem on the slab with the given conductivity item.
void AcSlabProblem(CoupledCase& c, const std::string& name, const std::function<void(LabelData&)>& conductivity) {
  LabelFile& ac = c.Problem(name, 6);
  LabelData& slab = ac.Add(0, "Slab");
  LabelFile::Pair(slab, ItemCode::kMaterial, StoredReluctivityPair(1));
  conductivity(slab);
  LabelFile::Floats(ac.Add(1, "Outer"), ItemCode::kEdgeFixed, {1, 0, 0, 0});
  c.props[name].frequency = kFrequency;
}

TEST(LinkedTargets, AcSlabConductivityFollowsTheImportedTemperature) {
  CoupledCase c("linked-ac-temperature");
  Slab(c);
  // sigma(T) = 3e6 - 6000 T S/m.
  const std::vector<CurveSegment> law = {{0, 3e6f, -6000, 0, 0}, {400, 6e5f, -6000, 0, 0}};
  LabelFile& heat = c.Problem("heat", 2);
  LabelFile::Floats(heat.Add(0, "Slab"), ItemCode::kMaterial, {1, 1});
  LabelFile::Floats(heat.Add(1, "Outer"), ItemCode::kEdgeFixed, {350, 0, 0});
  AcSlabProblem(c, "linked", [&](LabelData& l) { CurveItem(l, ItemCode::kSecondMaterial, law); });
  c.Link("linked", 20, "heat");
  // The conductivity of the law at the imported 350 K and at 293 K, as the label evaluates it.
  LabelData probe;
  CurveItem(probe, ItemCode::kSecondMaterial, law);
  SolverSpaceEddy::AcBlockLabelRecord record;
  SolverSpaceEddy::LoadEddyBlockLabel(record, probe, 6);
  const float hot = DataItemValueAt(record.conductivity.value, 350, 0, 0, 0);
  const float cold = DataItemValueAt(record.conductivity.value, 293, 0, 0, 0);
  ASSERT_GT(cold, 1.2f * hot);
  AcSlabProblem(c, "direct", [&](LabelData& l) { LabelFile::Floats(l, ItemCode::kSecondMaterial, {hot}); });
  AcSlabProblem(c, "cold", [&](LabelData& l) { LabelFile::Floats(l, ItemCode::kSecondMaterial, {cold}); });
  c.Save();
  for (const char* name : {"heat", "linked", "direct", "cold"}) ASSERT_EQ(c.SolveThrough(name), "") << name;
  const std::vector<Complex> linked = AcPotentials(c, "linked");
  EXPECT_LT(RelativeDifference(linked, AcPotentials(c, "direct")), 1e-6);
  EXPECT_GT(RelativeDifference(linked, AcPotentials(c, "cold")), 1e-2);  // the temperature matters
}

/// Two blocks beside each other (Fe at x in 0..1, Air at 1..2) held at A = 0 all round, Fe
/// carrying a current density.
void IronAndAir(CoupledCase& c, float spacing) {
  c.model.Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, spacing);
  c.model.Polygon({{1, 0}, {2, 0}, {2, 1}, {1, 1}}, spacing);
  c.model.LabelArea({0.5, 0.5}, "Fe");
  c.model.LabelArea({1.5, 0.5}, "Air");
  c.model.LabelEdges([](Point a, Point b) { return !(Near(a.x, 1) && Near(b.x, 1)); }, "Outer");
}

/// An AC magnetic problem on IronAndAir: Fe conducts and carries a current density.
void AcIronProblem(CoupledCase& c, const std::string& name, const std::function<void(LabelData&)>& ironMaterial,
                   float frequency = kFrequency) {
  LabelFile& ac = c.Problem(name, 6);
  LabelData& fe = ac.Add(0, "Fe");
  ironMaterial(fe);
  LabelFile::Floats(fe, ItemCode::kSecondMaterial, {2e5f});
  LabelFile::Floats(fe, ItemCode::kSource, {1e3f, 30});
  LabelFile::Pair(ac.Add(0, "Air"), ItemCode::kMaterial, StoredReluctivityPair(1));
  LabelFile::Floats(ac.Add(1, "Outer"), ItemCode::kEdgeFixed, {0, 0, 0, 0});
  c.props[name].frequency = frequency;
}

TEST(LinkedTargets, AcPermeabilityFromALinearMagnetostaticProblemEqualsTheGivenPermeability) {
  CoupledCase c("linked-ac-permeability");
  IronAndAir(c, 0.1f);
  LabelFile& ms = c.Problem("ms", 1);
  LabelFile::Pair(ms.Add(0, "Fe"), ItemCode::kMaterialPolar, {kv::physics::StoredReluctivity(500), kv::physics::StoredReluctivity(200)});  // polar axes
  LabelFile::Pair(ms.Add(0, "Air"), ItemCode::kMaterial, StoredReluctivityPair(1));
  LabelFile::Floats(ms.Add(1, "Outer"), ItemCode::kEdgeFixed, {0, 0, 0});
  AcIronProblem(c, "linked", [](LabelData& l) { LabelFile::Pair(l, ItemCode::kMaterial, StoredReluctivityPair(1)); });
  c.Link("linked", 35, "ms");
  AcIronProblem(c, "direct", [](LabelData& l) {
    LabelFile::Pair(l, ItemCode::kMaterialPolar, {kv::physics::StoredReluctivity(500), kv::physics::StoredReluctivity(200)});
  });
  AcIronProblem(c, "own", [](LabelData& l) { LabelFile::Pair(l, ItemCode::kMaterial, StoredReluctivityPair(1)); });
  c.Save();
  for (const char* name : {"ms", "linked", "direct", "own"}) ASSERT_EQ(c.SolveThrough(name), "") << name;
  const std::vector<Complex> linked = AcPotentials(c, "linked");
  EXPECT_LT(RelativeDifference(linked, AcPotentials(c, "direct")), 1e-6);
  EXPECT_GT(RelativeDifference(linked, AcPotentials(c, "own")), 1e-2);
  // The results keep the imported pairs as stored, in the order of the blocks in use.
  {
    const SourceLayout s = SourceLayoutOf(c, "linked");
    kv::base::File f(c.ResultsPath("linked"), kv::base::File::modeRead);
    ReadResultsFrame(f);
    AcFinalLayer layer;
    ReadAcFinalLayer(f, *s.layout, layer, s.conductors, f.GetLength());
    EXPECT_EQ(layer.permeability.flag, 64);
    ASSERT_EQ(layer.permeability.entries.size(), s.layout->BlocksInUse().size());
    for (std::size_t i = 0; i < layer.permeability.entries.size(); ++i) {
      const PermeabilityEntry& e = layer.permeability.entries[i];
      const MeshBlock& b = s.mesh->blocks[static_cast<std::size_t>(s.layout->BlocksInUse()[i])];
      const bool iron = s.mesh->labels[static_cast<std::size_t>(b.label)].name == "Fe";
      EXPECT_EQ(e.mode, 0);
      EXPECT_EQ(e.polar, iron ? 1 : 0);
      EXPECT_EQ(e.pair[0], kv::physics::StoredReluctivity(iron ? 500 : 1));
      EXPECT_EQ(e.pair[1], kv::physics::StoredReluctivity(iron ? 200 : 1));
    }
  }
  // A linked input that ends early, runs on or holds a block mode of neither kind stops the
  // solver with a reported failure and leaves no results. The input is the program's own file
  // under a temporary name: the failure names the problem and its model, and what is wrong.
  ASSERT_EQ(c.Prepare("linked"), 0);
  const std::size_t size = static_cast<std::size_t>(std::filesystem::file_size(c.StagedPath("linked")));
  const std::string input = kv::test::ReadBytes(c.StagedPath("linked"));
  struct Damage {
    const char* name;
    std::size_t length;
    std::size_t modeAt;  // where a block mode of 7 is written; 0: none
    const char* what;
  };
  const Damage damages[] = {
      {"cut in the frame", 40, 0, "they end before the solver has read them"},
      {"cut after the frame", 50, 0, "they end before the solver has read them"},
      {"cut in the last block", size - 4, 0, "they end before the solver has read them"},
      {"running on", size + 8, 0, "they are not as the solver reads them"},
      {"unknown block mode", size, 44, "they are not as the solver reads them"},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.name);
    std::string bytes = input;
    bytes.resize(d.length, '\0');
    if (d.modeAt) {
      const std::int32_t mode = 7;
      std::memcpy(bytes.data() + d.modeAt, &mode, 4);
    }
    kv::test::WriteBytes(c.StagedPath("linked"), bytes);
    OpenProblem problem(c.ProblemPath("linked"));
    EXPECT_NE(problem.Solve(SolverSpaceEddy::SolveProblem), 0u);
    const std::string text = problem.Doc().GetSolveError().GetText();
    EXPECT_NE(text.find("'" + std::filesystem::absolute(c.ProblemPath("linked")).string() + "'"), std::string::npos) << text;
    EXPECT_NE(text.find("m.mod'"), std::string::npos) << text;
    EXPECT_NE(text.find(d.what), std::string::npos) << text;
    EXPECT_EQ(text.find(".part"), std::string::npos) << text;
    EXPECT_FALSE(std::filesystem::exists(c.StagedPath("linked")));
  }
}

/// A magnetostatic source whose Fe block is nonlinear, with a solved field written in code:
/// the potential 3 x y gives |B| = 3 r, so the secant reluctivity varies over the block.
void NonlinearSource(CoupledCase& c) {
  LabelFile& src = c.Problem("src", 1);
  CurveItem(src.Add(0, "Fe"), ItemCode::kMaterial, {{0, 0, 500, 0, 0}, {1, 500, 100, 0, 0}});
  LabelFile::Pair(src.Add(0, "Air"), ItemCode::kMaterial, StoredReluctivityPair(1));
  LabelFile::Floats(src.Add(1, "Outer"), ItemCode::kEdgeFixed, {0, 0, 0});
}

void WriteNonlinearSourceField(CoupledCase& c) {
  const SourceLayout sl = SourceLayoutOf(c, "src");
  GeneralFinalLayer record;
  record.Resize(*sl.layout);
  for (std::size_t n = 0; n < record.U.size(); ++n) record.U[n] = 3 * sl.triangles.x[n] * sl.triangles.y[n];
  kv::base::File out(c.ResultsPath("src"), kv::base::File::modeCreate | kv::base::File::modeWrite);
  WriteResultsFrame(out, ResultsFileHeader{});
  WriteGeneralFinalLayer(out, *sl.layout, record);
}

TEST(LinkedTargets, ReluctivitiesOfANonlinearSourceBlockSolveAlikeInTheStaticAndTheAcSolver) {
  CoupledCase c("linked-nonlinear-permeability");
  IronAndAir(c, 0.1f);
  NonlinearSource(c);
  LabelFile& ms = c.Problem("ms", 1);
  LabelData& fe = ms.Add(0, "Fe");
  LabelFile::Pair(fe, ItemCode::kMaterial, StoredReluctivityPair(1));
  LabelFile::Floats(fe, ItemCode::kSource, {1e3f});
  LabelFile::Pair(ms.Add(0, "Air"), ItemCode::kMaterial, StoredReluctivityPair(1));
  LabelFile::Floats(ms.Add(1, "Outer"), ItemCode::kEdgeFixed, {0, 0, 0});
  c.Link("ms", 35, "src");
  // At frequency 0 AC magnetics is magnetostatics: the real part is the static field.
  LabelFile& ac = c.Problem("ac", 6);
  LabelData& acFe = ac.Add(0, "Fe");
  LabelFile::Pair(acFe, ItemCode::kMaterial, StoredReluctivityPair(1));
  LabelFile::Floats(acFe, ItemCode::kSource, {1e3f, 0});
  LabelFile::Pair(ac.Add(0, "Air"), ItemCode::kMaterial, StoredReluctivityPair(1));
  LabelFile::Floats(ac.Add(1, "Outer"), ItemCode::kEdgeFixed, {0, 0, 0, 0});
  c.props["ac"].frequency = 0;
  c.Link("ac", 35, "src");
  // The same problem with the reluctivity of B = 0 given directly.
  LabelFile& uniform = c.Problem("uniform", 1);
  LabelData& ufe = uniform.Add(0, "Fe");
  LabelFile::Pair(ufe, ItemCode::kMaterial, {500, 500});
  LabelFile::Floats(ufe, ItemCode::kSource, {1e3f});
  LabelFile::Pair(uniform.Add(0, "Air"), ItemCode::kMaterial, StoredReluctivityPair(1));
  LabelFile::Floats(uniform.Add(1, "Outer"), ItemCode::kEdgeFixed, {0, 0, 0});
  c.Save();
  WriteNonlinearSourceField(c);
  for (const char* name : {"ms", "ac", "uniform"}) ASSERT_EQ(c.SolveThrough(name), "") << name;
  const std::vector<double> statics = GeneralPotentials(c, "ms");
  std::vector<double> acReal;
  for (const Complex& v : AcPotentials(c, "ac")) acReal.push_back(v.real());
  EXPECT_LT(RelativeDifference(acReal, statics), 1e-5);
  // The reluctivities do vary: the field differs from that of the uniform first slope.
  EXPECT_GT(RelativeDifference(statics, GeneralPotentials(c, "uniform")), 1e-2);
  // A block of the linked input that is neither linear nor nonlinear stops the static solver
  // with that reason, told of the problem and its model (the input has a temporary name).
  ASSERT_EQ(c.Prepare("ms"), 0);
  std::string bytes = kv::test::ReadBytes(c.StagedPath("ms"));
  const std::int32_t mode = 7;
  std::memcpy(bytes.data() + 44, &mode, 4);
  kv::test::WriteBytes(c.StagedPath("ms"), bytes);
  OpenProblem problem(c.ProblemPath("ms"));
  EXPECT_NE(problem.Solve(SolverSpace::SolveProblem), 0u);
  const std::string text = problem.Doc().GetSolveError().GetText();
  EXPECT_NE(text.find("'" + std::filesystem::absolute(c.ProblemPath("ms")).string() + "'"), std::string::npos) << text;
  EXPECT_NE(text.find("(a linked block is neither linear nor nonlinear)"), std::string::npos) << text;
  EXPECT_EQ(text.find(".part"), std::string::npos) << text;
}

TEST(LinkedTargets, ANonlinearSourceWhoseFieldIsZeroGivesTheFirstSlopeEverywhere) {
  CoupledCase c("linked-nonlinear-zero");
  IronAndAir(c, 0.1f);
  NonlinearSource(c);
  for (const char* name : {"ms", "uniform"}) {
    LabelFile& ms = c.Problem(name, 1);
    LabelData& fe = ms.Add(0, "Fe");
    // The uniform problem's reluctivity (m/H) is the source curve's first slope.
    LabelFile::Pair(fe, ItemCode::kMaterial, std::string(name) == "ms" ? StoredReluctivityPair(1) : FloatPair{500, 500});
    LabelFile::Floats(fe, ItemCode::kSource, {1e3f});
    LabelFile::Pair(ms.Add(0, "Air"), ItemCode::kMaterial, StoredReluctivityPair(1));
    LabelFile::Floats(ms.Add(1, "Outer"), ItemCode::kEdgeFixed, {0, 0, 0});
  }
  c.Link("ms", 35, "src");
  c.Save();
  {
    const SourceLayout sl = SourceLayoutOf(c, "src");
    GeneralFinalLayer record;
    record.Resize(*sl.layout);
    kv::base::File out(c.ResultsPath("src"), kv::base::File::modeCreate | kv::base::File::modeWrite);
    WriteResultsFrame(out, ResultsFileHeader{});
    WriteGeneralFinalLayer(out, *sl.layout, record);
  }
  for (const char* name : {"ms", "uniform"}) ASSERT_EQ(c.SolveThrough(name), "") << name;
  EXPECT_LT(RelativeDifference(GeneralPotentials(c, "ms"), GeneralPotentials(c, "uniform")), 1e-5);
}

TEST(LinkedTargets, LinksTheAcSolverCannotUseStopItWithTheLinkedProblemsName) {
  struct Case {
    int kind, tag;
    std::string source;
  };
  for (const Case& k : {Case{6, 30, "dc"}, Case{6, 25, "heat"}, Case{8, 20, "heat"}, Case{6, 35, "es"}}) {
    CoupledCase c("linked-ac-refused");
    Slab(c);
    LabelFile& heat = c.Problem("heat", 2);
    LabelFile::Floats(heat.Add(0, "Slab"), ItemCode::kMaterial, {1, 1});
    LabelFile::Floats(heat.Add(1, "Outer"), ItemCode::kEdgeFixed, {350, 0, 0});
    LabelFile& dc = c.Problem("dc", 5);
    LabelFile::Floats(dc.Add(0, "Slab"), ItemCode::kMaterial, {1, 1});
    LabelFile::Floats(dc.Add(1, "Outer"), ItemCode::kEdgeFixed, {0, 0, 0});
    LabelFile& es = c.Problem("es", 0);
    LabelFile::Pair(es.Add(0, "Slab"), ItemCode::kMaterial, StoredPermittivityPair(1));
    LabelFile::Floats(es.Add(1, "Outer"), ItemCode::kEdgeFixed, {0, 0, 0});
    LabelFile& target = c.Problem("target", k.kind);
    LabelData& slab = target.Add(0, "Slab");
    LabelFile::Pair(slab, ItemCode::kMaterial, k.kind == ProblemKind::AcMagnetics ? StoredReluctivityPair(1) : StoredPermittivityPair(1));
    LabelFile::Floats(slab, ItemCode::kSecondMaterial, {1e6f, 1e6f});
    LabelFile::Floats(target.Add(1, "Outer"), ItemCode::kEdgeFixed, {1, 0, 0, 0});
    c.props["target"].frequency = kFrequency;
    c.Link("target", k.tag, k.source);
    c.Save();
    ASSERT_EQ(c.SolveThrough(k.source), "") << k.source;
    const std::string error = c.SolveThrough("target");
    EXPECT_NE(error.find(k.source + ".pbm"), std::string::npos) << k.kind << " " << k.tag << ": " << error;
    EXPECT_FALSE(std::filesystem::exists(c.StagedPath("target"))) << k.kind << " " << k.tag;
  }
}

}  // namespace
