#pragma once
// Shape objects: the automation face of one vertex, edge or block record of a 2D model. A
// shape refers to its record by address and follows it when the pool moves it; when the record
// dies or the document goes, the shape is detached and stays so (also when a deletion is
// undone). Shapes hold neither record nor document alive. The operations here are the ones
// the selection conditions and the collections use; positions and lengths are in the model's
// length unit (the document converts them to metres).

#include <cstdint>
#include <memory>
#include <string>

#include "kit/observers/observing_pointer.h"
#include "kit/pools/squeezable_pool.h"
#include "model/document/model_doc.h"
#include "model/records/model_records.h"

namespace Autoplex {

/// Shape kinds as the automation counts them.
inline constexpr int kShapeVertex = 1;
inline constexpr int kShapeEdge = 2;
inline constexpr int kShapeBlock = 3;

class CoShape {
public:
  CoShape() = default;
  CoShape(const CoShape&) = delete;
  CoShape& operator=(const CoShape&) = delete;
  virtual ~CoShape() = default;

  /// 1 vertex, 2 edge, 3 block.
  virtual int GetType() const = 0;
  /// A new shape of the same kind on the same model and record; null when detached.
  virtual std::unique_ptr<CoShape> Clone() const = 0;

  /// Attaches to a record of this shape's kind (null model or record: detached).
  void Attach(ModelSpace::CModelDocImpl* model, void* record);
  void Detach() { Attach(nullptr, nullptr); }
  /// Attaches to the model and the record of another shape of the same kind.
  void AttachLike(ModelSpace::CModelDocImpl* model, const CoShape& other);

  bool IsAttached() const { return Model() && record_; }
  ModelSpace::CModelDocImpl* Model() const;
  void* Record() const { return IsAttached() ? record_ : nullptr; }

  ModelSpace::maNode* GetVertexRecord() const;
  ModelSpace::maEdge* GetEdgeRecord() const;
  ModelSpace::maArea* GetBlockRecord() const;
  /// The record's common header; null when detached.
  ModelSpace::PoolItemHeader* Header() const;
  /// The record's attributable part (kind and number); null when detached.
  ModelSpace::AttributableEntity* GetEntity() const;

  /// The record's user flags word (memory only, not in the model file); 0 when detached.
  std::int32_t GetFlags() const;
  void SetFlags(std::int32_t value);

  void ToggleSelection(const ModelSpace::SelectionContext& context);
  bool IsSelectedIn(const ModelSpace::SelectionContext& context) const;
  /// The record's label ordinal; -1 when none or detached.
  int GetLabelIndex() const;
  /// The record's label name; empty when none or detached.
  std::string GetLabelName() const;

  /// Distance of the record from a point (0 when detached).
  double DistanceTo(float x, float y) const;
  /// Whether the shape lies within radius + tolerance (metres) of the centre; edges and blocks
  /// need a radius above 0.
  bool IsNear(float x, float y, double radius, double tolerance) const;
  /// Whether the shape lies within the rectangle widened by the tolerance (metres); edges and
  /// blocks need a rectangle whose larger side is above 0.
  bool IsInRectangle(float x1, float y1, float x2, float y2, double tolerance) const;

protected:
  /// Joins or leaves the relocation notices of this kind's pool.
  virtual void Observe(ModelSpace::CModelDocImpl& model, bool join) = 0;
  /// A relocation notice of this kind's pool.
  void Relocated(void* from, void* to);

private:
  ObservingPointer<ModelSpace::CModelDocBase> model_;
  void* record_ = nullptr;
};

template <class R, int Kind>
class CoShapeOf : public CoShape, public Observer<ModelSpace::RelocationData<R>> {
public:
  ~CoShapeOf() override { Detach(); }
  int GetType() const override { return Kind; }

protected:
  void Notify(ModelSpace::RelocationData<R> data) override { Relocated(data.from, data.to); }
  void Observe(ModelSpace::CModelDocImpl& model, bool join) override;
};

class CoVertex final : public CoShapeOf<ModelSpace::maNode, kShapeVertex> {
public:
  std::unique_ptr<CoShape> Clone() const override;
  /// The vertex lies on no edge and records the block that holds it.
  bool IsIsolated() const;
};

class CoEdge final : public CoShapeOf<ModelSpace::maEdge, kShapeEdge> {
public:
  std::unique_ptr<CoShape> Clone() const override;
  /// The block on one side (left: the tip at the end vertex, else the tip at the start vertex),
  /// replaced by its container block; selected in the automation context and returned, or null
  /// when that block has no boundary or is selected there already.
  ModelSpace::maArea* SelectSideBlock(bool left);
};

class CoBlock final : public CoShapeOf<ModelSpace::maArea, kShapeBlock> {
public:
  std::unique_ptr<CoShape> Clone() const override;
  bool IsMeshed() const;
};

/// A new detached shape of a kind (1, 2, 3); null for any other kind.
std::unique_ptr<CoShape> MakeShape(int kind);

}  // namespace Autoplex
