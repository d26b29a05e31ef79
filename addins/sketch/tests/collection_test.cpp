// The sketches of a CAD document with their paths, and the selection tree built from them in
// the map's order.

#include <gtest/gtest.h>

#include <algorithm>

#include "addins/sketch/engine/collection.h"
#include "addins/sketch/testing/fake_cad.h"

namespace sketchport {
namespace {

// Each call makes a distinct object, which matters because the map tells sketches apart by object
// and not by name.
std::shared_ptr<fake::Sketch> NewSketch(bool offered = true) {
  auto s = std::make_shared<fake::Sketch>();
  s->offered = offered;
  return s;
}

// A feature without a sketch of its own, which adds a path level for what lies below it.
std::shared_ptr<fake::Feature> Group(const std::string& name, std::vector<std::shared_ptr<fake::Feature>> subs) {
  auto f = std::make_shared<fake::Feature>();
  f->name = name;
  f->subs = std::move(subs);
  return f;
}

// The tree as indented lines; "*" marks an item that carries a sketch.
void Lines(const SketchTreeItem& item, int depth, std::vector<std::string>& out) {
  // Two spaces for each level, so a sketch inside a top-level group reads "    S *".
  out.push_back(std::string(static_cast<std::size_t>(2 * depth), ' ') + item.text + (item.sketch ? " *" : ""));
  // A parent comes before its children and the children keep their order, so comparing the lines
  // also checks the order of the tree.
  for (const SketchTreeItem& c : item.children) Lines(c, depth + 1, out);
}
std::vector<std::string> Lines(const SketchTreeItem& root) {
  std::vector<std::string> out;
  Lines(root, 0, out);
  return out;
}

// Covers a sketch at the top, in a group and two groups deep, one that is not offered, and one
// with the separator in its name.
TEST(SketchCollection, PartsGiveFeaturePathsAndHiddenSketchesStayOut) {
  fake::Document part;
  auto top = NewSketch(), underF = NewSketch(), deep = NewSketch(), hidden = NewSketch(false), barred = NewSketch();
  part.first = fake::Chain({fake::SketchFeature("Sketch1", top), Group("F", {fake::SketchFeature("Sketch2", underF)}),
                            Group("Extrude", {Group("Cut", {fake::SketchFeature("Deep", deep)})}),
                            fake::SketchFeature("Hidden", hidden), fake::SketchFeature("A|B", barred)});
  SketchMap map;
  CollectSketches(map, &part, {});
  // Five sketches go in and the one not offered is left out.
  EXPECT_EQ(map.Size(), 4u);
  EXPECT_EQ(map.PathOf(top.get()), "|Sketch1");
  EXPECT_EQ(map.PathOf(underF.get()), "|F|Sketch2");
  EXPECT_EQ(map.PathOf(deep.get()), "|Extrude|Cut|Deep");
  // An empty text is the answer for a sketch the map does not hold; real paths begin with a bar.
  EXPECT_EQ(map.PathOf(hidden.get()), "");
  // The bar in the name is not escaped, so this path looks the same as that of a sketch B below a
  // feature A.
  EXPECT_EQ(map.PathOf(barred.get()), "|A|B");

  // Only F's own sketch: caption, F, the sketch; only the leaf carries it.
  fake::Document single;
  // The same sketch object may stand in a second document, as each map keeps its own path for it.
  single.first = Group("F", {fake::SketchFeature("S", underF)});
  SketchMap one;
  CollectSketches(one, &single, {});
  EXPECT_EQ(Lines(BuildSketchTree(one, "Part1")), (std::vector<std::string>{"Part1", "  F", "    S *"}));
}

// The assembly holds Sub-1, whose document is again an assembly holding Bolt-1, whose document is
// a part with the sketch Sk.
TEST(SketchCollection, AssembliesAddOneLevelPerComponent) {
  auto leafDoc = std::make_shared<fake::Document>();
  auto inner = NewSketch();
  leafDoc->first = fake::SketchFeature("Sk", inner);
  auto subAssembly = std::make_shared<fake::Document>();
  auto bolt = std::make_shared<fake::Component>();
  bolt->name = "Bolt-1";
  bolt->document = leafDoc;
  auto subRoot = std::make_shared<fake::Component>();
  // A root component only holds the children; it has no name here and adds no level to the path.
  subRoot->children = std::vector<std::shared_ptr<cad::Component>>{bolt};
  subAssembly->root = subRoot;
  auto top = std::make_shared<fake::Component>();
  auto sub = std::make_shared<fake::Component>();
  sub->name = "Sub-1";
  sub->document = subAssembly;
  // The null entry checks that a gap in the list is passed over and the components after it are
  // still collected.
  top->children = std::vector<std::shared_ptr<cad::Component>>{nullptr, sub};
  fake::Document assembly;
  auto own = NewSketch();
  assembly.first = fake::SketchFeature("Layout", own);
  assembly.root = top;
  SketchMap map;
  CollectSketches(map, &assembly, {});
  EXPECT_EQ(map.PathOf(own.get()), "|Layout");
  // One level for each named component, then the feature: Sub-1, Bolt-1, Sk.
  EXPECT_EQ(map.PathOf(inner.get()), "|Sub-1|Bolt-1|Sk");
  // A component without a document ends the collection with an error.
  auto orphan = std::make_shared<fake::Component>();
  orphan->name = "Lost";
  // The assembly shares this root, so replacing its children changes the document that is
  // collected next.
  top->children = std::vector<std::shared_ptr<cad::Component>>{orphan};
  SketchMap broken;
  // Uses a map of its own, so the checks above do not mix with a collection that ended halfway.
  EXPECT_THROW(CollectSketches(broken, &assembly, {}), cad::CadError);
}

// Two features share the name Sketch1 but have different sketches, so four sketches give only
// three different paths.
TEST(SketchCollection, TheTreeFollowsTheMapOrderAndEqualPathsGetOneItem) {
  fake::Document part;
  std::vector<std::shared_ptr<fake::Sketch>> sketches;
  std::vector<std::shared_ptr<fake::Feature>> features;
  const char* names[] = {"Sketch1", "F", "Sketch1", "G"};
  for (const char* name : names) {
    sketches.push_back(NewSketch());
    // A one-letter name becomes a group with its sketch inside: F gives the path "|F|InF". Longer
    // names carry the sketch themselves.
    features.push_back(std::string(name).size() == 1 ? Group(name, {fake::SketchFeature("In" + std::string(name), sketches.back())})
                                                     : fake::SketchFeature(name, sketches.back()));
  }
  part.first = fake::Chain(features);
  SketchMap map;
  CollectSketches(map, &part, {});
  // Counted by object: the two sketches with the path "|Sketch1" are both kept.
  ASSERT_EQ(map.Size(), 4u);

  // The expected tree: entries sorted by the sketch object's address.
  std::vector<std::pair<const cad::Sketch*, std::string>> byAddress;
  for (const auto& s : sketches) byAddress.emplace_back(s.get(), map.PathOf(s.get()));
  // std::less gives a total order even for pointers to unrelated objects, which the plain operator
  // does not promise.
  std::sort(byAddress.begin(), byAddress.end(), [](const auto& a, const auto& b) { return std::less<>()(a.first, b.first); });
  std::vector<std::string> expected{"Doc"};
  std::vector<std::string> seen;
  const cad::Sketch* firstOfSketch1 = nullptr;
  for (const auto& [sketch, path] : byAddress) {
    // A later sketch with a path already seen adds no line; the first in address order has taken
    // the item.
    if (std::find(seen.begin(), seen.end(), path) != seen.end()) continue;
    seen.push_back(path);
    if (path == "|Sketch1") {
      expected.push_back("  Sketch1 *");
      firstOfSketch1 = sketch;
    } else {
      // From "|F|InF" the character at position 1 is the group's letter, which also ends the name
      // of the sketch inside it.
      expected.push_back("  " + path.substr(1, 1));
      expected.push_back("    In" + path.substr(1, 1) + " *");
    }
  }
  const SketchTreeItem root = BuildSketchTree(map, "Doc");
  EXPECT_EQ(Lines(root), expected);
  // The leaf of the shared path carries the first sketch in map order.
  for (const SketchTreeItem& item : root.children) {
    if (item.text == "Sketch1") {
      EXPECT_EQ(item.sketch, firstOfSketch1);
    }
  }
}

}  // namespace
}  // namespace sketchport
