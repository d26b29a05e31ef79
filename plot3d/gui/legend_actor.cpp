/*
 * Extends VTK's scalar bar layout with its own tick labels, tick lines and bar outline. During the
 * base class's RebuildLayout the overrides settle the bar's thickness, LayoutTicks makes the
 * labels and shortens the bar to fit them, and ConfigureTicks then places the labels and builds
 * the lines. The steps share the boxes in P, whose sizes are (thickness, length), and
 * NumberOfLabelsBuilt, so their order matters. RebuildLayout adds the bar's outline last, when the
 * bar box is final.
 */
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
  // The mapper keeps reading this one object, so ConfigureTicks refills ticks_ and must not
  // replace it.
  mapper->SetInputData(ticks_);
  tickActor_->SetMapper(mapper);
  // Tick points are offsets from the legend's position, so the lines follow the legend when it
  // moves.
  tickActor_->GetPositionCoordinate()->SetReferenceCoordinate(PositionCoordinate);
  tickActor_->GetProperty()->SetColor(0, 0, 0);
  tickActor_->GetProperty()->SetLineWidth(1);
  tickActor_->GetProperty()->SetOpacity(1);
}

int LegendActor::RenderOverlay(vtkViewport* viewport) {
  int drawn = vtkScalarBarActor::RenderOverlay(viewport);
  // The base class does not know tickActor_, so the visibility and label switches are checked
  // here; drawing it second puts the lines on top of the bar.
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
  // A bar thinner than 6 pixels is still moved but keeps its thickness, so the subtraction cannot
  // turn it negative: 30 becomes 24, 4 stays 4.
  if (P->ScalarBarBox.Size[0] >= 6) P->ScalarBarBox.Size[0] -= 6;
}

void LegendActor::RebuildLayout(vtkViewport* viewport) {
  vtkScalarBarActor::RebuildLayout(viewport);
  // The frame outlines the bar too: its box with the (thickness, length) size mapped to
  // (width, height).
  vtkPoints* points = Frame->GetPoints();
  vtkCellArray* lines = Frame->GetLines();
  if (!points || !lines) return;
  const auto& bar = P->ScalarBarBox;
  const double x = bar.Posn[0], y = bar.Posn[1];
  // TL swaps the two sizes for a horizontal bar: thickness 20 and length 200 give 20 by 200 when
  // vertical, 200 by 20 when horizontal.
  const double w = bar.Size[P->TL[0]], h = bar.Size[P->TL[1]];
  const double corners[4][2] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
  for (int k = 0; k < 4; ++k) {
    const vtkIdType ids[2] = {points->InsertNextPoint(corners[k][0], corners[k][1], 0),
                              points->InsertNextPoint(corners[(k + 1) % 4][0], corners[(k + 1) % 4][1], 0)};
    lines->InsertNextCell(2, ids);
  }
  Frame->Modified();
}

void LegendActor::LayoutTitle() {
  // The title grows with the window, gently, and never below 10 points.
  TitleActor->SetTextScaleMode(vtkTextActor::TEXT_SCALE_MODE_VIEWPORT);
  TitleActor->SetNonLinearFontScale(0.2, 10);
  vtkScalarBarActor::LayoutTitle();
}

void LegendActor::ConfigureTicks() {
  auto points = vtkSmartPointer<vtkPoints>::New();
  points->Allocate(2 * NumberOfLabelsBuilt + 8);
  auto lines = vtkSmartPointer<vtkCellArray>::New();
  auto line = [&](double x0, double y0, double x1, double y1) {
    const vtkIdType a = points->InsertNextPoint(x0, y0, 0), b = points->InsertNextPoint(x1, y1, 0);
    const vtkIdType ids[2] = {a, b};
    lines->InsertNextCell(2, ids);
  };
  const auto& bar = P->ScalarBarBox;
  const auto& tick = P->TickBox;
  const bool vertical = Orientation == VTK_ORIENT_VERTICAL;
  const bool precede = TextPosition == PrecedeScalarBar;
  const int n = NumberOfLabelsBuilt;
  // Each label sits at its tick, whose line runs across the bar to it.
  for (int i = 0; i < n && i < static_cast<int>(P->TextActors.size()); ++i) {
    // The same fraction as in LayoutTicks, so each label stands at the place of its value; a lone
    // label goes to the middle. A bar starting at 40 with length 200 and five labels gives 40, 90,
    // 140, 190 and 240.
    const double f = n < 2 ? 0.5 : static_cast<double>(i) / (n - 1);
    const int t = static_cast<int>(bar.Posn[P->TL[1]] + bar.Size[1] * f);
    vtkTextActor* label = P->TextActors[static_cast<std::size_t>(i)];
    vtkTextProperty* text = label->GetTextProperty();
    if (vertical) {
      text->SetJustificationToRight();
      text->SetVerticalJustificationToCentered();
      label->SetPosition(tick.Posn[0] + tick.Size[0], t);
      line(bar.Posn[0], t, tick.Posn[0] - 1, t);
    } else {
      text->SetJustificationToCentered();
      if (precede) text->SetVerticalJustificationToTop();
      else text->SetVerticalJustificationToBottom();
      label->SetPosition(t, tick.Posn[1] + (precede ? tick.Size[0] : 0));
      line(t, bar.Posn[1], t, tick.Posn[1] - 1);
    }
  }
  // Drops the last layout's lines; with no labels built, the tick data ends up empty.
  ticks_->Initialize();
  ticks_->SetPoints(points);
  ticks_->SetLines(lines);
  // The ticks take over the bar actor's property object, so the constructor's settings no longer
  // apply and a later change to this property shows in both.
  vtkProperty2D* black = ScalarBarActor->GetProperty();
  black->SetColor(0, 0, 0);
  black->SetLineWidth(1);
  black->SetOpacity(1);
  tickActor_->SetProperty(black);
}

