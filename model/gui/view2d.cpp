/*
 * Shows the document's 2D model in a VTK window and turns Qt events, document notifications and
 * menu commands into changes of camera, sketch or document. OnInitialUpdate builds the working
 * parts (grid, sketch, interactor style, transfer handler), and most gestures and zooms need it to
 * have run. Document changes reach OnUpdate, which usually just notes that a sync is due; redraw
 * does the work later. Requests to draw pass through invalidate or invalidateFeedback and are
 * gathered by a zero-length timer. redraw keeps the lower layers as a picture, so that hovering
 * and dragging draw only the top layers anew.
 */
#include "model/gui/view2d.h"

#include <cmath>

#include <QMainWindow>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>

#include <vtkCamera.h>
#include <vtkPointData.h>
#include <vtkUnsignedCharArray.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>

#include "kit/format/point_stringizer.h"
#include "model/document/edit_operations.h"
#include "model/document/selection_state.h"
#include "model/edit/delete_selection.h"
#include "model/edit/extent_spacing.h"
#include "model/edit/selection_ops.h"
#include "model/gui/copy_move_dialog.h"
#include "model/gui/export_dialog.h"
#include "model/gui/model_props_sheet.h"
#include "model/gui/model_dialogs.h"
#include "model/gui/sketch_style.h"
#include "model/gui/transfer.h"
#include "model/mesh/mesh_commands.h"
#include "platform/base/res/resource_module.h"
#include "platform/doc/frame.h"
#include "platform/gui/frames.h"
#include "view3d/visual/picture_dialog.h"
#include "view3d/visual/scene_export.h"

