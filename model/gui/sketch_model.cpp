#include "model/gui/sketch_model.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <optional>
#include <span>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkIdTypeArray.h>
#include <vtkImageData.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkTexture.h>
#include <vtkUnsignedCharArray.h>

#include "model/document/edit_operations.h"
#include "model/document/selection_state.h"
#include "model/edit/extent_spacing.h"
#include "model/edit/insert.h"
#include "model/edit/labels_ops.h"
#include "model/edit/selection_ops.h"
#include "model/records/area_cache.h"
#include "model/gui/view2d.h"
#include "model/sketch/block_fill.h"
#include "model/sketch/segment_raster.h"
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

/// The spacing circles: each one square of four points whose texture is a disc (a polygon of
/// many sides per circle would cost most of a redraw on a large model).
constexpr int kDiscTexels = 128;

vtkSmartPointer<vtkTexture> DiscTexture() {
  constexpr int n = kDiscTexels;
  auto image = vtkSmartPointer<vtkImageData>::New();
  image->SetDimensions(n, n, 1);
  image->AllocateScalars(VTK_UNSIGNED_CHAR, 4);
  auto* p = static_cast<unsigned char*>(image->GetScalarPointer());
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x, p += 4) {
      const double r = std::hypot(x + 0.5 - n / 2.0, y + 0.5 - n / 2.0);
      p[0] = p[1] = p[2] = 255;
      // Full inside, a soft pixel at the rim, nothing outside.
      p[3] = static_cast<unsigned char>(255 * std::clamp(n / 2.0 - r, 0.0, 1.0));
    }
  auto texture = vtkSmartPointer<vtkTexture>::New();
  texture->SetInputData(image);
  texture->InterpolateOn();
  texture->RepeatOff();
  texture->EdgeClampOn();
  return texture;
}

}  // namespace

/// Points and cells of one kind (vertices, lines or polygons) gathered for one poly data.
struct CellBuffer {
  std::vector<float> xyz;
  std::vector<float> st;  ///< the spacing layer: texture coordinates of the points
  std::vector<vtkIdType> offsets{0};
  std::vector<vtkIdType> connectivity;

  vtkIdType point(float x, float y) {
    xyz.push_back(x);
    xyz.push_back(y);
    xyz.push_back(0);
    return static_cast<vtkIdType>(xyz.size() / 3 - 1);
  }
  void close() { offsets.push_back(static_cast<vtkIdType>(connectivity.size())); }
  void polyline(const std::vector<V2D<float>>& pts) {
    if (pts.size() < 2) return;
    for (V2D<float> p : pts) connectivity.push_back(point(p.x, p.y));
    close();
  }
  void vertices(const std::vector<V2D<float>>& pts) {
    for (V2D<float> p : pts) {
      connectivity.push_back(point(p.x, p.y));
      close();
    }
  }
  void pairs(const PointsAndPairs& pp) {
    const vtkIdType base = static_cast<vtkIdType>(xyz.size() / 3);
    for (V2D<float> p : pp.points) point(p.x, p.y);
    for (auto [a, b] : pp.pairs) {
      connectivity.push_back(base + a);
      connectivity.push_back(base + b);
      close();
    }
  }
  /// 0 vertices, 1 lines, 2 polygons.
  vtkSmartPointer<vtkPolyData> make(int type) const {
    auto data = vtkSmartPointer<vtkPolyData>::New();
    auto coords = vtkSmartPointer<vtkFloatArray>::New();
    coords->SetNumberOfComponents(3);
    coords->SetNumberOfTuples(static_cast<vtkIdType>(xyz.size() / 3));
    std::copy(xyz.begin(), xyz.end(), coords->GetPointer(0));
    auto pts = vtkSmartPointer<vtkPoints>::New();
    pts->SetData(coords);
    auto off = vtkSmartPointer<vtkIdTypeArray>::New();
    off->SetNumberOfTuples(static_cast<vtkIdType>(offsets.size()));
    std::copy(offsets.begin(), offsets.end(), off->GetPointer(0));
    auto conn = vtkSmartPointer<vtkIdTypeArray>::New();
    conn->SetNumberOfTuples(static_cast<vtkIdType>(connectivity.size()));
    std::copy(connectivity.begin(), connectivity.end(), conn->GetPointer(0));
    auto cells = vtkSmartPointer<vtkCellArray>::New();
    cells->SetData(off, conn);
    data->SetPoints(pts);
    if (!st.empty()) {
      auto t = vtkSmartPointer<vtkFloatArray>::New();
      t->SetNumberOfComponents(2);
      t->SetNumberOfTuples(static_cast<vtkIdType>(st.size() / 2));
      std::copy(st.begin(), st.end(), t->GetPointer(0));
      data->GetPointData()->SetTCoords(t);
    }
    if (type == 0) data->SetVerts(cells);
    else if (type == 1) data->SetLines(cells);
    else data->SetPolys(cells);
    return data;
  }
};

namespace {

/// The cell kind of each layer the entities draw into; -1 for the others.
constexpr int CellTypeOf(int layer) {
  switch (layer) {
    case kLayerVertex: case kLayerBreakingPoints: return 0;
    case kLayerEdge: case kLayerInteriorMesh: case kLayerBoundaryMesh: return 1;
    case kLayerFace: case kLayerSpacing: return 2;
    default: return -1;
  }
}

/// The layers of each entity kind (0 block, 1 edge, 2 node).
constexpr std::array<std::array<int, 3>, 3> kKindLayers = {{
    {kLayerFace, kLayerInteriorMesh, kLayerBoundaryMesh},
    {kLayerEdge, kLayerBreakingPoints, -1},
    {kLayerVertex, kLayerSpacing, -1},
}};

using Buffers = std::array<CellBuffer, kLayerCount>;

/// The mesh along a meshed block's boundary: each visible boundary edge from its first node
/// through its mesh points to its far end. An arc keeps its own curve between its mesh points:
/// its chords would cross the block beyond it (a disc in a meshed ring would show long lines
/// across it that are no mesh of the disc).
PointsAndPairs BoundaryRing(const maArea& block) {
  PointsAndPairs ring;
  if (!block.IsMeshed()) return ring;
  const maArea* first = block.start != nullptr ? &block : block.next;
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
          std::vector<V2D<float>> pts = EdgePolyline(e);
          if (!e.IsArc() && !pts.empty()) {
            const V2D<float> end = pts.back();
            pts.assign(1, e.FirstNode()->Pos());
            for (V2D<float> p : e.MeshPoints()) pts.push_back(p);
            pts.push_back(end);
          }
          const int base = static_cast<int>(ring.points.size());
          ring.points.insert(ring.points.end(), pts.begin(), pts.end());
          for (int k = 1; k < static_cast<int>(pts.size()); ++k) ring.pairs.emplace_back(base + k - 1, base + k);
        }
        t = t->LoopNext();
      } while (t != nullptr && t != tip && ++steps < 1 << 22);
    }
    loop = loop->next;
    if (loop == first || loop == &block) break;
  }
  return ring;
}

