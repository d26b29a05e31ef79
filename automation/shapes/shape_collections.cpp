/*
 * Serves filtered ranges of shapes, and the collection of all shapes, to automation clients. A
 * range stores no members: it keeps a condition and a link to its parent, and each access
 * evaluates that chain again from the root. Filters add a child range to the chain, while edits
 * evaluate the members once and pass them to the model edit functions. The collection owns one
 * root range and forwards its filters and queries to it, but runs whole-model edits itself.
 * Methods that need the document answer S_FALSE once it is gone.
 */
#include "automation/shapes/shape_collections.h"

#include <cctype>
#include <cstdlib>

#include "automation/errors/automation_errors.h"
#include "automation/objects/attributes.h"
#include "automation/objects/application_object.h"
#include "automation/objects/document_thunk.h"
#include "model/edit/extent_spacing.h"
#include "automation/objects/value_objects.h"
#include "automation/shapes/model_edits.h"
#include "automation/shapes/shape_objects.h"
#include "kit/format/number_format.h"
#include "model/edit/selection_ops.h"
#include "platform/com/core/enumerator.h"

namespace Autoplex {

using namespace ModelSpace;
using kv::com::E_POINTER;
using kv::com::S_FALSE;
using kv::com::S_OK;
using kv::com::Variant;

namespace {

// Reads a point argument, rounded to single precision as the model holds points.
bool ReadPointF(Point* point, float* x, float* y) {
  double dx = 0, dy = 0;
  // A point that cannot be read leaves x and y as the caller set them, so the result has to be
  // tested before they are used.
  if (!ReadPoint(point, &dx, &dy)) return false;
  *x = static_cast<float>(dx);
  *y = static_cast<float>(dy);
  return true;
}

// The interface id travels with the failure so that the error is reported for the interface the
// client called, be it the range or the whole collection.
HRESULT ReportMeshFailure(const std::optional<MeshMessage>& failure, const kv::com::IID& iid) {
  if (!failure) return S_OK;
  return ReportAutomationErrorText(MeshMessageText(*failure).c_str(), iid);
}

}  // namespace

// ---- range ----------------------------------------------------------------------------------

HRESULT CoShapeRange::MakeWith(CoShapeRange* parent, CModelDocImpl* model, ConditionPtr condition, ShapeRange** out,
                               CoShapeRange** impl) {
  if (!out) return E_POINTER;
  *out = nullptr;
  CoShapeRange* range = MakeUnreferenced();
  if (!range) return kv::com::E_OUTOFMEMORY;
  if (parent) {
    // Both links are set together: the counted reference keeps the parent alive for as long as
    // this range exists, and the plain pointer gives Evaluate the concrete class.
    range->parentRef_ = kv::com::ComPtr<ShapeRange>(parent);
    range->parent_ = parent;
  }
  range->model_.Set(model);
  range->condition_ = std::move(condition);
  // The object starts without a reference, and this query gives it the first one. When the query
  // fails nobody owns the object, so it is destroyed by hand.
  const HRESULT hr = range->QueryInterface(ShapeRange::iid, reinterpret_cast<void**>(out));
  if (kv::com::Failed(hr)) {
    DestroyUnreferenced(range);
    return hr;
  }
  // The implementation pointer is lent without a reference of its own. It stays valid only while
  // the caller holds the interface returned in out.
  if (impl) *impl = range;
  return hr;
}

HRESULT CoShapeRange::Make(CoShapeRange* parent, CModelDocImpl* model, ConditionPtr condition, ShapeRange** out) {
  return MakeWith(parent, model, std::move(condition), out, nullptr);
}

CModelDocImpl* CoShapeRange::Model() const { return dynamic_cast<CModelDocImpl*>(model_.Get()); }

ContentPtr CoShapeRange::Evaluate() const {
  // The recursion runs up to the root, whose condition receives null instead of a set. For the
  // edges in a circle, the circle range asks the edges range, which asks the root for all shapes;
  // the results then pass back down, each condition working on what its parent gave.
  ContentPtr given = parent_ ? parent_->Evaluate() : nullptr;
  // A range without a condition is empty, whatever its parent holds. AddEdge builds such a range
  // for a refused edge.
  if (!condition_) return std::make_unique<CoShapePool>();
  // The model is handed over at each evaluation, so the condition works with the current pointer,
  // which is null after the document has gone.
  condition_->SetModel(Model());
  return condition_->Apply(std::move(given));
}

HRESULT CoShapeRange::Child(ConditionPtr condition, ShapeRange** range) {
  if (!range) return E_POINTER;
  *range = nullptr;
  CModelDocImpl* model = Model();
  // Without a document there is no child range at all, and *range stays null. A filter that
  // matches nothing gives a range with no members instead.
  if (!model) return S_FALSE;
  return Make(this, model, std::move(condition), range);
}

HRESULT CoShapeRange::get__NewEnum(kv::com::IUnknown** enumerator) {
  if (!enumerator) return E_POINTER;
  *enumerator = nullptr;
  // The chain is evaluated once and the walk runs over that list, so edits made during a client's
  // loop do not change which objects it visits.
  ContentPtr members = Evaluate();
  std::vector<Variant> items;
  for (std::size_t i = 0; i < members->Size(); ++i) {
    kv::com::ComPtr<kv::com::IDispatch> object;
    // A member whose object cannot be made is left out instead of failing the whole enumeration.
    if (kv::com::Succeeded(MakeShapeDispatch(members->At(i), object.Put())) && object)
      items.push_back(Variant::FromDispatch(object.Get()));
  }
  kv::com::IEnumVARIANT* walk = nullptr;
  const HRESULT hr = kv::com::VariantEnumerator::FromSnapshot(std::move(items), &walk);
  *enumerator = walk;
  return hr;
}

HRESULT CoShapeRange::get_Item(const Variant& index, kv::com::IDispatch** item) {
  return ItemAs(index, item, ShapeRange::iid);
}

HRESULT CoShapeRange::ItemAs(const Variant& index, kv::com::IDispatch** item, const kv::com::IID& iid) {
  if (!item) return E_POINTER;
  *item = nullptr;
  // Tested before any conversion: under the COM rules an empty variant converts to 0, which would
  // be reported as an index out of range instead of an invalid argument.
  if (index.IsEmpty() || (index.Type() == kv::com::VT_BSTR && index.String().Length() == 0))
    return ReportAutomationError(ErrorIdInvalidArgument(), iid);
  Variant converted;
  // Whatever converts to an integer is a position counted from 1, so index 2 reads At(1), and the
  // text "2" does the same. Text that does not convert goes on to the search by number below.
  if (kv::com::Succeeded(kv::com::ChangeType(index, kv::com::VT_I4, &converted))) {
    const std::int32_t number = converted.I4();
    // Refused before the cast to an unsigned size, where a negative number would turn into a huge
    // one. It also saves the evaluation.
    if (number < 1) return ReportAutomationError(ErrorIdIndexOutOfRange(), iid);
    ContentPtr members = Evaluate();
    if (static_cast<std::size_t>(number) > members->Size()) return ReportAutomationError(ErrorIdIndexOutOfRange(), iid);
    return MakeShapeDispatch(members->At(static_cast<std::size_t>(number) - 1), item);
  }
  if (kv::com::Failed(kv::com::ChangeType(index, kv::com::VT_BSTR, &converted)))
    return ReportAutomationError(ErrorIdInvalidArgument(), iid);
  const std::string text = converted.String().ToUtf8();
  // The prefix is accepted in either case and needs at least one character after it. Other text is
  // not an error: the client gets S_FALSE and a null item.
  if (text.size() < 3 || std::toupper(static_cast<unsigned char>(text[0])) != 'I' ||
      std::toupper(static_cast<unsigned char>(text[1])) != 'D')
    return S_FALSE;
  // Parsing stops at the first character that is no digit: "ID12" and "id12x" both look for 12,
  // while "idx" gives 0 and finds nothing.
  const long number = std::strtol(text.c_str() + 2, nullptr, 10);
  if (number <= 0) return S_FALSE;
  ContentPtr members = Evaluate();
  for (std::size_t i = 0; i < members->Size(); ++i) {
    const AttributableEntity* entity = members->At(i).GetEntity();
    // The number is the entity's own and has nothing to do with the position in the range, so
    // "ID7" may be the first member.
    if (entity && entity->id == number) return MakeShapeDispatch(members->At(i), item);
  }
  return S_FALSE;
}

// Counting evaluates the whole chain, as does each access by index. A loop over Count and Item
// therefore evaluates once per step, where the enumerator does it once in all.
HRESULT CoShapeRange::get_Count(std::int32_t* count) {
  if (!count) return E_POINTER;
  *count = static_cast<std::int32_t>(Evaluate()->Size());
  return S_OK;
}

HRESULT CoShapeRange::get_Application(IApplication** application) {
  if (!application) return E_POINTER;
  *application = nullptr;
  return GetApplicationDispatch(application);
}

HRESULT CoShapeRange::InRectangle(Point* corner1, Point* corner2, ShapeRange** range) {
  if (!range) return E_POINTER;
  *range = nullptr;
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  if (!Model()) return S_FALSE;
  if (!ReadPointF(corner1, &x1, &y1) || !ReadPointF(corner2, &x2, &y2)) return S_FALSE;
  return Child(MakeInRectangleCondition(x1, y1, x2, y2), range);
}

HRESULT CoShapeRange::InCircle(Point* centre, double radius, ShapeRange** range) {
  if (!range) return E_POINTER;
  *range = nullptr;
  float x = 0, y = 0;
  if (!Model() || !ReadPointF(centre, &x, &y)) return S_FALSE;
  return Child(MakeInCircleCondition(x, y, radius), range);
}

HRESULT CoShapeRange::Nearest(Point* point, ShapeRange** range) {
  if (!range) return E_POINTER;
  *range = nullptr;
  float x = 0, y = 0;
  if (!Model() || !ReadPointF(point, &x, &y)) return S_FALSE;
  return Child(MakeNearestCondition(x, y), range);
}

HRESULT CoShapeRange::get_Vertices(ShapeRange** range) { return Child(MakeTypeCondition(kShapeVertex), range); }
HRESULT CoShapeRange::get_Edges(ShapeRange** range) { return Child(MakeTypeCondition(kShapeEdge), range); }
HRESULT CoShapeRange::get_Blocks(ShapeRange** range) { return Child(MakeTypeCondition(kShapeBlock), range); }
HRESULT CoShapeRange::Boundary(std::int32_t mode, ShapeRange** range) {
  return Child(MakeBoundaryCondition(Model(), mode, nullptr), range);
}
HRESULT CoShapeRange::Labeled(const BString& vertexLabel, const BString& edgeLabel, const BString& blockLabel,
                              ShapeRange** range) {
  return Child(MakeLabeledCondition(Model(), vertexLabel.ToUtf8(), edgeLabel.ToUtf8(), blockLabel.ToUtf8()), range);
}
HRESULT CoShapeRange::Flagged(std::int32_t value, std::int32_t mask, ShapeRange** range) {
  return Child(MakeFlaggedCondition(value, mask), range);
}
HRESULT CoShapeRange::Attributed(Attribute* attribute, ShapeRange** range) {
  if (!range) return E_POINTER;
  *range = nullptr;
  // Only an attribute of this server says which objects carry it; the condition holds it.
  auto* own = dynamic_cast<CoAttribute*>(attribute);
  if (!own || !Model()) return S_FALSE;
  // Captured by value, this reference keeps the attribute object alive as long as the condition.
  // The plain pointer own refers to the same object and is valid only because of it.
  kv::com::ComPtr<Attribute> held(attribute);
  return Child(MakeAttributeCondition([held, own](const AttributableEntity& entity) {
                 // The attribute value is fetched for each entity tested and not stored, so a null
                 // value simply matches nothing. The const_cast below serves the lookup by pointer
                 // and changes nothing.
                 const CAttribute* value = own->GetAttribute();
                 return value && value->GetEntities().count(const_cast<AttributableEntity*>(&entity)) != 0;
               }),
               range);
}

HRESULT CoShapeRange::get_LeftSide(ShapeRange** range) { return Child(MakeSideCondition(true), range); }
HRESULT CoShapeRange::get_RightSide(ShapeRange** range) { return Child(MakeSideCondition(false), range); }

HRESULT CoShapeRange::get_MeshState(std::int32_t* state) {
  if (!state) return E_POINTER;
  *state = 0;
  if (!Model()) return S_FALSE;
  ContentPtr members = Evaluate();
  // The three marks give the state: 0 when no block is meshed or there is none, 1 when all are, 2
  // when the unmeshed ones all lack a label, 3 when one of them has a label. One meshed block
  // beside two unmeshed ones with label indexes -1 and 4 gives 3.
  bool meshed = false, unmeshed = false, unmeshedLabelled = false;
  for (std::size_t i = 0; i < members->Size(); ++i) {
    auto* block = dynamic_cast<CoBlock*>(&members->At(i));
    if (!block || !block->IsAttached()) continue;
    if (block->IsMeshed()) {
      meshed = true;
    } else {
      unmeshed = true;
      unmeshedLabelled = unmeshedLabelled || block->GetLabelIndex() >= 0;
    }
  }
  *state = !meshed ? 0 : !unmeshed ? 1 : !unmeshedLabelled ? 2 : 3;
  return S_OK;
}

HRESULT CoShapeRange::Select() {
  CModelDocImpl* model = Model();
  if (!model) return S_FALSE;
  // EditSelect inverts marks, so a second call on the same members restores the visible selection.
  // The temporary pool lives until the end of the statement and so outlasts the edit.
  EditSelect(*model, *Evaluate());
  return S_OK;
}

HRESULT CoShapeRange::Delete() {
  CModelDocImpl* model = Model();
  if (!model) return S_FALSE;
  EditDelete(*model, *Evaluate());
  return S_OK;
}

HRESULT CoShapeRange::BuildMesh(VariantBool labelledOnly, VariantBool keepExisting) {
  return BuildMeshAs(labelledOnly, keepExisting, ShapeRange::iid);
}

HRESULT CoShapeRange::BuildMeshAs(VariantBool labelledOnly, VariantBool keepExisting, const kv::com::IID& iid) {
  CModelDocImpl* model = Model();
  if (!model) return S_FALSE;
  // Any non-zero flag counts as true here, not just VARIANT_TRUE.
  return ReportMeshFailure(EditBuildMeshOfRange(*model, *Evaluate(), labelledOnly != 0, keepExisting != 0), iid);
}

HRESULT CoShapeRange::RemoveMesh(VariantBool unlabelledOnly) {
  CModelDocImpl* model = Model();
  if (!model) return S_FALSE;
  EditRemoveMeshOfRange(*model, *Evaluate(), unlabelledOnly != 0);
  return S_OK;
}

HRESULT CoShapeRange::put_Spacing(double spacing) {
  CModelDocImpl* model = Model();
  // EditSetSpacing leaves negative values to its caller, so they are refused here. Zero passes and
  // removes the spacing.
  if (!model || spacing < 0) return S_FALSE;
  EditSetSpacing(*model, *Evaluate(), spacing);
  return S_OK;
}

HRESULT CoShapeRange::put_Label(const BString& name) {
  CModelDocImpl* model = Model();
  // A null string is refused, but an empty one goes through and takes the label off the members.
  if (!model || name.IsNull()) return S_FALSE;
  EditSetLabel(*model, *Evaluate(), name.ToUtf8());
  return S_OK;
}

HRESULT CoShapeRange::get_Extent(Rectangle** extent) {
  if (!extent) return E_POINTER;
  *extent = nullptr;
  CModelDocImpl* model = Model();
  if (!model) return S_FALSE;
  ContentPtr members = Evaluate();
  const SelectionContext& automation = AutomationContext();
  // The extent is measured through the automation selection: clear, mark the members, measure,
  // clear. Marks left over from before would widen the result, and the last clear leaves the
  // selection empty, as the edits do.
  DeselectAll(*model, automation);
  // ToggleSelection inverts, so a member that already shows as marked is skipped; toggling it
  // would drop it from the measurement.
  for (std::size_t i = 0; i < members->Size(); ++i)
    if (!members->At(i).IsSelectedIn(automation)) members->At(i).ToggleSelection(automation);
  RectF r = EmptyRectF();
  GetSelectionExtent(*model, r, automation);
  DeselectAll(*model, automation);
  return kv::com::Succeeded(CoRectangle::Make(r, extent)) ? S_OK : S_FALSE;
}

HRESULT ModelDispatchOf(CModelDocImpl* model, IModel** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!model) return S_FALSE;
  // Failures of the query, and a success that yields no object, both become S_FALSE.
  return kv::com::Succeeded(QueryThunkInterface(model, IModel::iid, reinterpret_cast<void**>(out))) && *out ? S_OK
                                                                                                           : S_FALSE;
}

