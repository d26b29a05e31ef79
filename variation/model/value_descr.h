#pragma once
// Value descriptors: one recorded value of a study (its quantity id, time or phase and place),
// with the tolerance statistics of a tolerance study and the goal of an optimisation study;
// and the study's list of them.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "variation/model/list_sink.h"
#include "variation/model/quantities.h"
#include "variation/model/records.h"

namespace tvl {

enum GoalKind : std::int32_t { kMaximize = 0, kMinimize = 1, kCloseTo = 2, kNoGoal = 3 };

struct CLValDescr {
  bool atPoints = false;
  std::int32_t quantityId = 0;
  double timeOrPhase = 0;
  bool showMaxMin = false;
  CLLabel place;
  bool onCompoundContour = false;
  std::int32_t contourNumber = 0;
  std::string name;
  std::int32_t image = 0;
  std::int32_t columnWidth = 70;
  std::int32_t selected = 0;
  double maxDeviation = 0;
  std::string maxDeviationText;
  bool deviationInPercent = false;
  double nominal = -123456, average = -123456, standardDeviation = -123456;
  double lowerLimit = -123456, upperLimit = -123456, tolerance = -123456, shareOfDefects = -123456;
  double maximum = -123456, minimum = -123456;
  std::int32_t failedRuns = 0;
  std::int32_t goalKind = kNoGoal;
  double target = 0;

  /// Evaluates the value's quantity into the cell; an automation error writes -654321 and gives false.
  bool Evaluate(ResultSource& source, CLResult& cell) const;
  double GoalValue(double x) const;
  /// What the goal compares: the goal value without the constant that "close to" adds, which
  /// would swallow every squared difference below the target's own precision (values within
  /// some 0.3 % of a target of 1e-11 would all tie).
  double GoalDistance(double x) const;
  std::string GoalText() const;
  /// Message 830 for changing this goal into the other's.
  std::string GoalChangeQuestion(const CLValDescr& other) const;
  void ComputeDefects();
  double ComputeToleranceLimits();
  void ResetStatistics();
  double MaxDeviation() const;
  /// False with message 563 in text for a block label that marks no block (label flags bit 2).
  bool CheckNotEmptyBlock(int labelFlags, std::string& text) const;
  /// Appends the value's row to the values list: its name and image, and in the second column
  /// by study kind the max/min flag ("Yes"/"No"), the maximum deviation, or the goal. The row.
  int InsertListItem(ListSink& list, int study) const;
  /// Its column in the results list at index + 1: the name as title and tooltip, right-aligned.
  void InsertColumn(ListSink& list, int index) const;
  /// Tolerance study: appends the value's statistics row (nominal, tolerance, share of defects
  /// in percent, average, standard deviation, limits); returns it. Other studies: nothing, 0.
  int InsertStatisticsRow(ListSink& list, int study) const;
  void Serialize(Archive& ar, int study);
};

class CLValueList {
public:
  std::vector<CLValDescr> items;
  /// The list that shows the values and what the view rebuilds; none owned.
  ListSink* list = nullptr;
  std::function<void()> refillResults, refillStatistics, refillValues;
  /// Appends a copy and its row, has the results and statistics rebuilt (the values list too
  /// when a goal was demoted: in an optimisation study a new goal demotes the earlier one) and
  /// shows the row. True.
  bool Add(const CLValDescr& value, int study);
  int FindGoal() const;
  bool ClearGoal();
  bool HasTolerances() const;
  void Serialize(Archive& ar, int study);
};

/// The standard normal distribution function.
double NormalDistribution(double x);

}  // namespace tvl
