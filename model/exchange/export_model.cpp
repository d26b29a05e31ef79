/*
 * Settles what to export or import, then hands the work to the DXF or mesh text code. An export
 * first completes its request: in a view context the caller's asker may change it or cancel, and
 * an empty path is then derived from the document's own. Only a request with a path reaches a
 * writer, whose outcome is copied into the result.
 */
#include "model/exchange/export_model.h"

#include "common/resource_texts.h"
#include "model/exchange/dxf_export.h"
#include "model/exchange/dxf_import.h"
#include "model/exchange/mesh_text.h"

namespace ModelSpace {

std::string ExportExtension(std::int32_t format) {
  if (format == kExportDxf) return kv::common::LoadResString(32769);
  if (format == kExportMeshText) return kv::common::LoadResString(32776);
  return {};
}

bool PrepareExportRequest(CModelDocImpl& doc, ExportRequest& request, const SelectionContext& context,
                          const ExportAsker& ask) {
  if (context.isView) {
    bool selectionOnly = doc.HasSelected(context, 7);
    if (!ask || !ask(request, selectionOnly)) return false;
    request.allObjects = !selectionOnly;
  }
  // This runs after the asker, so the extension follows the format just chosen. A document that
  // has no path yet leaves the request's path empty, and ExportModel then writes nothing and gives
  // no message.
  if (request.path.empty() && request.format != kExportNotChosen && !doc.GetPathName().empty()) {
    std::filesystem::path p = doc.GetPathName();
    p.replace_extension(ExportExtension(request.format));
    request.path = p.string();
  }
  return true;
}

ExportResult ExportModel(CModelDocImpl& doc, ExportRequest request, const SelectionContext& context,
                         const ExportAsker& ask) {
  ExportResult result;
  if (PrepareExportRequest(doc, request, context, ask) && !request.path.empty()) {
    if (request.format == kExportDxf) {
      const DxfExportResult r = ExportDxfFile(doc, request.path, request.allObjects, context);
      result = {r.written, r.message};
    } else if (request.format == kExportMeshText) {
      const MeshTextResult r = ExportMeshText(doc, request.path, context, request.allObjects);
      result = {r.written, r.message};
    }
  }
  // Reached after a cancel and a failed write too, so the marks never outlive the call.
  doc.ClearMarks();
  return result;
}

bool ImportDxf(CModelDocImpl& doc, std::filesystem::path path, const SelectionContext& context,
               const std::function<std::filesystem::path()>& askPath,
               const std::function<std::shared_ptr<kv::lib::Progressor>()>& makeProgress) {
  if (path.empty() && askPath) path = askPath();
  if (path.empty()) return false;
  // The progress window lives for the import only.
  const std::shared_ptr<kv::lib::Progressor> progress = makeProgress ? makeProgress() : nullptr;
  // The shared pointer keeps the progress object alive until the import returns; a null one is
  // passed on as no progress.
  return ImportDxfFile(doc, path, context, DxfImportSettings::FromProfile(), progress.get()).imported;
}

}  // namespace ModelSpace
