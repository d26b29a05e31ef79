#include "plot3d/gui/legend_actor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <vtkCellArray.h>
#include <vtkCoordinate.h>
#include <vtkLookupTable.h>
#include <vtkPoints.h>
#include <vtkPolyDataMapper2D.h>
#include <vtkProperty2D.h>
#include <vtkObjectFactory.h>
#include <vtkScalarBarActorInternal.h>
#include <vtkTextActor.h>
#include <vtkTextProperty.h>

#include "common/resource_texts.h"

namespace kv::plot3d {

vtkStandardNewMacro(LegendActor);

LegendActor::LegendActor() : ticks_(vtkSmartPointer<vtkPolyData>::New()), tickActor_(vtkSmartPointer<vtkActor2D>::New()) {
  auto mapper = vtkSmartPointer<vtkPolyDataMapper2D>::New();
  mapper->SetInputData(ticks_);
  tickActor_->SetMapper(mapper);
  tickActor_->GetPositionCoordinate()->SetReferenceCoordinate(PositionCoordinate);
  tickActor_->GetProperty()->SetColor(0, 0, 0);
  tickActor_->GetProperty()->SetLineWidth(1);
  tickActor_->GetProperty()->SetOpacity(1);
}

int LegendActor::RenderOverlay(vtkViewport* viewport) {
  int drawn = vtkScalarBarActor::RenderOverlay(viewport);
  if (DrawTickLabels && GetVisibility()) drawn += tickActor_->RenderOverlay(viewport);
  return drawn;
}

void LegendActor::ReleaseGraphicsResources(vtkWindow* window) {
  vtkScalarBarActor::ReleaseGraphicsResources(window);
  tickActor_->ReleaseGraphicsResources(window);
}

void LegendActor::ComputeScalarBarThickness() {
  vtkScalarBarActor::ComputeScalarBarThickness();
  // The bar stands off the frame's edge, so that its outline and the frame do not merge.
  P->ScalarBarBox.Posn[P->TL[0]] += 6;
  if (P->ScalarBarBox.Size[0] >= 6) P->ScalarBarBox.Size[0] -= 6;
}

void LegendActor::ConfigureTicks() {
  vtkScalarBarActor::ConfigureTicks();
  auto points = vtkSmartPointer<vtkPoints>::New();
  auto lines = vtkSmartPointer<vtkCellArray>::New();
  auto line = [&](double x0, double y0, double x1, double y1) {
    const vtkIdType a = points->InsertNextPoint(x0, y0, 0), b = points->InsertNextPoint(x1, y1, 0);
    const vtkIdType ids[2] = {a, b};
    lines->InsertNextCell(2, ids);
  };
  const auto& bar = P->ScalarBarBox;
  const auto& tick = P->TickBox;
  const bool vertical = Orientation == VTK_ORIENT_VERTICAL;
  const int n = NumberOfLabelsBuilt;
  for (int i = 0; i < n; ++i) {
    const double f = n < 2 ? 0.5 : static_cast<double>(i) / (n - 1);
    const int t = static_cast<int>(bar.Posn[P->TL[1]] + bar.Size[1] * f);
    if (vertical) line(bar.Posn[0], t, tick.Posn[0] - 1, t);
    else line(t, bar.Posn[1], t, tick.Posn[1] - 1);
  }
  // The bar's outline: its box with the (thickness, length) size mapped to (width, height).
  const int x = bar.Posn[0], y = bar.Posn[1];
  const int w = bar.Size[P->TL[0]], h = bar.Size[P->TL[1]];
  line(x, y, x + w, y);
  line(x + w, y, x + w, y + h);
  line(x + w, y + h, x, y + h);
  line(x, y + h, x, y);
  ticks_->Initialize();
  ticks_->SetPoints(points);
  ticks_->SetLines(lines);
}

std::string LegendActor::autoLabelFormat(double min, double max, int count) {
  const int n = std::max(count, 2);
  const double step = (max - min) / (n - 1);
  const double top = std::max(max, -min);
  if (!(top > 0)) return {};
  if (top > 10000 || step < 0.0001 || top < 0.01)
    if (static_cast<int>(std::floor(std::log10(top))) != 0) return {};
  const int decimals = step > 0 ? std::max(0, static_cast<int>(2 - std::floor(std::log10(step)))) : 0;
  int width = 0, zeros = decimals;
  char text[400];
  for (int i = 0; i < n; ++i) {
    std::snprintf(text, sizeof text, "%.*f", decimals, min + i * step);
    const int length = static_cast<int>(std::strlen(text));
    width = std::max(width, length);
    if (decimals > 0) {
      int z = 0;
      while (z < decimals && text[length - 1 - z] == '0') ++z;
      zeros = std::min(zeros, z);
    }
  }
  if (decimals == 0) zeros = 0;
  int w = width - zeros - (zeros == 0 ? 1 : 0);
  w = std::max(w, 3);
  std::snprintf(text, sizeof text, "%%%d.%df", w, decimals - zeros);
  return text;
}

std::string LegendActor::formatValue(double value, const std::string& format) {
  if (format.empty()) return common::FormatNumberString(value, 9, -3);
  char text[400];
  std::snprintf(text, sizeof text, format.c_str(), value);
  return text;
}

void LegendActor::LayoutTicks() {
  vtkScalarBarActor::LayoutTicks();
  if (!LookupTable || LookupTable->GetIndexedLookup()) return;
  const double* range = LookupTable->GetRange();
  const int n = NumberOfLabelsBuilt;
  const std::string format = autoLabelFormat(range[0], range[1], NumberOfLabels);
  auto* table = vtkLookupTable::SafeDownCast(LookupTable);
  const bool logarithmic = table && table->GetScale() == VTK_SCALE_LOG10;
  for (int i = 0; i < n && i < static_cast<int>(P->TextActors.size()); ++i) {
    const double f = n < 2 ? 0.5 : static_cast<double>(i) / (n - 1);
    double value = range[0] + f * (range[1] - range[0]);
    if (logarithmic && range[0] > 0 && range[1] > 0)
      value = std::pow(10.0, std::log10(range[0]) + f * (std::log10(range[1]) - std::log10(range[0])));
    vtkTextActor* label = P->TextActors[static_cast<std::size_t>(i)];
    label->SetInput(formatValue(value, format).c_str());
    if (label->GetTextProperty()->GetFontSize() > 16) label->GetTextProperty()->SetFontSize(16);
  }
}

}  // namespace kv::plot3d
