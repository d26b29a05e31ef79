#pragma once
// The automation object of a 2D model document: the automation grid, the remeshing switch,
// the length unit and export settings. Shapes, selection, export and DXF import go through
// the model's shape collection; the model's own attributes and the attribute collections.

#include "automation/objects/document_thunk.h"
#include "automation/objects/value_objects.h"
#include "platform/com/core/com_ptr.h"

namespace ModelSpace {
class CModelDocImpl;
}

namespace Autoplex {

class CModelThunk final : public IDocumentThunk<CModelThunk, IModel> {
public:
  static constexpr kv::com::IID ErrorInfoIids[] = {IModel::iid, IDocument::iid};

  HRESULT get_Shapes(Shapes** shapes) override;
  HRESULT get_Selection(ShapeRange** range) override;
  HRESULT get_Grid(Grid** grid) override;
  HRESULT get_AutoRemesh(VariantBool* on) override;
  HRESULT put_AutoRemesh(VariantBool on) override;
  HRESULT ResetMeshState() override;
  HRESULT get_LengthUnit(std::int32_t* unit) override;
  HRESULT put_LengthUnit(std::int32_t unit) override;
  HRESULT get_ExportSettings(ExportSettings** settings) override;
  HRESULT Export(ExportSettings* settings) override;
  HRESULT ImportDXF(ExportSettings* settings) override;
  HRESULT get_Attribute(const BString& name, Attribute** value) override;
  HRESULT put_Attribute(const BString& name, Attribute* value) override;
  HRESULT get_Attributes(const BString& name, Attributes** values) override;

  ModelSpace::CModelDocImpl* GetModel() const;

private:
  kv::com::ComPtr<Shapes> shapes_;  ///< made on first use, kept for the object's life
};

/// The grid record of every model edit made through automation (metres), process-wide.
GridRecord& AutomationGrid();
/// The remeshing switch of automation edits, process-wide.
bool& AutomationRemesh();

}  // namespace Autoplex
