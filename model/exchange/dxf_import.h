#pragma once
// DXF import: the lines, arcs, circles, points and polylines of a DXF text file (block inserts
// expanded) become nodes and edges of the 2D model, as one undoable operation. The whole file
// is read and checked before the model is touched, so a file that cannot be imported leaves
// the model as it was.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/progress/progressor.h"
#include "model/document/model_doc.h"
#include "model/records/v2d.h"

namespace ModelSpace {

/// The two settings the import reads afresh at every run.
struct DxfImportSettings {
  bool ignoreExtents = false;        ///< "Ignore DXF Extents" of the section "Settings"
  double relativeTolerance = 1e-4;   ///< merge tolerance relative to the drawing's size
  /// The values stored in the program's profile.
  static DxfImportSettings FromProfile();
};

/// Deepest nesting of block inserts expanded.
inline constexpr int kMaxDxfBlockDepth = 16;
/// Most lines, arcs and points one import may produce (block expansion included).
inline constexpr std::int64_t kMaxDxfPrimitives = 4'000'000;
/// Largest file read.
inline constexpr std::uintmax_t kMaxDxfFileBytes = std::uintmax_t{1} << 30;

/// What the file describes, in drawing units, after block expansion.
struct DxfDrawing {
  struct Segment {
    V2D<double> a, b;
    double angle = 0;  ///< radians, counter-clockwise from a to b; 0 straight
  };
  std::vector<Segment> segments;
  std::vector<V2D<double>> points;
  bool hasEntities = false;  ///< an ENTITIES section was found
  bool useExtents = false;   ///< the header's extents are valid and honoured
  double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
};

/// Told the fraction of the text read now and then; may throw to stop the reading.
using DxfProgress = std::function<void(double fraction)>;

/// Reads the text of a DXF file; dxf::FormatError when it cannot be read.
DxfDrawing ReadDxfDrawing(std::string_view text, const DxfImportSettings& settings, const DxfProgress& progress = {});

struct DxfImportResult {
  bool imported = false;   ///< an import operation ran and stays
  bool cancelled = false;  ///< the user stopped it; the model is as it was
  std::string message;     ///< the failure's text; empty on success
};

/// Imports text (of the file named name) into the document. A failure changes nothing; in a
/// user context its message is shown as well. In a user context the import reports its
/// progress (progress: a window's, whose cancel stops it; none: Esc is polled) and can be
/// stopped while it reads and while it inserts: then its undo step is taken back whole.
DxfImportResult ImportDxfText(CModelDocImpl& doc, std::string_view text, const std::string& name,
                              const SelectionContext& context, const DxfImportSettings& settings,
                              kv::lib::Progressor* progress = nullptr);
/// Reads the file and imports it.
DxfImportResult ImportDxfFile(CModelDocImpl& doc, const std::filesystem::path& path, const SelectionContext& context,
                              const DxfImportSettings& settings = DxfImportSettings::FromProfile(),
                              kv::lib::Progressor* progress = nullptr);

}  // namespace ModelSpace
