#pragma once
// DXF export: the model, or the selection of a context, as a DXF text file with a HEADER
// (angle settings and extents) and an ENTITIES section of one LINE or ARC per edge and one
// POINT per node, in the model's length unit. The file is written atomically.

#include <filesystem>
#include <string>

#include "model/document/model_doc.h"

namespace ModelSpace {

/// The DXF text of the whole model (allObjects) or of the context's selection: its selected
/// edges and the border edges of its selected areas, its selected nodes and the end nodes of
/// the edges written.
std::string DxfTextOf(CModelDocImpl& doc, bool allObjects, const SelectionContext& context);

struct DxfExportResult {
  bool written = false;
  std::string message;  ///< the failure's text; empty on success
};

/// Writes the text to path through a temporary file renamed over it; on failure no file is
/// left behind (an old file stays as it was) and, in a user context, the message is shown.
DxfExportResult ExportDxfFile(CModelDocImpl& doc, const std::filesystem::path& path, bool allObjects,
                              const SelectionContext& context);

}  // namespace ModelSpace