/// The visible boundary edges of a meshed block, each as its polyline (what the ring of its
/// mesh segments looks like once they are shorter than a pixel).
std::vector<std::vector<V2D<float>>> BoundaryOutline(const maArea& block) {
  std::vector<std::vector<V2D<float>>> lines;
  if (!block.IsMeshed()) return lines;
  const maArea* first = block.start != nullptr ? &block : block.next;
  const maArea* loop = first;
  int guard = 0;
  while (loop != nullptr && guard++ < 100000) {
    if (!loop->IsPoint() && loop->start != nullptr) {
      const maTip* tip = loop->StartTip();
      const maTip* t = tip;
      int steps = 0;
      do {
        if (ShowsEdge(*t->edge)) lines.push_back(EdgePolyline(*t->edge));
        t = t->LoopNext();
      } while (t != nullptr && t != tip && ++steps < 1 << 22);
    }
    loop = loop->next;
    if (loop == first || loop == &block) break;
  }
  return lines;
}

/// The breaking points of an edge: its mesh points (the model leaves out the far end node,
/// which the vertex shows).
std::vector<V2D<float>> BreakingPoints(const maEdge& edge) { return edge.MeshPoints(); }

struct Digest {
  std::uint64_t h = 1469598103934665603ull;
  void add(std::uint64_t v) {
    h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
  }
  void add(float f) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    add(static_cast<std::uint64_t>(bits));
  }
  void add(const std::vector<V2D<float>>& pts) {
    add(static_cast<std::uint64_t>(pts.size()));
    for (V2D<float> p : pts) {
      add(p.x);
      add(p.y);
    }
  }
};

/// Every loop of a block (outer and inner ones) that has a boundary.
template <class Fn>
void ForEachLoop(const maArea& block, Fn&& fn) {
  const maArea* first = block.start != nullptr ? &block : block.next;
  const maArea* loop = first;
  int guard = 0;
  while (loop != nullptr && guard++ < 100000) {
    if (loop->start != nullptr && !loop->IsPoint()) fn(*loop);
    loop = loop->next;
    if (loop == first || loop == &block) break;
  }
}

int ResolveState(int state, std::uint16_t flags) {
  const bool selected = (flags & kFlagSelected) != 0;
  if (state < 0) return selected ? 1 : 0;
  if (state == 2 && selected) return 1;
  return state;
}

}  // namespace

namespace {

/// The selected and the hovered items are drawn over every layer of the sketch (in the
/// dragged-edges layer), so that their feedback is drawn on a picture of the rest: each item
/// in its look, and over it what lies above it in the layers (the edges of a block, the end
/// nodes of an edge) in the normal look, in the layers' order; the hovered item last.
constexpr std::array<std::pair<int, int>, 10> kSelectedParts = {{
    {kLayerFace, 1}, {kLayerInteriorMesh, 1}, {kLayerBoundaryMesh, 1}, {kLayerEdge, 0}, {kLayerEdge, 1},
    {kLayerBreakingPoints, 1}, {kLayerVertex, 0}, {kLayerVertex, 1}, {kLayerSpacing, 0}, {kLayerSpacing, 1},
}};
constexpr std::array<std::pair<int, int>, 13> kHoverParts = {{
    {kLayerFace, 2}, {kLayerInteriorMesh, 2}, {kLayerBoundaryMesh, 2},
    {kLayerEdge, 0}, {kLayerEdge, 1}, {kLayerEdge, 2}, {kLayerBreakingPoints, 2},
    {kLayerVertex, 0}, {kLayerVertex, 1}, {kLayerVertex, 2}, {kLayerSpacing, 0}, {kLayerSpacing, 1}, {kLayerSpacing, 2},
}};

}  // namespace

SketchModel::SketchModel(View2d& view) : view_(view) {
  Canvas& canvas = view_;
  const vtkSmartPointer<vtkTexture> disc = DiscTexture();
  // The spacing squares take the circles' looks without their edge pass: a square's edges
  // would draw its outline and diagonal over the disc its texture shows.
  std::array<vtkSmartPointer<vtkProperty>, 5> squareLooks;
  for (std::size_t state = 0; state < squareLooks.size(); ++state) {
    squareLooks[state] = vtkSmartPointer<vtkProperty>::New();
    squareLooks[state]->DeepCopy(canvas.property(kLayerSpacing, static_cast<int>(state)));
    squareLooks[state]->EdgeVisibilityOff();
  }
  auto make = [&](int layer, int state, int into) {
    auto actor = vtkSmartPointer<vtkActor>::New();
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    if (layer == kLayerSpacing) actor->SetTexture(disc);
    mapper->SetInputData(vtkSmartPointer<vtkPolyData>::New());
    mapper->ScalarVisibilityOff();
    actor->SetMapper(mapper);
    actor->PickableOff();
    actor->SetProperty(layer == kLayerSpacing ? squareLooks[static_cast<std::size_t>(state)].Get() : canvas.property(layer, state));
    // Translucent looks (the spacing circles) are blended in the opaque pass: the
    // translucent pass would cost full-window buffers and a composite per layer and render.
    actor->ForceOpaqueOn();
    // Parts are drawn in the order added: the normal look first, the other states over it.
    canvas.addPart(actor, into);
    return actor;
  };
  for (int layer = 0; layer < kLayerCount; ++layer) {
    if (CellTypeOf(layer) < 0) continue;
    LayerActors& l = layers_[static_cast<std::size_t>(layer)];
    for (auto& tile : l.base) tile = make(layer, 0, layer);
  }
  for (std::size_t k = 0; k < kSelectedParts.size(); ++k)
    selectedParts_[k] = make(kSelectedParts[k].first, kSelectedParts[k].second, kLayerDragged);
  for (std::size_t k = 0; k < kHoverParts.size(); ++k)
    hoverParts_[k] = make(kHoverParts[k].first, kHoverParts[k].second, kLayerDragged);
  for (std::size_t m = 0; m < pictures_.size(); ++m) {
    LayerPicture& p = pictures_[m];
    p.image = vtkSmartPointer<vtkImageData>::New();
    auto texture = vtkSmartPointer<vtkTexture>::New();
    texture->SetInputData(p.image);
    // Texel for pixel: neither blurred nor repeated.
    texture->InterpolateOff();
    texture->RepeatOff();
    texture->EdgeClampOn();
    p.square = vtkSmartPointer<vtkPolyData>::New();
    auto corners = vtkSmartPointer<vtkPoints>::New();
    corners->SetNumberOfPoints(4);
    p.square->SetPoints(corners);
    auto st = vtkSmartPointer<vtkFloatArray>::New();
    st->SetNumberOfComponents(2);
    for (float t : {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f}) st->InsertNextValue(t);
    p.square->GetPointData()->SetTCoords(st);
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType quad[4] = {0, 1, 2, 3};
    polys->InsertNextCell(4, quad);
    p.square->SetPolys(polys);
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputData(p.square);
    mapper->ScalarVisibilityOff();
    p.actor = vtkSmartPointer<vtkActor>::New();
    p.actor->SetMapper(mapper);
    p.actor->SetTexture(texture);
    p.actor->PickableOff();
    p.actor->ForceOpaqueOn();
    p.actor->SetVisibility(false);
    canvas.addPart(p.actor, kPictureLayers[m]);
  }
  if (!view_.hasDocument()) return;
  synchronise();
}

