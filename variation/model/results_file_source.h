#pragma once
// The results seam over a solved problem's results file, a check from outside the main program
// (the model reads results through the main program's results objects). It reads the final layer of a plane or
// axisymmetric static problem with the mesh and labels it was solved on, and answers the
// stored energy (integral 12) over the blocks of a value's place: a block label, or a study
// contour of block labels added and subtracted. Other quantities raise ComError E_NOTIMPL, so
// their cells read "Cannot calculate".

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "variation/model/quantities.h"
#include "variation/model/records.h"

namespace tvl {

class ResultsFileSource : public ResultSource {
public:
  /// Reads the results of the problem file; raises ComError when they cannot be read.
  /// contours: the study's compound contours (a value on contour n takes contours[n]).
  ResultsFileSource(const std::filesystem::path& problemPath, std::vector<CLContour> contours);
  ~ResultsFileSource() override;

  bool StoresTimeLayers() override { return false; }
  void SetTime(double) override {}
  void SetPhase(double) override {}
  std::vector<std::unique_ptr<FieldPoint>> PointsOfVertexLabel(const std::string& name) override;
  std::unique_ptr<ResultContour> Contour(const CLValDescr& value) override;
  IntegralValue Integral(int number, ResultContour& contour) override;
  std::optional<std::complex<double>> DeviceValue(const std::string& element, bool voltage) override;

  /// The largest minus the smallest potential of the mesh nodes in use.
  double PotentialSpan() const;

private:
  struct Data;
  std::unique_ptr<Data> data_;
  std::vector<CLContour> contours_;
};

}  // namespace tvl
