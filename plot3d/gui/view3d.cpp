/*
 * Drives the interactive 3D results window: mouse events become clicks, drags and hovers, and menu
 * commands become changes to what is drawn and selected. PlotInteractorStyle tells clicks from
 * drags and forwards them to CView3D, which finds the entity under the cursor and hands it to the
 * presentation manager. initialUpdate must run before commands have any effect, because it builds
 * the canvas, the context holding the model and selection state, and the manager that refers to
 * that context. runCommand carries out command ids, while commandState answers whether an id is
 * enabled and checked. Selections also travel to and from the problem tree, with a flag that stops
 * a selection from coming back as its own echo.
 */
#include "plot3d/gui/view3d.h"

#include <algorithm>
#include <cstring>
#include <set>

#include <QMenu>

#include <vtkAreaPicker.h>
#include <vtkCallbackCommand.h>
#include <vtkCamera.h>
#include <vtkProp3DCollection.h>
#include <vtkObjectFactory.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>

#include "plot3d/gui/frames.h"
#include "plot3d/gui/plane_view.h"
#include "plot3d/gui/results_windows.h"
#include "problem/document/problem_doc.h"
#include "view3d/visual/picture_dialog.h"
#include "solver3d/es/data_es3d.h"
#include "platform/gui/frames.h"
#include "ui/gui/misc/helpers.h"