SketchModel::~SketchModel() {
  hovered_ = nullptr;
  Canvas& canvas = view_;
  for (int layer = 0; layer < kLayerCount; ++layer) {
    LayerActors& l = layers_[static_cast<std::size_t>(layer)];
    for (auto& tile : l.base)
      if (tile) canvas.removePart(tile, layer);
  }
  for (auto& levels : meshDetail_)
    for (DetailParts& d : levels)
      if (d.lines) {
        canvas.removePart(d.lines, kLayerInteriorMesh);
        canvas.removePart(d.solid, kLayerInteriorMesh);
        canvas.removePart(d.ring, kLayerBoundaryMesh);
        canvas.removePart(d.outline, kLayerBoundaryMesh);
        canvas.removePart(d.face, kLayerFace);
      }
  for (auto& levels : pointDetail_)
    for (PointDetail& d : levels)
      if (d.points) {
        canvas.removePart(d.points, kLayerBreakingPoints);
        canvas.removePart(d.line, kLayerBreakingPoints);
      }
  for (std::size_t m = 0; m < pictures_.size(); ++m)
    if (pictures_[m].actor) canvas.removePart(pictures_[m].actor, kPictureLayers[m]);
  for (auto& h : selectedParts_)
    if (h) canvas.removePart(h, kLayerDragged);
  for (auto& h : hoverParts_)
    if (h) canvas.removePart(h, kLayerDragged);
}

std::uint64_t SketchModel::digestOf(const Entity& e) const {
  Digest d;
  if (e.kind_ == kCollectNode) {
    const auto* n = static_cast<const maNode*>(e.record_);
    d.add(n->x);
    d.add(n->y);
    d.add(n->spacing);
    d.add(static_cast<std::uint64_t>(n->flags & kNodeOwnSpacing));
  } else if (e.kind_ == kCollectEdge) {
    const auto* edge = static_cast<const maEdge*>(e.record_);
    d.add(EdgePolyline(*edge));
    d.add(edge->MeshPoints());
  } else {
    const auto* block = static_cast<const maArea*>(e.record_);
    for (const auto& line : BlockBoundary(*block)) d.add(line);
    d.add(static_cast<std::uint64_t>(block->IsMeshed()));
    if (block->IsMeshed()) {
      // The mesh: its stores, their sizes and the interior nodes' places; the boundary nodes
      // follow the boundary's edges, which are in the digest already.
      ForEachLoop(*block, [&](const maArea& loop) {
        const maAreaCache* store = loop.cache;
        d.add(reinterpret_cast<std::uintptr_t>(store));
        if (store == nullptr) return;
        d.add(static_cast<std::uint64_t>(store->edges.GetCount()));
        d.add(static_cast<std::uint64_t>(store->boundaryNodes.GetCount()));
        miNodePool::Cursor cursor;
        for (miNode* n = cursor.First(store->interiorNodes); n; n = cursor.Next()) {
          d.add(n->x);
          d.add(n->y);
        }
      });
    }
  }
  return d.h;
}

void SketchModel::synchronise() {
  if (!view_.hasDocument()) return;
  lastPick_.valid = false;
  index_.Invalidate();
  CModelDocImpl& doc = view_.document();
  // The shown records with their entities (new ones made here) ...
  struct Item {
    std::unique_ptr<Entity> entity;
    bool isNew = false;
    bool changed = false;
  };
  std::vector<Item> items;
  auto take = [&](int kind, void* record) {
    auto& from = entities_[static_cast<std::size_t>(kind)];
    Item item;
    if (auto it = from.find(record); it != from.end()) {
      item.entity = std::move(it->second);
      from.erase(it);
    } else {
      item.entity = std::make_unique<Entity>();
      item.entity->kind_ = kind;
      item.entity->record_ = record;
      item.entity->state_ = -1;
      item.isNew = true;
    }
    items.push_back(std::move(item));
  };
  CMaNodePool::Cursor nc;
  for (maNode* n = nc.First(doc.GetNodePool()); n; n = nc.Next())
    if (ShowsNode(*n)) take(kCollectNode, n);
  CMaEdgePool::Cursor ec;
  for (maEdge* e = ec.First(doc.GetEdgePool()); e; e = ec.Next())
    if (ShowsEdge(*e)) take(kCollectEdge, e);
  CMaAreaPool::Cursor ac;
  for (maArea* a = ac.First(doc.GetAreaPool()); a; a = ac.Next())
    if (ShowsBlock(*a)) take(kCollectArea, a);
  // ... their digests and the fills of changed blocks, in parallel (each reads its own
  // record and writes only its own entity) ...
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, items.size(), 256), [&](const tbb::blocked_range<std::size_t>& r) {
    for (std::size_t k = r.begin(); k != r.end(); ++k) {
      Entity& e = *items[k].entity;
      const std::uint64_t digest = digestOf(e);
      if (!items[k].isNew && digest == e.digest_) continue;
      items[k].changed = true;
      e.digest_ = digest;
      if (e.kind_ == kCollectArea) e.fill_ = TriangulateBlock(*static_cast<const maArea*>(e.record_));
    }
  });
  // ... and the maps and states anew.
  std::array<std::map<const void*, std::unique_ptr<Entity>>, 3> next;
  for (Item& item : items) {
    Entity& e = *item.entity;
    if (item.changed) {
      baseDirty_[static_cast<std::size_t>(e.kind_)] = true;
      overlaysDirty_ = true;
      hoverDirty_ = true;
    }
    setState(e, &e == hovered_ ? 2 : -1);
    next[static_cast<std::size_t>(e.kind_)].emplace_hint(next[static_cast<std::size_t>(e.kind_)].end(), e.record_, std::move(item.entity));
  }
  // What is left in the old maps is gone from the model.
  for (std::size_t kind = 0; kind < 3; ++kind) {
    for (auto& [r, e] : entities_[kind]) {
      if (e.get() == hovered_) hovered_ = nullptr;
      baseDirty_[kind] = true;
      overlaysDirty_ = true;
      hoverDirty_ = true;
    }
    entities_[kind] = std::move(next[kind]);
    // The selected ones anew: records gone may have been among them.
    selected_[kind].clear();
    for (const auto& [r, e] : entities_[kind])
      if (e->state_ == 1) selected_[kind].insert(r);
  }
}

