#pragma once
// A 2D document with its outer area, edits run as operations in the automation context, and
// a full text dump of the records (links written as ordinals) to compare models.

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/edit/insert.h"
#include "model/edit/topology.h"
#include "model/records/walks.h"
#include "model/tests/document_fixture.h"

namespace model_test {

class TopologyTest : public DocumentTest {
protected:
  TopologyTest() {
    outer = doc->GetAreaPool().Alloc();
    outer->label = -1;
  }

  ModelSpace::ModelInsertion Insertion() { return ModelSpace::ModelInsertion(*doc); }
  ModelSpace::ModelTopology Topology() { return ModelSpace::ModelTopology(*doc); }

  double Tol() const { return doc->StoredTolerance(); }

  /// A node at p (metres), found or added, in an operation of its own.
  ModelSpace::maNode* Node(float x, float y) {
    ModelSpace::maNode* n = nullptr;
    Run(1, [&] { n = Insertion().FindOrAddNode({x, y}, Tol(), ModelSpace::AutomationContext()); });
    return n;
  }
  /// An edge between two points (metres), nodes found or added, in one operation.
  void Edge(float x1, float y1, float x2, float y2, double angle = 0) {
    Run(2, [&] {
      auto ins = Insertion();
      const auto& c = ModelSpace::AutomationContext();
      ModelSpace::maNode* a = ins.FindOrAddNode({x1, y1}, Tol(), c);
      ModelSpace::maNode* b = ins.FindOrAddNode({x2, y2}, Tol(), c);
      ins.InsertEdge(a, b, angle, Tol());
    });
  }

  template <class T, class Pool>
  static int Count(Pool& pool, bool (*keep)(const T*) = nullptr) {
    int n = 0;
    typename Pool::Cursor c;
    for (T* r = c.First(pool); r; r = c.Next())
      if (!keep || keep(r)) ++n;
    return n;
  }
  int Nodes() { return Count<ModelSpace::maNode>(doc->GetNodePool()); }
  int Edges() { return Count<ModelSpace::maEdge>(doc->GetEdgePool()); }
  /// Outer loops with a boundary (the model's bounded areas).
  int BoundedAreas() {
    return Count<ModelSpace::maArea>(doc->GetAreaPool(), [](const ModelSpace::maArea* a) {
      return a->container == nullptr && a->start != nullptr;
    });
  }
  ModelSpace::maNode* NodeAt(float x, float y) { return Insertion().FindNode({x, y}, Tol()); }
  /// The edge joining the nodes at the two points, either way round; null when there is none.
  ModelSpace::maEdge* EdgeBetween(float x1, float y1, float x2, float y2) {
    using namespace ModelSpace;
    maNode* a = NodeAt(x1, y1);
    maNode* b = NodeAt(x2, y2);
    if (!a || !b) return nullptr;
    CMaEdgePool::Cursor c;
    for (maEdge* e = c.First(doc->GetEdgePool()); e; e = c.Next())
      if ((e->FirstNode() == a && e->SecondNode() == b) || (e->FirstNode() == b && e->SecondNode() == a)) return e;
    return nullptr;
  }

  /// Area numbers that do not depend on which pool slots the areas took: areas numbered in
  /// the order they are first met — the point areas of the nodes, then the areas of the edges'
  /// tips, both in pool order, then the containers and list neighbours of the areas met, then
  /// any area not yet met in pool order.
  std::unordered_map<const ModelSpace::maArea*, int> CanonicalAreaNumbers() {
    using namespace ModelSpace;
    std::unordered_map<const maArea*, int> number;
    std::vector<const maArea*> order;
    auto meet = [&](const maArea* a) {
      if (a && number.emplace(a, static_cast<int>(order.size())).second) order.push_back(a);
    };
    CMaNodePool::Cursor nc;
    for (maNode* n = nc.First(doc->GetNodePool()); n; n = nc.Next())
      if (n->flags & kNodeIsolated) meet(n->PointArea());
    CMaEdgePool::Cursor ec;
    for (maEdge* e = ec.First(doc->GetEdgePool()); e; e = ec.Next())
      for (const maTip& t : e->tips) meet(t.area);
    auto spread = [&](std::size_t from) {
      for (std::size_t i = from; i < order.size(); ++i) {
        meet(order[i]->container);
        meet(order[i]->prev);
        meet(order[i]->next);
      }
    };
    spread(0);
    CMaAreaPool::Cursor ac;
    for (maArea* a = ac.First(doc->GetAreaPool()); a; a = ac.Next()) {
      const std::size_t from = order.size();
      meet(a);
      spread(from);
    }
    return number;
  }

