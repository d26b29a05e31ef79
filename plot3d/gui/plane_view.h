#pragma once
// The plane results view: the section of the 3D field in the plane of a presentation with a
// plane (the cut plane), drawn as the layers of its manager, with the contour drawn on it that
// the XY plot and the table sample, and the probe pane. It follows the plane when it moves.
// Its frame holds the layers and probe panes; the focused pane sets the view's mode.

#include <functional>
#include <memory>
#include <vector>

// The model headers (TBB) before Qt's keyword macros.
#include "plot3d/gui/view3d.h"

#include <QDockWidget>
#include <QPointer>
#include <QToolBar>

#include <vtkCellPicker.h>
#include <vtkPlane.h>

#include "platform/doc/view.h"
#include "plot3d/gui/contour_editor.h"
#include "plot3d/gui/panes.h"
#include "plot3d/gui/plane_holder.h"
#include "plot3d/gui/plane_layers.h"
#include "plot3d/gui/view3d.h"
#include "ui/gui/float/float_view.h"
#include "view3d/visual/interactor_style.h"
#include "view3d/visual/vtk_canvas.h"
#include "view3d/visual/vtk_view.h"

namespace kv::plot3d {

class CView2D;
class Frame2D;

namespace cmd2d {
inline constexpr unsigned kLayerFirst = 35881, kLayerLast = 35886;
inline constexpr unsigned kReloadStyles = 35617, kPlaneView = 35890;
inline constexpr unsigned kStatus = 35631;
/// The plane view's context menu, and that of its legends.
inline constexpr unsigned kMenu = 1274, kLegendMenu = 1362;
}  // namespace cmd2d

/// What the plane view's style asks of the view: a click selects the section's region under
/// the pointer, a point click probes there, a right click opens the view's menu; no area
/// selection and no hover highlight (hovering reports the plane point under the pointer).
class PlaneSelector : public visual::Selector {
public:
  explicit PlaneSelector(CView2D& view) : view_(view) {}
  void onClick(int x, int y, int modifiers) override;
  /// The probe.
  void onPointClick(int x, int y, int modifiers) override;
  void onRightClick(int x, int y, int modifiers) override;
  std::array<double, 3> hoverAt(int x, int y) override { return pick(x, y); }
  std::array<double, 3> pick(int x, int y) override;
  visual::VtkCanvas* canvas() const override;

private:
  CView2D& view_;
};

/// The 3D views' style with left drags that pan (Shift and Ctrl together dolly) and never
/// turn the camera; a click probes in the probe mode (2) and selects in every other one.
class PlaneInteractorStyle : public visual::SwitchedInteractorStyle {
public:
  static PlaneInteractorStyle* New();
  vtkTypeMacro(PlaneInteractorStyle, visual::SwitchedInteractorStyle);
  /// A PlaneSelector for the view becomes the style's, with the model's box.
  void installSelector(CView2D& view);
  void startCameraInteraction() override;
  void click() override;

protected:
  PlaneInteractorStyle() = default;
  ~PlaneInteractorStyle() override = default;
};

class CView2D : public visual::CViewVTK, public kv::doc::View, public PresentationCanvas {
public:
  explicit CView2D(QWidget* parent = nullptr);
  ~CView2D() override;

  /// The presentation whose plane the view shows, before the initial update.
  void setPlanePresentation(PlaneHolder* holder, PresentationManagerVTK* presentations, int kind = kCutplane);
  void OnInitialUpdate() override { initialUpdate(); }
  void OnUpdate(kv::doc::View* sender, long hint, const kv::doc::HintObject& object) override;
  kv::doc::Frame* GetParentFrame() const override;
  void InvalidateView() override {
    if (canvas_) canvas_->render();
  }
  void TakeFocus() override { setFocus(); }

  /// The canvas, the layers of the plane (geometry, colour map and equipotential lines shown),
  /// the view fitted to the plane, the panes' controllers and the contour editor attached.
  void initialUpdate();
  /// The plane moved: layers rebuilt, panes refreshed, fitted, the contour placed on the new
  /// plane; observers get code 2.
  void updateFromPlane();
  /// Code 0 the contour changes, 1 an edit ended or the data changed, 2 the plane moved.
  void notifyChanged(int code);
  int addObserver(std::function<void(const WhatHappened&)> observer);
  void removeObserver(int token);

  bool runCommand(unsigned id);
  /// Enabled and checked.
  std::pair<bool, bool> commandState(unsigned id) const;
  int mode() const { return mode_; }
  int effectiveMode() const { return zoomBox_ ? 4 : mode_; }
  void applyInteractionMode();
  /// The camera looks at the plane along its normal, the whole model in sight.
  void fitToPlane();

  /// A click at a canvas point (pixels, y up): the region of the section under it is selected.
  void clickAt(int x, int y, bool ctrl);
  void probeClickAt(int x, int y);
  void contextClickAt(int x, int y, bool ctrl);
  unsigned lastContextMenu() const { return lastMenu_; }
  /// The cursor for the view's state at a canvas point.
  Qt::CursorShape cursorShape(int x, int y, int styleState) const;

