/*
 * Samples points along a contour and turns them into table rows and text for either a harmonic or
 * a stress document. Refill walks the contour part by part and stores the field record of each
 * sampled point; LocateAtDistance and InsertRow add single points by the same walk. Cell values
 * are not stored: ComputeRowValues derives them from a row and the contour, so callers must pass
 * the contour the rows were made from. Columns are known by an id, while order_ fixes their
 * positions and shownMask, indexed by id, decides which of them the text outputs contain.
 */
#include "post/gui/plots/hs_table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/problem_kind.h"
#include "common/resource_texts.h"
#include "kit/format/number_format.h"
#include "post/acvalues/ac_evaluator.h"
#include "post/acvalues/ac_texts.h"
#include "post/hsmodel/hs_contour.h"

namespace kv::post::gui {

namespace {

// The quantities after the five geometric columns, by variant.
const std::vector<int> kOrderAc6 = {8, 9, 10, 11, 1, 2, 3, 4, 22, 23, 5, 6, 7, 24, 25, 13, 14, 15, 12, 16, 17, 18, 0, 19, 20, 21};
const std::vector<int> kOrderAc8 = {0, 19, 20, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 1, 2, 3, 4, 22, 23, 5, 6, 7, 24, 25};
const std::vector<int> kOrderStress = {0, 12, 13, 9, 10, 11, 6, 7, 8, 21, 22, 23, 15, 16, 17, 18, 19, 20, 24, 25, 26, 1, 2, 3, 4, 5, 14};

kv::post::PartGeometry GeometryOf(const values::LinePart& p) {
  kv::post::PartGeometry g;
  g.start = {p.start.x, p.start.y};
  g.end = {p.end.x, p.end.y};
  g.centre = {p.centre.x, p.centre.y};
  g.radius = p.radius;
  g.clockwise = p.Clockwise();
  return g;
}

double BranchLength(const values::Branch& b) {
  double l = 0;
  for (const values::LinePart& p : b.parts) l += p.Length();
  return l;
}

// A drawn part is a stretch of its own. Other parts form one stretch from the part flagged first
// in its chain to the part flagged last.
bool StartsStretch(const values::LinePart& p) { return p.IsDrawn() || (p.flags & values::PartFlags::kChainFirst); }
bool EndsStretch(const values::LinePart& p) { return p.IsDrawn() || (p.flags & values::PartFlags::kChainLast); }

std::string Stripped(std::string text) {
  kv::common::StripLabelMarkup(text);
  return text;
}

}  // namespace

HsTable::HsTable(const DavuZaduzEddy::ShowDoc& doc) : eddy_(&doc) {
  order_ = doc.Kind() == KindCode(ProblemKind::AcConduction) ? kOrderAc8 : kOrderAc6;
}

HsTable::HsTable(const DavuZaduzStress::ShowDoc& doc) : stress_(&doc), order_(kOrderStress) {}

const kv::post::hs::ResultsModel& HsTable::Model() const { return eddy_ != nullptr ? eddy_->Model() : stress_->Model(); }

// The tolerance grows with the distance of the farther bounds corner from the origin, not with the
// model's size. Bounds (0, 0) to (3, 4) give r = 5 and 25 / 2097152 * 5, about 0.00006.
double HsTable::Tolerance() const {
  const float* b = Model().Bounds();
  const double r = std::max(std::hypot(b[0], b[1]), std::hypot(b[2], b[3]));
  return 25 * std::ldexp(1.0, -21) * r;
}

// A position outside the table gives 0, which is also the id of the x column, so callers check the
// range themselves. In the kOrderAc6 table position 5 gives 8 + 5 = 13.
int HsTable::IdAt(int position) const {
  static constexpr int kFixed[5] = {2, 0, 1, 3, 4};
  if (position < 0) return 0;
  if (position < 5) return kFixed[position];
  if (position < ColumnCount()) return order_[static_cast<std::size_t>(position - 5)] + 5;
  return 0;
}

int HsTable::PositionOf(int id) const {
  for (int p = 0; p < ColumnCount(); ++p)
    if (IdAt(p) == id) return p;
  return -1;
}

std::uint64_t HsTable::AvailableColumns(const values::Contour& contour) const {
  // Quantities numbered from here on need the normal, and so a contour.
  const int plain = eddy_ != nullptr ? 22 : 21;
  std::uint64_t mask = 0;
  for (int p = 0; p < ColumnCount(); ++p) {
    const int id = IdAt(p);
    // The mask is indexed by id, not position. Without a branch, just the two coordinates and the
    // plain quantities remain. Ids reach 31, hence the 64-bit one in the shift.
    if ((p < 5 && id < 2) || (p >= 5 && id - 5 < plain) || contour.BranchCount() >= 1) mask |= std::uint64_t{1} << id;
  }
  return mask;
}

std::string HsTable::ColumnHeader(int id, int headerFlags) const {
  std::string name, symbol, unit;
  const bool polar = eddy_ != nullptr ? eddy_->PolarCoordinates() : stress_->DisplayPolar();
  switch (id) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4: {
      // The coordinate columns' texts; their symbols and units name the problem's coordinates.
      const int geometry = eddy_ != nullptr ? eddy_->GeometryClass() : stress_->GeometryClass();
      const int unitCode = eddy_ != nullptr ? eddy_->LengthUnit() : stress_->LengthUnit();
      name = kv::common::GetLine(kv::common::LoadResString(35058), id);
      // In polar mode the first two columns hold a radius and an angle.
      if (polar && id == 0) name = "Radius";
      if (polar && id == 1) name = "Angle";
      symbol = kv::common::ExpandCoordinateMarkersFor(kv::common::GetLine(kv::common::LoadResString(35059), id), geometry, polar, unitCode);
      unit = id == 1 && polar ? kv::common::LoadResString(810)
                              : kv::common::ExpandCoordinateMarkersFor(kv::common::GetLine(kv::common::LoadResString(35057), id), geometry,
                                                                      polar, unitCode);
      break;
    }
    default: {
      const int q = id - 5;
      if (eddy_ != nullptr) {
        name = DavuZaduzEddy::GetQuantityName(*eddy_, q), symbol = DavuZaduzEddy::GetQuantitySymbol(*eddy_, q);
        unit = DavuZaduzEddy::GetQuantityUnit(*eddy_, q);
      } else {
        name = stress_->QuantityName(q), symbol = stress_->QuantitySymbol(q), unit = stress_->QuantityUnit(q);
      }
    }
  }
  std::string text;
  if (headerFlags & HsTableFlags::kName) text += name;
  if (headerFlags & HsTableFlags::kSymbol) {
    if (!text.empty()) text += ' ';
    text += symbol;
  }
  if (headerFlags & HsTableFlags::kUnit) {
    // Leading blanks are cut first, so a unit made of blanks alone leaves no empty brackets.
    const std::size_t first = unit.find_first_not_of(' ');
    unit = first == std::string::npos ? std::string() : unit.substr(first);
    if (!unit.empty()) {
      if (!text.empty()) text += ' ';
      text += "(" + unit + ")";
    }
  }
  return text;
}

