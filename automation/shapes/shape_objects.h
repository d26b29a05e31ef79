#pragma once
// The automation objects of shapes: Vertex, Edge and Block, each also answering Shape. Each
// holds one shape (Part of the shape engine) that follows its record; once the record or the
// document is gone the object is detached and answers S_FALSE with a cleared result, except
// where a refusal of the argument comes first.

#include "automation/idl/autoplex.h"
#include "automation/shapes/shape.h"
#include "platform/com/core/object.h"

namespace Autoplex {

using kv::com::BString;
using kv::com::HRESULT;
using kv::com::VariantBool;

template <class Derived, class Iface, class Core>
class ShapeObject : public kv::com::Object<Derived, Iface, kv::com::ISupportErrorInfo> {
public:
  static constexpr kv::com::IID ErrorInfoIids[] = {Iface::iid, Shape::iid};

  /// A new object on the record of a model (null record: detached), counted, into *out.
  static HRESULT Make(ModelSpace::CModelDocImpl* model, void* record, Iface** out);

  Core& Inner() { return core_; }

  HRESULT get_Application(IApplication** application) override;
  HRESULT get_Type(std::int32_t* type) override;
  HRESULT get_Flags(std::int32_t* flags) override;
  HRESULT put_Flags(std::int32_t flags) override;
  HRESULT Select() override;
  HRESULT Delete() override;
  HRESULT get_Spacing(double* spacing) override;
  HRESULT put_Spacing(double spacing) override;
  HRESULT get_Label(BString* name) override;
  HRESULT put_Label(const BString& name) override;
  HRESULT get_Model(IModel** model) override;
  HRESULT get_Number(std::int32_t* number) override;
  HRESULT get_Extent(Rectangle** extent) override;
  HRESULT Move(std::int32_t mode, Point* point, double value, ShapeRange** range) override;
  HRESULT Copy(std::int32_t mode, Point* point, double value, std::int32_t count, ShapeRange** range) override;
  HRESULT get_Attribute(const BString& name, Attribute** value) override;
  HRESULT put_Attribute(const BString& name, Attribute* value) override;

protected:
  Core core_;
};

class CoVertexObject final : public ShapeObject<CoVertexObject, Vertex, CoVertex> {
public:
  HRESULT get_Position(Point** position) override;
  HRESULT get_Edges(ShapeRange** range) override;
  HRESULT get_Isolated(VariantBool* isolated) override;
};

class CoEdgeObject final : public ShapeObject<CoEdgeObject, Edge, CoEdge> {
public:
  HRESULT get_StartVertex(Vertex** vertex) override;
  HRESULT get_EndVertex(Vertex** vertex) override;
  HRESULT get_ArcCentre(Point** centre) override;
  HRESULT get_ArcRadius(double* radius) override;
  HRESULT get_LeftBlock(Block** block) override;
  HRESULT get_RightBlock(Block** block) override;
};

class CoBlockObject final : public ShapeObject<CoBlockObject, Block, CoBlock> {
public:
  HRESULT BoundaryEdges(std::int32_t mode, ShapeRange** range) override;
  HRESULT BuildMesh() override;
  HRESULT RemoveMesh() override;
};

/// A new automation object of the shape's kind on its record, as IDispatch; S_FALSE and null
/// for a detached shape.
HRESULT MakeShapeDispatch(const CoShape& shape, kv::com::IDispatch** out);

}  // namespace Autoplex
