#pragma once
// The movable, resizable frame of a legend's scalar bar on its canvas: a right click on the
// bar tells the legend's owner which legend it was and opens the legend's context menu; a
// right button pressed elsewhere is left to the view.

#include <functional>

#include <vtkScalarBarRepresentation.h>
#include <vtkScalarBarWidget.h>

namespace kv::visual {
class VtkCanvas;
}

namespace kv::plot3d {

/// A scalar bar representation that keeps its border settings when it is given a bar.
class LegendRepresentation : public vtkScalarBarRepresentation {
public:
  static LegendRepresentation* New();
  vtkTypeMacro(LegendRepresentation, vtkScalarBarRepresentation);
  /// The new bar takes the old one's orientation; the border settings stay.
  void SetScalarBarActor(vtkScalarBarActor* actor) override;

protected:
  LegendRepresentation() = default;
  ~LegendRepresentation() override = default;
};

class LegendWidget : public vtkScalarBarWidget {
public:
  static LegendWidget* New();
  vtkTypeMacro(LegendWidget, vtkScalarBarWidget);

  void setIndex(int index) { index_ = index; }
  int index() const { return index_; }
  void setCanvas(visual::VtkCanvas* canvas) { canvas_ = canvas; }
  void setMenuId(int id) { menuId_ = id; }
  int menuId() const { return menuId_; }
  /// Called with the legend's index on a right click, before the menu shows.
  void setRightClickCallback(std::function<void(int)> callback) { callback_ = std::move(callback); }
  /// A LegendRepresentation when there is none.
  void CreateDefaultRepresentation() override;
  /// The context menu at a viewport point (pixels, y up) of the canvas.
  void showContextMenu(int x, int y);

protected:
  LegendWidget();
  ~LegendWidget() override;

private:
  static void onRightPress(vtkAbstractWidget* widget);
  static void onRightRelease(vtkAbstractWidget* widget);
  /// Whether the event position lies on the bar (the representation's state there).
  bool eventInside(double position[2]);

  int index_ = -1;
  visual::VtkCanvas* canvas_ = nullptr;
  int menuId_ = -1;
  std::function<void(int)> callback_;
  bool pressed_ = false;
};

}  // namespace kv::plot3d
