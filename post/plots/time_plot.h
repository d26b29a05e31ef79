#pragma once
// The time plot of the general postprocessor, engine half: quantities of transient results
// against time, either at points (the values of one family of quantities at each point, read
// once per point from every layer of the results file) or as one integral over a contour
// (three curves for a vector integral: magnitude, x and y). The model keeps one row of curve
// values per layer; the window maps them.

#include <cstdint>
#include <string>
#include <vector>

#include "post/generaldoc/general_document.h"
#include "post/generaldoc/quantities.h"
#include "post/values/contour.h"
#include "post/values/integrals.h"

namespace kv::post::plots {

struct TimePlotPoint {
  float x = 0, y = 0;
  int block = -1;
  std::vector<TimeSlice> trend;   ///< one slice per layer
  std::uint32_t quantityMask = 0; ///< bit q: quantity q is plotted here when the family holds it
  int state = 1;
};

/// The y range of rows of values whose layer time lies in [t0, t1]: 0 to 1 without values;
/// equal ends move apart by half their magnitude (0.5 for zero).
std::pair<float, float> FitTimeRange(const std::vector<std::vector<float>>& rows, const std::vector<float>& times,
                                     float t0, float t1);

class TimePlotModel {
public:
  enum Mode { kPoints = 0, kIntegral = 1 };

  /// Layer times and the families of the document's kind; the family of quantity 14 for
  /// transient magnetics, else the first, is current.
  explicit TimePlotModel(ResultsDocument& doc);

  ResultsDocument& Document() const { return *doc_; }
  const std::vector<float>& LayerTimes() const { return times_; }
  const TimeCurveFamilies& Families() const { return families_; }
  int CurrentFamily() const { return family_; }
  int PlotMode() const { return mode_; }
  /// The integral of integral mode (-1 before one is chosen).
  int IntegralId() const { return integral_.id; }

  /// Adds a point (mask 0: every quantity of every family): the index of an existing point
  /// within the document's point tolerance (unchanged), of the new point, or -1 outside
  /// every meshed triangle. Reads the point's values from every layer.
  int AddPoint(float x, float y, std::uint32_t mask);
  /// A point at (x, y) with its values from every layer, not added; false outside every
  /// meshed triangle.
  static bool MakePoint(const ResultsDocument& doc, float x, float y, std::uint32_t mask, TimePlotPoint* point);
  /// Families, the current one and the points taken whole (a picture put back).
  void Replace(TimeCurveFamilies families, int current, std::vector<TimePlotPoint> points);
  /// The value limits kept with a family (what the plot last showed of it).
  void SetFamilyLimits(int index, float lower, float upper);
  /// Removes a point; the number of points left.
  int RemovePoint(std::size_t index);
  /// Moves a point in place (its mask kept, its values read again); false, and the point
  /// unchanged, outside every meshed triangle.
  bool MovePoint(std::size_t index, float x, float y);
  /// The quantities plotted at a point (bit q: quantity q when its family is current).
  void SetPointMask(std::size_t index, std::uint32_t mask);
  const std::vector<TimePlotPoint>& Points() const { return points_; }
  /// Point mode with a family (ignored beyond the families).
  void SelectFamily(int index);
  /// Integral mode with an integral id over a contour (the contour is copied).
  void SelectIntegral(int id, const values::Contour& contour);

  /// Computes the curves of the mode again (integral values: every layer, the document's
  /// layer restored afterwards; stop() between layers ends early with the rows so far).
  void Rebuild(const std::function<bool()>& stop = {});

  std::size_t CurveCount() const { return curveCount_; }
  const std::vector<std::vector<float>>& Rows() const { return rows_; }
  /// Point mode: the point and quantity of curve k.
  int CurvePoint(std::size_t k) const { return curvePoints_[k]; }
  int CurveQuantity(std::size_t k) const { return curveQuantities_[k]; }
  /// The curve's label: the quantity's symbol at "(x, y)" in point mode, the integral's
  /// symbol (with subscripts x and y for the components) in integral mode; markup kept.
  std::string CurveLabel(std::size_t k) const;
  /// Rows of values of another family at the points (what its range is fitted from).
  std::vector<std::vector<float>> PointRows(const TimeCurveFamily& family) const;

  /// y title: symbol, " (" when there is a unit; y unit: unit ")" and the name after six
  /// spaces. x: "Time (" and "s)".
  std::string XTitle() const;
  std::string XUnit() const;
  std::string YTitle() const;
  std::string YUnit() const;
  const std::string& Symbol() const { return symbol_; }
  const std::string& Unit() const { return unit_; }

  /// The x range (first to last layer time) and the y range of the rows in it.
  struct Ranges {
    float x0 = 0, x1 = 1, y0 = 0, y1 = 1;
  };
  Ranges FitRanges() const;
  /// A range fitted by bits: 1 or 3 the time axis to the first and last layer, 2 or 3 the
  /// value axis to the rows at the times inside the time axis; any other value keeps it.
  Ranges FitRange(Ranges from, int bits) const;

private:
  ResultsDocument* doc_;
  std::vector<float> times_;
  TimeCurveFamilies families_;
  int family_ = 0;
  int mode_ = kPoints;
  std::vector<TimePlotPoint> points_;
  values::Contour contour_;
  values::IntegralInfo integral_;
  values::IntegralTimeSeries series_;
  std::vector<std::vector<float>> rows_;
  std::size_t curveCount_ = 0;
  std::vector<int> curvePoints_, curveQuantities_;
  std::string symbol_, unit_, name_;
};

}  // namespace kv::post::plots
