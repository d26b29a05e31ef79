/*
 * Turns transient results into curves over the layer times, either for points or for one contour
 * integral. The point and family setters change only the model's choice; curves, labels and ranges
 * stay as they were until Rebuild runs, which fills rows_ with one row per layer and one column
 * per curve. CurveLabel and FitRange then read what Rebuild left. PointRows and Rebuild move the
 * document's time, and in integral mode its layer, while they work and put them back at the end.
 */
#include "post/plots/time_plot.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "common/resource_texts.h"
#include "kit/format/rounding.h"

namespace kv::post::plots {

using namespace kv::common;

std::pair<float, float> FitTimeRange(const std::vector<std::vector<float>>& rows, const std::vector<float>& times,
                                     float t0, float t1) {
  float lo = FLT_MAX, hi = -FLT_MAX;
  // The shorter of the two lists sets the end, because a Rebuild ended early by stop() leaves
  // fewer rows than layer times.
  for (std::size_t i = 0; i < rows.size() && i < times.size(); ++i) {
    if (times[i] < t0 || times[i] > t1) continue;
    for (float v : rows[i]) lo = std::min(lo, v), hi = std::max(hi, v);
  }
  if (lo == FLT_MAX) lo = 0;
  if (hi == -FLT_MAX) hi = 1;
  // A flat curve would give the axis no height. Values all equal to 4 give d = 2 and the range 2
  // to 6; all zero gives -0.5 to 0.5.
  if (lo == hi) {
    float d = std::fabs(hi) * 0.5f;
    if (d == 0) d = 0.5f;
    lo -= d, hi += d;
  }
  return {lo, hi};
}

TimePlotModel::TimePlotModel(ResultsDocument& doc)
    : doc_(&doc), times_(doc.GetLayerTimes()), families_(doc.TimeFamilies()) {
  if (doc.Kind() == 7) family_ = families_.FamilyIndexOfQuantity(14);
  if (const TimeCurveFamily* f = families_.GetItem(static_cast<std::size_t>(family_))) symbol_ = CutAtSubscript(doc.GetQuantitySymbol(f->main));
}

// The first point within the tolerance wins, not the nearest, and the mask passed in is dropped in
// that case. A new point is appended only after MakePoint succeeds, so a failure leaves the list
// as it was.
int TimePlotModel::AddPoint(float x, float y, std::uint32_t mask) {
  for (std::size_t i = 0; i < points_.size(); ++i)
    if (std::hypot(static_cast<double>(x) - points_[i].x, static_cast<double>(y) - points_[i].y) <= doc_->PickTolerance())
      return static_cast<int>(i);
  if (mask == 0)
    for (const TimeCurveFamily& f : families_.families) mask |= static_cast<std::uint32_t>(f.mask);
  TimePlotPoint p;
  if (!MakePoint(*doc_, x, y, mask, &p)) return -1;
  points_.push_back(std::move(p));
  return static_cast<int>(points_.size() - 1);
}

bool TimePlotModel::MakePoint(const ResultsDocument& doc, float x, float y, std::uint32_t mask, TimePlotPoint* point) {
  MeshLocation where;
  const int block = doc.FindBlockAt(x, y, &where);
  // The checks come before any write, so *point is untouched when false is returned.
  if (block < 0 || !doc.BlockMeshed(static_cast<std::size_t>(block)) || where.block < 0) return false;
  point->x = x, point->y = y, point->block = where.block;
  point->quantityMask = mask;
  point->trend = doc.LoadTimeTrend(x, y);
  return true;
}

// The points keep the trends they arrive with; nothing is read from the document here. A current
// index outside the new families falls back to 0.
void TimePlotModel::Replace(TimeCurveFamilies families, int current, std::vector<TimePlotPoint> points) {
  families_ = std::move(families);
  points_ = std::move(points);
  mode_ = kPoints;
  family_ = current >= 0 && static_cast<std::size_t>(current) < families_.Count() ? current : 0;
}

void TimePlotModel::SetFamilyLimits(int index, float lower, float upper) {
  if (index < 0 || static_cast<std::size_t>(index) >= families_.Count()) return;
  families_.families[static_cast<std::size_t>(index)].minimum = lower;
  families_.families[static_cast<std::size_t>(index)].maximum = upper;
}

// Later points move down by one. curvePoints_ holds positions in points_, so Rebuild has to follow
// before curve labels are asked for again.
int TimePlotModel::RemovePoint(std::size_t index) {
  if (index < points_.size()) points_.erase(points_.begin() + static_cast<std::ptrdiff_t>(index));
  return static_cast<int>(points_.size());
}

bool TimePlotModel::MovePoint(std::size_t index, float x, float y) {
  if (index >= points_.size()) return false;
  // The new place is built in a temporary, so the old point survives a failure. MakePoint sets
  // neither the old mask nor the state by itself: the mask is passed in and the state is copied
  // over.
  TimePlotPoint moved;
  if (!MakePoint(*doc_, x, y, points_[index].quantityMask, &moved)) return false;
  moved.state = points_[index].state;
  points_[index] = std::move(moved);
  return true;
}

void TimePlotModel::SetPointMask(std::size_t index, std::uint32_t mask) {
  if (index < points_.size()) points_[index].quantityMask = mask;
}

void TimePlotModel::SelectFamily(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= families_.Count()) return;
  family_ = index;
  mode_ = kPoints;
}