HRESULT CoShapeRange::get_Model(IModel** model) { return ModelDispatchOf(Model(), model); }

HRESULT CoShapeRange::get_Spacing(double* spacing) {
  if (!spacing) return E_POINTER;
  *spacing = 0;
  CModelDocImpl* model = Model();
  if (!model) return S_FALSE;
  ContentPtr members = Evaluate();
  const SelectionContext& automation = AutomationContext();
  // Works like get_Extent: GetSelectionSpacing reads the automation marks, so the members have to
  // be marked, and nothing else, before it runs.
  DeselectAll(*model, automation);
  for (std::size_t i = 0; i < members->Size(); ++i)
    if (!members->At(i).IsSelectedIn(automation)) members->At(i).ToggleSelection(automation);
  *spacing = GetSelectionSpacing(*model, automation);
  DeselectAll(*model, automation);
  return S_OK;
}

// Returns the number of the error to report, or 0 for a valid mode: 2 gives 0, 3 gives 10016.
std::int32_t CheckMoveMode(std::int32_t mode) { return mode < 0 || mode > 2 ? 10016 : 0; }

std::int32_t CheckCopyArguments(std::int32_t mode, std::int32_t count) {
  // Mode 2 scales in a move and has no copying counterpart, while 3 mirrors and exists for copies
  // only. The mode is judged before the count, so mode 2 with count 0 gives 10015 and mode 3 with
  // count 0 gives 10017.
  if (mode < 0 || mode == 2 || mode > 3) return 10015;
  return count < 1 ? 10017 : 0;
}

