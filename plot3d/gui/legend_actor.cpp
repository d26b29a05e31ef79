#include "plot3d/gui/legend_actor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <vtkLookupTable.h>
#include <vtkObjectFactory.h>
#include <vtkScalarBarActorInternal.h>
#include <vtkTextActor.h>
#include <vtkTextProperty.h>

#include "common/resource_texts.h"

namespace kv::plot3d {

vtkStandardNewMacro(LegendActor);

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