// Returns the start and end sample of each step the part makes through an active block. Steps
// outside are dropped, so neighbouring entries may have a gap between them. offset is the branch
// distance at which the part begins, which makes the sample distances count from the branch's
// start.
std::vector<std::vector<HsTable::Sample>> HsTable::Walk(const values::Branch& branch, std::size_t part, double offset) const {
  std::vector<std::vector<Sample>> steps;
  kv::post::hs::WalkContourPart(Model(), GeometryOf(branch.parts[part]), [&](const kv::post::hs::ContourStep& s) {
    if (s.block < 0 || !Model().Active(static_cast<std::size_t>(s.block))) return;
    std::vector<Sample> pair(2);
    for (int e = 0; e < 2; ++e)
      pair[static_cast<std::size_t>(e)] = {s.block, offset + s.position[e], s.point[e].x, s.point[e].y, s.at[e]};
    steps.push_back(std::move(pair));
  });
  return steps;
}

HsTableRow HsTable::RowAt(const Sample& a, const Sample& b, double d, int branch, int part) const {
  // A step of no length would divide by zero, so it takes its end point. Values within 1 % of
  // either end become that end: in a step from 2 to 3, d = 2.005 gives t = 0.005 and is read at 2.
  double t = b.distance == a.distance ? 1.0 : (d - a.distance) / (b.distance - a.distance);
  if (std::abs(t) < 0.01) t = 0;
  else if (std::abs(1 - t) < 0.01) t = 1;
  const double x = (1 - t) * a.x + t * b.x, y = (1 - t) * a.y + t * b.y;
  // The point's own triangle of the step's block (a point on a block's side belongs to it).
  kv::post::hs::Location at = Model().LocateInBlock(a.block, x, y);
  if (at.block < 0) at = Model().Locate(x, y);
  // If no triangle is found at the point, the start sample's location is kept and its three
  // weights are blended with those of the end sample.
  if (at.block < 0) {
    at = a.at;
    for (int k = 0; k < 3; ++k) at.weight[k] = (1 - t) * a.at.weight[k] + t * b.at.weight[k];
  }
  HsTableRow row;
  row.branch = branch, row.part = part, row.block = at.block;
  if (eddy_ != nullptr) row.ac = eddy_->PointAt(at, x, y);
  else row.stress = stress_->PointAt(at, x, y);
  return row;
}

