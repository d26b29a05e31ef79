#pragma once
// What the XY plot and the table make of the samples of a path: the plot's curve groups and
// value range, the table's columns in their order, cell texts and the text forms of header
// and rows (clipboard text, "Csv", file).

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "plot3d/context/field_info.h"
#include "plot3d/probe/path_probe.h"

namespace kv::plot3d {

// ---- XY plot ----

/// One physical quantity: its components in legend order; bit c of the mask draws c.
struct CurveGroup {
  std::vector<int> components;
  std::uint32_t mask = 0;
};
/// Potential, gradient (|g|, x, y, z), flux density (likewise), coefficient; each group drawing
/// its first component.
std::vector<CurveGroup> defaultCurveGroups();

/// The axes' range of a plot: left 0, right the path length in display units, bottom and top
/// the drawn values' range with a margin (a tenth of the span; 1 for a constant; 0 to 1 with a
/// margin of 0.1 when nothing is drawn); the unit square for a path without samples.
struct PlotRange {
  double left = 0, bottom = 0, right = 1, top = 1;
};
PlotRange plotRange(const std::vector<PathSample>* samples, double pathLength, const CurveGroup& group, double scale,
                    double lengthUnitFactor);

// ---- table ----

/// The table's component order; component 10 is never shown.
const std::vector<int>& tableComponentOrder();
inline constexpr std::uint32_t kAllColumns = 0x7fff;

struct TableColumn {
  int width = -1;  ///< -1 fit contents, -2 fit contents and header
  int component = 0;
  std::string title;
  double unitFactor = 1.0;
};

struct TableOptions {
  std::uint32_t mask = kAllColumns;
  bool showName = false;
  bool showSymbol = true;
  bool showUnit = true;
  int widthMode = 0;
};

std::vector<TableColumn> buildColumns(const FieldInfo& info, const TableOptions& options);
/// FormatNumber of the sample's value over the column's unit factor, width 12, 6 digits.
std::string cellText(const PathSample& sample, const TableColumn& column, double scale);

/// Text targets of the table: tabs (clipboard text), ";" ("Csv"), blanks and 16-character
/// right-aligned cells (file).
enum class TableFormat { kText, kCsv, kFile };
/// The titles without markup, separated, then CR LF.
void writeHeader(std::ostream& out, const std::vector<TableColumn>& columns, TableFormat format);
/// The cells of one row, separated (the caller ends the line).
void writeRow(std::ostream& out, const std::vector<std::string>& cells, TableFormat format);

/// The rows dialog's coupling of the number of rows and the step (lengths in one unit): the
/// step a count gives, over the first part (perPart) or the whole path; the count a step gives,
/// never below 2.
double rowsStepOfCount(double count, bool perPart, double total, double firstPart);
std::uint64_t rowsCountOfStep(double step, bool perPart, double total, double firstPart);

}  // namespace kv::plot3d
