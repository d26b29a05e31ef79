/*
 * Builds the windows that show 3D results and wires their tool bars, panes and views together. A
 * button press goes through the frame's command method, which opens or raises another window or
 * passes the id on to the view, while a timer and the presses themselves refresh the button
 * states. The 3D frame holds its XY plot and table through guarded pointers, attaches them to its
 * view and path, and closes them when its view goes. Those two frames reach back through their
 * view's source to raise the 3D frame or ask it for the other window. Bars and panes are made in
 * the constructors; a view must then arrive through Create or setView before commands have an
 * effect.
 */
#include "plot3d/gui/frames.h"

#include <QAction>
#include <QApplication>
#include <QMdiSubWindow>
#include <QTimer>

#include <functional>
#include <initializer_list>

#include "common/resource_texts.h"
#include "platform/gui/resource_images.h"

namespace kv::plot3d {

namespace {

QString text(unsigned id) { return QString::fromStdString(common::GetLine(common::LoadResString(id), 0)); }

// The function-local static is built on first use, so a caller running during static
// initialisation still finds a constructed object.
ToolBarAddins& AddinsHook() {
  static ToolBarAddins addins;
  return addins;
}

}  // namespace

// Replaces the hook for later calls; bars already built keep their buttons until resetToolBars
// runs on their frame.
void SetResultsToolBarAddins(ToolBarAddins addins) { AddinsHook() = std::move(addins); }
const ToolBarAddins& ResultsToolBarAddins() { return AddinsHook(); }

void MakeTrackedPanes(QMainWindow& frame, ITrackable* tracker, const unsigned (&ids)[3],
                      std::array<CTrackablePropertiesPane*, 3>& panes, std::array<QDockWidget*, 3>& docks) {
  for (std::size_t i = 0; i < 3; ++i) {
    auto* dock = new QDockWidget(text(ids[i]), &frame);
    auto* pane = new CTrackablePropertiesPane(dock);
    pane->setTracker(tracker);
    // As event filter, the pane sees the grid's events before the grid does.
    pane->Grid().installEventFilter(pane);
    dock->setWidget(pane);
    // The object name carries the resource id; Qt matches docks and tool bars by this name when it
    // saves or restores a window layout.
    dock->setObjectName(QString("pane%1").arg(ids[i]));
    dock->setWindowIcon(kv::gui::LoadIcon(kPaneIcons[i]));
    frame.addDockWidget(Qt::RightDockWidgetArea, dock);
    // Tabbing needs docks[0], which the first pass has stored by the time the second pane is made.
    if (i > 0) frame.tabifyDockWidget(docks[0], dock);
    panes[i] = pane;
    docks[i] = dock;
  }
  docks[0]->raise();
}

kv::gui::ToolBarEx* MakeResultsToolBar(QMainWindow& frame, unsigned id, unsigned captionId, std::function<void(unsigned)> run) {
  auto* bar = new kv::gui::ToolBarEx(text(captionId), &frame);
  bar->setObjectName(QString("toolbar-%1").arg(id));
  // A failed Build deletes the bar before it joins the frame, and the null result is what the
  // Create methods test later.
  if (!bar->Build(id, std::move(run))) {
    delete bar;
    return nullptr;
  }
  frame.addToolBar(Qt::TopToolBarArea, bar);
  return bar;
}

// The pair that state returns is (enabled, checked), in that order.
void UpdateResultsToolBar(kv::gui::ToolBarEx& bar, const std::function<std::pair<bool, bool>(unsigned)>& state) {
  bar.UpdateCmdUI([&state](kv::doc::CmdUI& ui) {
    const auto [enabled, checked] = state(ui.Id());
    ui.Enable(enabled);
    ui.SetCheck(checked ? 1 : 0);
  });
}

namespace {

// Tool bars whose states change with what the views do outside the bar: checked again four
// times a second (the desktop's idle pass does the same for its active window).
void followStates(kv::ui::CFloatFrame& frame) {
  // The timer is a child of the frame, and the frame is also the connection's context, so ticks
  // end with the frame.
  auto* timer = new QTimer(&frame);
  QObject::connect(timer, &QTimer::timeout, &frame, [&frame] { frame.OnIdleUpdateCmdUI(); });
  timer->start(250);
}

// A bar's layout after its buttons changed.
void relayout(kv::gui::ToolBarEx* bar) {
  // A bar whose resource failed to build is null and is passed here all the same.
  if (!bar) return;
  bar->adjustSize();
  bar->updateGeometry();
}

}  // namespace

Frame3D::Frame3D() {
  SetTitlePrefix(text(143).toStdString());
  bars_[0] = MakeResultsToolBar(*this, kFrame3DBar, kFrame3DBar, [this](unsigned id) { runBarCommand(id); });
  bars_[1] = MakeResultsToolBar(*this, kFrame3DViewsBar, kFrame3DViewsBar, [this](unsigned id) { runBarCommand(id); });
  resetToolBars();
  followStates(*this);
  const unsigned ids[3] = {kPresentationsPane, kProbePane, kIntegralPane};
  MakeTrackedPanes(*this, this, ids, panes_, docks_);
  // The first pane counts as already active, so its first focus runs no mode command.
  lastActivated_ = panes_[0];
}

Frame3D::~Frame3D() {
  // The panes are child widgets that outlive this body, so they can still be told to drop their
  // controllers; the view is cut loose first so that it no longer points at a frame being
  // destroyed.
  if (view_) view_->setFrame(nullptr);
  viewGone();
}

void Frame3D::runBarCommand(unsigned id) {
  if (!view_) return;
  if (id == cmd3d::kXYPlot) openXYPlot();
  else if (id == cmd3d::kTable) openTable();
  else view_->runCommand(id);
  // Refreshes the buttons at once instead of leaving them stale until the next 250 ms tick.
  OnIdleUpdateCmdUI();
}

void Frame3D::resetToolBars() {
  const unsigned ids[2] = {kFrame3DBar, kFrame3DViewsBar};
  for (int i = 0; i < 2; ++i)
    if (bars_[static_cast<std::size_t>(i)] && ResultsToolBarAddins()) ResultsToolBarAddins()(*bars_[static_cast<std::size_t>(i)], ids[i]);
  // Relayout runs even without a hook.
  for (auto* bar : bars_) relayout(bar);
}

void Frame3D::OnIdleUpdateCmdUI() {
  for (auto* bar : bars_)
    if (bar) UpdateResultsToolBar(*bar, [this](unsigned id) {
        if (!view_) return std::pair{false, false};
        // The plot and the table need a view context to sample, so their buttons stay disabled
        // until there is one.
        if (id == cmd3d::kXYPlot || id == cmd3d::kTable) return std::pair{view_->context() != nullptr, false};
        if (id == cmd3d::kTogglePanes) return std::pair{true, arePanesVisible()};
        return view_->commandState(id);
      });
}

void Frame3D::viewGone() {
  for (auto* p : panes_) p->SetController(nullptr);
  // The guarded pointers read null once a window has been deleted, so one closed earlier is
  // skipped here.
  if (xy_) xy_->DestroyFrame();
  if (table_) table_->DestroyFrame();
}

namespace {

// A path window of a 3D results frame joins the desktop's windows when the frame is one.
void showPathFrame(ui::CFloatFrame& path, Frame3D& source, bool made) {
  // A frame that came from the problem's template is passed with made false and is not added
  // again.
  if (made && source.SubWindow())
    if (gui::MainFrameWindow* main = gui::MainFrameWindow::Current()) main->AddChild(&path);
  if (path.SubWindow()) {
    // The size set on the path frame is carried over to the MDI window that wraps it.
    path.SubWindow()->resize(path.size());
    path.ActivateFrame(true);
    return;
  }
  path.show();
  path.raise();
}

}  // namespace

bool Frame3D::Create(const kv::doc::CreateContext& context) {
  // Without its tool bars the frame is not made.
  if (!bars_[0] || !bars_[1] || !CFloatFrame::Create(context)) return false;
  // Create succeeds with a CView3D alone; any other view type leaves view_ unset and fails.
  auto* view = dynamic_cast<CView3D*>(GetActiveView());
  if (!view) return false;
  view_ = view;
  view_->setFrame(this);
  return true;
}

void Frame3D::ActivateFrame(bool show) {
  // A call made before the frame has an MDI window does not use up the first showing, because
  // shown_ is set inside this test.
  if (show && !shown_ && SubWindow()) {
    shown_ = true;
    gui::MainFrameWindow* main = gui::MainFrameWindow::Current();
    gui::ChildFrameWindow* active = main ? main->ActiveChild() : nullptr;
    // With no other active child to copy from, the window opens maximized. If the active child is
    // a different window in its normal size, all four tests are false and this one opens normal
    // too.
    const bool maximized = !active || active == this || !active->SubWindow() || active->SubWindow()->isMaximized();
    if (maximized) SubWindow()->showMaximized();
    else SubWindow()->showNormal();
  }
  CFloatFrame::ActivateFrame(show);
}

void Frame3D::setView(CView3D* view) {
  view_ = view;
  // The main window takes ownership of its central widget, so the view is deleted with the frame.
  setCentralWidget(view);
  view->setFrame(this);
}

void Frame3D::setControllers(PresentationManagerVTK& manager, ProbePaneController& probe, IntegralPaneController& integral) {
  // The indices follow the id order given in the constructor: presentations, probe, integrals.
  panes_[0]->SetController(&manager);
  panes_[1]->SetController(&probe);
  panes_[2]->SetController(&integral);
}

void Frame3D::showPane(int i) {
  // An index outside 0 to 2 throws std::out_of_range from at().
  docks_.at(static_cast<std::size_t>(i))->show();
  docks_.at(static_cast<std::size_t>(i))->raise();
  // Recording the pane here makes paneActivated return early for it, so its later focus does not
  // switch the view's mode.
  lastActivated_ = panes_.at(static_cast<std::size_t>(i));
  panes_.at(static_cast<std::size_t>(i))->PostRefresh(true, 0);
}

bool Frame3D::arePanesVisible() const {
  for (auto* d : docks_)
    if (d->isVisible()) return true;
  return false;
}

void Frame3D::showPanes(bool show) {
  // The presentations dock is shown last and then raised, so it ends up as the front tab.
  for (int i : {1, 2, 0}) docks_[static_cast<std::size_t>(i)]->setVisible(show);
  if (show) docks_[0]->raise();
}

void Frame3D::refreshPanes() {
  for (auto* p : panes_) p->PostRefresh(true, 0);
}

// Turns a change of focused pane into a change of view mode. With the view in select mode,
// focusing the probe pane runs kModeProbe; focusing it again stops at the first test. A pane that
// is none of the three maps to 0 and runs nothing.
void Frame3D::paneActivated(CTrackablePropertiesPane* pane) {
  if (!pane || pane == lastActivated_) return;
  lastActivated_ = pane;
  const unsigned command = pane == panes_[0]   ? cmd3d::kModeSelect
                           : pane == panes_[1] ? cmd3d::kModeProbe
                           : pane == panes_[2] ? cmd3d::kModeIntegral
                                               : 0u;
  // The comparison with modeCommand keeps a mode that is already set from being started again.
  if (command && view_ && view_->manager() && command != view_->modeCommand()) view_->runCommand(command);
}

namespace {

// The XY plot or the table of a 3D results window among the desktop's: the problem's window of
// that template, activated, or a new one it makes; null when the 3D results are no window of a
// problem in the desktop or the template makes none.
template <class F>
F* problemPathFrame(Frame3D& source, unsigned templateId) {
  kv::doc::Document* document = source.view() ? source.view()->GetDocument() : nullptr;
  if (!source.SubWindow() || !document) return nullptr;
  // The cast yields null both when no window is open and when the window is of another type;
  // either way a new one is requested.
  if (auto* open = dynamic_cast<F*>(ActivateResultFrame(document, templateId))) return open;
  return dynamic_cast<F*>(OpenResultFrame(document, templateId, true));
}

}  // namespace

// Needs a view, since view_ is dereferenced unchecked; runBarCommand tests it first. Reuses the
// open plot, then tries the problem's template, then makes a frame of its own.
Frame1D* Frame3D::openXYPlot() {
  bool made = false;
  // A closed window whose deletion is still pending counts as gone.
  if (xy_ && !xy_->view()) xy_ = nullptr;
  if (!xy_) {
    xy_ = problemPathFrame<Frame1D>(*this, kFrame1DTemplateId);
    if (!xy_) {
      made = true;
      xy_ = new Frame1D;
      xy_->setView(new CView1D);
      xy_->setWindowTitle(text(138) + " " + QString::fromStdString(view_->results().title));
    }
    // The size is set just when a plot is obtained anew, so a reused one keeps the size it has.
    xy_->resize(560, 400);
  }
  // Attaching on each call brings a reused plot up to the current path. The plot receives a plain
  // pointer while this frame keeps its share of the ownership.
  if (view_->context()) xy_->view()->attachTo3DView(*view_, path_.get());
  showPathFrame(*xy_, *this, made);
  // Comes after attaching, so a legend that already exists is refilled from the newly attached
  // plot.
  xy_->openLegend();
  return xy_;
}

// Follows the same steps as openXYPlot, including the need for a view, but has no legend to open.
FrameTable* Frame3D::openTable() {
  bool made = false;
  if (table_ && !table_->view()) table_ = nullptr;
  if (!table_) {
    table_ = problemPathFrame<FrameTable>(*this, kFrameTableTemplateId);
    if (!table_) {
      made = true;
      table_ = new FrameTable;
      table_->setView(new CViewTable);
      table_->setWindowTitle(text(139) + " " + QString::fromStdString(view_->results().title));
    }
    table_->resize(760, 420);
  }
  if (view_->context()) table_->view()->attachTo3DView(*view_, path_.get());
  showPathFrame(*table_, *this, made);
  return table_;
}

namespace {

/// The 3D results frame of a path view's source, raised.
Frame3D* raiseSource(CView3D* source) {
  if (!source || !source->frame()) return nullptr;
  Frame3D* frame = source->frame();
  // Inside the desktop the MDI window is activated; a window of its own has to be shown, raised
  // and activated through Qt.
  if (frame->SubWindow()) {
    frame->ActivateFrame(true);
    return frame;
  }
  frame->show();
  frame->raise();
  frame->activateWindow();
  return frame;
}

}  // namespace

Frame1D::Frame1D() {
  SetTitlePrefix(text(138).toStdString());
  // The legend's caption is derived from the frame's title, so it is recomputed whenever the title
  // changes.
  connect(this, &QWidget::windowTitleChanged, this, [this] {
    if (legendDock_) legendDock_->setWindowTitle(legendCaption());
  });
  bar_ = MakeResultsToolBar(*this, kFrame1DBar, 4024, [this](unsigned id) {
    runCommand(id);
    OnIdleUpdateCmdUI();
  });
  resetToolBars();
  followStates(*this);
}

Frame1D::~Frame1D() {
  // The children go after this: the plot's going must not reach the legend of a frame gone.
  if (view_) disconnect(view_, nullptr, this, nullptr);
}

bool Frame1D::Create(const kv::doc::CreateContext& context) {
  if (!bar_ || !CFloatFrame::Create(context)) return false;
  auto* view = dynamic_cast<CView1D*>(GetActiveView());
  if (!view) return false;
  view_ = view;
  // The legend draws from the plot: it goes with it.
  connect(view, &QObject::destroyed, this, [this] { closeLegend(); });
  return true;
}

void Frame1D::setView(CView1D* view) {
  view_ = view;
  setCentralWidget(view);
  SetActiveView(view);
  connect(view, &QObject::destroyed, this, [this] { closeLegend(); });
}

void Frame1D::resetToolBars() { relayout(bar_); }

void Frame1D::OnIdleUpdateCmdUI() {
  if (!bar_ || !view_) return;
  UpdateResultsToolBar(*bar_, [this](unsigned id) {
    switch (id) {
      case cmd3d::kTable: return std::pair{view_->probe() != nullptr && view_->source() != nullptr, false};
      case cmdpath::kSource: return std::pair{view_->source() != nullptr, false};
      case cmdpath::kLegend: return std::pair{true, legend_ != nullptr};
      case cmdpath::kMonochrome: return std::pair{true, view_->IsMonochrome()};
      default: return std::pair{true, false};
    }
  });
}

// Returns true for a known id even when nothing could be done, for example a table request without
// a probe; false means no view or an unknown id.
bool Frame1D::runCommand(unsigned id) {
  if (!view_) return false;
  switch (id) {
    case cmd3d::kTable:
      if (view_->probe())
        if (Frame3D* source = view_->source() ? view_->source()->frame() : nullptr) source->openTable();
      return true;
    case cmdpath::kSource: raiseSource(view_->source()); return true;
    case cmdpath::kFit: view_->refresh(); return true;
    case cmdpath::kLegend:
      if (legend_) closeLegend();
      else openLegend();
      return true;
    case cmdpath::kMonochrome: view_->setMonochrome(!view_->IsMonochrome()); return true;
    default: return false;
  }
}

// With the title "XY Plot Coil", the first cut leaves "Plot Coil" and the second appends the part
// from " Coil" on. With "Plot Coil" the rest has no further space, so "Coil" is appended whole. A
// title without spaces gives the legend's own text alone.
QString Frame1D::legendCaption() const {
  const QString own = text(1082).isEmpty() ? QString("Legend") : text(1082);
  const QString title = windowTitle();
  const int first = title.indexOf(' ');
  if (first < 0) return own;
  const QString rest = title.mid(first + 1);
  const int next = rest.indexOf(' ');
  return own + " " + (next < 0 ? rest : rest.mid(next));
}

CView1DLegend* Frame1D::openLegend() {
  if (!view_) return nullptr;
  if (legend_) {
    legend_->fill();
    return legend_;
  }
  legendDock_ = new QDockWidget(legendCaption(), this);
  // The legend holds a reference to the plot, which is why the plot's destroyed signal is tied to
  // closeLegend.
  legend_ = new CView1DLegend(*view_, legendDock_);
  legendDock_->setWidget(legend_);
  addDockWidget(Qt::RightDockWidgetArea, legendDock_);
  return legend_;
}

void Frame1D::closeLegend() {
  // Deleting the dock deletes the legend inside it and clears both guarded pointers, so the next
  // openLegend builds a fresh pair.
  if (legendDock_) delete legendDock_.data();
}

FrameTable::FrameTable() {
  SetTitlePrefix(text(139).toStdString());
  bar_ = MakeResultsToolBar(*this, kFrameTableBar, 4023, [this](unsigned id) {
    runCommand(id);
    OnIdleUpdateCmdUI();
  });
  resetToolBars();
  followStates(*this);
}

bool FrameTable::Create(const kv::doc::CreateContext& context) {
  if (!bar_ || !CFloatFrame::Create(context)) return false;
  view_ = dynamic_cast<CViewTable*>(GetActiveView());
  // A view of another type leaves view_ null and makes the creation fail.
  return view_ != nullptr;
}

void FrameTable::setView(CViewTable* view) {
  view_ = view;
  setCentralWidget(view);
  SetActiveView(view);
}

void FrameTable::resetToolBars() { relayout(bar_); }

void FrameTable::OnIdleUpdateCmdUI() {
  if (!bar_ || !view_) return;
  UpdateResultsToolBar(*bar_, [this](unsigned id) {
    switch (id) {
      case cmd3d::kXYPlot: return std::pair{view_->probe() != nullptr && view_->source() != nullptr, false};
      case cmdpath::kSource: return std::pair{view_->source() != nullptr, false};
      // The table's own commands need a probe, whereas going back to the source frame needs just
      // the source.
      default: return std::pair{view_->probe() != nullptr, false};
    }
  });
}

bool FrameTable::runCommand(unsigned id) {
  if (!view_) return false;
  switch (id) {
    case cmd3d::kXYPlot:
      if (view_->probe())
        if (Frame3D* source = view_->source() ? view_->source()->frame() : nullptr) source->openXYPlot();
      return true;
    case cmdpath::kSource: raiseSource(view_->source()); return true;
    // Ids the frame does not handle go to the table view, whose result tells whether they were
    // known.
    default: return view_->runCommand(id);
  }
}

Frame3D* OpenFrame3D(const Results3D& results) {
  auto* frame = new Frame3D;
  frame->setView(new CView3D);
  frame->setWindowTitle(text(143) + " " + QString::fromStdString(results.title));
  frame->resize(900, 600);
  frame->show();
  // Delivers the pending show and resize events, so the view is laid out before initialUpdate
  // fills it.
  QApplication::processEvents();
  frame->view()->initialUpdate(results);
  frame->view()->resultsLoaded();
  return frame;
}

}  // namespace kv::plot3d