void TimePlotModel::SelectIntegral(int id, const values::Contour& contour) {
  contour_.Clear();
  contour_.CopyFrom(contour);
  integral_ = values::MakeIntegralInfo(doc_->Kind(), doc_->LengthUnit(), id);
  // The series was filled for the previous contour and integral, so it is emptied and Rebuild
  // computes its values anew.
  series_.Clear();
  mode_ = kIntegral;
}

// Within a row the values go by point, then by rising quantity number. Rebuild lists its curves in
// the same order, which is what ties column k to curve k; change both loops together.
std::vector<std::vector<float>> TimePlotModel::PointRows(const TimeCurveFamily& family) const {
  std::vector<std::vector<float>> rows(times_.size());
  const double kept = doc_->GetTime();
  for (std::size_t i = 0; i < times_.size(); ++i) {
    for (const TimePlotPoint& p : points_) {
      if (i >= p.trend.size()) continue;
      const TimeSlice& s = p.trend[i];
      // Sources that follow time take the slice's time for the evaluation.
      doc_->SetTime(s.time);
      const LocalValues v = doc_->ComputePointValues(static_cast<std::size_t>(p.block), s.point);
      for (int q = 0; q <= 30; ++q) {
        const std::uint32_t bit = 1u << q;
        // A quantity needs its bit in both masks: a family with bits 1, 2 and 3 and a point with
        // bits 1 and 3 give two values, for quantities 1 and 3.
        if (!(static_cast<std::uint32_t>(family.mask) & bit) || !(p.quantityMask & bit)) continue;
        // ComputePointValues covers the numbers below kLocalQuantityCount; the rest are evaluated
        // one at a time.
        rows[i].push_back(q < kLocalQuantityCount ? v[static_cast<std::size_t>(q)]
                                                  : static_cast<float>(doc_->LocalValue(static_cast<std::size_t>(p.block), q, s.point)));
      }
    }
  }
  doc_->SetTime(kept);
  return rows;
}