HRESULT CoShapeRange::Move(std::int32_t mode, Point* point, double value, ShapeRange** range) {
  if (!range) return E_POINTER;
  *range = nullptr;
  CModelDocImpl* model = Model();
  if (!model) return S_FALSE;
  // EditMove does not check the mode, so this has to come before it. A refusal here leaves the
  // model untouched.
  if (const std::int32_t refusal = CheckMoveMode(mode)) return ReportAutomationError(refusal, ShapeRange::iid);
  float x = 0, y = 0;
  if (!ReadPointF(point, &x, &y)) return S_FALSE;
  // The members are evaluated before the move and the new range is built from the condition
  // EditMove returns. Should that be null, Evaluate treats the range as empty.
  return Make(this, model, EditMove(*model, *Evaluate(), mode, x, y, value), range);
}

HRESULT CoShapeRange::Copy(std::int32_t mode, Point* point, double value, std::int32_t count, ShapeRange** range) {
  if (!range) return E_POINTER;
  *range = nullptr;
  CModelDocImpl* model = Model();
  if (!model) return S_FALSE;
  if (const std::int32_t refusal = CheckCopyArguments(mode, count))
    return ReportAutomationError(refusal, ShapeRange::iid);
  // The point stays in double precision here, unlike in Move, because EditCopy takes doubles.
  double x = 0, y = 0;
  if (!ReadPoint(point, &x, &y)) return S_FALSE;
  return Make(this, model, EditCopy(*model, *Evaluate(), mode, x, y, value, count), range);
}

