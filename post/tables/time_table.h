#pragma once
// The time tables of the general postprocessor, engine half. The field time table: one row
// per time layer, the time and the local quantities at a point (read once from every layer
// of the results file), or the integrals over a contour (all that apply, or one with its
// components); its clipboard and file texts follow the field table's. The circuit time
// table: one row per layer with the current and the voltage of every circuit device, under
// two header rows (labels, column titles), saved as TAB-separated lines.

#include <string>
#include <vector>

#include "post/generaldoc/general_document.h"
#include "post/tables/field_table.h"
#include "post/values/contour.h"
#include "post/values/integrals.h"

namespace kv::post::tables {

struct TimeTableColumn {
  int quantity = -1;  ///< point mode: local quantity; -1 the time column
  values::IntegralInfo integral;
  int component = 0;  ///< contour mode: 0 value or x, 1 y, 2 magnitude
  std::string title;  ///< markup stripped
};

class TimeTable {
public:
  enum Mode { kPoint = 0, kContour = 1 };

  explicit TimeTable(ResultsDocument& doc);

  /// The point: false (nothing changes) when it lies in no meshed triangle, unless forced,
  /// which keeps the point with no values.
  bool SetPoint(float x, float y, bool force);
  float X() const { return x_; }
  float Y() const { return y_; }
  bool PointFound() const { return found_; }
  /// Contour mode over a copy of the contour, all integrals (-1) or one.
  void SetContour(const values::Contour& contour, int integralId);
  void SetPointMode() { mode_ = kPoint; }
  int TableMode() const { return mode_; }

  /// Columns and rows again (integrals: every layer, the document's layer restored after;
  /// stop() between rows ends early).
  void Rebuild(const std::function<bool()>& stop = {});
  const std::vector<TimeTableColumn>& Columns() const { return columns_; }
  /// Cell texts: one row per layer (a single message row without data).
  const std::vector<std::vector<std::string>>& Cells() const { return cells_; }
  const std::vector<std::vector<double>>& Values() const { return values_; }

  /// Clipboard text of selected rows (title lines only when every row is selected) and the
  /// export file (point line in point mode, titles, then every row after CR LF).
  std::string Header(TextFormat format) const;
  std::string SelectionText(const std::vector<std::size_t>& selected, TextFormat format) const;
  std::string FileText() const;

private:
  std::string RowText(std::size_t row, TextFormat format) const;

  ResultsDocument* doc_;
  std::vector<float> times_;
  int mode_ = kPoint;
  float x_ = 0, y_ = 0;
  int block_ = -1;
  bool found_ = true;
  std::vector<TimeSlice> trend_;
  values::Contour contour_;
  int integral_ = -1;
  values::IntegralTimeSeries series_;
  std::vector<TimeTableColumn> columns_;
  std::vector<std::vector<std::string>> cells_;
  std::vector<std::vector<double>> values_;
};

/// The circuit time table's cells: row 0 the title and the quoted device labels (twice
/// each), row 1 the current and voltage titles, then per layer the time and each device's
/// current and voltage (u1 - u0). Empty without circuit results.
std::vector<std::vector<std::string>> CircuitTimeGrid(ResultsDocument& doc);
/// The grid as lines of TAB-separated cells, CR LF between lines.
std::string GridText(const std::vector<std::vector<std::string>>& cells);

/// A row of the circuit tree as copied text: "symbol name = value unit" split into up to four
/// columns (symbol; name with its leading blank; value; unit with its leading blank), joined by
/// the separator of the kind: 0 a blank (with "= " before the value), 1 a TAB, any other the
/// list separator. Markup is left as it is.
std::string CircuitTreeRowText(const std::string& text, int kind, char listSeparator = ',');

/// A selected range of normal cells.
struct GridRange {
  int minRow = -1, minColumn = -1, maxRow = -1, maxColumn = -1;
  bool Valid() const { return minRow >= 0 && minColumn >= 0 && minRow <= maxRow && minColumn <= maxColumn; }
};

/// What the circuit time table copies of a selection: the selected cells together with the
/// fixed cells that name them (the corner and the header rows of the selected columns, the
/// times of the selected rows). Within a line a TAB follows every cell but one in the last
/// selected column; CR LF follows each line that has text and lies above the last selected row.
/// Empty for a range that is not valid.
std::string CircuitGridCopyText(const std::vector<std::vector<std::string>>& cells, GridRange range, int fixedRows,
                                int fixedColumns);

/// One entry of the time table's integral list: its text and the integral id (-1: all).
struct IntegralListEntry {
  std::string text;
  int id = -1;
};

/// The integral list of a time table: with a contour that has branches, "All integrals" and
/// then every integral of the document's kind that applies to it, as "name (unit)"; without
/// one a single entry that says there is no contour. Both first entries stand for -1.
std::vector<IntegralListEntry> MakeIntegralList(const ResultsDocument& doc, const values::Contour* contour);

}  // namespace kv::post::tables
