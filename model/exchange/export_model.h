#pragma once
// The model document's export and import entry points: the export asks for file and format
// (in a user context) and writes a DXF drawing or the mesh text file; the import asks for the
// file when none is named. The asking itself is the caller's (a dialog in the window).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "core/progress/progressor.h"
#include "model/document/model_doc.h"

namespace ModelSpace {

inline constexpr std::int32_t kExportDxf = 0, kExportMeshText = 1, kExportNotChosen = 2;

struct ExportRequest {
  std::string path;                      ///< target; may be empty
  std::int32_t format = kExportNotChosen;  ///< 0 DXF, 1 mesh text, 2 not chosen yet
  bool allObjects = true;                ///< false: the context's selection
};

/// Asks the user for path and format; selectionOnly comes in set when something is selected
/// and goes out as chosen. False on cancel.
using ExportAsker = std::function<bool(ExportRequest& request, bool& selectionOnly)>;

/// The file extension of a format ("dxf", the mesh text's), empty for none chosen.
std::string ExportExtension(std::int32_t format);

/// The asking step: in a user context the asker runs (nothing without one); an empty path then
/// becomes the document's path with the format's extension. False when the user cancelled.
bool PrepareExportRequest(CModelDocImpl& doc, ExportRequest& request, const SelectionContext& context,
                          const ExportAsker& ask);

struct ExportResult {
  bool written = false;
  std::string message;  ///< why nothing was written; empty after a cancel or success
};

/// Asks, then writes format 0 or 1 (any other format writes nothing); the transient marks are
/// cleared afterwards.
ExportResult ExportModel(CModelDocImpl& doc, ExportRequest request, const SelectionContext& context,
                         const ExportAsker& ask = {});

/// Asks for the file (askPath; empty: cancelled) when path is empty, then imports it, telling
/// progress (whose cancel takes the import back) when given. True when the drawing was imported.
bool ImportDxf(CModelDocImpl& doc, std::filesystem::path path, const SelectionContext& context,
               const std::function<std::filesystem::path()>& askPath = {},
               const std::function<std::shared_ptr<kv::lib::Progressor>()>& makeProgress = {});

}  // namespace ModelSpace
