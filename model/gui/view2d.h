#pragma once
// The 2D model window: the view of a 2D model document in which the user draws nodes and
// edges, selects, moves, copies and deletes, meshes and sees the mesh. It joins the canvas,
// the sketch model, the grid, the interactor style and the clipboard; it follows the
// document through its update hints and changes it only through the document's undoable
// operations.

#include <memory>
#include <string>

#include <QString>
#include <vtkImageData.h>
#include <vtkSmartPointer.h>
#include <vtkTexture.h>

#include "model/document/model_doc.h"
#include "model/gui/sketch_canvas.h"
#include "model/gui/sketch_grid.h"
#include "model/gui/sketch_model.h"
#include "model/gui/sketch_style.h"
#include "platform/doc/view.h"
#include "view3d/visual/vtk_view.h"

class PointStringizer;

namespace kv::sketch2d {

class SwitchedInteractorStyle2d;
class TransferHandler;

/// Command numbers of the window.
namespace cmd {
inline constexpr unsigned kToggleDrawMode = 32800, kSelectMode = 32801, kDrawMode = 32802;
inline constexpr unsigned kSelectAll = 32805, kDeselectAll = 32806, kCopyAlt = 32803;
inline constexpr unsigned kNodesDialog = 32809, kGridDialog = 32829;
inline constexpr unsigned kCopyDialog = 32810, kMoveDialog = 32807;
inline constexpr unsigned kExportModel = 30018, kImportDxf = 30019, kProperties = 33102;
inline constexpr unsigned kMeshFirst = 32811, kMeshLast = 32816, kRemoveMeshFirst = 32817, kRemoveMeshLast = 32820;
inline constexpr unsigned kArcAngle = 32821;
inline constexpr unsigned kLayerInterior = 32831, kLayerBoundary = 32832, kLayerBreaking = 32833, kLayerSpacing = 32834;
inline constexpr unsigned kZoomMode = 32835, kZoomOut = 32836, kZoomExtents = 32837, kZoomIn = 32839;
inline constexpr unsigned kMeshLayers = 32893, kToggleGrid = 32894;
inline constexpr unsigned kUnitFirst = 40011, kUnitLast = 40018, kCartesian = 40001, kPolar = 40002;
inline constexpr unsigned kExportPicture = 32711;
/// The 2D/3D switch of the document, and the 3D window opened after it in place of this one.
inline constexpr unsigned kSwitch2d3d = 33018, kOpen3dWindow = 33017;
inline constexpr unsigned kCut = 57635, kCopy = 57634, kPaste = 57637, kDelete = 57632;
}  // namespace cmd

class View2d : public kv::visual::CViewVTK, public kv::doc::View, public Canvas {
public:
  View2d();
  ~View2d() override;

  // -- view interface --
  void OnInitialUpdate() override;
  void OnUpdate(kv::doc::View* sender, long hint, const kv::doc::HintObject& object) override;
  kv::doc::Frame* GetParentFrame() const override;
  void InvalidateView() override { invalidate(); }
  void TakeFocus() override { setFocus(); }

  ModelSpace::CModelDocImpl& document() const;
  bool hasDocument() const;
  const ModelSpace::SelectionContext& selectionContext() const { return context_; }
  SketchModel& sketchModel() const { return *model_; }
  SketchGrid& grid() const { return *grid_; }
  SwitchedInteractorStyle2d& style() const { return *style_; }
  TransferHandler& transfer() const { return *transfer_; }
  int mode() const { return mode_; }
  void setMode(int mode);

  void zoomToExtents();
  void zoomToRect(Pt p1, Pt p2);
  void zoomAt(Pt p, double x);
  void zoomCentred(Pt p, double x);
  /// The camera's zoom (VTK's Zoom: the parallel scale divided by the factor).
  void zoomBy(double factor);

  Pt cursorPoint(bool snap) const;
  Pt pressPoint(bool snap) const;
  int mouseKeyFlags() const;

  void showCursorPoint(Pt p);
  void showPointPair(Pt a, Pt b, bool normalise);
  void beginPairDisplay();
  void endPairDisplay();
  void showStatusText(Pt p);
  /// A message of the string table in the status line (pane 0); 0 clears it.
  void showStatusMessage(unsigned messageId);
  void clearStatus();
  /// The coordinate display's decimals from the pixels per displayed length unit.
  void updatePrecision();
  const PointStringizer& coordinateDisplay() const { return *coords_; }
  void showContextMenu(unsigned menuId, int x, int y);
  /// The coordinate display's and the status pane's texts (pane 2 and pane 1).
  const QString& coordinateText() const { return coordinateText_; }
  const QString& statusText() const { return statusText_; }
  const QString& statusMessage() const { return statusMessage_; }
  unsigned lastContextMenu() const { return lastMenu_; }

  /// The arc angle of the frame's angle control (degrees); 0 without one.
  double arcAngle() const;
  void setArcAngleSource(std::function<double()> source) { arcAngleSource_ = std::move(source); }
  void setModeCursor();
  void leaveZoomMode();
  /// Asks for a render soon (several requests make one).
  void invalidate();
  /// Asks for a render in which only the feedback drawn over the layers (the selected and
  /// hovered items, the gestures' outlines) changed: the layers below are drawn from the
  /// picture of the last full render unless their contents, the camera or the size changed.
  void invalidateFeedback();
  /// Renders now.
  void redraw();
  /// Something is selected in the view's context.
  bool hasSelection() const;
  /// A command of the window (as the menus and tool bars send them); false when not handled.
  bool runCommand(unsigned id);
  /// The state of a command's menu item: enabled, check (0, 1, 2).
  std::pair<bool, int> commandState(unsigned id);

protected:
  const kv::doc::CommandMap& GetCommandMap() const override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

private:
  bool OnCommand(kv::doc::CommandId id);
  void OnUpdateCommand(kv::doc::CmdUI* ui);
  void RebuildSketch();
  void OnLengthUnit(unsigned id);
  void setPaneText(int pane, const QString& text);

  ModelSpace::SelectionContext context_;
  std::unique_ptr<SketchModel> model_;
  vtkSmartPointer<SwitchedInteractorStyle2d> style_;
  int mode_ = 0;
  int savedMode_ = 0;
  std::unique_ptr<SketchGrid> grid_;
  std::unique_ptr<TransferHandler> transfer_;
  bool pairDisplay_ = false;
  QString coordinateText_, statusText_, statusMessage_;
  class CoordinatePanes;
  std::unique_ptr<CoordinatePanes> panes_;
  std::unique_ptr<PointStringizer> coords_;
  unsigned lastMenu_ = 0;
  bool renderPending_ = false;
  bool syncPending_ = false;
  bool extentsPending_ = false;
  /// The length unit of the model when the view last zoomed to its extents.
  int zoomedUnit_ = -1;
  // The picture of the layers below the hover group at the last full render, and what it
  // was drawn at; a render for the hover feedback alone draws it as the background.
  bool baseStale_ = true;
  vtkSmartPointer<vtkImageData> baseImage_;
  vtkSmartPointer<vtkTexture> baseTexture_;
  int baseWidth_ = 0, baseHeight_ = 0;
  vtkMTimeType baseCameraTime_ = 0;
  void renderLayers(bool below, bool top);
  std::function<double()> arcAngleSource_;
};

}  // namespace kv::sketch2d
