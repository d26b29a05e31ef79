#pragma once
// The scalar bar of a colour legend: tick labels in one printf format chosen from the range
// (the same number of decimals on every label, no trailing zeros they all share), very large
// or small values in the program's number format, and labels never above 16 points; a black
// tick line runs across the bar to each label and the bar, 6 pixels off the frame's edge, is
// outlined.

#include <string>

#include <vtkActor2D.h>
#include <vtkPolyData.h>
#include <vtkScalarBarActor.h>
#include <vtkSmartPointer.h>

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
  int RenderOverlay(vtkViewport* viewport) override;
  void ReleaseGraphicsResources(vtkWindow* window) override;
  /// The tick lines of the last layout (viewport pixels relative to the bar's position).
  vtkPolyData* ticks() const { return ticks_; }
  /// The frame's outline and the bar's, in the same pixels.
  vtkPolyData* frame() const { return Frame; }

protected:
  LegendActor();
  ~LegendActor() override = default;
  void RebuildLayout(vtkViewport* viewport) override;
  void ComputeScalarBarThickness() override;
  void LayoutTitle() override;
  void LayoutTicks() override;
  void ConfigureTicks() override;

private:
  vtkSmartPointer<vtkPolyData> ticks_;
  vtkSmartPointer<vtkActor2D> tickActor_;
  LegendActor(const LegendActor&) = delete;
  void operator=(const LegendActor&) = delete;
};

}  // namespace kv::plot3d
