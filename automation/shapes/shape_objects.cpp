/*
 * Implements the automation objects for single vertices, edges and blocks of a model. The shared
 * template ties each object to a model and record through its core, and most methods first test
 * that tie, answering S_FALSE with a cleared result when the shape is detached. Reads take values
 * from the record, while most edits wrap the shape in a one-member pool and hand it to the edit
 * functions that work on sets. Results that are themselves sets come back as root ranges built
 * from a condition, and single shapes come back as new objects. S_FALSE is a COM success code, so
 * callers must look at the result and not only test for failure.
 */
#include "automation/shapes/shape_objects.h"

#include "automation/errors/automation_errors.h"
#include "automation/objects/attributes.h"
#include "automation/objects/application_object.h"
#include "automation/objects/value_objects.h"
#include "automation/shapes/model_edits.h"
#include "automation/shapes/shape_collections.h"
#include "model/edit/selection_ops.h"

namespace Autoplex {

using namespace ModelSpace;
using kv::com::E_FAIL;
using kv::com::E_POINTER;
using kv::com::S_FALSE;
using kv::com::S_OK;

namespace {

/// The content of one shape, for the edits that work on a set of shapes.
CoShapePool AloneIn(const CoShape& shape) {
  CoShapePool pool;
  pool.AddCopyOf(&shape);
  return pool;
}

}  // namespace

// Creates the object, attaches it, and lets QueryInterface take the first reference, which then
// belongs to the caller. Neither the model nor the record is tested for null here.
template <class Derived, class Iface, class Core>
HRESULT ShapeObject<Derived, Iface, Core>::Make(CModelDocImpl* model, void* record, Iface** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  Derived* object = Derived::MakeUnreferenced();
  if (!object) return kv::com::E_OUTOFMEMORY;
  object->core_.Attach(model, record);
  const HRESULT hr = object->QueryInterface(Iface::iid, reinterpret_cast<void**>(out));
  // No reference was taken when QueryInterface fails, so no Release would ever free the object; it
  // has to be destroyed directly.
  if (kv::com::Failed(hr)) Derived::DestroyUnreferenced(object);
  return hr;
}

template <class Derived, class Iface, class Core>
HRESULT ShapeObject<Derived, Iface, Core>::get_Application(IApplication** application) {
  if (!application) return E_POINTER;
  *application = nullptr;
  if (!core_.IsAttached()) return S_FALSE;
  return GetApplicationDispatch(application);
}

template <class Derived, class Iface, class Core>
HRESULT ShapeObject<Derived, Iface, Core>::get_Type(std::int32_t* type) {
  if (!type) return E_POINTER;
  *type = 0;
  if (!core_.IsAttached()) return S_FALSE;
  *type = core_.GetType();
  return S_OK;
}

template <class Derived, class Iface, class Core>
HRESULT ShapeObject<Derived, Iface, Core>::get_Flags(std::int32_t* flags) {
  if (!flags) return E_POINTER;
  *flags = 0;
  if (!core_.IsAttached()) return S_FALSE;
  *flags = core_.GetFlags();
  return S_OK;
}

// Goes straight to the core, without the one-shape pool that Select, Delete and the spacing and
// label setters use.
template <class Derived, class Iface, class Core>
HRESULT ShapeObject<Derived, Iface, Core>::put_Flags(std::int32_t flags) {
  if (!core_.IsAttached()) return S_FALSE;
  core_.SetFlags(flags);
  return S_OK;
}

template <class Derived, class Iface, class Core>
HRESULT ShapeObject<Derived, Iface, Core>::Select() {
  if (!core_.IsAttached()) return S_FALSE;
  EditSelect(*core_.Model(), AloneIn(core_));
  return S_OK;
}

template <class Derived, class Iface, class Core>
HRESULT ShapeObject<Derived, Iface, Core>::Delete() {
  if (!core_.IsAttached()) return S_FALSE;
  EditDelete(*core_.Model(), AloneIn(core_));
  return S_OK;
}

// Gives three kinds of answer, all with S_OK: the vertex's own spacing in user units, 0 for a
// vertex without one, and -3 for an edge or block. The record holds the spacing multiplied by the
// model's unit factor: with a factor of 0.5, a stored 2 reads as 4.
template <class Derived, class Iface, class Core>
HRESULT ShapeObject<Derived, Iface, Core>::get_Spacing(double* spacing) {
  if (!spacing) return E_POINTER;
  *spacing = 0;
  if (!core_.IsAttached()) return S_FALSE;
  if (const maNode* n = core_.GetVertexRecord()) {
    *spacing = (n->flags & kNodeOwnSpacing) ? n->spacing / core_.Model()->UnitFactor() : 0;
  } else {
    *spacing = -3;  // selecting an edge or a block alone selects no vertex
  }
  return S_OK;
}

template <class Derived, class Iface, class Core>
HRESULT ShapeObject<Derived, Iface, Core>::put_Spacing(double spacing) {
  // The range test precedes the attachment test, so a negative value is reported as an error even
  // on a detached shape. The -3 that get_Spacing gives for an edge is therefore refused when
  // written back, while 0 passes.
  if (spacing < 0) return ReportAutomationError(10014, Iface::iid);
  if (!core_.IsAttached()) return S_FALSE;
  EditSetSpacing(*core_.Model(), AloneIn(core_), spacing);
  return S_OK;
}

template <class Derived, class Iface, class Core>
HRESULT ShapeObject<Derived, Iface, Core>::get_Label(BString* name) {
  if (!name) return E_POINTER;
  *name = BString();
  if (!core_.IsAttached()) return S_FALSE;
  *name = BString::FromUtf8(core_.GetLabelName());
  return S_OK;
}

template <class Derived, class Iface, class Core>
HRESULT ShapeObject<Derived, Iface, Core>::put_Label(const BString& name) {
  // Only a null name is turned away; the length is not tested, unlike in the attribute methods.
  if (name.IsNull() || !core_.IsAttached()) return S_FALSE;
  EditSetLabel(*core_.Model(), AloneIn(core_), name.ToUtf8());
  return S_OK;
}

// Moves this shape alone and returns a range over what the edit's condition describes. The checks
// run in a fixed order that callers can observe: a detached shape gives S_FALSE even with a bad
// mode, and a bad mode is reported even when range is null. Nothing is edited until all of them
// have passed.
template <class Derived, class Iface, class Core>
HRESULT ShapeObject<Derived, Iface, Core>::Move(std::int32_t mode, Point* point, double value, ShapeRange** range) {
  if (range) *range = nullptr;
  if (!core_.IsAttached()) return S_FALSE;
  if (const std::int32_t refusal = CheckMoveMode(mode)) return ReportAutomationError(refusal, Iface::iid);
  if (!range) return E_POINTER;
  double x = 0, y = 0;
  // An unreadable point ends the call with S_FALSE before the model is touched.
  if (!ReadPoint(point, &x, &y)) return S_FALSE;
  CModelDocImpl* model = core_.Model();
  ConditionPtr moved =
      EditMove(*model, AloneIn(core_), mode, static_cast<float>(x), static_cast<float>(y), value);
  return CoShapeRange::Make(nullptr, model, std::move(moved), range);
}

// Follows the same order of checks as Move, with the count judged together with the mode. The
// coordinates go to the edit as doubles here, whereas Move narrows them to float.
template <class Derived, class Iface, class Core>
HRESULT ShapeObject<Derived, Iface, Core>::Copy(std::int32_t mode, Point* point, double value, std::int32_t count,
                                                ShapeRange** range) {
  if (range) *range = nullptr;
  if (!core_.IsAttached()) return S_FALSE;
  if (const std::int32_t refusal = CheckCopyArguments(mode, count)) return ReportAutomationError(refusal, Iface::iid);
  if (!range) return E_POINTER;
  double x = 0, y = 0;
  if (!ReadPoint(point, &x, &y)) return S_FALSE;
  CModelDocImpl* model = core_.Model();
  return CoShapeRange::Make(nullptr, model, EditCopy(*model, AloneIn(core_), mode, x, y, value, count), range);
}

template <class Derived, class Iface, class Core>
HRESULT ShapeObject<Derived, Iface, Core>::get_Attribute(const BString& name, Attribute** value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  // The entity stands in for the attachment test: without one the model is never reached.
  AttributableEntity* entity = core_.GetEntity();
  if (!entity || name.IsNull() || name.Length() == 0) return S_FALSE;
  CAttribute* found = core_.Model()->GetAttribute(std::u16string(name.View()), entity);
  return found ? CoAttribute::Of(found, value) : S_FALSE;
}

template <class Derived, class Iface, class Core>
HRESULT ShapeObject<Derived, Iface, Core>::put_Attribute(const BString& name, Attribute* value) {
  AttributableEntity* entity = core_.GetEntity();
  // Only a live value of this server can be carried.
  CAttribute* attribute = CoAttribute::ValueOf(value);
  // A value that yields no attribute stores nothing and leaves what the entity already carries, so
  // passing null does not remove an attribute.
  if (!entity || !attribute || name.IsNull() || name.Length() == 0) return S_FALSE;
  core_.Model()->SetAttribute(std::u16string(name.View()), entity, attribute);
  return S_OK;
}

template <class Derived, class Iface, class Core>
HRESULT ShapeObject<Derived, Iface, Core>::get_Model(IModel** model) {
  if (!model) return E_POINTER;
  *model = nullptr;
  if (!core_.IsAttached()) return S_FALSE;
  return ModelDispatchOf(core_.Model(), model);
}

template <class Derived, class Iface, class Core>
HRESULT ShapeObject<Derived, Iface, Core>::get_Number(std::int32_t* number) {
  if (!number) return E_POINTER;
  *number = 0;
  const AttributableEntity* entity = core_.GetEntity();
  if (!entity) return S_FALSE;
  *number = entity->id;
  return S_OK;
}

// Measures the shape by selecting it alone in the automation selection context and asking for the
// extent of that selection. Whatever was selected in that context before the call is lost.
template <class Derived, class Iface, class Core>
HRESULT ShapeObject<Derived, Iface, Core>::get_Extent(Rectangle** extent) {
  if (!extent) return E_POINTER;
  *extent = nullptr;
  if (!core_.IsAttached()) return S_FALSE;
  CModelDocImpl& model = *core_.Model();
  const SelectionContext& automation = AutomationContext();
  // Must come before the toggle: on an already selected shape the toggle would deselect it, and
  // other selected shapes would widen the extent.
  DeselectAll(model, automation);
  core_.ToggleSelection(automation);
  RectF r = EmptyRectF();
  GetSelectionExtent(model, r, automation);
  // Leaves the shared context empty, so the next user does not inherit this shape.
  DeselectAll(model, automation);
  // A failure to create the rectangle is turned into S_FALSE, so its error code does not reach the
  // caller.
  return kv::com::Succeeded(CoRectangle::Make(r, extent)) ? S_OK : S_FALSE;
}

// The template bodies live in this source file, so other sources can link only to the
// instantiations made here. A new kind of shape needs its own line.
template class ShapeObject<CoVertexObject, Vertex, CoVertex>;
template class ShapeObject<CoEdgeObject, Edge, CoEdge>;
template class ShapeObject<CoBlockObject, Block, CoBlock>;

// ---- vertex ---------------------------------------------------------------------------------

HRESULT CoVertexObject::get_Position(Point** position) {
  if (!position) return E_POINTER;
  *position = nullptr;
  const maNode* n = core_.GetVertexRecord();
  if (!n) return S_FALSE;
  float x = 0, y = 0;
  core_.Model()->GetNodePosition(n, x, y);
  return CoPoint::Make(x, y, position);
}

// The result is a root range with a condition around this vertex, so its edges are worked out at
// each use and follow later changes to the model.
HRESULT CoVertexObject::get_Edges(ShapeRange** range) {
  if (!range) return E_POINTER;
  *range = nullptr;
  maNode* n = core_.GetVertexRecord();
  if (!n) return S_FALSE;
  return CoShapeRange::Make(nullptr, core_.Model(), MakeEdgesCondition(core_.Model(), n), range);
}

HRESULT CoVertexObject::get_Isolated(VariantBool* isolated) {
  if (!isolated) return E_POINTER;
  *isolated = kv::com::VARIANT_FALSE;
  if (!core_.IsAttached()) return S_FALSE;
  *isolated = core_.IsIsolated() ? kv::com::VARIANT_TRUE : kv::com::VARIANT_FALSE;
  return S_OK;
}

// ---- edge -----------------------------------------------------------------------------------

namespace {

// Shared by both end getters. The ends are read from a resolved local copy, which leaves the
// edge's record unchanged.
HRESULT EdgeEnd(CoEdge& core, bool start, Vertex** vertex) {
  if (!vertex) return E_POINTER;
  *vertex = nullptr;
  const maEdge* e = core.GetEdgeRecord();
  if (!e) return S_FALSE;
  maEdge resolved;
  e->ResolvedCopy(resolved);
  return CoVertexObject::Make(core.Model(), start ? resolved.FirstNode() : resolved.SecondNode(), vertex);
}

// Reads the tips from the record itself, without the resolved copy that EdgeEnd makes.
HRESULT EdgeSide(CoEdge& core, bool left, Block** block) {
  if (!block) return E_POINTER;
  *block = nullptr;
  const maEdge* e = core.GetEdgeRecord();
  if (!e) return S_FALSE;
  // The tip at the end vertex (tip 0) records the block on the left.
  return CoBlockObject::Make(core.Model(), e->tips[left ? 0 : 1].area, block);
}

}  // namespace

HRESULT CoEdgeObject::get_StartVertex(Vertex** vertex) { return EdgeEnd(core_, true, vertex); }
HRESULT CoEdgeObject::get_EndVertex(Vertex** vertex) { return EdgeEnd(core_, false, vertex); }
HRESULT CoEdgeObject::get_LeftBlock(Block** block) { return EdgeSide(core_, true, block); }
HRESULT CoEdgeObject::get_RightBlock(Block** block) { return EdgeSide(core_, false, block); }

HRESULT CoEdgeObject::get_ArcCentre(Point** centre) {
  if (!centre) return E_POINTER;
  *centre = nullptr;
  const maEdge* e = core_.GetEdgeRecord();
  if (!e) return S_FALSE;
  const double f = core_.Model()->UnitFactor();
  return CoPoint::Make(e->cx / f, e->cy / f, centre);
}

// A straight edge gives 0 with S_OK, which sets it apart from a detached edge, where the 0 comes
// with S_FALSE. An arc's stored radius is divided by the unit factor, as the centre is.
HRESULT CoEdgeObject::get_ArcRadius(double* radius) {
  if (!radius) return E_POINTER;
  *radius = 0;
  const maEdge* e = core_.GetEdgeRecord();
  if (!e) return S_FALSE;
  *radius = e->IsArc() ? e->radius / core_.Model()->UnitFactor() : 0;
  return S_OK;
}

// ---- block ----------------------------------------------------------------------------------

HRESULT CoBlockObject::BoundaryEdges(std::int32_t mode, ShapeRange** range) {
  maArea* a = core_.GetBlockRecord();
  // The record is tested before the pointer, so a block without one gives S_FALSE even when range
  // is null.
  if (!a) {
    if (range) *range = nullptr;
    return S_FALSE;
  }
  if (!range) return E_POINTER;
  *range = nullptr;
  return CoShapeRange::Make(nullptr, core_.Model(), MakeBoundaryCondition(core_.Model(), mode, a), range);
}

HRESULT CoBlockObject::BuildMesh() {
  if (!core_.IsAttached()) return S_FALSE;
  // The edit returns a message only on failure; its text becomes the error reported under the
  // Block interface.
  if (std::optional<MeshMessage> failure = EditRemeshBlocks(*core_.Model(), AloneIn(core_)))
    return ReportAutomationErrorText(MeshMessageText(*failure).c_str(), Block::iid);
  return S_OK;
}

HRESULT CoBlockObject::RemoveMesh() {
  // A detached block gives a failure code here, where BuildMesh gives S_FALSE, so callers that
  // raise on failure see an error.
  if (!core_.IsAttached()) return E_FAIL;
  EditRemoveMeshOfBlocks(*core_.Model(), AloneIn(core_));
  return S_OK;
}

// Wraps a shape of any kind in the matching automation object. An unknown type leaves the result
// null with S_FALSE.
HRESULT MakeShapeDispatch(const CoShape& shape, kv::com::IDispatch** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!shape.IsAttached()) return S_FALSE;
  HRESULT hr = S_FALSE;
  switch (shape.GetType()) {
    case kShapeVertex: {
      // Make needs a pointer to its own interface type, so a typed local receives the object and
      // is then converted to IDispatch. The reference passes to the caller with it; when Make
      // fails the local is null, and so is the result.
      Vertex* v = nullptr;
      hr = CoVertexObject::Make(shape.Model(), shape.Record(), &v);
      *out = v;
      break;
    }
    case kShapeEdge: {
      Edge* e = nullptr;
      hr = CoEdgeObject::Make(shape.Model(), shape.Record(), &e);
      *out = e;
      break;
    }
    case kShapeBlock: {
      Block* b = nullptr;
      hr = CoBlockObject::Make(shape.Model(), shape.Record(), &b);
      *out = b;
      break;
    }
    default: break;
  }
  return hr;
}

}  // namespace Autoplex
