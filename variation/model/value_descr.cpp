/*
 * Evaluates the recorded values of a study, derives their tolerance statistics and goal measures,
 * and shows and stores them. Evaluation reports through a result cell, while the statistics stay
 * in the descriptor, where a special code stands for a number that is missing; the computing and
 * display steps test for that code before doing arithmetic. The defect share needs nominal value,
 * average and standard deviation to be filled first. The list keeps an optimisation goal unique as
 * values are added, and calls the view's callbacks only after its own items are up to date.
 */
#include "variation/model/value_descr.h"

#include <cmath>

#include "variation/model/seams.h"
#include "variation/model/tool_texts.h"
#include "variation/model/variations.h"

namespace tvl {

// An unknown quantity id and an automation error end alike: the cannot-calculate code in the cell
// and false. Exceptions of other types pass through to the caller.
bool CLValDescr::Evaluate(ResultSource& source, CLResult& cell) const {
  int component = 0;
  const CLQuantity* q = QuantityFromValueId(quantityId, component);
  if (!q) {
    cell.value = kCannotCalculate;
    return false;
  }
  try {
    return q->Evaluate(cell, source, *this, component);
  } catch (const ComError&) {
    cell.value = kCannotCalculate;
    return false;
  }
}

// Turns each goal into a number to be minimised, so maximising negates x. For a target of 5, x = 7
// gives 4 + 5 = 9, where GoalDistance gives 4. With a target of 0 the nominal value is the added
// constant. No goal gives 0 for every x.
double CLValDescr::GoalValue(double x) const {
  switch (goalKind) {
    case kMaximize: return -x;
    case kMinimize: return x;
    case kCloseTo: return (x - target) * (x - target) + (target == 0 ? nominal : target);
    default: return 0;
  }
}

double CLValDescr::GoalDistance(double x) const {
  return goalKind == kCloseTo ? (x - target) * (x - target) : GoalValue(x);
}

std::string CLValDescr::GoalText() const {
  switch (goalKind) {
    case kMaximize: return LoadResString(590);
    case kMinimize: return LoadResString(591);
    case kCloseTo: return LoadResString(592) + " " + FormatNumber(target, 5);
    default: return {};
  }
}

std::string CLValDescr::GoalChangeQuestion(const CLValDescr& other) const {
  return FormatResString(830, name.c_str(), GoalText().c_str(), other.name.c_str(), other.GoalText().c_str());
}

// Written with erfc rather than 1 - erf, which keeps precision in the far lower tail, where the
// result is close to 0.
double NormalDistribution(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }

// Share of a normal distribution that falls outside nominal ± the permitted deviation, as a
// fraction of 1. With nominal and average 10, deviation 0.3 and standard deviation 0.1 it is 1 -
// (F(3) - F(-3)), about 0.0027. A maximum deviation of 0 means no tolerance was set, so there is
// no share to compute.
void CLValDescr::ComputeDefects() {
  if (maxDeviation == 0 || IsNoValueCode(standardDeviation) || IsNoValueCode(average)) {
    shareOfDefects = kNotComputed;
    return;
  }
  const double d = MaxDeviation();
  // Handled before the formula, which divides by the standard deviation.
  if (standardDeviation == 0) {
    shareOfDefects = 0;
    return;
  }
  const double s = standardDeviation, m = average, n = nominal;
  shareOfDefects = 1 - (NormalDistribution((n + d - m) / s) - NormalDistribution((n - d - m) / s));
}

// The limits lie three standard deviations either side of the average: 10 and 0.2 give 9.4 and
// 10.6. Only the lower one is returned; the upper one is read from the field.
double CLValDescr::ComputeToleranceLimits() {
  if (!IsNoValueCode(standardDeviation) && !IsNoValueCode(average)) {
    lowerLimit = average - 3 * standardDeviation;
    upperLimit = average + 3 * standardDeviation;
  } else {
    lowerLimit = upperLimit = kNotComputed;
  }
  return lowerLimit;
}

// Clears results only: the maximum deviation and the goal are settings and stay. The failed runs
// are a counter, so they restart at 0 instead of taking the code.
void CLValDescr::ResetStatistics() {
  nominal = average = standardDeviation = lowerLimit = upperLimit = tolerance = shareOfDefects = maximum = minimum =
      kNotComputed;
  failedRuns = 0;
}

// The absolute value keeps a percentage deviation positive for a negative nominal: 2 % of -50 is
// 1.
double CLValDescr::MaxDeviation() const { return deviationInPercent ? std::fabs(nominal) * maxDeviation * 0.01 : maxDeviation; }

bool CLValDescr::CheckNotEmptyBlock(int labelFlags, std::string& text) const {
  if (place.source == kDataLabel && place.kind == 3 && (labelFlags & 2)) {
    text = FormatResString(563, place.name.c_str());
    return false;
  }
  return true;
}

// Common fields come first, then a tail that depends on the study kind; a serial study has none.
// Reading and writing must keep the same order, and study must be the kind the record was written
// with.
void CLValDescr::Serialize(Archive& ar, int study) {
  if (study == 1) {
    // Tolerance records begin with an extra integer. Its value is ignored on loading, but it has
    // to be read to reach the fields behind it.
    std::int32_t one = 1;
    if (ar.IsStoring()) ar << one;
    else ar >> one;
  }
  SerializeFlag(ar, atPoints);
  if (ar.IsStoring()) ar << quantityId << timeOrPhase;
  else ar >> quantityId >> timeOrPhase;
  SerializeFlag(ar, showMaxMin);
  place.Serialize(ar);
  if (ar.IsStoring()) {
    ar << onCompoundContour << contourNumber;
    ar.WriteString(name);
    ar << image << columnWidth;
  } else {
    ar >> onCompoundContour >> contourNumber;
    name = ar.ReadString();
    ar >> image >> columnWidth;
  }
  if (study == 1) {
    if (ar.IsStoring()) {
      ar << maxDeviation;
      ar.WriteString(maxDeviationText);
    } else {
      ar >> maxDeviation;
      maxDeviationText = ar.ReadString();
    }
    SerializeFlag(ar, deviationInPercent);
    if (ar.IsStoring())
      ar << nominal << standardDeviation << average << lowerLimit << upperLimit << tolerance << shareOfDefects << maximum
         << minimum << failedRuns;
    else
      ar >> nominal >> standardDeviation >> average >> lowerLimit >> upperLimit >> tolerance >> shareOfDefects >> maximum >>
          minimum >> failedRuns;
  } else if (study == 2) {
    if (ar.IsStoring()) ar << goalKind << target << failedRuns;
    else ar >> goalKind >> target >> failedRuns;
  }
}

int CLValDescr::InsertListItem(ListSink& list, int study) const {
  const int row = list.AppendRow(name, image);
  std::string second;
  if (study == kSerialStudy) second = LoadResString(showMaxMin ? 333 : 334);
  else if (study == kToleranceStudy)
    second = maxDeviationText.empty() ? LoadResString(533) : maxDeviationText + (deviationInPercent ? "%" : "");
  else second = GoalText();
  list.SetCell(row, 1, second);
  return row;
}

void CLValDescr::InsertColumn(ListSink& list, int index) const {
  list.InsertColumn(index + 1, name, true, columnWidth, name);
}

int CLValDescr::InsertStatisticsRow(ListSink& list, int study) const {
  if (study != kToleranceStudy) return 0;
  const int row = list.AppendRow(name, image);
  // The code must not be multiplied by 100, or it would no longer be recognised as a missing
  // number.
  const double share = IsNoValueCode(shareOfDefects) ? shareOfDefects : shareOfDefects * 100;
  const double cells[] = {nominal, tolerance, share, average, standardDeviation, lowerLimit, upperLimit};
  for (std::size_t i = 0; i < std::size(cells); ++i) list.SetCell(row, static_cast<int>(i) + 1, FormatCellNumber(cells[i], 5));
  return row;
}

bool CLValueList::Add(const CLValDescr& value, int study) {
  // Must run before push_back: FindGoal searches from the end and would otherwise find, and clear,
  // the new value's own goal.
  const bool demoted = study == kOptimisationStudy && value.goalKind != kNoGoal && ClearGoal();
  items.push_back(value);
  const int row = list ? items.back().InsertListItem(*list, study) : -1;
  if (refillResults) refillResults();
  if (refillStatistics) refillStatistics();
  if (demoted && refillValues) refillValues();
  if (list) list->EnsureVisible(row);
  return true;
}

// Index of the last value with a goal, or -1 when there is none or the list is empty.
int CLValueList::FindGoal() const {
  for (int i = static_cast<int>(items.size()) - 1; i >= 0; --i)
    if (items[static_cast<std::size_t>(i)].goalKind != kNoGoal) return i;
  return -1;
}

bool CLValueList::ClearGoal() {
  const int goal = FindGoal();
  if (goal < 0) return false;
  items[static_cast<std::size_t>(goal)].goalKind = kNoGoal;
  return true;
}

// The code for a share not computed is negative, so it does not count as a tolerance here.
bool CLValueList::HasTolerances() const {
  for (const CLValDescr& v : items)
    if (v.shareOfDefects > 0 || v.maxDeviation > 0) return true;
  return false;
}

// Loading replaces the items but touches neither the shown list nor the callbacks; the caller has
// to refresh the view.
void CLValueList::Serialize(Archive& ar, int study) {
  if (ar.IsStoring()) {
    ar.WriteCount(items.size());
  } else {
    items.clear();
    items.resize(static_cast<std::size_t>(ar.ReadCountWithin(4)));
  }
  for (CLValDescr& v : items) v.Serialize(ar, study);
}

}  // namespace tvl
