/*
 * Builds one two-block model with three source problems and six target problems, each target
 * linked to a source, and lets callers prepare and solve the targets by index. The Cases
 * constructor makes and saves all problems but solves nothing. PrepareLinkedCase first gets the
 * source results in place through SolveSources, then has the linked input written and reads it
 * back. SolveLinkedCase reads whatever lies at LinkedInputPath, so the caller must put an input
 * there first. All functions except LinkedCaseName share the single Cases object, built on first
 * use.
 */
#include "data/records/label_records.h"
#include "fuzz/cases/linked_cases.h"

#include <cmath>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "data/kinds/item_codes.h"
#include "post/processing/linked/tests/coupled_fixture.h"
#include "solvers/stress/testing/stress_fixture.h"

namespace kv::fuzz {

namespace {

using namespace coupled_testing;

bool Near(double a, double b) { return std::fabs(a - b) < 1e-6; }

// One row of kTargets: name is the key of the problem inside CoupledCase, what is the text for
// people, and solver is the entry point that SolveLinkedCase runs.
struct Target {
  const char* name;
  const char* what;
  OpenProblem::Solver solver;
};

// The position in this table is the case index. Each name must match a problem created and linked
// in the Cases constructor, and the number of rows must follow kLinkedCaseCount: a missing row
// would be zero-filled and leave null pointers.
const Target kTargets[kLinkedCaseCount] = {
    {"heatT", "heat, temperatures of a heat problem", SolverSpace::SolveProblem},
    {"heatQ", "heat, Joule heat of a DC conduction problem", SolverSpace::SolveProblem},
    {"msPerm", "magnetostatics, permeability of a nonlinear magnetostatic problem", SolverSpace::SolveProblem},
    {"acT", "AC magnetics, temperatures of a heat problem", SolverSpaceEddy::SolveProblem},
    {"acPerm", "AC magnetics, permeability of a nonlinear magnetostatic problem", SolverSpaceEddy::SolveProblem},
    {"stressT", "stress, temperatures of a heat problem", SolverSpaceStress::SolveProblem},
};

/// The model: Fe (0..1) and Air (1..2) in a unit-high strip; edges Left (x = 0), Right
/// (x = 2) and Rim (top and bottom).
struct Cases {
  CoupledCase c{"fuzz-linked"};
  // Set at the very end of SolveSources, so a run that throws midway is repeated in full by the
  // next call.
  bool sourcesSolved = false;