// The old rows go first, so a false return leaves an empty table. Within a branch, d is the
// distance of the next row, a the start of the current part, end the end of the current stretch
// and s the step.
bool HsTable::Refill(const values::Contour& contour) {
  rows_.clear();
  double total = 0;
  for (const values::Branch& b : contour.Branches()) total += BranchLength(b);
  // Written as a negated comparison so that a total that is not a number is refused too.
  if (contour.BranchCount() == 0 || !(total > 0)) return false;
  const bool byStep = flags & HsTableFlags::kByStep, perStretch = flags & HsTableFlags::kCountPerStretch;
  for (std::size_t bi = 0; bi < contour.BranchCount(); ++bi) {
    const values::Branch& branch = contour.Branches()[bi];
    if (!(BranchLength(branch) > 0)) continue;
    double d = 0, end = total, a = 0;
    // A plain count spreads its step over all branches together, yet each branch starts afresh at
    // 0. With 21 rows and two branches of length 5 the step is 10 / 20 = 0.5, and each branch
    // gives 11 rows, 22 in all.
    double s = byStep || perStretch ? step : total / std::max(1, rowCount - 1);
    // The loops below advance by s and would never end with a zero or negative step.
    if (!(s > 0)) return false;
    HsRowImage image = HsRowImage::kBranchStart;
    bool snap = true;
    for (std::size_t pi = 0; pi < branch.parts.size(); ++pi) {
      const values::LinePart& part = branch.parts[pi];
      const bool last = pi + 1 == branch.parts.size();
      if (pi == 0 || StartsStretch(part)) {
        // Adds up the parts from here to the first that closes the stretch. With no closing part,
        // the stretch runs to the branch's end.
        double stretchEnd = a;
        for (std::size_t k = pi; k < branch.parts.size(); ++k) {
          stretchEnd += branch.parts[k].Length();
          if (EndsStretch(branch.parts[k])) break;
        }
        end = stretchEnd;
        if (perStretch && !byStep) {
          s = (end - a) / std::max(1, rowCount);
          snap = true;
        } else {
          snap = byStep && (flags & HsTableFlags::kStepAtStretchEnds);
        }
        if (pi == 0) {
          d = a;
          image = HsRowImage::kBranchStart;
        } else {
          image = HsRowImage::kSampled;
          // If the next row would fall on or before the new stretch's start, it moves on one step,
          // so the point shared with the previous stretch is not taken again.
          if (!(d > a)) {
            if (snap && d < end && end - d - s < 0.1 * s) d = end;
            else d += s;
          }
        }
      }
      // 0x50 is kByStep with kStepAtStretchEnds. The last part snaps to its end unless a fixed
      // step was asked for without the ends: length 10 with step 3 then gives 0, 3, 6, 9, and with
      // the ends also 10.
      if (last && (flags & 0x50) != HsTableFlags::kByStep) snap = true;
      bool skip = false;
      for (const std::vector<Sample>& st : Walk(branch, pi, a)) {
        if (skip) break;
        // Positions that fall in a gap before this step are passed over in whole steps, so the
        // later rows keep their spacing.
        const double g = st[0].distance, h = st[1].distance;
        while (d < g) d += s;
        // The 1 % beyond the end catches a row that rounding put just past it; RowAt pulls such a
        // point back to the end.
        while (d < h + 0.01 * std::abs(h - g)) {
          HsTableRow row = RowAt(st[0], st[1], d, static_cast<int>(bi), static_cast<int>(pi));
          row.image = image;
          rows_.push_back(row);
          // Once the stretch's end has its row, d moves past it and the part's remaining steps are
          // skipped, which prevents a second row there.
          if (d >= end) {
            d += s;
            skip = true;
            break;
          }
          // Goes straight to the end when the next step would pass it or leave less than a tenth
          // of a step. With length 9.2 and step 3, at d = 6 the rest is 0.2 < 0.3, so the next row
          // is 9.2 and not 9. The image set here belongs to that next row.
          if (snap && end - d - s < 0.1 * s) {
            d = end;
            image = last ? HsRowImage::kBranchEnd : HsRowImage::kStretchEnd;
          } else {
            d += s;
            image = HsRowImage::kSampled;
          }
        }
      }
      // The part's full length is added whatever the walk returned, so gaps do not shift later
      // distances.
      a += part.Length();
    }
  }
  const std::uint64_t available = AvailableColumns(contour);
  // A choice of columns already made survives a refill; an empty mask means none was made yet.
  if (shownMask == 0) shownMask = available;
  return true;
}

