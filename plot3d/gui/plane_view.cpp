/*
 * Shows the plane of a cut or slice presentation face-on in a window of its own, with layers, a
 * probe, integrals and an editable contour. A holder of the plane calls its observers when the
 * plane moves or goes; the view then moves its own plane, rebuilds the layers and refits the
 * camera, or closes its frame. Mouse clicks run from the interactor style through the selector to
 * the view, which changes the selection in the 3D presentations and then restyles both sides. Tool
 * bar, menu and pane activations meet in one command method. The plane must be set before the
 * initial update, which makes the layers; until then commands and clicks do nothing.
 */
#include "plot3d/gui/plane_view.h"

// The model headers (TBB) before Qt's keyword macros.
#include "plot3d/gui/frames.h"
#include "plot3d/gui/results_windows.h"

#include <algorithm>
#include <cmath>

#include <QAction>
#include <QApplication>
#include <QMdiSubWindow>
#include <QTimer>

#include <vtkCallbackCommand.h>
#include <vtkCamera.h>
#include <vtkObjectFactory.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>

#include "common/resource_texts.h"
#include "platform/gui/resource_images.h"
#include "platform/doc/application.h"
#include "platform/doc/doc_manager.h"
#include "platform/doc/document.h"
#include "platform/doc/doc_template.h"
#include "platform/gui/frames.h"
#include "ui/gui/misc/helpers.h"
#include "view3d/visual/picture_dialog.h"

