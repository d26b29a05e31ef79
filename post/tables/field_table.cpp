/*
 * Builds the rows, columns and text of a table of field values sampled along a contour. Rebuild
 * clears the rows and has GenerateRows walk the mesh elements under each contour part,
 * interpolating a point record at each row distance. A row keeps that record and its branch, part
 * and block indexes but no column values; ComputeRowValues derives those on demand, so it must be
 * given the contour the rows came from. A column's id serves as mask bit and value index, while
 * ColumnOrder supplies its place in the text.
 */
#include "post/tables/field_table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "common/resource_texts.h"
#include "post/generaldoc/contour_tracer.h"

namespace kv::post::tables {

using namespace kv::common;

namespace {

// These are quantity numbers in display order; the constructor adds 5 to make column ids. A
// quantity left out, such as 17 in the general list, gets no position and no text.
constexpr int kGeneralOrder[] = {0, 1, 2, 3, 27, 28, 9, 10, 11, 12, 13, 4, 5, 6, 29, 30, 14, 15, 16, 23, 24, 7, 8, 25, 26};
constexpr int kTransientElectricOrder[] = {0, 1, 2, 3, 27, 28, 9, 10, 11, 12, 13, 4, 5, 6, 29, 30, 17, 18, 19, 20, 21, 22, 23, 8, 7, 24};

PartGeometry Geometry(const values::LinePart& part) {
  PartGeometry g;
  g.start = {part.start.x, part.start.y}, g.end = {part.end.x, part.end.y};
  g.centre = {part.centre.x, part.centre.y};
  g.radius = part.radius, g.clockwise = part.Clockwise();
  g.edgeEnd = part.edgeEnd;
  return g;
}

// Bit 0x4 marks a part that is a whole segment by itself, 0x8 the first and 0x10 the last part of
// a longer one; a part in between has none of the three.
bool OpensSegment(const values::LinePart& p) { return (p.flags & 0x4) || (p.flags & 0x8); }
bool EndsSegment(const values::LinePart& p) { return (p.flags & 0x4) || (p.flags & 0x10); }

std::string Stripped(std::string text) {
  StripLabelMarkup(text);
  return text;
}

char Separator(TextFormat f) { return f == TextFormat::kText ? '\t' : f == TextFormat::kCsv ? ';' : ' '; }

/// Every element step of a part inside a meshed block: fn(block, A, B, g, h) with the
/// distances along the branch; fn answers false to stop the walk of the part.
template <class Fn>
void WalkPart(const ResultsDocument& doc, const values::LinePart& part, double before, Fn&& fn) {
  ContourTracer tracer(doc, Geometry(part), 3);
  while (tracer.Begin()) {
    const int block = tracer.CurrentBlock();
    // Stretches outside a block or in an unmeshed one yield no steps, so a caller sees the
    // distances jump there.
    if (block < 0 || !doc.BlockMeshed(static_cast<std::size_t>(block))) continue;
    while (tracer.Advance()) {
      TracerSample a, b;
      tracer.GetEndpoints(&a, &b);
      const double g = before + part.LengthTo({a.point.x, a.point.y});
      const double h = before + part.LengthTo({b.point.x, b.point.y});
      if (!fn(block, a.record, b.record, g, h)) return;
    }
  }
}

}  // namespace

ColumnOrder::ColumnOrder(int kind) : ids_{2, 0, 1, 3, 4} {
  if (kind == 9)
    for (int q : kTransientElectricOrder) ids_.push_back(5 + q);
  else
    for (int q : kGeneralOrder) ids_.push_back(5 + q);
}

int ColumnOrder::At(int position) const {
  return position < 0 || position >= Count() ? 0 : ids_[static_cast<std::size_t>(position)];
}

int ColumnOrder::IndexOf(int id) const {
  const auto it = std::find(ids_.begin(), ids_.end(), id);
  return it == ids_.end() ? -1 : static_cast<int>(it - ids_.begin());
}

PointRecord InterpolateSample(const PointRecord& a, const PointRecord& b, double g, double h, double d) {
  // Linear mix by distance: with g = 2, h = 4 and d = 2.5, t is 0.25 and the result is 0.75 a +
  // 0.25 b. A step of zero length takes b. Within 1% of an end the sample itself is returned,
  // which also covers rows GenerateRows places slightly past h.
  const double t = h == g ? 1 : (d - g) / (h - g);
  if (std::fabs(t) < 0.01) return a;
  if (std::fabs(1 - t) < 0.01) return b;
  const auto mix = [t](float p, float q) { return static_cast<float>((1 - t) * p + t * q); };
  PointRecord m;
  m.x = mix(a.x, b.x), m.y = mix(a.y, b.y);
  m.U = mix(a.U, b.U), m.T = mix(a.T, b.T), m.X = mix(a.X, b.X);
  for (int i = 0; i < 2; ++i) m.V[i] = mix(a.V[i], b.V[i]), m.W[i] = mix(a.W[i], b.W[i]);
  for (int i = 0; i < 3; ++i) m.tensor[i] = mix(a.tensor[i], b.tensor[i]);
  m.tail = (1 - t) * a.tail + t * b.tail;
  return m;
}

namespace {

// Drops the last UTF-8 character of a text.
void DropLastCharacter(std::string& text) {
  while (!text.empty()) {
    const unsigned char c = static_cast<unsigned char>(text.back());
    text.pop_back();
    // UTF-8 continuation bytes are 10xxxxxx, so popping goes on until the lead byte is gone: two
    // bytes for C3 A9, one for plain ASCII.
    if ((c & 0xC0) != 0x80) break;
  }
}

}  // namespace

// Shortens from the end until text, dots and margin fit. When not even the dots fit, the result is
// empty; when nothing else fits, it is the bare dots.
std::string FitText(const std::string& title, int width, int margin, const std::function<int(const std::string&)>& measure) {
  if (title.empty() || measure(title) + margin <= width) return title;
  const int dots = measure("...");
  if (dots + margin > width) return {};
  std::string rest = title;
  while (!rest.empty()) {
    if (rest.back() == '}') {
      // The whole group back to its opening brace, and the character it belongs to.
      int depth = 0;
      std::size_t at = rest.size();
      while (at > 0) {
        const char c = rest[--at];
        if (c == '}') ++depth;
        else if (c == '{' && --depth == 0) break;
      }
      // For ab{c} this cuts {c} and then b, leaving a, so a group goes as a whole. A closing brace
      // without a partner takes the entire text with it.
      rest.erase(at);
      DropLastCharacter(rest);
    } else {
      DropLastCharacter(rest);
    }
    if (measure(rest) + dots + margin <= width) break;
  }
  return rest + "...";
}

RowRuleFacts RowRuleFactsOf(const values::Contour& contour) {
  RowRuleFacts f;
  f.length = contour.length;
  f.firstSegment = contour.length;
  for (const values::Branch& b : contour.Branches()) {
    f.parts += static_cast<int>(b.parts.size());
    for (const values::LinePart& p : b.parts) f.segments += OpensSegment(p);
  }
  if (contour.BranchCount() > 0 && !contour.Branches()[0].parts.empty() && OpensSegment(contour.Branches()[0].parts[0])) {
    const values::Branch& b = contour.Branches()[0];
    double s = 0;
    for (const values::LinePart& p : b.parts) {
      s += p.Length();
      if (EndsSegment(p)) break;
    }
    f.firstSegment = s;
  }
  return f;
}

// Rows stand at both ends of the whole contour, so length 10 and 11 rows give step 1, and count
// must be at least 2. Per segment the count is the number of steps: 10 / 5 = 2. A contour of one
// part uses the first rule either way.
double StepFromCount(const RowRuleFacts& f, int count, bool perSegment) {
  if (perSegment && f.parts != 1) return f.firstSegment / count;
  return f.length / (count - 1);
}

// Inverse of StepFromCount, cut down to a whole number: length 10 at step 3 gives 4.33, so 4. A
// negative or NaN result fails n > 0 and gives 0.
unsigned CountFromStep(const RowRuleFacts& f, double step, bool perSegment) {
  const double n = perSegment && f.parts != 1 ? f.firstSegment * (1 / step) : f.length / step + 1;
  return n > 0 ? static_cast<unsigned>(n) : 0u;
}

// Keeps the document's address, so the document must outlive the table; the column order is fixed
// here by its kind.
FieldTable::FieldTable(const ResultsDocument& doc) : doc_(&doc), order_(doc.Kind()) {}

std::uint64_t FieldTable::AvailableColumns(const values::Contour& contour) const {
  const bool hasContour = contour.BranchCount() > 0;
  std::uint64_t mask = 0;
  for (int p = 0; p < order_.Count(); ++p) {
    const int id = order_.At(p);
    bool ok;
    if (p < 5) {
      ok = id <= 1 || hasContour;
    } else {
      const int q = id - 5;
      ok = (q >= 27 ? hasContour : q < kLocalQuantityCount) && !doc_->IsQuantityUndefined(q, -1);
    }
    // Bits are numbered by column id, not position. Ids go up to 35, hence the 64-bit shift.
    if (ok) mask |= std::uint64_t{1} << id;
  }
  return mask;
}

// The old rows are gone even when the contour is unusable and the result is false. A zero column
// mask is filled once and then kept over later rebuilds.
bool FieldTable::Rebuild(const values::Contour& contour) {
  rows_.clear();
  if (contour.BranchCount() == 0 || !(contour.length > 0)) return false;
  if (visibleColumns == 0) visibleColumns = AvailableColumns(contour);
  GenerateRows(contour);
  return true;
}

// Appends rows branch by branch. Within a branch, d is the distance of the next row, e the end of
// the current segment, kind what the next row will be marked as, and snap whether the segment's
// end must get a row; all four carry over from part to part.
int FieldTable::GenerateRows(const values::Contour& contour) {
  const std::size_t before = rows_.size();
  const double L = contour.length;
  const int n = rowCount;
  const double s = rowStep;
  const int F = flags;
  const auto& branches = contour.Branches();
  for (std::size_t bi = 0; bi < branches.size(); ++bi) {
    const values::Branch& branch = branches[bi];
    if (!(branch.length > 0)) continue;
    const std::size_t parts = branch.parts.size();
    std::vector<double> start(parts + 1, 0);  // distance of each part's start along the branch
    for (std::size_t i = 0; i < parts; ++i) start[i + 1] = start[i] + branch.parts[i].Length();
    // The default step divides the whole contour's length, not the branch's. With a count per
    // segment and no kByStep, an opening segment replaces this value with its own.
    double step = (F & (TableFlags::kByStep | TableFlags::kCountPerSegment)) ? s : L / (n - 1);
    bool snap = true;
    RowKind kind = RowKind::kBranchStart;
    double d = 0, e = L;
    bool rowAtSegmentEnd = false;
    for (std::size_t i = 0; i < parts; ++i) {
      const values::LinePart& P = branch.parts[i];
      if (OpensSegment(P)) {
        const double f = start[i];
        std::size_t last = parts - 1;
        for (std::size_t j = i; j < parts; ++j)
          if (EndsSegment(branch.parts[j])) {
            last = j;
            break;
          }
        e = start[last + 1];
        if ((F & TableFlags::kCountPerSegment) && !(F & TableFlags::kByStep)) {
          snap = true;
          // n counts steps here: a segment of 10 with n = 5 gets rows 2 apart.
          step = (e - f) / n;
        } else {
          snap = (F & 0x50) == 0x50;
        }
        if (i == 0) {
          d = f;
          kind = RowKind::kBranchStart;
        } else {
          kind = RowKind::kInterior;
          // A row already stands where this segment starts (the last one's end): the rows
          // of this segment follow it by this segment's step, not by what is left of the
          // last segment's step beyond its end (which would skip short segments).
          if (rowAtSegmentEnd) d = f;
          // If d already lies past f, the spacing carried over from the last segment continues
          // unbroken; otherwise d moves one step on, or straight to the segment's end.
          if (d <= f) {
            if (d >= e || !snap) {
              d += step;
            } else if (e - d - step < 0.1 * step) {
              d = e;
              kind = i + 1 < parts ? RowKind::kSegmentEnd : RowKind::kBranchEnd;
            } else {
              d += step;
            }
          }
        }
      }
      if (i + 1 == parts && (F & 0x50) != 0x10) snap = true;
      if (!(step > 0)) break;  // a degenerate rule would place rows forever
      WalkPart(*doc_, P, start[i], [&](int block, const PointRecord& A, const PointRecord& B, double g, double h) {
        while (d < g) d += step;
        // The 1% slack lets a row that rounding puts just past h still land in this step, which
        // matters at the part's end, where no further step would take it.
        while (d < h + 0.01 * std::fabs(h - g)) {
          TableRow row;
          row.record = InterpolateSample(A, B, g, h, d);
          row.branch = static_cast<int>(bi), row.part = static_cast<int>(i), row.block = block;
          row.kind = kind;
          // The row at the branch's end is its end, also when the step rather than the snap
          // put it there.
          if (d >= e && i + 1 == parts && kind == RowKind::kInterior) row.kind = RowKind::kBranchEnd;
          rows_.push_back(row);
          rowAtSegmentEnd = d >= e;
          if (d >= e) {
            d += step;
            return false;
          }
          // A row closer than a tenth of a step to the segment's end gives way to the end. With
          // step 3 and e = 10 the rows are 0, 3, 6, 9, 10; with e = 9.2 the row at 9 is dropped
          // and 9.2 follows 6.
          if (!snap || e - d - step >= 0.1 * step) {
            kind = RowKind::kInterior;
            d += step;
          } else {
            kind = i + 1 < parts ? RowKind::kSegmentEnd : RowKind::kBranchEnd;
            d = e;
          }
        }
        return true;
      });
    }
  }
  return static_cast<int>(rows_.size() - before);
}

// Erasing from the highest index down keeps the lower ones valid. List an index once: a second 3
// would erase the row that had moved into place 3.
void FieldTable::DeleteRows(std::vector<std::size_t> indexes) {
  std::sort(indexes.rbegin(), indexes.rend());
  for (std::size_t i : indexes)
    if (i < rows_.size()) rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(i));
}

