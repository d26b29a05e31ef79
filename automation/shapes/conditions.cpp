/*
 * Evaluates shape conditions: Apply takes a content, or null for a root range, and returns a
 * content of CoShape objects. Filters erase from what they are given, or from all that CollectAll
 * finds when given nothing. The derived sets build a fresh content, often by letting a model
 * function fill a CollectionList that AddRecords turns into attached shapes. The side and boundary
 * conditions use the automation selection as scratch space and clear it before and after, so
 * evaluating them discards marks set there earlier. Labels and recorded shapes are read at
 * construction, so the moment their factory is called matters.
 */
#include "automation/shapes/conditions.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "model/document/selection_state.h"
#include "model/edit/labels_ops.h"

namespace Autoplex {

using namespace ModelSpace;

// ---- content --------------------------------------------------------------------------------

CoShape* CoShapePool::AddOfType(int kind) {
  std::unique_ptr<CoShape> shape = MakeShape(kind);
  if (!shape) return nullptr;
  items_.push_back(std::move(shape));
  // The vector holds pointers to the shapes, so this address survives later additions; it ends
  // when RemoveIf erases the shape or the pool is cleared.
  return items_.back().get();
}

CoShape* CoShapePool::AddCopyOf(const CoShape* shape) {
  if (!shape) return nullptr;
  CoShape* copy = AddOfType(shape->GetType());
  if (copy) copy->AttachLike(shape->Model(), *shape);
  return copy;
}

// Erases the shapes for which drop returns true, so a caller that wants to keep matches passes the
// negated test, as FilteringCondition::Apply does.
void CoShapePool::RemoveIf(const std::function<bool(const CoShape&)>& drop) {
  std::erase_if(items_, [&](const std::unique_ptr<CoShape>& s) { return drop(*s); });
}

void CoShapePool::Clear() { items_.clear(); }

void AddRecords(CoShapePool& content, CModelDocImpl& model, const CollectionList& list) {
  CollectionList::Cursor c;
  for (const CollectionItem* item = c.First(list); item; item = c.Next()) {
    int kind = 0;
    switch (item->kind) {
      case kCollectArea: kind = kShapeBlock; break;
      case kCollectEdge: kind = kShapeEdge; break;
      case kCollectNode: kind = kShapeVertex; break;
      // Here continue acts on the loop, not the switch, so a record of another kind is skipped.
      // The three cases above give valid shape kinds, which is why the result of AddOfType is used
      // without a null test.
      default: continue;
    }
    content.AddOfType(kind)->Attach(&model, item->object);
  }
}

// The mask decides which kinds are read from the model: for edges alone it is 1 << 2 = 4, so only
// the edge flag is true. Without a usable model the content is empty, not null.
ContentPtr BaseCondition::CollectAll() const {
  auto content = std::make_unique<CoShapePool>();
  if (!IsUsable()) return content;
  CollectionList list;
  ModelSpace::CollectAll(*model_, (typeMask_ & (1 << kShapeVertex)) != 0, (typeMask_ & (1 << kShapeEdge)) != 0,
                         (typeMask_ & (1 << kShapeBlock)) != 0, list);
  AddRecords(*content, *model_, list);
  return content;
}

namespace {

// Passes the coordinates through single precision and back, so 0.1 becomes about 0.100000001.
// Points given as double then compare equal to the same points given as float.
V2D<double> Rounded(double x, double y) {
  return {static_cast<double>(static_cast<float>(x)), static_cast<double>(static_cast<float>(y))};
}

// ---- filters --------------------------------------------------------------------------------

class FilteringCondition : public BaseCondition {
public:
  using BaseCondition::BaseCondition;
  virtual bool Test(const CoShape& shape) const = 0;
  ContentPtr Apply(ContentPtr content) override {
    // Only null means a root range. An empty content is a valid input and stays empty, so it must
    // not be replaced by the whole model.
    if (!content) content = CollectAll();
    content->RemoveIf([this](const CoShape& s) { return !Test(s); });
    return content;
  }
};

class conditionType final : public FilteringCondition {
public:
  using FilteringCondition::FilteringCondition;
  // For a root range CollectAll has already applied the same mask; the test matters when a parent
  // range hands over mixed kinds.
  bool Test(const CoShape& s) const override { return ((1 << s.GetType()) & typeMask_) != 0; }
};

class conditionInRectangle final : public FilteringCondition {
public:
  // The corners may come in any order: x1 = 5 and x2 = 2 are stored as 2 and 5, so the test can
  // rely on the first corner being the lower one.
  conditionInRectangle(float x1, float y1, float x2, float y2)
      : x1_(std::min(x1, x2)), y1_(std::min(y1, y2)), x2_(std::max(x1, x2)), y2_(std::max(y1, y2)) {}
  bool Test(const CoShape& s) const override {
    return IsUsable() && s.IsInRectangle(x1_, y1_, x2_, y2_, model_->GetTolerance());
  }

private:
  float x1_, y1_, x2_, y2_;
};

class conditionInCircle final : public FilteringCondition {
public:
  conditionInCircle(double x, double y, double r) : x_(x), y_(y), r_(std::fabs(r)) {}
  bool Test(const CoShape& s) const override {
    return IsUsable() &&
           s.IsNear(static_cast<float>(x_), static_cast<float>(y_), r_, model_->GetTolerance());
  }

private:
  double x_, y_, r_;
};

class conditionLabeled final : public FilteringCondition {
public:
  // Resolves the three names to ordinals once. An empty name, or a missing model, gives -1, which
  // Test treats as matching no shape of that kind.
  conditionLabeled(CModelDocImpl* model, const std::string& v, const std::string& e, const std::string& b) {
    const std::string* names[3] = {&v, &e, &b};
    for (int i = 0; i < 3; ++i)
      index_[i] = model && !names[i]->empty() ? FindLabel(*model, *names[i]) : -1;
  }
  bool Test(const CoShape& s) const override {
    if (!s.IsAttached()) return false;
    // Kinds run from 1 to 3 and the array from 0, in the order vertex, edge, block. Testing wanted
    // against -1 first keeps unlabelled shapes from matching a name that was not found.
    const int wanted = index_[s.GetType() - 1];
    return wanted != -1 && wanted == s.GetLabelIndex();
  }

private:
  int index_[3];  ///< vertex, edge, block label ordinals; -1 none
};

class conditionFlagged final : public FilteringCondition {
public:
  conditionFlagged(std::int32_t value, std::int32_t mask) : value_(value), mask_(mask) {}
  // Compares only the bits in the mask. With value 5 and mask 4, flags 6 pass, since both sides
  // reduce to 4; with mask 0 every shape passes.
  bool Test(const CoShape& s) const override { return (s.GetFlags() & mask_) == (value_ & mask_); }

private:
  std::int32_t value_, mask_;
};

class conditionAttribute final : public FilteringCondition {
public:
  explicit conditionAttribute(AttributeMembership m) : membership_(std::move(m)) {}
  bool Test(const CoShape& s) const override {
    const AttributableEntity* e = s.GetEntity();
    // An empty membership function accepts nothing; calling it untested would throw
    // std::bad_function_call.
    return e && membership_ && membership_(*e);
  }

private:
  AttributeMembership membership_;
};

class conditionSelected final : public FilteringCondition {
public:
  bool Test(const CoShape& s) const override {
    // The visible selection is read at each test, so the result follows what is selected at
    // evaluation time, unlike the set conditionInvolved records.
    return IsUsable() && s.IsAttached() && s.IsSelectedIn(model_->GetSelectionContext());
  }
};

// ---- derived sets ---------------------------------------------------------------------------

class conditionNearest final : public BaseCondition {
public:
  conditionNearest(double x, double y) : x_(x), y_(y) {}
  // With a given content, finds the nearest shape of each kind separately, so up to three come
  // back, in the order vertex, edge, block. For a root range the model's own search does the work.
  ContentPtr Apply(ContentPtr given) override {
    auto result = std::make_unique<CoShapePool>();
    if (given) {
      const CoShape* best[3] = {nullptr, nullptr, nullptr};
      double distance[3] = {FLT_MAX, FLT_MAX, FLT_MAX};
      for (std::size_t i = 0; i < given->Size(); ++i) {
        const CoShape& s = given->At(i);
        const int k = s.GetType() - 1;
        // Once a shape of this kind lies at distance 0 no other can be nearer, so the remaining
        // ones skip the distance computation. Among equal distances the first shape wins, because
        // the comparison below is strict.
        if (!(distance[k] > 0)) continue;
        const double d = s.DistanceTo(static_cast<float>(x_), static_cast<float>(y_));
        if (d < distance[k]) {
          distance[k] = d;
          best[k] = &s;
        }
      }
      for (int k = 0; k < 3; ++k)
        if (distance[k] < FLT_MAX) result->AddCopyOf(best[k]);
    } else if (IsUsable()) {
      CollectionList list;
      CollectNear(*model_, Rounded(x_, y_), list, AutomationContext());
      AddRecords(*result, *model_, list);
    }
    return result;
  }

private:
  double x_, y_;
};

class conditionSide final : public BaseCondition {
public:
  explicit conditionSide(bool left) : left_(left) {}
  ContentPtr Apply(ContentPtr given) override {
    auto result = std::make_unique<CoShapePool>();
    if (given && IsUsable()) {
      const SelectionContext& automation = AutomationContext();
      // Starts from an empty automation selection, so that marks left by earlier work cannot
      // influence which side blocks are found; the second call below leaves nothing marked behind.
      DeselectAll(*model_, automation);
      for (std::size_t i = 0; i < given->Size(); ++i) {
        auto* edge = dynamic_cast<CoEdge*>(&given->At(i));
        if (!edge || !edge->GetEdgeRecord()) continue;
        if (maArea* block = edge->SelectSideBlock(left_)) result->AddOfType(kShapeBlock)->Attach(model_, block);
      }
      DeselectAll(*model_, automation);
    }
    return result;
  }

private:
  bool left_;
};

// Holds one record of a model and follows it through moves; a dead record becomes null.
template <class Record>
class RecordHolder : public Observer<RelocationData<Record>> {
public:
  // Unsubscribes before the holder goes away; otherwise the model's channel would keep a pointer
  // to a destroyed observer.
  ~RecordHolder() { Hold(nullptr, nullptr); }
  void Hold(CModelDocImpl* model, Record* record) {
    // Detaches from the old model while owner_ still names it. A null record_ means there is no
    // subscription left to end, because Notify has already detached.
    if (CModelDocImpl* old = Owner(); old && record_) Channel(*old).Detach(this);
    owner_.Set(model);
    record_ = record;
    if (model && record) Channel(*model).Attach(this);
  }
  Record* Get() const { return Owner() ? record_ : nullptr; }
  void Notify(RelocationData<Record> d) override {
    // The channel reports changes of every record of this type, so those about other records are
    // ignored. When the held one dies, the holder detaches first and then stores null, which keeps
    // Hold from detaching a second time.
    if (d.from != record_) return;
    if (!d.to) {
      if (CModelDocImpl* m = Owner()) Channel(*m).Detach(this);
    }
    record_ = d.to;
  }

private:
  CModelDocImpl* Owner() const { return dynamic_cast<CModelDocImpl*>(owner_.Get()); }
  static Observable<RelocationData<Record>>& Channel(CModelDocImpl& m) {
    if constexpr (std::is_same_v<Record, maNode>) return m.GetNodeChangeObservable();
    else return m.GetAreaChangeObservable();
  }
  ObservingPointer<CModelDocBase> owner_;
  Record* record_ = nullptr;
};

class conditionBoundary final : public BaseCondition {
public:
  // Turns the mode into two flags: mode 1 gives 2 (inner only), mode 2 gives 3 (inner and outer),
  // and any other mode gives 1 (outer only).
  conditionBoundary(CModelDocImpl* model, int mode, maArea* block) : bits_(mode == 1 ? 2 : mode == 2 ? 3 : 1) {
    model_ = model;
    if (model && block) block_.Hold(model, block);
  }
  // Marks the blocks in question in the automation selection, then collects edges by how they
  // relate to it. Given blocks take precedence over the stored one; a given content without blocks
  // marks nothing and does not fall back to all blocks.
  ContentPtr Apply(ContentPtr given) override {
    auto result = std::make_unique<CoShapePool>();
    if (!IsUsable()) return result;
    const SelectionContext& automation = AutomationContext();
    DeselectAll(*model_, automation);
    if (given) {
      for (std::size_t i = 0; i < given->Size(); ++i)
        if (maArea* a = given->At(i).GetBlockRecord()) ToggleArea(*model_, a, automation);
    } else if (maArea* own = block_.Get()) {
      ToggleArea(*model_, own, automation);
    } else {
      SelectAll(*model_, automation);
    }
    CollectionList list;
    CollectEdgesBySelection(*model_, (bits_ & 2) != 0, (bits_ & 1) != 0, list, automation);
    if (bits_ & 2) CollectNodesOfSelectedAreas(*model_, list, automation);
    AddRecords(*result, *model_, list);
    DeselectAll(*model_, automation);
    return result;
  }

private:
  int bits_;  ///< bit 0 outer edges, bit 1 inner edges and free vertices
  RecordHolder<maArea> block_;
};

class conditionEdges final : public BaseCondition {
public:
  conditionEdges(CModelDocImpl* model, maNode* vertex) {
    model_ = model;
    if (model && vertex) vertex_.Hold(model, vertex);
  }
  // Also requires the vertex to be alive: once its record is deleted, the holder yields null and
  // the condition returns empty contents.
  bool IsUsable() const override { return model_ && vertex_.Get(); }
  ContentPtr Apply(ContentPtr given) override {
    auto result = std::make_unique<CoShapePool>();
    if (!IsUsable()) return result;
    maNode* vertex = vertex_.Get();
    if (given) {
      for (std::size_t i = 0; i < given->Size(); ++i) {
        const maEdge* e = given->At(i).GetEdgeRecord();
        if (!e) continue;
        maEdge resolved;
        e->ResolvedCopy(resolved);
        // The ends are compared as node records, not by coordinates, and are read from a resolved
        // copy, so the given edge itself stays unchanged.
        if (resolved.FirstNode() == vertex || resolved.SecondNode() == vertex) result->AddCopyOf(&given->At(i));
      }
    } else {
      CollectionList list;
      CollectEdgesOfNode(*model_, vertex, list);
      AddRecords(*result, *model_, list);
    }
    return result;
  }

private:
  RecordHolder<maNode> vertex_;
};

class conditionLine final : public BaseCondition {
public:
  conditionLine(double x1, double y1, double x2, double y2, double angle)
      : start_(Rounded(x1, y1)), end_(Rounded(x2, y2)), angle_(angle) {}
  // Ignores the given content and searches the model again each time, so edges added along the
  // line later are found too.
  ContentPtr Apply(ContentPtr) override {
    auto result = std::make_unique<CoShapePool>();
    if (!IsUsable()) return result;
    CollectionList list;
    CollectOnLine(*model_, start_, end_, angle_, list);
    AddRecords(*result, *model_, list);
    return result;
  }

private:
  V2D<double> start_, end_;
  double angle_;
};

class conditionInvolved final : public BaseCondition {
public:
  explicit conditionInvolved(CModelDocImpl* model) {
    model_ = model;
    if (!model) return;
    // CollectAll reads model_, so the member must be set before this call. The filter below then
    // keeps what is marked in the automation selection at this moment.
    snapshot_ = CollectAll();
    const SelectionContext& automation = AutomationContext();
    snapshot_->RemoveIf([&](const CoShape& s) { return !s.IsSelectedIn(automation); });
  }
  ContentPtr Apply(ContentPtr) override {
    auto result = std::make_unique<CoShapePool>();
    if (snapshot_)
      for (std::size_t i = 0; i < snapshot_->Size(); ++i) result->AddCopyOf(&snapshot_->At(i));
    return result;
  }

private:
  ContentPtr snapshot_;
};

}  // namespace

// ---- factories ------------------------------------------------------------------------------

ConditionPtr MakeTypeCondition(int kind) {
  // Kind 2 gives the mask 4; kind 0, or any value outside 1 to 3, gives all kinds, 2 + 4 + 8 = 14.
  const int mask = kind >= kShapeVertex && kind <= kShapeBlock ? 1 << kind : kMaskAllKinds;
  return std::make_unique<conditionType>(mask);
}
ConditionPtr MakeInRectangleCondition(double x1, double y1, double x2, double y2) {
  return std::make_unique<conditionInRectangle>(static_cast<float>(x1), static_cast<float>(y1),
                                                static_cast<float>(x2), static_cast<float>(y2));
}
ConditionPtr MakeInCircleCondition(double x, double y, double radius) {
  return std::make_unique<conditionInCircle>(x, y, radius);
}
ConditionPtr MakeNearestCondition(double x, double y) { return std::make_unique<conditionNearest>(x, y); }
ConditionPtr MakeLabeledCondition(CModelDocImpl* model, const std::string& vertexLabel, const std::string& edgeLabel,
                                  const std::string& blockLabel) {
  return std::make_unique<conditionLabeled>(model, vertexLabel, edgeLabel, blockLabel);
}
ConditionPtr MakeFlaggedCondition(std::int32_t value, std::int32_t mask) {
  return std::make_unique<conditionFlagged>(value, mask);
}
ConditionPtr MakeAttributeCondition(AttributeMembership membership) {
  return std::make_unique<conditionAttribute>(std::move(membership));
}
ConditionPtr MakeSpecifiedCondition(CModelDocImpl* model, bool live) {
  if (live) return std::make_unique<conditionSelected>();
  // Records the shapes during this call, so it must run before the automation selection is
  // cleared.
  return std::make_unique<conditionInvolved>(model);
}
ConditionPtr MakeSideCondition(bool left) { return std::make_unique<conditionSide>(left); }
ConditionPtr MakeBoundaryCondition(CModelDocImpl* model, int mode, maArea* block) {
  return std::make_unique<conditionBoundary>(model, mode, block);
}
ConditionPtr MakeEdgesCondition(CModelDocImpl* model, maNode* vertex) {
  return std::make_unique<conditionEdges>(model, vertex);
}
ConditionPtr MakeLineCondition(double x1, double y1, double x2, double y2, double angle) {
  return std::make_unique<conditionLine>(x1, y1, x2, y2, angle);
}

}  // namespace Autoplex