namespace kv::plot3d {

// ---- the plane holder ----

PlaneHolder::~PlaneHolder() {
  // The list is moved out first, so an observer that removes itself while it is called edits the
  // member and not the list being walked. The argument true says that the plane is going for good.
  const auto copy = std::move(observers_);
  for (const auto& [token, observer] : copy) observer(true);
}

// The number stored with the observer is the one returned, and the counter then moves on: with
// next_ at 5 the token is 5 and the next call gives 6. Tokens are thus not reused after a removal.
int PlaneHolder::addPlaneObserver(std::function<void(bool)> observer) {
  observers_.emplace_back(next_, std::move(observer));
  return next_++;
}

// An unknown token removes nothing, so a second removal is harmless.
void PlaneHolder::removePlaneObserver(int token) {
  std::erase_if(observers_, [token](const auto& o) { return o.first == token; });
}

void PlaneHolder::planeMoved() {
  // Observers may add or remove entries while they run, hence the copy. One removed during the
  // round is still called from the copy.
  const auto copy = observers_;
  for (const auto& [token, observer] : copy) observer(false);
}

// Null both when the manager has no presentation of this kind and when the one it has does not
// hold a plane.
PlaneHolder* PlaneHolderOf(const PresentationManagerVTK& manager, int kind) {
  return manager.hasPresentation(kind) ? dynamic_cast<PlaneHolder*>(manager.presentation(kind).get()) : nullptr;
}

namespace {

/// The open plane views.
std::vector<CView2D*>& openViews() {
  // The list owns nothing. A view enters it in its constructor and leaves it when it is destroyed,
  // when its plane goes or when its frame is closed, whichever comes first; erasing it again later
  // does nothing.
  static std::vector<CView2D*> views;
  return views;
}

/// The contour of a plane view for the XY plot and the table; empty once the view is gone.
class ViewContour final : public ContourSource {
public:
  // The 3D frame shares this source and can hold it longer than the view lives, so the view is
  // kept in a QPointer, which turns null when the view is destroyed.
  explicit ViewContour(CView2D* view) : view_(view) {}
  std::vector<Point3> contourPoints() const override {
    return view_ && view_->contourEditor() ? view_->contourEditor()->contourPoints() : std::vector<Point3>{};
  }

private:
  QPointer<CView2D> view_;
};

}  // namespace

// ---- the interactor style ----

vtkStandardNewMacro(PlaneInteractorStyle);

void PlaneInteractorStyle::installSelector(CView2D& view) {
  setSelector(std::make_unique<PlaneSelector>(view));
  if (PresentationManagerVTK* m = view.presentations()) {
    // The first three numbers of the box are one corner and the last three the opposite one. A
    // view without presentations leaves the bounds as they were.
    const auto box = m->context().model().boundingBox();
    setModelBounds({box[0], box[1], box[2]}, {box[3], box[4], box[5]});
  }
}

// A drag pans, or dollies with Shift and Ctrl held together. No rotation is started here, so the
// camera keeps looking along the plane's normal.
void PlaneInteractorStyle::startCameraInteraction() {
  const int* p = Interactor->GetEventPosition();
  FindPokedRenderer(p[0], p[1]);
  if (!GetCurrentRenderer()) return;
  GrabFocus(EventCallbackCommand);
  if (Interactor->GetShiftKey() && Interactor->GetControlKey()) StartDolly();
  else StartPan();
}

// Mode 2 sends the click to the probe; in the other modes it selects a region.
void PlaneInteractorStyle::click() {
  if (!selector()) return;
  const auto at = lastPosition();
  if (mode() == 2) selector()->onPointClick(at[0], at[1], modifierMask());
  else selector()->onClick(at[0], at[1], modifierMask());
}

void PlaneSelector::onClick(int x, int y, int modifiers) { view_.clickAt(x, y, (modifiers & visual::kModifierCtrl) != 0); }

void PlaneSelector::onPointClick(int x, int y, int) { view_.probeClickAt(x, y); }

void PlaneSelector::onRightClick(int x, int y, int modifiers) {
  view_.contextClickAt(x, y, (modifiers & visual::kModifierCtrl) != 0);
}

// Gives the origin when there is no canvas, so a caller cannot tell that case from a hit at (0, 0,
// 0).
std::array<double, 3> PlaneSelector::pick(int x, int y) {
  double p[3] = {0, 0, 0};
  if (view_.canvas()) view_.pickActor(x, y, p, nullptr, nullptr);
  return {p[0], p[1], p[2]};
}

visual::VtkCanvas* PlaneSelector::canvas() const { return view_.canvas(); }

// ---- the view ----

CView2D::CView2D(QWidget* parent)
    : visual::CViewVTK(parent), picker_(vtkSmartPointer<vtkCellPicker>::New()), editor_(std::make_unique<ContourEditor>()) {
  picker_->PickClippingPlanesOff();
  path_ = std::make_shared<ViewContour>(this);
  openViews().push_back(this);
}

CView2D::~CView2D() {
  // Leaving the list comes before the pane refresh, so a search for this view's frame during the
  // refresh no longer finds it.
  std::erase(openViews(), this);
  if (presentations_ && presentations_->isShown(kind_)) presentations_->host().refreshPresentationsPane(true);
  // From here the holder can no longer call into a view that is half destroyed.
  if (holder_) holder_->removePlaneObserver(holderToken_);
  // Another plane view may have put its own contour there since, so the path is withdrawn only
  // while it is this view's.
  if (CView3D* v = view3D(); v && v->frame() && v->frame()->path() == path_.get()) v->frame()->setPath(nullptr);
  // The panes hold plain pointers to the layers, the probe and the integral, so they must let go
  // before layers_ is destroyed below.
  if (frame_) frame_->setControllers(nullptr, nullptr, nullptr);
  observers_.clear();
  editor_.reset();
  style_ = nullptr;
  layers_.reset();
}

void CView2D::setPlanePresentation(PlaneHolder* holder, PresentationManagerVTK* presentations, int kind) {
  // The token belongs to the old holder, so it has to be given back before holder_ is replaced. A
  // null holder leaves the view unbound.
  if (holder_) holder_->removePlaneObserver(holderToken_);
  holder_ = holder;
  presentations_ = presentations;
  kind_ = kind;
  if (holder_)
    holderToken_ = holder_->addPlaneObserver([this](bool gone) {
      if (gone) planeGone();
      else updateFromPlane();
    });
}

void CView2D::planeGone() {
  // The 3D view's presentations are going: nothing of them may be used from here on.
  if (frame_) frame_->setControllers(nullptr, nullptr, nullptr);
  // The integral points into the areas of layers_, so it is cut off before the layers are
  // destroyed.
  integral_.setAreas(nullptr, 0);
  layers_.reset();
  probe_.setContext(nullptr);
  probe_.setPresentationManager(nullptr);
  // The holder is inside its own destructor and has already given up its observer list, so no
  // token is returned. With both pointers null the view's destructor skips them too.
  holder_ = nullptr;
  presentations_ = nullptr;
  std::erase(openViews(), this);
  // Kept last, because destroying the frame can take this view with it; nothing of the view may be
  // used after it.
  if (frame_) frame_->DestroyFrame();
}

void CView2D::OnUpdate(kv::doc::View*, long, const kv::doc::HintObject&) { render(); }

// The frame set explicitly wins; otherwise the chain of parent widgets is searched, and the result
// is null when none of them is a frame.
kv::doc::Frame* CView2D::GetParentFrame() const {
  if (frame_) return frame_;
  for (QWidget* w = parentWidget(); w != nullptr; w = w->parentWidget())
    if (auto* frame = dynamic_cast<kv::doc::Frame*>(w)) return frame;
  return nullptr;
}

CView3D* CView2D::view3D() const { return presentations_ ? dynamic_cast<CView3D*>(&presentations_->host()) : nullptr; }

void CView2D::initialUpdate() {
  // The canvas is made even when no plane is set, and is kept over repeated calls. Without a
  // holder the method stops shortly after, with no layers, and commands stay off.
  if (!canvas_) canvas_ = std::make_unique<visual::VtkCanvas>(*this, false, visual::LoadStyleSettings());
  ui::WaitStatus wait(cmd2d::kStatus);
  if (!holder_ || !presentations_) return;
  // Made once from the holder's plane and later moved in place by updateFromPlane, so whatever was
  // built on this object follows it.
  if (!plane_) plane_ = implicitPlane(holder_->placedPlane());
  // Resetting first destroys the old manager before the new one is constructed; the assignment
  // alone would have both alive for a moment.
  layers_.reset();
  layers_ = std::make_unique<Manager2D>(plane_, *presentations_, *this);
  // Toggles kinds 0, 2 and 4 on the new manager. runCommand refuses commands while layers_ is
  // null, so this must follow its creation.
  for (unsigned id : {cmd2d::kLayerFirst, cmd2d::kLayerFirst + 2, cmd2d::kLayerFirst + 4}) runCommand(id);
  fitToPlane();
  probe_.setContext(&presentations_->context());
  probe_.setPresentationManager(presentations_);
  probe_.movedTo = [this](const Point3& p) {
    const auto d = canvas_->worldToDisplay(p[0], p[1], p[2]);
    // VTK counts display rows from the bottom and Qt from the top, hence the flip: in a view 600
    // high, row 0 becomes 599.
    QCursor::setPos(mapToGlobal(QPoint(d[0], height() - 1 - d[1])));
  };
  // Takes the address of the areas in the current layers, so it must be repeated whenever layers_
  // is made anew.
  integral_.setAreas(&layers_->areas(), presentations_->context().problemKind());
  if (frame_) {
    frame_->setControllers(layers_.get(), &probe_, &integral_);
    layers_->setLayersPane(frame_->pane(0));
  }
  mode_ = 0;
  zoomBox_ = false;
  if (frame_) frame_->showPane(0);
  applyInteractionMode();
  editor_->attach(*canvas_, styleSettings(), [this](int code) { notifyChanged(code); });
  editor_->widget()->menuAt = [this](int x, int y) {
    lastMenu_ = cmdcontour::kMenu;
    const auto d = canvas_->toDisplay(x, y);
    kv::gui::PopupMenu menu(cmdcontour::kMenu, this);
    if (menu.Loaded()) menu.Track(mapToGlobal(QPoint(d[0], d[1])));
  };
  // The canvas and its interactor outlive a repeated initial update, so the observer is added
  // once; a second one would set the cursor twice per move.
  if (!cursorFollower_) {
    auto follow = vtkSmartPointer<vtkCallbackCommand>::New();
    follow->SetClientData(this);
    follow->SetCallback([](vtkObject*, unsigned long, void* data, void*) {
      auto* view = static_cast<CView2D*>(data);
      vtkRenderWindowInteractor* i = view->canvas_->interaction().interactor();
      auto* style = vtkInteractorStyle::SafeDownCast(i->GetInteractorStyle());
      const int* p = i->GetEventPosition();
      view->setCursor(view->cursorShape(p[0], p[1], style ? style->GetState() : 0));
    });
    // Before the contour widget, which may keep the move to itself.
    canvas_->interaction().interactor()->AddObserver(vtkCommand::MouseMoveEvent, follow, 10.0f);
    cursorFollower_ = follow;
  }
  // The XY plot and the table of the 3D results sample this view's contour.
  if (CView3D* v = view3D(); v && v->frame()) v->frame()->setPath(path_);
  canvas_->render();
}

// Does nothing before the initial update, which reads the holder's plane itself.
void CView2D::updateFromPlane() {
  if (!layers_ || !holder_) return;
  {
    // Ends with this block, so the observers below run after the wait status is over.
    ui::WaitStatus wait(cmd2d::kStatus);
    const PlacedPlane p = holder_->placedPlane();
    plane_->SetOrigin(p.origin.data());
    plane_->SetNormal(p.normal()[0], p.normal()[1], p.normal()[2]);
    layers_->rebuild();
    refreshPanes();
    fitToPlane();
    editor_->reattach(styleSettings());
  }
  // Code 2 stands for a moved plane; selection clicks and contour commands send 1.
  notifyChanged(2);
  canvas_->render();
}

void CView2D::refreshPanes() {
  if (frame_) frame_->refreshPanes();
}

void CView2D::fitToPlane() {
  if (!canvas_ || !plane_) return;
  const double* n0 = plane_->GetNormal();
  const double len = std::sqrt(n0[0] * n0[0] + n0[1] * n0[1] + n0[2] * n0[2]);
  // Written as a negation so that a NaN length is refused along with a zero one, before the
  // division.
  if (!(len > 0)) return;
  const double n[3] = {n0[0] / len, n0[1] / len, n0[2] / len};
  // Up: the z axis unless the plane faces along it, then y.
  double up[3] = {0, 0, 1};
  // The up vector must not be parallel to the viewing direction. The limit 0.9 is about 26 degrees
  // from the z axis: normal (0, 0, 1) takes y as up, while (1, 0, 1) has a z part of about 0.71
  // and keeps z.
  if (std::abs(n[2]) > 0.9) up[0] = 0, up[1] = 1, up[2] = 0;
  vtkCamera* camera = canvas_->renderer()->GetActiveCamera();
  camera->ParallelProjectionOn();
  const double* o = plane_->GetOrigin();
  camera->SetFocalPoint(o[0], o[1], o[2]);
  // One unit along the normal just sets the direction; the reset below chooses the distance.
  camera->SetPosition(o[0] + n[0], o[1] + n[1], o[2] + n[2]);
  camera->SetViewUp(up);
  double bounds[6];
  const bool withModel = presentations_ && !presentations_->context().regions.empty();
  if (withModel) {
    auto blocks = presentations_->context().domainRegionBlocks();
    blocks->GetBounds(bounds);
  }
  // VTK gives an empty data set bounds with minimum above maximum, so such a model falls back to
  // what the canvas shows. Without a model the bounds are never filled, and the first test keeps
  // them from being read.
  if (withModel && bounds[0] <= bounds[1]) canvas_->renderer()->ResetCamera(bounds);
  else canvas_->resetCamera();
  // The focal point back onto the plane, so that what is placed at its depth lies in the plane.
  double f[3];
  camera->GetFocalPoint(f);
  // The reset puts the focal point at the centre of the box, off the plane by d along the normal.
  // For a plane at z = 2 facing z and a box centre at z = 5, d is 3 and the focal point returns to
  // z = 2. The camera keeps its distance, and under parallel projection the picture stays the same
  // size.
  const double d = (f[0] - o[0]) * n[0] + (f[1] - o[1]) * n[1] + (f[2] - o[2]) * n[2];
  const double distance = camera->GetDistance();
  const double g[3] = {f[0] - d * n[0], f[1] - d * n[1], f[2] - d * n[2]};
  camera->SetFocalPoint(g);
  camera->SetPosition(g[0] + distance * n[0], g[1] + distance * n[1], g[2] + distance * n[2]);
  canvas_->renderer()->ResetCameraClippingRange();
  canvas_->render();
}

void CView2D::notifyChanged(int code) {
  const auto copy = observers_;
  for (const auto& [token, observer] : copy) observer(WhatHappened{code});
  // The XY plot and the table follow the 3D view, whose path is this contour.
  if (CView3D* v = view3D(); v && v->frame() && v->frame()->path() == path_.get()) v->notifyObservers(WhatHappened{code});
}

int CView2D::addObserver(std::function<void(const WhatHappened&)> observer) {
  // New observers go to the front, so the latest one is called first.
  observers_.insert(observers_.begin(), {nextToken_, std::move(observer)});
  return nextToken_++;
}

void CView2D::removeObserver(int token) {
  std::erase_if(observers_, [token](const auto& o) { return o.first == token; });
}

void CView2D::applyInteractionMode() {
  if (!canvas_) return;
  // The style is made once; later calls just change its mode.
  if (!style_) {
    style_ = vtkSmartPointer<PlaneInteractorStyle>::New();
    style_->installSelector(*this);
    canvas_->setInteractorStyle(style_);
  }
  style_->setMode(effectiveMode());
  // No event gives a position here, so the shape is asked for at (0, 0); the next mouse move sets
  // it for the real one.
  setCursor(cursorShape(0, 0, style_->GetState()));
}

// The contour under the pointer decides first, then the interaction mode, then the camera movement
// in progress; the arrow remains when none of them has a say.
Qt::CursorShape CView2D::cursorShape(int x, int y, int styleState) const {
  switch (editor_ ? editor_->cursorAt(x, y) : 0) {
    case 1: return Qt::CrossCursor;
    case 2: return Qt::SizeAllCursor;
    case 3: return Qt::UpArrowCursor;
    case 4: return Qt::SizeHorCursor;
    default: break;
  }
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

// Returns false for a command it did not handle, including any command given before the layers
// exist.
bool CView2D::runCommand(unsigned id) {
  if (!layers_) return false;
  using namespace cmd3d;
  if (id >= kModeSelect && id <= kModeIntegral) {
    // The mode is set before the pane is shown, so that an activation caused by showing it is
    // compared with the new mode.
    mode_ = static_cast<int>(id - kModeSelect);
    zoomBox_ = false;
    if (frame_) frame_->showPane(mode_ == 0 ? 0 : mode_ == 3 ? 2 : 1);
    applyInteractionMode();
    return true;
  }
  if (id >= cmd2d::kLayerFirst && id <= cmd2d::kLayerLast) {
    const int kind = static_cast<int>(id - cmd2d::kLayerFirst);
    layers_->show(kind, !layers_->isShown(kind));
    if (frame_) {
      // The layer's group opens (never closes) when the pane lists one.
      auto& model = frame_->pane(0)->Grid().Model();
      for (std::size_t i = 0; i < model.Count(); ++i)
        if (model.Item(i)->Data() == static_cast<std::uint32_t>(kind) && layers_->isShown(kind)) model.Item(i)->Expand(true);
      frame_->pane(0)->PostRefresh(true, 0);
    }
    render();
    return true;
  }
  // The editor is asked before the switch, so an id it takes never reaches the cases below.
  if (editor_->onCommand(id)) {
    if (id != cmdcontour::kMoveWhole) notifyChanged(1);
    render();
    return true;
  }
  switch (id) {
    case kZoomBox:
      // mode_ stays as it was, so turning the zoom box off brings the previous mode back.
      zoomBox_ = !zoomBox_;
      applyInteractionMode();
      return true;
    case kZoomOut:
    case kZoomIn:
      zoomBox_ = false;
      applyInteractionMode();
      if (id == kZoomIn) canvas_->zoomIn();
      else canvas_->zoomOut();
      canvas_->render();
      return true;
    case kFit: fitToPlane(); return true;
    case kRescaleFirst:
      layers_->rescaleLegend(0);
      return true;
    case kTogglePanes:
      if (frame_) frame_->showPanes(!frame_->arePanesVisible());
      return true;
    case kExportPicture:
    case kExportScene: {
      // The problem's path proposes the file's name (through the 3D view when the plane window
      // has no document of its own).
      const kv::doc::Document* doc = GetDocument();
      if (doc == nullptr && view3D() != nullptr) doc = view3D()->GetDocument();
      const std::string path = doc != nullptr ? doc->GetPathName().string() : std::string();
      if (id == kExportPicture) visual::ExportPictureInteractive(canvas_->renderWindow(), path, this);
      else visual::ExportSceneInteractive(canvas_->renderWindow(), path, this);
      return true;
    }
    case cmd2d::kReloadStyles:
      layers_->reloadStyles();
      editor_->reattach(styleSettings());
      render();
      return true;
    case kXYPlot:
    case kTable:
      if (CView3D* v = view3D(); v && v->frame()) {
        // Set again on each opening, since another plane view may have put its contour there in
        // the meantime.
        v->frame()->setPath(path_);
        if (id == kXYPlot) v->frame()->openXYPlot();
        else v->frame()->openTable();
        return true;
      }
      return false;
    default: return false;
  }
}

// The pair is enabled, then checked. The mode commands show no check while the zoom box is on,
// although mode_ still remembers one.
std::pair<bool, bool> CView2D::commandState(unsigned id) const {
  using namespace cmd3d;
  if (!layers_) return {false, false};
  if (id >= kModeSelect && id <= kModeIntegral)
    return {true, !zoomBox_ && mode_ == static_cast<int>(id - kModeSelect)};
  if (id >= cmd2d::kLayerFirst && id <= cmd2d::kLayerLast)
    return {true, layers_->isShown(static_cast<int>(id - cmd2d::kLayerFirst))};
  ContourEditor::CommandState s;
  if (editor_->commandState(id, s)) return {s.enabled, s.checked};
  if (id == cmdcontour::kMoveWhole || id == cmdcontour::kUndo) return {true, false};
  switch (id) {
    case kZoomBox: return {true, zoomBox_};
    case kRescaleFirst: return {true, false};
    // runCommand rescales just the first legend here, so the other rescale commands are disabled.
    case kRescaleFirst + 1:
    case kRescaleLast: return {false, false};
    case kTogglePanes: return {true, frame_ && frame_->arePanesVisible()};
    case kXYPlot:
    case kTable: return {view3D() && view3D()->frame(), false};
    // Enables any id it does not recognise, so a caller has to filter first, as onUpdateCommand
    // does.
    default: return {true, false};
  }
}

const kv::doc::CommandMap& CView2D::GetCommandMap() const {
  static const kv::doc::CommandMap map = kv::doc::CommandMap::Extend<CView2D>(kv::doc::View::GetCommandMap())
                                             .OnRangeEx(30000, 60000, &CView2D::onCommandId)
                                             .OnUpdateRange(30000, 60000, &CView2D::onUpdateCommand);
  return map;
}

bool CView2D::onCommandId(kv::doc::CommandId id) { return runCommand(id); }

void CView2D::onUpdateCommand(kv::doc::CmdUI* ui) {
  using namespace cmd3d;
  const unsigned id = ui->Id();
  // Ids outside this set are routed on; otherwise the default of commandState would enable
  // commands that belong to others.
  const bool known = (id >= kModeSelect && id <= kModeIntegral) || (id >= kZoomBox && id <= kZoomIn) ||
                     (id >= cmd2d::kLayerFirst && id <= cmd2d::kLayerLast) ||
                     (id >= cmdcontour::kReverse && id <= cmdcontour::kDeleteNode && id != 35510) ||
                     (id >= kRescaleFirst && id <= kRescaleLast) || id == kTogglePanes || id == kXYPlot || id == kTable ||
                     id == kExportPicture || id == kExportScene;
  if (!known) return ui->ContinueRouting();
  const auto [enabled, checked] = commandState(id);
  ui->Enable(enabled);
  // The exports are plain commands: no check mark.
  if (id != kExportPicture && id != kExportScene) ui->SetCheck(checked ? 1 : 0);
  ContourEditor::CommandState s;
  if (editor_->commandState(id, s) && s.text) ui->SetText(common::GetLine(common::LoadResString(s.text), 0));
}

vtkActor* CView2D::pickActor(int x, int y, double position[3], vtkIdType* cell, vtkDataSet** dataSet) {
  // With no tolerance the ray must hit a cell exactly, so a click beside an area does not select
  // it.
  picker_->SetTolerance(0);
  picker_->Pick(x, y, 0, canvas_->renderer());
  picker_->GetPickPosition(position);
  // After a miss the cell id is -1 and the returned actor null. The cell and data set outputs may
  // be null, the position may not.
  if (cell) *cell = picker_->GetCellId();
  if (dataSet) *dataSet = picker_->GetDataSet();
  return picker_->GetActor();
}

void CView2D::clickAt(int x, int y, bool ctrl) {
  if (!layers_) return;
  double p[3];
  auto* area = dynamic_cast<VtkArea2d*>(layers_->findEntity(pickActor(x, y, p, nullptr, nullptr)));
  PlotContext& context = presentations_->context();
  // A plain click on an empty spot therefore clears the selection.
  if (!ctrl) presentations_->clearSelection();
  if (area && area->region) {
    // Without Ctrl the region ends up as the sole selection, even if it was selected before. With
    // Ctrl its own state flips and the others keep theirs.
    area->region->select(context, ctrl ? !area->region->selected : true);
    if (area->region->selected) presentations_->notifyNamedSelection(3, area->region->name);
  }
  presentations_->refreshAll();
  presentations_->canvas().render();
  presentations_->notifyObservers();
  presentations_->refreshIntegralPane();
  // The areas take over the new selection from the context before the shown layers are restyled,
  // so that the layers do not draw the old state.
  for (auto& a : layers_->areas().areas()) a.refresh(context);
  for (int kind = 0; kind <= 5; ++kind)
    if (layers_->isShown(kind)) layers_->layer(kind)->restyle();
  notifyChanged(1);
  refreshPanes();
  render();
}

void CView2D::probeClickAt(int x, int y) {
  if (!layers_) return;
  double p[3];
  vtkIdType cell = -1;
  vtkDataSet* data = nullptr;
  pickActor(x, y, p, &cell, &data);
  // A miss leaves no cell to interpolate in, so the probe gets the bare point instead.
  if (cell < 0) data = nullptr;
  ui::CPropertiesPane* pane = frame_ ? frame_->pane(1) : nullptr;
  if (data) probe_.probeInCell(pane, {p[0], p[1], p[2]}, data, cell);
  else probe_.probeAt(pane, {p[0], p[1], p[2]});
}

void CView2D::contextClickAt(int x, int y, bool ctrl) {
  // A click on a legend is its widget's (it opens the legend's menu).
  if (!layers_) return;
  double p[3];
  auto* area = dynamic_cast<VtkArea2d*>(layers_->findEntity(pickActor(x, y, p, nullptr, nullptr)));
  // A right click on a selected region keeps a selection of several for the menu. Anywhere else it
  // first acts as a click, so the menu applies to what lies under the pointer.
  if (!area || !area->region || !area->region->selected) clickAt(x, y, ctrl);
  lastMenu_ = cmd2d::kMenu;
  const auto d = canvas_->toDisplay(x, y);
  kv::gui::PopupMenu menu(cmd2d::kMenu, this);
  if (menu.Loaded()) menu.Track(mapToGlobal(QPoint(d[0], d[1])));
}

// ---- the frame ----

Frame2D::Frame2D() {
  // The plane results take the 3D results' title with their window number.
  SetTitlePrefix(common::GetLine(common::LoadResString(143), 0));
  bar_ = MakeResultsToolBar(*this, kFrame2DBar, kFrame2DBar, [this](unsigned id) {
    if (view_) view_->runCommand(id);
    // Brings the buttons up to date at once instead of at the next tick of the timer below.
    OnIdleUpdateCmdUI();
  });
  resetToolBars();
  auto* timer = new QTimer(this);
  connect(timer, &QTimer::timeout, this, [this] { OnIdleUpdateCmdUI(); });
  // Command states are polled four times a second, as the view does not report each change to the
  // bar.
  timer->start(250);
  // The plane frame's probe pane has an id (and caption) of its own; it shows the 3D probe.
  const unsigned ids[3] = {kLayersPane, kPlaneProbePane, kIntegralPane};
  // The order of the ids fixes the pane numbers used throughout: 0 layers, 1 probe, 2 integral.
  MakeTrackedPanes(*this, this, ids, panes_, docks_);
  lastActivated_ = panes_[0];
}

Frame2D::~Frame2D() {
  // The controllers belong to the view, and the view's pointer back to this frame is cleared next,
  // so neither side reaches the other after this.
  for (auto* p : panes_) p->SetController(nullptr);
  if (view_) view_->setFrame(nullptr);
}

void Frame2D::resetToolBars() {
  if (!bar_) return;
  if (ResultsToolBarAddins()) ResultsToolBarAddins()(*bar_, kFrame2DBar);
  bar_->adjustSize();
  bar_->updateGeometry();
}

void Frame2D::OnIdleUpdateCmdUI() {
  if (bar_) UpdateResultsToolBar(*bar_, [this](unsigned id) { return view_ ? view_->commandState(id) : std::pair{false, false}; });
}

bool Frame2D::Create(const kv::doc::CreateContext& context) {
  // Without its tool bar the frame is not made.
  if (!bar_ || !CFloatFrame::Create(context)) return false;
  auto* view = dynamic_cast<CView2D*>(GetActiveView());
  if (!view) return false;
  view_ = view;
  view_->setFrame(this);
  return true;
}

// For a frame made without a document template; both ends of the link are set, as Create does.
void Frame2D::setView(CView2D* view) {
  view_ = view;
  setCentralWidget(view);
  view->setFrame(this);
}

// The panes do not own what they get here, so the view passes nulls before its layers go.
void Frame2D::setControllers(Manager2D* layers, ProbePaneController* probe, IntegralPaneController2d* integral) {
  panes_[0]->SetController(layers);
  panes_[1]->SetController(probe);
  panes_[2]->SetController(integral);
}

void Frame2D::showPane(int i) {
  // An index outside the panes throws from at().
  docks_.at(static_cast<std::size_t>(i))->show();
  docks_.at(static_cast<std::size_t>(i))->raise();
  lastActivated_ = panes_.at(static_cast<std::size_t>(i));
  panes_.at(static_cast<std::size_t>(i))->PostRefresh(true, 0);
}

// One visible pane is enough, so the toggle command hides the rest along with it before it shows
// them all again.
bool Frame2D::arePanesVisible() const {
  for (auto* d : docks_)
    if (d->isVisible()) return true;
  return false;
}

void Frame2D::showPanes(bool show) {
  for (auto* d : docks_) d->setVisible(show);
  if (show) docks_[0]->raise();
}

void Frame2D::refreshPanes() {
  for (auto* p : panes_) p->PostRefresh(true, 0);
}

void Frame2D::paneActivated(CTrackablePropertiesPane* pane) {
  if (!pane || pane == lastActivated_) return;
  lastActivated_ = pane;
  // The reverse of runCommand's choice of pane. A pane that is none of the three gives 0, which
  // issues no command.
  const unsigned command = pane == panes_[0]   ? cmd3d::kModeSelect
                           : pane == panes_[1] ? cmd3d::kModeProbe
                           : pane == panes_[2] ? cmd3d::kModeIntegral
                                               : 0u;
  // The comparison with the current mode breaks the circle in which a command shows a pane and the
  // pane's activation would issue the command again.
  if (command && view_ && view_->layers() && command != cmd3d::kModeSelect + static_cast<unsigned>(view_->mode()))
    view_->runCommand(command);
}

// ---- opening and closing ----

Frame2D* OpenFrame2D(PlaneHolder& holder, PresentationManagerVTK& presentations, int kind) {
  // A plane has at most one window open through here; asking again brings the existing one
  // forward.
  if (Frame2D* open = FindFrame2D(&holder)) {
    open->ActivateFrame(true);
    return open;
  }
  auto* view3d = dynamic_cast<CView3D*>(&presentations.host());
  Frame3D* frame3d = view3d ? view3d->frame() : nullptr;
  kv::doc::Document* document = view3d ? view3d->GetDocument() : nullptr;
  kv::doc::DocTemplate* docTemplate = ResultsTemplate(kFrame2DTemplateId);
  if (frame3d && frame3d->SubWindow() && document && docTemplate) {
    // A window of the problem among the desktop's.
    auto* frame = dynamic_cast<Frame2D*>(docTemplate->CreateNewFrame(document, nullptr));
    if (!frame || !frame->view()) return nullptr;
    // Must come between creating the frame and its initial update, which needs the holder to build
    // the layers.
    frame->view()->setPlanePresentation(&holder, &presentations, kind);
    docTemplate->InitialUpdateFrame(frame, document, true);
    return frame;
  }
  auto* frame = new Frame2D;
  frame->setView(new CView2D);
  frame->view()->setPlanePresentation(&holder, &presentations, kind);
  const std::string title = view3d ? view3d->results().title : std::string();
  frame->setWindowTitle(QString::fromStdString(common::GetLine(common::LoadResString(143), 0) + " " + title));
  frame->resize(800, 600);
  frame->show();
  // Lets the window be shown and laid out before the initial update fits the camera to its size.
  QApplication::processEvents();
  frame->view()->initialUpdate();
  return frame;
}

// A null holder finds nothing, so views whose plane has gone, and whose own holder is null, are
// never matched.
Frame2D* FindFrame2D(const PlaneHolder* holder) {
  for (CView2D* v : openViews())
    if (holder && v->planePresentation() == holder && v->frame()) return v->frame();
  return nullptr;
}

// Because the view leaves the list at once, opening the same plane right afterwards makes a new
// window instead of raising the one that is going.
void CloseFrame2D(const PlaneHolder* holder) {
  Frame2D* frame = FindFrame2D(holder);
  if (!frame) return;
  // Closed from now on, though the window goes later.
  std::erase(openViews(), frame->view());
  frame->DestroyFrame();
}

}  // namespace kv::plot3d
