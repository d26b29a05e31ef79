#pragma once
// The field table of the general postprocessor, engine half: rows of points placed along a
// field view's contour by a row rule (a count or a step, over the whole contour or per
// segment), rows inserted at a typed distance, and columns of five geometric values (distance,
// x, y, normal x, normal y) and the local quantities in the kind's order. The text outputs
// (clipboard text with TAB, "Csv" with ';', the export file with blanks) are made here; the
// window lists what this model holds.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "post/generaldoc/general_document.h"
#include "post/values/contour.h"

namespace kv::post::tables {

/// Column ids: 0 x (r when polar), 1 y (angle in degrees when polar), 2 distance along the
/// branch, 3 and 4 the contour normal, 5 + q local quantity q (0-30).
inline constexpr int kColumnIds = 36;
using RowValues = std::array<float, kColumnIds>;

/// List positions to column ids: positions 0-4 the geometric ids 2, 0, 1, 3, 4, then the
/// quantities in the kind's order (transient electric has its own).
class ColumnOrder {
public:
  explicit ColumnOrder(int kind);
  int Count() const { return static_cast<int>(ids_.size()); }
  /// The id at a position (0 outside the positions).
  int At(int position) const;
  /// The first position of an id, -1 when none.
  int IndexOf(int id) const;

private:
  std::vector<int> ids_;
};

namespace TableFlags {
inline constexpr int kName = 0x1, kSymbol = 0x2, kUnit = 0x4, kWidthFromTitle = 0x8, kByStep = 0x10,
                     kCountPerSegment = 0x20, kStepAtSegmentEnds = 0x40;
}

/// Row kinds (the row's image): interior, branch start, branch end, segment end, inserted.
enum class RowKind { kInterior = 0, kBranchStart = 1, kBranchEnd = 2, kSegmentEnd = 3, kInserted = 4 };

struct TableRow {
  PointRecord record;
  int branch = -1, part = -1, block = -1;
  RowKind kind = RowKind::kInterior;
};

/// Output formats: the field separator is TAB, ';' or a blank.
enum class TextFormat { kText, kCsv, kFile };

/// The sample between two samples at distances g and h for distance d (a copy of the nearer
/// one within a hundredth of the step).
PointRecord InterpolateSample(const PointRecord& a, const PointRecord& b, double g, double h, double d);

/// What the row dialog shows and its conversions use: the contour's length, its number of
/// parts, the length of the first branch's first segment (the whole length when its first part
/// opens none) and the number of parts that open a segment.
struct RowRuleFacts {
  double length = 0;
  int parts = 0;
  double firstSegment = 0;
  int segments = 0;
};
RowRuleFacts RowRuleFactsOf(const values::Contour& contour);
/// The step of a count: per segment (with more than one part) the first segment over n, else
/// the length over n - 1.
double StepFromCount(const RowRuleFacts& f, int count, bool perSegment);
/// The count of a step, truncated: per segment the first segment over the step, else the
/// length over the step plus one.
unsigned CountFromStep(const RowRuleFacts& f, double step, bool perSegment);

/// A title in the brace markup shortened to fit a width beside a margin (measure gives a text's
/// rendered width): characters go from the end, a closing "}" taking its whole group and the
/// character in front of it, until the rest and "..." fit; "..." is appended. Empty when not
/// even "..." fits; a title that fits stays whole.
std::string FitText(const std::string& title, int width, int margin, const std::function<int(const std::string&)>& measure);

class FieldTable {
public:
  explicit FieldTable(const ResultsDocument& doc);

  const ResultsDocument& Document() const { return *doc_; }
  const ColumnOrder& Order() const { return order_; }
  int flags = TableFlags::kSymbol | TableFlags::kUnit;
  int rowCount = 21;
  double rowStep = 1.0;  ///< model length unit
  double insertDistance = 0;
  std::uint64_t visibleColumns = 0;  ///< bit id: shown

  /// The ids the problem offers (geometric ones 2-4 and the contour quantities only with a
  /// contour).
  std::uint64_t AvailableColumns(const values::Contour& contour) const;

  /// Replaces the rows by those of the row rule; false when the contour is empty or of no
  /// length (the table closes then). An empty visible mask becomes the available one.
  bool Rebuild(const values::Contour& contour);
  /// Appends the rows of the row rule; the number added.
  int GenerateRows(const values::Contour& contour);
  const std::vector<TableRow>& Rows() const { return rows_; }
  void DeleteRows(std::vector<std::size_t> indexes);
  /// The point at a distance along the whole contour, if it lies in a meshed block.
  std::optional<TableRow> FindPointAtDistance(const values::Contour& contour, double distance) const;
  /// Inserts the row at a distance in distance order: {index, true} for a new row, {index,
  /// false} for a row already there within the point tolerance, nullopt when no meshed block
  /// lies there (nothing changes then).
  std::optional<std::pair<std::size_t, bool>> InsertRow(const values::Contour& contour, double distance);

  RowValues ComputeRowValues(const values::Contour& contour, const TableRow& row) const;
  /// Name, symbol and unit of a column by the title flags (markup kept).
  std::string ColumnTitle(int id) const { return ColumnTitle(id, flags); }
  std::string ColumnTitle(int id, int titleFlags) const;
  /// A cell's text: the number in the postprocessor's precision, right-aligned.
  static std::string CellText(float value);

  /// The title line of the visible columns in list order (markup stripped; the file's
  /// titles symbol and unit, right-aligned in 16 characters).
  std::string Header(TextFormat format) const;
  std::string Row(const RowValues& values, TextFormat format) const;
  /// The clipboard text of the selected rows: the title line first when every row is
  /// selected, rows joined by CR LF, no line end after the last.
  std::string SelectionText(const values::Contour& contour, const std::vector<std::size_t>& selected, TextFormat format) const;
  /// The export file: the title line, then every row, each preceded by CR LF.
  std::string FileText(const values::Contour& contour) const;

private:
  const ResultsDocument* doc_;
  ColumnOrder order_;
  std::vector<TableRow> rows_;
};

}  // namespace kv::post::tables
