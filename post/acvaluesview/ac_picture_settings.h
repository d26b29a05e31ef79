#pragma once
// The picture-settings file of the harmonic field views, in the framing every postprocessor
// shares: the view-settings record of the document's kind (zoom, layers, colour-map code and
// the ranges of all 60 codes, colours, phase, vectors, isolines) and the contour record. A
// save replaces the records of the view's kind (and the contour, when the view has one) and
// keeps every other record of an existing file, writing the new file atomically; a load reads
// the whole file, checks every record against the bytes left, and changes nothing of the view
// when any record is damaged. Lengths are stored in metres, held in document units.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "post/values/contour.h"
#include "post/values/picture_file.h"
#include "post/values/picture_settings.h"

namespace DavuZaduzEddy {

class ShowDoc;

/// What the file holds of one harmonic field view and what a load changes in it.
struct AcPictureState {
  kv::post::values::PictureSettings settings;  ///< 60 ranges, 5 vector scales
  std::array<float, 4> visible{0, 0, 1, 1};  ///< left, bottom, right, top
  std::array<float, 4> modelExtent{0, 0, 1, 1};
  double pickStep = 0;
  bool greyScale = false;
  double phase = 0;  ///< degrees
  kv::post::values::Contour contour;
  /// The view's zoom to a rectangle (pick steps follow); without one the rectangle becomes the
  /// visible one.
  std::function<void(AcPictureState&, const std::array<float, 4>&)> fit;
};

/// The bytes of a save given the old file's bytes (empty for none).
std::vector<std::uint8_t> BuildAcPictureSettingsFile(const ShowDoc& doc, const AcPictureState& view,
                                                     const std::vector<std::uint8_t>& old, std::vector<std::string>& warnings);
kv::post::values::PictureFileResult SaveAcPictureSettings(const std::filesystem::path& path, const ShowDoc& doc,
                                                          const AcPictureState& view);
/// Applies the view-settings record of the document's kind and every contour record (of any
/// kind; the last one stands).
kv::post::values::PictureFileResult LoadAcPictureSettings(const std::filesystem::path& path, const ShowDoc& doc,
                                                          AcPictureState& view);

/// The bytes of the view-settings record's payload (without its own header).
inline constexpr std::size_t kAcViewSettingsPayload = 1416;

/// The directed edge end of the model whose chain runs from the part's start to its end with
/// its radius (and, for arcs, centre and sense); -1 when none. Document units.
int FindContourEdge(const ShowDoc& doc, const kv::post::values::LinePart& part);

/// The document's geometric tolerance: positions within it in x and y are the same point.
double GeometricTolerance(const ShowDoc& doc);

}  // namespace DavuZaduzEddy
