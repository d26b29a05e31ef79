/*
 * Path samples become plot axes in one half and table text in the other, and both read a sample
 * through value() with a component number that is also a bit position in a mask. For the table,
 * buildColumns runs first and fixes titles and unit factors, which cellText then applies sample by
 * sample. Header and rows both end in writeCells, so trimming and separators agree between them.
 */
#include "plot3d/views/path_tables.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "common/resource_texts.h"
#include "kit/format/number_format.h"

namespace kv::plot3d {

std::vector<CurveGroup> defaultCurveGroups() {
  std::vector<CurveGroup> groups = {{{0}, 0}, {{1, 2, 3, 4}, 0}, {{5, 6, 7, 8}, 0}, {{9}, 0}};
  // Masks start with one bit, that of the group's first component: {1, 2, 3, 4} gets 1 << 1 = 2
  // and {9} gets 512.
  for (auto& g : groups) g.mask = 1u << g.components.front();
  return groups;
}

PlotRange plotRange(const std::vector<PathSample>* samples, double pathLength, const CurveGroup& group, double scale,
                    double lengthUnitFactor) {
  PlotRange r;
  // The limits start crossed, so low > high afterwards means that no value was read, either
  // because samples is null or because the mask draws none of the group's components. An empty
  // vector instead returns the default range.
  double low = std::numeric_limits<double>::max(), high = -std::numeric_limits<double>::max();
  double length = 1.0;
  if (samples) {
    if (samples->empty()) return r;
    bool seen = false;
    for (int c : group.components) {
      if (!(group.mask & (1u << c))) continue;
      for (const auto& s : *samples) {
        const double v = value(s, c, scale);
        if (!seen) {
          low = high = v;
          seen = true;
        } else if (v < low) low = v;
        else if (v > high) high = v;
      }
    }
    length = pathLength;
  }
  double margin;
  if (low > high) {
    low = 0, high = 1, margin = 0.1;
  } else if (low == high) {
    margin = 1.0;
  } else {
    // Values from 2 to 12 give a margin of 1 and an axis from 1 to 13.
    margin = 0.1 * (high - low);
  }
  r.bottom = static_cast<float>(low - margin);
  r.top = static_cast<float>(high + margin);
  r.right = static_cast<float>(length / lengthUnitFactor);
  return r;
}

const std::vector<int>& tableComponentOrder() {
  static const std::vector<int> order = {14, 11, 12, 13, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  return order;
}

std::vector<TableColumn> buildColumns(const FieldInfo& info, const TableOptions& options) {
  std::vector<TableColumn> out;
  for (int c : tableComponentOrder()) {
    if (!(options.mask & (1u << c))) continue;
    TableColumn col;
    col.component = c;
    col.unitFactor = info.unitFactor(c);
    col.width = options.widthMode == 1 ? -2 : -1;
    std::vector<std::string> parts;
    if (options.showName) parts.push_back(info.name(c, true));
    if (options.showSymbol) parts.push_back(info.symbol(c, true));
    const std::string unit = info.unit(c, true);
    if (options.showUnit && !unit.empty()) parts.push_back("(" + unit + ")");
    for (std::size_t i = 0; i < parts.size(); ++i) col.title += (i ? " " : "") + parts[i];
    out.push_back(col);
  }
  return out;
}

std::string cellText(const PathSample& sample, const TableColumn& column, double scale) {
  char buffer[32];
  return FormatNumber(buffer, value(sample, column.component, scale) / column.unitFactor, 12, 6);
}

namespace {

std::string trim(const std::string& s) {
  const auto b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

void writeCells(std::ostream& out, const std::vector<std::string>& cells, TableFormat format) {
  for (std::size_t i = 0; i < cells.size(); ++i) {
    // File cells are padded on the left to 16 characters, so trimming first keeps the padding of
    // cellText from adding to the width.
    if (format == TableFormat::kFile) {
      if (i) out << ' ';
      char buffer[64];
      std::snprintf(buffer, sizeof buffer, "%*s", 16, trim(cells[i]).c_str());
      out << buffer;
    } else {
      if (i) out << (format == TableFormat::kCsv ? ';' : '\t');
      out << trim(cells[i]);
    }
  }
}

}  // namespace

void writeHeader(std::ostream& out, const std::vector<TableColumn>& columns, TableFormat format) {
  std::vector<std::string> titles;
  for (const auto& c : columns) {
    std::string t = c.title;
    common::StripLabelMarkup(t);
    titles.push_back(t);
  }
  writeCells(out, titles, format);
  out << "\r\n";
}

void writeRow(std::ostream& out, const std::vector<std::string>& cells, TableFormat format) { writeCells(out, cells, format); }

double rowsStepOfCount(double count, bool perPart, double total, double firstPart) {
  // The whole path counts both end points: 11 rows over 100 give a step of 10, while 10 rows over
  // a first part of 50 give 5. Without perPart the count must be above 1.
  return perPart ? firstPart / count : total / (count - 1);
}

std::uint64_t rowsCountOfStep(double step, bool perPart, double total, double firstPart) {
  const double n = perPart ? firstPart / step : total / step + 1;
  // The fraction is dropped, so a path of 100 with a step of 30 gives 4 rows.
  return n >= 2 ? static_cast<std::uint64_t>(n) : 2u;
}

}  // namespace kv::plot3d