void SketchModel::refreshStates() {
  // Every record whose selection changed was announced on its own and took its state then;
  // what is left is the hovered item, whose look depends on both.
  if (hovered_ != nullptr) setState(*hovered_, 2);
}

void SketchModel::setState(Entity& e, int state) {
  const int s = ResolveState(state, static_cast<std::uint16_t>(e.kind_ == kCollectNode ? static_cast<const maNode*>(e.record_)->flags
                                                               : e.kind_ == kCollectEdge ? static_cast<const maEdge*>(e.record_)->flags
                                                                                         : static_cast<const maArea*>(e.record_)->flags));
  if (s == e.state_) return;
  // Leaving or entering the hovered look touches only the hover group (which also redraws
  // what lies above the hovered item in its own look).
  if (e.state_ == 2 || s == 2 || hovered_ != nullptr) hoverDirty_ = true;
  if (e.state_ == 1 || s == 1) overlaysDirty_ = true;
  if (s == 1) selected_[static_cast<std::size_t>(e.kind_)].insert(e.record_);
  else if (e.state_ == 1) selected_[static_cast<std::size_t>(e.kind_)].erase(e.record_);
  e.state_ = s;
}

SketchModel::Entity* SketchModel::find(int kind, const void* record) const {
  const auto& map = entities_[static_cast<std::size_t>(kind)];
  auto it = map.find(record);
  return it == map.end() ? nullptr : it->second.get();
}

void SketchModel::add(int kind, void* record) {
  if (find(kind, record) != nullptr) return;
  auto e = std::make_unique<Entity>();
  e->kind_ = kind;
  e->record_ = record;
  e->digest_ = digestOf(*e);
  if (kind == kCollectArea) e->fill_ = TriangulateBlock(*static_cast<const maArea*>(record));
  setState(*e, -1);
  entities_[static_cast<std::size_t>(kind)].emplace(record, std::move(e));
  baseDirty_[static_cast<std::size_t>(kind)] = true;
  overlaysDirty_ = true;
  lastPick_.valid = false;
  index_.Invalidate();
}

void SketchModel::remove(int kind, const void* record) {
  auto& map = entities_[static_cast<std::size_t>(kind)];
  auto it = map.find(record);
  if (it == map.end()) return;
  if (hovered_ == it->second.get()) {
    hovered_ = nullptr;
    hoverDirty_ = true;
  }
  selected_[static_cast<std::size_t>(kind)].erase(record);
  map.erase(it);
  baseDirty_[static_cast<std::size_t>(kind)] = true;
  overlaysDirty_ = true;
  lastPick_.valid = false;
  index_.Invalidate();
}

SketchModel::Entity* SketchModel::entityOf(const void* record) const {
  for (int kind : {kCollectNode, kCollectEdge, kCollectArea})
    if (Entity* e = find(kind, record)) return e;
  return nullptr;
}

void SketchModel::onHint(long hint, void* record) {
  const int code = static_cast<int>((hint - 42) % 5);
  int kind = -1;
  bool shown = false;
  if (hint >= 42 && hint <= 46) {
    kind = kCollectNode;
    shown = code == 0 && ShowsNode(*static_cast<maNode*>(record));
  } else if (hint >= 47 && hint <= 51) {
    kind = kCollectEdge;
    shown = code == 0 && ShowsEdge(*static_cast<maEdge*>(record));
  } else if (hint >= 52 && hint <= 56) {
    kind = kCollectArea;
    shown = code == 0 && ShowsBlock(*static_cast<maArea*>(record));
  }
  if (kind < 0) return;
  lastPick_.valid = false;
  // A change of selection (code 3) moves nothing the lookup grid holds.
  if (code != 3) index_.Invalidate();
  if (code == 0) {
    if (shown) add(kind, record);
    return;
  }
  if (code == 4) return remove(kind, record);
  Entity* entity = find(kind, record);
  if (entity == nullptr) return;
  if (code == 1 || code == 2) {
    entity->digest_ = digestOf(*entity);
    if (kind == kCollectArea && code == 1) entity->fill_ = TriangulateBlock(*static_cast<const maArea*>(record));
    baseDirty_[static_cast<std::size_t>(kind)] = true;
    overlaysDirty_ = true;
    hoverDirty_ = true;
  } else if (code == 3) {
    setState(*entity, entity == hovered_ ? 2 : -1);
  }
}

