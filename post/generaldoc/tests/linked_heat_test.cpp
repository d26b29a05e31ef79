// A problem that imports temperatures from a solved heat problem over the same model: the
// temperatures come from the heat results at every layer read, and a block label the heat
// problem lacks fails the open with its message.
#include <gtest/gtest.h>

#include <cmath>

#include "data/records/label_records.h"
#include "post/generaldoc/tests/solved_problem.h"
#include "kit/format/temperature_units.h"
#include "common/problem_kind.h"
#include "data/kinds/item_codes.h"

namespace {

using namespace solver_testing;
using namespace kv::post;

// Checks that an electrostatic problem picks up temperatures from the solved heat problem it links
// to. Linked puts both problems in one folder over one model: it solves the heat bar, optionally
// cuts down its label data, solves the electrostatic problem unlinked, and writes the link into
// that problem's file last. Each test then opens a results document over the linked problem and
// either compares values with the bar's straight-line solutions or expects the open to fail.
bool Near(double a, double b) { return std::fabs(a - b) < 1e-5; }

struct Linked {
  SolverCase heat{"linked-heat", 2};
  ProblemProps es;
  std::filesystem::path esPath;

  /// dropB: after the heat solve, the heat data loses its block label "B".
  explicit Linked(bool dropB) {
    heat.model.Polygon({{0, 0}, {1, 0}, {1, 0.2}, {0, 0.2}}, 0.05f);
    heat.model.Edge({0.5, 0}, {0.5, 0.2}, 0.05f);
    heat.model.LabelArea({0.25, 0.1}, "A");
    heat.model.LabelArea({0.75, 0.1}, "B");
    heat.model.LabelEdges([](Point a, Point b) { return Near(a.x, 0) && Near(b.x, 0); }, "Hot");
    heat.model.LabelEdges([](Point a, Point b) { return Near(a.x, 1) && Near(b.x, 1); }, "Cold");
    // The same conductivity in both halves, with no condition on the long sides, makes the
    // temperature fall evenly from 400 at x = 0 to 300 at x = 1, so T = 400 - 100x runs straight
    // through the edge at x = 0.5.
    for (const char* name : {"A", "B"}) LabelFile::Floats(heat.Block(name), ItemCode::kMaterial, {2, 2});
    LabelFile::Floats(heat.Edge("Hot"), ItemCode::kEdgeFixed, {400, 0, 0});
    LabelFile::Floats(heat.Edge("Cold"), ItemCode::kEdgeFixed, {300, 0, 0});
    heat.Prepare();
    {
      OpenProblem p(heat.ProblemPath());
      EXPECT_EQ(p.Solve(), 0u);
      EXPECT_EQ(PostProcessResults(p.Doc(), p.Dialog()), 0);
    }
    // The heat results already hold temperatures for B. Pointing the heat problem at r.dht
    // afterwards leaves those results in place, so the later open meets a missing label and not
    // missing temperatures.
    if (dropB) {
      LabelFile reduced(2, heat.folder / "r.dht");
      LabelFile::Floats(reduced.Add(0, "A"), ItemCode::kMaterial, {2, 2});
      LabelFile::Floats(reduced.Add(1, "Hot"), ItemCode::kEdgeFixed, {400, 0, 0});
      LabelFile::Floats(reduced.Add(1, "Cold"), ItemCode::kEdgeFixed, {300, 0, 0});
      reduced.Save();
      heat.props.files[kDataSlot] = "r.dht";
      WriteProblemFile(heat.ProblemPath(), heat.props);
    }
    // The electrostatic problem over the same model, solved first without its link.
    LabelFile labels(0, heat.folder / "e.des");
    LabelFile::Pair(labels.Add(0, "A"), ItemCode::kMaterial, StoredPermittivityPair(1));
    LabelFile::Pair(labels.Add(0, "B"), ItemCode::kMaterial, StoredPermittivityPair(1));
    LabelFile::Floats(labels.Add(1, "Hot"), ItemCode::kEdgeFixed, {1, 0, 0});
    LabelFile::Floats(labels.Add(1, "Cold"), ItemCode::kEdgeFixed, {0, 0, 0});
    labels.Save();
    es.kind = KindCode(ProblemKind::Electrostatics);
    es.files[kModelSlot] = "p.mod";
    es.files[kDataSlot] = "e.des";
    esPath = heat.folder / "e.pbm";
    WriteProblemFile(esPath, es);
    {
      OpenProblem p(esPath);
      EXPECT_EQ(p.Solve(), 0u);
      EXPECT_EQ(PostProcessResults(p.Doc(), p.Dialog()), 0);
    }
    // The link is added after the solve above, so the solver never sees it; only opening the
    // results has to resolve it.
    es.linkCount = 1;
    es.links[0].tag = 20;
    es.links[0].file = "p.pbm";
    es.links[0].linkedKind = 2;
    es.links[0].time = -1;
    WriteProblemFile(esPath, es);
  }
};

TEST(ResultsDocumentLinkedHeat, TemperaturesFromTheHeatResults) {
  Linked linked(false);
  OpenProblem problem(linked.esPath);
  ResultsDocument doc;
  doc.autoDelete = false;
  ASSERT_NO_THROW(doc.Open(problem.Doc()));
  EXPECT_TRUE(doc.ImportsTemperature());
  EXPECT_FALSE(doc.IsQuantityUndefined(26, -1));
  for (double x : {0.1, 0.4, 0.8}) {
    EXPECT_NEAR(*doc.ValueAt(26, x, 0.1), TemperatureToDisplay(400 - 100 * x), 1e-3) << x;
    // The link leaves the potential alone: 1 on Hot and 0 on Cold give 1 - x, so 0.6 at x = 0.4.
    EXPECT_NEAR(*doc.ValueAt(0, x, 0.1), 1 - x, 1e-5);
  }
  // Reading the layer again takes the heat layer again.
  doc.LoadLayer(-1);
  EXPECT_NEAR(*doc.ValueAt(26, 0.3, 0.1), TemperatureToDisplay(370), 1e-3);
}

TEST(ResultsDocumentLinkedHeat, ALabelTheHeatProblemLacksFailsTheOpen) {
  Linked linked(true);
  OpenProblem problem(linked.esPath);
  ResultsDocument doc;
  doc.autoDelete = false;
  try {
    doc.Open(problem.Doc());
    ADD_FAILURE() << "opened";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("The block label is not defined"), std::string::npos);
    // The phrase checked above has no capital B, so it cannot satisfy this search by itself.
    EXPECT_NE(std::string(e.what()).find("B"), std::string::npos);
  }
  ResultsDocument byPath;
  byPath.autoDelete = false;
  EXPECT_FALSE(byPath.OnOpenDocument(std::filesystem::absolute(linked.esPath)));
}

}  // namespace