namespace kv::sketch2d {

using namespace ModelSpace;

namespace {

// The model's coordinate format as the coordinate display reads it.
::CoordinateFormat DisplayFormat(const ModelSpace::CoordinateFormat& f) {
  ::CoordinateFormat out;
  // The two CoordinateFormat types, one global and one in ModelSpace, are distinct, so the fields
  // are carried over one by one. A field added to both must be added here too, or the display
  // keeps its default.
  out.coordinateSystem = f.coordinateSystem;
  out.lengthUnit = f.lengthUnit;
  out.polar = f.polar;
  out.levels = f.levels;
  out.modelDepth = f.modelDepth;
  return out;
}

}  // namespace

// Sets only what needs no document; everything that reads the model waits for OnInitialUpdate.
View2d::View2d() : Canvas(kv::visual::LoadStyleSettings()) {
  context_.isView = 1;
  context_.separateSteps = 1;
  context_.owner = this;
  context_.snapToGrid = false;
  context_.gridOriginX = 0;
  context_.gridOriginY = 0;
  context_.gridStepX = 1.0;
  context_.gridStepY = 1.0;
  context_.automationBatch = false;
  context_.pickTolerance = 2.0;
  setMinimumSize(120, 90);
  // Without this Qt sends the window none of the drag and drop events handled below.
  setAcceptDrops(true);
  // The panes come first because the coordinate display is given a raw pointer to them.
  panes_ = std::make_unique<CoordinatePanes>(*this);
  coords_ = std::make_unique<PointStringizer>(panes_.get(), 2);
}

View2d::~View2d() {
  if (hasDocument()) {
    CModelDocImpl& doc = document();
    (void)doc;
  }
  // The parts that refer back to this view go while the view is still whole. The style is
  // reference counted, so dropping style_ alone need not destroy it: detach cuts its link to the
  // view before the interactor lets go of it.
  transfer_.reset();
  grid_.reset();
  if (style_) {
    style_->detach();
    setInteractorStyle(nullptr);
  }
  style_ = nullptr;
  model_.reset();
}

bool View2d::hasDocument() const { return dynamic_cast<CModelDocImpl*>(GetDocument()) != nullptr; }

// Call this only after hasDocument() has returned true: the cast is dereferenced without a test,
// and it gives null for a missing document or one of another type.
CModelDocImpl& View2d::document() const { return *dynamic_cast<CModelDocImpl*>(GetDocument()); }

// Climbs from the direct parent and returns the nearest widget that is also a document frame; null
// when the view stands in no frame.
kv::doc::Frame* View2d::GetParentFrame() const {
  for (QWidget* w = parentWidget(); w != nullptr; w = w->parentWidget())
    if (auto* frame = dynamic_cast<kv::doc::Frame*>(w)) return frame;
  return nullptr;
}

void View2d::OnInitialUpdate() {
  if (hasDocument()) document().RegisterContext(context_);
  // The render window is attached only while there is no sketch yet, and before the grid, sketch
  // and style are created for this view.
  if (!model_) attach(renderWindow());
  grid_ = std::make_unique<SketchGrid>(*this);
  model_ = std::make_unique<SketchModel>(*this);
  style_ = vtkSmartPointer<SwitchedInteractorStyle2d>::New();
  style_->setView(this);
  setInteractorStyle(style_);
  transfer_ = std::make_unique<TransferHandler>(*this);
  // A mode chosen before the style existed was stored by setMode without telling anyone, so the
  // view goes back to mode 0 and the new style is informed.
  if (mode_ != 0) {
    mode_ = 0;
    style_->modeChanged();
  }
  setCursor(Qt::ArrowCursor);
  zoomToExtents();
  // Before the window has its size the aspect is unknown: the first render zooms again.
  extentsPending_ = renderer()->GetSize()[0] <= 1 || renderer()->GetSize()[1] <= 1;
  toggleLayer(kLayerBreakingPoints);
  grid_->refresh();
  invalidate();
  coords_->SetThreeCoordinates(false);
  if (hasDocument()) coords_->SetCoordinateFormat(DisplayFormat(*document().GetModelSettings()));
  updatePrecision();
}

void View2d::RebuildSketch() {
  // The old sketch is destroyed before the new one is made. A plain assignment would build the new
  // one first, and for a moment two sketches would be tied to the same view.
  model_.reset();
  model_ = std::make_unique<SketchModel>(*this);
  invalidate();
}

void View2d::OnUpdate(kv::doc::View*, long hint, const kv::doc::HintObject& object) {
  if (!model_) return;
  if (hint == 9) return;
  // Records may come one by one while undo restores them, so geometry waits for the next
  // render, when the model is whole again; a restyle reads flags only and a removal clears the
  // hovered entity at once.
  const int code = hint >= 42 && hint <= 56 ? static_cast<int>((hint - 42) % 5) : -1;
  // Hints 42 to 56 form three runs of five, for nodes, edges and areas, and code is the place
  // within the run. Hint 50 gives (50 - 42) % 5 = 3, a selection change, and lies in the edge run;
  // hint 51 gives 4, the removal of an edge. Any hint outside the range gets -1 and leaves the
  // record null.
  void* record = nullptr;
  if (hint >= 42 && hint <= 46) record = const_cast<maNode*>(object.As<const maNode>());
  else if (hint >= 47 && hint <= 51) record = const_cast<maEdge*>(object.As<const maEdge>());
  else if (hint >= 52 && hint <= 56) record = const_cast<maArea*>(object.As<const maArea>());
  // Anything but a selection may have moved, added or freed records the lookup grid holds.
  if (code != 3 && !model_->selectionOnly()) model_->modelChanged();
  // Three ways on: a selection or removal with a known record is handled at once; during a pure
  // selection command the states are refreshed; anything else waits for redraw. With a sync
  // already pending the refresh is left out, since the records may not be whole yet and redraw
  // brings the sketch up to date anyway.
  if ((code == 3 || code == 4) && record != nullptr) model_->onHint(hint, record);
  else if (model_->selectionOnly() && !syncPending_) model_->refreshStates();
  else syncPending_ = true;
  // Whether the layers changed is for the sketch to say when it is brought up to date.
  invalidateFeedback();
}

// mode_ is stored before the style is told, so the style sees the new mode when it asks. The
// cursor is set even when the mode stays the same.
void View2d::setMode(int mode) {
  const bool changed = mode != mode_;
  mode_ = mode;
  if (changed && style_) style_->modeChanged();
  setModeCursor();
}

void View2d::setModeCursor() { setCursor(mode_ == kModeDraw ? Qt::CrossCursor : mode_ == kModeZoom ? Qt::SizeAllCursor : Qt::ArrowCursor); }

// savedMode_ is filled by the kZoomMode command just before it enters zoom mode; in other modes
// this does nothing.
void View2d::leaveZoomMode() {
  if (mode_ == kModeZoom) setMode(savedMode_);
}

double View2d::arcAngle() const { return arcAngleSource_ ? arcAngleSource_() : 0.0; }

// For changes to the layers below the hover group or to the camera: the stored picture is dropped,
// and the next redraw makes it anew. When only the hover group or a gesture's outline changes,
// invalidateFeedback alone is enough and cheaper.
void View2d::invalidate() {
  baseStale_ = true;
  invalidateFeedback();
}

// Many requests in one turn of the event loop lead to one redraw. The timer is bound to this
// object, so it doesn't fire after the view is gone, and it tests the flag again because redraw
// may have run directly in the meantime and cleared it.
void View2d::invalidateFeedback() {
  if (renderPending_) return;
  renderPending_ = true;
  QTimer::singleShot(0, this, [this] {
    if (renderPending_) redraw();
  });
}

// The steps build on each other: first the extent, then the pending sync, then the flush, the grid
// and the overlays, and only then the pixels are read.
void View2d::redraw() {
  renderPending_ = false;
  // A model without geometry is shown one length unit around the origin, also when its unit
  // is set after the window opened (a new problem's model takes the problem's unit).
  if (!extentsPending_ && hasDocument() && document().GetModelSettings()->lengthUnit != zoomedUnit_) {
    CMaNodePool::Cursor nodes;
    // No first node means a model without geometry, which is zoomed again. With nodes present the
    // camera stays, and noting the unit ends this test for later redraws.
    if (nodes.First(document().GetNodePool()) == nullptr) extentsPending_ = true;
    else zoomedUnit_ = document().GetModelSettings()->lengthUnit;
  }
  if (extentsPending_ && renderWindow()->GetSize()[0] > 1 && renderWindow()->GetSize()[1] > 1) {
    extentsPending_ = false;
    zoomToExtents();
    // zoomToExtents has just asked for another redraw through invalidate. This redraw already
    // covers it, so the flag is cleared and the queued timer finds nothing to do.
    renderPending_ = false;
  }
  if (syncPending_ && model_) {
    // Cleared before the call, so that an update arriving during the sync can ask for another one.
    syncPending_ = false;
    model_->synchronise();
  }
  if (model_ && model_->flush()) baseStale_ = true;
  // The window may have changed its size after the last resize event was seen (a new pane
  // laid out by its splitter): the grid follows the size it is drawn at.
  if (grid_) grid_->refresh();
  if (style_) style_->redrawOverlays();
  const int* size = renderWindow()->GetSize();
  // The camera's modification time catches changes made past invalidate, for example by VTK
  // itself. A picture taken at another size or camera position would not line up with the layers
  // drawn over it.
  if (size[0] != baseWidth_ || size[1] != baseHeight_ || camera()->GetMTime() != baseCameraTime_) baseStale_ = true;
  if (baseStale_ && size[0] > 0 && size[1] > 0) {
    // The layers below the hover group, kept as a picture...
    renderLayers(true, false);
    if (!baseImage_) {
      baseImage_ = vtkSmartPointer<vtkImageData>::New();
      baseTexture_ = vtkSmartPointer<vtkTexture>::New();
      // The picture is drawn back pixel for pixel; interpolation could only blur it.
      baseTexture_->InterpolateOff();
      baseTexture_->SetInputData(baseImage_);
    }
    auto pixels = vtkSmartPointer<vtkUnsignedCharArray>::New();
    // Colour only: the alpha the blending left in the frame buffer is no part of the picture.
    renderWindow()->GetPixelData(0, 0, size[0] - 1, size[1] - 1, 0, pixels, 0);
    // The dimensions must match the pixels just read: a window of 800 by 600 gives 480000 colour
    // triples, one for each image point.
    baseImage_->SetDimensions(size[0], size[1], 1);
    baseImage_->GetPointData()->SetScalars(pixels);
    baseImage_->Modified();
    baseWidth_ = size[0];
    baseHeight_ = size[1];
    // Read after the lower layers were drawn, so that a camera change made by that render doesn't
    // mark the new picture stale at the next redraw.
    baseCameraTime_ = camera()->GetMTime();
    baseStale_ = false;
  }
  // ... and the hover group and the gestures' outlines drawn on it.
  if (baseImage_ && !baseStale_) renderLayers(false, true);
  else render();
}

// Draws one half of the layers: below alone for the picture to be stored, top alone over the
// stored picture. Changes made for the pass are taken back before returning, including the bottom
// layer's visibility, which may have been off already.
void View2d::renderLayers(bool below, bool top) {
  // The top layers are the dragged edges (with the hover group) and the connections.
  auto isTop = [](int layer) { return layer == kLayerDragged || layer == kLayerConnections; };
  vtkRenderer* bottom = renderer(kLayerStacking[0]);
  const bool bottomShown = isLayerVisible(kLayerStacking[0]);
  for (int layer = 0; layer < kLayerCount; ++layer)
    renderer(layer)->SetDraw(isTop(layer) ? top : below);
  if (!below) {
    // The bottom renderer draws the picture of the layers below as its background.
    bottom->SetDraw(true);
    bottom->SetBackgroundTexture(baseTexture_);
    bottom->TexturedBackgroundOn();
    // The bottom renderer has to draw for its background to appear, but its own contents are in
    // the picture already and would be drawn a second time.
    setLayerVisible(kLayerStacking[0], false);
  }
  render();
  if (!below) {
    bottom->TexturedBackgroundOff();
    bottom->SetBackgroundTexture(nullptr);
    setLayerVisible(kLayerStacking[0], bottomShown);
  }
  // All renderers draw again, so a render started elsewhere, such as during the picture export,
  // isn't left with half of the layers.
  for (int layer = 0; layer < kLayerCount; ++layer) renderer(layer)->SetDraw(true);
}

void View2d::resizeEvent(QResizeEvent* event) {
  CViewVTK::resizeEvent(event);
  if (grid_) grid_->refresh();
  invalidate();
}

bool View2d::event(QEvent* event) {
  // A double click is the window's own (a node, or the properties); VTK would take it for a
  // second press.
  if (event->type() == QEvent::MouseButtonDblClick) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton && style_) style_->doubleClick();
    // Double clicks of the other buttons end here too, without any action.
    return true;
  }
  return CViewVTK::event(event);
}

