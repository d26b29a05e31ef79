#include "plot3d/gui/frames.h"

#include <QAction>
#include <QApplication>
#include <QMdiSubWindow>

#include <functional>
#include <initializer_list>

#include "common/resource_texts.h"

namespace kv::plot3d {

namespace {

QString text(unsigned id) { return QString::fromStdString(common::GetLine(common::LoadResString(id), 0)); }

}  // namespace

Frame3D::Frame3D() : bar_(new QToolBar(this)) {
  SetTitlePrefix(text(143).toStdString());
  addToolBar(Qt::TopToolBarArea, bar_);
  const struct {
    unsigned id;
    const char* label;
  } buttons[] = {{cmd3d::kModeSelect, "Select"},     {cmd3d::kModeProbe, "Probe"},      {cmd3d::kModeIntegral, "Integrals"},
                 {cmd3d::kToggleFirst, "Geometry"}, {cmd3d::kToggleFirst + 2, "Colour map"}, {cmd3d::kFit, "Fit"},
                 {cmd3d::kXYPlot, "XY plot"},        {cmd3d::kTable, "Table"}};
  for (const auto& b : buttons) {
    QAction* a = bar_->addAction(QString::fromUtf8(b.label));
    a->setData(b.id);
    connect(a, &QAction::triggered, this, [this, id = b.id] {
      if (!view_) return;
      if (id == cmd3d::kXYPlot) openXYPlot();
      else if (id == cmd3d::kTable) openTable();
      else view_->runCommand(id);
    });
  }
  const unsigned ids[3] = {kPresentationsPane, kProbePane, kIntegralPane};
  for (int i = 0; i < 3; ++i) {
    auto* dock = new QDockWidget(text(ids[i]), this);
    auto* pane = new CTrackablePropertiesPane(dock);
    pane->setTracker(this);
    pane->Grid().installEventFilter(pane);
    dock->setWidget(pane);
    dock->setObjectName(QString("pane%1").arg(ids[i]));
    addDockWidget(Qt::RightDockWidgetArea, dock);
    if (i > 0) tabifyDockWidget(docks_[0], dock);
    panes_[static_cast<std::size_t>(i)] = pane;
    docks_[static_cast<std::size_t>(i)] = dock;
  }
  docks_[0]->raise();
  lastActivated_ = panes_[0];
}

Frame3D::~Frame3D() {
  if (view_) view_->setFrame(nullptr);
  viewGone();
}

void Frame3D::viewGone() {
  for (auto* p : panes_) p->SetController(nullptr);
  if (xy_) xy_->DestroyFrame();
  if (table_) table_->DestroyFrame();
}

namespace {

// A path window of a 3D results frame joins the desktop's windows when the frame is one.
void showPathFrame(ui::CFloatFrame& path, Frame3D& source, bool made) {
  if (made && source.SubWindow())
    if (gui::MainFrameWindow* main = gui::MainFrameWindow::Current()) main->AddChild(&path);
  if (path.SubWindow()) {
    path.SubWindow()->resize(path.size());
    path.ActivateFrame(true);
    return;
  }
  path.show();
  path.raise();
}

}  // namespace

bool Frame3D::Create(const kv::doc::CreateContext& context) {
  if (!CFloatFrame::Create(context)) return false;
  auto* view = dynamic_cast<CView3D*>(GetActiveView());
  if (!view) return false;
  view_ = view;
  view_->setFrame(this);
  return true;
}

void Frame3D::ActivateFrame(bool show) {
  if (show && !shown_ && SubWindow()) {
    shown_ = true;
    gui::MainFrameWindow* main = gui::MainFrameWindow::Current();
    gui::ChildFrameWindow* active = main ? main->ActiveChild() : nullptr;
    const bool maximized = !active || active == this || !active->SubWindow() || active->SubWindow()->isMaximized();
    if (maximized) SubWindow()->showMaximized();
    else SubWindow()->showNormal();
  }
  CFloatFrame::ActivateFrame(show);
}

void Frame3D::setView(CView3D* view) {
  view_ = view;
  setCentralWidget(view);
  view->setFrame(this);
}

void Frame3D::setControllers(PresentationManagerVTK& manager, ProbePaneController& probe, IntegralPaneController& integral) {
  panes_[0]->SetController(&manager);
  panes_[1]->SetController(&probe);
  panes_[2]->SetController(&integral);
}

void Frame3D::showPane(int i) {
  docks_.at(static_cast<std::size_t>(i))->show();
  docks_.at(static_cast<std::size_t>(i))->raise();
  lastActivated_ = panes_.at(static_cast<std::size_t>(i));
  panes_.at(static_cast<std::size_t>(i))->PostRefresh(true, 0);
}

bool Frame3D::arePanesVisible() const {
  for (auto* d : docks_)
    if (d->isVisible()) return true;
  return false;
}

void Frame3D::showPanes(bool show) {
  for (int i : {1, 2, 0}) docks_[static_cast<std::size_t>(i)]->setVisible(show);
  if (show) docks_[0]->raise();
}

void Frame3D::refreshPanes() {
  for (auto* p : panes_) p->PostRefresh(true, 0);
}

void Frame3D::paneActivated(CTrackablePropertiesPane* pane) {
  if (!pane || pane == lastActivated_) return;
  lastActivated_ = pane;
  const unsigned command = pane == panes_[0]   ? cmd3d::kModeSelect
                           : pane == panes_[1] ? cmd3d::kModeProbe
                           : pane == panes_[2] ? cmd3d::kModeIntegral
                                               : 0u;
  if (command && view_ && view_->manager() && command != view_->modeCommand()) view_->runCommand(command);
}

Frame1D* Frame3D::openXYPlot() {
  const bool made = !xy_;
  if (made) {
    xy_ = new Frame1D;
    xy_->setWindowTitle(text(138) + " " + QString::fromStdString(view_->results().title));
    xy_->resize(560, 400);
  }
  if (view_->context()) xy_->view()->attachTo3DView(*view_, path_.get());
  showPathFrame(*xy_, *this, made);
  xy_->openLegend();
  return xy_;
}

FrameTable* Frame3D::openTable() {
  const bool made = !table_;
  if (made) {
    table_ = new FrameTable;
    table_->setWindowTitle(text(139) + " " + QString::fromStdString(view_->results().title));
    table_->resize(760, 420);
  }
  if (view_->context()) table_->view()->attachTo3DView(*view_, path_.get());
  showPathFrame(*table_, *this, made);
  return table_;
}

namespace {

void addButtons(QToolBar* bar, std::initializer_list<std::pair<unsigned, const char*>> buttons, std::function<void(unsigned)> run) {
  for (const auto& [id, label] : buttons) {
    QAction* a = bar->addAction(QString::fromUtf8(label));
    a->setData(id);
    QObject::connect(a, &QAction::triggered, bar, [run, id = id] { run(id); });
  }
}

/// The 3D results frame of a path view's source, raised.
Frame3D* raiseSource(CView3D* source) {
  if (!source || !source->frame()) return nullptr;
  Frame3D* frame = source->frame();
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

Frame1D::Frame1D() : view_(new CView1D), bar_(new QToolBar(this)) {
  setCentralWidget(view_);
  addToolBar(Qt::TopToolBarArea, bar_);
  addButtons(bar_, {{cmd3d::kTable, "Table"}, {cmdpath::kSource, "3D results"}, {cmdpath::kFit, "Fit"},
                    {cmdpath::kLegend, "Legend"}, {cmdpath::kMonochrome, "Monochrome"}},
             [this](unsigned id) { runCommand(id); });
}

bool Frame1D::runCommand(unsigned id) {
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

CView1DLegend* Frame1D::openLegend() {
  if (legend_) {
    legend_->fill();
    return legend_;
  }
  legendDock_ = new QDockWidget(text(1082).isEmpty() ? QString("Legend") : text(1082), this);
  legend_ = new CView1DLegend(*view_, legendDock_);
  legendDock_->setWidget(legend_);
  addDockWidget(Qt::RightDockWidgetArea, legendDock_);
  return legend_;
}

void Frame1D::closeLegend() {
  if (legendDock_) delete legendDock_.data();
}

FrameTable::FrameTable() : view_(new CViewTable), bar_(new QToolBar(this)) {
  setCentralWidget(view_);
  addToolBar(Qt::TopToolBarArea, bar_);
  addButtons(bar_, {{cmd3d::kXYPlot, "XY plot"}, {cmdpath::kSource, "3D results"}, {cmdpath::kSelectAll, "Select all"},
                    {cmdpath::kCopy, "Copy"}, {cmdpath::kRows, "Rows"}, {cmdpath::kColumns, "Columns"}},
             [this](unsigned id) { runCommand(id); });
}

bool FrameTable::runCommand(unsigned id) {
  switch (id) {
    case cmd3d::kXYPlot:
      if (view_->probe())
        if (Frame3D* source = view_->source() ? view_->source()->frame() : nullptr) source->openXYPlot();
      return true;
    case cmdpath::kSource: raiseSource(view_->source()); return true;
    default: return view_->runCommand(id);
  }
}

Frame3D* OpenFrame3D(const Results3D& results) {
  auto* frame = new Frame3D;
  frame->setView(new CView3D);
  frame->setWindowTitle(text(143) + " " + QString::fromStdString(results.title));
  frame->resize(900, 600);
  frame->show();
  QApplication::processEvents();
  frame->view()->initialUpdate(results);
  frame->view()->resultsLoaded();
  return frame;
}

}  // namespace kv::plot3d
