#include "model/gui/sketch_model.h"

#include <cfloat>
#include <cmath>

#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>

#include "model/document/edit_operations.h"
#include "model/document/selection_state.h"
#include "model/edit/insert.h"
#include "model/edit/labels_ops.h"
#include "model/edit/selection_ops.h"
#include "model/gui/view2d.h"
#include "model/sketch/block_fill.h"
#include "platform/base/res/resource_module.h"

namespace kv::sketch2d {

using namespace ModelSpace;

vtkSmartPointer<vtkPolyData> PolylineData(const std::vector<V2D<float>>& points, bool asVertices) {
  auto data = vtkSmartPointer<vtkPolyData>::New();
  auto pts = vtkSmartPointer<vtkPoints>::New();
  pts->SetNumberOfPoints(static_cast<vtkIdType>(points.size()));
  for (std::size_t k = 0; k < points.size(); ++k) pts->SetPoint(static_cast<vtkIdType>(k), points[k].x, points[k].y, 0);
  auto cells = vtkSmartPointer<vtkCellArray>::New();
  if (!points.empty()) {
    cells->InsertNextCell(static_cast<vtkIdType>(points.size()));
    for (std::size_t k = 0; k < points.size(); ++k) cells->InsertCellPoint(static_cast<vtkIdType>(k));
  }
  data->SetPoints(pts);
  if (asVertices) data->SetVerts(cells);
  else data->SetLines(cells);
  return data;
}

namespace {

constexpr unsigned kSelectName = 32141;  // "Select"

vtkSmartPointer<vtkPolyData> PairsData(const PointsAndPairs& pp) {
  auto data = vtkSmartPointer<vtkPolyData>::New();
  auto pts = vtkSmartPointer<vtkPoints>::New();
  pts->SetNumberOfPoints(static_cast<vtkIdType>(pp.points.size()));
  for (std::size_t k = 0; k < pp.points.size(); ++k) pts->SetPoint(static_cast<vtkIdType>(k), pp.points[k].x, pp.points[k].y, 0);
  auto cells = vtkSmartPointer<vtkCellArray>::New();
  for (auto [a, b] : pp.pairs) {
    const vtkIdType ids[2] = {a, b};
    cells->InsertNextCell(2, ids);
  }
  data->SetPoints(pts);
  data->SetLines(cells);
  return data;
}

vtkSmartPointer<vtkPolyData> FillData(const sketch2d::BlockFill& fill) {
  auto data = vtkSmartPointer<vtkPolyData>::New();
  auto pts = vtkSmartPointer<vtkPoints>::New();
  pts->SetNumberOfPoints(static_cast<vtkIdType>(fill.points.size()));
  for (std::size_t k = 0; k < fill.points.size(); ++k) pts->SetPoint(static_cast<vtkIdType>(k), fill.points[k].x, fill.points[k].y, 0);
  auto cells = vtkSmartPointer<vtkCellArray>::New();
  for (const auto& t : fill.triangles) {
    const vtkIdType ids[3] = {t[0], t[1], t[2]};
    cells->InsertNextCell(3, ids);
  }
  data->SetPoints(pts);
  data->SetPolys(cells);
  return data;
}

/// One actor with its own mapper over poly data the entity replaces when its record changes.
struct Part {
  vtkSmartPointer<vtkActor> actor = vtkSmartPointer<vtkActor>::New();
  vtkSmartPointer<vtkPolyDataMapper> mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
  int layer = 0;
  Canvas* canvas = nullptr;
  void Attach(Canvas& c, int l) {
    canvas = &c;
    layer = l;
    actor->SetMapper(mapper);
    actor->PickableOff();
    c.addPart(actor, l);
  }
  void Set(vtkPolyData* data) { mapper->SetInputData(data); }
  void Style(int state) { actor->SetProperty(canvas->property(layer, state)); }
  ~Part() {
    if (canvas != nullptr) canvas->removePart(actor, layer);
  }
};

class VertexEntity : public SketchModel::Entity {
public:
  VertexEntity(SketchModel& m, const maNode* node) : Entity(m), node_(node) {
    Canvas& c = m.view();
    for (auto [actor, layer] : {std::pair{&point_, kLayerVertex}, std::pair{&spacing_, kLayerSpacing}}) {
      *actor = vtkSmartPointer<vtkActor>::New();
      (*actor)->SetMapper(c.mapper(layer));
      (*actor)->PickableOff();
      c.addPart(*actor, layer);
    }
    updateGeometry();
    updateDetail();
    setState(-1);
  }
  ~VertexEntity() override {
    Canvas& c = model_.view();
    c.removePart(point_, kLayerVertex);
    c.removePart(spacing_, kLayerSpacing);
  }
  void setState(int state) override {
    state_ = Resolve(state, node_->flags);
    point_->SetProperty(static_cast<Canvas&>(model_.view()).property(kLayerVertex, state_));
    spacing_->SetProperty(static_cast<Canvas&>(model_.view()).property(kLayerSpacing, state_));
  }
  void updateGeometry() override {
    point_->SetPosition(node_->x, node_->y, 0);
    spacing_->SetPosition(node_->x, node_->y, 0);
  }
  void updateDetail() override {
    const double s = node_->spacing > 0 ? node_->spacing : 0;
    spacing_->SetScale(s, s, 1);
    spacing_->SetVisibility((node_->flags & kNodeOwnSpacing) != 0 && s > 0);
  }

private:
  const maNode* node_;
  vtkSmartPointer<vtkActor> point_, spacing_;
};

class EdgeEntity : public SketchModel::Entity {
public:
  EdgeEntity(SketchModel& m, const maEdge* edge) : Entity(m), edge_(edge) {
    line_.Attach(m.view(), kLayerEdge);
    points_.Attach(m.view(), kLayerBreakingPoints);
    updateGeometry();
    updateDetail();
    setState(-1);
  }
  void setState(int state) override {
    state_ = Resolve(state, edge_->flags);
    line_.Style(state_);
    points_.Style(state_);
  }
  void updateGeometry() override { line_.Set(PolylineData(EdgePolyline(*edge_))); }
  void updateDetail() override {
    std::vector<V2D<float>> inner = edge_->MeshPoints();
    if (!inner.empty()) inner.pop_back();  // the end node is the vertex's
    points_.Set(PolylineData(inner, true));
  }

private:
  const maEdge* edge_;
  Part line_, points_;
};

class FaceEntity : public SketchModel::Entity {
public:
  FaceEntity(SketchModel& m, const maArea* block) : Entity(m), block_(block) {
    fill_.Attach(m.view(), kLayerFace);
    interior_.Attach(m.view(), kLayerInteriorMesh);
    boundary_.Attach(m.view(), kLayerBoundaryMesh);
    updateGeometry();
    updateDetail();
    setState(-1);
  }
  void setState(int state) override {
    state_ = Resolve(state, block_->flags);
    fill_.Style(state_);
    interior_.Style(state_);
    boundary_.Style(state_);
  }
  void updateGeometry() override { fill_.Set(FillData(TriangulateBlock(*block_))); }
  void updateDetail() override {
    interior_.Set(PairsData(block_->MeshEdges()));
    PointsAndPairs ring;
    if (block_->IsMeshed()) {
      // The mesh segments along the boundary: each visible boundary edge from its first node
      // through its mesh points.
      const maArea* first = block_->start != nullptr ? block_ : block_->next;
      const maArea* loop = first;
      int guard = 0;
      while (loop != nullptr && guard++ < 100000) {
        if (!loop->IsPoint() && loop->start != nullptr) {
          const maTip* tip = loop->StartTip();
          const maTip* t = tip;
          int steps = 0;
          do {
            const maEdge& e = *t->edge;
            if (ShowsEdge(e)) {
              std::vector<V2D<float>> pts{e.FirstNode()->Pos()};
              for (V2D<float> p : e.MeshPoints()) pts.push_back(p);
              const int base = static_cast<int>(ring.points.size());
              ring.points.insert(ring.points.end(), pts.begin(), pts.end());
              for (int k = 1; k < static_cast<int>(pts.size()); ++k) ring.pairs.emplace_back(base + k - 1, base + k);
            }
            t = t->LoopNext();
          } while (t != nullptr && t != tip && ++steps < 1 << 22);
        }
        loop = loop->next;
        if (loop == first || loop == block_) break;
      }
    }
    boundary_.Set(PairsData(ring));
  }

private:
  const maArea* block_;
  Part fill_, interior_, boundary_;
};

template <class Map, class Record>
SketchModel::Entity* Find(const Map& map, const Record* r) {
  auto it = map.find(r);
  return it == map.end() ? nullptr : it->second.get();
}

}  // namespace

int SketchModel::Entity::Resolve(int state, std::uint16_t flags) {
  const bool selected = (flags & kFlagSelected) != 0;
  if (state < 0) return selected ? 1 : 0;
  if (state == 2 && selected) return 1;
  return state;
}

SketchModel::SketchModel(View2d& view) : view_(view) {
  if (!view_.hasDocument()) return;
  CModelDocImpl& doc = view_.document();
  CMaNodePool::Cursor nc;
  for (maNode* n = nc.First(doc.GetNodePool()); n; n = nc.Next())
    if (ShowsNode(*n)) addVertex(n);
  CMaEdgePool::Cursor ec;
  for (maEdge* e = ec.First(doc.GetEdgePool()); e; e = ec.Next())
    if (ShowsEdge(*e)) addEdge(e);
  CMaAreaPool::Cursor ac;
  for (maArea* a = ac.First(doc.GetAreaPool()); a; a = ac.Next())
    if (ShowsBlock(*a)) addFace(a);
}

SketchModel::~SketchModel() {
  hovered_ = nullptr;
  faces_.clear();
  edges_.clear();
  vertices_.clear();
}

void SketchModel::synchronise() {
  if (!view_.hasDocument()) return;
  CModelDocImpl& doc = view_.document();
  std::map<const maNode*, std::unique_ptr<Entity>> vertices;
  std::map<const maEdge*, std::unique_ptr<Entity>> edges;
  std::map<const maArea*, std::unique_ptr<Entity>> faces;
  auto keep = [this](auto& from, auto& to, auto* record, auto make) {
    auto it = from.find(record);
    if (it != from.end()) {
      to.emplace(record, std::move(it->second));
      from.erase(it);
      Entity* e = to[record].get();
      e->updateGeometry();
      e->updateDetail();
      e->setState(e == hovered_ ? 2 : -1);
    } else {
      to.emplace(record, make());
    }
  };
  CMaNodePool::Cursor nc;
  for (maNode* n = nc.First(doc.GetNodePool()); n; n = nc.Next())
    if (ShowsNode(*n)) keep(vertices_, vertices, static_cast<const maNode*>(n), [&] { return std::unique_ptr<Entity>(new VertexEntity(*this, n)); });
  CMaEdgePool::Cursor ec;
  for (maEdge* e = ec.First(doc.GetEdgePool()); e; e = ec.Next())
    if (ShowsEdge(*e)) keep(edges_, edges, static_cast<const maEdge*>(e), [&] { return std::unique_ptr<Entity>(new EdgeEntity(*this, e)); });
  CMaAreaPool::Cursor ac;
  for (maArea* a = ac.First(doc.GetAreaPool()); a; a = ac.Next())
    if (ShowsBlock(*a)) keep(faces_, faces, static_cast<const maArea*>(a), [&] { return std::unique_ptr<Entity>(new FaceEntity(*this, a)); });
  // What is left in the old maps is gone from the model.
  for (auto* map : {&vertices_}) for (auto& [r, e] : *map) if (e.get() == hovered_) hovered_ = nullptr;
  for (auto& [r, e] : edges_) if (e.get() == hovered_) hovered_ = nullptr;
  for (auto& [r, e] : faces_) if (e.get() == hovered_) hovered_ = nullptr;
  faces_ = std::move(faces);
  edges_ = std::move(edges);
  vertices_ = std::move(vertices);
}

void SketchModel::addVertex(maNode* n) {
  if (!vertices_.count(n)) vertices_.emplace(n, std::make_unique<VertexEntity>(*this, n));
}
void SketchModel::addEdge(maEdge* e) {
  if (!edges_.count(e)) edges_.emplace(e, std::make_unique<EdgeEntity>(*this, e));
}
void SketchModel::addFace(maArea* a) {
  if (!faces_.count(a)) faces_.emplace(a, std::make_unique<FaceEntity>(*this, a));
}

template <class Map, class Record>
static void Remove(Map& map, const Record* r, SketchModel::Entity*& hovered) {
  auto it = map.find(r);
  if (it == map.end()) return;
  if (hovered == it->second.get()) hovered = nullptr;
  map.erase(it);
}

void SketchModel::removeVertex(maNode* n) { Remove(vertices_, static_cast<const maNode*>(n), hovered_); }
void SketchModel::removeEdge(maEdge* e) { Remove(edges_, static_cast<const maEdge*>(e), hovered_); }
void SketchModel::removeFace(maArea* a) { Remove(faces_, static_cast<const maArea*>(a), hovered_); }

SketchModel::Entity* SketchModel::entityOf(const void* record) const {
  if (auto* e = Find(vertices_, static_cast<const maNode*>(record))) return e;
  if (auto* e = Find(edges_, static_cast<const maEdge*>(record))) return e;
  return Find(faces_, static_cast<const maArea*>(record));
}

void SketchModel::onHint(long hint, void* record) {
  const int code = static_cast<int>((hint - 42) % 5);
  Entity* entity = nullptr;
  if (hint >= 42 && hint <= 46) {
    auto* n = static_cast<maNode*>(record);
    if (code == 0) return (void)(ShowsNode(*n) ? addVertex(n) : void());
    if (code == 4) return removeVertex(n);
    entity = Find(vertices_, static_cast<const maNode*>(n));
  } else if (hint >= 47 && hint <= 51) {
    auto* e = static_cast<maEdge*>(record);
    if (code == 0) return (void)(ShowsEdge(*e) ? addEdge(e) : void());
    if (code == 4) return removeEdge(e);
    entity = Find(edges_, static_cast<const maEdge*>(e));
  } else if (hint >= 52 && hint <= 56) {
    auto* a = static_cast<maArea*>(record);
    if (code == 0) return (void)(ShowsBlock(*a) ? addFace(a) : void());
    if (code == 4) return removeFace(a);
    entity = Find(faces_, static_cast<const maArea*>(a));
  }
  if (entity == nullptr) return;
  if (code == 1) entity->updateGeometry();
  else if (code == 2) entity->updateDetail();
  else if (code == 3) entity->setState(entity == hovered_ ? 2 : -1);
}

SketchModel::Pick SketchModel::pick(Pt p) {
  if (!view_.hasDocument()) return {};
  const double px = view_.grid().pixelSize();
  const ObjectAtPoint hit =
      ObjectAt(view_.document(), {static_cast<float>(p.x), static_cast<float>(p.y)}, 3 * px, 5 * px);
  return {hit.kind, hit.object};
}

void SketchModel::hover(Pt p) {
  const Pick hit = pick(p);
  Entity* found = nullptr;
  if (hit.kind == kCollectNode) found = Find(vertices_, static_cast<const maNode*>(hit.record));
  else if (hit.kind == kCollectEdge) found = Find(edges_, static_cast<const maEdge*>(hit.record));
  else if (hit.kind == kCollectArea) found = Find(faces_, static_cast<const maArea*>(hit.record));
  if (found == hovered_) return;
  if (hovered_ != nullptr) hovered_->setState(-1);
  if (found != nullptr) found->setState(2);
  hovered_ = found;
  view_.invalidate();
}

void SketchModel::clearHover() {
  if (hovered_ != nullptr) hovered_->setState(-1);
  hovered_ = nullptr;
}

bool SketchModel::isSelectedAt(Pt p) {
  const Pick hit = pick(p);
  switch (hit.kind) {
    case kCollectNode: return (static_cast<maNode*>(hit.record)->flags & kFlagSelected) != 0;
    case kCollectEdge: return (static_cast<maEdge*>(hit.record)->flags & kFlagSelected) != 0;
    case kCollectArea: return (static_cast<maArea*>(hit.record)->flags & kFlagSelected) != 0;
    default: return false;
  }
}

std::string SketchModel::statusTextAt(Pt p) {
  const Pick hit = pick(p);
  if (hit.kind == kCollectNothing) return {};
  const unsigned ids[] = {33993, 33992, 33991};
  int label = -1;
  if (hit.kind == kCollectNode) label = static_cast<maNode*>(hit.record)->label;
  else if (hit.kind == kCollectEdge) label = static_cast<maEdge*>(hit.record)->label;
  else label = static_cast<maArea*>(hit.record)->label;
  std::string name;
  const CLabelPool& labels = view_.document().GetLabelPool();
  if (label >= 0 && label < static_cast<int>(labels.GetCount())) {
    if (const maLabel* l = labels.GetAt(label)) name = l->name;
  }
  if (name.empty()) name = kv::base::LoadResString(32843);
  return kv::base::LoadResString(ids[hit.kind]) + ": " + name;
}

std::array<double, 4> SketchModel::modelBounds() const {
  if (!view_.hasDocument()) return {-1, -1, 1, 1};
  const RectF r = view_.document().GetModelRect();
  if (IsEmptyRectF(r) || !(r.right >= r.left)) {
    const double f = view_.document().UnitFactor();
    return {-f, -f, f, f};
  }
  return {r.left, std::min(r.top, r.bottom), r.right, std::max(r.top, r.bottom)};
}

std::optional<Pt> SketchModel::nearestNode(Pt p) const {
  if (!view_.hasDocument()) return std::nullopt;
  ModelInsertion insertion(view_.document());
  const maNode* n = insertion.NearestNode({static_cast<float>(p.x), static_cast<float>(p.y)}, 0);
  if (n == nullptr) return std::nullopt;
  return Pt{n->x, n->y};
}

void SketchModel::addEdgeBetween(Pt a, Pt b) {
  const double t = view_.grid().tolerance();
  const double dx = a.x - b.x, dy = a.y - b.y;
  if (dx * dx + dy * dy < 4 * t * t) return;
  const double angle = view_.arcAngle() * 3.14159265358979323846 / 180;
  CModelDocImpl& doc = view_.document();
  const SelectionContext& ctx = view_.selectionContext();
  ModelInsertion insertion(doc);
  const V2D<float> pa{static_cast<float>(a.x), static_cast<float>(a.y)};
  const V2D<float> pb{static_cast<float>(b.x), static_cast<float>(b.y)};
  maNode* n1 = insertion.FindNode(pa, t);
  maNode* n2 = insertion.FindNode(pb, t);
  doc.DoOperation(std::make_unique<AddEdgeOperation>(), ctx);
  DeselectAll(doc, ctx);
  if (n1 == nullptr) n1 = insertion.FindOrAddNode(pa, t, ctx);
  if (n2 == nullptr) n2 = insertion.FindOrAddNode(pb, t, ctx);
  if (n1 != nullptr && n2 != nullptr) insertion.InsertEdge(n1, n2, angle, t);
  doc.EndOperation();
}

void SketchModel::addNodeOrSelect(Pt p) {
  const double t = view_.grid().tolerance();
  CModelDocImpl& doc = view_.document();
  const SelectionContext& ctx = view_.selectionContext();
  ModelInsertion insertion(doc);
  const V2D<float> pp{static_cast<float>(p.x), static_cast<float>(p.y)};
  if (maNode* n = insertion.FindNode(pp, t)) {
    doc.DoOperation(std::make_unique<SelectOperation>(kSelectName), ctx);
    DeselectAll(doc, ctx);
    SetNodeSelected(doc, n, true, ctx);
  } else {
    doc.DoOperation(std::make_unique<AddNodeOperation>(), ctx);
    DeselectAll(doc, ctx);
    insertion.FindOrAddNode(pp, t, ctx);
  }
  doc.EndOperation();
}

void SketchModel::clickSelect(Pt p, bool additive) {
  const Pick hit = pick(p);
  CModelDocImpl& doc = view_.document();
  const SelectionContext& ctx = view_.selectionContext();
  doc.DoOperation(std::make_unique<SelectOperation>(kSelectName), ctx);
  if (!additive) DeselectAll(doc, ctx);
  if (hit.kind != kCollectNothing) SetObjectSelected(doc, {hit.kind, hit.record}, additive ? -1 : 1, ctx);
  doc.EndOperation();
}

void SketchModel::rectSelect(Pt p, Pt q, bool additive) {
  CModelDocImpl& doc = view_.document();
  const SelectionContext& ctx = view_.selectionContext();
  const RectF metres{static_cast<float>(std::min(p.x, q.x)), static_cast<float>(std::min(p.y, q.y)),
                     static_cast<float>(std::max(p.x, q.x)), static_cast<float>(std::max(p.y, q.y))};
  bool opened = false;
  if (!additive && view_.hasSelection()) {
    doc.DoOperation(std::make_unique<SelectOperation>(kSelectName), ctx);
    opened = true;
    DeselectAll(doc, ctx);
  }
  const ObjectAtPoint first = FirstUnselectedInRect(doc, metres, ctx);
  if (first.kind != kCollectNothing) {
    if (!opened) doc.DoOperation(std::make_unique<SelectOperation>(kSelectName), ctx);
    opened = true;
    const float f = static_cast<float>(1 / doc.UnitFactor());
    const RectF units{metres.left * f, metres.top * f, metres.right * f, metres.bottom * f};
    SelectInRect(doc, first.kind, units, true, ctx);
  }
  if (opened) doc.EndOperation();
}

}  // namespace kv::sketch2d
