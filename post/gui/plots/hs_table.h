#pragma once
// The table of the harmonic and stress postprocessors, engine half: rows of points sampled along
// a field view's contour (a count over the whole contour or per stretch, or a fixed step with
// or without the stretch ends), rows inserted at a distance, and columns of the two
// coordinates, the distance along the branch, the normal's components and the variant's local
// quantities in its fixed order (harmonic values as one component: at the phase, RMS or
// amplitude). The text outputs (clipboard text with TAB, "Csv" with ';', the export file with
// blanks) are made here; the window lists what this model holds.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "post/harmonicdoc/harmonic_document.h"
#include "post/stressdoc/stress_document.h"
#include "post/values/contour.h"

namespace kv::post::gui {

/// Column ids: 0 x (r when polar), 1 y (the angle in degrees when polar), 2 distance along the
/// branch, 3 and 4 the normal, 5 + q local quantity q.
inline constexpr int kHsColumnIds = 35;

namespace HsTableFlags {
inline constexpr int kName = 0x1, kSymbol = 0x2, kUnit = 0x4, kWidthFromHeader = 0x8, kByStep = 0x10,
                     kCountPerStretch = 0x20, kStepAtStretchEnds = 0x40;
}

/// Row images: sampled, a branch's first, snapped to the end of the branch, snapped to a stretch
/// end inside it, added by the user.
enum class HsRowImage { kSampled = 0, kBranchStart = 1, kBranchEnd = 2, kStretchEnd = 3, kInserted = 4 };

/// One row: the point's record (harmonic or stress) and where it lies.
struct HsTableRow {
  DavuZaduzEddy::AcPoint ac;
  DavuZaduzStress::ElementPoint stress;
  int branch = -1, part = -1, block = -1;
  HsRowImage image = HsRowImage::kSampled;
};

/// Text formats: TAB, ';' or blank separated.
enum class HsTextFormat { kText, kCsv, kFile };

class HsTable {
public:
  explicit HsTable(const DavuZaduzEddy::ShowDoc& doc);
  explicit HsTable(const DavuZaduzStress::ShowDoc& doc);

  bool Harmonic() const { return eddy_ != nullptr; }
  int flags = HsTableFlags::kSymbol | HsTableFlags::kUnit;
  int rowCount = 21;
  double step = 1.0;  ///< model length unit
  double insertDistance = 0;
  int component = 1;  ///< harmonic: 0 at the phase, 1 RMS, 2 amplitude
  std::uint64_t shownMask = 0;

  // Column order: positions 0-4 the ids 2, 0, 1, 3, 4, then 5 + the variant's quantity order.
  int ColumnCount() const { return static_cast<int>(order_.size()) + 5; }
  int IdAt(int position) const;
  int PositionOf(int id) const;
  /// The ids available: coordinates and directionless quantities always, the rest with a contour.
  std::uint64_t AvailableColumns(const values::Contour& contour) const;
  /// Name, symbol and unit by the header flags (markup kept).
  std::string ColumnHeader(int id) const { return ColumnHeader(id, flags); }
  std::string ColumnHeader(int id, int headerFlags) const;

  /// The rows of the sampling rule; false when the contour has no branch or no length.
  bool Refill(const values::Contour& contour);
  const std::vector<HsTableRow>& Rows() const { return rows_; }
  /// The row at a distance along the whole contour; none where the contour leaves the blocks.
  std::optional<HsTableRow> LocateAtDistance(const values::Contour& contour, double distance) const;
  /// Inserts a row in distance order: {index, true} when new, {index, false} when a row lies
  /// there within the document's tolerance; none when no block lies there.
  std::optional<std::pair<std::size_t, bool>> InsertRow(const values::Contour& contour, double distance);
  void DeleteRows(std::vector<std::size_t> indexes);

  std::vector<float> ComputeRowValues(const values::Contour& contour, const HsTableRow& row) const;
  static std::string CellText(float value);
  std::string Header(HsTextFormat format) const;
  std::string Row(const std::vector<float>& values, HsTextFormat format) const;
  /// The selected rows (the header line first when every row is selected), CR LF between lines.
  std::string SelectionText(const values::Contour& contour, const std::vector<std::size_t>& selected, HsTextFormat format) const;
  /// The export file: the header, then every row after CR LF.
  std::string FileText(const values::Contour& contour) const;

  const kv::post::hs::ResultsModel& Model() const;
  /// The document's coordinate tolerance (model units).
  double Tolerance() const;

private:
  struct Sample {
    int block = -1;
    double distance = 0;
    float x = 0, y = 0;
    kv::post::hs::Location at;
  };
  HsTableRow RowAt(const Sample& a, const Sample& b, double d, int branch, int part) const;
  std::vector<std::vector<Sample>> Walk(const values::Branch& branch, std::size_t part, double offset) const;

  const DavuZaduzEddy::ShowDoc* eddy_ = nullptr;
  const DavuZaduzStress::ShowDoc* stress_ = nullptr;
  std::vector<int> order_;
  std::vector<HsTableRow> rows_;
};

}  // namespace kv::post::gui