std::optional<TableRow> FieldTable::FindPointAtDistance(const values::Contour& contour, double x) const {
  double a = 0;
  const auto& branches = contour.Branches();
  for (std::size_t bi = 0; bi < branches.size(); a += branches[bi].length, ++bi) {
    const values::Branch& branch = branches[bi];
    if (a + branch.length < x) continue;
    std::optional<TableRow> found;
    bool failed = false;
    double before = 0;
    for (std::size_t i = 0; i < branch.parts.size() && !found && !failed; before += branch.parts[i].Length(), ++i)
      WalkPart(*doc_, branch.parts[i], before, [&](int block, const PointRecord& A, const PointRecord& B, double b, double c) {
        // The step starts beyond x, so x falls in an unmeshed stretch or before the start: the
        // assignment records that and its negation stops the walk.
        if (x - a < b) return !(failed = true);
        if (x - a > c) return true;
        TableRow row;
        row.record = InterpolateSample(A, B, b, c, x - a);
        row.branch = static_cast<int>(bi), row.part = static_cast<int>(i), row.block = block;
        row.kind = RowKind::kInserted;
        found = row;
        return false;
      });
    return found;
  }
  return std::nullopt;
}

// A row within the pick tolerance is reported with false instead of being doubled. insertDistance
// is set once the point is found, even if no row is added.
std::optional<std::pair<std::size_t, bool>> FieldTable::InsertRow(const values::Contour& contour, double distance) {
  std::optional<TableRow> row = FindPointAtDistance(contour, distance);
  if (!row) return std::nullopt;
  insertDistance = distance;
  std::size_t at = rows_.size();
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    const TableRow& r = rows_[i];
    const values::Branch& b = contour.Branches()[static_cast<std::size_t>(r.branch)];
    const double own = b.LengthUpTo(static_cast<std::size_t>(r.part), {r.record.x, r.record.y});
    if (std::fabs(own - distance) < doc_->PickTolerance()) return std::make_pair(i, false);
    if (own > distance) {
      at = i;
      break;
    }
  }
  rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(at), *row);
  return std::make_pair(at, true);
}

