/*
 * Ties a shape object to one model record and answers for it: label, selection, user flags,
 * distances and hit tests. Attaching joins the relocation channel of the record's kind, and a
 * later notice for that record either moves the stored address or drops it. Queries go through
 * getters that check the kind and give null when detached, so a detached shape gets a neutral
 * answer. User flags sit outside the records in one table per document, made with the first
 * non-zero word and erased when the document ends.
 */
#include "automation/shapes/shape.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

#include "model/document/selection_state.h"
#include "model/edit/selection_ops.h"

namespace Autoplex {

using namespace ModelSpace;

namespace {

// The user flags words of one model's records. The records have no room for them, so they
// live here, keyed by record address, and follow the records through moves and deaths.
class FlagTable final : public Observer<RelocationData<maNode>>,
                        public Observer<RelocationData<maEdge>>,
                        public Observer<RelocationData<maArea>>,
                        public Observer<const CModelDocBase*> {
public:
  explicit FlagTable(CModelDocImpl& model) : model_(&model) {
    model.GetNodeChangeObservable().Attach(this);
    model.GetEdgeChangeObservable().Attach(this);
    model.GetAreaChangeObservable().Attach(this);
    model.GetObservable()->Attach(this);
  }
  ~FlagTable() {
    if (!model_) return;
    model_->GetNodeChangeObservable().Detach(this);
    model_->GetEdgeChangeObservable().Detach(this);
    model_->GetAreaChangeObservable().Detach(this);
    model_->GetObservable()->Detach(this);
  }

  std::int32_t Get(const void* record) const {
    auto it = words_.find(record);
    return it == words_.end() ? 0 : it->second;
  }
  void Set(const void* record, std::int32_t value) {
    // Zero is kept as a missing entry, which Get reads back as 0, so the map holds non-zero words
    // only.
    if (value == 0) words_.erase(record);
    else words_[record] = value;
  }

  void Notify(RelocationData<maNode> d) override { Move(d.from, d.to); }
  void Notify(RelocationData<maEdge> d) override { Move(d.from, d.to); }
  void Notify(RelocationData<maArea> d) override { Move(d.from, d.to); }
  void Notify(const CModelDocBase* gone) override;

private:
  void Move(const void* from, const void* to) {
    auto it = words_.find(from);
    if (it == words_.end()) return;
    const std::int32_t value = it->second;
    // The value is copied out before the erase invalidates the iterator. A null destination means
    // the record died: its word is dropped, and a record placed at that address later starts from
    // 0.
    words_.erase(it);
    if (to) words_[to] = value;
  }

  CModelDocImpl* model_;
  std::unordered_map<const void*, std::int32_t> words_;
};

std::map<const CModelDocBase*, std::unique_ptr<FlagTable>>& FlagTables() {
  static std::map<const CModelDocBase*, std::unique_ptr<FlagTable>> tables;
  return tables;
}

void FlagTable::Notify(const CModelDocBase* gone) {
  // The document is ending: its observer lists go with it, so nothing is detached.
  model_ = nullptr;
  // This destroys the very table that is running, so it has to stay the last statement. The
  // destructor then finds model_ null and skips its detaching.
  FlagTables().erase(gone);
}

FlagTable* FindFlagTable(const CModelDocImpl& model) {
  auto it = FlagTables().find(&model);
  return it == FlagTables().end() ? nullptr : it->second.get();
}

FlagTable& FlagTableOf(CModelDocImpl& model) {
  auto& slot = FlagTables()[&model];
  if (!slot) slot = std::make_unique<FlagTable>(model);
  return *slot;
}

}  // namespace

// ---- attachment -----------------------------------------------------------------------------

CModelDocImpl* CoShape::Model() const { return dynamic_cast<CModelDocImpl*>(model_.Get()); }

void CoShape::Attach(CModelDocImpl* model, void* record) {
  CModelDocImpl* old = Model();
  if (old == model && record_ == record) return;
  // The old channel is left while Model() and record_ still describe it. A null record_ means the
  // shape is on no channel.
  if (old && record_) Observe(*old, false);
  model_.Set(model);
  record_ = record;
  if (model && record) Observe(*model, true);
}

void CoShape::AttachLike(CModelDocImpl* model, const CoShape& other) {
  // A shape of another kind hands over a null record: this one then knows the model but counts as
  // detached.
  Attach(model, other.GetType() == GetType() ? other.record_ : nullptr);
}

void CoShape::Relocated(void* from, void* to) {
  if (from != record_) return;
  if (!to) {
    // Death takes the shape off the channel here, and record_ becomes null below, so a later
    // Attach or the destructor does not leave a second time.
    if (CModelDocImpl* m = Model()) Observe(*m, false);
  }
  record_ = to;
}

// The kind picks the channel at compile time. ~CoShapeOf reaches this through Detach, which works
// there because the override still exists at that level; from ~CoShape the call would be pure
// virtual.
template <class R, int Kind>
void CoShapeOf<R, Kind>::Observe(CModelDocImpl& model, bool join) {
  Observable<RelocationData<R>>* channel = nullptr;
  if constexpr (Kind == kShapeVertex) channel = &model.GetNodeChangeObservable();
  else if constexpr (Kind == kShapeEdge) channel = &model.GetEdgeChangeObservable();
  else channel = &model.GetAreaChangeObservable();
  if (join) channel->Attach(this);
  else channel->Detach(this);
}

// Observe is defined only in this source, so each kind used elsewhere needs its instantiation
// here.
template class CoShapeOf<maNode, kShapeVertex>;
template class CoShapeOf<maEdge, kShapeEdge>;
template class CoShapeOf<maArea, kShapeBlock>;

namespace {
template <class T>
std::unique_ptr<CoShape> CloneOf(const CoShape& shape) {
  if (!shape.IsAttached()) return nullptr;
  auto copy = std::make_unique<T>();
  copy->Attach(shape.Model(), shape.Record());
  return copy;
}
}  // namespace

std::unique_ptr<CoShape> CoVertex::Clone() const { return CloneOf<CoVertex>(*this); }
std::unique_ptr<CoShape> CoEdge::Clone() const { return CloneOf<CoEdge>(*this); }
std::unique_ptr<CoShape> CoBlock::Clone() const { return CloneOf<CoBlock>(*this); }

std::unique_ptr<CoShape> MakeShape(int kind) {
  switch (kind) {
    case kShapeVertex: return std::make_unique<CoVertex>();
    case kShapeEdge: return std::make_unique<CoEdge>();
    case kShapeBlock: return std::make_unique<CoBlock>();
    default: return nullptr;
  }
}

// ---- records --------------------------------------------------------------------------------

maNode* CoShape::GetVertexRecord() const {
  // record_ is an untyped address, so the kind has to match before the cast.
  return GetType() == kShapeVertex ? static_cast<maNode*>(Record()) : nullptr;
}
maEdge* CoShape::GetEdgeRecord() const {
  return GetType() == kShapeEdge ? static_cast<maEdge*>(Record()) : nullptr;
}
maArea* CoShape::GetBlockRecord() const {
  return GetType() == kShapeBlock ? static_cast<maArea*>(Record()) : nullptr;
}

// Converting from the concrete record type lets the compiler find the header part within the
// record; a direct cast of the void pointer would assume it sits at the start.
PoolItemHeader* CoShape::Header() const {
  if (maNode* n = GetVertexRecord()) return n;
  if (maEdge* e = GetEdgeRecord()) return e;
  if (maArea* a = GetBlockRecord()) return a;
  return nullptr;
}

AttributableEntity* CoShape::GetEntity() const {
  if (maNode* n = GetVertexRecord()) return n;
  if (maEdge* e = GetEdgeRecord()) return e;
  if (maArea* a = GetBlockRecord()) return a;
  return nullptr;
}

std::int32_t CoShape::GetFlags() const {
  if (!IsAttached()) return 0;
  const FlagTable* table = FindFlagTable(*Model());
  return table ? table->Get(record_) : 0;
}

void CoShape::SetFlags(std::int32_t value) {
  if (!IsAttached() || GetFlags() == value) return;
  FlagTableOf(*Model()).Set(record_, value);
}

void CoShape::ToggleSelection(const SelectionContext& context) {
  CModelDocImpl* m = Model();
  if (!m) return;
  if (maNode* n = GetVertexRecord()) ToggleNode(*m, n, context);
  else if (maEdge* e = GetEdgeRecord()) ToggleEdge(*m, e, context);
  else if (maArea* a = GetBlockRecord()) ToggleArea(*m, a, context);
}

bool CoShape::IsSelectedIn(const SelectionContext& context) const {
  // A block's mark is read from the area OuterLoop gives, which need not be the record the shape
  // is attached to.
  if (maArea* a = GetBlockRecord()) return ModelSpace::IsSelectedIn(*OuterLoop(a), context);
  const PoolItemHeader* h = Header();
  return h && ModelSpace::IsSelectedIn(*h, context);
}

int CoShape::GetLabelIndex() const {
  if (maNode* n = GetVertexRecord()) return n->label;
  if (maEdge* e = GetEdgeRecord()) return e->label;
  if (maArea* a = GetBlockRecord()) return a->label;
  return -1;
}

std::string CoShape::GetLabelName() const {
  const int index = GetLabelIndex();
  if (index < 0) return {};
  // An index of 0 or more comes only from an attached record, so Model() is not null here.
  const maLabel* label = Model()->GetLabelPool().GetAt(index);
  return label ? std::string(label->name) : std::string();
}

// ---- geometry -------------------------------------------------------------------------------

double CoShape::DistanceTo(float x, float y) const {
  CModelDocImpl* m = Model();
  if (!m) return 0;
  const double f = m->UnitFactor();
  // Edges and blocks measure in metres, while vertices take the model units as they are. With a
  // factor of 0.001, x = 5 becomes 0.005, and a distance of 0.002 goes back as 2.
  const V2D<float> p{static_cast<float>(x * f), static_cast<float>(y * f)};
  if (maNode* n = GetVertexRecord()) return m->DistanceToNode(n, x, y);
  if (maEdge* e = GetEdgeRecord()) {
    maEdge resolved;
    return e->ResolvedCopy(resolved).NearestPoint(p) / f;
  }
  if (maArea* a = GetBlockRecord()) return a->DistanceTo(p) / f;
  return 0;
}

bool CoShape::IsNear(float x, float y, double radius, double tolerance) const {
  CModelDocImpl* m = Model();
  if (!m) return false;
  if (maNode* n = GetVertexRecord()) return m->NodeNearPoint(n, x, y, radius, tolerance);
  // Stands after the vertex test, so a vertex still gets its own check with radius 0. Written as a
  // negation, it also refuses a NaN radius.
  if (!(radius > 0)) return false;
  const double f = m->UnitFactor();
  const V2D<float> p{static_cast<float>(x * f), static_cast<float>(y * f)};
  if (maEdge* e = GetEdgeRecord()) {
    maEdge resolved;
    return e->ResolvedCopy(resolved).InCircle(p, radius * f, tolerance);
  }
  if (maArea* a = GetBlockRecord()) return a->InCircle(p, radius * f, tolerance);
  return false;
}

bool CoShape::IsInRectangle(float x1, float y1, float x2, float y2, double tolerance) const {
  CModelDocImpl* m = Model();
  if (!m) return false;
  const RectF units{x1, y1, x2, y2};
  if (maNode* n = GetVertexRecord()) return m->NodeInRect(n, units, tolerance);
  // The sides are signed. A 0 by 4 rectangle passes with max(0, 4) = 4, while corners (5, 3) and
  // (1, 3) give max(-4, 0) = 0 and are refused.
  if (!(std::max(x2 - x1, y2 - y1) > 0)) return false;
  const float f = static_cast<float>(m->UnitFactor());
  const RectF metres{x1 * f, y1 * f, x2 * f, y2 * f};
  if (maEdge* e = GetEdgeRecord()) {
    maEdge resolved;
    return e->ResolvedCopy(resolved).InRect(metres, tolerance);
  }
  if (maArea* a = GetBlockRecord()) return a->InRect(metres, tolerance);
  return false;
}

// ---- kinds ----------------------------------------------------------------------------------

bool CoVertex::IsIsolated() const {
  const maNode* n = GetVertexRecord();
  return n && (n->flags & kNodeIsolated);
}

maArea* CoEdge::SelectSideBlock(bool left) {
  maEdge* e = GetEdgeRecord();
  if (!e) return nullptr;
  // Tip 0 runs from the start vertex to the end vertex: the block on its left.
  maArea* block = OuterLoop(e->tips[left ? 0 : 1].area);
  if (!block || !block->start) return nullptr;
  const SelectionContext& automation = AutomationContext();
  // The toggle below would clear a mark already set. Because of this test, two edges of one block
  // yield it once until the automation selection is cleared.
  if (ModelSpace::IsSelectedIn(*block, automation)) return nullptr;
  ToggleArea(*Model(), block, automation);
  return block;
}

bool CoBlock::IsMeshed() const {
  const maArea* a = GetBlockRecord();
  return a && a->IsMeshed();
}

}  // namespace Autoplex
