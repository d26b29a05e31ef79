/*
 * Draws a bounded sample of mesh nodes for display. The node count of all shown domain regions
 * fixes one common share, which scatterSample applies to each region before appending the results
 * into one data set.
 */
#include "plot3d/present/scatter.h"

#include <algorithm>

#include <vtkAppendPolyData.h>
#include <vtkMaskPoints.h>

#include "plot3d/context/plot_context.h"

namespace kv::plot3d {

ScatterShare scatterShare(int percentage, std::uint64_t nodes) {
  ScatterShare s;
  const double f = std::clamp(percentage, 0, 100) / 100.0;
  s.all = percentage >= 100 && nodes <= kScatterCeiling;
  // Example: 50 percent of 40000 nodes would be 20000, so the share drops to 10000 / 40000 = 0.25.
  // Zero nodes take the first branch and avoid the division.
  s.share = static_cast<double>(nodes) * f <= static_cast<double>(kScatterCeiling)
                ? f
                : static_cast<double>(kScatterCeiling) / static_cast<double>(nodes);
  return s;
}

std::uint64_t shownDomainNodes(const PlotContext& context) {
  std::uint64_t n = 0;
  // Summed per region, so a node present in two regions' data sets counts twice.
  for (auto& r : context.regions)
    if (r.inDomain && r.shown) n += static_cast<std::uint64_t>(r.dataSet->GetNumberOfPoints());
  return n;
}

vtkSmartPointer<vtkPolyData> scatterSample(const PlotContext& context, int percentage) {
  const ScatterShare share = scatterShare(percentage, shownDomainNodes(context));
  auto append = vtkSmartPointer<vtkAppendPolyData>::New();
  int inputs = 0;
  for (auto& r : context.regions) {
    if (!r.inDomain || !r.shown || r.dataSet->GetNumberOfPoints() == 0) continue;
    auto mask = vtkSmartPointer<vtkMaskPoints>::New();
    mask->SetInputData(r.dataSet);
    mask->GenerateVerticesOff();
    if (share.all) {
      mask->RandomModeOff();
      mask->SetOnRatio(1);
      mask->SetMaximumNumberOfPoints(r.dataSet->GetNumberOfPoints());
    } else {
      mask->RandomModeOn();
      mask->SetRandomModeType(2);
      // Truncation keeps the total within the ceiling, but a small region can get nothing: 3 nodes
      // at 0.25 give 0.
      mask->SetMaximumNumberOfPoints(static_cast<vtkIdType>(static_cast<double>(r.dataSet->GetNumberOfPoints()) * share.share));
    }
    mask->Update();
    if (mask->GetOutput()->GetNumberOfPoints() == 0) continue;
    append->AddInputData(mask->GetOutput());
    ++inputs;
  }
  if (inputs == 0) return vtkSmartPointer<vtkPolyData>::New();
  append->Update();
  // The smart pointer keeps the output alive after the append filter is released.
  vtkSmartPointer<vtkPolyData> out = append->GetOutput();
  return out;
}

}  // namespace kv::plot3d
