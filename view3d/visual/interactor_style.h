#pragma once
// The mouse behaviour shared by the 3D views: the left button turns the camera or draws a
// rubber band by the view's mode, the right button draws a selection band, a zoom band or turns
// the camera, the wheel zooms about the pointer, and every click, right click, band and hover
// goes to the view's selector, which knows what the view shows. The status bar shows the model
// coordinates under the pointer. The band is an overlay of the view (a dotted frame), never
// drawn into the window's pixels.

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include <vtkActor2D.h>
#include <vtkCamera.h>
#include <vtkInteractorStyleRubberBand3D.h>
#include <vtkSmartPointer.h>

#include "kit/format/point_stringizer.h"

class vtkPlane;
class vtkProp;
class vtkRenderer;

namespace kv::visual {

class VtkCanvas;

/// Modifier mask handed to selectors.
inline constexpr int kModifierCtrl = 1, kModifierShift = 2, kModifierAlt = 4;

/// What a view shows, for its interactor style: picking, selecting and hovering. The base
/// does nothing and picks (0, 0, 0). Display points are VTK's (y up).
class Selector {
public:
  virtual ~Selector() = default;
  /// A left click (press and release within one pixel) in modes other than 2 and 5.
  virtual void onClick(int x, int y, int modifiers);
  /// A left click in the point modes 2 and 5.
  virtual void onPointClick(int x, int y, int modifiers);
  virtual void onRightClick(int x, int y, int modifiers);
  /// A right drag from (x0, y0) to (x1, y1).
  virtual void onAreaSelect(int x0, int y0, int x1, int y1, int modifiers);
  /// Every move without a drag: the hover highlight follows; the world point there.
  virtual std::array<double, 3> hoverAt(int x, int y);
  /// The world point under a display point, highlights unchanged.
  virtual std::array<double, 3> pick(int x, int y);
  virtual void onLeave();
  virtual void setPickList1(const std::vector<vtkProp*>& props);
  virtual void setPickList2(const std::vector<vtkProp*>& props);
  virtual void setPickList3(const std::vector<vtkProp*>& props);
  /// The canvas of the view that owns the style; null when it has none.
  virtual VtkCanvas* canvas() const { return nullptr; }
};

/// The cursor resource of a camera drag state (1 rotate, 2 pan, 3 spin, 4 dolly, 0 none) in a
/// mode; 0 is the arrow.
unsigned DragCursorId(int cursorState, int mode);

/// The camera's distance from its focal point becomes the focal point's distance from the
/// model centre plus the model diagonal (the camera stays outside the model's box); the
/// clipping range becomes (0, twice the new distance).
void KeepCameraOutside(vtkCamera* camera, const std::array<double, 3>& modelCentre, double modelDiagonal);

/// The view-independent state of a 3D view's interactor style.
class InteractorStyleBase {
public:
  InteractorStyleBase();
  virtual ~InteractorStyleBase();
  void setMode(int mode) { mode_ = mode; }
  int mode() const { return mode_; }
  int cursorState() const { return cursorState_; }
  std::array<int, 2> pressPosition() const { return press_; }
  std::array<int, 2> lastPosition() const { return last_; }
  /// The box of the shown model: its centre and diagonal; coordinates get digits from it.
  void setModelBounds(const std::array<double, 3>& corner1, const std::array<double, 3>& corner2);
  const std::array<double, 3>& modelCentre() const { return centre_; }
  double modelDiagonal() const { return diagonal_; }
  void setCoordinateFormat(const ::CoordinateFormat& format);
  Selector* selector() const { return selector_.get(); }
  void setSelector(std::unique_ptr<Selector> selector) { selector_ = std::move(selector); }
  PointStringizer& coordinateDisplay() { return *coords_; }
  /// Told the cursor resource (DragCursorId) when a camera drag changes the cursor.
  void setCursorSink(std::function<void(unsigned)> sink) { cursorSink_ = std::move(sink); }
  /// Needs a current renderer; see KeepCameraOutside.
  virtual void keepCameraOutsideModel() {}

protected:
  void setCursorState(int state);

  int mode_ = 0;
  int cursorState_ = 0;
  std::array<int, 2> press_{0, 0}, last_{0, 0};
  std::array<double, 3> centre_{0, 0, 0};
  double diagonal_ = 1.0;
  std::unique_ptr<Selector> selector_;
  std::unique_ptr<PointStringizer> coords_;
  std::function<void(unsigned)> cursorSink_;
};

/// The VTK interactor style of the 3D views (mode table: 0 left camera / right band, 1 left
/// band / right camera, 2 and 5 as 0 with point clicks, 3 as 0, 4 zoom bands on both buttons,
/// any other as 1).
class SwitchedInteractorStyle : public InteractorStyleBase, public vtkInteractorStyleRubberBand3D {
public:
  static SwitchedInteractorStyle* New();
  vtkTypeMacro(SwitchedInteractorStyle, vtkInteractorStyleRubberBand3D);

  /// 0 while a band is drawn, else the camera drag's cursor state.
  int cameraDragState() const { return rubberKind_ != 0 ? 0 : cursorState_; }
  /// 0 the camera is driven, 1 a selection band, 2 a zoom band.
  int rubberKind() const { return rubberKind_; }
  /// The band's corners while one is drawn (display points).
  bool bandShown() const;
  std::array<int, 4> bandCorners() const { return {StartPosition[0], StartPosition[1], EndPosition[0], EndPosition[1]}; }
  int modifierMask();
  void keepCameraOutsideModel() override;

  virtual void startCameraInteraction();
  virtual void zoomAtPointer(double factor);
  virtual void click();
  virtual void rightClick();

  void OnMouseMove() override;
  void OnLeftButtonDown() override;
  void OnLeftButtonUp() override;
  void OnRightButtonDown() override;
  void OnRightButtonUp() override;
  void OnMouseWheelForward() override;
  void OnMouseWheelBackward() override;
  void OnLeave() override;
  void Rotate() override;
  void Spin() override;
  void Pan() override;
  void Dolly() override;
  void EndRotate() override;
  void EndPan() override;
  void EndSpin() override;
  void EndDolly() override;

protected:
  SwitchedInteractorStyle();
  ~SwitchedInteractorStyle() override;

private:
  void startBand();
  void moveBand();
  void endBand();
  void zoomToBand();
  void cameraDrag(int state);
  vtkRenderer* renderer();
  int rubberKind_ = 0;
  std::array<double, 3> pressWorld_{0, 0, 0};
  vtkSmartPointer<vtkActor2D> band_;
  vtkRenderer* bandRenderer_ = nullptr;
};

/// A camera with the seven standard views of a model's box (xmin, ymin, zmin, xmax, ymax,
/// zmax): 0 isometric from (-x, -y, +z), 1 front, 2 right, 3 top, 4 back, 5 left, 6 bottom.
class CameraViews {
public:
  explicit CameraViews(const std::array<double, 6>& box);
  /// Parallel projection looking along the plane's normal at its origin.
  CameraViews(const std::array<double, 6>& box, vtkPlane* plane);
  void setView(int kind);
  vtkCamera* camera() const { return camera_; }
  /// Resets the renderer's camera; with a plane the focal point is projected onto it.
  static void alignFocalPointToPlane(vtkRenderer* renderer, vtkPlane* plane);

private:
  std::array<double, 6> box_;
  vtkSmartPointer<vtkCamera> camera_;
};

}  // namespace kv::visual