  PlaneHolder* planePresentation() const { return holder_; }
  PresentationManagerVTK* presentations() const { return presentations_; }
  Manager2D* layers() const { return layers_.get(); }
  ContourEditor* contourEditor() const { return editor_.get(); }
  /// The contour as the path of the XY plot and the table (empty while the view is gone).
  std::shared_ptr<ContourSource> path() const { return path_; }
  ProbePaneController& probeController() { return probe_; }
  IntegralPaneController2d& integralController() { return integral_; }
  /// The 3D view of the plane's presentation.
  CView3D* view3D() const;
  visual::VtkCanvas* canvas() const { return canvas_.get(); }
  vtkPlane* plane() const { return plane_; }
  void setFrame(Frame2D* frame) { frame_ = frame; }
  Frame2D* frame() const { return frame_; }

  // -- PresentationCanvas --
  void addProp(vtkProp* prop) override { canvas_->addProp(prop); }
  void removeProp(vtkProp* prop) override { canvas_->removeProp(prop); }
  void render() override {
    if (canvas_) canvas_->render();
  }
  const visual::StyleSettings& styleSettings() const override { return canvas_->styleSettings(); }
  visual::VtkCanvas* vtkCanvas() override { return canvas_.get(); }

protected:
  const kv::doc::CommandMap& GetCommandMap() const override;

private:
  friend class PlaneSelector;
  bool onCommandId(kv::doc::CommandId id);
  void onUpdateCommand(kv::doc::CmdUI* ui);
  void planeGone();
  void refreshPanes();
  vtkActor* pickActor(int x, int y, double position[3], vtkIdType* cell, vtkDataSet** dataSet);

  PlaneHolder* holder_ = nullptr;
  PresentationManagerVTK* presentations_ = nullptr;
  int kind_ = kCutplane;
  int holderToken_ = 0;
  std::unique_ptr<visual::VtkCanvas> canvas_;
  vtkSmartPointer<vtkPlane> plane_;
  ProbePaneController probe_;
  IntegralPaneController2d integral_;
  std::unique_ptr<Manager2D> layers_;
  vtkSmartPointer<PlaneInteractorStyle> style_;
  vtkSmartPointer<vtkCellPicker> picker_;
  int mode_ = 0;
  bool zoomBox_ = false;
  std::unique_ptr<ContourEditor> editor_;
  std::shared_ptr<ContourSource> path_;
  std::vector<std::pair<int, std::function<void(const WhatHappened&)>>> observers_;
  int nextToken_ = 1;
  Frame2D* frame_ = nullptr;
  unsigned lastMenu_ = 0;
  vtkSmartPointer<vtkCommand> cursorFollower_;
};

/// The plane results frame: the view with its tool bar and the layers, probe and integral panes tabbed
/// in one dock.
class Frame2D : public ui::CFloatFrame, public ITrackable {
public:
  Frame2D();
  ~Frame2D() override;
  bool Create(const kv::doc::CreateContext& context) override;
  void setView(CView2D* view);
  CView2D* view() const { return view_.data(); }
  /// 0 layers, 1 probe, 2 integrals.
  CTrackablePropertiesPane* pane(int i) const { return panes_.at(static_cast<std::size_t>(i)); }
  QDockWidget* dock(int i) const { return docks_.at(static_cast<std::size_t>(i)); }
  kv::gui::ToolBarEx* toolBar() const { return bar_; }
  /// After the add-in host changed its buttons: the bar's add-in buttons afresh.
  void resetToolBars();
  /// The buttons' states from the view's commands.
  void OnIdleUpdateCmdUI() override;
  /// Null lets go of them.
  void setControllers(Manager2D* layers, ProbePaneController* probe, IntegralPaneController2d* integral);
  void showPane(int i);
  bool arePanesVisible() const;
  void showPanes(bool show);
  void refreshPanes();
  void paneActivated(CTrackablePropertiesPane* pane) override;

private:
  QPointer<CView2D> view_;
  kv::gui::ToolBarEx* bar_ = nullptr;
  std::array<CTrackablePropertiesPane*, 3> panes_{};
  std::array<QDockWidget*, 3> docks_{};
  CTrackablePropertiesPane* lastActivated_ = nullptr;
};

/// The plane results frame of a presentation's plane: the problem's template makes it when the
/// 3D results are a desktop window of a problem, else it is a window of its own. Shown, its
/// view initially updated.
Frame2D* OpenFrame2D(PlaneHolder& holder, PresentationManagerVTK& presentations, int kind = kCutplane);
/// The open plane results frame of the plane (null when none).
Frame2D* FindFrame2D(const PlaneHolder* holder);
void CloseFrame2D(const PlaneHolder* holder);

}  // namespace kv::plot3d
