#pragma once
// A 2D model built by edge insertion, with helpers that store and read height levels and a
// dump of every record and every object's stored level text, to compare models.

#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/attributes/level_table.h"
#include "model/tests/topology_fixture.h"

namespace model_test {

struct LevelSpec {
  double height;
  const char* levelText;
  const char* layerText;
  double spacing;
};

class LevelTest : public TopologyTest {
protected:
  static ModelSpace::LevelTable Table(const std::vector<LevelSpec>& levels) {
    ModelSpace::LevelTable t;
    for (const LevelSpec& l : levels) {
      ModelSpace::LevelEntry e = ModelSpace::NewLevelEntry(l.height);
      e.levelText = l.levelText;
      e.layerText = l.layerText;
      e.spacing = l.spacing;
      t.insert(e);
    }
    return t;
  }
  /// Stores the levels as the entity's own text, in an operation of its own.
  void SetLevels(ModelSpace::AttributableEntity* e, const std::vector<LevelSpec>& levels) {
    Run(3, [&] { doc->WriteLevelText(e, ModelSpace::FormatLevelTable(Table(levels))); });
  }
  /// The entity's own table as stored.
  ModelSpace::LevelTable Own(const ModelSpace::AttributableEntity* e) {
    return ModelSpace::ParseLevelTable(doc->ReadLevelText(e));
  }
  static std::vector<double> Heights(const ModelSpace::LevelTable& t) {
    std::vector<double> h;
    for (const auto& e : t) h.push_back(e.height);
    return h;
  }
  static std::vector<std::string> Layers(const ModelSpace::LevelTable& t) {
    std::vector<std::string> l;
    for (const auto& e : t) l.push_back(e.layerText);
    return l;
  }

  /// The bounded area whose inside holds the point.
  ModelSpace::maArea* RegionAt(float x, float y) {
    ModelSpace::CMaAreaPool::Cursor c;
    for (ModelSpace::maArea* a = c.First(doc->GetAreaPool()); a; a = c.Next())
      if (!a->container && a->start && !a->IsPoint() && a->Contains({x, y}) == 2) return a;
    return nullptr;
  }
  void Square(float x0, float y0, float x1, float y1) {
    Edge(x0, y0, x1, y0);
    Edge(x1, y0, x1, y1);
    Edge(x1, y1, x0, y1);
    Edge(x0, y1, x0, y0);
  }

  /// Dump of the records and of every stored level text. Canonical: areas numbered and
  /// ordered as CanonicalAreaNumbers gives them, so that models differing only in the pool
  /// slots of their areas dump alike.
  std::string FullDump(bool canonical = false) {
    using namespace ModelSpace;
    const auto numbers = canonical ? CanonicalAreaNumbers() : std::unordered_map<const maArea*, int>{};
    std::string out = Dump(canonical ? &numbers : nullptr);
    auto text = [&](const char* tag, int i, const AttributableEntity* e) {
      const std::u16string t = doc->ReadLevelText(e);
      return tag + std::to_string(i) + ":" + std::string(t.begin(), t.end()) + "|\n";
    };
    out += text("D", 0, doc->AsAttributableEntity());
    CMaNodePool::Cursor nc;
    for (maNode* n = nc.First(doc->GetNodePool()); n; n = nc.Next()) out += text("N", doc->GetNodePool().IndexOf(n), n);
    CMaEdgePool::Cursor ec;
    for (maEdge* e = ec.First(doc->GetEdgePool()); e; e = ec.Next()) out += text("E", doc->GetEdgePool().IndexOf(e), e);
    std::vector<std::pair<int, std::string>> areas;
    CMaAreaPool::Cursor ac;
    for (maArea* a = ac.First(doc->GetAreaPool()); a; a = ac.Next()) {
      const int i = canonical ? numbers.at(a) : static_cast<int>(doc->GetAreaPool().IndexOf(a));
      areas.emplace_back(i, text("A", i, a));
    }
    if (canonical) std::sort(areas.begin(), areas.end());
    for (const auto& [i, line] : areas) out += line;
    return out;
  }
};

}  // namespace model_test
