/*
 * Builds the window around the field pictures: rows of small tool bars, a splitter whose panes
 * show one results document, and two side panes docked when asked for. Create makes the bars, the
 * combos and the splitter once; the idle pass then follows the document and shows, hides and
 * checks the buttons, laying the bars out again when something appeared or went. A button's
 * command goes through the frame to the legend when the focus is in it, else to the focused pane
 * or the main view. The time combo, the animation and the document's layer are kept in step
 * through ShowTime and OnTimeChosen, and the side panes are tracked by plain pointers that closing
 * sets to null at once.
 */
#include "post/gui/field/field_frame.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPolygonF>
#include <QResizeEvent>
#include <QStatusBar>
#include <QToolBar>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <span>

#include "kit/format/number_format.h"
#include "platform/doc/document.h"
#include "post/generaldoc/general_document.h"
#include "post/gui/field/field_view.h"
#include "post/gui/field/legend_wnd.h"
#include "post/gui/values/values_wnd.h"
#include "post/picture/field_painter.h"

namespace kv::post::gui {

namespace {

/// The speed buttons' pictures, narrow enough for the bars' two rows: one play triangle for
/// slower, two for faster.
QIcon SpeedIcon(bool faster) {
  // The triangles are centred in the 20 pixels: a single one starts at (20 - 7) / 2 = 6.5 and ends
  // at 13.5, a pair starts at 3 and 10 and ends at 17.
  QPixmap pixmap(20, 16);
  // A new pixmap holds undefined pixels, so it is cleared to transparent before anything is drawn.
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(40, 40, 40));
  const int count = faster ? 2 : 1;
  const double width = 7, left = (20 - count * width) / 2;
  for (int k = 0; k < count; ++k) {
    const double x = left + k * width;
    p.drawPolygon(QPolygonF({QPointF(x, 3), QPointF(x + width, 8), QPointF(x, 13)}));
  }
  return QIcon(pixmap);
}

}  // namespace

FieldFrame::FieldFrame() = default;

FieldFrame::~FieldFrame() {
  // Stopping an animation puts the document's layer back and writes to the frame's status line and
  // time combo, so it is done while the frame and its panes are still whole.
  for (FieldView* v : Views()) v->StopAnimation();
  // The panes die with the frame's children, after this body: their destroyed signals must not
  // reach a frame that is half gone.
  if (values_ != nullptr) QObject::disconnect(values_, nullptr, this, nullptr);
  if (legend_ != nullptr) QObject::disconnect(legend_, nullptr, this, nullptr);
}

