#pragma once
// The 3D results view: the solved model on a VTK canvas with its plotting context, its
// presentations and the probe and integral panes' controllers; the interaction mode (0 and 1
// select, 2 probe, 3 integrals, 4 while the zoom box is on) decides what a click does. Views
// of a path (the XY plot, the table) observe its changes.

#include "plot3d/context/plot_context.h"

#include <functional>
#include <memory>
#include <vector>

#include <vtkCellPicker.h>
#include <vtkPlanes.h>
#include <vtkInteractorStyleTrackballCamera.h>
#include <vtkRenderer.h>

#include "model/document/model_events.h"
#include "platform/doc/view.h"
#include "plot3d/gui/panes.h"
#include "plot3d/gui/presentation_manager.h"
#include "view3d/visual/vtk_canvas.h"
#include "view3d/visual/vtk_view.h"

namespace kv::plot3d {

class Frame3D;
class CView3D;

/// The solved 3D problem a results window shows.
struct Results3D {
  std::shared_ptr<geom3d::Model> model;
  std::shared_ptr<solver::Solution> solution;
  std::shared_ptr<solver::DataSupplier3D> data;
  int problemKind = 0;
  int lengthUnit = 0;
  std::string title;
};

/// What happened in a view that the path views follow: 0 a contour is dragged, 1 the data,
/// selection or contour changed, 2 the plane moved.
struct WhatHappened {
  int code = 1;
};

namespace cmd3d {
inline constexpr unsigned kModeSelect = 33020, kModeSelect2 = 33021, kModeProbe = 33022, kModeIntegral = 33023;
inline constexpr unsigned kZoomBox = 32835, kZoomOut = 32836, kFit = 32837, kZoomIn = 32839;
inline constexpr unsigned kViewFirst = 33010, kViewLast = 33016;
inline constexpr unsigned kToggleFirst = 35860, kToggleLast = 35868, kTogglePanes = 34003;
inline constexpr unsigned kXYPlot = 35869, kTable = 35870;
inline constexpr unsigned kSelectAll = 32805, kDeselectAll = 32806;
inline constexpr unsigned kShowOnlySelected = 33000, kHideAll = 33031, kHideSelected = 33032, kRevealBehind = 35624,
                          kShowAll = 35625;
inline constexpr unsigned kColorMapFirst = 33040, kColorMapLast = 33049;
inline constexpr unsigned kRescaleFirst = 33065, kRescaleLast = 33067;
inline constexpr unsigned kPlaneWidget = 33055, kPlaneSide = 33056, kPlaneAcrossX = 33057, kPlaneAcrossZ = 33059;
inline constexpr unsigned kPlaneView = 35890, kReloadStyles = 35617;
/// The picture (JPEG, PNG, BMP) and the scene (VRML, X3D) of the window to a file.
inline constexpr unsigned kExportPicture = 32711, kExportScene = 30041;
/// The context menus: of the view (a right click on the model) and of a colour legend.
inline constexpr unsigned kViewMenu = 1102, kLegendMenu = 1361;
}  // namespace cmd3d

/// Left clicks within a pixel of the press: picks in the select and integral modes, probes
/// in the probe mode; everything else turns the camera.
class PlotInteractorStyle : public vtkInteractorStyleTrackballCamera {
public:
  static PlotInteractorStyle* New();
  vtkTypeMacro(PlotInteractorStyle, vtkInteractorStyleTrackballCamera);
  void setView(CView3D* view) { view_ = view; }
  void setMode(int mode) { mode_ = mode; }
  int mode() const { return mode_; }
  void OnLeftButtonDown() override;
  void OnLeftButtonUp() override;
  /// The right button selects: a click picks (keeping a selected entity), a drag selects by area.
  void OnRightButtonDown() override;
  void OnRightButtonUp() override;
  void OnMouseMove() override;
  void OnLeave() override;

private:
  CView3D* view_ = nullptr;
  int mode_ = 0;
  int at_[2] = {0, 0};
  int rightAt_[2] = {0, 0};
  bool down_ = false, rightDown_ = false;
};

/// Whether every point of the entity's data set lies inside the frustum (true for an entity
/// without one of dimension 1 to 3).
bool entityInsideFrustum(const VtkEntity& entity, vtkPlanes* frustum);

class CView3D : public visual::CViewVTK, public kv::doc::View, public PresentationHost, public PresentationCanvas {
public:
  explicit CView3D(QWidget* parent = nullptr);
  ~CView3D() override;

  // -- as the view of the problem document's 3D results window --
  /// The problem's held solution on the model it holds, with the problem's label data.
  void OnInitialUpdate() override;
  /// The hint of a newly opened window with this view's frame builds the pictures.
  void OnUpdate(kv::doc::View* sender, long hint, const kv::doc::HintObject& object) override;
  kv::doc::Frame* GetParentFrame() const override;
  void InvalidateView() override {
    if (canvas_) canvas_->render();
  }
  void TakeFocus() override { setFocus(); }

  /// Context, presentations and controllers; the geometry is shown.
  void initialUpdate(const Results3D& results);
  /// The pictures of the solution: the region grids and the colour map of the potential.
  void resultsLoaded();