namespace kv::plot3d {

// Supplies the static New() that vtkSmartPointer<PlotInteractorStyle>::New() calls in
// applyInteractionMode.
vtkStandardNewMacro(PlotInteractorStyle);

// Records where the press happened before the base class starts its camera motion, so that the
// release can be judged as a click or a drag.
void PlotInteractorStyle::OnLeftButtonDown() {
  const int* p = GetInteractor()->GetEventPosition();
  at_[0] = p[0], at_[1] = p[1];
  down_ = true;
  vtkInteractorStyleTrackballCamera::OnLeftButtonDown();
}

// Both a drag and a click reach the base class first, which ends the camera motion. Only then does
// GetState() give the idle state that the cursor is chosen from.
void PlotInteractorStyle::OnLeftButtonUp() {
  vtkInteractorStyleTrackballCamera::OnLeftButtonUp();
  if (view_) view_->setCursor(view_->cursorShape(GetState()));
  if (!down_ || !view_) return;
  down_ = false;
  const int* p = GetInteractor()->GetEventPosition();
  // One pixel of travel on either axis still counts as a click: a press at (100, 100) released at
  // (101, 99) is a click, released at (102, 100) it was a camera drag and selects nothing.
  if (std::abs(p[0] - at_[0]) > 1 || std::abs(p[1] - at_[1]) > 1) return;
  if (mode_ == 2) view_->probeClickAt(p[0], p[1]);
  else if (mode_ == 4) {
    // The zoom goes to the camera of the renderer under the click. Zoom(2.25) narrows a
    // perspective view angle by that factor, for example from 30 to about 13.3 degrees, and the
    // focal point stays where it was.
    if (auto* r = GetInteractor()->FindPokedRenderer(p[0], p[1])) {
      r->GetActiveCamera()->Zoom(9.0 / 4.0);
      GetInteractor()->Render();
    }
  } else {
    view_->clickAt(p[0], p[1], GetInteractor()->GetControlKey() != 0);
  }
}

// The base class is deliberately not called: its right button starts a dolly, which would move the
// camera while the user drags a selection rectangle.
void PlotInteractorStyle::OnRightButtonDown() {
  const int* p = GetInteractor()->GetEventPosition();
  rightAt_[0] = p[0], rightAt_[1] = p[1];
  rightDown_ = true;
}

// With the same one-pixel limit as the left button, a still click opens the context menu and a
// longer drag selects the rectangle between press and release. The corners are passed in drag
// order, since areaSelect reads a meaning from the direction.
void PlotInteractorStyle::OnRightButtonUp() {
  if (!rightDown_ || !view_) return;
  rightDown_ = false;
  const int* p = GetInteractor()->GetEventPosition();
  const bool ctrl = GetInteractor()->GetControlKey() != 0;
  if (std::abs(p[0] - rightAt_[0]) <= 1 && std::abs(p[1] - rightAt_[1]) <= 1) view_->contextClickAt(p[0], p[1], ctrl);
  else view_->areaSelect(rightAt_[0], rightAt_[1], p[0], p[1], ctrl);
}

void PlotInteractorStyle::OnMouseMove() {
  vtkInteractorStyleTrackballCamera::OnMouseMove();
  // Hover picking is left out while a button is held or the camera is moving, so highlights don't
  // change during a drag and no pick is spent on each of its steps.
  if (!view_ || down_ || rightDown_ || GetState() != VTKIS_NONE) return;
  const int* p = GetInteractor()->GetEventPosition();
  view_->hoverAt(p[0], p[1]);
}

void PlotInteractorStyle::OnLeave() {
  vtkInteractorStyleTrackballCamera::OnLeave();
  if (view_) view_->leave();
}

// Tells whether each point of the entity's mesh lies within the selection frustum. Dimensions
// outside 1 to 3 pass without a test, while an entity without data or points counts as outside.
bool entityInsideFrustum(const VtkEntity& entity, vtkPlanes* frustum) {
  if (entity.dimension < 1 || entity.dimension > 3) return true;
  vtkDataSet* data = entity.data();
  if (!data || data->GetNumberOfPoints() == 0) return false;
  for (vtkIdType i = 0; i < data->GetNumberOfPoints(); ++i) {
    double p[3];
    data->GetPoint(i, p);
    // vtkPlanes returns the largest value over its planes, and the frustum's normals point
    // outwards, so one positive result means the point is beyond at least one plane.
    if (frustum->EvaluateFunction(p) > 0) return false;
  }
  return true;
}

CView3D::CView3D(QWidget* parent)
    : visual::CViewVTK(parent),
      picker_(vtkSmartPointer<vtkCellPicker>::New()),
      treeSelectionObserver_([this](const ModelSpace::TypedLabelEvent& event) {
        // A label chosen in the problem tree (0 region, 1 face, 2 edge) is selected here.
        if (event.type == 1 && event.name[0] != '\0' && event.kind >= 0 && event.kind <= 2)
          treeSelection(std::string(event.name, strnlen(event.name, 16)), event.kind);
      }),
      treeCommandObserver_([this](const ModelSpace::TreeCommandEvent& event) {
        // The item pointer is untyped and is read as a std::string, so whoever raises one of these
        // three commands must pass exactly that type.
        if (event.command >= 33104 && event.command <= 33106 && event.item)
          treeCommand(*static_cast<const std::string*>(event.item), static_cast<unsigned>(event.command));
      }) {
  // The tolerance is a fraction of the render window's diagonal: in an 800 by 600 window the
  // diagonal is 1000 pixels, so a pick reaches about 3 pixels.
  picker_->SetTolerance(0.003);
}

// Detaches from the document only while its liveness token holds, as the source pointers are bare
// and would dangle once the document is destroyed. The manager goes before the context because it
// was built on a reference to it.
CView3D::~CView3D() {
  // The document may have gone first (the desktop's end lets go of the views).
  if (treeSelectionSource_ && !treeSelectionSourceAlive_.expired()) {
    treeSelectionSource_->Detach(&treeSelectionObserver_);
    if (treeCommandSource_) treeCommandSource_->Detach(&treeCommandObserver_);
  }
  if (frame_) frame_->viewGone();
  manager_.reset();
  context_.reset();
}

// Gathers model, solution and data supplier from the problem document and starts the view. Without
// a problem document, a model or a solution it returns early and the view stays empty; commands
// then do nothing because manager_ is null.
void CView3D::OnInitialUpdate() {
  auto* problem = dynamic_cast<CProblemDoc*>(GetDocument());
  if (!problem) return;
  Results3D results;
  results.model = problem->Get3DModel();
  results.solution = problem->Get3DSolution();
  if (!results.model || !results.solution) return;
  results.data = solver::createDataSupplier3D(*problem);
  results.problemKind = problem->kind;
  results.lengthUnit = problem->lengthUnit;
  results.title = problem->GetTitle();
  // The view's selections go to the problem tree through the document's label observer, the
  // tree's selections come back here; the echo of the view's own is not taken back.
  labelSelected = [problem](int labelType, const std::string& name) {
    problem->GetLabelObserver()->Notify(ModelSpace::TypedLabelEvent::Make(name, labelType, 1));
  };
  // The observers are attached once even if this runs again; a second attachment would deliver
  // each tree event twice. The liveness token is taken along with the source for the destructor's
  // check.
  if (!treeSelectionSource_) {
    treeSelectionSource_ = &problem->LabelEventSource();
    treeSelectionSourceAlive_ = problem->LivenessToken();
    treeSelectionSource_->Attach(&treeSelectionObserver_);
    treeCommandSource_ = &problem->TreeCommandSource();
    treeCommandSource_->Attach(&treeCommandObserver_);
  }
  initialUpdate(results);
}

// The results-opened hint is acted on only when it names this view's own frame, so that other
// views of the same document merely redraw.
void CView3D::OnUpdate(kv::doc::View*, long hint, const kv::doc::HintObject& object) {
  if (hint == kHintResultsOpened && frame_ && object.As<Frame3D>() == frame_) resultsLoaded();
  else if (canvas_) canvas_->render();
}

// Prefers the frame set on the view and otherwise climbs the widget parents to the nearest one
// that is a document frame. Returns null when there is none, so callers must check.
kv::doc::Frame* CView3D::GetParentFrame() const {
  if (frame_) return frame_;
  for (QWidget* w = parentWidget(); w != nullptr; w = w->parentWidget())
    if (auto* frame = dynamic_cast<kv::doc::Frame*>(w)) return frame;
  return nullptr;
}

// Builds everything that depends on the results and may run again for new ones: the canvas is
// kept, the manager and context are replaced. It ends in selection mode with the first camera view
// and the geometry shown.
void CView3D::initialUpdate(const Results3D& results) {
  results_ = results;
  if (!canvas_) canvas_ = std::make_unique<visual::VtkCanvas>(*this, true, visual::LoadStyleSettings());
  // The old manager refers to the old context, so it has to be gone before context_ is reassigned
  // below.
  manager_.reset();
  {
    ui::WaitStatus wait(35623);
    context_ = std::make_unique<PlotContext>(results.model, results.solution.get(), results.data, results.problemKind);
    context_->markDomain();
    context_->buildEntityGrids();
  }
  manager_ = std::make_unique<PresentationManagerVTK>(*context_, *this, *this);
  visual::ApplyCanvasOffsets(canvas_->styleSettings());
  // The probe and integral controllers hold plain pointers to the context and manager, so they
  // must be pointed at the new objects on each run.
  probe_.setContext(context_.get());
  probe_.setPresentationManager(manager_.get());
  probe_.movedTo = [this](const Point3& p) {
    const auto d = canvas_->worldToDisplay(p[0], p[1], p[2]);
    // VTK counts display rows from the bottom and Qt from the top, hence the flip: in a view 600
    // high, display row 0 becomes widget row 599 and row 599 becomes 0.
    QCursor::setPos(mapToGlobal(QPoint(d[0], height() - 1 - d[1])));
  };
  integral_.setContext(context_.get());
  manager_->show(kGeometry, true);
  if (frame_) frame_->setControllers(*manager_, probe_, integral_);
  mode_ = 0;
  zoomBox_ = false;
  if (frame_) frame_->showPane(0);
  applyInteractionMode();
  setCameraView(cmd3d::kViewFirst);
}

// Second stage of loading, run once the results are open: region grids first, then legends and the
// colour map with quantity 0. Does nothing before initialUpdate has made a context and manager.
void CView3D::resultsLoaded() {
  if (!context_ || !manager_) return;
  try {
    ui::WaitStatus wait(35623);
    context_->buildRegionGrids();
    manager_->createLegends();
    manager_->select(kColorMap, 0);
    refreshPresentationsPane(true);
  } catch (const std::bad_alloc&) {
    // When memory runs out, the manager is told and the region data is released, then the method
    // goes on to the render and camera steps, so the view still comes up without the region grids.
    manager_->onOutOfMemory(-1, false);
    context_->releaseRegionData();
  }
  canvas_->render();
  setCameraView(cmd3d::kViewFirst);
}

// Brings the interactor style and cursor in line with the current mode. Callers change mode_ or
// zoomBox_ first and then call this; the style and the cursor observer are created on the first
// call and reused later.
void CView3D::applyInteractionMode() {
  if (!canvas_) return;
  if (!style_) {
    style_ = vtkSmartPointer<PlotInteractorStyle>::New();
    style_->setView(this);
    canvas_->setInteractorStyle(style_);
  }
  style_->setMode(effectiveMode());
  if (!cursorFollower_) {
    auto follow = vtkSmartPointer<vtkCallbackCommand>::New();
    follow->SetClientData(this);
    follow->SetCallback([](vtkObject*, unsigned long, void* data, void*) {
      auto* view = static_cast<CView3D*>(data);
      view->setCursor(view->cursorShape(view->style_ ? view->style_->GetState() : VTKIS_NONE));
    });
    vtkRenderWindowInteractor* interactor = canvas_->interaction().interactor();
    // Priority -1 places this callback after the style's own handlers, which run at priority 0, so
    // GetState() already reflects the event when the cursor is picked.
    for (unsigned long event : {vtkCommand::MouseMoveEvent, vtkCommand::LeftButtonPressEvent, vtkCommand::LeftButtonReleaseEvent})
      interactor->AddObserver(event, follow, -1.0f);
    cursorFollower_ = follow;
  }
  setCursor(cursorShape(style_->GetState()));
}

// The probe, integral and click-zoom modes have a fixed cursor. Other modes follow the camera
// motion in progress and fall back to the arrow when idle.
Qt::CursorShape CView3D::cursorShape(int styleState) const {
  switch (effectiveMode()) {
    case 2: return Qt::CrossCursor;
    case 3: return Qt::PointingHandCursor;
    case 4: return Qt::SizeVerCursor;
    default: break;
  }
  switch (styleState) {
    case VTKIS_ROTATE: return Qt::ClosedHandCursor;
    case VTKIS_PAN: return Qt::SizeAllCursor;
    case VTKIS_SPIN: return Qt::SizeBDiagCursor;
    case VTKIS_DOLLY: return Qt::SizeVerCursor;
    default: return Qt::ArrowCursor;
  }
}

void CView3D::setCameraView(unsigned id) {
  if (!canvas_) return;
  // Each row is a viewing position relative to the origin followed by the up vector. The first
  // looks from (1, -1, 1) with z up; the last two look along z, so they use y as up, since an up
  // vector parallel to the line of sight is undefined.
  static const double kDirections[7][6] = {{1, -1, 1, 0, 0, 1}, {0, -1, 0, 0, 0, 1}, {0, 1, 0, 0, 0, 1}, {-1, 0, 0, 0, 0, 1},
                                           {1, 0, 0, 0, 0, 1},  {0, 0, 1, 0, 1, 0},  {0, 0, -1, 0, 1, 0}};
  const unsigned v = id - cmd3d::kViewFirst;
  // The subtraction is unsigned, so an id below kViewFirst wraps to a huge number and is refused
  // by this same test.
  if (v > 6) return;
  auto camera = vtkSmartPointer<vtkCamera>::New();
  const double* d = kDirections[v];
  camera->SetFocalPoint(0, 0, 0);
  camera->SetPosition(d[0], d[1], d[2]);
  camera->SetViewUp(d[3], d[4], d[5]);
  // A fresh camera drops any earlier pan, zoom or rotation. Its position only gives a direction;
  // resetCamera then sets the distance so that the scene fits.
  canvas_->renderer()->SetActiveCamera(camera);
  canvas_->resetCamera();
  canvas_->render();
}

// Returns true when the command was carried out and false when it is unknown or can't run now.
// Nothing works before the manager exists, and that check also covers the uses of context_ and
// canvas_ below, which are created before it.
bool CView3D::runCommand(unsigned id) {
  if (!manager_) return false;
  using namespace cmd3d;
  if (id >= kModeSelect && id <= kModeIntegral) {
    mode_ = static_cast<int>(id - kModeSelect);
    zoomBox_ = false;
    // Modes 0 and 1 share the presentations pane 0, mode 2 brings up the probe pane 1 and mode 3
    // the integral pane 2.
    if (frame_) frame_->showPane(mode_ == 0 || mode_ == 1 ? 0 : mode_ == 2 ? 1 : 2);
    applyInteractionMode();
    // Has to come after mode_ is set, because refreshIntegralPane does nothing outside mode 3.
    if (mode_ == 3) refreshIntegralPane();
    return true;
  }
  if (id >= kViewFirst && id <= kViewLast) {
    setCameraView(id);
    return true;
  }
  switch (id) {
    case kZoomBox:
      zoomBox_ = !zoomBox_;
      applyInteractionMode();
      return true;
    case kZoomOut:
    case kZoomIn:
      // Stepwise zooming ends the zoom box mode, so applyInteractionMode must run to give the
      // style and cursor their former mode back.
      zoomBox_ = false;
      applyInteractionMode();
      if (id == kZoomIn) canvas_->zoomIn();
      else canvas_->zoomOut();
      canvas_->render();
      return true;
    case kFit:
      canvas_->resetCamera();
      canvas_->render();
      return true;
    case kTogglePanes:
      if (frame_) frame_->showPanes(!frame_->arePanesVisible());
      return true;
    case kExportPicture:
    case kExportScene: {
      // The problem's path proposes the file's name.
      const std::string path = GetDocument() != nullptr ? GetDocument()->GetPathName().string() : std::string();
      if (id == kExportPicture) visual::ExportPictureInteractive(canvas_->renderWindow(), path, this);
      else visual::ExportSceneInteractive(canvas_->renderWindow(), path, this);
      return true;
    }
    case kSelectAll:
      manager_->selectAll();
      manager_->refreshAll();
      notifyChanged();
      refreshIntegralPane();
      canvas_->render();
      return true;
    case kDeselectAll:
      manager_->clearSelection();
      manager_->refreshAll();
      notifyChanged();
      refreshIntegralPane();
      canvas_->render();
      return true;
    default: break;
  }
  if (PresentationManagerVTK::isPlaneCommand(id)) {
    if (!manager_->runPlaneCommand(id)) return false;
    refreshPresentationsPane(true);
    canvas_->render();
    return true;
  }
  if (id >= kToggleFirst && id <= kToggleLast) {
    const int kind = static_cast<int>(id - kToggleFirst);
    if (!manager_->hasPresentation(kind)) return false;
    manager_->show(kind, !manager_->isShown(kind));
    refreshPresentationsPane(true);
    canvas_->render();
    return true;
  }
  if (id >= kColorMapFirst && id <= kColorMapLast) {
    manager_->select(kColorMap, static_cast<int>(id - kColorMapFirst));
    refreshPresentationsPane(true);
    canvas_->render();
    return true;
  }
  if (id >= kRescaleFirst && id <= kRescaleLast) {
    // Asks commandState again, as the command may arrive by a way that didn't consult the enabled
    // state, and the rescale needs a current legend.
    if (!commandState(id).first) return false;
    manager_->rescaleLegend(static_cast<int>(id - kRescaleFirst));
    refreshPresentationsPane(true);
    return true;
  }
  if (id == kPlaneView) {
    PlaneHolder* plane = PlaneHolderOf(*manager_, kCutplane);
    if (!plane || !manager_->isShown(kCutplane)) return false;
    // The command is a toggle: an open plane window for the cutplane is closed, otherwise one is
    // opened. It is refused while the cutplane isn't shown.
    if (isPlaneViewOpen()) CloseFrame2D(plane);
    else OpenFrame2D(*plane, *manager_, kCutplane);
    refreshPresentationsPane(true);
    return true;
  }
  if (id == kReloadStyles) {
    canvas_->reloadStyleSettings();
    manager_->refreshAll();
    canvas_->render();
    return true;
  }
  switch (id) {
    case kShowOnlySelected:
    case kHideSelected:
    case kHideAll:
    case kShowAll:
    case kRevealBehind: {
      // One guard serves the five visibility commands; for example, hiding the selection is
      // refused when no region or face is selected.
      if (!commandState(id).first) return false;
      if (id == kShowOnlySelected) context_->showOnlySelected();
      else if (id == kHideSelected) context_->hideSelected();
      else if (id == kRevealBehind) context_->revealBehindSelectedFaces(true);
      else context_->setAllShown(id == kShowAll);
      visibilityChanged();
      return true;
    }
    default: return false;
  }
}

bool CView3D::isPlaneViewOpen() const {
  return manager_ && FindFrame2D(PlaneHolderOf(*manager_, kCutplane)) != nullptr;
}

// Common ending for commands that change which entities are shown: redraws, then tells the
// observers and the panes, whose contents may depend on visibility.
void CView3D::visibilityChanged() {
  manager_->refreshAll();
  canvas_->render();
  notifyChanged();
  refreshIntegralPane();
  if (frame_) frame_->refreshPanes();
}

// The map is built once and shared by all views. It claims a wide id range, so onCommandId must
// return false and onUpdateCommand must continue routing for ids that belong to others.
const kv::doc::CommandMap& CView3D::GetCommandMap() const {
  static const kv::doc::CommandMap map = kv::doc::CommandMap::Extend<CView3D>(kv::doc::View::GetCommandMap())
                                             .OnRangeEx(30000, 60000, &CView3D::onCommandId)
                                             .OnUpdateRange(30000, 60000, &CView3D::onUpdateCommand);
  return map;
}

bool CView3D::onCommandId(kv::doc::CommandId id) {
  // These two open windows through the frame and read from the context, so they are handled before
  // runCommand and refused if either is absent.
  if (id == cmd3d::kXYPlot || id == cmd3d::kTable) {
    if (!frame_ || !context_) return false;
    if (id == cmd3d::kXYPlot) frame_->openXYPlot();
    else frame_->openTable();
    return true;
  }
  return runCommand(id);
}

void CView3D::onUpdateCommand(kv::doc::CmdUI* ui) {
  const unsigned id = ui->Id();
  // Keep this list in step with runCommand and onCommandId: an id left out is routed onwards and
  // never gets its enabled and checked state from commandState.
  const bool known = (id >= cmd3d::kModeSelect && id <= cmd3d::kModeIntegral) || id == cmd3d::kZoomBox ||
                     id == cmd3d::kZoomIn || id == cmd3d::kZoomOut || id == cmd3d::kFit ||
                     (id >= cmd3d::kViewFirst && id <= cmd3d::kViewLast) ||
                     (id >= cmd3d::kToggleFirst && id <= cmd3d::kToggleLast) || id == cmd3d::kTogglePanes ||
                     id == cmd3d::kSelectAll || id == cmd3d::kDeselectAll || id == cmd3d::kXYPlot || id == cmd3d::kTable ||
                     id == cmd3d::kShowOnlySelected || id == cmd3d::kHideSelected || id == cmd3d::kHideAll ||
                     id == cmd3d::kShowAll || id == cmd3d::kRevealBehind ||
                     (id >= cmd3d::kColorMapFirst && id <= cmd3d::kColorMapLast) ||
                     (id >= cmd3d::kRescaleFirst && id <= cmd3d::kRescaleLast) ||
                     PresentationManagerVTK::isPlaneCommand(id) || id == cmd3d::kPlaneView || id == cmd3d::kReloadStyles ||
                     id == cmd3d::kExportPicture || id == cmd3d::kExportScene;
  if (!known) return ui->ContinueRouting();
  const auto [enabled, checked] = commandState(id);
  ui->Enable(enabled);
  // The exports are plain commands: no check mark.
  if (id != cmd3d::kExportPicture && id != cmd3d::kExportScene) ui->SetCheck(checked ? 1 : 0);
}

void CView3D::showPresentationsPane() {
  if (frame_) frame_->showPane(0);
}

// Opens the menu at a point given in VTK display coordinates, converted to widget and then to
// screen coordinates.
void CView3D::showContextMenu(unsigned menuId, int x, int y) {
  lastMenu_ = menuId;
  const auto d = canvas_->toDisplay(x, y);
  kv::gui::PopupMenu menu(menuId, this);
  if (!menu.Loaded()) return;
  // The colour map's items are named by the quantities of the problem's kind.
  if (QMenu* shown = menu.Prepared(); shown != nullptr && manager_)
    for (QAction* item : shown->actions())
      if (QMenu* sub = item->menu())
        for (QAction* a : sub->actions())
          if (const unsigned id = kv::gui::CommandOf(a); id >= cmd3d::kColorMapFirst && id <= cmd3d::kColorMapLast) {
            const int quantity = static_cast<int>(id - cmd3d::kColorMapFirst);
            // Quantity 3 gives "&3 " followed by its description, so the digit is the keyboard
            // mnemonic. The description is appended after arg() has run, so a percent sign in it
            // is not taken for a placeholder.
            a->setText(QString("&%1 ").arg(quantity) + QString::fromStdString(manager_->fieldInfo().describe(quantity)));
          }
  menu.Track(mapToGlobal(QPoint(d[0], d[1])));
}

// Returns enabled first and checked second, without changing anything. The ranges are answered
// before the single ids, and an id with no case of its own counts as enabled and unchecked.
std::pair<bool, bool> CView3D::commandState(unsigned id) const {
  using namespace cmd3d;
  if (!manager_) return {false, false};
  // While the zoom box is on, no mode is shown as checked, although mode_ still remembers the one
  // to return to.
  if (id >= kModeSelect && id <= kModeIntegral) return {true, !zoomBox_ && mode_ == static_cast<int>(id - kModeSelect)};
  if (id == kZoomBox) return {true, zoomBox_};
  if (auto plane = manager_->planeCommandState(id)) return *plane;
  if (id >= kToggleFirst && id <= kToggleLast) {
    const int kind = static_cast<int>(id - kToggleFirst);
    return {manager_->hasPresentation(kind), manager_->isShown(kind)};
  }
  if (id >= kColorMapFirst && id <= kColorMapLast)
    return {true, manager_->isShown(kColorMap) && manager_->option(kColorMap) == static_cast<int>(id - kColorMapFirst)};
  if (id == kPlaneView) {
    const bool cut = manager_->isShown(kCutplane) && PlaneHolderOf(*manager_, kCutplane);
    return {cut, isPlaneViewOpen()};
  }
  const bool anySelected = !context_->selectedRegionIds().empty() || !context_->selectedFaceIds().empty();
  switch (id) {
    // The three rescale commands all need a current legend; the second also needs a shown region
    // and the last a selected region or face.
    case kRescaleFirst: return {manager_->legend(manager_->currentLegend()) != nullptr, false};
    case kRescaleFirst + 1:
      return {manager_->legend(manager_->currentLegend()) != nullptr && context_->hasRegionWithVisibility(true), false};
    case kRescaleLast: return {manager_->legend(manager_->currentLegend()) != nullptr && anySelected, false};
    case kDeselectAll:
    case kShowOnlySelected:
    case kHideSelected: return {anySelected, false};
    case kHideAll: return {context_->hasRegionWithVisibility(true), false};
    case kShowAll: return {context_->hasRegionWithVisibility(false), false};
    // With false, revealBehindSelectedFaces serves as a query for whether the command is
    // available; runCommand passes true to carry it out.
    case kRevealBehind: return {context_->revealBehindSelectedFaces(false), false};
    case kTogglePanes: return {true, frame_ && frame_->arePanesVisible()};
    default: break;
  }
  return {true, false};
}

// Picks at a display position and returns the actor hit, or null. The position is always written,
// whereas cell and data set are optional and may be passed as null.
vtkActor* CView3D::pickActor(int x, int y, double position[3], vtkIdType* cell, vtkDataSet** dataSet) {
  picker_->Pick(x, y, 0, canvas_->renderer());
  picker_->GetPickPosition(position);
  if (cell) *cell = picker_->GetCellId();
  if (dataSet) *dataSet = picker_->GetDataSet();
  return picker_->GetActor();
}

void CView3D::clickAt(int x, int y, bool ctrl) {
  double p[3];
  vtkActor* actor = pickActor(x, y, p, nullptr, nullptr);
  manager_->pick(actor, ctrl, false);
  if (frame_) frame_->refreshPanes();
}

void CView3D::probeClickAt(int x, int y) {
  double p[3];
  vtkIdType cell = -1;
  vtkDataSet* data = nullptr;
  vtkActor* actor = pickActor(x, y, p, &cell, &data);
  // The cell is used only if it belongs to a pickable entity. For a hit on anything else the data
  // set is nulled, leaving just the point to probe.
  if (!actor || !manager_->findPickableEntity(actor) || cell < 0) data = nullptr;
  manager_->probeAt({p[0], p[1], p[2]}, data, cell);
}

void CView3D::contextClickAt(int x, int y, bool ctrl) {
  // A click on a legend is its widget's (it opens the legend's menu).
  if (!manager_) return;
  double p[3];
  vtkActor* actor = pickActor(x, y, p, nullptr, nullptr);
  VtkEntity* e = manager_->findEntity(actor);
  RegionEntity* r = e ? e->ownerRegion(*context_, true) : nullptr;
  // A right click on an entity that is selected, or whose region is, leaves the selection alone,
  // so the menu applies to everything selected. Otherwise the clicked entity is picked first.
  if (!(e && e->selected) && !(r && r->selected)) {
    manager_->pick(actor, ctrl, false);
    // A pick can leave the entity in the normal state; a second pick then follows before the menu
    // opens.
    if (e && e->state == kNormal) manager_->pick(actor, ctrl, false);
  }
  if (frame_) frame_->refreshPanes();
  showContextMenu(cmd3d::kViewMenu, x, y);
}

// Selects the faces and regions caught by a dragged rectangle. Without Ctrl the old selection is
// cleared first; with Ctrl the new entities are added to it.
void CView3D::areaSelect(int x0, int y0, int x1, int y1, bool ctrl) {
  auto picker = vtkSmartPointer<vtkAreaPicker>::New();
  picker->PickFromListOn();
  for (const auto& [entity, actor] : manager_->presentation(kGeometry)->actors())
    if (entity->dimension >= 2) picker->AddPickList(actor);
  // The picker gets the lower corner first, whichever way the mouse was dragged.
  picker->AreaPick(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1), canvas_->renderer());
  if (!ctrl) manager_->clearSelection();
  // Dragging from left to right takes only entities wholly inside, while right to left takes
  // whatever the rectangle touches: from x 100 to 300 is the strict form, from 300 to 100 the
  // loose one.
  const bool inside = x0 <= x1;
  vtkPlanes* frustum = picker->GetFrustum();
  std::set<std::string> names[4];
  std::vector<RegionEntity*> owners;
  vtkProp3DCollection* props = picker->GetProp3Ds();
  props->InitTraversal();
  while (vtkProp3D* prop = props->GetNextProp3D()) {
    VtkEntity* e = manager_->findEntity(vtkActor::SafeDownCast(prop));
    if (!e || (inside && !entityInsideFrustum(*e, frustum))) continue;
    e->select(*context_, true);
    if (!e->name.empty()) names[e->dimension].insert(e->name);
    // Collects each owning region once, even if several of its faces were hit, and leaves it for
    // the second pass below.
    if (RegionEntity* r = e->ownerRegion(*context_, true); r && std::find(owners.begin(), owners.end(), r) == owners.end())
      owners.push_back(r);
  }
  for (RegionEntity* r : owners) {
    // In the strict form a region must fit the frustum itself; having one face inside is not
    // enough.
    if (r->selected || (inside && !entityInsideFrustum(*r, frustum))) continue;
    r->select(*context_, true);
    if (!r->name.empty()) names[3].insert(r->name);
  }
  // A name is announced only if it is the sole one of its dimension, trying regions first. With
  // regions A and B and one face name F, dimension 3 is passed over and F is announced with
  // dimension 2.
  for (int d = 3; d >= 0; --d)
    if (names[d].size() == 1) {
      manager_->notifyNamedSelection(d, *names[d].begin());
      break;
    }
  manager_->refreshAll();
  canvas_->render();
  manager_->refreshIntegralPane();
  manager_->notifyObservers();
  if (frame_) frame_->refreshPanes();
}