bool FieldFrame::Create(const kv::doc::CreateContext& context) {
  // The cast leaves null when the context has no document or one of another kind; the later uses
  // test for that.
  document_ = dynamic_cast<ResultsDocument*>(context.document);
  SetTitlePrefix("Field");
  // The buttons stand on small bars in rows that break where the frame's width ends
  // (LayOutToolBars), so that none hides behind a bar's extension arrow: zoom, the picture, the
  // time, the values, the windows opened from the picture, the contour and its arc angle, and
  // the speed of the animation of transient results.
  auto makeBar = [this](const char* title, const char* name) {
    // The frame is the bar's parent and deletes it; bars_ only keeps the order in which
    // LayOutToolBars fills the rows. A bar that could be moved would no longer agree with that
    // order.
    auto* b = new QToolBar(QString::fromLatin1(title), this);
    b->setObjectName(QString::fromLatin1(name));
    b->setMovable(false);
    bars_.push_back(b);
    return b;
  };
  QToolBar* zoomBar = makeBar("Zoom", "field-toolbar");
  QToolBar* pictureBar = makeBar("Picture", "field-toolbar-picture");
  QToolBar* timeBar = makeBar("Time", "field-toolbar-time");
  QToolBar* valuesBar = makeBar("Values", "field-toolbar-values");
  QToolBar* windowsBar = makeBar("Windows", "field-toolbar-windows");
  QToolBar* contourBar = makeBar("Contour", "field-toolbar-contour");
  QToolBar* arcBar = makeBar("Arc", "field-toolbar-arc");
  QToolBar* speedBar = makeBar("Animation speed", "field-toolbar-speed");
  angleCombo_ = new QComboBox(arcBar);
  angleCombo_->setObjectName(QStringLiteral("angle-combo"));
  angleCombo_->setEditable(true);
  // The number stands beside the text as item data, so that SetArcAngle can find an item without
  // reading the degree sign.
  for (int a : {0, 90, 180, 270}) angleCombo_->addItem(QString::number(a) + QChar(0xB0), a);
  angleCombo_->setMinimumWidth(90);
  timeCombo_ = new QComboBox(timeBar);
  timeCombo_->setObjectName(QStringLiteral("time-combo"));
  timeCombo_->setMinimumWidth(100);
  phaseCombo_ = new QComboBox(timeBar);
  phaseCombo_->setObjectName(QStringLiteral("phase-combo"));
  phaseCombo_->setEditable(true);
  // The view's commands, routed from the frame to the active view.
  struct Button {
    const char* text;
    kv::doc::CommandId id;
    bool checkable;
  };
  const Button zoom[] = {
      {"Zoom", FieldCommands::kZoomIn, true},
      {"Zoom back", FieldCommands::kZoomBack, false},
      {"Extents", FieldCommands::kZoomExtents, false},
  };
  const Button pictures[] = {
      {"Picture", FieldCommands::kPictureSettings, false}, {"Legend", FieldCommands::kLegend, true},
      {"Animate", FieldCommands::kAnimate, true},          {"Beam", FieldCommands::kBeamMode, true},
      {"Split", FieldCommands::kSplit, false},
  };
  const Button values[] = {
      {"Pick values", FieldCommands::kPickValues, true},    {"Values", FieldCommands::kValuesPane, true},
      {"Integrals", FieldCommands::kIntegralValues, true},  {"Wizard", FieldCommands::kResultWizard, false},
  };
  const Button speed[] = {
      {"Faster", FieldCommands::kFaster, false},
      {"Slower", FieldCommands::kSlower, false},
  };
  const Button windows[] = {
      {"XY plot", FieldCommands::kXYPlot, false},     {"Table", FieldCommands::kFieldTable, false},
      {"Time plot", FieldCommands::kTimePlot, false}, {"Time table", FieldCommands::kTimeTable, false},
      {"Circuit", FieldCommands::kCircuit, false},
  };
  const Button contour[] = {
      {"Contour", FieldCommands::kContourMode, true},       {"Close contour", FieldCommands::kCloseContour, false},
      {"Undo contour", FieldCommands::kUndoContour, false}, {"Delete contour", FieldCommands::kDeleteContour, false},
      {"Contour points", FieldCommands::kContourPoints, false},
  };
  auto add = [this](QToolBar* to, std::span<const Button> buttons) {
    for (const Button& b : buttons) {
      QAction* action = to->addAction(QString::fromLatin1(b.text));
      // The command id travels in the action's data, where the idle pass and the speed icons read
      // it back.
      action->setData(b.id);
      action->setCheckable(b.checkable);
      // The id is copied into the handler because the button tables are locals of Create. The
      // update that follows the command sets the check mark from the view's real state: a
      // checkable action has already flipped itself on the click, even if the command was refused.
      QObject::connect(action, &QAction::triggered, this, [this, id = b.id] {
        OnCommand(id, 0);
        OnIdleUpdateCmdUI();
      });
      commands_.push_back(action);
    }
  };
  add(zoomBar, zoom);
  add(pictureBar, pictures);
  timeLabel_ = timeBar->addWidget(new QLabel(QStringLiteral(" Time "), timeBar));
  timeAction_ = timeBar->addWidget(timeCombo_);
  QAction* phaseAction = timeBar->addWidget(phaseCombo_);
  add(valuesBar, values);
  add(windowsBar, windows);
  add(contourBar, contour);
  arcBar->addWidget(new QLabel(QStringLiteral(" Arc "), arcBar));
  arcBar->addWidget(angleCombo_);
  add(speedBar, speed);
  for (QAction* a : speedBar->actions()) {
    a->setIcon(SpeedIcon(a->data().toUInt() == FieldCommands::kFaster));
    a->setToolTip(a->text());
  }
  // The time combo for transient results only; the phase combo belongs to harmonic results,
  // which the general postprocessor never shows.
  const bool transient = document_ != nullptr && document_->HasTimeLayers();
  timeLabel_->setVisible(transient);
  timeAction_->setVisible(transient);
  timeBar->setVisible(transient);
  speedBar->setVisible(transient);
  phaseAction->setVisible(false);
  for (QToolBar* b : bars_) addToolBar(Qt::TopToolBarArea, b);
  // The add-in buttons of the results windows, on a bar of their own while there are any.
  bars_.push_back(kv::gui::AddAddinToolBar(*this, *this, kv::ui::kResultsAddinBar, QStringLiteral("field-toolbar-addins")));
  // One flag for each bar, at the same index. The count is taken after the add-in bar has joined
  // the list; a bar pushed later would have no flag in LayOutToolBars.
  breaks_.assign(bars_.size(), false);
  // The activated signal comes from the user's choice and not from setCurrentIndex, so ShowTime
  // can move the combo without sending a time back to the document.
  QObject::connect(timeCombo_, qOverload<int>(&QComboBox::activated), this, [this](int i) { OnTimeChosen(i); });

  // The context is copied into the pane maker, which the splitter calls again for panes made long
  // after Create has returned.
  kv::doc::CreateContext paneContext = context;
  splitter_ = new kv::gui::SplitterFrame([paneContext]() -> QWidget* {
    kv::doc::View* view = kv::doc::Frame::CreateView(paneContext);
    // A context that yields no view still gets a plain field view, and each pane is attached to
    // the document so that it receives its updates.
    if (view == nullptr) view = new FieldView;
    if (paneContext.document != nullptr) paneContext.document->AddView(view);
    return dynamic_cast<QWidget*>(view);
  }, this);
  setCentralWidget(splitter_);
  if (auto* first = dynamic_cast<FieldView*>(splitter_->FirstPane())) {
    mainView_ = first;
    SetActiveView(first);
  }
  statusBar()->setObjectName(QStringLiteral("field-status"));
  if (kv::gui::MainFrameWindow* main = kv::gui::MainFrameWindow::Current()) main->AddChild(this);
  // Creation counts as failed when the first pane is not a field view, though the bars and the
  // splitter exist by then.
  return mainView_ != nullptr;
}

