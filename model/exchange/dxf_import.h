#pragma once
// DXF import: the lines, arcs, circles, points and polylines of a DXF text file (block inserts
// expanded) become nodes and edges of the 2D model, as one undoable operation. The whole file
// is read and checked before the model is touched, so a file that cannot be imported leaves
// the model as it was.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/progress/progressor.h"
#include "model/document/model_doc.h"
#include "model/records/v2d.h"

namespace ModelSpace {

// The bounds of one import's time and memory (each import of the largest takes some tens of
// seconds). A drawing beyond one is refused, and the refusal names the bound.
/// Deepest nesting of block inserts expanded.
inline constexpr int kMaxDxfBlockDepth = 16;
/// Most block inserts expanded, nested ones included.
inline constexpr std::int64_t kMaxDxfExpansions = 1'000'000;
/// Most groups read, the blocks read again for every insert included.
inline constexpr std::int64_t kMaxDxfGroupsRead = 50'000'000;
/// Most lines, arcs and points one import may produce (block expansion included).
inline constexpr std::int64_t kMaxDxfPrimitives = 500'000;
/// Most nodes and edges the model may gain by one import (crossings and splits included).
inline constexpr std::int64_t kMaxDxfModelGrowth = 2'000'000;
/// Longest time one import may take, reading and inserting, whatever the drawing holds.
inline constexpr double kMaxDxfSeconds = 120;
/// Largest file read.
inline constexpr std::uintmax_t kMaxDxfFileBytes = std::uintmax_t{1} << 30;

/// The two settings the import reads afresh at every run, and its bounds.
struct DxfImportSettings {
  bool ignoreExtents = false;        ///< "Ignore DXF Extents" of the section "Settings"
  double relativeTolerance = 1e-4;   ///< merge tolerance relative to the drawing's size
  /// The bounds above; smaller ones where a caller must finish sooner (the fuzz harness).
  std::int64_t maxGroupsRead = kMaxDxfGroupsRead;
  std::int64_t maxPrimitives = kMaxDxfPrimitives;
  std::int64_t maxModelGrowth = kMaxDxfModelGrowth;
  double maxSeconds = kMaxDxfSeconds;
  /// The values stored in the program's profile.
  static DxfImportSettings FromProfile();
};

/// What the file describes, in drawing units, after block expansion.
struct DxfDrawing {
  struct Segment {
    V2D<double> a, b;
    double angle = 0;  ///< radians, counter-clockwise from a to b; 0 straight
  };
  std::vector<Segment> segments;
  std::vector<V2D<double>> points;
  bool hasEntities = false;  ///< an ENTITIES section was found
  /// The header gives both corners of the extents, the right way round, spanning something
  /// (without them the extents are the entities').
  bool useExtents = false;
  double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
  /// The entities that added nothing (or not all they describe) by kind, in upper case: kinds
  /// the import does not take, other linetypes, arcs under non-uniform scales; the kinds
  /// past the first few are counted together.
  std::map<std::string, std::int64_t> skipped;
  std::int64_t otherSkipped = 0;
};

/// Told the fraction of the text read now and then; may throw to stop the reading.
using DxfProgress = std::function<void(double fraction)>;

/// Reads the text of a DXF file drawn in units of unit metres; dxf::FormatError when it
/// cannot be read, is beyond a bound above (the time counted from start), or places a point
/// where the model file cannot hold it.
DxfDrawing ReadDxfDrawing(std::string_view text, const DxfImportSettings& settings, double unit = 1.0,
                          const DxfProgress& progress = {},
                          std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now());

struct DxfImportResult {
  bool imported = false;   ///< an import operation ran and stays
  bool cancelled = false;  ///< the user stopped it; the model is as it was
  std::string message;     ///< the failure's text; empty on success
  /// After an import: the entities that were not imported, by kind ("2 SPLINE and 1 TEXT
  /// entities were not imported from a.dxf."); empty when every one was.
  std::string notice;
};

/// Imports text (of the file named name) into the document. A failure changes nothing; in a
/// user context its message (or after an import its notice) is shown as well. In a user context the import reports its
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