// Accepting here is what makes Qt go on sending move and drop events for this drag.
void View2d::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData() != nullptr && event->mimeData()->hasFormat(ModelClipboardMime()) && hasDocument() && transfer_) {
    transfer_->keyFeedback(false, (event->keyboardModifiers() & Qt::ControlModifier) != 0,
                           (event->keyboardModifiers() & Qt::ShiftModifier) != 0);
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void View2d::dragMoveEvent(QDragMoveEvent* event) {
  if (event->mimeData() == nullptr || !event->mimeData()->hasFormat(ModelClipboardMime()) || !transfer_) return event->ignore();
  transfer_->keyFeedback(false, (event->keyboardModifiers() & Qt::ControlModifier) != 0,
                         (event->keyboardModifiers() & Qt::ShiftModifier) != 0);
  // Between windows: a copy, with Ctrl a move.
  event->setDropAction((event->keyboardModifiers() & Qt::ControlModifier) ? Qt::MoveAction : Qt::CopyAction);
  event->accept();
}

void View2d::dropEvent(QDropEvent* event) {
  if (event->mimeData() == nullptr || !event->mimeData()->hasFormat(ModelClipboardMime()) || !transfer_) return event->ignore();
  const QPointF at = event->posF();
  // Qt counts y from the top, the grid from the bottom: in a window 400 high, y = 0 becomes 399
  // and y = 399 becomes 0. transfer_ was tested above, and OnInitialUpdate creates grid_ before
  // it.
  const Pt p = grid_->displayToWorld(at.x(), height() - 1 - at.y());
  transfer_->endKeyFeedback();
  const std::string error = transfer_->dropData(event->mimeData()->data(ModelClipboardMime()), p);
  if (!error.empty()) {
    statusText_ = QString::fromStdString(error);
    // The drop stays unaccepted, so a refused move isn't reported to the source window as done.
    return event->ignore();
  }
  // This action is what the source's drag gets as its result, and on a move the source deletes its
  // originals. It is therefore set only once the data has landed.
  event->setDropAction((event->keyboardModifiers() & Qt::ControlModifier) ? Qt::MoveAction : Qt::CopyAction);
  event->accept();
  invalidate();
}

void View2d::dragLeaveEvent(QDragLeaveEvent* event) {
  if (transfer_) transfer_->endKeyFeedback();
  event->accept();
}

void View2d::leaveEvent(QEvent* event) {
  CViewVTK::leaveEvent(event);
  if (style_) style_->OnLeave();
}

// ---- zoom ---------------------------------------------------------------------------------

void View2d::zoomBy(double factor) {
  camera()->Zoom(factor);
  if (grid_) grid_->refresh();
  invalidate();
}

void View2d::zoomToExtents() {
  // Noting the unit here keeps redraw from seeing a changed unit and zooming a second time.
  if (hasDocument()) zoomedUnit_ = document().GetModelSettings()->lengthUnit;
  const auto b = model_ ? model_->modelBounds() : std::array<double, 4>{-1, -1, 1, 1};
  // The sketch gives min x, min y, max x, max y, while VTK wants the pairs min x, max x, min y,
  // max y, min z, max z; hence the order 0, 2, 1, 3.
  double bounds[6] = {b[0], b[2], b[1], b[3], 0, 0};
  renderer()->ResetCamera(bounds);
  const int* size = renderer()->GetSize();
  // Window and model are compared by width over height: a window of 800 by 600 gives a = 1.33, a
  // model 4 wide and 2 high gives m = 2. A height of zero, in the window or the model, counts as
  // ratio 1 and avoids a division by zero.
  const double a = size[1] > 0 ? double(size[0]) / size[1] : 1.0;
  const double h = b[3] - b[1];
  const double m = h > 0 ? (b[2] - b[0]) / h : 1.0;
  camera()->SetParallelScale(ExtentsScale(camera()->GetParallelScale(), a, m));
  if (grid_) grid_->refresh();
  invalidate();
}

void View2d::zoomToRect(Pt p1, Pt p2) {
  vtkCamera* c = camera();
  kv::sketch2d::CameraState s = kv::visual::CameraStateOf(c);
  // The view is centred on the middle of the rectangle with factor 1.0 first; the enlargement
  // follows as a separate step.
  s = ZoomCentred(s, {(p1.x + p2.x) / 2, (p1.y + p2.y) / 2}, 1.0);
  kv::visual::SetCameraState(c, s);
  const int* size = renderer()->GetSize();
  const double factor = RectZoomFactor(size[0], size[1], p2.x - p1.x, p2.y - p1.y, grid_->pixelSize());
  // A rectangle without width or height can give an infinite or undefined factor. Then the view is
  // only centred.
  if (std::isfinite(factor) && factor > 0) c->Zoom(factor);
  grid_->refresh();
  invalidate();
}

void View2d::zoomAt(Pt p, double x) {
  kv::visual::SetCameraState(camera(), ZoomAt(kv::visual::CameraStateOf(camera()), p, x));
  grid_->refresh();
  invalidate();
}

void View2d::zoomCentred(Pt p, double x) {
  kv::visual::SetCameraState(camera(), ZoomCentred(kv::visual::CameraStateOf(camera()), p, x));
  grid_->refresh();
  invalidate();
}

// Needs the style, and with snap the grid too, so it is valid only after OnInitialUpdate. The same
// holds for pressPoint, while mouseKeyFlags answers 0 without a style.
Pt View2d::cursorPoint(bool snap) const {
  const Pt p = style_->mousePoint();
  return snap ? grid_->snap(p) : p;
}

Pt View2d::pressPoint(bool snap) const {
  const Pt p = style_->pressPoint();
  return snap ? grid_->snap(p) : p;
}

int View2d::mouseKeyFlags() const { return style_ ? style_->keyFlags() : 0; }

// ---- status -------------------------------------------------------------------------------

namespace {

// QWidget::window() stops at the nearest window, which may be a floating one, so the loop goes on
// through the parents and the outermost main frame wins. The result is null when that window has
// no StatusBarEx, and callers must test for it.
kv::gui::StatusBarEx* MainStatusBar(QWidget* w) {
  QWidget* top = w->window();
  for (QWidget* p = w; p != nullptr; p = p->parentWidget())
    if (auto* main = dynamic_cast<kv::gui::MainFrameWindow*>(p)) top = main;
  if (auto* window = qobject_cast<QMainWindow*>(top))
    if (auto* bar = dynamic_cast<kv::gui::StatusBarEx*>(window->statusBar())) return bar;
  return nullptr;
}

}  // namespace

// The coordinate display's panes: the texts are kept for the window's own use and go to the
// main frame's status bar when there is one.
class View2d::CoordinatePanes : public CoordinatePaneBar {
public:
  explicit CoordinatePanes(View2d& view) : view_(view) {}
  void SetPaneText(int pane, const std::string& text) override { view_.setPaneText(pane, QString::fromStdString(text)); }
  int GetPaneWidth(int pane) const override {
    const kv::gui::StatusBarEx* bar = MainStatusBar(&view_);
    // Without a bar, or with too few panes, the last width set is returned; it is one value for
    // all panes.
    return bar != nullptr && bar->PaneCount() > pane ? bar->PaneWidth(pane) : width_;
  }
  void SetPaneWidth(int pane, int width) override {
    width_ = width;
    if (kv::gui::StatusBarEx* bar = MainStatusBar(&view_); bar != nullptr && bar->PaneCount() > pane)
      bar->SetPaneWidth(pane, width);
  }
  int MeasureText(const std::string& text, const void* font) const override {
    // The untyped font must point to a QFont; null means the view's own font.
    const QFont f = font != nullptr ? *static_cast<const QFont*>(font) : view_.font();
    return QFontMetrics(f).horizontalAdvance(QString::fromStdString(text));
  }
  // Nothing to do, because SetPaneText hands each text on at once.
  void Redraw() override {}

private:
  View2d& view_;
  int width_ = 0;
};

void View2d::setPaneText(int pane, const QString& text) {
  if (pane == 2) coordinateText_ = text;
  if (auto* bar = MainStatusBar(this); bar && bar->PaneCount() > pane) bar->SetPaneText(pane, text, false);
}

void View2d::updatePrecision() {
  if (!grid_ || !hasDocument()) return;
  const double px = grid_->pixelSize();
  // Written as a negation so that NaN is turned away along with zero and negative sizes.
  if (!(px > 0) || !std::isfinite(px)) return;
  // Pixels per displayed length unit, in single precision as the display keeps it.
  const double perUnit = static_cast<float>(document().UnitFactor() / px);
  if (perUnit > 0) coords_->SetExtents(perUnit, perUnit);
}

void View2d::showCursorPoint(Pt p) {
  ::PointF shown;
  coords_->ToDisplayPoint(shown, {static_cast<float>(p.x), static_cast<float>(p.y)});
  coords_->ShowPoint(shown, 2);
}

void View2d::showPointPair(Pt a, Pt b, bool normalise) {
  ::RectF shown;
  coords_->ToDisplayRect(shown, {static_cast<float>(a.x), static_cast<float>(a.y)},
                         {static_cast<float>(b.x), static_cast<float>(b.y)}, normalise);
  coords_->ShowRect(shown, 2);
}

// The flag pairs this with endPairDisplay: a repeated begin, or an end without a begin, doesn't
// resize the pane again.
void View2d::beginPairDisplay() {
  if (pairDisplay_) return;
  pairDisplay_ = true;
  coords_->ResizePane(2, true);
}

void View2d::endPairDisplay() {
  if (!pairDisplay_) return;
  pairDisplay_ = false;
  coords_->ResizePane(2, false);
}

void View2d::showStatusText(Pt p) {
  statusText_ = QString::fromStdString(model_->statusTextAt(p));
  if (auto* bar = MainStatusBar(this); bar && bar->PaneCount() > 1) bar->SetPaneText(1, statusText_, false);
}

// Id 0 clears the message. The text goes to pane 0, which clearStatus leaves alone.
void View2d::showStatusMessage(unsigned messageId) {
  statusMessage_ = messageId == 0 ? QString() : QString::fromStdString(kv::base::LoadResString(messageId));
  if (auto* bar = MainStatusBar(this); bar && bar->PaneCount() > 0) bar->SetPaneText(0, statusMessage_, false);
}

void View2d::clearStatus() {
  coordinateText_.clear();
  statusText_.clear();
  if (auto* bar = MainStatusBar(this)) {
    if (bar->PaneCount() > 1) bar->SetPaneText(1, {}, false);
    if (bar->PaneCount() > 2) bar->SetPaneText(2, {}, false);
  }
}

void View2d::showContextMenu(unsigned menuId, int x, int y) {
  // Noted before the menu is loaded, so it tells which menu was asked for even if none appears.
  lastMenu_ = menuId;
  // The interactor's position counts from the bottom of the window.
  const QPoint at = mapToGlobal(QPoint(x, height() - 1 - y));
  kv::gui::PopupMenu menu(menuId, this, "Model");
  if (menu.Loaded()) menu.Track(at);
}

bool View2d::hasSelection() const {
  if (!hasDocument()) return false;
  const CModelDocImpl& doc = document();
  return doc.viewSelectionCounts[0] + doc.viewSelectionCounts[1] + doc.viewSelectionCounts[2] != 0;
}

// ---- commands -----------------------------------------------------------------------------

const kv::doc::CommandMap& View2d::GetCommandMap() const {
  // Built at the first call and shared by all views. The whole id range goes to both handlers, so
  // each must pass on what it doesn't know: OnCommand by returning false, OnUpdateCommand through
  // ContinueRouting.
  static const kv::doc::CommandMap map = kv::doc::CommandMap::Extend<View2d>(kv::doc::View::GetCommandMap())
                                             .OnRangeEx(30000, 60000, &View2d::OnCommand)
                                             .OnUpdateRange(30000, 60000, &View2d::OnUpdateCommand);
  return map;
}

bool View2d::runCommand(unsigned id) { return OnCmdMsg(id, kv::doc::kCommandCode, nullptr, nullptr); }

// Asks along the same route as a menu item. An id whose handler sets nothing comes back with the
// initial state of CmdUI.
std::pair<bool, int> View2d::commandState(unsigned id) {
  kv::doc::CmdUI ui(id);
  OnCmdMsg(id, kv::doc::kUpdateCode, &ui, nullptr);
  return {ui.Enabled(), ui.Check()};
}

bool View2d::OnCommand(kv::doc::CommandId id) {
  if (!model_ || !hasDocument()) return false;
  CModelDocImpl& doc = document();
  switch (id) {
    case cmd::kToggleDrawMode: setMode(mode_ == kModeDraw ? kModeSelect : kModeDraw); return true;
    case cmd::kSelectMode: setMode(kModeSelect); return true;
    case cmd::kDrawMode: setMode(kModeDraw); return true;
    case 33020: case 33021: case 33022: case 33023: setMode(kModeSelect); return true;
    case cmd::kZoomMode:
      // The command works as a switch: a second call returns to the mode that was active before
      // zooming.
      if (mode_ == kModeZoom) setMode(savedMode_);
      else {
        savedMode_ = mode_;
        setMode(kModeZoom);
      }
      return true;
    case cmd::kZoomOut:
      leaveZoomMode();
      zoomBy(0.5);
      return true;
    case cmd::kZoomIn: zoomBy(2.0); return true;
    case cmd::kZoomExtents: zoomToExtents(); return true;
    case cmd::kOpen3dWindow: {
      // This view goes with its frame, so the frame is replaced once the command has returned.
      auto* frame = dynamic_cast<QWidget*>(GetParentFrame());
      if (!doc.mode3d || !frame) return true;
      // The timer is bound to the frame and captures only it, because this view may be gone by
      // then. The document is looked up and tested again for the same reason: things may have
      // changed since the command.
      QTimer::singleShot(0, frame, [frame] {
        auto* docFrame = dynamic_cast<kv::doc::Frame*>(frame);
        auto* model = docFrame ? dynamic_cast<CModelDocImpl*>(docFrame->GetActiveDocument()) : nullptr;
        if (model && model->mode3d) model->OpenView3d(*docFrame);
      });
      return true;
    }
    case cmd::kLayerInterior: case cmd::kLayerBoundary: case cmd::kLayerBreaking: case cmd::kLayerSpacing:
    case cmd::kMeshLayers: {
      // The command is applied to a copy of all visibilities, since one command may touch several
      // layers, and the whole set is then written back.
      auto v = layerVisibility();
      ApplyLayerCommand(id, v);
      for (int k = 0; k < kLayerCount; ++k) setLayerVisible(k, v[static_cast<std::size_t>(k)]);
      invalidate();
      return true;
    }
    case cmd::kToggleGrid: grid_->toggleShow(); grid_->refresh(); return true;
    case cmd::kSelectAll: {
      // While this object lives, OnUpdate takes the changes for mere selection and spares the
      // sketch a full sync. It must therefore outlast EndOperation.
      const SketchModel::SelectionOnly only(*model_);
      doc.DoOperation(std::make_unique<SelectOperation>(32142), context_);
      SelectAll(doc, context_);
      doc.EndOperation();
      return true;
    }
    case cmd::kDeselectAll: {
      const SketchModel::SelectionOnly only(*model_);
      doc.DoOperation(std::make_unique<SelectOperation>(32147), context_);
      DeselectAll(doc, context_);
      doc.EndOperation();
      return true;
    }
    case cmd::kCopy: case cmd::kCopyAlt: transfer_->copy(); return true;
    case cmd::kCut: transfer_->cut(); return true;
    case cmd::kPaste: transfer_->paste(); return true;
    case cmd::kDelete: DeleteSelection(doc, context_); return true;
    case cmd::kGridDialog: RunGridDialog(*this); return true;
    case cmd::kNodesDialog: RunNodesDialog(*this); return true;
    case cmd::kCopyDialog: RunCopyMoveCommand(*this, kCopyMode); return true;
    case cmd::kMoveDialog: RunCopyMoveCommand(*this, kMoveMode); return true;
    case cmd::kExportModel: RunExportCommand(*this); return true;
    case cmd::kImportDxf: RunImportCommand(*this); return true;
    case cmd::kProperties: ShowModelPropertySheet(doc, context_, this); return true;
    case cmd::kExportPicture:
      // A scene (VRML, X3D) is written whole, not only the tiles the window shows.
      model_->setCulling(false);
      // Flushed before the export, so the window holds the whole sketch while the picture is
      // written. Afterwards culling returns and a redraw is requested.
      model_->flush();
      kv::visual::ExportPictureInteractive(renderWindow(), doc.GetPathName().string(), this);
      model_->setCulling(true);
      invalidate();
      return true;
    default: break;
  }
  if (id >= cmd::kMeshFirst && id <= cmd::kMeshLast) {
    // The selection is read here and the mesh built before DeselectAll clears it. Deselecting
    // belongs to the same operation.
    const unsigned command = ResolveMeshCommand(id, doc.HasSelected(context_, 1), HasAreaWith(doc, 4, 0));
    doc.DoOperation(std::make_unique<BuildMeshOperation>(), context_);
    BuildMesh(doc, command, context_);
    DeselectAll(doc, context_);
    doc.EndOperation();
    return true;
  }
  if (id >= cmd::kRemoveMeshFirst && id <= cmd::kRemoveMeshLast) {
    OnRemoveMesh(doc, id, context_);
    return true;
  }
  if (id >= cmd::kUnitFirst && id <= cmd::kUnitLast) {
    OnLengthUnit(id);
    return true;
  }
  if (id == cmd::kCartesian || id == cmd::kPolar) {
    ModelSpace::CoordinateFormat f = *doc.GetModelSettings();
    f.polar = id == cmd::kPolar;
    doc.SetModelSettings(f);
    coords_->SetCoordinateFormat(DisplayFormat(*doc.GetModelSettings()));
    return true;
  }
  return false;
}

void View2d::OnLengthUnit(unsigned id) {
  CModelDocImpl& doc = document();
  const int code = static_cast<int>(id - cmd::kUnitFirst);
  // Only a real change converts the model, but the steps below run even for the same unit, because
  // showing or hiding the spacing circles may have changed the extent.
  if (code != doc.GetModelSettings()->lengthUnit) doc.ChangeLengthUnit(code);
  // The extent again: spacing circles count while they are shown; an empty model is one unit
  // of the new length unit around the origin.
  ModelExtent extent;
  extent.withSpacing = isLayerVisible(kLayerSpacing);
  const float f = static_cast<float>(doc.UnitFactor());
  // With a unit factor of 0.01, an empty model gets the square from -0.01 to 0.01.
  extent.fallback = {-f, -f, f, f};
  const RectF r = extent.Compute(doc);
  const RectF stored = doc.GetModelRect();
  // The camera moves only if the extent differs from the stored one; otherwise the user's zoom is
  // kept.
  if (r.left != stored.left || r.top != stored.top || r.right != stored.right || r.bottom != stored.bottom) {
    doc.UpdateExtent(r);
    zoomToExtents();
  }
  coords_->SetCoordinateFormat(DisplayFormat(*doc.GetModelSettings()));
  grid_->refresh();
  updatePrecision();
  invalidate();
}

// Returning without ContinueRouting settles the item's state here.
void View2d::OnUpdateCommand(kv::doc::CmdUI* ui) {
  const unsigned id = ui->Id();
  if (!model_ || !hasDocument()) return ui->ContinueRouting();
  CModelDocImpl& doc = document();
  const bool selected = hasSelection();
  switch (id) {
    case cmd::kToggleDrawMode: case cmd::kDrawMode: ui->SetCheck(mode_ == kModeDraw); return;
    case cmd::kSelectMode: ui->SetCheck(mode_ == kModeSelect); return;
    case cmd::kZoomMode: ui->SetCheck(mode_ == kModeZoom); return;
    // Never marked: no check state at all, so their menu items show no box.
    case cmd::kZoomOut: case cmd::kZoomIn: case cmd::kZoomExtents: return;
    case cmd::kLayerInterior: case cmd::kLayerBoundary: case cmd::kLayerBreaking: case cmd::kLayerSpacing:
    case cmd::kMeshLayers: ui->SetCheck(LayerCommandCheck(id, layerVisibility())); return;
    case cmd::kToggleGrid: ui->SetCheck(grid_->isShown()); return;
    case cmd::kDeselectAll: case cmd::kCopy: case cmd::kCut: case cmd::kCopyAlt: case cmd::kDelete:
    case cmd::kCopyDialog: case cmd::kMoveDialog:
      ui->Enable(selected);
      return;
    case cmd::kPaste: ui->Enable(transfer_->hasClipboardData()); return;
    case cmd::kSwitch2d3d: ui->Enable(doc.GetModelSettings()->levels); return;
    case cmd::kExportModel: case cmd::kImportDxf: ui->Enable(true); return;
    default: break;
  }
  if ((id >= cmd::kMeshFirst && id <= cmd::kMeshLast) || (id >= cmd::kRemoveMeshFirst && id <= cmd::kRemoveMeshLast)) {
    const MeshRule rule = MeshCommandRule(id);
    // Available when at least one area meets the command's rule, with its required and forbidden
    // parts.
    ui->Enable(HasAreaWith(doc, rule.required, rule.forbidden));
    return;
  }
  if (id >= cmd::kUnitFirst && id <= cmd::kUnitLast) {
    ui->SetRadio(static_cast<int>(id - cmd::kUnitFirst) == doc.GetModelSettings()->lengthUnit);
    return;
  }
  if (id == cmd::kCartesian || id == cmd::kPolar) {
    // One comparison serves both items: for kCartesian the right side is false, so it is marked
    // when polar is false; for kPolar it is true, so it is marked when polar is true.
    ui->SetRadio(doc.GetModelSettings()->polar == (id == cmd::kPolar));
    return;
  }
  ui->ContinueRouting();
}

}  // namespace kv::sketch2d