// Brings the bars in line with the document and then asks the command targets about each button,
// by wrapping its action in an ActionCmdUI that the frame's updater passes on to the update
// handlers.
void FieldFrame::OnIdleUpdateCmdUI() {
  CFloatFrame::OnIdleUpdateCmdUI();
  const kv::gui::UpdateFunction update = kv::gui::FrameUpdater(*this);
  // The time windows' buttons for transient results, the circuit's for the circuit-linked kinds
  // (the results are read after the frame is made, so this follows them here).
  const bool transient = document_ != nullptr && document_->HasTimeLayers();
  const int kind = document_ != nullptr ? document_->Kind() : 0;
  bool shown = false;
  // Visibility is changed only where it differs, and each change is noted in shown, so an idle
  // pass with nothing new leaves the layout alone.
  for (QAction* a : {timeLabel_, timeAction_})
    if (a != nullptr && a->isVisible() != transient) a->setVisible(transient), shown = true;
  // The test is isVisibleTo, which tells whether the bar would show with the frame. Plain
  // isVisible is false for each bar of a hidden frame and would report a change on every pass.
  if (timeAction_ != nullptr)
    if (QWidget* timeBar = timeCombo_->parentWidget(); timeBar != nullptr && timeBar->isVisibleTo(this) != transient)
      timeBar->setVisible(transient), shown = true;
  if (auto* speedBar = findChild<QToolBar*>(QStringLiteral("field-toolbar-speed")); speedBar != nullptr && speedBar->isVisibleTo(this) != transient)
    speedBar->setVisible(transient), shown = true;
  for (QAction* action : commands_) {
    const auto id = action->data().toUInt();
    bool visible = action->isVisible();
    if (id == FieldCommands::kTimePlot || id == FieldCommands::kTimeTable || id == FieldCommands::kFaster ||
        id == FieldCommands::kSlower)
      visible = transient;
    if (id == FieldCommands::kCircuit) visible = kind == 6 || kind == 7;
    if (visible != action->isVisible()) action->setVisible(visible), shown = true;
    kv::gui::ActionCmdUI ui(action, false);
    update(ui);
  }
  if (shown) LayOutToolBars();
}

