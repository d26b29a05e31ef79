#pragma once
// The results seam over the main program's results objects: a solved problem's result
// (IResult), the contour of its first field window built from a value's place (the blocks or
// edges of a label, or a study contour's actions), the integral quantities over it and the
// time layers, the field values at the vertices of a vertex label, the rows of a table along a
// contour and the circuit elements' values.

#include <memory>
#include <vector>

#include "automation/idl/results.h"
#include "platform/com/core/com_ptr.h"
#include "variation/model/quantities.h"
#include "variation/model/records.h"

namespace tvl {

/// Builds the study contour in the first field window of the results and answers that window's
/// contour: cleared, then the actions in order, the answers of the adds and removes unexamined.
/// ComError when the results have no field window.
kv::com::ComPtr<Autoplex::Contour> BuildInResults(const CLContour& contour, Autoplex::IResult* results);

class AutomationResults : public ResultSource {
public:
  /// The results of the problem (analysed first); ComError when there are none.
  AutomationResults(Autoplex::IProblem* problem, std::vector<CLContour> contours);
  ~AutomationResults() override;

  bool StoresTimeLayers() override;
  void SetTime(double time) override;
  /// The phase of the first field window's picture, at which momentary values are read.
  void SetPhase(double degrees) override;
  std::vector<std::unique_ptr<FieldPoint>> PointsOfVertexLabel(const std::string& name) override;
  std::unique_ptr<ResultContour> Contour(const CLValDescr& value) override;
  IntegralValue Integral(int number, ResultContour& contour) override;
  std::optional<std::complex<double>> DeviceValue(const std::string& element, bool voltage) override;

private:
  kv::com::ComPtr<Autoplex::IProblem> problem_;
  kv::com::ComPtr<Autoplex::IResult> result_;
  std::vector<CLContour> contours_;
};

}  // namespace tvl