RowValues FieldTable::ComputeRowValues(const values::Contour& contour, const TableRow& row) const {
  RowValues v{};
  const PointRecord& p = row.record;
  v[0] = p.x, v[1] = p.y;
  // At the origin the angle is undefined, so the Cartesian zeros stay. The point (3, 4) becomes 5
  // and 53.13 degrees.
  if (doc_->DisplayPolar() && (p.x != 0 || p.y != 0)) {
    v[0] = static_cast<float>(std::hypot(static_cast<double>(p.x), static_cast<double>(p.y)));
    v[1] = static_cast<float>(std::atan2(static_cast<double>(p.y), static_cast<double>(p.x)) * 180 / std::numbers::pi);
  }
  const values::Branch& branch = contour.Branches()[static_cast<std::size_t>(row.branch)];
  const values::LinePart& part = branch.parts[static_cast<std::size_t>(row.part)];
  v[2] = static_cast<float>(branch.LengthUpTo(static_cast<std::size_t>(row.part), {p.x, p.y}));
  const values::Vec2f n = part.OwnNormalAt({p.x, p.y});
  v[3] = n.x, v[4] = n.y;
  const std::size_t block = static_cast<std::size_t>(row.block);
  const LocalValues local = doc_->ComputePointValues(block, p);
  for (int q = 0; q < kLocalQuantityCount; ++q) v[static_cast<std::size_t>(5 + q)] = local[static_cast<std::size_t>(q)];
  // These four depend on the normal n, so they are worked out one at a time; the point values
  // above are given no direction.
  for (int q = 27; q <= 30; ++q) v[static_cast<std::size_t>(5 + q)] = static_cast<float>(doc_->LocalValue(block, q, p, n.x, n.y));
  return v;
}

