#pragma once
// The results seam over the main program's results objects: a solved problem's result
// (IResult), the contour of its first field window built from a value's place (the blocks or
// edges of a label, or a study contour's actions), the integral quantities over it and the
// time layers, and the field values at the vertices of a vertex label. The rows along a contour
// and circuit values are not read through it yet (ComError E_NOTIMPL).

#include <memory>
#include <vector>

#include "automation/idl/autoplex.h"
#include "platform/com/core/com_ptr.h"
#include "variation/model/quantities.h"
#include "variation/model/records.h"

namespace tvl {

class AutomationResults : public ResultSource {
public:
  /// The results of the problem (analysed first); ComError when there are none.
  AutomationResults(Autoplex::IProblem* problem, std::vector<CLContour> contours);
  ~AutomationResults() override;

  bool StoresTimeLayers() override;
  void SetTime(double time) override;
  void SetPhase(double) override {}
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
