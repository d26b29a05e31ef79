#pragma once
// The 3D model window: the view of a model document's 3D model as a sketch of bodies, faces,
// edges and vertices. The user selects entities, hides, shows and isolates bodies, marks bodies
// as enclosures, meshes stage by stage and looks at the edge, face and volume meshes, clips the
// scene with a plane and picks the length unit; labels and spacings of the selection are
// edited in the properties pane. The window follows its document through update hints 3 to 8.

#include <array>
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include <QCursor>
#include <QPointer>
#include <vtkRenderer.h>

#include "kit/observers/observing_pointer.h"
#include "model/document/model_doc.h"
#include "platform/doc/view.h"
#include "ui/gui/panes/properties_pane.h"
#include "view3d/sketch3d/plotter.h"
#include "view3d/sketch3d/props3d.h"
#include "view3d/sketch3d/selector.h"
#include "view3d/sketch3d/sketch_model.h"
#include "view3d/visual/vtk_canvas.h"
#include "view3d/visual/vtk_view.h"

namespace kv::geom3d {
class Model;
}
namespace kv::lib {
class Progressor;
}
namespace kv::visual {
class DebugPlotter;
}

namespace kv::sketch3d {

class ModelFrame3dBar;

/// Command numbers of the window.
namespace cmd {
inline constexpr unsigned kViewFirst = 33010, kViewLast = 33016, kZoomExtents = 32837;
inline constexpr unsigned kSelectMode = 33020, kSelectMode2 = 33021, kEditMode = 33038, kToggleEdit = 32800;
inline constexpr unsigned kZoomMode = 32835, kZoomOut = 32836, kZoomIn = 32839;
inline constexpr unsigned kDisplayGeometry = 33025, kDisplayEdgeMesh = 33026, kDisplayFaceMesh = 33027, kDisplayVolumeMesh = 33028;
inline constexpr unsigned kShowSpacing = 33029, kClipping = 35868, kRemesh = 32811, kRemoveMesh = 32817;
inline constexpr unsigned kUnitFirst = 40011, kUnitLast = 40018;
inline constexpr unsigned kSelectAll = 32805, kDeselectAll = 32806, kHideSelection = 33032, kShowOnlySelection = 33000;
inline constexpr unsigned kRevealBehind = 35624, kShowAll = 35625, kHideAll = 33031;
inline constexpr unsigned kMarkEnclosure = 33035, kMarkSolid = 33036;
inline constexpr unsigned kToggleClipWidget = 33055, kFlipClipSide = 33056, kClipNormalX = 33057, kClipNormalZ = 33059;
inline constexpr unsigned kShowProperties = 33102, kSwitchTo2d = 33017, kReloadStyles = 35617, kSwitch3dMode = 33018;
inline constexpr unsigned kContextMenu = 1337, kClipMenu = 1348;
inline constexpr unsigned kExportPicture = 32711, kExportScene = 30041, kCopyPicture = 57634, kDebugDrawing = 35537;
/// The problem tree's label commands: hide the bodies of a label, show only them, show them.
inline constexpr unsigned kTreeHideLabel = 33104, kTreeShowOnlyLabel = 33105, kTreeShowLabel = 33106;
}  // namespace cmd

/// The window is also the properties pane's controller while it is the active view: the pane
/// shows and edits its selection.
class View3d : public kv::visual::CViewVTK, public kv::doc::View, public kv::ui::PropertyPaneController {
public:
  View3d();
  ~View3d() override;

  void OnInitialUpdate() override;
  void OnUpdate(kv::doc::View* sender, long hint, const kv::doc::HintObject& object) override;
  void OnActivateView(bool active, kv::doc::View* activated, kv::doc::View* deactivated) override;
  kv::doc::Frame* GetParentFrame() const override;
  void InvalidateView() override { render(); }
  void TakeFocus() override { setFocus(); }

  ModelSpace::CModelDocBase* document() const;
  geom3d::Model* model() const { return model_.get(); }
  SketchModel* sketchModel() const { return sketch_.get(); }
  Plotter* plotter() const { return plotter_.get(); }
  kv::visual::VtkCanvas* canvas() const { return canvas_.get(); }
  SketchInteractorStyle* interactorStyle() const { return style_; }
  EntityId pickedId() const { return picked_; }
  void setPickedId(EntityId id) { picked_ = id; }
  int mouseMode() const { return mouseMode_; }
  /// The cursor resource the window shows for the style's camera drag and the mouse mode; 0
  /// the arrow.
  unsigned cursorId() const;
  int displayMode() const { return displayMode_; }
  /// Meshing runs on a worker thread of its own with a progress window (Cancel stops it);
  /// meanwhile the window takes no input or commands and its document's updates wait.
  bool isMeshing() const { return meshJob_.joinable(); }
  bool isClipping() const { return clipping_; }