namespace {

/// The detail level of a block's mesh: the quarter-octave its mean segment length lies in,
/// [2^(level/4), 2^((level+1)/4)).
int DetailLevel(const PointsAndPairs& mesh) {
  if (mesh.pairs.empty()) return 0;
  double total = 0;
  for (auto [a, b] : mesh.pairs) {
    const V2D<float> p = mesh.points[static_cast<std::size_t>(a)], q = mesh.points[static_cast<std::size_t>(b)];
    total += std::hypot(static_cast<double>(q.x) - p.x, static_cast<double>(q.y) - p.y);
  }
  const double mean = total / static_cast<double>(mesh.pairs.size());
  if (!(mean > 0) || !std::isfinite(mean)) return 0;
  const double step = std::floor(std::log2(mean) * kMeshDetailSteps);
  return static_cast<int>(std::clamp(step, -kMeshDetailLevels / 2.0, kMeshDetailLevels / 2.0 - 1));
}

/// The detail level of an edge's breaking points: the binary exponent of the mean distance
/// between its mesh points (ends included).
int PointDetailLevel(const maEdge& edge) {
  const std::vector<V2D<float>> line = EdgePolyline(edge);
  const std::vector<V2D<float>> inner = edge.MeshPoints();
  if (line.size() < 2 || inner.empty()) return 0;
  double length = 0;
  for (std::size_t k = 1; k < line.size(); ++k)
    length += std::hypot(static_cast<double>(line[k].x) - line[k - 1].x, static_cast<double>(line[k].y) - line[k - 1].y);
  const double mean = length / static_cast<double>(inner.size());
  if (!(mean > 0) || !std::isfinite(mean)) return 0;
  return std::clamp(std::ilogb(mean), -kDetailLevels / 2, kDetailLevels / 2 - 1);
}

/// Appends what an entity draws to the buffers of its layers. With detail, a meshed block's
/// interior mesh goes to the lines of its detail level and its fill to that level's solid and
/// face, its boundary mesh to that level's ring and its boundary edges to that level's outline; an
/// edge's breaking points go to the points of their detail level and its polyline to that
/// level's line.
void AppendDrawing(Buffers& out, int kind, const void* record, const BlockFill& fill,
                   std::map<int, std::array<CellBuffer, 5>>* detail = nullptr) {
  if (kind == kCollectNode) {
    const auto* n = static_cast<const maNode*>(record);
    CellBuffer& v = out[kLayerVertex];
    v.connectivity.push_back(v.point(n->x, n->y));
    v.close();
    const float s = n->spacing > 0 ? n->spacing : 0;
    if ((n->flags & kNodeOwnSpacing) != 0 && s > 0) {
      CellBuffer& c = out[kLayerSpacing];
      for (auto [u, v] : {std::pair{0.0f, 0.0f}, std::pair{1.0f, 0.0f}, std::pair{1.0f, 1.0f}, std::pair{0.0f, 1.0f}}) {
        c.connectivity.push_back(c.point(n->x + (2 * u - 1) * s, n->y + (2 * v - 1) * s));
        c.st.push_back(u);
        c.st.push_back(v);
      }
      c.close();
    }
  } else if (kind == kCollectEdge) {
    const auto* e = static_cast<const maEdge*>(record);
    out[kLayerEdge].polyline(EdgePolyline(*e));
    std::vector<V2D<float>> points = BreakingPoints(*e);
    if (detail == nullptr || points.empty()) {
      out[kLayerBreakingPoints].vertices(points);
    } else {
      auto& level = (*detail)[PointDetailLevel(*e)];
      level[0].vertices(points);
      level[1].polyline(EdgePolyline(*e));
    }
  } else {
    const auto* block = static_cast<const maArea*>(record);
    const PointsAndPairs mesh = block->IsMeshed() ? block->MeshEdges() : PointsAndPairs{};
    auto* level = detail != nullptr && !mesh.pairs.empty() ? &(*detail)[DetailLevel(mesh)] : nullptr;
    auto addFill = [&](CellBuffer& f) {
      const vtkIdType base = static_cast<vtkIdType>(f.xyz.size() / 3);
      for (V2D<float> p : fill.points) f.point(p.x, p.y);
      for (const auto& t : fill.triangles) {
        for (int k : t) f.connectivity.push_back(base + k);
        f.close();
      }
    };
    // The fill of a block meshed at a detail level goes with that level, whose solid covers it
    // exactly.
    addFill(level != nullptr ? (*level)[4] : out[kLayerFace]);
    if (block->IsMeshed()) {
      if (detail == nullptr) {
        out[kLayerInteriorMesh].pairs(mesh);
      } else if (level != nullptr) {
        (*level)[0].pairs(mesh);
        addFill((*level)[1]);
      }
      if (level == nullptr) {
        out[kLayerBoundaryMesh].pairs(BoundaryRing(*block));
      } else {
        (*level)[2].pairs(BoundaryRing(*block));
        for (const auto& line : BoundaryOutline(*block)) (*level)[3].polyline(line);
      }
    }
  }
}

void SetLayerData(vtkActor* actor, const CellBuffer& buffer, int layer) {
  vtkPolyDataMapper::SafeDownCast(actor->GetMapper())->SetInputData(buffer.make(CellTypeOf(layer)));
}

}  // namespace

namespace {

/// A point of what an entity draws, which places it in a tile.
std::optional<V2D<float>> AnchorOf(int kind, const void* record, const BlockFill& fill) {
  if (kind == kCollectNode) {
    const auto* n = static_cast<const maNode*>(record);
    return V2D<float>{n->x, n->y};
  }
  if (kind == kCollectEdge) {
    const auto* e = static_cast<const maEdge*>(record);
    if (const maNode* n = e->FirstNode()) return V2D<float>{n->x, n->y};
    return std::nullopt;
  }
  if (!fill.points.empty()) return fill.points.front();
  const maTip* tip = static_cast<const maArea*>(record)->StartTip();
  if (tip != nullptr && tip->node != nullptr) return V2D<float>{tip->node->x, tip->node->y};
  return std::nullopt;
}

}  // namespace

void SketchModel::rebuildBase(int kind) {
  // The tiles of the model's box; what an entity draws goes to the tile of its anchor, and each
  // part is culled by the box of what it holds.
  const std::array<double, 4> box = modelBounds();
  auto tileOf = [&](std::optional<V2D<float>> at) {
    if (!at) return 0;
    auto cell = [](double v, double lo, double hi) {
      const double t = hi > lo ? (v - lo) / (hi - lo) * kSketchTileSide : 0;
      return std::clamp(static_cast<int>(std::isfinite(t) ? t : 0), 0, kSketchTileSide - 1);
    };
    return cell(at->y, box[1], box[3]) * kSketchTileSide + cell(at->x, box[0], box[2]);
  };
  std::array<Buffers, kSketchTiles> buffers;
  std::array<std::map<int, std::array<CellBuffer, 5>>, kSketchTiles> detail;
  for (const auto& [record, e] : entities_[static_cast<std::size_t>(kind)]) {
    const auto tile = static_cast<std::size_t>(tileOf(AnchorOf(kind, record, e->fill_)));
    AppendDrawing(buffers[tile], kind, record, e->fill_, kind != kCollectNode ? &detail[tile] : nullptr);
  }
  for (int layer : kKindLayers[static_cast<std::size_t>(kind)])
    if (layer >= 0)
      for (std::size_t t = 0; t < buffers.size(); ++t)
        SetLayerData(layers_[static_cast<std::size_t>(layer)].base[t], buffers[t][static_cast<std::size_t>(layer)], layer);
  detailPixel_ = -1;
  if (kind == kCollectEdge) {
    for (int t = 0; t < kSketchTiles; ++t) rebuildPointDetail(t, detail[static_cast<std::size_t>(t)]);
    return;
  }
  if (kind != kCollectArea) return;
  // The interior mesh by detail level: both looks of each level, one shown at a time.
  Canvas& canvas = view_;
  for (std::size_t t = 0; t < detail.size(); ++t) {
    for (auto& [level, parts] : detail[t]) {
      DetailParts& d = meshDetail_[t][static_cast<std::size_t>(level + kMeshDetailLevels / 2)];
      if (d.lines) continue;
      for (int k = 0; k < 5; ++k) {
        auto actor = vtkSmartPointer<vtkActor>::New();
        auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
        mapper->ScalarVisibilityOff();
        actor->SetMapper(mapper);
        actor->PickableOff();
        const int layer = k == 4 ? kLayerFace : k < 2 ? kLayerInteriorMesh : kLayerBoundaryMesh;
        if (k != 1) actor->SetProperty(canvas.property(layer, 0));
        actor->ForceOpaqueOn();
        actor->SetVisibility(false);
        canvas.addPart(actor, layer);
        (k == 0 ? d.lines : k == 1 ? d.solid : k == 2 ? d.ring : k == 3 ? d.outline : d.face) = actor;
      }
    }
    for (std::size_t k = 0; k < meshDetail_[t].size(); ++k) {
      DetailParts& d = meshDetail_[t][k];
      if (!d.lines) continue;
      const auto it = detail[t].find(static_cast<int>(k) - kMeshDetailLevels / 2);
      const CellBuffer empty;
      vtkPolyDataMapper::SafeDownCast(d.lines->GetMapper())->SetInputData((it != detail[t].end() ? it->second[0] : empty).make(1));
      vtkPolyDataMapper::SafeDownCast(d.solid->GetMapper())->SetInputData((it != detail[t].end() ? it->second[1] : empty).make(2));
      vtkPolyDataMapper::SafeDownCast(d.ring->GetMapper())->SetInputData((it != detail[t].end() ? it->second[2] : empty).make(1));
      vtkPolyDataMapper::SafeDownCast(d.outline->GetMapper())->SetInputData((it != detail[t].end() ? it->second[3] : empty).make(1));
      vtkPolyDataMapper::SafeDownCast(d.face->GetMapper())->SetInputData((it != detail[t].end() ? it->second[4] : empty).make(2));
      // The solid look: the mesh's colour and opacity over the whole surface.
      vtkProperty* look = d.solid->GetProperty();
      look->DeepCopy(canvas.property(kLayerInteriorMesh, 0));
      look->SetRepresentationToSurface();
      look->EdgeVisibilityOff();
    }
  }
}

