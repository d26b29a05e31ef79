#pragma once
// The colour legend of one field quantity: the quantity's lookup table, shared by every picture
// that colours by the quantity, its value range and number of colours, and the scalar bar on
// the canvas in a movable widget. A legend is on the screen while some shown picture uses it
// (a use count), in one of two places: 0 upright at the right edge, 1 lying along the bottom.

#include <array>
#include <functional>
#include <string>

#include <vtkLookupTable.h>
#include <vtkScalarBarActor.h>
#include <vtkSmartPointer.h>

#include "model/sketch/style_settings.h"
#include "plot3d/gui/legend_widget.h"

namespace kv::visual {
class VtkCanvas;
}

class vtkTextProperty;

namespace kv::plot3d {

/// The TrueType file of the installed face that stands for a legend font name ("Arial",
/// "Courier", "Times"), regular or bold; empty when that face is not installed.
std::string fontFilePath(const std::string& name, bool bold);
/// A legend font by number (0 Arial, 1 Courier, 2 Times, 4 File, else Unknown) on a text
/// property of the given boldness: its file when one is installed (it covers the characters of
/// the captions), else VTK's own font of that name.
void applyLegendFont(int family, vtkTextProperty* property);

/// The context menus of the legends of the 3D results view and of the plane results view.
inline constexpr int kLegendMenu3D = 1361, kLegendMenuPlane = 1362;

class ColorLegend {
public:
  /// The colours from the style's "HueMin" ... "ValueMax" and "Ramp" (StyleError when one is
  /// missing); no table or bar yet.
  ColorLegend(int index, const visual::Style& style);
  ~ColorLegend();
  ColorLegend(const ColorLegend&) = delete;
  ColorLegend& operator=(const ColorLegend&) = delete;

  /// The table, the bar titled caption and its widget on the canvas, whose right click opens
  /// the context menu menuId; hidden.
  void setup(visual::VtkCanvas& canvas, const std::string& caption, int menuId);
  /// One more user: shown at the place.
  void acquire(int place);
  /// One user less; true when that hid the legend (also for a legend nobody used).
  bool release();
  void placeAt(bool horizontal);
  /// Stores the range; with a table, rounds a proper range to three digits of its span ((0, 0)
  /// taken as (-0.001, 0.001)) and gives it to the table; an empty or inverted one unchanged.
  void setRange(const double range[2]);
  const double* range() const { return range_.data(); }
  vtkLookupTable* lookupTable() const { return table_; }
  bool hasNoTable() const { return table_ == nullptr; }
  int numberOfColors() const { return colors_; }
  void setNumberOfColors(int n);
  /// Called with the legend's index on a right click on the bar, before its menu shows (set
  /// after setup).
  void setRightClickCallback(std::function<void(int)> callback);
  /// The table reads a magnitude or one component of a vector quantity (needs the table).
  void setQuantity(int quantity);
  int index() const { return index_; }
  int useCount() const { return uses_; }
  bool isShown() const;
  bool isHorizontal() const;
  vtkScalarBarActor* actor() const { return actor_; }
  LegendWidget* widget() const { return widget_; }

private:
  void buildActor(int place);

  std::array<double, 2> range_{0, 0};
  std::array<double, 2> hue_{}, saturation_{}, value_{};
  int ramp_ = 0;
  int colors_ = 256;
  int uses_ = 0;
  vtkSmartPointer<vtkLookupTable> table_;
  vtkSmartPointer<vtkScalarBarActor> actor_;
  vtkSmartPointer<LegendWidget> widget_;
  visual::VtkCanvas* canvas_ = nullptr;
  std::string caption_;
  int index_;
};

}  // namespace kv::plot3d