// Adds up the bars' widths and breaks the row before the bar that would not fit. In a frame 800
// wide, three bars of 300 take 306 each with their spacing: two reach 612, the third would reach
// 918, so it starts a row and the count goes on from 306.
void FieldFrame::LayOutToolBars() {
  // Rows filled in order, a bar that would pass the frame's right edge starting the next row.
  const int available = width();
  int used = 0;
  for (std::size_t k = 0; k < bars_.size(); ++k) {
    QToolBar* bar = bars_[k];
    // A hidden bar takes no room, and its flag keeps describing the break that is really in the
    // window.
    if (!bar->isVisibleTo(this)) continue;
    const int w = bar->sizeHint().width() + kBarSpacing;
    // The first bar of the window gets no break even when it is wider than the frame, since that
    // would gain nothing.
    const bool wanted = used > 0 && used + w > available;
    // Breaks are inserted or removed on a change only; breaks_ remembers what the main window
    // holds between calls.
    if (wanted != breaks_[k]) {
      if (wanted) insertToolBarBreak(bar);
      else removeToolBarBreak(bar);
      breaks_[k] = wanted;
    }
    used = wanted ? w : used + w;
  }
}

void FieldFrame::resizeEvent(QResizeEvent* event) {
  CFloatFrame::resizeEvent(event);
  LayOutToolBars();
}

// The pane that has the keyboard focus, itself or through a child, counts as active. With the
// focus elsewhere, such as in a combo or a side pane, the main view answers, so the tool bar's
// commands still have a target.
kv::doc::View* FieldFrame::GetActiveView() const {
  QWidget* focus = QApplication::focusWidget();
  for (FieldView* v : Views())
    if (focus != nullptr && (focus == v || v->isAncestorOf(focus))) return v;
  return mainView_;
}

kv::doc::CommandTarget* FieldFrame::CommandViewOf(QWidget* focus) const {
  if (focus != nullptr && legend_ != nullptr && (focus == legend_ || legend_->isAncestorOf(focus))) return legend_;
  return nullptr;
}

// The legend is asked before the panes, so that a command given while it has the focus reaches it
// first.
kv::doc::CommandTarget* FieldFrame::GetCommandView() const {
  if (kv::doc::CommandTarget* t = CommandViewOf(QApplication::focusWidget())) return t;
  return GetActiveView();
}

// Gives a fresh list in the splitter's own order, leaving out panes that are not field views; it
// is empty until Create has made the splitter. Views().front() is therefore the pane that others
// copy from.
std::vector<FieldView*> FieldFrame::Views() const {
  std::vector<FieldView*> views;
  if (splitter_ == nullptr) return views;
  for (QWidget* p = splitter_->FirstPane(); p != nullptr; p = splitter_->NextPane(p))
    if (auto* v = dynamic_cast<FieldView*>(p)) views.push_back(v);
  return views;
}