void SketchModel::rebuildPointDetail(int tile, std::map<int, std::array<CellBuffer, 5>>& detail) {
  Canvas& canvas = view_;
  auto& levels = pointDetail_[static_cast<std::size_t>(tile)];
  for (auto& [level, parts] : detail) {
    PointDetail& d = levels[static_cast<std::size_t>(level + kDetailLevels / 2)];
    if (d.points) continue;
    for (int k = 0; k < 2; ++k) {
      auto actor = vtkSmartPointer<vtkActor>::New();
      auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
      mapper->ScalarVisibilityOff();
      actor->SetMapper(mapper);
      actor->PickableOff();
      actor->ForceOpaqueOn();
      actor->SetVisibility(false);
      canvas.addPart(actor, kLayerBreakingPoints);
      (k == 0 ? d.points : d.line) = actor;
    }
    d.points->SetProperty(canvas.property(kLayerBreakingPoints, 0));
  }
  for (std::size_t k = 0; k < levels.size(); ++k) {
    PointDetail& d = levels[k];
    if (!d.points) continue;
    const auto it = detail.find(static_cast<int>(k) - kDetailLevels / 2);
    const CellBuffer empty;
    vtkPolyDataMapper::SafeDownCast(d.points->GetMapper())->SetInputData((it != detail.end() ? it->second[0] : empty).make(0));
    vtkPolyDataMapper::SafeDownCast(d.line->GetMapper())->SetInputData((it != detail.end() ? it->second[1] : empty).make(1));
    // The merged look: a line as wide as the points, in their colour.
    vtkProperty* look = d.line->GetProperty();
    look->DeepCopy(canvas.property(kLayerBreakingPoints, 0));
    look->SetRepresentationToWireframe();
    look->SetLineWidth(look->GetPointSize());
    look->RenderLinesAsTubesOff();
  }
}

namespace {

/// The cells a layer that may be drawn as a picture draws.
vtkCellArray* CellsOf(vtkPolyData* data, int layer) {
  return layer == kLayerVertex ? data->GetVerts() : layer == kLayerSpacing ? data->GetPolys() : data->GetLines();
}

}  // namespace

