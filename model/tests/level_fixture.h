#pragma once
// A 2D model built by edge insertion, with helpers that store and read height levels and a
// dump of every record and every object's stored level text, to compare models.

#include <string>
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

  /// Dump of the records and of every stored level text.
  std::string FullDump() {
    using namespace ModelSpace;
    std::string out = Dump();
    auto add = [&](const char* tag, int i, const AttributableEntity* e) {
      const std::u16string t = doc->ReadLevelText(e);
      out += tag + std::to_string(i) + ":" + std::string(t.begin(), t.end()) + "|\n";
    };
    add("D", 0, doc->AsAttributableEntity());
    CMaNodePool::Cursor nc;
    for (maNode* n = nc.First(doc->GetNodePool()); n; n = nc.Next()) add("N", doc->GetNodePool().IndexOf(n), n);
    CMaEdgePool::Cursor ec;
    for (maEdge* e = ec.First(doc->GetEdgePool()); e; e = ec.Next()) add("E", doc->GetEdgePool().IndexOf(e), e);
    CMaAreaPool::Cursor ac;
    for (maArea* a = ac.First(doc->GetAreaPool()); a; a = ac.Next()) add("A", doc->GetAreaPool().IndexOf(a), a);
    return out;
  }
};

}  // namespace model_test