std::optional<HsTableRow> HsTable::LocateAtDistance(const values::Contour& contour, double x) const {
  double before = 0;
  for (std::size_t bi = 0; bi < contour.BranchCount(); ++bi) {
    const values::Branch& branch = contour.Branches()[bi];
    const double length = BranchLength(branch);
    // x counts over all branches. With lengths 4 and 6, x = 5 lies 1 along the second branch,
    // while x = 4 is still the end of the first because the comparison is strict.
    if (before + length < x) {
      before += length;
      continue;
    }
    double a = 0;
    for (std::size_t pi = 0; pi < branch.parts.size(); ++pi) {
      for (const std::vector<Sample>& st : Walk(branch, pi, a)) {
        if (x - before < st[0].distance - Tolerance()) return std::nullopt;  // the contour leaves the blocks here
        if (x - before <= st[1].distance + Tolerance()) {
          HsTableRow row = RowAt(st[0], st[1], x - before, static_cast<int>(bi), static_cast<int>(pi));
          row.image = HsRowImage::kInserted;
          return row;
        }
      }
      a += branch.parts[pi].Length();
    }
    return std::nullopt;
  }
  return std::nullopt;
}

// Rows do not hold their distance, so it is worked out anew for each row compared. insertDistance
// changes only when a row could be located.
std::optional<std::pair<std::size_t, bool>> HsTable::InsertRow(const values::Contour& contour, double distance) {
  const std::optional<HsTableRow> row = LocateAtDistance(contour, distance);
  if (!row) return std::nullopt;
  insertDistance = distance;
  std::size_t i = 0;
  for (; i < rows_.size(); ++i) {
    const std::vector<float> v = ComputeRowValues(contour, rows_[i]);
    if (std::abs(v[2] - distance) < Tolerance()) return std::pair{i, false};
    if (v[2] > distance) break;
  }
  rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(i), *row);
  return std::pair{i, true};
}

// Erasing from the highest index down keeps the remaining indexes valid. They must be distinct: a
// repeated one would erase the row that has just moved up.
void HsTable::DeleteRows(std::vector<std::size_t> indexes) {
  std::sort(indexes.rbegin(), indexes.rend());
  for (std::size_t i : indexes)
    if (i < rows_.size()) rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(i));
}