std::string LegendActor::autoLabelFormat(double min, double max, int count) {
  const int n = std::max(count, 2);
  const double step = (max - min) / (n - 1);
  const double top = std::max(max, -min);
  // The logarithm below needs a positive magnitude; a range of 0 to 0 ends here with an empty
  // format.
  if (!(top > 0)) return {};
  // A largest magnitude from 1 to just under 10 has a floored logarithm of 0 and keeps a fixed
  // format even when the step is tiny. For 0 to 20000 the floor is 4, so the format is empty.
  if (top > 10000 || step < 0.0001 || top < 0.01)
    if (static_cast<int>(std::floor(std::log10(top))) != 0) return {};
  // Enough decimals for three significant digits of the step: 0.25 gives 2 - (-1) = 3, while 250
  // gives 0.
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
  // For 0 to 1 with five labels the texts run from 0.000 over 0.250 to 1.000: width 5 and one
  // shared zero, hence "%4.2f". The width is only a minimum for printf, so a longer number still
  // prints in full.
  int w = width - zeros - (zeros == 0 ? 1 : 0);
  w = std::max(w, 3);
  std::snprintf(text, sizeof text, "%%%d.%df", w, decimals - zeros);
  return text;
}

// A non-empty format must hold exactly one conversion for a double, as autoLabelFormat builds it.
std::string LegendActor::formatValue(double value, const std::string& format) {
  if (format.empty()) return common::FormatNumberString(value, 9, -3);
  char text[400];
  std::snprintf(text, sizeof text, format.c_str(), value);
  return text;
}

