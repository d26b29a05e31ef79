#pragma once
// DXF import: the lines, arcs, circles, points and polylines of a DXF text file (block inserts
// expanded) become nodes and edges of the 2D model, as one undoable operation. The whole file
// is read and checked before the model is touched, so a file that cannot be imported leaves
// the model as it was.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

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

/// Reads the text of a DXF file; dxf::FormatError when it cannot be read. defaultExtent is the
/// drawing extent taken when the header gives none (drawing units).
DxfDrawing ReadDxfDrawing(std::string_view text, const DxfImportSettings& settings);

struct DxfImportResult {
  bool imported = false;  ///< an import operation ran
  std::string message;    ///< the failure's text; empty on success
};

/// Imports text (of the file named name) into the document. A failure changes nothing; in a
/// user context its message is shown as well.
DxfImportResult ImportDxfText(CModelDocImpl& doc, std::string_view text, const std::string& name,
                              const SelectionContext& context, const DxfImportSettings& settings);
/// Reads the file and imports it.
DxfImportResult ImportDxfFile(CModelDocImpl& doc, const std::filesystem::path& path, const SelectionContext& context,
                              const DxfImportSettings& settings = DxfImportSettings::FromProfile());

}  // namespace ModelSpace
