/*
 * Answers automation calls on a model document by looking up the live model on each call and
 * passing the work to it or to the shape, grid and attribute objects. The shape collection is
 * cached in each thunk, whereas the grid record and the remeshing switch are statics shared by all
 * models in the process. Export and DXF import go through get_Shapes and so depend on its check
 * for a closed model.
 */
#include "automation/objects/model_thunk.h"

#include "automation/objects/attributes.h"
#include "automation/objects/export_settings.h"
#include "automation/shapes/shape_collections.h"
#include "kit/format/number_format.h"
#include "model/document/model_doc.h"

namespace Autoplex {

using kv::com::E_POINTER;
using kv::com::S_FALSE;
using kv::com::S_OK;

GridRecord& AutomationGrid() {
  static GridRecord record{0, 0, 1, 1};
  return record;
}

// On until a client turns it off; the setting outlives the model it was made through.
bool& AutomationRemesh() {
  static bool on = true;
  return on;
}

// Null both when there is no document and when the document is of another class.
ModelSpace::CModelDocImpl* CModelThunk::GetModel() const { return dynamic_cast<ModelSpace::CModelDocImpl*>(Document()); }

// A closed model answers its own slots with S_FALSE and no error information.
#define KV_MODEL(m)                           \
  ModelSpace::CModelDocImpl* m = GetModel(); \
  if (!m) return S_FALSE

HRESULT CModelThunk::get_Shapes(Shapes** shapes) {
  if (!shapes) return E_POINTER;
  *shapes = nullptr;
  KV_MODEL(m);
  if (!shapes_) {
    const HRESULT hr = CoShapes::Make(m, shapes_.Put());
    if (kv::com::Failed(hr)) return hr;
  }
  // The cached pointer keeps its own reference, so the caller needs one more to release.
  shapes_->AddRef();
  *shapes = shapes_.Get();
  return S_OK;
}

HRESULT CModelThunk::get_Selection(ShapeRange** range) {
  if (!range) return E_POINTER;
  *range = nullptr;
  KV_MODEL(m);
  // Built anew on each call, unlike the shape collection.
  return CoShapeRange::Make(nullptr, m, MakeSpecifiedCondition(m, true), range);
}

HRESULT CModelThunk::get_Grid(Grid** grid) {
  if (!grid) return E_POINTER;
  *grid = nullptr;
  KV_MODEL(m);
  GridRecord& record = AutomationGrid();
  // Reading the grid also rewrites the shared record: the first two entries return to 0 and the
  // last two are passed through NiceNumber.
  record = {0, 0, NiceNumber(record[2]), NiceNumber(record[3])};
  return CoGrid::Make(&record, m->GetLengthUnitPtr(), grid);
}

HRESULT CModelThunk::get_AutoRemesh(VariantBool* on) {
  if (!on) return E_POINTER;
  *on = kv::com::VARIANT_FALSE;
  KV_MODEL(m);
  *on = AutomationRemesh() ? kv::com::VARIANT_TRUE : kv::com::VARIANT_FALSE;
  return S_OK;
}

HRESULT CModelThunk::put_AutoRemesh(VariantBool on) {
  KV_MODEL(m);
  // Turning the switch off during a batch replays the current entry first, while the switch still
  // has its old value for any code that reads it.
  if (on == 0 && m->IsBatching()) m->ReplayCurrentEntry(false);
  AutomationRemesh() = on != 0;
  return S_OK;
}

HRESULT CModelThunk::ResetMeshState() {
  KV_MODEL(m);
  // The same replay as in put_AutoRemesh, but without asking for a batch and without touching the
  // switch.
  m->ReplayCurrentEntry(false);
  return S_OK;
}

HRESULT CModelThunk::get_LengthUnit(std::int32_t* unit) {
  if (!unit) return E_POINTER;
  *unit = 0;
  KV_MODEL(m);
  *unit = *m->GetLengthUnitPtr();
  return S_OK;
}

HRESULT CModelThunk::put_LengthUnit(std::int32_t unit) {
  // Checked before the model, so a unit of 8 is an error even when the model is closed.
  if (unit < 0 || unit > 7) return ReportAutomationError(10008, IModel::iid);
  KV_MODEL(m);
  // Setting the current unit again does not start a conversion.
  if (*m->GetLengthUnitPtr() != unit) m->ChangeLengthUnit(unit);
  return S_OK;
}

HRESULT CModelThunk::get_ExportSettings(ExportSettings** settings) {
  if (!settings) return E_POINTER;
  *settings = nullptr;
  KV_MODEL(m);
  return kv::com::Succeeded(CoExportSettings::Make(settings)) ? S_OK : S_FALSE;
}

#undef KV_MODEL

}  // namespace Autoplex

namespace Autoplex {

HRESULT CModelThunk::Export(ExportSettings* settings) {
  kv::com::ComPtr<Shapes> shapes;
  const HRESULT hr = get_Shapes(shapes.Put());
  // The test is for S_OK, not for success in general: a closed model gives S_FALSE, which counts
  // as success in COM but leaves shapes null.
  return hr == S_OK ? shapes->Export(settings) : hr;
}

HRESULT CModelThunk::ImportDXF(ExportSettings* settings) {
  kv::com::ComPtr<Shapes> shapes;
  const HRESULT hr = get_Shapes(shapes.Put());
  return hr == S_OK ? shapes->ImportDXF(settings) : hr;
}

}  // namespace Autoplex

namespace Autoplex {

HRESULT CModelThunk::get_Attribute(const BString& name, Attribute** value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  ModelSpace::CModelDocImpl* m = GetModel();
  if (!m) return S_FALSE;
  if (name.IsNull() || name.Length() == 0) return S_FALSE;
  // The model itself is the entity whose attribute is looked up. A name without an attribute gives
  // S_FALSE and a null value.
  ModelSpace::CAttribute* found = m->GetAttribute(std::u16string(name.View()), m->AsAttributableEntity());
  return found ? CoAttribute::Of(found, value) : S_FALSE;
}

HRESULT CModelThunk::put_Attribute(const BString& name, Attribute* value) {
  ModelSpace::CModelDocImpl* m = GetModel();
  if (!m) return S_FALSE;
  // A closed model or an empty name gives S_FALSE before the value pointer is examined.
  if (name.IsNull() || name.Length() == 0) return S_FALSE;
  if (!value) return E_POINTER;
  // Only a live value of this server can be carried.
  ModelSpace::CAttribute* attribute = CoAttribute::ValueOf(value);
  if (!attribute) return S_FALSE;
  m->SetAttribute(std::u16string(name.View()), m->AsAttributableEntity(), attribute);
  return S_OK;
}

HRESULT CModelThunk::get_Attributes(const BString& name, Attributes** values) {
  if (!values) return E_POINTER;
  *values = nullptr;
  ModelSpace::CModelDocImpl* m = GetModel();
  if (!m) return S_FALSE;
  // A null or empty name is not refused here, as it is for a single attribute, but passed on to
  // the collection.
  return CoAttributes::Make(m, std::u16string(name.View()), values);
}

}  // namespace Autoplex