std::string FieldTable::ColumnTitle(int id, int titleFlags) const {
  const ProblemDescriptor& d = doc_->Descriptor();
  const int cls = static_cast<int>(d.geometryClass);
  const bool polar = doc_->DisplayPolar();
  const int unitCode = doc_->LengthUnit();
  const int q = id - 5;
  std::string text;
  if (titleFlags & TableFlags::kName) text += id >= 5 ? doc_->GetQuantityName(q) : GetLine(LoadResString(35058), id);
  if (titleFlags & TableFlags::kSymbol) {
    if (!text.empty()) text += ' ';
    text += id >= 5 ? doc_->GetQuantitySymbol(q) : ExpandCoordinateMarkersFor(GetLine(LoadResString(35059), id), cls, polar, unitCode);
  }
  if (titleFlags & TableFlags::kUnit) {
    if (!text.empty()) text += ' ';
    std::string unit = id >= 5                ? doc_->GetQuantityUnit(q)
                       : (id == 1 && polar) ? LoadResString(810)
                                            : ExpandCoordinateMarkersFor(GetLine(LoadResString(35057), id), cls, polar, unitCode);
    unit.erase(0, unit.find_first_not_of(' ') == std::string::npos ? unit.size() : unit.find_first_not_of(' '));
    if (!unit.empty()) text += "(" + unit + ")";
  }
  return text;
}