// Only panes that were not there before are initialised; the old ones keep their zoom and contour.
void FieldFrame::Split(int rows, int columns) {
  if (splitter_ == nullptr) return;
  const std::vector<FieldView*> before = Views();
  splitter_->Split(rows, columns);
  FieldView* first = Views().empty() ? nullptr : Views().front();
  for (FieldView* v : Views()) {
    if (std::find(before.begin(), before.end(), v) != before.end()) continue;
    // The pane is shown and the pending events are handled first, so that it has its real size
    // when OnInitialUpdate fits the model into it.
    v->show();
    QCoreApplication::processEvents();
    v->OnInitialUpdate();
    if (first != nullptr && first != v) v->CopyFrom(*first);
  }
  // OnInitialUpdate makes each new pane the main view, so the role is handed back to the first one
  // here.
  if (first != nullptr) mainView_ = first;
  // A view that left the splitter is gone from the document too.
  if (document_ != nullptr)
    for (FieldView* v : before)
      if (std::find(Views().begin(), Views().end(), v) == Views().end()) document_->RemoveView(v);
}

int FieldFrame::Rows() const { return splitter_ != nullptr ? splitter_->Rows() : 1; }
int FieldFrame::Columns() const { return splitter_ != nullptr ? splitter_->Columns() : 1; }

QWidget* FieldFrame::ValuesPane() const { return values_; }

// Pane 1 is the legend and any other number the Values pane. An open pane is returned as it is, so
// callers may ask without checking first.
QWidget* FieldFrame::CreateSidePane(int pane) {
  if (pane == 1) {
    if (legend_ != nullptr) return legend_;
    legendDock_ = new kv::gui::DockPane(QStringLiteral("Legend"), 34005, this);
    legendDock_->setObjectName(QStringLiteral("legend-pane"));
    legend_ = new LegendWnd(*this, legendDock_);
    legendDock_->setWidget(legend_);
    addDockWidget(Qt::RightDockWidgetArea, legendDock_);
    // The legend works out its content before its preferred width is asked for the dock.
    legend_->Recalculate();
    resizeDocks({legendDock_.data()}, {legend_->PreferredWidth()}, Qt::Horizontal);
    legendDock_->show();
    // A closed pane is deleted later: its legend going must not clear one shown since.
    QObject::connect(legend_, &QObject::destroyed, this, [this, made = legend_] {
      if (legend_ == made) legend_ = nullptr;
    });
    return legend_;
  }
  if (values_ != nullptr) return values_;
  valuesDock_ = new kv::gui::DockPane(QStringLiteral("Values"), 34010, this);
  valuesDock_->setObjectName(QStringLiteral("values-pane"));
  values_ = new ValuesWnd(*this, valuesDock_);
  valuesDock_->setWidget(values_);
  addDockWidget(Qt::LeftDockWidgetArea, valuesDock_);
  resizeDocks({valuesDock_.data()}, {values_->GetInitialPaneWidth(width())}, Qt::Horizontal);
  valuesDock_->show();
  // CloseSidePane has already set values_ to null when the widget dies, so null passes the test
  // and picking ends in the views. If a new Values pane has been opened in the meantime, values_
  // differs from made and picking goes on.
  QObject::connect(values_, &QObject::destroyed, this, [this, made = values_] {
    if (values_ != nullptr && values_ != made) return;  // a pane shown again since this one was closed
    values_ = nullptr;
    for (FieldView* v : Views())
      if (v->PickMode()) v->SetPickMode(false);
  });
  return values_;
}

// The pointer is dropped now and the widgets later: deleteLater waits for the event loop, so a
// pane may be closed from one of its own handlers. A CreateSidePane call in between finds null and
// makes a new pane.
void FieldFrame::CloseSidePane(int pane) {
  QPointer<kv::gui::DockPane> dock = pane == 1 ? legendDock_ : valuesDock_;
  if (dock == nullptr) return;
  if (pane == 1) legend_ = nullptr;
  else values_ = nullptr;
  dock->hide();
  removeDockWidget(dock);
  dock->deleteLater();
}

// Reads the text, not the item, because any angle may be typed. Whole turns are taken off and the
// sign stays: 450 gives 90 and -400 gives -40. Text that is no number gives 0, a straight part.
double FieldFrame::ArcAngle() const {
  if (angleCombo_ == nullptr) return 0;
  QString text = angleCombo_->currentText();
  text.remove(QChar(0xB0));
  bool ok = false;
  double a = text.trimmed().toDouble(&ok);
  if (!ok) return 0;
  a = std::fmod(a, 360.0);
  return a;
}