bool SketchModel::updateDetail() {
  const double px = view_.hasDocument() ? view_.grid().pixelSize() : 0;
  // The blocks' fill under a solid level is hidden only while that solid shows and hides it.
  Canvas& canvas = view_;
  const bool covering = canvas.isLayerVisible(kLayerInteriorMesh) && canvas.property(kLayerInteriorMesh, 0)->GetOpacity() >= 1;
  // The window's part of the plane, widened by what the widest point or line draws beyond its
  // place (a GL may draw the part of a wide point inside the window whose middle is outside).
  std::array<double, 4> window{-HUGE_VAL, -HUGE_VAL, HUGE_VAL, HUGE_VAL};
  if (px > 0 && culling_) {
    const int* size = canvas.renderer()->GetSize();
    const Pt a = view_.grid().displayToWorld(0, 0), b = view_.grid().displayToWorld(size[0], size[1]);
    double reach = 0;
    for (int layer = 0; layer < kLayerCount; ++layer)
      if (CellTypeOf(layer) >= 0)
        reach = std::max({reach, static_cast<double>(canvas.property(layer, 0)->GetPointSize()),
                          static_cast<double>(canvas.property(layer, 0)->GetLineWidth())});
    const double margin = (reach / 2 + 2) * px;
    window = {std::min(a.x, b.x) - margin, std::min(a.y, b.y) - margin, std::max(a.x, b.x) + margin, std::max(a.y, b.y) + margin};
  }
  if (px == detailPixel_ && covering == detailCovering_ && window == detailView_) return false;
  detailPixel_ = px;
  detailCovering_ = covering;
  detailView_ = window;
  bool changed = false;
  auto inView = [&](vtkActor* actor) {
    auto* data = vtkPolyData::SafeDownCast(actor->GetMapper()->GetInput());
    const double* box = data != nullptr && data->GetNumberOfPoints() > 0 ? data->GetBounds() : nullptr;
    return box != nullptr && box[0] <= window[2] && box[1] >= window[0] && box[2] <= window[3] && box[3] >= window[1];
  };
  auto set = [&](vtkActor* actor, bool shown) {
    changed |= (actor->GetVisibility() != 0) != shown;
    actor->SetVisibility(shown);
  };
  auto show = [&](vtkActor* actor, bool look) { set(actor, look && inView(actor)); };
  // The parts in the window of the layers that may be drawn as a picture, drawn by the GL or
  // into the picture.
  std::array<std::vector<vtkActor*>, kPictureLayers.size()> candidates;
  auto candidate = [&](vtkActor* actor, bool look, std::size_t which) {
    if (look && inView(actor))
      candidates[which].push_back(actor);
    else
      set(actor, false);
  };
  for (int layer = 0; layer < kLayerCount; ++layer) {
    const auto* which = std::find(kPictureLayers.begin(), kPictureLayers.end(), layer);
    for (const auto& tile : layers_[static_cast<std::size_t>(layer)].base) {
      if (!tile) continue;
      if (which != kPictureLayers.end())
        candidate(tile, true, static_cast<std::size_t>(which - kPictureLayers.begin()));
      else
        show(tile, true);
    }
  }
  for (auto& levels : meshDetail_)
    for (std::size_t k = 0; k < levels.size(); ++k) {
      DetailParts& d = levels[k];
      if (!d.lines) continue;
      // Segments of a mean length below a pixel cover every pixel of their block: the block's
      // fill draws the same picture at a fraction of the cost.
      const double longest = std::exp2(static_cast<double>(static_cast<int>(k) - kMeshDetailLevels / 2 + 1) / kMeshDetailSteps);
      const bool solid = px > 0 && longest <= px;
      show(d.solid, solid);
      candidate(d.lines, !solid, 0);
      candidate(d.outline, solid, 1);
      candidate(d.ring, !solid, 1);
      show(d.face, !(solid && covering));
    }
  for (auto& levels : pointDetail_)
    for (std::size_t k = 0; k < levels.size(); ++k) {
      PointDetail& d = levels[k];
      if (!d.points) continue;
      // Points a pixel or less apart run together into a line of their width.
      const double farthest = std::ldexp(1.0, static_cast<int>(k) - kDetailLevels / 2 + 1);
      const bool merged = px > 0 && farthest <= px;
      show(d.line, merged);
      show(d.points, !merged);
    }
  const int* size = canvas.renderer()->GetSize();
  for (std::size_t m = 0; m < candidates.size(); ++m) {
    const int layer = kPictureLayers[m];
    vtkProperty* look = canvas.property(layer, 0);
    std::size_t cells = 0;
    bool plain = true;
    for (vtkActor* actor : candidates[m]) {
      auto* data = vtkPolyData::SafeDownCast(actor->GetMapper()->GetInput());
      vtkCellArray* shown = CellsOf(data, layer);
      plain = plain && shown->IsStorage64Bit() && data->GetPoints()->GetDataType() == VTK_FLOAT &&
              shown->GetNumberOfCells() == data->GetNumberOfCells();
      cells += static_cast<std::size_t>(shown->GetNumberOfCells());
    }
    // Drawn by the program: many cells in an opaque look of plain lines or square points, or
    // discs, in a window the GL takes as one texture; a scene or picture export (culling off)
    // draws them.
    const bool picture = culling_ && px > 0 && plain && !candidates[m].empty() && cells >= pictureFrom_ &&
                         (look->GetOpacity() >= 1 || layer == kLayerSpacing) && !look->GetRenderLinesAsTubes() && !look->GetRenderPointsAsSpheres() &&
                         size[0] > 0 && size[1] > 0 && size[0] <= 8192 && size[1] <= 8192;
    for (vtkActor* actor : candidates[m]) set(actor, !picture);
    if (picture) {
      drawPicture(pictures_[m], layer, candidates[m]);
      changed = true;
    }
    set(pictures_[m].actor, picture);
  }
  return changed;
}

void SketchModel::drawPicture(LayerPicture& picture, int layer, std::span<vtkActor* const> parts) {
  Canvas& canvas = view_;
  const int* size = canvas.renderer()->GetSize();
  const int w = size[0], h = size[1];
  const std::size_t count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  int dims[3];
  picture.image->GetDimensions(dims);
  if (dims[0] != w || dims[1] != h || picture.pixels.size() != count) {
    picture.pixels.assign(count, 0);
    picture.image->SetDimensions(w, h, 1);
    // The image reads the words' bytes, red first: 0xFFFFFFFF white and opaque, 0 clear.
    auto bytes = vtkSmartPointer<vtkUnsignedCharArray>::New();
    bytes->SetNumberOfComponents(4);
    bytes->SetArray(reinterpret_cast<unsigned char*>(picture.pixels.data()), static_cast<vtkIdType>(4 * count), 1);
    picture.image->GetPointData()->SetScalars(bytes);
  } else if (layer != kLayerSpacing) {
    // (the discs' picture is written whole from their cover)
    std::fill(picture.pixels.begin(), picture.pixels.end(), 0u);
  }
  // The window's corners in the plane, so that texel (i, j) lies on pixel (i, j).
  const Pt a = view_.grid().displayToWorld(0, 0), b = view_.grid().displayToWorld(w, h);
  std::vector<CellRun> runs;
  for (vtkActor* actor : parts) {
    auto* data = vtkPolyData::SafeDownCast(actor->GetMapper()->GetInput());
    auto* xyz = vtkFloatArray::SafeDownCast(data->GetPoints()->GetData());
    vtkCellArray* cells = CellsOf(data, layer);
    if (xyz == nullptr) continue;
    runs.push_back({xyz->GetPointer(0), static_cast<std::size_t>(data->GetNumberOfPoints()), cells->GetOffsetsArray64()->GetPointer(0),
                    cells->GetConnectivityArray64()->GetPointer(0), static_cast<std::size_t>(cells->GetNumberOfCells())});
  }
  vtkProperty* look = canvas.property(layer, 0);
  const RasterFrame frame{w, h, a.x, a.y, w / (b.x - a.x), h / (b.y - a.y)};
  if (layer == kLayerSpacing) {
    picture.cover.assign(count, 0.0f);
    AddDiscs(runs, frame, look->GetOpacity(), kDiscTexels / 2.0, picture.cover.data());
    CoverToPicture(picture.cover.data(), count, picture.pixels.data());
  } else if (layer == kLayerVertex) {
    DrawPoints(runs, frame, look->GetPointSize(), 0xFFFFFFFFu, picture.pixels.data());
  } else {
    DrawLines(runs, frame, look->GetLineWidth(), 0xFFFFFFFFu, picture.pixels.data());
  }
  picture.image->Modified();
  vtkPoints* corners = picture.square->GetPoints();
  corners->SetPoint(0, a.x, a.y, 0);
  corners->SetPoint(1, b.x, a.y, 0);
  corners->SetPoint(2, b.x, b.y, 0);
  corners->SetPoint(3, a.x, b.y, 0);
  corners->Modified();
  picture.square->Modified();
  // The layer's look over a surface: the colour the mesh's solid look takes as well.
  vtkProperty* surface = picture.actor->GetProperty();
  surface->DeepCopy(look);
  surface->SetRepresentationToSurface();
  surface->EdgeVisibilityOff();
  // The discs' opacity is in the picture.
  surface->SetOpacity(1);
}

