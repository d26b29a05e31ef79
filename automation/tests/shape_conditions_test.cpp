// The selection conditions of shape ranges on one small model: two squares side by side
// (blocks "A" and "B"), a free vertex inside A, and a half-circle arc standing alone.
//
//   (0,1)----(1,1)----(2,1) pin        (4,2)
//     |   A    |    B   |                  )   arc, centre (4,1), radius 1
//     |  (.5,.5)|       |                  )
//   (0,0)----(1,0)----(2,0)            (4,0)
//        ground    ground

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "automation/shapes/conditions.h"
#include "model/document/edit_operations.h"
#include "model/document/selection_state.h"
#include "model/edit/delete_selection.h"
#include "model/edit/insert.h"
#include "model/edit/labels_ops.h"
#include "model/edit/selection_ops.h"
#include "model/services/model_builder.h"

namespace {

using namespace Autoplex;
using namespace ModelSpace;

std::string Num(float v) {
  std::ostringstream s;
  s << std::round(v * 100) / 100;
  return s.str();
}

std::string Describe(const CoShape& shape) {
  if (!shape.IsAttached()) return "detached";
  if (maNode* n = shape.GetVertexRecord()) return "V " + Num(n->x) + "," + Num(n->y);
  if (maEdge* e = shape.GetEdgeRecord()) {
    maEdge r;
    e->ResolvedCopy(r);
    std::string a = Num(r.FirstNode()->x) + "," + Num(r.FirstNode()->y);
    std::string b = Num(r.SecondNode()->x) + "," + Num(r.SecondNode()->y);
    if (b < a) std::swap(a, b);
    return "E " + a + "-" + b + (r.IsArc() ? " arc" : "");
  }
  const std::string name = shape.GetLabelName();
  return "B " + (name.empty() ? std::string("?") : name);
}

std::vector<std::string> Members(const CoShapePool& content, bool sorted = true) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < content.Size(); ++i) out.push_back(Describe(content.At(i)));
  if (sorted) std::sort(out.begin(), out.end());
  return out;
}

class ShapeConditions : public ::testing::Test {
protected:
  ShapeConditions() {
    builder.AddRectangle(0, 0, 1, 1, 0.2f);
    builder.AddRectangle(1, 0, 2, 1, 0.2f);
    builder.AddEdge({4, 0}, {4, 2}, std::numbers::pi, 0.2f);
    EXPECT_EQ(builder.LabelAreaAt({0.5f, 0.25f}, "A"), "");
    EXPECT_EQ(builder.LabelAreaAt({1.5f, 0.5f}, "B"), "");
    EXPECT_EQ(builder.LabelEdges([](auto p, auto q) { return p.y == 0 && q.y == 0; }, "ground"), "");
    EXPECT_EQ(builder.LabelNodeAt({2, 1}, "pin"), "");
    CModelDocImpl& m = Model();
    m.DoOperation(std::make_unique<AddNodeOperation>(), AutomationContext());
    V2D<float> inside{0.5f, 0.5f};
    free = ModelInsertion(m).AddNode(inside, AutomationContext());
    m.EndOperation();
  }

  CModelDocImpl& Model() { return builder.Document(); }

  /// A root range's content under a chain of conditions, each applied to the last content.
  ContentPtr Evaluate(std::vector<ConditionPtr> chain) {
    ContentPtr content;
    for (ConditionPtr& c : chain) {
      c->SetModel(&Model());
      content = c->Apply(std::move(content));
    }
    return content;
  }

  maNode* NodeAt(float x, float y) {
    CMaNodePool::Cursor c;
    for (maNode* n = c.First(Model().GetNodePool()); n; n = c.Next())
      if (n->x == x && n->y == y && !(n->flags & kFlagHidden)) return n;
    return nullptr;
  }
  maArea* BlockLabelled(const std::string& name) {
    const int label = FindLabel(Model(), name);
    CMaAreaPool::Cursor c;
    for (maArea* a = c.First(Model().GetAreaPool()); a; a = c.Next())
      if (IsAnnouncedArea(a) && a->label == label) return a;
    return nullptr;
  }

  ModelBuilder builder;
  maNode* free = nullptr;
};

using Strings = std::vector<std::string>;

template <class... C>
std::vector<ConditionPtr> Chain(C&&... c) {
  std::vector<ConditionPtr> v;
  (v.push_back(std::forward<C>(c)), ...);
  return v;
}