  Cases() {
    c.model.Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 0.25f);
    c.model.Polygon({{1, 0}, {2, 0}, {2, 1}, {1, 1}}, 0.25f);
    c.model.LabelArea({0.5, 0.5}, "Fe");
    c.model.LabelArea({1.5, 0.5}, "Air");
    c.model.LabelEdges([](Point a, Point b) { return Near(a.x, 0) && Near(b.x, 0); }, "Left");
    c.model.LabelEdges([](Point a, Point b) { return Near(a.x, 2) && Near(b.x, 2); }, "Right");
    // An edge with equal y at both ends is horizontal, which picks the top and bottom of both
    // blocks. The side shared at x = 1 is vertical and matches none of the three tests, so it
    // stays unlabelled.
    c.model.LabelEdges([](Point a, Point b) { return Near(a.y, b.y); }, "Rim");
    // Sources.
    LabelFile& heat = c.Problem("heat", 2);
    LabelFile::Floats(heat.Add(0, "Fe"), ItemCode::kMaterial, {1, 1});
    LabelFile::Floats(heat.Add(0, "Air"), ItemCode::kMaterial, {2, 2});
    // Different temperatures at the two ends make the temperature vary along the strip, so the
    // targets linked to it get values that differ from place to place.
    LabelFile::Floats(heat.Add(1, "Left"), ItemCode::kEdgeFixed, {400, 0, 0});
    LabelFile::Floats(heat.Add(1, "Right"), ItemCode::kEdgeFixed, {300, 0, 0});
    heat.Add(1, "Rim");  // insulated
    LabelFile& dc = c.Problem("dc", 5);
    LabelFile::Floats(dc.Add(0, "Fe"), ItemCode::kMaterial, {2, 2});
    LabelFile::Floats(dc.Add(0, "Air"), ItemCode::kMaterial, {1, 1});
    // The drop from 3 to 0 drives a current through both blocks; with equal values there would be
    // no Joule heat to link.
    LabelFile::Floats(dc.Add(1, "Left"), ItemCode::kEdgeFixed, {3, 0, 0});
    LabelFile::Floats(dc.Add(1, "Right"), ItemCode::kEdgeFixed, {0, 0, 0});
    dc.Add(1, "Rim");
    LabelFile& nl = c.Problem("nl", 1);
    // Two curve points whose third number works as the slope: from 0 at 0 with slope 500 the curve
    // reaches 500 at 1, the second point, and goes on with slope 100. The break at 1 is what makes
    // the material nonlinear.
    CurveItem(nl.Add(0, "Fe"), ItemCode::kMaterial, {{0, 0, 500, 0, 0}, {1, 500, 100, 0, 0}});
    LabelFile::Pair(nl.Add(0, "Air"), ItemCode::kMaterial, StoredReluctivityPair(1));
    // These zeros do not shape the field that gets linked: this problem is never solved here, and
    // SolveSources writes its results directly.
    for (const char* e : {"Left", "Right", "Rim"}) LabelFile::Floats(nl.Add(1, e), ItemCode::kEdgeFixed, {0, 0, 0});
    // Targets.
    for (const char* name : {"heatT", "heatQ"}) {
      LabelFile& t = c.Problem(name, 2);
      LabelFile::Floats(t.Add(0, "Fe"), ItemCode::kMaterial, {1.5f, 1.5f});
      LabelFile::Floats(t.Add(0, "Air"), ItemCode::kMaterial, {1, 1});
      LabelFile::Floats(t.Add(1, "Left"), ItemCode::kEdgeFixed, {300, 0, 0});
      LabelFile::Floats(t.Add(1, "Right"), ItemCode::kEdgeFixed, {300, 0, 0});
      t.Add(1, "Rim");
    }
    c.Link("heatT", 20, "heat");
    c.Link("heatQ", 30, "dc");
    {
      LabelFile& t = c.Problem("msPerm", 1);
      // The reference fe is filled completely before the next Add on the same file. The blocks
      // below keep this order too, so nothing here relies on a reference staying valid while the
      // file grows.
      LabelData& fe = t.Add(0, "Fe");
      LabelFile::Pair(fe, ItemCode::kMaterial, StoredReluctivityPair(1));
      LabelFile::Floats(fe, ItemCode::kSource, {1e3f});
      LabelFile::Pair(t.Add(0, "Air"), ItemCode::kMaterial, StoredReluctivityPair(1));
      for (const char* e : {"Left", "Right", "Rim"}) LabelFile::Floats(t.Add(1, e), ItemCode::kEdgeFixed, {0, 0, 0});
      c.Link("msPerm", 35, "nl");
    }
    {
      LabelFile& t = c.Problem("acT", 6);
      LabelData& fe = t.Add(0, "Fe");
      LabelFile::Pair(fe, ItemCode::kMaterial, StoredReluctivityPair(1));
      // The second material value depends on temperature, which gives the linked temperatures
      // something to act on. The two points agree with each other: 3e6 - 6000 * 400 = 6e5, the
      // value given at 400.
      CurveItem(fe, ItemCode::kSecondMaterial, {{0, 3e6f, -6000, 0, 0}, {400, 6e5f, -6000, 0, 0}});
      LabelFile::Pair(t.Add(0, "Air"), ItemCode::kMaterial, StoredReluctivityPair(1));
      LabelFile::Floats(t.Add(1, "Left"), ItemCode::kEdgeFixed, {1, 0, 0, 0});
      LabelFile::Floats(t.Add(1, "Right"), ItemCode::kEdgeFixed, {0, 0, 0, 0});
      t.Add(1, "Rim");
      c.props["acT"].frequency = 50;
      c.Link("acT", 20, "heat");
    }
    {
      LabelFile& t = c.Problem("acPerm", 6);
      LabelData& fe = t.Add(0, "Fe");
      LabelFile::Pair(fe, ItemCode::kMaterial, StoredReluctivityPair(1));
      // A constant suffices here, unlike in acT, because this target links permeability and not
      // temperature.
      LabelFile::Floats(fe, ItemCode::kSecondMaterial, {2e5f});
      LabelFile::Floats(fe, ItemCode::kSource, {1e3f, 30});
      LabelFile::Pair(t.Add(0, "Air"), ItemCode::kMaterial, StoredReluctivityPair(1));
      for (const char* e : {"Left", "Right", "Rim"}) LabelFile::Floats(t.Add(1, e), ItemCode::kEdgeFixed, {0, 0, 0, 0});
      c.props["acPerm"].frequency = 50;
      c.Link("acPerm", 35, "nl");
    }
    {
      LabelFile& t = c.Problem("stressT", 4);
      for (const char* b : {"Fe", "Air"}) {
        LabelData& block = t.Add(0, b);
        stress_testing::StressCase::Constants(block, stress_testing::Isotropic(1000, 0.3f));
        LabelFile::Floats(block, ItemCode::kThermalStrain, {1e-4f, 1e-4f, 1e-4f, 0, 300});
      }
      // Holding Left in x and Rim in y rules out rigid motion, while Right carries no condition
      // and leaves the strip free to expand that way.
      LabelFile::Floats(t.Add(1, "Left"), ItemCode::kEdgeFixedX, {0, 0, 0});
      LabelFile::Floats(t.Add(1, "Rim"), ItemCode::kEdgeFixedY, {0, 0, 0});
      t.Add(1, "Right");
      c.Link("stressT", 20, "heat");
    }
    // Saved last, once every label, link and frequency is set, because the problems are later
    // opened from their files by path.
    c.Save();
  }