  void rebuildScene();
  void applyMouseMode(int mode);
  void resetInteraction();
  void setCameraView(unsigned id);
  /// A geometry edit: the entities are rebuilt and keep the view state.
  void rebuildKeepingState();
  /// Posts the properties pane's refresh, restyles and renders.
  void finishEdit();
  void restyleAndRender();
  void showContextMenu(unsigned menuId, int x, int y);
  /// Inserts a vertex into the model at a picked point (metres): kind 1 splits the edge of
  /// that index, kind 2 places it on the face of that index. Every window of the document
  /// rebuilds; in this one the new vertex becomes the selection. False when the model refuses.
  bool insertVertex(int kind, int index, const std::array<double, 3>& point);
  unsigned lastContextMenu() const { return lastMenu_; }

  /// A command of the window (as menus and tool bars send them); false when not handled.
  bool runCommand(unsigned id);
  /// Enabled and check (0, 1) of a command.
  std::pair<bool, int> commandState(unsigned id);
  // -- properties pane --
  void FillPane(kv::ui::CPropertiesPane& pane, std::uint16_t reason) override;
  void ApplyProperty(kv::ui::CPropertiesPane& pane, kv::ui::PropertyItem& property) override;
  /// The button of an inserted vertex's row removes that vertex.
  void OnPropertyButton(kv::ui::CPropertiesPane& pane, kv::ui::PropertyItem& property) override;
  /// Choosing an inserted vertex's row selects its vertex.
  void OnPropertySelected(kv::ui::CPropertiesPane& pane, kv::ui::PropertyItem& property) override;
  unsigned GetHelpId() override { return 1404; }

  /// How many properties-pane refreshes the window posted.
  int paneRefreshes() const { return paneRefreshes_; }
  /// The frame's main tool bar, told the document kind on the first update.
  void setFrameBar(ModelFrame3dBar* bar);
  /// A label command of the problem tree (33104-33106) on the bodies that carry the name.
  void treeCommand(const std::string& name, unsigned command);
  /// The window's debug drawing; null before the initial update.
  kv::visual::DebugPlotter* debugPlotter();
  /// Reads a debug drawing text (the command's file) into the window's debug drawing.
  void loadDebugDrawing(std::string_view text);

protected:
  const kv::doc::CommandMap& GetCommandMap() const override;
  void leaveEvent(QEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
  bool OnCommand(kv::doc::CommandId id);
  void OnUpdateCommand(kv::doc::CmdUI* ui);
  void setDisplayMode(int mode);
  /// The sketch's meshes of a display mode built from the model's mesh, and shown.
  void showMesh(int mode);
  void startMeshing(int mode);
  /// Back on this thread when the meshing worker ended.
  void meshingEnded(int mode, int result, bool cancelled, const std::string& failure);
  void postPaneRefresh();
  bool hasGeometry() const;
  Props3dContext propsContext() const;
  void detachFromDocument();
  void loadDebugDrawingFile();
  void showPropertiesPane();
  void takeCoordinateFormat();
  void updateCursor();

  /// The document's tree commands reach the window through it.
  class TreeCommandObserver final : public Observer<const ModelSpace::TreeCommandEvent&> {
  public:
    explicit TreeCommandObserver(View3d& view) : view_(view) {}
    void Notify(const ModelSpace::TreeCommandEvent& event) override {
      view_.treeCommand(event.name, static_cast<unsigned>(event.command));
    }

  private:
    View3d& view_;
  };

  ModelSpace::SelectionContext context_;
  std::shared_ptr<geom3d::Model> model_;
  std::unique_ptr<kv::visual::VtkCanvas> canvas_;
  std::shared_ptr<SketchModel> sketch_;
  std::shared_ptr<Plotter> plotter_;
  vtkSmartPointer<SketchInteractorStyle> style_;
  /// The document the sketch's label plumbing is attached to; null once it closed.
  ObservingPointerTemplate<ModelSpace::CModelDocBase, MultiObservation> attachedTo_;
  EntityId picked_;
  int mouseMode_ = 0, savedMouseMode_ = 0, displayMode_ = 0;
  bool showSpacing_ = false, clipping_ = false;
  unsigned lastMenu_ = 0;
  QPointer<ModelFrame3dBar> frameBar_;
  int paneRefreshes_ = 0;
  std::thread meshJob_;
  std::shared_ptr<kv::lib::Progressor> meshProgress_;
  /// Set when the window goes away during a meshing: the worker's next report stops it.
  std::shared_ptr<std::atomic<bool>> meshStop_;
  /// The largest document update that came during a meshing; 0 none.
  long pendingHint_ = 0;
  bool switchPending_ = false;  ///< the document went back to 2D while this window meshed
  TreeCommandObserver treeCommandObserver_{*this};
  std::map<unsigned, QCursor> cursors_;
};

/// The debug drawing of the 3D model window of the open document whose file path equals the
/// path (made on first use); null when no such document has a 3D model window.
kv::visual::DebugPlotter* FindDebugPlotter(const std::filesystem::path& path);

}  // namespace kv::sketch3d