TEST_F(ShapeConditions, EachConditionSelectsItsShapes) {
  const Strings squareA = {"B A",   "E 0,0-0,1", "E 0,0-1,0", "E 0,1-1,1", "E 1,0-1,1",
                           "V 0,0", "V 0,1",     "V 0.5,0.5", "V 1,0",     "V 1,1"};
  struct Case {
    const char* what;
    std::function<std::vector<ConditionPtr>()> chain;
    Strings expected;
  };
  const std::vector<Case> cases = {
      {"vertices", [] { return Chain(MakeTypeCondition(1)); },
       {"V 0,0", "V 0,1", "V 0.5,0.5", "V 1,0", "V 1,1", "V 2,0", "V 2,1", "V 4,0", "V 4,2"}},
      {"blocks", [] { return Chain(MakeTypeCondition(3)); }, {"B A", "B B"}},
      {"rectangle", [] { return Chain(MakeInRectangleCondition(0, 0, 1, 1)); }, squareA},
      {"rectangle, corners swapped", [] { return Chain(MakeInRectangleCondition(1, 1, 0, 0)); }, squareA},
      {"circle of radius 0 at a vertex", [] { return Chain(MakeInCircleCondition(0, 0, 0)); }, {"V 0,0"}},
      {"negative radius as its absolute value; an edge half inside is out",
       [] { return Chain(MakeInCircleCondition(0, 0, -0.6)); }, {"V 0,0"}},
      {"arc bulging out of the circle", [] { return Chain(MakeInCircleCondition(3.8, 1, 1.1)); }, {"V 4,0", "V 4,2"}},
      {"arc inside the circle", [] { return Chain(MakeInCircleCondition(3.8, 1, 1.3)); },
       {"E 4,0-4,2 arc", "V 4,0", "V 4,2"}},
      {"nearest of all kinds", [] { return Chain(MakeTypeCondition(0), MakeNearestCondition(0.1, 0.3)); },
       {"B A", "E 0,0-0,1", "V 0,0"}},
      {"nearest of edges only",
       [] { return Chain(MakeTypeCondition(2), MakeNearestCondition(1.6, 0.9)); }, {"E 1,1-2,1"}},
      {"labelled block only (empty vertex name)",
       [this] { return Chain(MakeLabeledCondition(&Model(), "", "", "A")); }, {"B A"}},
      {"labelled vertices and edges",
       [this] { return Chain(MakeLabeledCondition(&Model(), "pin", "ground", "")); },
       {"E 0,0-1,0", "E 1,0-2,0", "V 2,1"}},
      {"unknown label", [this] { return Chain(MakeLabeledCondition(&Model(), "", "", "nobody")); }, {}},
      // The shared edge runs up from (1,0): A on its left, B on its right; outside is no block.
      {"left of A's edges", [] { return Chain(MakeInRectangleCondition(0, 0, 1, 1), MakeTypeCondition(2), MakeSideCondition(true)); },
       {"B A"}},
      {"right of A's edges", [] { return Chain(MakeInRectangleCondition(0, 0, 1, 1), MakeTypeCondition(2), MakeSideCondition(false)); },
       {"B B"}},
      {"left of B's edges", [] { return Chain(MakeInRectangleCondition(1, 0, 2, 1), MakeTypeCondition(2), MakeSideCondition(true)); },
       {"B A", "B B"}},
      {"right of B's edges", [] { return Chain(MakeInRectangleCondition(1, 0, 2, 1), MakeTypeCondition(2), MakeSideCondition(false)); },
       {"B B"}},
      {"outline of both blocks",
       [] { return Chain(MakeTypeCondition(3), MakeBoundaryCondition(nullptr, 0, nullptr)); },
       {"E 0,0-0,1", "E 0,0-1,0", "E 0,1-1,1", "E 1,0-2,0", "E 1,1-2,1", "E 2,0-2,1"}},
      {"inside both blocks", [] { return Chain(MakeTypeCondition(3), MakeBoundaryCondition(nullptr, 1, nullptr)); },
       {"E 1,0-1,1", "V 0.5,0.5"}},
      {"outline and inside", [] { return Chain(MakeTypeCondition(3), MakeBoundaryCondition(nullptr, 2, nullptr)); },
       {"E 0,0-0,1", "E 0,0-1,0", "E 0,1-1,1", "E 1,0-1,1", "E 1,0-2,0", "E 1,1-2,1", "E 2,0-2,1",
        "V 0.5,0.5"}},
      {"mode 3 as mode 0", [] { return Chain(MakeTypeCondition(3), MakeBoundaryCondition(nullptr, 3, nullptr)); },
       {"E 0,0-0,1", "E 0,0-1,0", "E 0,1-1,1", "E 1,0-2,0", "E 1,1-2,1", "E 2,0-2,1"}},
      {"boundary of one block",
       [this] { return Chain(MakeBoundaryCondition(&Model(), 0, BlockLabelled("A"))); },
       {"E 0,0-0,1", "E 0,0-1,0", "E 0,1-1,1", "E 1,0-1,1"}},
      {"inside one block", [this] { return Chain(MakeBoundaryCondition(&Model(), 1, BlockLabelled("A"))); },
       {"V 0.5,0.5"}},
      {"edges at a vertex where three meet",
       [this] { return Chain(MakeEdgesCondition(&Model(), NodeAt(1, 0))); },
       {"E 0,0-1,0", "E 1,0-1,1", "E 1,0-2,0"}},
      {"edges of a range ending at a vertex",
       [this] { return Chain(MakeLabeledCondition(&Model(), "", "ground", ""), MakeEdgesCondition(&Model(), NodeAt(2, 0))); },
       {"E 1,0-2,0"}},
      {"edges along a line", [] { return Chain(MakeLineCondition(0, 0, 2, 0, 0)); }, {"E 0,0-1,0", "E 1,0-2,0"}},
      {"edges along an arc", [] { return Chain(MakeLineCondition(4, 0, 4, 2, std::numbers::pi)); },
       {"E 4,0-4,2 arc"}},
  };
  for (const Case& c : cases) {
    ContentPtr content = Evaluate(c.chain());
    EXPECT_EQ(Members(*content), c.expected) << c.what;
  }
}

}  // namespace