void TimePlotModel::Rebuild(const std::function<bool()>& stop) {
  rows_.clear();
  curvePoints_.clear(), curveQuantities_.clear();
  if (mode_ == kPoints) {
    const TimeCurveFamily* f = families_.GetItem(static_cast<std::size_t>(family_));
    // Without a family there are no curves, and the rows and curve lists stay empty.
    if (f == nullptr) {
      curveCount_ = 0;
      return;
    }
    for (std::size_t k = 0; k < points_.size(); ++k)
      for (int q = 0; q <= 30; ++q) {
        const std::uint32_t bit = 1u << q;
        if ((static_cast<std::uint32_t>(f->mask) & bit) && (points_[k].quantityMask & bit))
          curvePoints_.push_back(static_cast<int>(k)), curveQuantities_.push_back(q);
      }
    curveCount_ = curvePoints_.size();
    rows_ = PointRows(*f);
    symbol_ = CutAtSubscript(doc_->GetQuantitySymbol(f->main));
    unit_ = doc_->GetQuantityUnit(f->main);
    name_ = doc_->GetQuantityName(f->main);
    return;
  }
  const bool vector = integral_.flags & values::IntegralFlags::kVector;
  curveCount_ = vector ? 3 : 1;
  symbol_ = integral_.symbol, unit_ = integral_.unit, name_ = integral_.name;
  // No integral has been chosen yet: the titles are set, but there are no rows.
  if (integral_.id < 0) return;
  const double kept = doc_->GetTime();
  // -1 stands for a document without a reader. The test before LoadLayer relies on it to avoid
  // using a null reader.
  const int keptLayer = doc_->Reader() ? doc_->Reader()->Current() : -1;
  for (std::size_t i = 0; i < times_.size(); ++i) {
    const auto r = series_.Get(*doc_, contour_, integral_.id, static_cast<int>(i));
    // The magnitude is the third result but goes first, so that columns 0, 1 and 2 match the
    // plain, x and y symbols CurveLabel gives.
    if (vector)
      rows_.push_back({static_cast<float>(r[2]), static_cast<float>(r[0]), static_cast<float>(r[1])});
    else
      rows_.push_back({static_cast<float>(r[0])});
    // Asked after the row is stored, so the layer just computed is kept.
    if (stop && stop()) break;
  }
  // The layer is loaded again only if the loop moved it. The time is set last, so the kept value
  // holds whatever the loading did to it.
  if (keptLayer >= 0 && doc_->Reader()->Current() != keptLayer) doc_->LoadLayer(keptLayer);
  doc_->SetTime(kept);
}

std::string TimePlotModel::CurveLabel(std::size_t k) const {
  if (mode_ != kPoints) {
    if (k == 1) return symbol_ + " {-x}";
    if (k == 2) return symbol_ + " {-y}";
    return symbol_;
  }
  const TimePlotPoint& p = points_[static_cast<std::size_t>(curvePoints_[k])];
  return doc_->GetQuantitySymbol(curveQuantities_[k]) + " (" + FormatNumberOfKind(p.x, 3, true, false) + ", " +
         FormatNumberOfKind(p.y, 3, true, false) + ")";
}

// The brackets are split between title and unit: the title opens one and the unit closes it, so
// both have to be drawn together. YTitle and YUnit test the same unit_ and leave out both halves
// when it is empty.
std::string TimePlotModel::XTitle() const { return LoadResString(35678) + " ("; }
std::string TimePlotModel::XUnit() const { return LoadResString(35679) + ")"; }

std::string TimePlotModel::YTitle() const { return unit_.empty() ? symbol_ : symbol_ + " ("; }

std::string TimePlotModel::YUnit() const {
  std::string text = unit_.empty() ? std::string() : unit_ + ")";
  if (!name_.empty()) text += "      " + name_;
  return text;
}

TimePlotModel::Ranges TimePlotModel::FitRanges() const { return FitRange(Ranges{}, 3); }

TimePlotModel::Ranges TimePlotModel::FitRange(Ranges r, int bits) const {
  if (bits != 1 && bits != 2 && bits != 3) return r;
  // The time axis is fitted first because the value fit below uses r.x0 and r.x1. With bits 2 the
  // caller's time axis stays: for layers at 0, 1 and 2 and an axis from 0.5 to 1.5, only the
  // middle row counts.
  if (bits != 2) {
    r.x0 = 0, r.x1 = 1;
    if (!times_.empty()) r.x0 = times_.front(), r.x1 = times_.back();
  }
  if (bits != 1) {
    const auto y = FitTimeRange(rows_, times_, r.x0, r.x1);
    r.y0 = y.first, r.y1 = y.second;
  }
  return r;
}

}  // namespace kv::post::plots
