/*
 * Samples the local quantities along a contour and keeps what is needed to draw them as curves.
 * Rebuild walks the contour through the mesh, stores two samples per piece and collects a range
 * for each quantity over the whole contour. The groups choose which quantities show, and their
 * vertical limits are derived from those ranges, so changing the choice needs no new walk. The
 * labels, step marks and marker positions are worked out on request from the same state.
 */
#include "post/plots/xy_plot.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <map>

#include "common/resource_texts.h"
#include "common/problem_kind.h"
#include "kit/format/rounding.h"
#include "post/generaldoc/contour_tracer.h"

namespace kv::post::plots {

using namespace kv::common;

namespace {

using Rows = std::vector<std::vector<int>>;

// In these tables the first number of a row is its leading quantity, which names the group and is
// shown by default. The position in the row becomes the pen index, so reordering a row changes the
// pens of its curves.
const Rows kElectrostatic = {{0}, {1, 2, 3, 27, 28}, {9, 10, 11, 12, 13}, {4, 5, 6, 29, 30}, {7}, {8}};
const Rows kMagnetostatic = {{0}, {1, 2, 3, 27, 28}, {4, 5, 6, 29, 30}, {7}, {8}};
const Rows kTransientMagnetic = {{0}, {1, 2, 3, 27, 28}, {4, 5, 6, 29, 30}, {14, 15, 16}, {25}, {8}, {23}, {7}, {24}, {26}};
const Rows kHeat = {{0}, {1, 2, 3, 27, 28}, {4, 5, 6, 29, 30}, {7}};
const Rows kConduction = {{0}, {1, 2, 3, 27, 28}, {4, 5, 6, 29, 30}, {8}, {7}, {26}};
const Rows kTransientElectric = {{0}, {1, 2, 3, 27, 28}, {17, 18, 19, 20, 21, 22}, {9, 10, 11, 12, 13}, {4, 5, 6, 29, 30},
                                 {23}, {8}, {7}, {24}};
const Rows kNone = {};

std::string Stripped(std::string text) {
  StripLabelMarkup(text);
  return text;
}

}  // namespace

// The groups keep pointers to the rows returned here, so the tables have to outlive every model;
// as constants at namespace scope they do.
const std::vector<std::vector<int>>& XYQuantityRows(int kind) {
  switch (kind) {
    case 0: return kElectrostatic;
    case 1: return kMagnetostatic;
    case 2:
    case 3: return kHeat;
    case 5: return kConduction;
    case 7: return kTransientMagnetic;
    case 9: return kTransientElectric;
    default: return kNone;
  }
}

std::pair<float, float> PlotVerticalRange(float lo, float hi) {
  // The empty range has to be caught before the swap, which would otherwise turn the sentinels
  // into a range over all floats.
  if (lo == FLT_MAX && hi == -FLT_MAX) lo = -0.001f, hi = 0.001f;
  if (lo > hi) std::swap(lo, hi);
  if (lo == 0 && hi == 0) lo = -0.001f, hi = 0.001f;
  float u = 0;
  // u is one step in the third significant digit of lo: 0.01 for lo = 1.236. Zero has no
  // logarithm, so u stays 0 there.
  if (hi - lo == 0 || lo != 0) u = std::pow(10.0f, std::floor(std::log10(std::fabs(lo))) - 2.0f);
  // A range no wider than one step is opened by a step at each end: 5 to 5 becomes 4.99 to 5.01.
  if (!(u < hi - lo)) lo -= u, hi += u;
  const float loRounded = static_cast<float>(RoundToDigits(lo, 3));
  // Rounding can move an end inward, and then one step moves it back out. 1.236 rounds to 1.24,
  // which lies above it, so the axis starts at 1.23; 5.674 rounds to 5.67, so it ends at 5.68.
  lo = lo < loRounded ? loRounded - u : loRounded;
  const float hiRounded = static_cast<float>(RoundToDigits(hi, 3));
  hi = hi <= hiRounded ? hiRounded : hiRounded + u;
  return {lo, hi};
}

std::vector<int> MarkerPositions(int x1, int x2, int ordinal, int shown, int& last) {
  std::vector<int> out;
  if (shown <= 0) return out;
  if (x1 > x2) std::swap(x1, x2);
  // The grid starts from 0 and not from x1, so markers keep their spacing across neighbouring
  // segments, and the ordinal staggers the curves. For three curves the first positions are 24, 48
  // and 72; on a segment from 30 to 180, ordinal 0 gets 96 and 168.
  for (int x = ((ordinal + 1) * 72) / shown; x <= x2; x += 72) {
    // Adjoining segments share an end position, and last keeps a marker there from being listed
    // twice.
    if (x < x1 || x == last) continue;
    out.push_back(x);
    last = x;
  }
  return out;
}

PartGeometry TracerPart(const values::LinePart& part) {
  PartGeometry g;
  g.start = {part.start.x, part.start.y}, g.end = {part.end.x, part.end.y};
  g.centre = {part.centre.x, part.centre.y};
  g.radius = part.radius, g.clockwise = part.Clockwise();
  g.edgeEnd = part.edgeEnd;
  return g;
}

XYPlotModel::XYPlotModel(const ResultsDocument& doc, int currentQuantity) : doc_(&doc) {
  for (const std::vector<int>& row : XYQuantityRows(doc.Kind())) {
    QuantityGroup g;
    g.row = &row;
    g.shownMask = 1u << row.front();
    groups_.push_back(g);
  }
  // Inverted sentinels mean no values yet; min and max then work without a special first sample,
  // and GroupRange recognises the state by first > second.
  for (auto& r : ranges_) r = {FLT_MAX, -FLT_MAX};
  for (std::size_t i = 0; i < groups_.size(); ++i)
    if (std::find(groups_[i].row->begin(), groups_[i].row->end(), currentQuantity) != groups_[i].row->end()) {
      current_ = static_cast<int>(i);
      groups_[i].shownMask = 1u << currentQuantity;
      break;
    }
}

// Only the index and the mask are taken. The limits come from this model's own ranges, since the
// other plot may follow different values.
void XYPlotModel::CopyChoice(const XYPlotModel& other) {
  if (other.current_ < static_cast<int>(groups_.size())) {
    current_ = other.current_;
    groups_[static_cast<std::size_t>(current_)].shownMask = other.CurrentGroup().shownMask;
    ComputeGroupRange(groups_[static_cast<std::size_t>(current_)]);
  }
}

bool XYPlotModel::DrawnIn(int q, int block) const { return !doc_->IsQuantityUndefined(q, block); }

bool XYPlotModel::Rebuild(const values::Contour& contour) {
  pieces_.clear();
  for (auto& r : ranges_) r = {FLT_MAX, -FLT_MAX};
  length_ = 0;
  // Written as a negated comparison so that a length that is not a number is refused too. The
  // pieces and ranges are already cleared by then, but the groups keep their earlier limits.
  if (contour.BranchCount() != 1 || !(contour.Branches()[0].length > 0)) return false;
  const values::Branch& branch = contour.Branches()[0];
  length_ = branch.length;
  // Evaluates one sample and widens the ranges with it. The normal is taken at the sample itself
  // because it turns along an arc.
  const auto fill = [&](int block, const TracerSample& s, const PartGeometry& g, SampleValues& out) {
    const std::size_t b = static_cast<std::size_t>(block);
    const LocalValues v = doc_->ComputePointValues(b, s.record);
    std::copy(v.begin(), v.end(), out.begin());
    const PointF n = PartNormalAt(g, s.point);
    for (int q = 27; q <= 30; ++q) out[static_cast<std::size_t>(q)] = static_cast<float>(doc_->LocalValue(b, q, s.record, n.x, n.y));
    for (int q = 0; q < kContourQuantityCount; ++q) {
      // Undefined quantities still get a slot in the sample but must not stretch the axis, as they
      // are not drawn in this block.
      if (!DrawnIn(q, block)) continue;
      auto& r = ranges_[static_cast<std::size_t>(q)];
      r.first = std::min(r.first, out[static_cast<std::size_t>(q)]);
      r.second = std::max(r.second, out[static_cast<std::size_t>(q)]);
    }
  };
  double before = 0;  // length of the branch's earlier parts
  // The length is added in the loop header, after the part is done. With parts of length 2 and 3,
  // a sample 1 into the second part lies at distance 3.
  for (std::size_t i = 0; i < branch.parts.size(); before += branch.parts[i].Length(), ++i) {
    const values::LinePart& part = branch.parts[i];
    const PartGeometry g = TracerPart(part);
    bool stepStart = (part.flags & 0x4) || (part.flags & 0x8);
    ContourTracer tracer(*doc_, g, 3);
    while (tracer.Begin()) {
      const int block = tracer.CurrentBlock();
      // Stretches outside meshed blocks give no pieces, which leaves a gap in the curves, while
      // the distances still count them.
      if (block < 0 || !doc_->BlockMeshed(static_cast<std::size_t>(block))) continue;
      while (tracer.Advance()) {
        TracerSample s1, s2;
        tracer.GetEndpoints(&s1, &s2);
        ContourPiece piece;
        piece.block = block;
        piece.x1 = before + part.LengthTo({s1.point.x, s1.point.y});
        piece.x2 = before + part.LengthTo({s2.point.x, s2.point.y});
        fill(block, s1, g, piece.a);
        fill(block, s2, g, piece.e);
        piece.stepStart = stepStart;
        // Only the first stored piece of a part carries the mark. If the part begins in a skipped
        // block, the mark waits for the first piece after it.
        stepStart = false;
        pieces_.push_back(piece);
      }
    }
  }
  // The group limits have to wait until all parts have been walked, when the ranges are complete.
  for (QuantityGroup& group : groups_) ComputeGroupRange(group);
  return true;
}

void XYPlotModel::ComputeGroupRange(QuantityGroup& g) const {
  const auto r = GroupRange(g);
  g.min = r.first, g.max = r.second;
}

std::pair<float, float> XYPlotModel::GroupRange(const QuantityGroup& g) const {
  float lo = FLT_MAX, hi = -FLT_MAX;
  for (int q = 0; q <= 30; ++q) {
    if (!(g.shownMask & (1u << q))) continue;
    const auto& r = ranges_[static_cast<std::size_t>(q)];
    // A quantity drawn nowhere on the contour still holds the sentinels and is passed over.
    if (r.first > r.second) continue;
    lo = std::min(lo, r.first), hi = std::max(hi, r.second);
  }
  return {lo, hi};
}

// Groups are matched by position and keep their own row pointers. The limits are taken as given,
// not computed, so values entered by hand hold until the next recomputation.
void XYPlotModel::SetGroups(const std::vector<QuantityGroup>& groups, int current) {
  for (std::size_t i = 0; i < groups.size() && i < groups_.size(); ++i) {
    groups_[i].min = groups[i].min, groups_[i].max = groups[i].max;
    groups_[i].shownMask = groups[i].shownMask;
  }
  if (current >= 0 && current < static_cast<int>(groups_.size())) current_ = current;
}

void XYPlotModel::SelectGroup(int leading, std::uint32_t mask) {
  const int before = current_;
  if (leading <= 26)
    for (std::size_t i = 0; i < groups_.size(); ++i)
      if (groups_[i].Leading() == leading) current_ = static_cast<int>(i);
  QuantityGroup& g = groups_[static_cast<std::size_t>(current_)];
  // Choosing the same group with the same mask computes nothing, so limits set through SetGroups
  // survive it.
  if (mask != 0xFFFF && mask != g.shownMask) {
    g.shownMask = mask;
    ComputeGroupRange(g);
  } else if (current_ != before) {
    ComputeGroupRange(g);
  }
}

void XYPlotModel::ToggleQuantity(int q) {
  QuantityGroup& g = groups_[static_cast<std::size_t>(current_)];
  const std::uint32_t mask = g.shownMask ^ (1u << q);
  // Switching off the last shown quantity is refused: with only quantity 1 shown, toggling 1 gives
  // an empty mask and nothing changes, while toggling 3 shows both.
  if ((mask & 0x7FFFFFFFu) == 0) return;
  g.shownMask = mask;
  ComputeGroupRange(g);
}

int XYPlotModel::ShownCount() const {
  return groups_.empty() ? 0 : std::popcount(CurrentGroup().shownMask & 0x7FFFFFFFu);
}

std::vector<std::pair<int, int>> XYPlotModel::ShownQuantities() const {
  std::vector<std::pair<int, int>> out;
  if (groups_.empty()) return out;
  const QuantityGroup& g = CurrentGroup();
  // The pen is the place in the row, not among the shown curves, so a curve keeps its pen when
  // others are toggled. For the row 1, 2, 3, 27, 28 with 1 and 27 shown, the pairs are (1, 0) and
  // (27, 3).
  for (std::size_t i = 0; i < g.row->size(); ++i) {
    const int q = (*g.row)[i];
    if (g.shownMask & (1u << q)) out.emplace_back(q, static_cast<int>(i));
  }
  return out;
}

std::pair<float, float> XYPlotModel::VerticalRange() {
  if (groups_.empty()) return {-0.001f, 0.001f};
  QuantityGroup& g = groups_[static_cast<std::size_t>(current_)];
  const auto r = PlotVerticalRange(g.min, g.max);
  // The rounded limits replace the raw ones in the group; GroupRange still gives the raw range.
  g.min = r.first, g.max = r.second;
  return r;
}

std::string XYPlotModel::XUnit() const {
  const ProblemDescriptor& d = doc_->Descriptor();
  return ExpandCoordinateMarkersFor("@m)", static_cast<int>(d.geometryClass), doc_->DisplayPolar(), doc_->LengthUnit());
}

std::string XYPlotModel::YTitle() const {
  if (groups_.empty()) return {};
  const int q = CurrentGroup().Leading();
  std::string name = doc_->GetQuantityName(q);
  // The bracket opened here is closed by YUnit, which makes the same test on the unit.
  if (!doc_->GetQuantityUnit(q).empty()) name += " (";
  return name;
}

std::string XYPlotModel::YUnit() const {
  if (groups_.empty()) return {};
  std::string unit = doc_->GetQuantityUnit(CurrentGroup().Leading());
  if (!unit.empty()) unit += ")";
  return unit;
}

std::string XYPlotModel::QuantityLabel(int q) const {
  std::string text = doc_->GetQuantitySymbol(q);
  const std::string unit = doc_->GetQuantityUnit(q);
  if (!unit.empty()) text += " (" + unit + ")";
  // Stripping comes last so that markup in the unit goes as well as markup in the symbol.
  return Stripped(text);
}

std::vector<XYPlotModel::StepMark> XYPlotModel::StepMarks() const {
  std::vector<StepMark> marks;
  const auto shown = ShownQuantities();
  // Gives -FLT_MAX when none of the shown quantities is drawn in the piece's block, and the
  // callers then leave the mark out.
  const auto largest = [&](const ContourPiece& p, bool first) {
    float y = -FLT_MAX;
    for (const auto& [q, pen] : shown)
      if (DrawnIn(q, p.block)) y = std::max(y, (first ? p.a : p.e)[static_cast<std::size_t>(q)]);
    return y;
  };
  for (const ContourPiece& p : pieces_)
    if (p.stepStart) {
      const float y = largest(p, true);
      if (y != -FLT_MAX) marks.push_back({p.x1, y});
    }
  // The end of the branch starts no piece, so its mark comes from the second sample of the last
  // one.
  if (!pieces_.empty()) {
    const float y = largest(pieces_.back(), false);
    if (y != -FLT_MAX) marks.push_back({pieces_.back().x2, y});
  }
  return marks;
}

}  // namespace kv::post::plots