void CView3D::hoverAt(int x, int y) {
  if (!manager_) return;
  double p[3];
  VtkEntity* e = manager_->findEntity(pickActor(x, y, p, nullptr, nullptr));
  // Mouse moves within one entity stop here, which spares a refresh and render for each event.
  if (e == hovered_) return;
  if (hovered_) hovered_->hover(*context_, false);
  hovered_ = e;
  if (e) {
    e->hover(*context_, true);
    manager_->refreshAll();
    canvas_->render();
  }
}

void CView3D::leave() {
  if (!hovered_ || !manager_) return;
  hovered_->hover(*context_, false);
  manager_->refreshAll();
  canvas_->render();
}

// Carries out a command from the problem tree on the named regions: 33104 hides them, 33105 shows
// them alone, 33106 shows them. The last two also select them, with label type 0 standing for a
// region.
void CView3D::treeCommand(const std::string& name, unsigned command) {
  if (!manager_) return;
  if (command == 33104) context_->setShownByName(name, false);
  else if (command == 33105) {
    context_->showOnlyRegionNamed(name);
    manager_->selectByName(name, 0, false);
  } else if (command == 33106) {
    context_->setShownByName(name, true);
    manager_->selectByName(name, 0, false);
  }
  manager_->refreshAll();
  canvas_->render();
}

