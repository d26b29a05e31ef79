#pragma once
// Shape selection conditions. A shape range stores no members: it keeps a condition and, at
// each evaluation, asks it to turn its parent's content (or nothing, for a root range) into a
// new content. Filtering conditions keep or drop the shapes they are given; the others build
// new shapes (the blocks beside edges, the boundary of blocks, the edges at a vertex, the edges
// along a line, the nearest shapes) or replay a set recorded once (the shapes an edit involved).
// Coordinates are in the model's length unit; no condition reports an error.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "automation/shapes/shape.h"
#include "model/edit/selection_ops.h"

namespace Autoplex {

/// The content of a range: shapes in the order they were added (removals keep the order of
/// the rest). Its shapes are its own and are never handed to a client.
class CoShapePool {
public:
  CoShapePool() = default;
  CoShapePool(const CoShapePool&) = delete;
  CoShapePool& operator=(const CoShapePool&) = delete;
  CoShapePool(CoShapePool&&) = default;
  CoShapePool& operator=(CoShapePool&&) = default;
  ~CoShapePool() { Clear(); }

  /// A new detached shape of the kind (1 vertex, 2 edge, 3 block); null for another kind.
  CoShape* AddOfType(int kind);
  /// A new shape on the same record as the given one; null for a null shape.
  CoShape* AddCopyOf(const CoShape* shape);
  /// Keeps only the shapes the test accepts.
  void RemoveIf(const std::function<bool(const CoShape&)>& drop);
  /// Detaches and frees every shape.
  void Clear();

  std::size_t Size() const { return items_.size(); }
  CoShape& At(std::size_t i) const { return *items_[i]; }

private:
  std::vector<std::unique_ptr<CoShape>> items_;
};

using ContentPtr = std::unique_ptr<CoShapePool>;

/// Appends the shapes of collected records (kind 0 block, 1 edge, 2 vertex) to a content.
void AddRecords(CoShapePool& content, ModelSpace::CModelDocImpl& model, const ModelSpace::CollectionList& list);

/// Shape-kind mask bits: 1 << kind.
inline constexpr int kMaskAllKinds = (1 << kShapeVertex) | (1 << kShapeEdge) | (1 << kShapeBlock);

class BaseCondition {
public:
  explicit BaseCondition(int typeMask = kMaskAllKinds) : typeMask_(typeMask) {}
  BaseCondition(const BaseCondition&) = delete;
  BaseCondition& operator=(const BaseCondition&) = delete;
  virtual ~BaseCondition() = default;

  /// Takes over the given content (null for a root range) and returns the new one (never null).
  virtual ContentPtr Apply(ContentPtr content) = 0;
  virtual bool IsUsable() const { return model_ != nullptr; }
  /// Set by the range before every evaluation; null when the range has no model.
  virtual void SetModel(ModelSpace::CModelDocImpl* model) { model_ = model; }
  ModelSpace::CModelDocImpl* Model() const { return model_; }

protected:
  /// A new content with every shape of the kinds in the mask (vertices, edges, blocks).
  ContentPtr CollectAll() const;

  int typeMask_;
  ModelSpace::CModelDocImpl* model_ = nullptr;
};

/// Whether an attribute holds a model entity (the attribute objects supply it).
using AttributeMembership = std::function<bool(const ModelSpace::AttributableEntity&)>;

// The factories: each condition made with the range's model (some read it at construction).
using ConditionPtr = std::unique_ptr<BaseCondition>;
/// Kind 0: every kind; 1, 2, 3: vertices, edges or blocks.
ConditionPtr MakeTypeCondition(int kind);
ConditionPtr MakeInRectangleCondition(double x1, double y1, double x2, double y2);
/// The radius is taken as its absolute value.
ConditionPtr MakeInCircleCondition(double x, double y, double radius);
ConditionPtr MakeNearestCondition(double x, double y);
/// The names are looked up once, now: labels added or renamed later do not count.
ConditionPtr MakeLabeledCondition(ModelSpace::CModelDocImpl* model, const std::string& vertexLabel,
                                  const std::string& edgeLabel, const std::string& blockLabel);
ConditionPtr MakeFlaggedCondition(std::int32_t value, std::int32_t mask);
ConditionPtr MakeAttributeCondition(AttributeMembership membership);
/// Live: the shapes selected in the model's visible selection context at each evaluation.
/// Not live: the shapes selected in the automation context now, recorded once.
ConditionPtr MakeSpecifiedCondition(ModelSpace::CModelDocImpl* model, bool live);
/// Left: the blocks on the left of the given edges, else on their right.
ConditionPtr MakeSideCondition(bool left);
/// Mode 1 inner edges and free vertices, 2 outer and inner, any other outer only; of the given
/// blocks, else of one block (when given), else of all blocks.
ConditionPtr MakeBoundaryCondition(ModelSpace::CModelDocImpl* model, int mode, ModelSpace::maArea* block);
ConditionPtr MakeEdgesCondition(ModelSpace::CModelDocImpl* model, ModelSpace::maNode* vertex);
/// The edges along the segment (angle 0) or the arc of that angle (radians, signed).
ConditionPtr MakeLineCondition(double x1, double y1, double x2, double y2, double angle);

}  // namespace Autoplex
