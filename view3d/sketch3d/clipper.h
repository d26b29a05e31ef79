#pragma once
// The clipping plane of the 3D model window: the plane every clipping filter of the plotter
// shares, which half is kept, the plane widget that shows and moves it, and the switching rules
// (every switch of clipping rebuilds the actors once; the widget is styled dimmed while
// clipping). The widget and the actors are reached through two small interfaces, so the rules
// run without a picture.

#include <array>
#include <functional>
#include <memory>

#include <vtkAlgorithm.h>
#include <vtkPlane.h>
#include <vtkSmartPointer.h>


namespace kv::sketch3d {

/// What the clipper asks of its plotter.
class ClipperHost {
public:
  virtual ~ClipperHost() = default;
  /// Rebuilds every actor (inserting clipping filters while the clipper is on).
  virtual void rebuildActors() = 0;
  /// Takes the clipping filters out of every actor.
  virtual void unclipAll() = 0;
  virtual void render() = 0;
};

/// The plane widget as the clipper drives it.
class ClipWidget {
public:
  virtual ~ClipWidget() = default;
  virtual void enable() = 0;
  virtual void disable() = 0;
  virtual void setPlane(vtkPlane* plane, bool render) = 0;
  virtual void readPlane(vtkPlane* plane) const = 0;
  /// Display state of the widget's style: dimmed while clipping, normal otherwise.
  virtual void applyStyle(int state) = 0;
  /// Called when the user ends dragging the widget.
  virtual void onEndInteraction(std::function<void()> handler) = 0;
  virtual void updateCursor() {}
};

class Clipper {
public:
  using WidgetFactory = std::function<std::unique_ptr<ClipWidget>()>;
  /// box: xmin, xmax, ymin, ymax, zmin, zmax of the model.
  Clipper(ClipperHost& host, const std::array<double, 6>& box, WidgetFactory makeWidget, unsigned menuId);
  ~Clipper();
  Clipper(const Clipper&) = delete;
  Clipper& operator=(const Clipper&) = delete;

  /// Switching on the first time clips through the centre of the model box.
  void setOn(bool on);
  bool isOn() const { return on_; }
  bool keepInside() const { return keepInside_; }
  bool widgetShown() const { return widgetShown_; }
  vtkPlane* plane() const { return plane_; }
  bool hasWidget() const { return widget_ != nullptr; }
  unsigned menuId() const { return menuId_; }
  /// Takes a kept plane and its settings and switches clipping on.
  void setPlane(vtkPlane* plane, bool keepInside, bool widgetShown);
  /// Takes another plane (null: ignored) and moves the widget to it.
  void replacePlane(vtkPlane* plane);
  /// 0 x, 1 y, 2 z.
  void setNormalAxis(int axis);
  /// The axis the normal lies along; -1 without a plane or for an oblique normal.
  int normalAxis() const;
  /// Keeps the other half.
  void flipSide();
  void toggleWidget();
  void readPlaneFromWidget();
  void pushPlaneToWidget();
  void updateWidgetCursor();
  /// Clip filters of this plane and side: whole cells kept, or cells cut at the plane.
  vtkSmartPointer<vtkAlgorithm> makeClipFilter(bool wholeCells) const;
  vtkSmartPointer<vtkAlgorithm> makeDataSetClipFilter(bool wholeCells) const;

private:
  void ensurePlaneAndWidget();
  void apply(bool on, bool restyleWidget);

  ClipperHost& host_;
  std::array<double, 6> box_;
  WidgetFactory makeWidget_;
  vtkSmartPointer<vtkPlane> plane_;
  std::unique_ptr<ClipWidget> widget_;
  bool on_ = false;
  bool widgetShown_ = true;
  bool keepInside_ = true;
  unsigned menuId_ = 0;
};

}  // namespace kv::sketch3d