HRESULT CoShapeRange::Export(ExportSettings* settings) { return ExportMembers(settings, ShapeRange::iid); }

HRESULT CoShapeRange::ExportMembers(ExportSettings* settings, const kv::com::IID& iid) {
  CModelDocImpl* model = Model();
  if (!model || !settings) return S_FALSE;
  BString name;
  std::int32_t format = 0;
  if (kv::com::Failed(settings->get_FileName(&name)) || kv::com::Failed(settings->get_Format(&format)))
    return S_FALSE;
  // The format is settled before the members are evaluated or a file is written.
  if (format != kAutomationExportMeshText && format != kAutomationExportDxf) return ReportAutomationError(10036, iid);
  const std::string failure = EditExport(*model, *Evaluate(), name.ToUtf8(), format);
  // EditExport reports through its text: an empty string means the file was written, and any other
  // text becomes the client's error.
  return failure.empty() ? S_OK : ReportAutomationErrorText(failure.c_str(), iid);
}

// ---- all shapes -----------------------------------------------------------------------------

HRESULT CoShapes::Make(CModelDocImpl* model, Shapes** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  CoShapes* shapes = MakeUnreferenced();
  if (!shapes) return kv::com::E_OUTOFMEMORY;
  // The root range has no parent and starts from the condition of type 0, which is none of the
  // three shape kinds. allRef_ owns the range, and all_ is the lent pointer the methods below call
  // through.
  HRESULT hr = CoShapeRange::MakeWith(nullptr, model, MakeTypeCondition(0), shapes->allRef_.Put(), &shapes->all_);
  if (kv::com::Succeeded(hr)) hr = shapes->QueryInterface(Shapes::iid, reinterpret_cast<void**>(out));
  if (kv::com::Failed(hr)) DestroyUnreferenced(shapes);
  return hr;
}