std::string FieldTable::CellText(float value) { return FormatNumberOfKind(value, 3, false, true); }

std::string FieldTable::Header(TextFormat format) const {
  std::string text;
  bool first = true;
  for (int p = 0; p < order_.Count(); ++p) {
    const int id = order_.At(p);
    if (!(visibleColumns & (std::uint64_t{1} << id))) continue;
    if (!first) text += Separator(format);
    first = false;
    if (format == TextFormat::kFile) {
      const std::string title = Stripped(ColumnTitle(id, TableFlags::kSymbol | TableFlags::kUnit));
      char cell[256];
      std::snprintf(cell, sizeof cell, "%*s", 16, title.c_str());
      text += cell;
    } else {
      text += Stripped(ColumnTitle(id));
    }
  }
  return text;
}

std::string FieldTable::Row(const RowValues& values, TextFormat format) const {
  std::string text;
  bool first = true;
  // Walks the same order and mask as Header, so cells stay under their titles; a change to one
  // loop needs the same in the other.
  for (int p = 0; p < order_.Count(); ++p) {
    const int id = order_.At(p);
    if (!(visibleColumns & (std::uint64_t{1} << id))) continue;
    if (!first) text += Separator(format);
    first = false;
    text += CellText(values[static_cast<std::size_t>(id)]);
  }
  return text;
}

std::string FieldTable::SelectionText(const values::Contour& contour, const std::vector<std::size_t>& selected,
                                      TextFormat format) const {
  std::string text;
  bool started = false;
  // Selecting as many rows as the table has adds the header line. The started flag then puts a
  // line break before the first row, which a selection without header does not get.
  if (selected.size() == rows_.size()) text = Header(format), started = true;
  for (std::size_t i : selected) {
    if (i >= rows_.size()) continue;
    if (started) text += "\r\n";
    started = true;
    text += Row(ComputeRowValues(contour, rows_[i]), format);
  }
  return text;
}

std::string FieldTable::FileText(const values::Contour& contour) const {
  std::string text = Header(TextFormat::kFile);
  for (const TableRow& r : rows_) text += "\r\n" + Row(ComputeRowValues(contour, r), TextFormat::kFile);
  return text;
}

}  // namespace kv::post::tables
