/*
 * Connects automation objects with the program's real windows, through tables of callbacks that
 * take a frame, view or document pointer. A callback finds the concrete window class behind the
 * pointer, then reads or changes that window; most answer a pointer of another class with a
 * neutral value such as null, false or E_NOTIMPL. The callbacks keep no window of their own
 * between calls, so the windows remain the one place where state lives. AutomationSession installs
 * the tables, then starts the server, and takes both down in the opposite order. A client's quit
 * and the release of the last client end in the same queued, quiet close of the main window.
 */
#include "app/desktop/automation_support.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMetaObject>
#include <QPointer>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>

#include "app/desktop/main_frame.h"
#include "common/problem_kind.h"
#include "automation/objects/application_object.h"
#include "automation/objects/model_window_object.h"
#include "automation/objects/window_services.h"
#include "automation/results/field_window.h"
#include "automation/results/hs_field_window.h"
#include "automation/results/plot_objects.h"
#include "automation/results/table_objects.h"
#include "automation/results/time_objects.h"
#include "automation/results/timeplot_objects.h"
#include "automation/results/results_side.h"
#include "app/desktop/document_views.h"
#include "app/desktop/hs_window_access.h"
#include "model/gui/view2d.h"
#include "post/gui/field/field_frame.h"
#include "post/gui/field/field_view.h"
#include "post/gui/hsfield/ac_legend_wnd.h"
#include "post/gui/hsfield/ac_panes.h"
#include "post/harmonicdoc/harmonic_document.h"
#include "post/stressdoc/stress_document.h"
#include "post/gui/field/legend_wnd.h"
#include "post/gui/hsfield/hs_field_frame.h"
#include "post/gui/hsfield/hs_field_view.h"
#include "post/gui/plots/hs_table_window.h"
#include "post/gui/plots/hs_xyplot_window.h"
#include "post/gui/values/stress_values_wnd.h"
#include "post/gui/plots/table_window.h"
#include "post/gui/plots/timeplot_window.h"
#include "post/gui/plots/xyplot_window.h"
#include "post/picture/picture_defaults.h"
#include "post/values/numerics.h"
#include "post/values/picking.h"
#include "post/values/picture_settings.h"
#include "automation/server/automation_server.h"
#include "platform/doc/application.h"
#include "platform/doc/doc_template.h"
#include "platform/doc/document.h"
#include "platform/gui/frames.h"
#include "platform/gui/gui_application.h"
#include "shell/command_line.h"
#include "ui/gui/float/float_view.h"