// The forwarding methods use all_ without a test, because Make hands out no collection whose root
// range could not be made.
HRESULT CoShapes::get__NewEnum(kv::com::IUnknown** e) { return all_->get__NewEnum(e); }
HRESULT CoShapes::get_Item(const Variant& index, kv::com::IDispatch** item) {
  return all_->ItemAs(index, item, ShapeRange::iid);
}
HRESULT CoShapes::get_Count(std::int32_t* count) { return all_->get_Count(count); }
HRESULT CoShapes::get_Application(IApplication** a) { return all_->get_Application(a); }
HRESULT CoShapes::InRectangle(Point* c1, Point* c2, ShapeRange** r) { return all_->InRectangle(c1, c2, r); }
HRESULT CoShapes::InCircle(Point* c, double radius, ShapeRange** r) { return all_->InCircle(c, radius, r); }
HRESULT CoShapes::Nearest(Point* p, ShapeRange** r) { return all_->Nearest(p, r); }
HRESULT CoShapes::get_Vertices(ShapeRange** r) { return all_->get_Vertices(r); }
HRESULT CoShapes::get_Edges(ShapeRange** r) { return all_->get_Edges(r); }
HRESULT CoShapes::get_Blocks(ShapeRange** r) { return all_->get_Blocks(r); }
HRESULT CoShapes::Boundary(std::int32_t mode, ShapeRange** r) { return all_->Boundary(mode, r); }
HRESULT CoShapes::get_MeshState(std::int32_t* state) { return all_->get_MeshState(state); }
HRESULT CoShapes::Labeled(const BString& v, const BString& e, const BString& b, ShapeRange** r) {
  return all_->Labeled(v, e, b, r);
}
HRESULT CoShapes::Flagged(std::int32_t value, std::int32_t mask, ShapeRange** r) {
  return all_->Flagged(value, mask, r);
}
HRESULT CoShapes::get_Extent(Rectangle** extent) { return all_->get_Extent(extent); }
HRESULT CoShapes::Attributed(Attribute* attribute, ShapeRange** r) { return all_->Attributed(attribute, r); }