  /// Every live record with its fields and links (as ordinals), in pool order. With area
  /// numbers given, areas are written by those numbers and in their order.
  std::string Dump(const std::unordered_map<const ModelSpace::maArea*, int>* areaNumbers = nullptr) {
    using namespace ModelSpace;
    std::ostringstream out;
    auto& np = doc->GetNodePool();
    auto& ep = doc->GetEdgePool();
    auto& ap = doc->GetAreaPool();
    auto tip = [&](const void* t) { return ep.TipIndexOf(static_cast<const maTip*>(t)); };
    auto area = [&](const maArea* a) {
      if (!a) return -1;
      return areaNumbers ? areaNumbers->at(a) : static_cast<int>(ap.IndexOf(a));
    };
    auto node = [&](const maNode* n) { return n ? np.IndexOf(n) : -1; };
    CMaNodePool::Cursor nc;
    for (maNode* n = nc.First(np); n; n = nc.Next()) {
      out << "N" << np.IndexOf(n) << " f" << n->flags << " " << n->x << "," << n->y << " s" << n->spacing << " l"
          << n->label << " first ";
      if (n->flags & kNodeIsolated) out << "a" << area(n->PointArea());
      else out << "t" << tip(n->first);
      out << "\n";
    }
    CMaEdgePool::Cursor ec;
    for (maEdge* e = ec.First(ep); e; e = ec.Next()) {
      out << "E" << ep.IndexOf(e) << " f" << e->flags << " r" << e->radius << " c" << e->cx << "," << e->cy << " n"
          << e->innerCount << " l" << e->label << " q" << e->innerQueue.size();
      for (const maTip& t : e->tips) out << " [" << tip(t.next) << " " << node(t.node) << " " << area(t.area) << "]";
      out << "\n";
    }
    std::vector<std::pair<int, std::string>> areas;
    CMaAreaPool::Cursor ac;
    for (maArea* a = ac.First(ap); a; a = ac.Next()) {
      std::ostringstream line;
      line << "A" << area(a) << " f" << a->flags << " l" << a->label << " c" << area(a->container) << " p"
           << area(a->prev) << " n" << area(a->next) << " s";
      if (a->flags & kAreaPoint) line << "n" << node(a->PointNode());
      else line << "t" << tip(a->start);
      line << "\n";
      areas.emplace_back(area(a), line.str());
    }
    if (areaNumbers) std::sort(areas.begin(), areas.end());
    for (const auto& [n, line] : areas) out << line;
    const RectF r = doc->GetModelRect();
    out << "R " << r.left << " " << r.top << " " << r.right << " " << r.bottom << "\n";
    return out.str();
  }

  /// Angles (radians, [0, 2 pi)) of the tips of a node's ring in ring order.
  static std::vector<double> RingAngles(ModelSpace::maNode* n) {
    std::vector<double> angles;
    ModelSpace::ForEachRingTip(n->FirstTip(), [&](ModelSpace::maTip* t) {
      const auto [dx, dy] = ModelSpace::UnitDirection(*t);
      double a = std::atan2(dy, dx);
      if (a < 0) a += 2 * 3.14159265358979323846;
      angles.push_back(a);
      return true;
    });
    return angles;
  }
  /// Whether the ring turns clockwise: angles fall, with one wrap at most.
  static bool Clockwise(const std::vector<double>& a) {
    int rises = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (a[(i + 1) % a.size()] > a[i]) ++rises;
    return rises <= 1;
  }

  ModelSpace::maArea* outer = nullptr;
};

}  // namespace model_test