  // Puts results in place for heat, dc and nl. The first two are really solved; nl gets a field
  // written by formula. Repeated calls return at once.
  void SolveSources() {
    if (sourcesSolved) return;
    for (const char* name : {"heat", "dc"})
      if (const std::string e = c.SolveThrough(name); !e.empty()) throw std::runtime_error("fuzz linked case: " + e);
    // The nonlinear source's field is written by the results' own writer: A = 3 x y, so the
    // reluctivity varies over the Fe block.
    const SourceLayout sl = SourceLayoutOf(c, "nl");
    kv::post::GeneralFinalLayer record;
    record.Resize(*sl.layout);
    // One value per mesh node, for example 0.75 at (0.5, 0.5) and 3 at (1, 1). The flux density of
    // this field is 3 * sqrt(x * x + y * y), so over Fe it grows from 0 at the origin to about
    // 4.24 at the far corner.
    for (std::size_t n = 0; n < record.U.size(); ++n) record.U[n] = 3 * sl.triangles.x[n] * sl.triangles.y[n];
    kv::base::File out(c.ResultsPath("nl"), kv::base::File::modeCreate | kv::base::File::modeWrite);
    kv::post::WriteResultsFrame(out, kv::post::ResultsFileHeader{});
    kv::post::WriteGeneralFinalLayer(out, *sl.layout, record);
    // Closed before the flag is set, so the results are complete on disk when the linked-input
    // step needs them.
    out.Close();
    sourcesSolved = true;
  }
};

Cases& TheCases() {
  static Cases cases;
  return cases;
}

// Wraps the index, so 8 gives row 2, msPerm. The index must not be negative: -1 % 6 is -1, which
// the cast turns into a huge subscript.
const Target& TargetOf(int which) { return kTargets[static_cast<std::size_t>(which % kLinkedCaseCount)]; }

}  // namespace

std::string LinkedCaseName(int which) { return TargetOf(which).what; }

std::filesystem::path LinkedInputPath(int which) { return TheCases().c.StagedPath(TargetOf(which).name); }

// Opens the problem afresh on each call, so no document state is carried from one input to the
// next. On success failure is emptied, so text from an earlier call does not linger.
std::uint32_t SolveLinkedCase(int which, std::string& failure) {
  OpenProblem problem(TheCases().c.ProblemPath(TargetOf(which).name));
  const std::uint32_t result = problem.Solve(TargetOf(which).solver);
  failure = result == 0 ? std::string() : problem.Doc().GetSolveError().GetText();
  return result;
}

std::vector<std::uint8_t> PrepareLinkedCase(int which) {
  Cases& cases = TheCases();
  cases.SolveSources();
  std::string error;
  // Needs the source results, hence SolveSources first. It leaves the linked input at the target's
  // staged path, the same path LinkedInputPath returns.
  if (cases.c.Prepare(TargetOf(which).name, &error) != 0)
    throw std::runtime_error("fuzz linked case " + LinkedCaseName(which) + ": " + error);
  std::ifstream in(LinkedInputPath(which), std::ios::binary);
  // Stream buffer iterators take the bytes unformatted, whitespace included. A file that cannot be
  // opened gives an empty vector, not an exception.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace kv::fuzz
