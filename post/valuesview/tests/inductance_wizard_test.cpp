// The inductance wizard's pages on a solved pair of round conductors (go and return, 100 A):
// flux linkage of two groups and by field energy, the doubling entry's rule, the refusal of a
// zero current, and the items it records.
#include <gtest/gtest.h>

#include <cmath>

#include "data/kinds/item_codes.h"
#include "data/records/label_records.h"
#include "post/generaldoc/tests/solved_problem.h"
#include "post/valuesview/wizards.h"

namespace {

using namespace solver_testing;
using namespace kv::post;
using namespace kv::post::valuesview;
using post_test::SolvedProblem;
using Tree = InductanceWizard::Tree;

// Two round conductors of radius a, centred at x = s and x = -s inside a circle of radius R, with
// opposite currents of 100. The constructor also solves the problem, so a test only has to keep
// the object alive while it uses the document. `solved` is built from `c` and declared after it,
// hence destroyed first.
struct Pair {
  static constexpr double a = 0.01, R = 0.3, s = 0.03;
  SolverCase c{"pair-values-wizard", 1};
  std::unique_ptr<SolvedProblem> solved;
  Pair() {
    const float h = 0.004f;
    c.model.Circle(s, 0, a, h);
    c.model.Circle(-s, 0, a, h);
    c.model.Circle(0, 0, R, 15 * h);
    c.model.LabelArea({s, 0}, "Go");
    c.model.LabelArea({-s, 0}, "Return");
    // Half of R is 0.15, well outside the conductors, which reach only to 0.03 + 0.01 = 0.04 from
    // the centre.
    c.model.LabelArea({0, 0.5 * R}, "Air");
    // Picks the outer circle by the distance of an edge's first end point from the origin; the
    // conductors' edges lie far below R.
    c.model.LabelEdges([](Point p, Point) { return std::fabs(std::hypot(p.x, p.y) - R) < 1e-6; }, "Far");
    for (auto [name, amps] : {std::pair{"Go", 100.0f}, std::pair{"Return", -100.0f}}) {
      LabelData& l = c.Block(name);
      LabelFile::Pair(l, ItemCode::kMaterial, StoredReluctivityPair(1));
      LabelFile::Floats(l, ItemCode::kConductorSource, {amps});
    }
    LabelFile::Pair(c.Block("Air"), ItemCode::kMaterial, StoredReluctivityPair(1));
    LabelFile::Floats(c.Edge("Far"), ItemCode::kEdgeFixed, {0, 0, 0});
    solved = std::make_unique<SolvedProblem>(c);
  }
};

// Keeps the order of the entries, so the comparisons below check the order as well as the names.
std::vector<std::string> Names(const std::vector<const values::ConductorEntry*>& list) {
  std::vector<std::string> n;
  for (const auto* e : list) n.push_back(e->name);
  return n;
}

TEST(InductanceWizard, ByFluxLinkageAndByEnergyGiveTheEnginesInductance) {
  Pair pair;
  ResultsDocument& doc = **pair.solved;
  const values::Contour none;
  const std::vector<values::ConductorEntry> list = values::BuildConductorList(doc);
  // These point into `list`, which therefore has to outlive every use of them. The doubling entry
  // is recognised by its label; its name is taken from the entry itself.
  const values::ConductorEntry *go = nullptr, *ret = nullptr, *doubling = nullptr;
  for (const auto& e : list) {
    if (e.name == "Go") go = &e;
    if (e.name == "Return") ret = &e;
    if (e.label == values::ConductorEntry::kDoubling) doubling = &e;
  }
  ASSERT_TRUE(go && ret && doubling);
  unsigned turns = 1;
  // The expected values come straight from the engine functions, so the test checks how the wizard
  // feeds and combines them, not the physics.
  const double psi = values::FluxLinkage(values::SumGroupFlux(doc, none, {go}, turns),
                                         values::SumGroupFlux(doc, none, {ret}, turns), 1);
  const double byFlux = values::InductanceByFlux(psi, 100);
  const double byEnergy = values::InductanceByEnergy(values::ModelFieldEnergy(doc, 13), 100);

  ValuesTree tree;
  InductanceChapter chapter(tree);
  chapter.CreateRoot();
  {
    InductanceWizard w(doc, none, &chapter);
    w.Start();
    EXPECT_EQ(w.Buttons(), WizardButtons::kNext);
    ASSERT_TRUE(w.Next());
    EXPECT_EQ(w.Page(w.CurrentIndex()).templateId, InductanceWizard::kFlux);
    // No contour: the list offers the block labels and the doubling entry.
    EXPECT_EQ(Names(w.FluxTree(Tree::List)), (std::vector<std::string>{"Air", doubling->name, "Go", "Return"}));
    w.Move(Tree::List, Tree::A, {"Go"});
    w.Move(Tree::List, Tree::B, {"Return"});
    EXPECT_NEAR(w.fluxPage.value, psi, 1e-6 * psi);
    // The doubling entry stays alone in its group.
    w.Move(Tree::List, Tree::B, {doubling->name});
    EXPECT_EQ(Names(w.FluxTree(Tree::B)), (std::vector<std::string>{doubling->name}));
    // The doubling entry has pushed "Return" out of group B, and the linkage is now twice the
    // magnitude of group A's flux.
    EXPECT_NEAR(w.fluxPage.value, 2 * std::fabs(values::SumGroupFlux(doc, none, {go}, turns)), 1e-6 * psi);
    // The doubling entry has to leave before "Return" can stand in the group again; the inductance
    // checked further down needs the original pair.
    w.Move(Tree::B, Tree::List, {doubling->name});
    w.Move(Tree::List, Tree::B, {"Return"});
    ASSERT_TRUE(w.Next());
    EXPECT_EQ(w.Page(w.CurrentIndex()).templateId, InductanceWizard::kCurrent);
    EXPECT_FALSE(w.Next());  // no current selected: refused
    EXPECT_EQ(w.FailureMessage(), InductanceWizard::kZeroCurrent);
    EXPECT_FALSE(w.SetCurrentTurns(0));
    w.SelectCurrents({"Go"});
    EXPECT_FLOAT_EQ(w.currentPage.value, 100);
    w.SetCurrentTurns(10);
    // The selected current is divided by the turns: 100 / 10 = 10. One turn is set again
    // afterwards because byFlux was computed with 100.
    EXPECT_FLOAT_EQ(w.currentPage.value, 10);
    w.SetCurrentTurns(1);
    ASSERT_TRUE(w.Next());
    EXPECT_NEAR(w.completePage.value, byFlux, 1e-5 * byFlux);
    ASSERT_TRUE(w.Back());
    EXPECT_EQ(w.Page(w.CurrentIndex()).templateId, InductanceWizard::kCurrent);
  }
  // The flux results 3001 to 3003 hang below group 35462, which itself hangs below 35452.
  for (auto [id, parent] : {std::pair{35462, 35452}, {3001, 35462}, {3002, 35462}, {3003, 35462}})
    EXPECT_EQ(chapter.FindItem(id)->parent->id, parent) << id;
  // The chapter keeps the group by name, which lets a later wizard on the same chapter restore it.
  EXPECT_EQ(chapter.groupA, (std::vector<std::string>{"Go"}));

  // The energy method, started from its group item; the current page restores its selection.
  {
    InductanceWizard w(doc, none, &chapter);
    w.Start();
    w.ChooseEnergyMethod(true);
    ASSERT_TRUE(w.Next());
    EXPECT_EQ(w.Page(w.CurrentIndex()).templateId, InductanceWizard::kEnergy);
    w.ComputeEnergy();
    ASSERT_TRUE(w.Next());
    w.SelectCurrents({"Go"});
    ASSERT_TRUE(w.Next());
    EXPECT_NEAR(w.completePage.value, byEnergy, 1e-5 * byEnergy);
    ASSERT_TRUE(w.Back());
    // Two steps back from the last page pass the current page and reach the energy page, not the
    // flux page.
    ASSERT_TRUE(w.Back());
    EXPECT_EQ(w.Page(w.CurrentIndex()).templateId, InductanceWizard::kEnergy);
  }
  for (int id : {35461, 3005, 3006, 3007}) EXPECT_EQ(chapter.FindItem(id)->parent->id, id == 35461 ? 35452 : 35461) << id;
  InductanceWizard again(doc, none, &chapter);
  // A new wizard started on a recorded item takes its method and value from the chapter: 3007
  // opens the last page, index 4, with the energy method.
  again.Start(3007);
  EXPECT_TRUE(again.EnergyMethod());
  EXPECT_EQ(again.CurrentIndex(), 4u);
  EXPECT_NEAR(again.completePage.value, byEnergy, 1e-5 * byEnergy);
  // Starting the same wizard on a flux item switches the method back, and the linkage again equals
  // psi.
  again.Start(3001);
  EXPECT_FALSE(again.EnergyMethod());
  EXPECT_EQ(Names(again.FluxTree(Tree::A)), (std::vector<std::string>{"Go"}));  // restored groups
  EXPECT_NEAR(again.fluxPage.value, psi, 1e-6 * psi);
}

}  // namespace
