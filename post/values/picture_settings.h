#pragma once
// The picture-settings file of the field views: signature "ES", version " 321", a 20-byte
// prolog, tagged records (one view-settings record per kind of analysis and at most one
// contour record), a terminator. Lengths are stored in metres. A save replaces the record of
// the document's kind (and the contour) and keeps the other kinds' records of an existing file,
// writing the whole new file atomically. A load reads the whole file, checks every record
// against the bytes left, and applies nothing of a damaged file.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "post/values/contour.h"
#include "post/values/picture_file.h"

namespace kv::post {
class ResultsDocument;
}

namespace kv::post::values {

/// The picture settings of a general (27 ranges, 4 vector scales, isolines) or a stress field
/// view (21 ranges, 1 vector scale, 2 tensor scales and the deformation scale). Lengths in the
/// problem's length unit.
struct PictureSettings {
  bool stress = false;
  int displayFlags = 0, colourQuantity = 0, vectorKind = 0, tensorKind = 0, colourCount = 20;
  std::vector<std::array<float, 2>> range;  ///< per local quantity: minimum, maximum
  float gridStep = 0, gridStepRaw = 0;
  std::vector<float> vectorScale;
  float isolineStep = 0, isolineStepRaw = 0, firstIsoline = 0;
  std::array<float, 2> tensorScale{0, 0};
  float deformationScale = 0;

  static PictureSettings General();
  static PictureSettings Stress();
};

/// What a picture-settings file holds of one field view and what a load changes in it.
struct FieldViewState {
  PictureSettings settings;
  std::array<float, 4> visible{0, 0, 1, 1};  ///< x1, y1, x2, y2
  std::array<float, 4> modelExtent{0, 0, 1, 1};
  double pickStep = 0, auxPickStep = 0;
  bool greyScale = false;
  Contour contour;
  /// The view's fit-to-rectangle step (pick steps and automatic picture values recomputed);
  /// without one the rectangle becomes the visible one.
  std::function<void(FieldViewState&, const std::array<float, 4>&)> fit;
};

/// What the file needs of a results document: its kind, length unit, geometric tolerance, the
/// model its contours follow and which local quantities its problem lacks (their ranges are not
/// written). The general documents give theirs; the stress views build theirs.
struct PictureDocument {
  int kind = 0;
  double unitMetres = 1;  ///< metres per document length unit
  double pickTolerance = 0;
  ContourModel model;
  std::function<bool(int quantity)> undefined;
};
PictureDocument PictureDocumentOf(const ResultsDocument& doc);

/// Writes the view's settings (and contour) for the document's kind; the records of other kinds
/// in an existing file at that path are kept. An existing file that is not a picture-settings
/// file of this or an older version is refused and left as it is.
PictureFileResult SavePictureSettings(const std::filesystem::path& path, const ResultsDocument& doc,
                                      const FieldViewState& view);
/// Applies the record of the document's kind and the last contour record of the file. A file
/// that is damaged anywhere changes nothing.
PictureFileResult LoadPictureSettings(const std::filesystem::path& path, const ResultsDocument& doc, FieldViewState& view);
PictureFileResult SavePictureSettings(const std::filesystem::path& path, const PictureDocument& doc,
                                      const FieldViewState& view);
PictureFileResult LoadPictureSettings(const std::filesystem::path& path, const PictureDocument& doc,
                                      FieldViewState& view);

/// The bytes of a save (what SavePictureSettings writes), given the old file's bytes (empty
/// for none).
std::vector<std::uint8_t> BuildPictureSettingsFile(const ResultsDocument& doc, const FieldViewState& view,
                                                   const std::vector<std::uint8_t>& old, std::vector<std::string>& warnings);
std::vector<std::uint8_t> BuildPictureSettingsFile(const PictureDocument& doc, const FieldViewState& view,
                                                   const std::vector<std::uint8_t>& old, std::vector<std::string>& warnings);

/// The model edge whose chain (continued over pass-through vertices) runs from the part's start
/// to its end with its radius and centre; -1 when none.
int FindEdgeChain(const ResultsDocument& doc, const LinePart& part);
/// The same over any results model, ends matched within the tolerance (document units): the
/// directed edge end that starts the chain, or -1.
int FindEdgeChainEnd(const ContourModel& model, double tolerance, const LinePart& part);

}  // namespace kv::post::values