HRESULT CoShapes::Export(ExportSettings* settings) { return all_->ExportMembers(settings, Shapes::iid); }

HRESULT CoShapes::ImportDXF(ExportSettings* settings) {
  CModelDocImpl* model = all_->Model();
  if (!model || !settings) return S_FALSE;
  BString name;
  // Only the file name is read from the settings; their format plays no part in an import.
  if (kv::com::Failed(settings->get_FileName(&name))) return S_FALSE;
  const std::string failure = EditImportDxf(*model, name.ToUtf8());
  return failure.empty() ? S_OK : ReportAutomationErrorText(failure.c_str(), Shapes::iid);
}

HRESULT CoShapes::get_Model(IModel** model) { return ModelDispatchOf(all_->Model(), model); }

HRESULT CoShapes::FindByNumber(std::int32_t number, kv::com::IDispatch** shape) {
  if (!shape) return E_POINTER;
  *shape = nullptr;
  CModelDocImpl* model = all_->Model();
  if (!model) return S_FALSE;
  AttributableEntity* entity = number > 0 ? model->FindEntity(number) : nullptr;
  // The model is an attributable entity with a number too, but it is no shape, so its number
  // counts as not found.
  if (!entity || entity == model->AsAttributableEntity()) return S_FALSE;
  const int kind = entity->kind == kEntityNode ? kShapeVertex : entity->kind == kEntityEdge ? kShapeEdge
                   : entity->kind == kEntityArea ? kShapeBlock : 0;
  // An entity of any other kind left the value 0 above, for which MakeShape gives null. After this
  // test the last branch below can only mean a block.
  std::unique_ptr<CoShape> found = MakeShape(kind);
  if (!found) return S_FALSE;
  // Attach stores an untyped address, so the entity part is first turned back into its full
  // record, by the conversion of its own kind.
  void* record = kind == kShapeVertex ? static_cast<void*>(maNode::FromEntity(entity))
                 : kind == kShapeEdge ? static_cast<void*>(maEdge::FromEntity(entity))
                                      : static_cast<void*>(maArea::FromEntity(entity));
  found->Attach(model, record);
  return MakeShapeDispatch(*found, shape);
}

