#pragma once
// The plane a user places in a 3D scene to cut or clip it: VTK's implicit plane widget placed
// around a box, styled from the presentation styles, switched on and off, copied to and from a
// vtkPlane, with a context menu on the right button; and the clip filters its users splice in.

#include <array>
#include <functional>
#include <memory>
#include <string>

#include <vtkAlgorithm.h>
#include <vtkImplicitPlaneWidget2.h>
#include <vtkSmartPointer.h>

#include "model/sketch/style_settings.h"

class vtkAlgorithm;
class vtkCommand;
class vtkImplicitFunction;
class vtkPlane;
class vtkRenderWindowInteractor;

namespace kv::visual {

class PlaneWidget;

class vtkImplicitPlaneWidget2withContextMenu : public vtkImplicitPlaneWidget2 {
public:
  static vtkImplicitPlaneWidget2withContextMenu* New();
  vtkTypeMacro(vtkImplicitPlaneWidget2withContextMenu, vtkImplicitPlaneWidget2);
  void setOwner(PlaneWidget* owner) { owner_ = owner; }
  PlaneWidget* owner() const { return owner_; }
  /// The right button's handlers (bound in place of the base widget's scaling).
  static void RightPress(vtkAbstractWidget* widget);
  static void RightRelease(vtkAbstractWidget* widget);

protected:
  vtkImplicitPlaneWidget2withContextMenu();
  ~vtkImplicitPlaneWidget2withContextMenu() override = default;

private:
  PlaneWidget* owner_ = nullptr;
};

class PlaneWidget {
public:
  /// box: xmin, xmax, ymin, ymax, zmin, zmax; render: renders the owner's window.
  PlaneWidget(const std::array<double, 6>& box, vtkRenderWindowInteractor* interactor, std::function<void()> render,
              const std::string& styleName, const StyleSettings& settings);
  ~PlaneWidget();
  void applyStyle(int state, const std::string& styleName, const StyleSettings& settings);
  void enable();
  void disable();
  bool isEnabled() const { return enabled_; }
  void toggle();
  void setMenuId(unsigned id) { menuId_ = id; }
  unsigned menuId() const { return menuId_; }
  /// Shows the context menu at a display point (y from the bottom); the owner decides how.
  std::function<void(unsigned menuId, int x, int y)> showMenu;
  void addEndInteractionObserver(vtkCommand* command);
  void removeObserver(vtkCommand* command);
  void setPlane(vtkPlane* plane, bool render);
  void readPlane(vtkPlane* plane) const;
  /// Asked before the widget takes a press at a display point (y from the bottom) on one of its
  /// parts, with the world point of that part: true leaves the press to the view (the view's
  /// own scene lies in front there). Unset, the widget takes every press on its parts.
  void setPressBlocker(std::function<bool(int x, int y, const double* at)> blocker);
  vtkImplicitPlaneWidget2withContextMenu* widget() const { return widget_; }
  void renderNow() const {
    if (render_) render_();
  }

private:
  vtkSmartPointer<vtkImplicitPlaneWidget2withContextMenu> widget_;
  std::function<void()> render_;
  unsigned menuId_ = 0;
  bool enabled_ = false;
};

/// A plane through the centre of a box (normal VTK's default).
vtkSmartPointer<vtkPlane> makeCentredPlane(const std::array<double, 6>& box);
/// extract: vtkExtractGeometry (extract-inside = inside); else vtkClipDataSet (inside-out = inside,
/// clipped output generated).
vtkSmartPointer<vtkAlgorithm> makeDataSetClipFilter(bool extract, vtkImplicitFunction* function, bool inside);
/// The same for polygonal data: vtkExtractPolyDataGeometry or vtkClipPolyData.
vtkSmartPointer<vtkAlgorithm> makePolyDataClipFilter(bool extract, vtkImplicitFunction* function, bool inside);

}  // namespace kv::visual
