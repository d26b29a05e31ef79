/*
 * Builds the rows and texts of the time tables, one row per stored time layer: local quantities at
 * a point, integrals along a contour, and the currents and voltages of circuit devices. For the
 * first two, SetPoint or SetContour sets the subject and Rebuild then fills columns, numbers and
 * cell texts together, which Header, RowText, SelectionText and FileText only join. Rebuild moves
 * the shared document through its times and layers and puts it back afterwards. The circuit
 * functions keep no state: they make a grid of strings from the document and cut or join such
 * grids for copying.
 */
#include "post/tables/time_table.h"

#include <cstdio>

#include "common/resource_texts.h"
#include "post/generaldoc/circuit_results.h"
#include "post/generaldoc/quantities.h"

namespace kv::post::tables {

using namespace kv::common;

namespace {

std::string Stripped(std::string text) {
  StripLabelMarkup(text);
  return text;
}

// Strips blanks only, not tabs; a text of nothing but blanks becomes empty.
std::string Trimmed(const std::string& text) {
  const std::size_t a = text.find_first_not_of(' ');
  if (a == std::string::npos) return {};
  return text.substr(a, text.find_last_not_of(' ') - a + 1);
}

char Separator(TextFormat f) { return f == TextFormat::kText ? '\t' : f == TextFormat::kCsv ? ';' : ' '; }

// Pads on the left to 16 characters. A longer text keeps its full length and pushes the later
// columns right, up to the 255 characters the buffer holds.
std::string Right16(const std::string& text) {
  char cell[256];
  std::snprintf(cell, sizeof cell, "%*s", 16, text.c_str());
  return cell;
}

std::string Cell(double v) { return FormatNumberOfKind(v, 3, false, false); }

// The order here is the column order in point mode, and it is not ascending: 7 comes last for
// every kind and 26 stands before 25. A column's position therefore says nothing about its
// quantity; use the id stored in the column. Heat kind 3 gets 0 to 6 and then 7, which makes nine
// columns with the time.
std::vector<int> PointQuantities(const ResultsDocument& doc) {
  std::vector<int> q = {0, 1, 2, 3, 4, 5, 6};
  if (QuantityFamilyOfKind(doc.Kind()) == 0) q.insert(q.end(), {9, 10, 11});
  if (doc.Kind() == 7) q.insert(q.end(), {14, 15, 16, 23, 24, 26, 25});
  if (doc.Kind() == 9) q.insert(q.end(), {17, 18, 19, 20, 21, 22, 24});
  q.push_back(7);
  return q;
}

}  // namespace

TimeTable::TimeTable(ResultsDocument& doc) : doc_(&doc), times_(doc.GetLayerTimes()) {}

// Returns whether the point lies in a meshed block, not whether it was taken. Outside the mesh and
// without force, nothing changes and the former point stays. With force the coordinates are stored
// but the trend is emptied and false is still returned, so the next Rebuild gives the message row.
// The rows themselves change only with Rebuild.
bool TimeTable::SetPoint(float x, float y, bool force) {
  MeshLocation where;
  const int block = doc_->FindBlockAt(x, y, &where);
  const bool meshed = block >= 0 && doc_->BlockMeshed(static_cast<std::size_t>(block)) && where.block >= 0;
  if (!meshed && !force) return false;
  x_ = x, y_ = y;
  found_ = meshed;
  block_ = meshed ? where.block : -1;
  trend_ = meshed ? doc_->LoadTimeTrend(x, y) : std::vector<TimeSlice>{};
  return found_;
}

void TimeTable::SetContour(const values::Contour& contour, int integralId) {
  contour_.Clear();
  contour_.CopyFrom(contour);
  integral_ = integralId;
  // Nothing gathered for the former contour may carry over to the new one.
  series_.Clear();
  mode_ = kContour;
}

void TimeTable::Rebuild(const std::function<bool()>& stop) {
  columns_.clear(), cells_.clear(), values_.clear();
  // Without data the table still gets one untitled column and one message cell, while values_
  // stays empty. Cells and values have equal row counts only when there is data.
  const bool data = mode_ == kPoint ? found_ : contour_.BranchCount() > 0;
  if (!data) {
    columns_.push_back({});
    cells_.push_back({mode_ == kPoint ? LoadResString(35514) : LoadResString(35054)});
    return;
  }
  TimeTableColumn time;
  time.title = Stripped(LoadResString(35678) + " (" + LoadResString(35679) + ")");
  columns_.push_back(time);
  if (mode_ == kPoint) {
    for (int q : PointQuantities(*doc_)) {
      TimeTableColumn c;
      c.quantity = q;
      c.title = Stripped(doc_->GetQuantitySymbol(q) + " (" + doc_->GetQuantityUnit(q) + ")");
      columns_.push_back(c);
    }
  } else if (integral_ < 0) {
    const int cls = static_cast<int>(doc_->Descriptor().geometryClass);
    for (const values::IntegralInfo& info : values::ListIntegralInfos(doc_->Kind(), doc_->LengthUnit())) {
      if (!values::IsIntegralApplicable(static_cast<std::uint16_t>(info.flags), contour_, cls, false)) continue;
      TimeTableColumn c;
      c.integral = info;
      c.component = (info.flags & values::IntegralFlags::kVector) ? 2 : 0;
      c.title = Stripped(info.name + " (" + info.unit + ")");
      columns_.push_back(c);
    }
  } else {
    const values::IntegralInfo info = values::MakeIntegralInfo(doc_->Kind(), doc_->LengthUnit(), integral_);
    // A single vector integral takes three columns after the time: component 2 under the plain
    // symbol, then 0 and 1 under the symbol with x and y subscripts. A scalar one takes component
    // 0 alone.
    const bool vector = info.flags & values::IntegralFlags::kVector;
    TimeTableColumn c;
    c.integral = info;
    c.component = vector ? 2 : 0;
    c.title = Stripped(info.symbol);
    columns_.push_back(c);
    if (vector) {
      c.component = 0, c.title = Stripped(info.symbol + "{-x}");
      columns_.push_back(c);
      c.component = 1, c.title = Stripped(info.symbol + "{-y}");
      columns_.push_back(c);
    }
  }
  // The loop below changes the document's time and may change its layer, so both are remembered
  // first; -1 stands for a document without a reader.
  const double keptTime = doc_->GetTime();
  const int keptLayer = doc_->Reader() ? doc_->Reader()->Current() : -1;
  for (std::size_t i = 0; i < times_.size(); ++i) {
    std::vector<double> row{times_[i]};
    if (mode_ == kPoint) {
      // A layer without a slice in the trend keeps its time cell only, so a row can be shorter
      // than columns_.
      if (i < trend_.size()) {
        // The time must be set before the values are computed, and the point comes from the slice
        // rather than from x_ and y_.
        doc_->SetTime(trend_[i].time);
        const LocalValues v = doc_->ComputePointValues(static_cast<std::size_t>(block_), trend_[i].point);
        for (std::size_t j = 1; j < columns_.size(); ++j) row.push_back(v[static_cast<std::size_t>(columns_[j].quantity)]);
      }
    } else {
      for (std::size_t j = 1; j < columns_.size(); ++j) {
        const auto r = series_.Get(*doc_, contour_, columns_[j].integral.id, static_cast<int>(i));
        row.push_back(r[static_cast<std::size_t>(columns_[j].component)]);
      }
    }
    std::vector<std::string> texts;
    for (double v : row) texts.push_back(Cell(v));
    values_.push_back(std::move(row));
    cells_.push_back(std::move(texts));
    // Asked after a row is complete, so stopping leaves whole rows only: a stop at the third layer
    // leaves three. It leaves the loop instead of returning because the document must still be
    // restored.
    if (mode_ == kContour && stop && stop()) break;
  }
  // A negative keptLayer ends the test before the missing reader is touched. The time is set after
  // the layer is loaded, so the kept time is what remains.
  if (keptLayer >= 0 && doc_->Reader()->Current() != keptLayer) doc_->LoadLayer(keptLayer);
  doc_->SetTime(keptTime);
}

std::string TimeTable::Header(TextFormat format) const {
  const char sep = Separator(format);
  std::string text;
  if (mode_ == kPoint) {
    char line[512];
    // The resource text serves as the printf pattern and must take exactly two strings, x and then
    // y.
    const std::string pattern = LoadResString(34011);
    std::snprintf(line, sizeof line, pattern.c_str(), FormatNumberOfKind(x_, 3, false, false).c_str(),
                  FormatNumberOfKind(y_, 3, false, false).c_str());
    text = line;
    text.erase(text.find_last_not_of(' ') + 1);
    text += sep;
    text += "\r\n";
  }
  for (std::size_t j = 0; j < columns_.size(); ++j) {
    if (j > 0) text += sep;
    text += format == TextFormat::kFile ? Right16(columns_[j].title) : columns_[j].title;
  }
  return text;
}

std::string TimeTable::RowText(std::size_t row, TextFormat format) const {
  std::string text;
  const std::vector<std::string>& cells = cells_[row];
  for (std::size_t j = 0; j < cells.size(); ++j) {
    if (j > 0) text += Separator(format);
    text += format == TextFormat::kFile ? Right16(Trimmed(cells[j])) : Trimmed(cells[j]);
  }
  return text;
}

// The heading appears when as many rows are selected as the table has. An index past the end is
// skipped without leaving an empty line. With four rows at a point, the point line, the titles and
// the rows give six lines and five line breaks.
std::string TimeTable::SelectionText(const std::vector<std::size_t>& selected, TextFormat format) const {
  std::string text;
  bool started = false;
  if (selected.size() == cells_.size()) text = Header(format), started = true;
  for (std::size_t i : selected) {
    if (i >= cells_.size()) continue;
    if (started) text += "\r\n";
    started = true;
    text += RowText(i, format);
  }
  return text;
}

std::string TimeTable::FileText() const {
  std::string text = Header(TextFormat::kFile);
  for (std::size_t i = 0; i < cells_.size(); ++i) text += "\r\n" + RowText(i, TextFormat::kFile);
  return text;
}

namespace {

// Empty parts bring neither a blank nor brackets: "Time", "t" and "s" give "Time t (s)", and
// without the symbol "Time (s)".
std::string MakeTitle(unsigned name, unsigned symbol, unsigned unit) {
  std::string t = LoadResString(name);
  const std::string s = LoadResString(symbol), u = LoadResString(unit);
  if (!s.empty()) t += (t.empty() ? "" : " ") + s;
  if (!u.empty()) t += (t.empty() ? "(" : " (") + u + ")";
  return t;
}

std::string MakeColumnTitle(unsigned id) {
  const std::string text = LoadResString(id);
  if (text.empty()) return {};
  std::string t = GetLine(text, 0);
  const std::string symbol = GetLine(text, 1);
  if (!symbol.empty()) t += (t.empty() ? "" : " ") + symbol;
  t += (t.empty() ? "(" : " (") + GetLine(text, 2) + ")";
  return t;
}

std::string Trim3(double v) { return FormatNumberOfKind(v, 3, true, false); }

}  // namespace

std::vector<std::vector<std::string>> CircuitTimeGrid(ResultsDocument& doc) {
  CircuitResults* circuit = doc.Circuit();
  const std::vector<CircuitResults::TableEntry>* table = doc.CircuitTimeTable();
  if (circuit == nullptr || table == nullptr) return {};
  // The first layer decides which devices get columns and in what order. A device missing from a
  // later layer leaves its two cells empty there, and one that only appears later is not shown.
  std::vector<int> devices;
  if (!table->empty())
    for (const auto& [index, ref] : table->front().elements) devices.push_back(index);
  // Two header rows and a time column frame the values: three devices over ten layers make 12 rows
  // of 7 cells.
  std::vector<std::vector<std::string>> cells(table->size() + 2, std::vector<std::string>(2 * devices.size() + 1));
  cells[0][0] = MakeTitle(35678, 35677, 35679);
  for (std::size_t k = 0; k < devices.size(); ++k) {
    const std::string& label = circuit->Element(static_cast<std::size_t>(devices[k])).label;
    const std::string quoted = label.empty() ? std::string() : "\"" + label + "\"";
    cells[0][2 * k + 1] = cells[0][2 * k + 2] = quoted;
    cells[1][2 * k + 1] = MakeColumnTitle(35803);
    cells[1][2 * k + 2] = MakeColumnTitle(35804);
  }
  for (std::size_t t = 0; t < table->size(); ++t) {
    const CircuitResults::TableEntry& e = (*table)[t];
    std::vector<std::string>& row = cells[t + 2];
    row[0] = Trim3(e.time);
    for (std::size_t k = 0; k < devices.size(); ++k) {
      const auto it = e.elements.find(devices[k]);
      if (it == e.elements.end()) continue;
      row[2 * k + 1] = Trim3(it->second.ValueOfKind(1));
      row[2 * k + 2] = Trim3(it->second.ValueOfKind(2));
    }
  }
  return cells;
}

std::string GridText(const std::vector<std::vector<std::string>>& cells) {
  std::string text;
  for (std::size_t r = 0; r < cells.size(); ++r) {
    if (r > 0) text += "\r\n";
    for (std::size_t c = 0; c < cells[r].size(); ++c) {
      if (c > 0) text += '\t';
      text += cells[r][c];
    }
  }
  return text;
}

namespace {

// Splits at the last blank: what lies before it, and the rest with the blank (the whole text
// first when the blank is missing or leads).
std::pair<std::string, std::string> SplitAtLastBlank(const std::string& s) {
  const std::size_t at = s.rfind(' ');
  if (at == std::string::npos || at == 0) return {s, {}};
  return {s.substr(0, at), s.substr(at)};
}

}  // namespace

// Each side of " = " is split at its last blank, and the second piece keeps that blank. With kind
// 1, "I Current = 2 A" gives "I", " Current", "2" and " A" joined by tabs.
std::string CircuitTreeRowText(const std::string& text, int kind, char listSeparator) {
  const std::size_t eq = text.find(" = ");
  const std::string left = eq == std::string::npos ? text : text.substr(0, eq);
  const std::string right = eq == std::string::npos ? std::string() : text.substr(eq + 3);
  auto [first, second] = SplitAtLastBlank(Trimmed(left));
  auto [value, unit] = SplitAtLastBlank(Trimmed(right));
  // A blank stands in for a missing name so that the value stays in the third column: "R = 5 Ohm"
  // becomes "R", " ", "5", " Ohm".
  if (!value.empty() && second.empty()) second = " ";
  const std::string separator = kind == 0 ? " " : kind == 1 ? "\t" : std::string(1, listSeparator);
  std::string out = first;
  if (!first.empty() || !second.empty() || !unit.empty()) {
    if (!second.empty()) out += separator + second;
    if (!value.empty()) {
      out += separator + (kind == 0 ? "= " : "") + value;
      if (!unit.empty()) out += separator + unit;
    }
  }
  return out;
}

std::string CircuitGridCopyText(const std::vector<std::vector<std::string>>& cells, GridRange range, int fixedRows,
                                int fixedColumns) {
  if (!range.Valid()) return {};
  std::string text;
  for (int r = 0; r < static_cast<int>(cells.size()); ++r) {
    const bool rowSelected = r >= range.minRow && r <= range.maxRow;
    std::string line;
    for (int c = 0; c < static_cast<int>(cells[static_cast<std::size_t>(r)].size()); ++c) {
      const bool columnSelected = c >= range.minColumn && c <= range.maxColumn;
      // Besides the selected cells, this takes the fixed columns of the selected rows, the fixed
      // rows of the selected columns, and the corner where both meet. Selecting only row 3, column
      // 1 thus yields three lines: two of headings, then the time and the value.
      const bool takesPart = (rowSelected && columnSelected) || (rowSelected && c < fixedColumns) ||
                             (r < fixedRows && (columnSelected || c < fixedColumns));
      if (!takesPart) continue;
      line += cells[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
      // The last selected column ends the line, so no tab follows it.
      if (c != range.maxColumn) line += '\t';
    }
    text += line;
    // Rows that take no part leave an empty line and must not add a break.
    if (!line.empty() && r < range.maxRow) text += "\r\n";
  }
  return text;
}

// Applies the same filter and title form as Rebuild does for all integrals, so the entries match
// its columns. The id -1 is the value SetContour takes for all of them.
std::vector<IntegralListEntry> MakeIntegralList(const ResultsDocument& doc, const values::Contour* contour) {
  if (contour == nullptr || contour->BranchCount() == 0) return {{"No contour", -1}};
  std::vector<IntegralListEntry> list{{"All integrals", -1}};
  const int cls = static_cast<int>(doc.Descriptor().geometryClass);
  for (const values::IntegralInfo& info : values::ListIntegralInfos(doc.Kind(), doc.LengthUnit()))
    if (values::IsIntegralApplicable(static_cast<std::uint16_t>(info.flags), *contour, cls, false))
      list.push_back({Stripped(info.name + " (" + info.unit + ")"), info.id});
  return list;
}

}  // namespace kv::post::tables