HRESULT CoShapes::SelectAll(VariantBool select) {
  CModelDocImpl* model = all_->Model();
  if (!model) return S_FALSE;
  EditSelectAll(*model, select != 0);
  return S_OK;
}

HRESULT CoShapes::DeleteAll() {
  CModelDocImpl* model = all_->Model();
  if (!model) return S_FALSE;
  EditDeleteAll(*model);
  return S_OK;
}

HRESULT CoShapes::BuildMesh(VariantBool labelledOnly, VariantBool keepExisting) {
  CModelDocImpl* model = all_->Model();
  if (!model) return S_FALSE;
  return ReportMeshFailure(EditBuildMesh(*model, labelledOnly != 0, keepExisting != 0), Shapes::iid);
}

HRESULT CoShapes::RemoveMesh(VariantBool unlabelledOnly) {
  CModelDocImpl* model = all_->Model();
  if (!model) return S_FALSE;
  EditRemoveMesh(*model, unlabelledOnly != 0);
  return S_OK;
}

HRESULT CoShapes::AddVertex(Point* point, Vertex** vertex) {
  if (!vertex) return E_POINTER;
  *vertex = nullptr;
  float x = 0, y = 0;
  if (!all_->Model() || !ReadPointF(point, &x, &y)) return S_FALSE;
  // The float values widen to double and are narrowed again in AddVertexXY without changing, so
  // both ways of adding a vertex place it at the same point.
  return AddVertexXY(x, y, vertex);
}

HRESULT CoShapes::AddVertexXY(double x, double y, Vertex** vertex) {
  if (!vertex) return E_POINTER;
  *vertex = nullptr;
  CModelDocImpl* model = all_->Model();
  if (!model) return S_FALSE;
  std::unique_ptr<CoVertex> added = EditAddVertex(*model, static_cast<float>(x), static_cast<float>(y));
  // EditAddVertex returns an object even when the model gave no vertex; that one is detached, and
  // its Record() is null.
  return CoVertexObject::Make(model, added->Record(), vertex);
}

HRESULT CoShapes::AddEdge(Point* start, Point* end, double angle, ShapeRange** range) {
  if (!range) return E_POINTER;
  *range = nullptr;
  CModelDocImpl* model = all_->Model();
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  if (!model || !ReadPointF(start, &x1, &y1) || !ReadPointF(end, &x2, &y2)) return S_FALSE;
  ConditionPtr line = EditAddEdge(*model, x1, y1, x2, y2, angle);
  if (!line) {
    // A refused edge still hands the client a range, one with neither model nor condition. Its
    // Count is 0, and S_FALSE tells it apart from success.
    const HRESULT hr = CoShapeRange::Make(nullptr, nullptr, nullptr, range);
    return kv::com::Failed(hr) ? hr : S_FALSE;
  }
  // The line condition stands on its own as a root, so Evaluate gives it null and not the members
  // of the collection's range.
  return CoShapeRange::Make(nullptr, model, std::move(line), range);
}

HRESULT CoShapes::get_SnapToGrid(VariantBool* on) {
  if (!on) return E_POINTER;
  *on = kv::com::VARIANT_FALSE;
  if (!all_->Model()) return S_FALSE;
  *on = AutomationContext().snapToGrid ? kv::com::VARIANT_TRUE : kv::com::VARIANT_FALSE;
  return S_OK;
}

HRESULT CoShapes::put_SnapToGrid(VariantBool on) {
  SelectionContext& automation = AutomationContext();
  // The setting belongs to the automation context and not to this document. It is therefore stored
  // even when the model is gone, although the call then returns S_FALSE.
  automation.snapToGrid = on == kv::com::VARIANT_TRUE;
  CModelDocImpl* model = all_->Model();
  if (automation.snapToGrid) {
    const SelectionContext& visible = model ? model->GetSelectionContext() : automation;
    // The steps are taken from the visible grid, passed through NiceNumber, at the moment snapping
    // is switched on. Later changes of the visible grid have no effect here until the property is
    // set again. Without a model the context's own steps are used.
    const double stepX = NiceNumber(visible.gridStepX), stepY = NiceNumber(visible.gridStepY);
    automation.gridOriginX = 0;
    automation.gridOriginY = 0;
    automation.gridStepX = stepX;
    automation.gridStepY = stepY;
  }
  return model ? S_OK : S_FALSE;
}

}  // namespace Autoplex