void LegendActor::LayoutTicks() {
  if (LookupTable->GetIndexedLookup()) {
    // An indexed table gets no numeric labels; the zero makes ConfigureTicks clear the lines.
    NumberOfLabelsBuilt = 0;
    return;
  }
  const double* range = LookupTable->GetRange();
  const int n = NumberOfLabels;
  P->TextActors.resize(static_cast<std::size_t>(std::max(n, 0)));
  const std::string format = autoLabelFormat(range[0], range[1], n);
  const bool logarithmic = LookupTable->UsingLogScale() != 0;
  for (int i = 0; i < n; ++i) {
    auto& label = P->TextActors[static_cast<std::size_t>(i)];
    // TakeReference adopts the reference from New without adding one and lets go of the label the
    // slot held before.
    label.TakeReference(vtkTextActor::New());
    const double f = n < 2 ? 0.5 : static_cast<double>(i) / (n - 1);
    // Logarithmic labels are spaced evenly in the exponent, so both range ends must be positive: 1
    // to 10000 with five labels gives 1, 10, 100, 1000 and 10000.
    const double value = logarithmic ? std::pow(10.0, std::log10(range[0]) + f * (std::log10(range[1]) - std::log10(range[0])))
                                     : range[0] + f * (range[1] - range[0]);
    label->SetInput(formatValue(value, format).c_str());
    label->SetTextScaleMode(vtkTextActor::TEXT_SCALE_MODE_NONE);
    // Each label gets its own copy, so the font size and justification set later do not reach the
    // shared LabelTextProperty.
    label->GetTextProperty()->ShallowCopy(LabelTextProperty);
    label->SetProperty(GetProperty());
    label->GetPositionCoordinate()->SetReferenceCoordinate(PositionCoordinate);
  }
  if (n > 0) {
    int labelSize[2] = {0, 0};
    int targetWidth = 0, targetHeight = 0;
    P->TickBox.Posn = P->ScalarBarBox.Posn;
    if (Orientation == VTK_ORIENT_VERTICAL) {
      // The labels share the frame's width with the bar, which stands off the frame's edge.
      P->TickBox.Size[0] = P->Frame.Size[0] - 3 * TextPad - P->ScalarBarBox.Posn[0] - P->ScalarBarBox.Size[0];
      P->TickBox.Size[1] = P->Frame.Size[1] - P->TitleBox.Size[1] - 3 * TextPad - VerticalTitleSeparation;
      if (DrawNanAnnotation) P->TickBox.Size[1] = static_cast<int>(P->TickBox.Size[1] - (P->NanBox.Size[1] + P->SwatchPad));
      if (DrawBelowRangeSwatch)
        P->TickBox.Size[1] = static_cast<int>(P->TickBox.Size[1] - (P->BelowRangeSwatchBox.Size[1] + P->SwatchPad));
      if (DrawAboveRangeSwatch)
        P->TickBox.Size[1] = static_cast<int>(P->TickBox.Size[1] - (P->AboveRangeSwatchBox.Size[1] + P->SwatchPad));
      if (TextPosition == PrecedeScalarBar) P->TickBox.Posn[0] = TextPad;
      else P->TickBox.Posn[0] += P->ScalarBarBox.Size[0] + 2 * TextPad;
      targetWidth = P->TickBox.Size[0];
      // The labels and the n - 1 gaps between them share the length: 200 pixels, a TextPad of 4
      // and five labels leave (200 - 16) / 5 = 36 each.
      targetHeight = (P->TickBox.Size[1] - TextPad * (n - 1)) / n;
    } else {
      P->TickBox.Size[1] = P->ScalarBarBox.Size[1];
      P->TickBox.Size[0] = P->Frame.Size[0] - P->ScalarBarBox.Size[0] - 4 * TextPad - P->TitleBox.Size[0];
      if (TextPosition == PrecedeScalarBar) P->TickBox.Posn[1] = P->TitleBox.Size[0] + 2 * TextPad + P->TitleBox.Posn[1];
      else P->TickBox.Posn[1] += P->ScalarBarBox.Size[0];
      targetWidth = (P->TickBox.Size[1] - TextPad * (n - 1)) / n;
      targetHeight = P->TickBox.Size[0];
    }
    // With an unconstrained font labelSize stays zero, so the bar gives up no length for the
    // labels below.
    if (!UnconstrainedFontSize) {
      const int size = vtkTextActor::SetMultipleConstrainedFontSize(P->Viewport, targetWidth, targetHeight,
                                                                    P->TextActors.PointerArray(), n, labelSize);
      // Never above 16 points: the labels measured again at that size.
      if (size > 16) {
        double largest[2] = {0, 0};
        for (int i = 0; i < n; ++i) {
          vtkTextActor* label = P->TextActors[static_cast<std::size_t>(i)];
          label->GetTextProperty()->SetFontSize(16);
          double measured[2] = {0, 0};
          label->GetSize(P->Viewport, measured);
          largest[0] = std::max(largest[0], measured[0]);
          largest[1] = std::max(largest[1], measured[1]);
        }
        labelSize[0] = std::min(labelSize[0], static_cast<int>(largest[0]));
        labelSize[1] = std::min(labelSize[1], static_cast<int>(largest[1]));
      }
    }
    // The bar and the tick box give up half a label at either end.
    P->ScalarBarBox.Posn[P->TL[1]] += labelSize[P->TL[1]] / 2.;
    P->ScalarBarBox.Size[1] -= labelSize[P->TL[1]];
    P->TickBox.Posn[P->TL[1]] = static_cast<int>(P->TickBox.Posn[P->TL[1]] + labelSize[P->TL[1]] / 2.);
    P->TickBox.Size[1] -= labelSize[P->TL[1]];
    if (Orientation == VTK_ORIENT_HORIZONTAL) {
      P->ScalarBarBox.Posn[0] += P->BelowRangeSwatchSize;
      P->TickBox.Posn[0] += P->BelowRangeSwatchSize;
      P->TickBox.Posn[1] += TextPad * (TextPosition == PrecedeScalarBar ? -1 : 1);
      P->TickBox.Size[1] -= TextPad;
    }
  }
  NumberOfLabelsBuilt = n;
}

}  // namespace kv::plot3d
