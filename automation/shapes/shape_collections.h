#pragma once
// The shape collections of a 2D model. A ShapeRange keeps its parent range, a condition and
// its model; its members are computed from the current model at every use (Count, Item, the
// enumeration and every edit). Shapes stands for all shapes of one model and offers the
// additions and the whole-model edits. Members are handed out as new shape objects.

#include "automation/idl/autoplex.h"
#include "automation/shapes/conditions.h"
#include "kit/observers/observing_pointer.h"
#include "platform/com/core/com_ptr.h"
#include "platform/com/core/object.h"

namespace Autoplex {

using kv::com::BString;
using kv::com::HRESULT;
using kv::com::VariantBool;

class CoShapeRange final : public kv::com::Object<CoShapeRange, ShapeRange, kv::com::ISupportErrorInfo> {
public:
  static constexpr kv::com::IID ErrorInfoIids[] = {ShapeRange::iid};

  /// A new range over the parent's members (null: a root range) on the model (null: no model
  /// and no members) with the condition (null: no members), counted, into *out.
  static HRESULT Make(CoShapeRange* parent, ModelSpace::CModelDocImpl* model, ConditionPtr condition,
                      ShapeRange** out);
  /// As Make, also giving the implementation (no reference of its own).
  static HRESULT MakeWith(CoShapeRange* parent, ModelSpace::CModelDocImpl* model, ConditionPtr condition,
                          ShapeRange** out, CoShapeRange** impl);

  ModelSpace::CModelDocImpl* Model() const;
  /// The members now.
  ContentPtr Evaluate() const;

  HRESULT get__NewEnum(kv::com::IUnknown** enumerator) override;
  HRESULT get_Item(const kv::com::Variant& index, kv::com::IDispatch** item) override;
  HRESULT get_Count(std::int32_t* count) override;
  HRESULT get_Application(IApplication** application) override;
  HRESULT InRectangle(Point* corner1, Point* corner2, ShapeRange** range) override;
  HRESULT InCircle(Point* centre, double radius, ShapeRange** range) override;
  HRESULT Nearest(Point* point, ShapeRange** range) override;
  HRESULT get_Vertices(ShapeRange** range) override;
  HRESULT get_Edges(ShapeRange** range) override;
  HRESULT get_Blocks(ShapeRange** range) override;
  HRESULT Boundary(std::int32_t mode, ShapeRange** range) override;
  HRESULT Labeled(const BString& vertexLabel, const BString& edgeLabel, const BString& blockLabel,
                  ShapeRange** range) override;
  HRESULT Flagged(std::int32_t value, std::int32_t mask, ShapeRange** range) override;
  HRESULT get_LeftSide(ShapeRange** range) override;
  HRESULT get_RightSide(ShapeRange** range) override;
  HRESULT Attributed(Attribute* attribute, ShapeRange** range) override;
  HRESULT get_MeshState(std::int32_t* state) override;
  HRESULT Select() override;
  HRESULT Delete() override;
  HRESULT BuildMesh(VariantBool labelledOnly, VariantBool keepExisting) override;
  HRESULT RemoveMesh(VariantBool unlabelledOnly) override;
  HRESULT get_Spacing(double* spacing) override;
  HRESULT put_Spacing(double spacing) override;
  HRESULT put_Label(const BString& name) override;
  HRESULT get_Model(IModel** model) override;
  HRESULT get_Extent(Rectangle** extent) override;
  HRESULT Move(std::int32_t mode, Point* point, double value, ShapeRange** range) override;
  HRESULT Copy(std::int32_t mode, Point* point, double value, std::int32_t count, ShapeRange** range) override;
  HRESULT Export(ExportSettings* settings) override;

  /// Writes the members as the settings say; failures reported with the interface's IID.
  HRESULT ExportMembers(ExportSettings* settings, const kv::com::IID& iid);

  /// The item and mesh failures are reported with this interface's IID.
  HRESULT ItemAs(const kv::com::Variant& index, kv::com::IDispatch** item, const kv::com::IID& iid);
  HRESULT BuildMeshAs(VariantBool labelledOnly, VariantBool keepExisting, const kv::com::IID& iid);

private:
  HRESULT Child(ConditionPtr condition, ShapeRange** range);

  kv::com::ComPtr<ShapeRange> parentRef_;
  CoShapeRange* parent_ = nullptr;
  ObservingPointer<ModelSpace::CModelDocBase> model_;
  ConditionPtr condition_;
};

/// The automation object of a model document as IModel; S_FALSE and null when there is none.
HRESULT ModelDispatchOf(ModelSpace::CModelDocImpl* model, IModel** out);

/// The mode and count refusals of Move and Copy (message number), 0 when they stand.
std::int32_t CheckMoveMode(std::int32_t mode);
std::int32_t CheckCopyArguments(std::int32_t mode, std::int32_t count);

class CoShapes final : public kv::com::Object<CoShapes, Shapes, kv::com::ISupportErrorInfo> {
public:
  static constexpr kv::com::IID ErrorInfoIids[] = {Shapes::iid};

  /// The collection of all shapes of a model, counted, into *out.
  static HRESULT Make(ModelSpace::CModelDocImpl* model, Shapes** out);

  HRESULT get__NewEnum(kv::com::IUnknown** enumerator) override;
  HRESULT get_Item(const kv::com::Variant& index, kv::com::IDispatch** item) override;
  HRESULT get_Count(std::int32_t* count) override;
  HRESULT get_Application(IApplication** application) override;
  HRESULT InRectangle(Point* corner1, Point* corner2, ShapeRange** range) override;
  HRESULT InCircle(Point* centre, double radius, ShapeRange** range) override;
  HRESULT Nearest(Point* point, ShapeRange** range) override;
  HRESULT get_Vertices(ShapeRange** range) override;
  HRESULT get_Edges(ShapeRange** range) override;
  HRESULT get_Blocks(ShapeRange** range) override;
  HRESULT Boundary(std::int32_t mode, ShapeRange** range) override;
  HRESULT get_MeshState(std::int32_t* state) override;
  HRESULT Labeled(const BString& vertexLabel, const BString& edgeLabel, const BString& blockLabel,
                  ShapeRange** range) override;
  HRESULT Flagged(std::int32_t value, std::int32_t mask, ShapeRange** range) override;
  HRESULT Attributed(Attribute* attribute, ShapeRange** range) override;
  HRESULT FindByNumber(std::int32_t number, kv::com::IDispatch** shape) override;
  HRESULT SelectAll(VariantBool select) override;
  HRESULT DeleteAll() override;
  HRESULT BuildMesh(VariantBool labelledOnly, VariantBool keepExisting) override;
  HRESULT RemoveMesh(VariantBool unlabelledOnly) override;
  HRESULT AddVertex(Point* point, Vertex** vertex) override;
  HRESULT AddVertexXY(double x, double y, Vertex** vertex) override;
  HRESULT AddEdge(Point* start, Point* end, double angle, ShapeRange** range) override;
  HRESULT get_SnapToGrid(VariantBool* on) override;
  HRESULT put_SnapToGrid(VariantBool on) override;
  HRESULT get_Model(IModel** model) override;
  HRESULT get_Extent(Rectangle** extent) override;
  HRESULT Export(ExportSettings* settings) override;
  HRESULT ImportDXF(ExportSettings* settings) override;

private:
  kv::com::ComPtr<ShapeRange> allRef_;
  CoShapeRange* all_ = nullptr;
};

}  // namespace Autoplex