std::vector<float> HsTable::ComputeRowValues(const values::Contour& contour, const HsTableRow& row) const {
  // Columns that are not filled below stay 0, such as the distance and the normal of a row that is
  // not on a part.
  std::vector<float> v(kHsColumnIds, 0.0f);
  const float x = eddy_ != nullptr ? row.ac.x : row.stress.x, y = eddy_ != nullptr ? row.ac.y : row.stress.y;
  const bool polar = eddy_ != nullptr ? eddy_->PolarCoordinates() : stress_->DisplayPolar();
  if (polar) {
    const bool origin = x == 0 && y == 0;
    v[0] = origin ? 0.0f : static_cast<float>(std::hypot(x, y));
    // The factor turns radians into degrees: the point (0, 2) gives radius 2 and angle 90.
    v[1] = origin ? 0.0f : static_cast<float>(std::atan2(y, x) * 57.29577951308232);
  } else {
    v[0] = x, v[1] = y;
  }
  float nx = 0, ny = 0;
  // The indexes are checked against the contour passed in, since a row may hold -1 or point past a
  // contour that now has fewer branches or parts.
  const bool onPart = row.branch >= 0 && static_cast<std::size_t>(row.branch) < contour.BranchCount() && row.part >= 0 &&
                      static_cast<std::size_t>(row.part) < contour.Branches()[static_cast<std::size_t>(row.branch)].parts.size();
  if (onPart) {
    const values::Branch& b = contour.Branches()[static_cast<std::size_t>(row.branch)];
    v[2] = static_cast<float>(b.LengthUpTo(static_cast<std::size_t>(row.part), {x, y}));
    const values::Vec2f n = b.NormalAt(static_cast<std::size_t>(row.part), {x, y});
    nx = n.x, ny = n.y;
    v[3] = nx, v[4] = ny;
  }
  if (eddy_ != nullptr) {
    const int kind = eddy_->Kind();
    const DavuZaduzEddy::AcEvaluator e(*eddy_);
    const DavuZaduzEddy::LocalValues t = e.ComputePointValues(row.block, row.ac);
    const int plain = kind == KindCode(ProblemKind::AcConduction) ? 21 : 22;
    // The component is applied here and not when sampling, so changing it needs no refill.
    for (int q = 0; q < plain; ++q)
      v[static_cast<std::size_t>(5 + q)] = t[static_cast<std::size_t>(DavuZaduzEddy::MakeQuantityCode(q, component, kind))];
    if (onPart)
      for (int q = 22; q <= 29; ++q)
        v[static_cast<std::size_t>(5 + q)] =
            static_cast<float>(e.LocalValue(DavuZaduzEddy::MakeQuantityCode(q, component, kind), row.block, row.ac, {nx, ny}));
  } else {
    const DavuZaduzStress::StressContext c = stress_->ContextOf(row.block);
    const DavuZaduzStress::LocalValues t = DavuZaduzStress::ComputePointValues(c, row.stress);
    for (int q = 0; q < 21; ++q) v[static_cast<std::size_t>(5 + q)] = t[static_cast<std::size_t>(q)];
    if (onPart)
      for (int q = 21; q <= 28; ++q)
        v[static_cast<std::size_t>(5 + q)] = static_cast<float>(DavuZaduzStress::LocalValue(c, q, row.stress, nx, ny));
  }
  return v;
}

std::string HsTable::CellText(float value) { return kv::common::FormatNumberOfKind(value, 3, false, true); }

std::string HsTable::Header(HsTextFormat format) const {
  const char* separator = format == HsTextFormat::kText ? "\t" : format == HsTextFormat::kCsv ? ";" : " ";
  std::string text;
  bool first = true;
  for (int p = 0; p < ColumnCount(); ++p) {
    const int id = IdAt(p);
    if (!(shownMask & (std::uint64_t{1} << id))) continue;
    if (!first) text += separator;
    first = false;
    if (format == HsTextFormat::kFile) {
      char cell[256];
      // The file header uses symbol and unit whatever flags says, right-aligned to 16 characters;
      // longer text is not cut to that width.
      std::snprintf(cell, sizeof cell, "%*s", 16, Stripped(ColumnHeader(id, HsTableFlags::kSymbol | HsTableFlags::kUnit)).c_str());
      text += cell;
    } else {
      text += Stripped(ColumnHeader(id));
    }
  }
  return text;
}

// Uses the same order and mask as Header, so cells fall under their titles. values is indexed by
// id and must have the size ComputeRowValues returns.
std::string HsTable::Row(const std::vector<float>& values, HsTextFormat format) const {
  const char* separator = format == HsTextFormat::kText ? "\t" : format == HsTextFormat::kCsv ? ";" : " ";
  std::string text;
  bool first = true;
  for (int p = 0; p < ColumnCount(); ++p) {
    const int id = IdAt(p);
    if (!(shownMask & (std::uint64_t{1} << id))) continue;
    if (!first) text += separator;
    first = false;
    text += CellText(values[static_cast<std::size_t>(id)]);
  }
  return text;
}

std::string HsTable::SelectionText(const values::Contour& contour, const std::vector<std::size_t>& selected,
                                   HsTextFormat format) const {
  std::string text;
  bool written = false;
  // The number of selected rows decides whether the header is written. An empty table with an
  // empty selection therefore gives the header alone.
  if (selected.size() == rows_.size()) {
    text = Header(format);
    written = true;
  }
  for (std::size_t i : selected) {
    if (i >= rows_.size()) continue;
    // The break goes before each line except the first, so the text does not end with one.
    if (written) text += "\r\n";
    text += Row(ComputeRowValues(contour, rows_[i]), format);
    written = true;
  }
  return text;
}

// Takes all rows regardless of any selection; with no rows the result is the header alone.
std::string HsTable::FileText(const values::Contour& contour) const {
  std::string text = Header(HsTextFormat::kFile);
  for (const HsTableRow& r : rows_) text += "\r\n" + Row(ComputeRowValues(contour, r), HsTextFormat::kFile);
  return text;
}

}  // namespace kv::post::gui
