#pragma once
// The scalar bar of a colour legend: tick labels in one printf format chosen from the range
// (the same number of decimals on every label, no trailing zeros they all share), very large
// or small values in the program's number format, and labels never above 16 points.

#include <string>

#include <vtkScalarBarActor.h>

namespace kv::plot3d {

class LegendActor : public vtkScalarBarActor {
public:
  static LegendActor* New();
  vtkTypeMacro(LegendActor, vtkScalarBarActor);

  /// The label format for count labels from min to max: "%w.df", or empty when the values
  /// are beyond 10000, below 0.01 or the step below 0.0001 (then formatValue uses the
  /// program's number format).
  static std::string autoLabelFormat(double min, double max, int count);
  static std::string formatValue(double value, const std::string& format);

protected:
  LegendActor() = default;
  ~LegendActor() override = default;
  void LayoutTicks() override;

private:
  LegendActor(const LegendActor&) = delete;
  void operator=(const LegendActor&) = delete;
};

}  // namespace kv::plot3d