  bool runCommand(unsigned id);
  /// Whether the plane results window of the cut plane is open.
  bool isPlaneViewOpen() const;
  /// Enabled and checked.
  std::pair<bool, bool> commandState(unsigned id) const;
  int mode() const { return mode_; }
  int effectiveMode() const { return zoomBox_ ? 4 : mode_; }
  /// 33020 to 33023 for modes 0 to 3.
  unsigned modeCommand() const { return mode_ >= 0 && mode_ <= 3 ? cmd3d::kModeSelect + static_cast<unsigned>(mode_) : 0u; }
  void applyInteractionMode();
  /// The cursor of the effective mode and the camera's motion (style state).
  Qt::CursorShape cursorShape(int styleState) const;

  /// A click at a canvas position (pixels, y up) as the style reports it.
  void clickAt(int x, int y, bool ctrl);
  void probeClickAt(int x, int y);
  /// A right click: the entity is picked unless it or its region is selected already.
  void contextClickAt(int x, int y, bool ctrl);
  /// The rubber band from start to end: to the right what lies wholly inside, to the left
  /// what it touches; the regions of picked faces join; one name of the highest dimension
  /// goes to the model tree.
  void areaSelect(int x0, int y0, int x1, int y1, bool ctrl);
  /// Hovering: the entity under the cursor is highlighted; null leaves the last one.
  void hoverAt(int x, int y);
  void leave();
  VtkEntity* hovered() const { return hovered_; }
  /// The context menu last shown (0 none).
  unsigned lastContextMenu() const { return lastMenu_; }

  /// Model tree commands on a label: 33104 hide its regions, 33105 show only them, 33106 show them.
  void treeCommand(const std::string& name, unsigned command);
  /// The model tree selected a label (type 0 region, 1 face, 2 edge); ignored while disabled.
  void treeSelection(const std::string& name, int labelType);
  void setTreeSelectionEnabled(bool on) { treeSelectionEnabled_ = on; }

  PlotContext* context() const { return context_.get(); }
  PresentationManagerVTK* manager() const { return manager_.get(); }
  ProbePaneController& probeController() { return probe_; }
  IntegralPaneController& integralController() { return integral_; }
  visual::VtkCanvas* canvas() const { return canvas_.get(); }
  const Results3D& results() const { return results_; }
  void setFrame(Frame3D* frame) { frame_ = frame; }
  Frame3D* frame() const { return frame_; }

  /// Observers of the view's changes; a token to remove one.
  int addObserver(std::function<void(const WhatHappened&)> observer);
  void removeObserver(int token);
  void setCameraView(unsigned id);

  // -- PresentationHost --
  void notifyChanged() override;
  /// Tells the observers what happened (a plane view's contour is this view's path).
  void notifyObservers(const WhatHappened& what);
  void notifyLabelSelected(int dimension, const std::string& name) override;
  void probeAt(const Point3& point, vtkDataSet* dataSet, vtkIdType cellId) override;
  void refreshIntegralPane() override;
  void refreshPresentationsPane(bool keepExpansion) override;
  void showMessage(unsigned stringId) override;
  int lengthUnit() const override { return results_.lengthUnit; }
  void showPresentationsPane() override;
  void showPlaneMenu(unsigned menuId, int x, int y) override { showContextMenu(menuId, x, y); }

  /// The labelled entity last selected in the view (dimension, name), as the model tree gets it.
  std::function<void(int, const std::string&)> labelSelected;

  // -- PresentationCanvas --
  void addProp(vtkProp* prop) override { canvas_->addProp(prop); }
  void removeProp(vtkProp* prop) override { canvas_->removeProp(prop); }
  void render() override { canvas_->render(); }
  const visual::StyleSettings& styleSettings() const override { return canvas_->styleSettings(); }
  visual::VtkCanvas* vtkCanvas() override { return canvas_.get(); }

protected:
  /// Menu and tool bar commands of the desktop reach runCommand; their states commandState.
  const kv::doc::CommandMap& GetCommandMap() const override;

private:
  bool onCommandId(kv::doc::CommandId id);
  void onUpdateCommand(kv::doc::CmdUI* ui);
  void showContextMenu(unsigned menuId, int x, int y);
  /// After a change of what regions are shown: the pictures and the panes follow.
  void visibilityChanged();
  vtkActor* pickActor(int x, int y, double position[3], vtkIdType* cell, vtkDataSet** dataSet);

  Results3D results_;
  std::unique_ptr<visual::VtkCanvas> canvas_;
  std::unique_ptr<PlotContext> context_;
  std::unique_ptr<PresentationManagerVTK> manager_;
  ProbePaneController probe_;
  IntegralPaneController integral_;
  vtkSmartPointer<PlotInteractorStyle> style_;
  vtkSmartPointer<vtkCellPicker> picker_;
  std::vector<std::pair<int, std::function<void(const WhatHappened&)>>> observers_;
  int nextToken_ = 1;
  int mode_ = 0;
  bool zoomBox_ = false;
  Frame3D* frame_ = nullptr;
  /// The problem tree's label selections (kind 1) while the view shows a problem document.
  ModelSpace::TypedLabelObserver treeSelectionObserver_;
  Observable<const ModelSpace::TypedLabelEvent&>* treeSelectionSource_ = nullptr;
  /// The problem tree's commands on a region label (33104-33106).
  ModelSpace::CommandLabelEventObserver treeCommandObserver_;
  Observable<const ModelSpace::TreeCommandEvent&>* treeCommandSource_ = nullptr;
  std::weak_ptr<const void> treeSelectionSourceAlive_;  ///< the problem document's
  VtkEntity* hovered_ = nullptr;
  bool treeSelectionEnabled_ = true;
  unsigned lastMenu_ = 0;
  vtkSmartPointer<vtkCommand> cursorFollower_;
};

}  // namespace kv::plot3d