void FieldFrame::SetArcAngle(double degrees) {
  if (angleCombo_ == nullptr) return;
  // The cast cuts the fraction off, so 90.5 finds the item for 90; the floor test then rejects it
  // and the angle is written as text.
  const int item = angleCombo_->findData(static_cast<int>(degrees));
  if (item >= 0 && degrees == std::floor(degrees)) {
    angleCombo_->setCurrentIndex(item);
    return;
  }
  angleCombo_->setEditText(QString::number(degrees, 'g', 6) + QChar(0xB0));
}

int FieldFrame::TimeDecimals(const std::vector<float>& times) {
  constexpr int kDecimals = 3, kMost = 6;
  // The start value doubles as the mark for a list with fewer than two times, which gets the
  // default decimals.
  float spacing = FLT_MAX;
  for (std::size_t i = 1; i < times.size(); ++i) spacing = std::min(spacing, std::fabs(times[i] - times[i - 1]));
  // Two equal neighbours give a spacing of 0, whose logarithm has no use; they too get the
  // default.
  if (!(spacing > 0) || spacing == FLT_MAX) return kDecimals;
  // A spacing of single-precision times lies a rounding below its decimal (0.002f - 0.001f):
  // the tolerance keeps 0.001 at three decimals.
  const int e = static_cast<int>(std::floor(std::log10(spacing) + 1e-4));
  // A spacing of 0.0005 has the logarithm -3.3, floored to -4, so four decimals; 0.5 gives 1,
  // raised to 3; 0.0000001 gives 7, cut to 6.
  return std::clamp(-e, kDecimals, kMost);
}

void FieldFrame::FillTimeCombo() {
  if (document_ == nullptr || timeCombo_ == nullptr || !document_->HasTimeLayers()) return;
  filling_ = true;
  timeCombo_->clear();
  char text[64];
  const std::vector<float> times = document_->GetLayerTimes();
  const int decimals = TimeDecimals(times);
  // Each item keeps its unrounded time as data, so a choice sends the layer's own time and not the
  // rounded text.
  for (float t : times) timeCombo_->addItem(QString::fromLatin1(FormatNumber(text, t, 9, decimals)).trimmed(), t);
  filling_ = false;
  ShowTime(document_->CurrentLayerTime());
}

// Selects the item nearest to the time, since a time from elsewhere need not equal a layer's. Of
// two equally near items the earlier wins, and an empty combo is left alone.
void FieldFrame::ShowTime(double time) {
  if (timeCombo_ == nullptr) return;
  int best = -1;
  double distance = 0;
  for (int i = 0; i < timeCombo_->count(); ++i) {
    const double d = std::fabs(timeCombo_->itemData(i).toDouble() - time);
    if (best < 0 || d < distance) best = i, distance = d;
  }
  if (best >= 0) timeCombo_->setCurrentIndex(best);
}

void FieldFrame::OnTimeChosen(int index) {
  if (filling_ || document_ == nullptr || index < 0) return;
  // The animation ends before the new time is sent: stopping puts the earlier layer back, which
  // would undo the choice if it came second.
  if (mainView_ != nullptr) mainView_->StopAnimation();
  document_->OnTimeInput(timeCombo_->itemData(index).toFloat());
}

void FieldFrame::SetStatusText(const QString& text) {
  statusBar()->showMessage(text);
  if (kv::gui::MainFrameWindow* main = kv::gui::MainFrameWindow::Current()) main->StatusBar().SetPaneText(0, text, false);
}

QString FieldFrame::StatusText() const { return statusBar()->currentMessage(); }

// The legend belongs to the main view's colour map: with the map switched off the pane closes,
// otherwise its content is worked out again.
void FieldFrame::PictureChanged() {
  if (legend_ == nullptr) return;
  if (mainView_ != nullptr && !(mainView_->Settings().displayFlags & picture::Layers::kColourMap)) {
    CloseSidePane(1);
    return;
  }
  legend_->Recalculate();
}

}  // namespace kv::post::gui
