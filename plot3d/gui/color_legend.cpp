/*
 * Keeps one lookup table and one scalar bar in step and puts the bar on a canvas through a widget.
 * The constructor only copies the style's numbers; setup builds the table, then the bar that reads
 * it, then the widget that carries the bar, and each step uses the one before. After that acquire
 * and release count users and switch the widget on or off, while setRange, setNumberOfColors and
 * setQuantity change the shared table. The font helpers look for an installed TrueType file for
 * the captions and fall back to VTK's own families.
 */
#include "plot3d/gui/color_legend.h"

#include <cmath>
#include <limits>

#include <vtkProperty2D.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkScalarBarRepresentation.h>
#include <vtkTextProperty.h>

#include <fontconfig/fontconfig.h>

#include <filesystem>

#include "platform/gui/painter_dc.h"
#include "plot3d/context/field_info.h"
#include "plot3d/gui/legend_actor.h"
#include "plot3d/gui/legend_widget.h"
#include "view3d/visual/vtk_canvas.h"

namespace kv::plot3d {

namespace {

// The numbers are VTK's own font family constants; 3, its unknown font, takes the default branch.
const char* legendFontName(int family) {
  switch (family) {
    case 0: return "Arial";
    case 1: return "Courier";
    case 2: return "Times";
    case 4: return "File";
    default: return "Unknown";
  }
}

}  // namespace

std::string fontFilePath(const std::string& name, bool bold) {
  // The installed face that stands for the name (Arial as Liberation Sans ...), only when the
  // font configuration has that face itself, not a substitute.
  const std::string face = gui::MapFaceName(name).toStdString();
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(face.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
  // FcFontMatch expects a pattern that has gone through both substitution calls; the null
  // configuration means the current one.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  std::string path;
  FcChar8 *family = nullptr, *file = nullptr;
  // FcFontMatch returns the nearest font even when the wanted one is absent, so the family found
  // is compared with the one asked for. Both strings belong to match, so the path must be copied
  // before match is destroyed.
  if (match && FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch &&
      FcStrCmpIgnoreCase(family, reinterpret_cast<const FcChar8*>(face.c_str())) == 0 &&
      FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
    std::error_code error;
    const std::string candidate = reinterpret_cast<const char*>(file);
    const std::string extension = std::filesystem::path(candidate).extension().string();
    // An .otf or .ttc face leaves the path empty, as does a file that is gone; the error code
    // keeps the file check from throwing.
    if (std::filesystem::is_regular_file(candidate, error) && (extension == ".ttf" || extension == ".TTF")) path = candidate;
  }
  if (match) FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  return path;
}

// Takes the boldness from the property to choose the file, so SetBold must come before this call;
// changing it later does not switch the file.
void applyLegendFont(int family, vtkTextProperty* property) {
  const char* name = legendFontName(family);
  const std::string path = fontFilePath(name, property->GetBold() != 0);
  if (!path.empty()) {
    property->SetFontFamilyAsString("File");
    property->SetFontFile(path.c_str());
  } else {
    property->SetFontFamilyAsString(name);
  }
}

ColorLegend::ColorLegend(int index, const visual::Style& style) : index_(index) {
  hue_ = {style.getDouble("HueMin"), style.getDouble("HueMax")};
  saturation_ = {style.getDouble("SaturationMin"), style.getDouble("SaturationMax")};
  value_ = {style.getDouble("ValueMin"), style.getDouble("ValueMax")};
  ramp_ = style.getInt("Ramp");
}

ColorLegend::~ColorLegend() {
  if (widget_) {
    // Disabled while it still has its interactor, and only then detached.
    widget_->SetEnabled(0);
    widget_->SetInteractor(nullptr);
  }
}

void ColorLegend::setup(visual::VtkCanvas& canvas, const std::string& caption, int menuId) {
  canvas_ = &canvas;
  table_ = vtkSmartPointer<vtkLookupTable>::New();
  table_->SetTableRange(range_[0], range_[1]);
  table_->SetNumberOfTableValues(colors_);
  table_->SetHueRange(hue_[0], hue_[1]);
  table_->SetSaturationRange(saturation_[0], saturation_[1]);
  table_->SetValueRange(value_[0], value_[1]);
  table_->SetRamp(ramp_);
  table_->ForceBuild();
  caption_ = caption;
  // On a first setup the widget does not exist yet, so this places only the actor; the placeAt at
  // the end repeats the placement for the widget's representation.
  buildActor(0);
  widget_ = vtkSmartPointer<LegendWidget>::New();
  widget_->setIndex(index_);
  widget_->setCanvas(&canvas);
  widget_->SetInteractor(canvas.interaction().interactor());
  widget_->SetCurrentRenderer(canvas.renderer());
  widget_->SetScalarBarActor(actor_);
  widget_->setMenuId(menuId);
  widget_->CreateDefaultRepresentation();
  if (auto* r = widget_->GetScalarBarRepresentation()) r->SetProportionalResize(0);
  placeAt(false);
}

void ColorLegend::buildActor(int place) {
  actor_ = vtkSmartPointer<LegendActor>::New();
  actor_->SetLookupTable(table_);
  actor_->SetTitle(caption_.c_str());
  actor_->SetDrawColorBar(1);
  actor_->SetDrawTickLabels(1);
  actor_->SetDrawAboveRangeSwatch(false);
  actor_->SetDrawBelowRangeSwatch(false);
  placeAt(place != 0);
  actor_->SetMaximumNumberOfColors(table_->GetNumberOfTableValues());
  // Eleven labels cut the range into ten equal steps: 0 to 5 is labelled at every 0.5.
  actor_->SetNumberOfLabels(11);
  actor_->SetBarRatio(0.35);
  actor_->SetDrawAnnotations(0);
  actor_->SetDrawNanAnnotation(0);
  actor_->SetDrawBackground(1);
  actor_->GetBackgroundProperty()->SetColor(1, 1, 1);
  actor_->SetDrawFrame(1);
  actor_->GetFrameProperty()->SetColor(0, 0, 0);
  actor_->SetVerticalTitleSeparation(12);
  actor_->SetTextPad(6);
  vtkTextProperty* labels = actor_->GetLabelTextProperty();
  labels->SetItalic(0);
  labels->SetBold(0);
  applyLegendFont(0, labels);
  labels->SetShadow(0);
  labels->SetColor(0, 0, 0);
  labels->SetJustificationToRight();
  labels->SetVerticalJustificationToCentered();
  labels->SetFontSize(12);
  actor_->SetAnnotationTextProperty(labels);
  actor_->SetAnnotationTextScaling(0);
  vtkTextProperty* title = actor_->GetTitleTextProperty();
  title->SetBold(1);
  applyLegendFont(0, title);
  title->SetItalic(0);
  title->SetShadow(0);
  title->SetColor(0, 0, 0);
  title->SetJustificationToLeft();
  title->SetFontSize(14);
  actor_->SetVisibility(1);
}

void ColorLegend::placeAt(bool horizontal) {
  if (!actor_) return;
  constexpr int kLargest = std::numeric_limits<int>::max();
  // Fractions of the viewport. Upright, the bar spans 0.85 to 1.0 across and 0.15 to 0.85 up;
  // lying, it spans 0.15 to 0.9 across, and the pixel limit caps its thickness in a large window.
  const double position[2] = {horizontal ? 0.15 : 0.85, horizontal ? 0.03 : 0.15};
  const double size[2] = {horizontal ? 0.75 : 0.15, horizontal ? 0.15 : 0.7};
  actor_->SetOrientation(horizontal ? VTK_ORIENT_HORIZONTAL : VTK_ORIENT_VERTICAL);
  actor_->SetMaximumHeightInPixels(horizontal ? 65 : kLargest);
  actor_->SetMaximumWidthInPixels(horizontal ? kLargest : 115);
  actor_->SetPosition(position[0], position[1]);
  actor_->SetPosition2(size[0], size[1]);
  if (widget_) {
    widget_->CreateDefaultRepresentation();
    // The representation holds a rectangle of its own and imposes it on the actor, so it gets the
    // same numbers; border mode 2 draws the border only while the widget is active.
    if (auto* r = widget_->GetScalarBarRepresentation()) {
      r->SetPosition(position[0], position[1]);
      r->SetPosition2(size[0], size[1]);
      r->SetShowBorder(2);
    }
  }
}

// The place asked for last holds for all users of the bar, and it undoes a position the bar was
// dragged to.
void ColorLegend::acquire(int place) {
  ++uses_;
  placeAt(place != 0);
  if (widget_) {
    widget_->SetEnabled(1);
    widget_->SetRepositionable(1);
  }
}

bool ColorLegend::release() {
  // With two users the first call returns false and the second true. A surplus call would reach
  // -1, so the count goes back to 0 and the next acquire counts as 1.
  if (--uses_ > 0) return false;
  uses_ = 0;
  if (widget_) widget_->SetEnabled(0);
  return true;
}

void ColorLegend::setRange(const double range[2]) {
  range_ = {range[0], range[1]};
  // Before setup the values are kept as given, and setup passes them to the table unrounded.
  if (!table_) return;
  double low = range_[0], high = range_[1];
  bool round = low < high;
  if (low == 0 && high == 0) {
    low = -0.001, high = 0.001;
    round = true;
  }
  if (round) {
    // The step is a hundredth of the power of ten at or below a tenth of the span. For 0.12345 to
    // 7.98765 that tenth is 0.786, its power 0.1 and the step 0.001, which gives 0.123 to 7.988.
    const double step = std::pow(10.0, std::floor(std::log10((high - low) * 0.1)) - 2);
    range_[0] = std::floor(low * (1 / step) + 0.5) * step;
    range_[1] = std::floor(high * (1 / step) + 0.5) * step;
  }
  // VTK's table refuses an inverted range and keeps its own.
  if (range_[0] <= range_[1]) table_->SetTableRange(range_[0], range_[1]);
  table_->Build();
}

void ColorLegend::setNumberOfColors(int n) {
  colors_ = n;
  if (!table_) return;
  table_->SetNumberOfTableValues(n);
  table_->Build();
}

// Codes outside 1 to 4 leave the table's vector mode as it was.
void ColorLegend::setQuantity(int quantity) {
  const int code = FieldInfo::component(quantity);
  if (code == 1) {
    table_->SetVectorModeToMagnitude();
  } else if (code >= 2 && code <= 4) {
    table_->SetVectorModeToComponent();
    table_->SetVectorComponent(FieldInfo::vtkComponent(code));
  }
}

bool ColorLegend::isShown() const { return widget_ && widget_->GetEnabled() != 0; }

bool ColorLegend::isHorizontal() const { return actor_ && actor_->GetOrientation() == VTK_ORIENT_HORIZONTAL; }

void ColorLegend::setRightClickCallback(std::function<void(int)> callback) {
  if (widget_) widget_->setRightClickCallback(std::move(callback));
}

}  // namespace kv::plot3d