namespace kv::desktop {
namespace {

// The widget that carries a frame's place on the screen: a document window's sub-window, or
// the main frame itself.
QWidget* PlaceOf(kv::doc::Frame* frame) {
  // A child frame is moved, shown and titled through its sub-window; the child itself stands in
  // while it has none. A null frame, or one that is no widget, gives null, so callers test the
  // result.
  if (auto* child = dynamic_cast<kv::gui::ChildFrameWindow*>(frame))
    return child->SubWindow() != nullptr ? static_cast<QWidget*>(child->SubWindow()) : child;
  return dynamic_cast<QWidget*>(frame);
}

// Ends the program the way its main window closes, quietly (no question waits for a client).
void CloseQuietly() {
  // The close is queued, so it runs from the event loop after the current call has returned, not
  // inside a client's call that is still using the windows. The main window may be gone by then,
  // hence the guarded pointer.
  CMainFrame* main = CMainFrame::Get();
  if (main == nullptr) return;
  QPointer<CMainFrame> guarded(main);
  QMetaObject::invokeMethod(
      main,
      [guarded] {
        if (guarded.isNull()) return;
        // Quiet mode is set in the queued step, just ahead of close(), so the program is not made
        // quiet for work done between the request and the close.
        if (kv::doc::Application* application = kv::doc::Application::Current()) application->SetQuiet(true);
        guarded->close();
      },
      Qt::QueuedConnection);
}

template <class... Frames>
bool IsOneOf(kv::doc::Frame* frame) {
  // The fold tries the classes from left to right and stops at the first match. dynamic_cast of a
  // null frame gives null, so a null frame is none of them.
  return ((dynamic_cast<Frames*>(frame) != nullptr) || ...);
}

// The general window operations, which work for child frames and the main frame alike because they
// go through PlaceOf. The main window is looked up at each call, never kept.
Autoplex::WindowServices MakeServices() {
  Autoplex::WindowServices services;
  services.childFrames = [] {
    std::vector<kv::doc::Frame*> frames;
    CMainFrame* main = CMainFrame::Get();
    if (main == nullptr) return frames;
    // In window order: the active child first, then those below it.
    const QList<QMdiSubWindow*> stack = main->MdiArea().subWindowList(QMdiArea::StackingOrder);
    // Qt lists the stacking order from the bottom window to the top one, so the list is walked
    // backwards to give the topmost first.
    for (auto it = stack.crbegin(); it != stack.crend(); ++it) {
      auto* child = dynamic_cast<kv::gui::ChildFrameWindow*>((*it)->widget());
      if (child == nullptr || child->IsClosing()) continue;
      // isVisible() is true only when the ancestors are visible too, so the list is empty while
      // the main window is hidden. A minimised sub-window still counts as visible.
      QWidget* place = PlaceOf(child);
      if (place != nullptr && place->isVisible()) frames.push_back(child);
    }
    return frames;
  };
  services.caption = [](kv::doc::Frame* frame) {
    QWidget* place = PlaceOf(frame);
    return place != nullptr ? place->windowTitle().toStdString() : std::string();
  };
  services.setCaption = [](kv::doc::Frame* frame, const std::string& text) {
    if (QWidget* place = PlaceOf(frame)) place->setWindowTitle(QString::fromStdString(text));
  };
  services.rect = [](kv::doc::Frame* frame) {
    Autoplex::WindowRect r;
    if (QWidget* place = PlaceOf(frame)) {
      const QRect g = place->frameGeometry();
      // Right and bottom are one past the last pixel: a window at 10 that is 200 wide gives 210,
      // where QRect::right() would give 209. setRect depends on this, as it gets the width back as
      // right minus left.
      r = {g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
    }
    return r;
  };
  services.setRect = [](kv::doc::Frame* frame, const Autoplex::WindowRect& r) {
    QWidget* place = PlaceOf(frame);
    if (place == nullptr) return false;
    // A rectangle too small to be a window asks for the minimised state. The limits differ: 300
    // wide by 10 high minimises, while 10 wide by 300 high is applied as a size.
    if (r.bottom - r.top <= 10 || r.right - r.left < 10) {
      place->showMinimized();
      return true;
    }
    // The window leaves its maximised or minimised state first, so that the move and the new size
    // apply to the normal window.
    place->showNormal();
    place->move(r.left, r.top);
    place->resize(r.right - r.left, r.bottom - r.top);
    return true;
  };
  services.clientRect = [](kv::doc::Frame* frame) {
    RectF r{0, 0, 0, 0};
    if (QWidget* place = PlaceOf(frame)) {
      // These are screen coordinates, unlike those of services.rect, which for a sub-window are
      // relative to its parent. The two rectangles can't be compared without mapping one of them.
      const QPoint origin = place->mapToGlobal(QPoint(0, 0));
      r = RectF{static_cast<float>(origin.x()), static_cast<float>(origin.y()),
                static_cast<float>(origin.x() + place->width()), static_cast<float>(origin.y() + place->height())};
    }
    return r;
  };
  services.visible = [](kv::doc::Frame* frame) {
    QWidget* place = PlaceOf(frame);
    return place != nullptr && place->isVisible();
  };
  services.setVisible = [](kv::doc::Frame* frame, bool visible) {
    if (QWidget* place = PlaceOf(frame)) place->setVisible(visible);
  };
  // The state codes are 0 for minimised, 1 for maximised and 2 for normal; setState reads the same
  // codes. A frame without a place answers 2.
  services.state = [](kv::doc::Frame* frame) {
    QWidget* place = PlaceOf(frame);
    if (place == nullptr) return 2;
    return place->isMaximized() ? 1 : place->isMinimized() ? 0 : 2;
  };
  // Any code other than 0 and 1 restores the normal window, so a value out of range is not
  // refused.
  services.setState = [](kv::doc::Frame* frame, int state) {
    QWidget* place = PlaceOf(frame);
    if (place == nullptr) return;
    if (state == 1) place->showMaximized();
    else if (state == 0) place->showMinimized();
    else place->showNormal();
  };
  // Qt has a single way of tiling, so styles 1 and 2 give the same result. Other styles leave the
  // windows as they are.
  services.arrange = [](int style) {
    CMainFrame* main = CMainFrame::Get();
    if (main == nullptr) return;
    if (style == 0) main->MdiArea().cascadeSubWindows();
    else if (style == 1 || style == 2) main->MdiArea().tileSubWindows();
  };
  // The document must not be null. The new frame gets its initial update only once it exists; a
  // document without a template, or a template that makes no frame, answers null and nothing is
  // updated.
  services.newWindow = [](kv::doc::Document* document, kv::doc::Frame* frame) -> kv::doc::Frame* {
    kv::doc::DocTemplate* docTemplate = document->GetDocTemplate();
    if (docTemplate == nullptr) return nullptr;
    kv::doc::Frame* created = docTemplate->CreateNewFrame(document, frame);
    if (created == nullptr) return nullptr;
    docTemplate->InitialUpdateFrame(created, document, true);
    return created;
  };
  services.quit = [] { CloseQuietly(); };
  // Gives a window's type code by its class. A harmonic or stress window shares the code of its
  // general counterpart, so XYPlotFrame and HsXYPlotFrame both give 4. A frame that matches none
  // of the classes, a null one included, gives 6, so a new window class needs a line here to get a
  // code of its own.
  services.windowType = [](kv::doc::Frame* frame) {
    namespace pg = kv::post::gui;
    if (IsOneOf<kv::desktop::CModelFrame2d, kv::desktop::CModelFrame3d>(frame)) return 1;
    if (IsOneOf<pg::FieldFrame, pg::HsFieldFrame>(frame)) return 3;
    if (IsOneOf<pg::XYPlotFrame, pg::HsXYPlotFrame>(frame)) return 4;
    if (IsOneOf<pg::FieldTableFrame, pg::HsTableFrame>(frame)) return 5;
    if (IsOneOf<pg::TimePlotFrame>(frame)) return 7;
    if (IsOneOf<pg::TimeTableFrame>(frame)) return 8;
    return 6;
  };
  // A float frame copies its float view's picture; the results windows with objects of their
  // own copy through those.
  services.copyToClipboard = [](kv::doc::Frame* frame) -> std::int32_t {
    auto* floatFrame = dynamic_cast<kv::ui::CFloatFrame*>(frame);
    return floatFrame ? floatFrame->CopyToClipboard() : kv::com::E_NOTIMPL;
  };
  services.copyToClipboardSized = [](kv::doc::Frame* frame, int width, int height, int bits) -> std::int32_t {
    auto* floatFrame = dynamic_cast<kv::ui::CFloatFrame*>(frame);
    return floatFrame ? floatFrame->CopyToClipboardSized(width, height, bits) : kv::com::E_NOTIMPL;
  };
  return services;
}

// The 2D model views of the model windows, as the model window objects reach them.
Autoplex::ModelWindowServices MakeModelWindowServices() {
  using kv::sketch2d::View2d;
  Autoplex::ModelWindowServices services;
  // Only the frame's active view is asked, so a frame whose active view is of another class, or
  // that has none, answers null. The callbacks below accept that null and do nothing with it.
  services.view2d = [](kv::doc::Frame* frame) -> kv::doc::View* {
    return frame ? dynamic_cast<View2d*>(frame->GetActiveView()) : nullptr;
  };
  services.zoom = [](kv::doc::View* view, const double* r) {
    auto* v = dynamic_cast<View2d*>(view);
    if (!v) return;
    // r is either null, for the whole model, or four numbers: x and y of one corner, then x and y
    // of the opposite one.
    if (r) v->zoomToRect({r[0], r[1]}, {r[2], r[3]});
    else v->zoomToExtents();
  };
  services.layerVisible = [](kv::doc::View* view, int layer) {
    auto* v = dynamic_cast<View2d*>(view);
    return v && v->isLayerVisible(layer);
  };
  services.toggleLayer = [](kv::doc::View* view, int layer) {
    if (auto* v = dynamic_cast<View2d*>(view)) {
      v->toggleLayer(layer);
      v->invalidate();
    }
  };
  // Kind 0 writes the cursor point, kind 1 the press point followed by the cursor point, and any
  // other kind the press point alone. So xy needs room for four numbers with kind 1 and for two
  // otherwise. With a view of another class neither xy nor state is written, so the caller must
  // set them beforehand.
  services.pick = [](kv::doc::View* view, int kind, bool snap, double* xy, std::int32_t* state) {
    auto* v = dynamic_cast<View2d*>(view);
    if (!v) return;
    const kv::sketch2d::Pt cursor = v->cursorPoint(snap), press = v->pressPoint(snap);
    const kv::sketch2d::Pt first = kind == 0 ? cursor : press;
    xy[0] = first.x;
    xy[1] = first.y;
    if (kind == 1) {
      xy[2] = cursor.x;
      xy[3] = cursor.y;
    }
    *state = v->mouseKeyFlags();
  };
  return services;
}

// The field views of the general results windows, as the results objects reach them.
Autoplex::FieldViewServices MakeFieldViewServices() {
  using kv::post::gui::FieldView;
  Autoplex::FieldViewServices services;
  services.fieldViews = [](kv::doc::Document* document) {
    std::vector<kv::doc::View*> views;
    for (kv::doc::View* view : document->Views())
      if (dynamic_cast<FieldView*>(view) != nullptr) views.push_back(view);
    return views;
  };
  // This cast and the static casts below are unchecked: the view must be a FieldView, as those
  // from fieldViews and activeView are. Passing any other view is undefined behaviour.
  services.frame = [](kv::doc::View* view) -> kv::doc::Frame* { return static_cast<FieldView*>(view)->Frame(); };
  // Answers the frame's main view, whichever view has the focus.
  services.activeView = [](kv::doc::Frame* frame) -> kv::doc::View* {
    auto* field = dynamic_cast<kv::post::gui::FieldFrame*>(frame);
    return field != nullptr ? field->MainView() : nullptr;
  };
  // The pointer leads to the view's own contour, not to a copy: a change made through it changes
  // the view, and it must not be kept longer than the view lives.
  services.contour = [](kv::doc::View* view) { return &static_cast<FieldView*>(view)->ContourOf(); };
  services.addPart = [](kv::doc::View* view, float x0, float y0, float x1, float y1, double radians, double snap) {
    static_cast<FieldView*>(view)->AddPartToContour(x0, y0, x1, y1, radians, snap);
  };
  services.addEdge = [](kv::doc::View* view, int edge) { static_cast<FieldView*>(view)->AddContourEdge(edge); };
  services.toggleBlock = [](kv::doc::View* view, int block) { static_cast<FieldView*>(view)->ToggleContourBlock(block); };
  services.clear = [](kv::doc::View* view) { static_cast<FieldView*>(view)->DeleteContour(); };
  services.stepBack = [](kv::doc::View* view) { static_cast<FieldView*>(view)->UndoContourStep(); };
  services.reverse = [](kv::doc::View* view) { static_cast<FieldView*>(view)->ReverseContour(); };
  services.zoom = [](kv::doc::View* view, const float* corners) {
    auto* field = static_cast<FieldView*>(view);
    if (corners == nullptr) return field->ZoomToExtents();
    // The corners' pixels as a band drawn from the first to the second corner.
    const kv::gfx::Point a = field->ModelToLogical({corners[0], corners[1]});
    const kv::gfx::Point b = field->ModelToLogical({corners[2], corners[3]});
    // The band takes in the pixel column of the second corner and leaves out the row of the first.
    // Corners at pixels (100, 300) and (200, 100) give left 100, top 299, right 201, bottom 100;
    // the swaps below then put top and bottom in order as 100 and 299.
    kv::gfx::Rect band{a.x, a.y - 1, b.x + 1, b.y};
    if (band.right < band.left) std::swap(band.left, band.right);
    if (band.bottom < band.top) std::swap(band.top, band.bottom);
    field->OnZoom(kv::post::gui::FieldCommands::kZoomIn, band);
  };
  // Mode 0 asks for the cursor, mode 1 for the two corners of a drawn band, any other mode for the
  // clicked point. On success four numbers are written whatever the mode, so xy must have room for
  // four; only mode 1 gives the last two a point of their own.
  services.pick = [](kv::doc::View* view, int mode, bool snapped, double* xy, int* flags) {
    const auto* field = static_cast<const FieldView*>(view);
    kv::ui::PickAnswer first, second;
    bool ok = false;
    kv::com::HRESULT hr = kv::com::S_FALSE;
    if (mode == 0) hr = field->GetCursorPoint(snapped, flags, &first);
    else if (mode == 1) hr = field->GetBandCorners(snapped, &first, &second, flags, &ok);
    else hr = field->GetClickPoint(snapped, &first, flags, &ok);
    // S_FALSE is a success code in COM, so the test is for S_OK exactly; a Succeeded() test would
    // let an answer without a point through. On false, xy is left untouched.
    if (hr != kv::com::S_OK) return false;
    xy[0] = first.x, xy[1] = first.y, xy[2] = second.x, xy[3] = second.y;
    return true;
  };
  services.legendShown = [](kv::doc::View* view) {
    const kv::post::gui::FieldFrame* frame = static_cast<FieldView*>(view)->Frame();
    return frame != nullptr && frame->Legend() != nullptr;
  };
  services.showLegend = [](kv::doc::View* view, bool on) {
    kv::post::gui::FieldFrame* frame = static_cast<FieldView*>(view)->Frame();
    if (frame == nullptr) return;
    // Side pane 1 is the one that holds the legend, so showing and hiding it means creating and
    // closing that pane.
    if (on) frame->CreateSidePane(1);
    else frame->CloseSidePane(1);
  };
  services.copyLegend = [](kv::doc::View* view) {
    const kv::post::gui::FieldFrame* frame = static_cast<FieldView*>(view)->Frame();
    // grab() renders the legend widget as it stands, so the copied image has the size of the pane
    // on the screen.
    if (frame != nullptr && frame->Legend() != nullptr && QApplication::clipboard() != nullptr)
      QApplication::clipboard()->setImage(frame->Legend()->grab().toImage());
  };
  services.settings = [](kv::doc::View* view) { return static_cast<FieldView*>(view)->Settings(); };
  services.autoSettings = [](kv::doc::View* view) {
    const auto* field = static_cast<const FieldView*>(view);
    const kv::post::ResultsDocument* doc = field->Results();
    // Without results there is nothing to compute from, and the current settings are the answer.
    if (doc == nullptr) return field->Settings();
    const kv::ui::ModelRect v = field->GetVisibleRect();
    // The defaults are worked out for the visible part of the model only, passed as left, bottom,
    // right, top, so they change with the zoom. The number of colours is carried over from the
    // current settings.
    return kv::post::picture::ComputeVisibleDefaults(*doc, {v.left, v.bottom, v.right, v.top}, field->Settings().colourCount);
  };
  services.applySettings = [](kv::doc::View* view, const kv::post::values::PictureSettings& settings) {
    auto* field = static_cast<FieldView*>(view);
    // A reference into the view: the assignment below replaces the view's settings in place, and
    // the corrections that follow are made there, leaving the caller's copy as it was.
    kv::post::values::PictureSettings& s = field->Settings();
    s = settings;
    // A range given the wrong way round is drawn in order.
    const std::size_t q = static_cast<std::size_t>(std::max(0, s.colourQuantity));
    // Only the range of the quantity being coloured is put in order: 5 to 2 becomes 2 to 5. A
    // negative quantity is taken as 0, and one past the end of the array is left alone by the size
    // test.
    if (q < s.range.size() && s.range[q][0] > s.range[q][1]) std::swap(s.range[q][0], s.range[q][1]);
    s.isolineStepRaw = s.isolineStep;
    // The frame hears of the new picture before the view is redrawn. A view without a frame is
    // still redrawn.
    if (kv::post::gui::FieldFrame* frame = field->Frame()) frame->PictureChanged();
    field->RedrawNow();
  };
  services.readState = [](kv::doc::View* view, kv::post::values::FieldViewState& state) {
    const auto* field = static_cast<const FieldView*>(view);
    state.settings = field->Settings();
    const kv::ui::ModelRect visible = field->GetVisibleRect(), extents = field->GetExtents();
    state.visible = {visible.left, visible.bottom, visible.right, visible.top};
    state.modelExtent = {extents.left, extents.bottom, extents.right, extents.top};
    state.pickStep = field->PickTolerance();
    state.greyScale = field->IsMonochrome();
    // The contour is copied, so the state stays valid when the view's contour changes later. The
    // view is cast again because field is const here.
    state.contour.CopyFrom(static_cast<FieldView*>(view)->ContourOf());
  };
  // The counterpart of readState: visible is read in the same order, left, bottom, right, top. The
  // model extent and the pick step in the state are not applied, as they follow from the view. The
  // contour is passed on without const, so the caller shouldn't count on finding it unchanged.
  services.applyState = [](kv::doc::View* view, kv::post::values::FieldViewState& state) {
    auto* field = static_cast<FieldView*>(view);
    field->SetMonochrome(state.greyScale);
    field->ApplyViewSettings(state.settings);
    field->FitModelRect({state.visible[0], state.visible[1], state.visible[2], state.visible[3]}, true, true);
    field->ReplaceContour(state.contour);
  };
  return services;
}

// The field views of the harmonic and stress results windows, as the results objects reach
// them: HsFieldView, which shows both kinds of results.
Autoplex::FieldViewServices MakeHsFieldViewServices() {
  using kv::post::gui::HsFieldView;
  namespace values = kv::post::values;
  // The cast is checked, so the callbacks built on it do nothing, or answer a neutral value, for a
  // view of another class. They capture this helper and those below by value, because they are
  // called long after this function has returned.
  const auto hs = [](kv::doc::View* view) { return dynamic_cast<HsFieldView*>(view); };
  Autoplex::FieldViewServices services;
  services.fieldViews = [hs](kv::doc::Document* document) {
    std::vector<kv::doc::View*> views;
    for (kv::doc::View* view : document->Views())
      if (hs(view) != nullptr) views.push_back(view);
    return views;
  };
  services.frame = [hs](kv::doc::View* view) -> kv::doc::Frame* {
    if (HsFieldView* v = hs(view)) return v->GetFieldFrame();
    return nullptr;
  };
  services.contour = [hs](kv::doc::View* view) -> values::Contour* {
    if (HsFieldView* v = hs(view)) return &v->ContourOf();
    return nullptr;
  };
  // The model of a harmonic view's document, as contours need it.
  const auto hsModel = [](HsFieldView* v) -> std::optional<values::ContourModel> {
    // The harmonic document is tried first, then the stress document; a view with neither has no
    // model.
    const kv::post::hs::ResultsModel* m = v->Eddy() != nullptr    ? &v->Eddy()->Model()
                                          : v->Stress() != nullptr ? &v->Stress()->Model()
                                                                   : nullptr;
    if (m == nullptr) return std::nullopt;
    values::ContourModel model;
    // The contour model borrows the mesh and, through its vertex function, the results model. It
    // is valid only while the document keeps them, so it is built anew for each call and not
    // stored.
    model.mesh = &m->Mesh();
    model.outerBlock = m->OuterBlock();
    model.unitsPerMetre = m->Factor();
    model.vertex = [m](int i) {
      return values::Vec2f{m->VertexX(static_cast<std::size_t>(i)), m->VertexY(static_cast<std::size_t>(i))};
    };
    return model;
  };
  // An end of a drawn part is taken onto the nearest model vertex within the snapping distance,
  // else onto the first model edge within half of it (its straight line or arc).
  const auto snapEnd = [](const values::ContourModel& model, values::Vec2f& p, double snap) {
    // A Snap left at its default means that nothing was found; the test on the object number below
    // relies on that.
    values::Snap found;
    if (model.mesh == nullptr || !model.vertex) return found;
    const kv::post::ResultsMesh& mesh = *model.mesh;
    // Squared distances are compared, which saves the roots. With a snap of 0.5 the limit starts
    // at 0.25: a vertex exactly 0.5 away is taken, and one 0.25 away then replaces it with 0.0625.
    // Of two vertices equally far, the later one wins.
    double best = snap * snap;
    for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
      const values::Vec2f q = model.vertex(static_cast<int>(i));
      const double dx = q.x - p.x, dy = q.y - p.y, d = dx * dx + dy * dy;
      if (d <= best) best = d, found = {values::PickFlags::kVertex, static_cast<int>(i)};
    }
    if (found.object >= 0) {
      // The point takes the vertex's exact coordinates. appendEdge compares ends with vertices
      // without a tolerance, so an end merely close to the vertex would not be continued by a
      // model edge.
      p = model.vertex(found.object);
      return found;
    }
    // Edges are tried only when no vertex was near enough, so that an end close to a corner goes
    // to the corner. The first edge within reach is taken, not the nearest, so the order of the
    // mesh decides between two.
    const double t = snap / 2;
    for (std::size_t e = 0; e < mesh.edges.size(); ++e) {
      const kv::post::MeshEdge& edge = mesh.edges[e];
      const values::Vec2f a = model.vertex(edge.vertex[0]), b = model.vertex(edge.vertex[1]);
      if (edge.IsStraight()) {
        // A copy is tested, so that p stays as drawn when the edge is refused and the next one is
        // measured from the original point.
        values::Vec2f on = p;
        if (!values::NearSegment(on, a, b, t, true)) continue;
        p = on;
      } else {
        // The arc runs counter-clockwise from its first vertex to its second.
        const double cx = edge.cx * model.unitsPerMetre, cy = edge.cy * model.unitsPerMetre;
        // The mesh keeps the arc in metres, and the factor takes it to the units of p: a radius of
        // 0.02 with 1000 units per metre is 20. The radius can carry a sign, which plays no part
        // in the distance.
        const double r = std::fabs(edge.radius) * model.unitsPerMetre, d = std::hypot(p.x - cx, p.y - cy);
        // A point on the centre has no direction and would divide by zero when it is moved onto
        // the arc. With a radius of 20 and t at 0.5, a point 20.3 from the centre passes and one
        // at 20.6 does not.
        if (!(d > 0) || std::fabs(d - r) > t) continue;
        // The counter-clockwise angle about the centre from one point to another, brought to zero
        // or more because atan2 jumps at half a turn: from 170 to -170 degrees the difference is
        // -340, which becomes 20.
        const auto turn = [&](values::Vec2f from, double x, double y) {
          double angle = std::atan2(y - cy, x - cx) - std::atan2(from.y - cy, from.x - cx);
          while (angle < 0) angle += 2 * std::numbers::pi;
          return angle;
        };
        // The circle is near, but the point must also lie between the arc's ends. On an arc from 0
        // to 90 degrees a point at 120 is passed over.
        if (turn(a, p.x, p.y) > turn(a, b.x, b.y)) continue;
        // Moves the point along its radius onto the arc: one at 20.3 from the centre of an arc of
        // radius 20 is scaled by 20 / 20.3.
        p = {static_cast<float>(cx + (p.x - cx) * r / d), static_cast<float>(cy + (p.y - cy) * r / d)};
      }
      return values::Snap{values::PickFlags::kEdge, static_cast<int>(e)};
    }
    return found;
  };
  // Drawn parts snap their ends to the model as the general view's do, so that model edges can
  // continue them.
  services.addPart = [hs, hsModel, snapEnd](kv::doc::View* view, float x0, float y0, float x1, float y1, double radians,
                                            double snap) {
    values::Vec2f p{x0, y0}, q{x1, y1};
    const double t = snap;
    if (HsFieldView* v = hs(view)) {
      const std::optional<values::ContourModel> model = hsModel(v);
      // snapEnd also moves p and q, so both ends are snapped before the line is added. Without a
      // model they stay as drawn and have empty snaps.
      const values::Snap ps = model ? snapEnd(*model, p, t) : values::Snap{};
      const values::Snap qs = model ? snapEnd(*model, q, t) : values::Snap{};
      v->AddContourLine(p, q, radians);
      kv::post::gui::HsFieldFrame* frame = v->GetFieldFrame();
      // The line is added once, through the view that was asked, and the snaps are then written
      // into the contour of each pane of the frame. A view without a frame is treated as a single
      // pane.
      const std::vector<HsFieldView*> panes = frame != nullptr ? frame->Views() : std::vector<HsFieldView*>{v};
      for (HsFieldView* pane : panes) {
        values::Contour& c = pane->ContourOf();
        // A contour that took no part has no last part to mark, and back() on an empty list is
        // undefined.
        if (c.BranchCount() == 0 || c.Branches().back().parts.empty()) continue;
        values::LinePart& part = c.Branches().back().parts.back();
        part.startSnap = ps, part.endSnap = qs;
        c.Recalc();  // closure read again with the snaps
      }
    }
  };
  // The model edge as an edge part of the open branch (a new branch on an empty contour): from
  // the vertex the branch ends on, the branch turned round first when the edge meets its start
  // only. False when the contour takes no edge.
  const auto appendEdge = [](values::Contour& c, const values::ContourModel& model, int edge) {
    // The edge number comes from outside and is checked against the mesh before it is used as an
    // index.
    if (model.mesh == nullptr || edge < 0 || static_cast<std::size_t>(edge) >= model.mesh->edges.size()) return false;
    const kv::post::ResultsMesh& mesh = *model.mesh;
    values::Branch* b = nullptr;
    // Only a contour with no branch, or with one that is still open, can be continued. A closed
    // branch, or several branches, leaves b null and the contour unchanged.
    if (c.BranchCount() == 0) b = &c.AddBranch();
    else if (c.BranchCount() == 1 && !c.Branches().front().Closed()) b = &c.Branches().front();
    if (b == nullptr) return false;
    // Exact equality is meant: the ends to be met are vertex coordinates, set by snapEnd or by an
    // earlier edge part, so no rounding comes between them.
    const auto at = [&](int vertex, values::Vec2f p) {
      const values::Vec2f q = model.vertex(vertex);
      return q.x == p.x && q.y == p.y;
    };
    // Each mesh edge has two directed ends, numbered 2 * edge and 2 * edge + 1, and flipping the
    // lowest bit changes the direction: edge 7 has ends 14 and 15.
    int end = 2 * edge;
    if (!b->parts.empty()) {
      const values::Vec2f last = b->parts.back().end, first = b->parts.front().start;
      const bool meetsEnd = at(mesh.Origin(end), last) || at(mesh.FarVertex(end), last);
      // Turning the branch round makes its start its end, so the edge can follow on. When the edge
      // meets both, the branch keeps its direction and the edge closes it.
      if (!meetsEnd && (at(mesh.Origin(end), first) || at(mesh.FarVertex(end), first))) values::Contour::Reverse(*b);
      // The end is read from the branch again, because Reverse may just have changed it and last
      // still holds the old one. If the edge doesn't start there, it is run the other way.
      if (!at(mesh.Origin(end), b->parts.back().end)) end ^= 1;
    }
    b->parts.push_back(values::PartFromEdge(model, end));
    c.Recalc();
    // Records that the latest step was made of edges, for whatever reads the step code; it is set
    // last, after Recalc.
    c.stepCode = values::Contour::kStepEdges;
    return true;
  };
  services.addEdge = [hs, appendEdge, hsModel](kv::doc::View* view, int edge) {
    if (HsFieldView* v = hs(view)) {
      const std::optional<values::ContourModel> model = hsModel(v);
      kv::post::gui::HsFieldFrame* frame = v->GetFieldFrame();
      if (!model || frame == nullptr) return;
      // Every pane keeps the same contour.
      for (HsFieldView* pane : frame->Views()) appendEdge(pane->ContourOf(), *model, edge);
      // One refresh, after the contours of all panes have been changed, so none is drawn while the
      // panes still differ.
      v->RefreshAfterContourChange();
    }
  };
  services.toggleBlock = [hs](kv::doc::View* view, int block) {
    if (HsFieldView* v = hs(view)) v->AddContourBlock(block);
  };
  services.clear = [hs](kv::doc::View* view) {
    if (HsFieldView* v = hs(view)) v->ClearContour();
  };
  services.stepBack = [hs](kv::doc::View* view) {
    if (HsFieldView* v = hs(view)) v->UndoContourStep();
  };
  services.reverse = [hs](kv::doc::View* view) {
    if (HsFieldView* v = hs(view)) v->ReverseContour();
  };
  // Needs only the float view, so it accepts any CFloatView and not just an HsFieldView. The band
  // is built from the corners' pixels as for the general field views.
  services.zoom = [](kv::doc::View* view, const float* corners) {
    auto* field = dynamic_cast<kv::ui::CFloatView*>(view);
    if (field == nullptr) return;
    if (corners == nullptr) return field->ZoomToExtents();
    const kv::gfx::Point a = field->ModelToLogical({corners[0], corners[1]});
    const kv::gfx::Point b = field->ModelToLogical({corners[2], corners[3]});
    kv::gfx::Rect band{a.x, a.y - 1, b.x + 1, b.y};
    if (band.right < band.left) std::swap(band.left, band.right);
    if (band.bottom < band.top) std::swap(band.top, band.bottom);
    field->OnZoom(kv::post::gui::HsCommands::kZoomIn, band);
  };
  // The modes and the four numbers are those of the general views' pick. A view that is no float
  // view gives false with xy and flags untouched.
  services.pick = [](kv::doc::View* view, int mode, bool snapped, double* xy, int* flags) {
    const auto* field = dynamic_cast<const kv::ui::CFloatView*>(view);
    if (field == nullptr) return false;
    kv::ui::PickAnswer first, second;
    bool ok = false;
    kv::com::HRESULT hr = kv::com::S_FALSE;
    if (mode == 0) hr = field->GetCursorPoint(snapped, flags, &first);
    else if (mode == 1) hr = field->GetBandCorners(snapped, &first, &second, flags, &ok);
    else hr = field->GetClickPoint(snapped, &first, flags, &ok);
    if (hr != kv::com::S_OK) return false;
    xy[0] = first.x, xy[1] = first.y, xy[2] = second.x, xy[3] = second.y;
    return true;
  };
  services.legendShown = [hs](kv::doc::View* view) {
    if (HsFieldView* v = hs(view)) return v->GetFieldFrame() != nullptr && v->GetFieldFrame()->SidePane(1) != nullptr;
    return false;
  };
  services.showLegend = [hs](kv::doc::View* view, bool on) {
    if (HsFieldView* v = hs(view); v != nullptr && v->GetFieldFrame() != nullptr) {
      if (on) v->GetFieldFrame()->CreateSidePane(1);
      else v->GetFieldFrame()->CloseSidePane(1);
    }
  };
  services.copyLegend = [hs](kv::doc::View* view) {
    if (HsFieldView* v = hs(view); v != nullptr && v->GetFieldFrame() != nullptr) {
      // A legend of the AcLegendWnd kind copies itself. For any other legend the side pane is
      // grabbed as an image, which needs a clipboard to be there.
      if (kv::post::gui::AcLegendWnd* legend = kv::post::gui::AcLegendOf(*v->GetFieldFrame())) legend->CopyToClipboard();
      else if (QWidget* pane = v->GetFieldFrame()->SidePane(1); pane != nullptr && QApplication::clipboard() != nullptr)
        QApplication::clipboard()->setImage(pane->grab().toImage());
    }
  };
  services.settings = [hs](kv::doc::View* view) {
    if (HsFieldView* v = hs(view)) return v->Settings();
    // A value has to be returned even when the view is of another class, so the general settings
    // stand in.
    return values::PictureSettings::General();
  };
  services.autoSettings = [hs](kv::doc::View* view) {
    if (HsFieldView* v = hs(view)) return v->VisibleDefaults();
    return values::PictureSettings::General();
  };
  services.applySettings = [hs](kv::doc::View* view, const values::PictureSettings& settings) {
    if (HsFieldView* v = hs(view)) {
      v->ApplySettings(settings);
      // The lowest bit of the display flags stands for the colour map, and without it the legend
      // has nothing to explain. Flags of 6 close an open legend and 7 keeps it; setting the bit
      // doesn't open one.
      if (kv::post::gui::HsFieldFrame* frame = v->GetFieldFrame(); frame != nullptr && frame->SidePane(1) != nullptr &&
                                                                   !(settings.displayFlags & 1))
        frame->CloseSidePane(1);
    }
  };
  services.saveFile = [hs](kv::doc::View* view, const std::string& path) {
    HsFieldView* v = hs(view);
    return v != nullptr && v->SavePictureSettingsTo(path);
  };
  services.loadFile = [hs](kv::doc::View* view, const std::string& path) {
    HsFieldView* v = hs(view);
    // A failed load ends here, before the legend is touched.
    if (v == nullptr || !v->LoadPictureSettingsFrom(path)) return false;
    // A loaded picture without its colour map has no legend.
    if (kv::post::gui::HsFieldFrame* frame = v->GetFieldFrame(); frame != nullptr && !(v->Settings().displayFlags & 1))
      frame->CloseSidePane(1);
    return true;
  };
  services.showComponent = [hs](kv::doc::View* view, int component) {
    // Component 0 and component 2 have commands of their own, and any other number, such as 5,
    // shows component 1.
    if (HsFieldView* v = hs(view)) v->OnComponentCommand(component == 0   ? kv::post::gui::HsCommands::kComponent0
                                                        : component == 2 ? kv::post::gui::HsCommands::kComponent2
                                                                         : kv::post::gui::HsCommands::kComponent1);
  };
  services.setPhase = [hs](kv::doc::View* view, double degrees) {
    // Only a harmonic document has a phase, so the call does nothing for a stress view. The change
    // is made to the document, not to this one view.
    if (HsFieldView* v = hs(view); v != nullptr && v->Eddy() != nullptr) kv::post::gui::ChangePhase(*v->Eddy(), degrees);
  };
  return services;
}

// The XY plot windows of the general results, as the plot objects reach them; a frame counts
// only while it is one of the main window's document windows.
Autoplex::XYPlotServices MakeXYPlotServices() {
  using kv::post::gui::XYPlotFrame;
  using kv::post::gui::XYPlotView;
  const auto plotOf = [](kv::doc::Frame* frame) { return LiveChildFrame<XYPlotFrame>(frame); };
  // The frame is looked up again at each call, so one that has been closed since the last call
  // gives null instead of a stale pointer.
  const auto viewOf = [plotOf](kv::doc::Frame* frame) -> XYPlotView* {
    XYPlotFrame* plot = plotOf(frame);
    return plot != nullptr ? plot->View() : nullptr;
  };
  Autoplex::XYPlotServices services;
  services.open = [](kv::doc::View* view) -> kv::doc::Frame* {
    auto* field = dynamic_cast<kv::post::gui::FieldView*>(view);
    return field != nullptr ? kv::post::gui::OpenXYPlot(*field) : nullptr;
  };
  services.model = [viewOf](kv::doc::Frame* frame) -> kv::post::plots::XYPlotModel* {
    XYPlotView* view = viewOf(frame);
    return view != nullptr ? view->Model() : nullptr;
  };
  services.fieldView = [viewOf](kv::doc::Frame* frame) -> kv::doc::View* {
    XYPlotView* view = viewOf(frame);
    return view != nullptr ? view->Source() : nullptr;
  };
  services.axesFlags = [viewOf](kv::doc::Frame* frame) {
    XYPlotView* view = viewOf(frame);
    return view != nullptr ? static_cast<std::uint32_t>(view->frameFlags) : 0u;
  };
  // This only stores the flags. Neither the axes nor the picture is brought up to date here;
  // recalculate is the separate call for the axes.
  services.setAxesFlags = [viewOf](kv::doc::Frame* frame, std::uint32_t flags) {
    if (XYPlotView* view = viewOf(frame)) view->frameFlags = static_cast<int>(flags);
  };
  services.referenceRect = [viewOf](kv::doc::Frame* frame) {
    XYPlotView* view = viewOf(frame);
    if (view == nullptr) return std::array<float, 4>{0, 0, 0, 0};
    // The argument runs along the whole contour; the values are those the axes were given.
    const kv::ui::DataRange r = view->GetDataRange();
    // The whole contour counts even when the axes show part of it: with a length of 0.8 and axes
    // from 0.2 to 0.5, the rectangle runs from 0 to 0.8. Without a model the right end of the axes
    // is used.
    const float length = view->Model() != nullptr ? static_cast<float>(view->Model()->ContourLength()) : r.x1;
    return std::array<float, 4>{0, r.y0, length, r.y1};
  };
  services.recalculate = [viewOf](kv::doc::Frame* frame) {
    if (XYPlotView* view = viewOf(frame)) view->UpdateAxes();
  };
  services.zoom = [viewOf](kv::doc::Frame* frame, const std::array<float, 4>* corners) {
    XYPlotView* view = viewOf(frame);
    if (view == nullptr) return;
    if (corners == nullptr) return view->OnZoom(32836, {});
    gfx::Rect r = view->PlotRectToLogical(RectF{(*corners)[0], (*corners)[1], (*corners)[2], (*corners)[3]});
    // The corners may be given in either order, and the step to pixels can turn an axis round, so
    // the rectangle is put in order only after it has been converted.
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    view->OnZoom(32835, r);
  };
  services.legendShown = [plotOf](kv::doc::Frame* frame) {
    XYPlotFrame* plot = plotOf(frame);
    return plot != nullptr && plot->Legend() != nullptr;
  };
  services.showLegend = [plotOf](kv::doc::Frame* frame, bool show) {
    XYPlotFrame* plot = plotOf(frame);
    if (plot == nullptr) return;
    if (show) plot->ShowLegend();
    else plot->CloseLegend();
  };
  services.copyLegend = [plotOf](kv::doc::Frame* frame) {
    XYPlotFrame* plot = plotOf(frame);
    if (plot != nullptr && plot->Legend() != nullptr && QApplication::clipboard() != nullptr)
      QApplication::clipboard()->setImage(plot->Legend()->grab().toImage());
  };
  services.copy = [viewOf](kv::doc::Frame* frame) {
    XYPlotView* view = viewOf(frame);
    if (view == nullptr) return kv::com::E_NOTIMPL;
    kv::ui::CopyViewToClipboard(*view);
    return kv::com::S_OK;
  };
  services.copySized = [viewOf](kv::doc::Frame* frame, int width, int height, int bits) {
    XYPlotView* view = viewOf(frame);
    if (view == nullptr) return kv::com::E_NOTIMPL;
    kv::ui::CopyPictureSized(*view, width, height, bits);
    return kv::com::S_OK;
  };
  return services;
}

// The field tables of the general results, as the table objects reach them.
Autoplex::TableServices MakeTableServices() {
  using kv::post::gui::FieldTableFrame;
  using kv::post::gui::FieldTableView;
  // As with the plots, a table whose window has been closed gives null, and each callback below
  // tests for that.
  const auto viewOf = [](kv::doc::Frame* frame) -> FieldTableView* {
    FieldTableFrame* table = LiveChildFrame<FieldTableFrame>(frame);
    return table != nullptr ? table->View() : nullptr;
  };
  Autoplex::TableServices services;
  services.open = [](kv::doc::View* view) -> kv::doc::Frame* {
    auto* field = dynamic_cast<kv::post::gui::FieldView*>(view);
    return field != nullptr ? kv::post::gui::OpenFieldTable(*field) : nullptr;
  };
  services.table = [viewOf](kv::doc::Frame* frame) -> kv::post::tables::FieldTable* {
    FieldTableView* view = viewOf(frame);
    return view != nullptr ? view->Table() : nullptr;
  };
  services.fieldView = [viewOf](kv::doc::Frame* frame) -> kv::doc::View* {
    FieldTableView* view = viewOf(frame);
    return view != nullptr ? view->Owner() : nullptr;
  };
  services.apply = [viewOf](kv::doc::Frame* frame) {
    if (FieldTableView* view = viewOf(frame)) view->RefreshColumns();
  };
  services.copy = [viewOf](kv::doc::Frame* frame) {
    FieldTableView* view = viewOf(frame);
    if (view == nullptr) return kv::com::E_NOTIMPL;
    view->Copy();
    return kv::com::S_OK;
  };
  // Points at the contour the table view holds, so it is valid only while that view lives; the
  // const keeps clients from changing it here.
  services.contour = [viewOf](kv::doc::Frame* frame) -> const kv::post::values::Contour* {
    FieldTableView* view = viewOf(frame);
    return view != nullptr ? &view->Contour() : nullptr;
  };
  services.layOut = [viewOf](kv::doc::Frame* frame) {
    if (FieldTableView* view = viewOf(frame)) view->Rebuild();
  };
  // Answers the number of the new row, or -1 when the window is gone or the view takes no row at
  // that distance. InsertRowAt doesn't give the number, so the first selected row after it is
  // taken as the new one.
  services.insert = [viewOf](kv::doc::Frame* frame, double distance) {
    FieldTableView* view = viewOf(frame);
    if (view == nullptr || !view->InsertRowAt(distance)) return -1;
    const std::vector<std::size_t> rows = view->SelectedRows();
    if (rows.empty()) return -1;
    // The second flag is the mask: only the focus is changed, and the selection that InsertRowAt
    // left is kept.
    view->SetItemState(static_cast<int>(rows.front()), kv::gui::LVIS_FOCUSED, kv::gui::LVIS_FOCUSED);
    return static_cast<int>(rows.front());
  };
  services.selected = [viewOf](kv::doc::Frame* frame, int row) {
    FieldTableView* view = viewOf(frame);
    return view != nullptr && view->GetItemState(row, kv::gui::LVIS_SELECTED) != 0;
  };
  // The mask limits the change to the selected state, so the focus and the other rows stay as they
  // are. The braces give both choices the type unsigned.
  services.select = [viewOf](kv::doc::Frame* frame, int row, bool on) {
    if (FieldTableView* view = viewOf(frame))
      view->SetItemState(row, on ? unsigned{kv::gui::LVIS_SELECTED} : 0u, kv::gui::LVIS_SELECTED);
  };
  services.removeSelected = [viewOf](kv::doc::Frame* frame) {
    if (FieldTableView* view = viewOf(frame)) view->RemoveSelectedRows();
  };
  return services;
}

// The time table of the general results, as its object reaches it.
Autoplex::TimeTableServices MakeTimeTableServices() {
  using kv::post::gui::TimeTableFrame;
  using kv::post::gui::TimeTableView;
  const auto viewOf = [](kv::doc::Frame* frame) -> TimeTableView* {
    TimeTableFrame* table = LiveChildFrame<TimeTableFrame>(frame);
    return table != nullptr ? table->View() : nullptr;
  };
  Autoplex::TimeTableServices services;
  // The document must not be null. The 0 and -1 given here are also the ones setPoint passes to
  // Setup, so a change to one call must be made to the other.
  services.open = [](kv::post::ResultsDocument* doc, float x, float y) -> kv::doc::Frame* {
    TimeTableView* view = kv::post::gui::OpenTimeTable(*doc, 0, x, y, -1);
    return view != nullptr ? dynamic_cast<kv::doc::Frame*>(view->GetParentFrame()) : nullptr;
  };
  // A window can exist before it has a table, so both are tested; point and times make the same
  // test.
  services.live = [viewOf](kv::doc::Frame* frame) {
    TimeTableView* view = viewOf(frame);
    return view != nullptr && view->Table() != nullptr;
  };
  // Without a table the answer is (0, 0), which is also a valid point, so live has to be asked to
  // tell the two apart.
  services.point = [viewOf](kv::doc::Frame* frame) {
    TimeTableView* view = viewOf(frame);
    return view != nullptr && view->Table() != nullptr ? std::pair{view->Table()->X(), view->Table()->Y()}
                                                       : std::pair{0.0f, 0.0f};
  };
  services.setPoint = [viewOf](kv::doc::Frame* frame, float x, float y) {
    if (TimeTableView* view = viewOf(frame)) view->Setup(0, x, y, -1, nullptr);
  };
  services.times = [viewOf](kv::doc::Frame* frame) {
    std::vector<double> times;
    TimeTableView* view = viewOf(frame);
    if (view == nullptr || view->Table() == nullptr) return times;
    // The time is the first cell of each row: rows {0, 1.5} and {0.1, 1.7} give 0 and 0.1. An
    // empty row is skipped, since front() on it would be undefined.
    for (const std::vector<double>& row : view->Table()->Values())
      if (!row.empty()) times.push_back(row.front());
    return times;
  };
  services.select = [viewOf](kv::doc::Frame* frame, int row, bool on) {
    if (TimeTableView* view = viewOf(frame))
      view->SetItemState(row, on ? unsigned{kv::gui::LVIS_SELECTED} : 0u, kv::gui::LVIS_SELECTED);
  };
  services.copy = [viewOf](kv::doc::Frame* frame) {
    if (TimeTableView* view = viewOf(frame)) view->Copy();
  };
  return services;
}

// The time plot of the general results, as its objects reach it.
Autoplex::TimePlotServices MakeTimePlotServices() {
  using kv::post::gui::TimePlotFrame;
  using kv::post::gui::TimePlotView;
  const auto plotOf = [](kv::doc::Frame* frame) { return LiveChildFrame<TimePlotFrame>(frame); };
  const auto viewOf = [plotOf](kv::doc::Frame* frame) -> TimePlotView* {
    TimePlotFrame* plot = plotOf(frame);
    return plot != nullptr ? plot->View() : nullptr;
  };
  Autoplex::TimePlotServices services;
  // The document must not be null. The opener returns the view, and the frame that the other
  // callbacks work with is got from it.
  services.open = [](kv::post::ResultsDocument* doc) -> kv::doc::Frame* {
    TimePlotView* view = kv::post::gui::OpenTimePlot(*doc, 2, 0, 0, -1);
    return view != nullptr ? dynamic_cast<kv::doc::Frame*>(view->GetParentFrame()) : nullptr;
  };
  services.model = [viewOf](kv::doc::Frame* frame) -> kv::post::plots::TimePlotModel* {
    TimePlotView* view = viewOf(frame);
    return view != nullptr ? view->Model() : nullptr;
  };
  services.axesFlags = [viewOf](kv::doc::Frame* frame) {
    TimePlotView* view = viewOf(frame);
    return view != nullptr ? static_cast<std::uint32_t>(view->frameFlags) : 0u;
  };
  services.setAxesFlags = [viewOf](kv::doc::Frame* frame, std::uint32_t flags) {
    if (TimePlotView* view = viewOf(frame)) view->frameFlags = static_cast<int>(flags);
  };
  // The horizontal axis is time, so its ends are the limits. A plot that is gone answers 0 and 0.
  services.timeLimits = [viewOf](kv::doc::Frame* frame) {
    TimePlotView* view = viewOf(frame);
    if (view == nullptr) return std::pair{0.0f, 0.0f};
    const kv::ui::DataRange r = view->GetDataRange();
    return std::pair{r.x0, r.x1};
  };
  // The curve families and points arrive by value and are moved on into the view, so large curves
  // aren't copied again. If the plot is gone they are simply dropped.
  services.show = [viewOf](kv::doc::Frame* frame, kv::post::TimeCurveFamilies families, int current,
                           std::vector<kv::post::plots::TimePlotPoint> points, float t0, float t1, int fit) {
    if (TimePlotView* view = viewOf(frame)) view->ShowPicture(std::move(families), current, std::move(points), t0, t1, fit);
  };
  // corners is null or points to four numbers, two for each corner; they go through the same
  // conversion and ordering as in the XY plot.
  services.zoom = [viewOf](kv::doc::Frame* frame, const float* corners) {
    TimePlotView* view = viewOf(frame);
    if (view == nullptr) return;
    if (corners == nullptr) return view->OnZoom(32836, {});
    gfx::Rect r = view->PlotRectToLogical(RectF{corners[0], corners[1], corners[2], corners[3]});
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    view->OnZoom(32835, r);
  };
  services.legendShown = [plotOf](kv::doc::Frame* frame) {
    TimePlotFrame* plot = plotOf(frame);
    return plot != nullptr && plot->Legend() != nullptr;
  };
  services.showLegend = [plotOf](kv::doc::Frame* frame, bool show) {
    TimePlotFrame* plot = plotOf(frame);
    if (plot == nullptr) return;
    if (show) plot->ShowLegend();
    else plot->CloseLegend();
  };
  services.copyLegend = [plotOf](kv::doc::Frame* frame) {
    TimePlotFrame* plot = plotOf(frame);
    if (plot != nullptr && plot->Legend() != nullptr) plot->Legend()->CopyPicture();
  };
  services.copy = [viewOf](kv::doc::Frame* frame) {
    TimePlotView* view = viewOf(frame);
    if (view == nullptr) return kv::com::E_NOTIMPL;
    kv::ui::CopyViewToClipboard(*view);
    return kv::com::S_OK;
  };
  services.copySized = [viewOf](kv::doc::Frame* frame, int width, int height, int bits) {
    TimePlotView* view = viewOf(frame);
    if (view == nullptr) return kv::com::E_NOTIMPL;
    kv::ui::CopyPictureSized(*view, width, height, bits);
    return kv::com::S_OK;
  };
  return services;
}

}  // namespace

// The user takes control of a program a client started by working in its windows (a real
// mouse press or key press): the program then stays when its clients let go.
class UserInputWatch final : public QObject {
public:
  // A filter on the application object sees the events of all widgets in the GUI thread, so no
  // window has to report its input. The application must already exist.
  UserInputWatch() { qApp->installEventFilter(this); }
  ~UserInputWatch() override {
    // The watch may be destroyed after the application, and then there is nothing to remove it
    // from.
    if (qApp != nullptr) qApp->removeEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    // spontaneous() is true only for events that come from the window system. Presses the program
    // sends to its own widgets don't count, so input simulated in code leaves control with the
    // client.
    if ((type == QEvent::MouseButtonPress || type == QEvent::KeyPress) && event->spontaneous())
      Autoplex::SetUserControl(true);
    // The event is passed on, never swallowed, so the watch doesn't change what the press does.
    return QObject::eventFilter(watched, event);
  }
};

bool StartedForAutomation(const kv::shell::CKVCommandLineInfo& info) { return info.runAutomation || info.runEmbedded; }

AutomationSession::AutomationSession(CMainFrame* mainFrame, const kv::shell::CKVCommandLineInfo& info) {
  (void)mainFrame;
  // All the service tables are in place before the server starts, so the first call of a client
  // already finds them.
  Autoplex::SetWindowServices(MakeServices());
  Autoplex::SetModelWindowServices(MakeModelWindowServices());
  Autoplex::RegisterResultsAutomation();
  Autoplex::SetFieldViewServices(MakeFieldViewServices());
  Autoplex::SetHsFieldViewServices(MakeHsFieldViewServices());
  Autoplex::SetXYPlotServices(MakeXYPlotServices());
  Autoplex::SetTableServices(MakeTableServices());
  Autoplex::SetTimeTableServices(MakeTimeTableServices());
  Autoplex::SetTimePlotServices(MakeTimePlotServices());
  Autoplex::SetHsWindowServices(MakeHsWindowServices());
  Autoplex::ServerOptions options;
  options.automation = StartedForAutomation(info);
  // When the last client lets go, the close is queued like a client's quit, so it doesn't run
  // inside the release itself.
  options.lastRelease = [] { CloseQuietly(); };
  // The apartment host exists only if the server started. Otherwise the pointer stays null, the
  // program runs on without automation, and the destructor's reset does nothing.
  if (kv::com::Succeeded(Autoplex::StartAutomationServer(options)))
    apartment_ = std::make_unique<kv::gui::QtApartmentHost>();
  // Started by the user, the user has control from the start.
  Autoplex::SetUserControl(!options.automation);
  // The watch is needed only when a client started the program, as otherwise the user already has
  // control.
  if (options.automation && qApp != nullptr) userInput_ = std::make_unique<UserInputWatch>();
}

AutomationSession::~AutomationSession() {
  // The order matters: the input watch goes first, then the apartment host, then the server. The
  // tables are emptied only after the server has stopped, in the reverse order of their setting,
  // so no client call can meet an empty callback while calls are still served.
  userInput_.reset();
  apartment_.reset();
  Autoplex::StopAutomationServer();
  Autoplex::SetHsWindowServices({});
  Autoplex::SetTimePlotServices({});
  Autoplex::SetTimeTableServices({});
  Autoplex::SetTableServices({});
  Autoplex::SetXYPlotServices({});
  Autoplex::SetHsFieldViewServices({});
  Autoplex::SetFieldViewServices({});
  Autoplex::SetModelWindowServices({});
  Autoplex::SetWindowServices({});
}

}  // namespace kv::desktop
