#pragma once
// The mouse and keys of the 2D model window: hovering, selecting by click or frame, panning,
// zooming, drawing straight and arc edges and nodes, dragging the selection, scrolling at the
// window border. The rubber edge, the diamond markers of snapped points and the dotted frame
// are overlay actors of the top layers, drawn with the window's renders.

#include <memory>

#include <vtkInteractorStyleRubberBand2D.h>
#include <vtkSmartPointer.h>

#include "model/sketch/sketch_rules.h"

class vtkActor;
class vtkActor2D;
class QTimer;

namespace kv::sketch2d {

class View2d;

/// The rubber edge while drawing and the markers of the snapped start and current points.
class DrawTracker {
public:
  explicit DrawTracker(View2d& view);
  ~DrawTracker();
  void start(Pt p, double angleDegrees);
  void moveTo(Pt p);
  void stop();
  /// The current point becomes the snapped p; true when the marker moved.
  bool updateCursor(Pt p);
  void hideMarkers();
  void redrawMarkers();
  Pt currentPoint() const { return current_; }
  Pt startPoint() const { return start_; }
  void setShift(bool on) { shift_ = on; }
  bool shift() const { return shift_; }
  bool drawing() const { return drawing_; }
  bool currentMarkerShown() const { return currentShown_; }

private:
  void UpdateEdge();
  View2d& view_;
  vtkSmartPointer<vtkActor> edge_;
  vtkSmartPointer<vtkActor2D> startMarker_, currentMarker_;
  bool shift_ = false, drawing_ = false;
  double angle_ = 0, factor_ = 0;
  Pt start_, current_;
  bool startShown_ = false, currentShown_ = false;
};

/// The dotted rectangle of frame selection and zoom frames.
class FrameTracker {
public:
  explicit FrameTracker(View2d& view);
  ~FrameTracker();
  void start(Pt p);
  void moveTo(Pt p);
  void redraw();
  void clear();
  bool shown() const { return shown_; }

private:
  View2d& view_;
  vtkSmartPointer<vtkActor2D> frame_;
  Pt first_, second_;
  bool shown_ = false;
};

class SwitchedInteractorStyle2d : public vtkInteractorStyleRubberBand2D {
public:
  static SwitchedInteractorStyle2d* New();
  vtkTypeMacro(SwitchedInteractorStyle2d, vtkInteractorStyleRubberBand2D);

  void setView(View2d* view);
  /// Lets go of the view before it goes (the interactor may keep the style a little longer).
  void detach();
  void modeChanged();
  void redrawOverlays();
  void doubleClick();
  int keyFlags() const;
  bool borderScroll(int x, int y);
  int gesture() const { return state_; }
  Pt pressPoint() const { return press_; }
  Pt releasePoint() const { return release_; }
  Pt mousePoint() const { return mouse_; }
  DrawTracker& drawTracker() { return *draw_; }
  FrameTracker& frameTracker() { return *frame_; }
  /// The gesture that Alt starts on a selected object: the selection follows the cursor.
  bool dragging() const { return state_ == kDraggingSelection; }

  void OnMouseMove() override;
  void OnLeftButtonDown() override;
  void OnLeftButtonUp() override;
  void OnRightButtonDown() override;
  void OnRightButtonUp() override;
  void OnMiddleButtonDown() override {}
  void OnMiddleButtonUp() override {}
  void OnMouseWheelForward() override;
  void OnMouseWheelBackward() override;
  void OnKeyDown() override;
  void OnKeyUp() override;
  void OnKeyPress() override {}
  void OnKeyRelease() override {}
  void OnChar() override {}
  void OnLeave() override;
  void OnEnter() override {}
  void OnTimer() override;
  /// One tick of the border-scrolling timer while a gesture runs.
  void tick();

protected:
  SwitchedInteractorStyle2d();
  ~SwitchedInteractorStyle2d() override;

private:
  static constexpr int kDraggingSelection = 6;
  void Press(Button button);
  void Release(Button button);
  void Cancel();
  bool DragTest();
  void Finish();
  Pt EventWorld() const;
  void MoveHandling();
  View2d* view_ = nullptr;
  int state_ = kIdle;
  Pt press_, release_, mouse_;
  int lastButton_ = 0;
  bool moved_ = false;
  int lastX_ = 0, lastY_ = 0;
  std::unique_ptr<DrawTracker> draw_;
  std::unique_ptr<FrameTracker> frame_;
  QTimer* timer_ = nullptr;
};

}  // namespace kv::sketch2d