bool SketchModel::showsPicture(int layer) const {
  const auto* which = std::find(kPictureLayers.begin(), kPictureLayers.end(), layer);
  if (which == kPictureLayers.end()) return false;
  const LayerPicture& p = pictures_[static_cast<std::size_t>(which - kPictureLayers.begin())];
  return p.actor && p.actor->GetVisibility() != 0;
}

void SketchModel::appendWithAbove(std::array<CellBuffer, kLayerCount>* buffers, const Entity& item) const {
  AppendDrawing(buffers[item.state_], item.kind_, item.record_, item.fill_);
  auto above = [&](int kind, const void* record) {
    if (const Entity* e = find(kind, record); e != nullptr && e->state_ == 0) AppendDrawing(buffers[0], kind, record, e->fill_);
  };
  if (item.kind_ == kCollectEdge) {
    const auto* edge = static_cast<const maEdge*>(item.record_);
    for (const maNode* n : {edge->FirstNode(), edge->SecondNode()})
      if (n != nullptr) above(kCollectNode, n);
  } else if (item.kind_ == kCollectArea) {
    ForEachLoop(*static_cast<const maArea*>(item.record_), [&](const maArea& loop) {
      const maTip* tip = loop.StartTip();
      const maTip* t = tip;
      int steps = 0;
      do {
        if (t->edge != nullptr) {
          above(kCollectEdge, t->edge);
          if (t->node != nullptr) above(kCollectNode, t->node);
        }
        t = t->LoopNext();
      } while (t != nullptr && t != tip && ++steps < 1 << 22);
    });
  }
}

void SketchModel::setParts(std::span<const std::pair<int, int>> parts, std::span<const vtkSmartPointer<vtkActor>> actors,
                           const std::array<CellBuffer, kLayerCount>* buffers) {
  Canvas& canvas = view_;
  for (std::size_t k = 0; k < parts.size(); ++k) {
    const auto [layer, state] = parts[k];
    SetLayerData(actors[k], buffers[state][static_cast<std::size_t>(layer)], layer);
    actors[k]->SetVisibility(canvas.isLayerVisible(layer));
  }
}

void SketchModel::rebuildOverlays() {
  std::array<Buffers, 3> buffers;
  for (int kind = 0; kind < 3; ++kind)
    for (const void* record : selected_[static_cast<std::size_t>(kind)])
      if (const Entity* e = find(kind, record); e != nullptr && e->state_ == 1) appendWithAbove(buffers.data(), *e);
  setParts(kSelectedParts, selectedParts_, buffers.data());
}

void SketchModel::rebuildHover() {
  std::array<Buffers, 3> buffers;
  if (hovered_ != nullptr && hovered_->state_ == 2) appendWithAbove(buffers.data(), *hovered_);
  setParts(kHoverParts, hoverParts_, buffers.data());
}

bool SketchModel::flush() {
  bool lower = false;
  for (int kind = 0; kind < 3; ++kind) {
    if (!baseDirty_[static_cast<std::size_t>(kind)]) continue;
    baseDirty_[static_cast<std::size_t>(kind)] = false;
    rebuildBase(kind);
    lower = true;
  }
  // The feedback parts follow the layers' visibility as well.
  Canvas& canvas = view_;
  for (std::size_t k = 0; k < kSelectedParts.size(); ++k)
    if ((selectedParts_[k]->GetVisibility() != 0) != canvas.isLayerVisible(kSelectedParts[k].first)) overlaysDirty_ = true;
  for (std::size_t k = 0; k < kHoverParts.size(); ++k)
    if ((hoverParts_[k]->GetVisibility() != 0) != canvas.isLayerVisible(kHoverParts[k].first)) hoverDirty_ = true;
  if (updateDetail()) lower = true;
  if (overlaysDirty_) rebuildOverlays();
  if (hoverDirty_) rebuildHover();
  overlaysDirty_ = hoverDirty_ = false;
  return lower;
}

SketchModel::Pick SketchModel::pick(Pt p) {
  if (!view_.hasDocument()) return {};
  const double px = view_.grid().pixelSize();
  if (lastPick_.valid && lastPick_.at.x == p.x && lastPick_.at.y == p.y && lastPick_.pixel == px) return lastPick_.hit;
  const ObjectAtPoint hit =
      ObjectAt(view_.document(), index_, {static_cast<float>(p.x), static_cast<float>(p.y)}, 3 * px, 5 * px);
  lastPick_.valid = true;
  lastPick_.at = p;
  lastPick_.pixel = px;
  lastPick_.hit = {hit.kind, hit.object};
  return lastPick_.hit;
}

void SketchModel::hover(Pt p) {
  const Pick hit = pick(p);
  Entity* found = hit.kind == kCollectNothing ? nullptr : find(hit.kind, hit.record);
  if (found == hovered_) return;
  Entity* before = hovered_;
  hovered_ = found;
  if (before != nullptr) setState(*before, -1);
  if (found != nullptr) setState(*found, 2);
  view_.invalidateFeedback();
}

void SketchModel::clearHover() {
  Entity* before = hovered_;
  hovered_ = nullptr;
  if (before != nullptr) setState(*before, -1);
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
  // The drawing's own extent: the document's rectangle only ever grows while nodes are added
  // (a new model starts with a square metre), so it may be far larger than what is drawn. A
  // model without geometry is one length unit around the origin.
  const RectF r = ComputeModelExtent(view_.document());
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
    const SelectionOnly only(*this);
    doc.DoOperation(std::make_unique<SelectOperation>(kSelectName), ctx);
    DeselectAll(doc, ctx);
    SetNodeSelected(doc, n, true, ctx);
    doc.EndOperation();
    return;
  }
  doc.DoOperation(std::make_unique<AddNodeOperation>(), ctx);
  DeselectAll(doc, ctx);
  insertion.FindOrAddNode(pp, t, ctx);
  doc.EndOperation();
}

void SketchModel::clickSelect(Pt p, bool additive) {
  const Pick hit = pick(p);
  CModelDocImpl& doc = view_.document();
  const SelectionContext& ctx = view_.selectionContext();
  const SelectionOnly only(*this);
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
  const SelectionOnly only(*this);
  bool opened = false;
  if (!additive && view_.hasSelection()) {
    doc.DoOperation(std::make_unique<SelectOperation>(kSelectName), ctx);
    opened = true;
    DeselectAll(doc, ctx);
  }
  const ObjectAtPoint first = FirstUnselectedInRect(doc, index_, metres, ctx);
  if (first.kind != kCollectNothing) {
    if (!opened) doc.DoOperation(std::make_unique<SelectOperation>(kSelectName), ctx);
    opened = true;
    SelectInRect(doc, index_, first.kind, metres, true, ctx);
  }
  if (opened) doc.EndOperation();
}

}  // namespace kv::sketch2d