void CView3D::treeSelection(const std::string& name, int labelType) {
  // The flag is off while notifyLabelSelected is reporting this view's own selection; without this
  // test the echo would clear a selection of several entities and replace it by name.
  if (!treeSelectionEnabled_ || !manager_) return;
  manager_->clearSelection();
  manager_->selectByName(name, labelType, false);
  manager_->refreshAll();
  canvas_->render();
}

// Adds the observer at the front, so the newest is called first. The returned token is the one
// stored with it and is needed for removeObserver.
int CView3D::addObserver(std::function<void(const WhatHappened&)> observer) {
  observers_.insert(observers_.begin(), {nextToken_, std::move(observer)});
  return nextToken_++;
}

void CView3D::removeObserver(int token) {
  std::erase_if(observers_, [token](const auto& o) { return o.first == token; });
}

void CView3D::notifyChanged() { notifyObservers(WhatHappened{1}); }

void CView3D::notifyObservers(const WhatHappened& what) {
  // Iterates over a copy so that an observer may add or remove observers during the call. One
  // removed in the middle of a round is still called in that round.
  const auto copy = observers_;
  for (const auto& [token, observer] : copy) observer(what);
}

void CView3D::notifyLabelSelected(int dimension, const std::string& name) {
  if (name.empty() || !labelSelected) return;
  // The model tree's echo of this selection is not taken back.
  const bool was = treeSelectionEnabled_;
  treeSelectionEnabled_ = false;
  // Label types run opposite to dimensions: region 3 becomes 0, face 2 becomes 1, edge 1 becomes
  // 2. The name is cut to 16 characters, the same length that the tree observer reads.
  labelSelected(3 - dimension, name.substr(0, 16));
  // Puts back the earlier value instead of plain true, so a nested call doesn't switch tree
  // selection on too early.
  treeSelectionEnabled_ = was;
}

// With a data set the value is taken from the picked cell, otherwise from the bare point. The pane
// is null when the view has no frame, and the probe is still called.
void CView3D::probeAt(const Point3& point, vtkDataSet* dataSet, vtkIdType cellId) {
  ui::CPropertiesPane* pane = frame_ ? frame_->pane(1) : nullptr;
  if (dataSet) probe_.probeInCell(pane, point, dataSet, cellId);
  else probe_.probeAt(pane, point);
}

// Does nothing unless the integral mode is active and its pane exists, so callers can use it after
// any selection or visibility change.
void CView3D::refreshIntegralPane() {
  if (mode_ == 3 && frame_ && frame_->pane(2)) integral_.refreshPane(*frame_->pane(2));
}

void CView3D::refreshPresentationsPane(bool keepExpansion) {
  if (frame_ && frame_->pane(0)) frame_->pane(0)->PostRefresh(keepExpansion, 0);
}

void CView3D::showMessage(unsigned stringId) {
  if (frame_ && frame_->pane(0)) frame_->pane(0)->PostMessageBox(stringId);
}

}  // namespace kv::plot3d
