/*
 * Makes the frame window around a harmonic or stress field picture, and registers the classes,
 * window openers and results openers that go with it. One frame class serves both documents: Eddy
 * and Stress cast the active view's document, and the controls shown follow from which cast
 * succeeds. Toolbar commands go through OnCommand, after which OnIdleUpdateCmdUI refreshes the
 * buttons. A typed phase passes through OnPhaseTyped and ChangePhase into the document and reaches
 * the views as a hint. RegisterHsPictureClasses has to run before a template opens a document,
 * since the templates refer to those classes by name.
 */
#include "post/gui/hsfield/hs_field_frame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/program_settings.h"
#include "kit/format/rounding.h"
#include "platform/doc/application.h"
#include "platform/doc/runtime_class.h"
#include "post/acvalues/ac_evaluator.h"
#include "post/gui/circuit/hs_circuit_window.h"
#include "post/gui/hsfield/hs_field_view.h"
#include "ui/gui/dialogs/kv_dialog.h"
#include "post/gui/plots/hs_table_window.h"
#include "post/gui/plots/hs_xyplot_window.h"
#include "post/harmonicdoc/harmonic_document.h"
#include "post/stressdoc/stress_document.h"
#include "problem/document/problem_doc.h"
#include "problem/steps/results_openers.h"

namespace kv::post::gui {

namespace HC = HsCommands;
namespace FC = HsFrameCommands;

// Component numbers other than 0 and 2 count as 1, RMS; the reverse mapping below treats ids the
// same way.
kv::doc::CommandId ComponentCommandId(int component) {
  return component == 0 ? HC::kComponent0 : component == 2 ? HC::kComponent2 : HC::kComponent1;
}

int ComponentFromCommandId(kv::doc::CommandId id) { return id == HC::kComponent0 ? 0 : id == HC::kComponent2 ? 2 : 1; }

// Runs from start up to, but without, end: 0, 30, 360 gives the twelve values 0 to 330.
// Multiplying by k instead of adding step repeatedly keeps rounding errors from piling up. A step
// that is zero, negative or not a number gives an empty list, not an endless loop.
std::vector<float> FloatSequence(float start, float step, float end) {
  std::vector<float> out;
  if (!(step > 0)) return out;
  for (int k = 0;; ++k) {
    const float v = start + static_cast<float>(k) * step;
    if (!(v < end)) break;
    out.push_back(v);
  }
  return out;
}

// Brings an angle into the range from 0 to below 360. fmod keeps the sign, so 370 gives 10, but
// -30 stays -30 until 360 is added, giving 330. The last test is needed because rounding can reach
// the upper end: 359.999999 becomes 360 and then 0.
double NormalizePhase(double degrees) {
  double a = RoundToDigits(std::fmod(degrees, 360.0), 5);
  if (!(a >= 0)) a += 360;
  if (a >= 360) a -= 360;
  return a;
}

// The sign is kept here, unlike for a phase: 450 becomes 90 and -90 stays -90.
double NormalizeArcAngle(double degrees) { return RoundToDigits(std::fmod(degrees, 360.0), 5); }

// The hint goes out twice, and the first pass is through before the second begins, so a view may
// rely in the second on what others did in the first.
void NotifyViews(kv::doc::Document& doc, kv::doc::View* sender, long hint, kv::doc::HintObject object) {
  doc.UpdateAllViews(sender, hint | HsHints::kFirstPass, object);
  doc.UpdateAllViews(sender, hint | HsHints::kSecondPass, object);
}

namespace {

HsFieldFrame* FieldFrameOf(kv::doc::Document& doc) {
  for (kv::doc::View* v : doc.Views())
    if (auto* view = dynamic_cast<HsFieldView*>(v))
      if (HsFieldFrame* f = view->GetFieldFrame()) return f;
  return nullptr;
}

// The combo boxes are searched by text, so list entries and current values must both be formatted
// here, with the same number of digits, to match.
QString NumberText(double v, int digits) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*g", digits, v);
  return QString::fromLatin1(text);
}

}  // namespace

// An angle that normalising alters, such as 370, is first corrected to 10 in the phase box. An
// unaltered angle that equals the present phase to 5 digits sends the hint without setting the
// document again. Without a field frame the phase is still set.
void ChangePhase(DavuZaduzEddy::ShowDoc& doc, double degrees) {
  const double a = NormalizePhase(degrees);
  HsFieldFrame* frame = FieldFrameOf(doc);
  if (a != degrees) {
    if (frame != nullptr) frame->ShowPhase(a);
  } else if (EqualToDigits(a, doc.GetPhase(), 5)) {
    NotifyViews(doc, nullptr, HsHints::kPhase);
    return;
  }
  doc.SetPhase(a);
  NotifyViews(doc, nullptr, HsHints::kPhase);
}

// ---------------------------------------------------------------------------------------------
// The frame

namespace {
// A static inside a function is made on first use, so the maker and the openers below can be set
// before a frame exists. Frames share them.
HsFieldFrame::SidePaneMaker& PaneMaker() {
  static HsFieldFrame::SidePaneMaker maker;
  return maker;
}
std::map<kv::doc::CommandId, HsFieldFrame::WindowOpener>& Openers() {
  static std::map<kv::doc::CommandId, HsFieldFrame::WindowOpener> openers;
  return openers;
}
}  // namespace

HsFieldFrame::SidePaneMaker HsFieldFrame::SetSidePaneMaker(SidePaneMaker maker) {
  SidePaneMaker previous = std::move(PaneMaker());
  PaneMaker() = std::move(maker);
  return previous;
}

void HsFieldFrame::SetWindowOpener(kv::doc::CommandId id, WindowOpener opener) {
  if (opener) Openers()[id] = std::move(opener);
  else Openers().erase(id);
}

bool HsFieldFrame::HasWindowFor(kv::doc::CommandId id) const { return Openers().count(id) != 0; }

void HsFieldFrame::OpenWindowFor(HsFieldView& view, kv::doc::CommandId id) {
  const auto it = Openers().find(id);
  if (it != Openers().end()) it->second(view);
}

HsFieldFrame::HsFieldFrame() = default;

// The panes are child widgets, deleted by the QWidget destructor after this class's members are
// gone. Their destroyed handler uses panes_ and Views(), so it must be disconnected here.
HsFieldFrame::~HsFieldFrame() {
  for (HsFieldView* v : Views()) v->StopAnimation();
  for (auto& p : panes_)
    if (p != nullptr) QObject::disconnect(p, nullptr, this, nullptr);
}

// The document through the views: a frame that outlives its document (closing) finds none.
DavuZaduzEddy::ShowDoc* HsFieldFrame::Eddy() const {
  const kv::doc::View* v = GetActiveView();
  return v != nullptr ? dynamic_cast<DavuZaduzEddy::ShowDoc*>(v->GetDocument()) : nullptr;
}
DavuZaduzStress::ShowDoc* HsFieldFrame::Stress() const {
  const kv::doc::View* v = GetActiveView();
  return v != nullptr ? dynamic_cast<DavuZaduzStress::ShowDoc*>(v->GetDocument()) : nullptr;
}

bool HsFieldFrame::Create(const kv::doc::CreateContext& context) {
  const bool harmonic = dynamic_cast<DavuZaduzEddy::ShowDoc*>(context.document) != nullptr;
  SetTitlePrefix(harmonic ? "AC field" : "Stress field");
  // For a frame opened as a copy of another, source_ remembers the view it came from: the last
  // one, or else the other frame's main view.
  if (auto* f = dynamic_cast<HsFieldFrame*>(context.frameToCopy)) {
    source_ = dynamic_cast<HsFieldView*>(context.lastView);
    if (source_ == nullptr) source_ = f->MainView();
  }
  auto* bar = new QToolBar(QStringLiteral("Field"), this);
  bar->setObjectName(QStringLiteral("hs-field-toolbar"));
  bar->setMovable(false);
  struct Button {
    const char* text;
    kv::doc::CommandId id;
    bool checkable;
  };
  const Button buttons[] = {
      {"Zoom", HC::kZoomIn, true},           {"Zoom back", HC::kZoomBack, false},     {"Extents", HC::kZoomExtents, false},
      {"Values", HC::kValuesPane, true},     {"Values point", HC::kPointMode, true}, {"Contour", HC::kContourMode, true},    {"Close contour", HC::kCloseContour, false},
      {"Reverse contour", HC::kReverseContour, false}, {"Undo contour", HC::kUndoContour, false},
      {"Delete contour", HC::kClearContour, false}, {"Legend", HC::kLegend, true},  {"Black and white", HC::kMonochrome, true},
      {"Animate", HC::kAnimate, true},       {"XY plot", HC::kXYPlot, false},         {"Table", HC::kTable, false},
      {"Circuit", HC::kCircuit, false},     {"Picture settings", HC::kViewSettings, false},
      {"Contour points", HC::kLinesDialog, false}, {"Integrals", HC::kIntegrals, true},
      {"Inductance wizard", HC::kInductanceWizard, false}, {"Impedance wizard", HC::kImpedanceWizard, false},
      {"Faster", HC::kFaster, false},        {"Slower", HC::kSlower, false},
      {"Export field values", HC::kExportGrid, false},
  };
  for (const Button& b : buttons) {
    QAction* action = bar->addAction(QString::fromLatin1(b.text));
    action->setData(b.id);
    action->setCheckable(b.checkable);
    // A checkable action flips its own tick when triggered. The refresh right after the command
    // sets the tick to the real state, for instance when the command changed nothing.
    QObject::connect(action, &QAction::triggered, this, [this, id = b.id] {
      OnCommand(id, 0);
      OnIdleUpdateCmdUI();
    });
    commands_.push_back(action);
  }
  bar->addSeparator();
  // Arc angle of new contour parts: 0, 90, 180, 270 degrees or a typed angle.
  angleBox_ = new QComboBox(bar);
  angleBox_->setObjectName(QStringLiteral("arc-angle-box"));
  angleBox_->setEditable(true);
  for (int a : {0, 90, 180, 270}) angleBox_->addItem(QString::number(a) + QChar(0xB0), a);
  angleBox_->setMinimumWidth(90);
  bar->addWidget(new QLabel(QStringLiteral(" Arc "), bar));
  bar->addWidget(angleBox_);
  timeBox_ = new QComboBox(bar);
  timeBox_->setObjectName(QStringLiteral("time-box"));
  timeBox_->setMinimumWidth(100);
  // A widget on a QToolBar is shown and hidden through the action that addWidget returns, so these
  // actions are kept for the time, phase and component controls.
  timeAction_ = bar->addWidget(timeBox_);
  phaseBox_ = new QComboBox(bar);
  phaseBox_->setObjectName(QStringLiteral("phase-box"));
  phaseBox_->setEditable(true);
  phaseBox_->setMinimumWidth(100);
  phaseBox_->setMaxVisibleItems(10);
  phaseAction_ = bar->addWidget(phaseBox_);
  componentButton_ = new QToolButton(bar);
  componentButton_->setObjectName(QStringLiteral("component-button"));
  componentButton_->setPopupMode(QToolButton::InstantPopup);
  auto* menu = new QMenu(componentButton_);
  for (const auto& [text, id] : {std::pair{"At the phase", HC::kComponent0}, std::pair{"RMS", HC::kComponent1},
                                 std::pair{"Amplitude", HC::kComponent2}}) {
    QAction* a = menu->addAction(QString::fromLatin1(text));
    a->setData(id);
    a->setCheckable(true);
    QObject::connect(a, &QAction::triggered, this, [this, id = id] {
      OnComponentCommand(id);
      OnIdleUpdateCmdUI();
    });
  }
  componentButton_->setMenu(menu);
  componentButton_->setText(QStringLiteral("RMS"));
  componentAction_ = bar->addWidget(componentButton_);
  // A stress frame shows neither time, phase nor component (a stress problem is neither
  // transient nor harmonic); a harmonic frame hides the time box.
  timeAction_->setVisible(false);
  phaseAction_->setVisible(harmonic);
  componentAction_->setVisible(harmonic);
  addToolBar(Qt::TopToolBarArea, bar);
  // The add-in buttons of the results windows, on a bar of their own while there are any.
  kv::gui::AddAddinToolBar(*this, *this, kv::ui::kResultsAddinBar, QStringLiteral("hs-field-toolbar-addins"));
  QObject::connect(phaseBox_, qOverload<int>(&QComboBox::activated), this, [this](int) { OnPhaseTyped(); });
  QObject::connect(phaseBox_->lineEdit(), &QLineEdit::editingFinished, this, [this] { OnPhaseTyped(); });
  QObject::connect(timeBox_, qOverload<int>(&QComboBox::activated), this, [this](int i) { OnTimeChosen(i); });
  QObject::connect(angleBox_->lineEdit(), &QLineEdit::editingFinished, this, [this] { OnArcTyped(); });

  // The splitter uses this maker again when Split adds panes, after Create has returned, so the
  // context is captured as a copy.
  kv::doc::CreateContext paneContext = context;
  splitter_ = new kv::gui::SplitterFrame([paneContext]() -> QWidget* {
    kv::doc::View* view = kv::doc::Frame::CreateView(paneContext);
    // A pane must hold an HsFieldView, since Views() passes over other widgets; a view of another
    // class is deleted and replaced.
    if (dynamic_cast<HsFieldView*>(view) == nullptr) {
      delete dynamic_cast<QWidget*>(view);
      view = new HsFieldView;
    }
    if (paneContext.document != nullptr) paneContext.document->AddView(view);
    return dynamic_cast<QWidget*>(view);
  }, this);
  setCentralWidget(splitter_);
  if (auto* first = dynamic_cast<HsFieldView*>(splitter_->FirstPane())) SetActiveView(first);
  statusBar()->setObjectName(QStringLiteral("hs-field-status"));
  if (kv::gui::MainFrameWindow* main = kv::gui::MainFrameWindow::Current()) main->AddChild(this);
  return GetActiveView() != nullptr;
}

// The view with the focus wins, then the main view, then the first pane. While the focus is in the
// toolbar or a side pane, Eddy() and the commands thus still find a view to work with.
kv::doc::View* HsFieldFrame::GetActiveView() const {
  QWidget* focus = QApplication::focusWidget();
  for (HsFieldView* v : Views())
    if (focus != nullptr && (focus == v || v->isAncestorOf(focus))) return v;
  if (mainView_ != nullptr) return mainView_;
  return splitter_ != nullptr ? dynamic_cast<HsFieldView*>(splitter_->FirstPane()) : nullptr;
}

kv::doc::CommandTarget* HsFieldFrame::GetCommandView() const {
  // The legend, then the Values window, while it has the focus; else the active view.
  QWidget* focus = QApplication::focusWidget();
  // A pane whose window is no CommandTarget is passed over, and the active view gets its commands.
  for (int i : {1, 0})
    if (focus != nullptr && panes_[i] != nullptr && (focus == panes_[i] || panes_[i]->isAncestorOf(focus)))
      if (auto* target = dynamic_cast<kv::doc::CommandTarget*>(panes_[i].data())) return target;
  return GetActiveView();
}

// Commands that do not fit the document are hidden, not just greyed: animation and its speed need
// a harmonic document, the circuit and the two wizards one whose Kind() is 6.
void HsFieldFrame::OnIdleUpdateCmdUI() {
  CFloatFrame::OnIdleUpdateCmdUI();
  for (HsFieldView* v : Views()) v->UpdateModeCursor();
  const kv::gui::UpdateFunction update = kv::gui::FrameUpdater(*this);
  for (QAction* action : commands_) {
    const auto id = action->data().toUInt();
    if (id == HC::kAnimate) action->setVisible(Eddy() != nullptr);
    if (id == HC::kCircuit || id == HC::kInductanceWizard || id == HC::kImpedanceWizard)
      action->setVisible(Eddy() != nullptr && Eddy()->Kind() == 6);
    if (id == HC::kFaster || id == HC::kSlower) action->setVisible(Eddy() != nullptr);
    kv::gui::ActionCmdUI ui(action, false);
    update(ui);
  }
  // These actions sit in the button's menu and not in commands_, so the loop above misses them.
  if (componentButton_ != nullptr)
    for (QAction* a : componentButton_->menu()->actions()) {
      kv::gui::ActionCmdUI ui(a, false);
      update(ui);
    }
}

bool HsFieldFrame::ControlShown(kv::doc::CommandId id) const {
  const QAction* a = id == FC::kTimeBox ? timeAction_ : id == FC::kPhaseBox ? phaseAction_ : id == FC::kComponentButton ? componentAction_ : nullptr;
  return a != nullptr && a->isVisible();
}

QAction* HsFieldFrame::Action(kv::doc::CommandId id) const {
  for (QAction* a : commands_)
    if (a->data().toUInt() == id) return a;
  return nullptr;
}

// Gives a fresh list in the splitter's order, so that Split can compare lists taken before and
// after its work. Empty until Create has made the splitter.
std::vector<HsFieldView*> HsFieldFrame::Views() const {
  std::vector<HsFieldView*> views;
  if (splitter_ == nullptr) return views;
  for (QWidget* p = splitter_->FirstPane(); p != nullptr; p = splitter_->NextPane(p))
    if (auto* v = dynamic_cast<HsFieldView*>(p)) views.push_back(v);
  return views;
}

// New views are shown and the pending events processed before OnInitialUpdate, so that layout has
// given them their size by then. Views that went are taken off the document, which would otherwise
// go on notifying them; if the main view was among them, the first remaining one takes its place.
void HsFieldFrame::Split(int rows, int columns) {
  if (splitter_ == nullptr) return;
  const std::vector<HsFieldView*> before = Views();
  splitter_->Split(rows, columns);
  for (HsFieldView* v : Views()) {
    if (std::find(before.begin(), before.end(), v) != before.end()) continue;
    v->show();
    QCoreApplication::processEvents();
    v->OnInitialUpdate();
  }
  for (HsFieldView* v : before) {
    const std::vector<HsFieldView*> now = Views();
    if (std::find(now.begin(), now.end(), v) == now.end()) {
      if (mainView_ == v) mainView_ = now.empty() ? nullptr : now.front();
      if (kv::doc::Document* doc = v->GetDocument()) doc->RemoveView(v);
    }
  }
}

QWidget* HsFieldFrame::SidePane(int index) const { return index == 0 || index == 1 ? panes_[index].data() : nullptr; }

// A second call gives the existing window. Null means a bad index, no maker installed, or a maker
// that returned no window, in which case the dock offered to it is deleted again.
QWidget* HsFieldFrame::CreateSidePane(int index) {
  if (index != 0 && index != 1) return nullptr;
  if (panes_[index] != nullptr) return panes_[index];
  if (!PaneMaker()) return nullptr;
  auto* dock = new kv::gui::DockPane(index == 0 ? QStringLiteral("Values") : QStringLiteral("Legend"), index == 0 ? 1072 : 1073, this);
  dock->setObjectName(index == 0 ? QStringLiteral("hs-values-pane") : QStringLiteral("hs-legend-pane"));
  QWidget* window = PaneMaker()(*this, index, dock);
  if (window == nullptr) {
    delete dock;
    return nullptr;
  }
  dock->setWidget(window);
  addDockWidget(index == 0 ? Qt::LeftDockWidgetArea : Qt::RightDockWidgetArea, dock);
  // The Values pane starts at the width its window asks for.
  if (index == 0) resizeDocks({dock}, {window->sizeHint().width()}, Qt::Horizontal);
  dock->show();
  docks_[index] = dock;
  panes_[index] = window;
  QObject::connect(window, &QObject::destroyed, this, [this, index] {
    panes_[index] = nullptr;
    // The Values window gone: no values-point mode without it.
    if (index == 0)
      for (HsFieldView* v : Views())
        if (v->PointMode()) v->TogglePointMode();
  });
  OnIdleUpdateCmdUI();
  return window;
}

// The slot is emptied before the buttons are refreshed, so that they see the pane as gone. The
// dock is deleted later, from the event loop, which lets a command running in the pane close that
// same pane.
void HsFieldFrame::CloseSidePane(int index) {
  if (index != 0 && index != 1) return;
  QPointer<kv::gui::DockPane> dock = docks_[index];
  if (dock == nullptr) return;
  dock->hide();
  removeDockWidget(dock);
  panes_[index] = nullptr;
  if (index == 0)
    for (HsFieldView* v : Views())
      if (v->PointMode()) v->TogglePointMode();
  dock->deleteLater();
  docks_[index] = nullptr;
  OnIdleUpdateCmdUI();
}

// Read from the box at the time of use: 450° loses its degree sign and gives 90. Text that is no
// number counts as 0.
double HsFieldFrame::ArcAngle() const {
  if (angleBox_ == nullptr) return 0;
  QString text = angleBox_->currentText();
  text.remove(QChar(0xB0));
  bool ok = false;
  const double v = text.trimmed().toDouble(&ok);
  return ok ? NormalizeArcAngle(v) : 0.0;
}

void HsFieldFrame::SetArcAngle(double degrees) {
  if (angleBox_ == nullptr) return;
  angleBox_->setEditText(NumberText(degrees, 6) + QChar(0xB0));
}

// The text is rewritten if normalising changed the number, 450 becoming 90°. Unreadable text is
// left standing, and ArcAngle takes it as 0.
void HsFieldFrame::OnArcTyped() {
  QString text = angleBox_->currentText();
  text.remove(QChar(0xB0));
  bool ok = false;
  const double x = text.trimmed().toDouble(&ok);
  if (!ok) return;
  const double a = NormalizeArcAngle(x);
  if (a != x) SetArcAngle(a);
}

// Fills the box that fits the document, with filling_ set so that the phase and time handlers
// ignore signals caused here. Phases run from 0 by the animation step of the settings: a step of
// 15 gives 24 entries, 0 to 345.
void HsFieldFrame::FillValueCombo() {
  filling_ = true;
  if (auto* eddy = Eddy()) {
    phaseBox_->clear();
    const double step = kv::common::AppSettings().GetAnimationPhaseStep();
    for (float v : FloatSequence(0, static_cast<float>(step), 360)) phaseBox_->addItem(NumberText(v, 6), v);
    ShowPhase(eddy->GetPhase());
  } else if (auto* stress = Stress()) {
    timeBox_->clear();
    if (const auto times = stress->AutomationTimeLayers())
      for (double t : *times) timeBox_->addItem(NumberText(t, 6), t);
    ShowTime(stress->GetTime());
    // Create hid the time box; a stress document with time layers brings it up here.
    timeAction_->setVisible(stress->HasTimeLayers());
  }
  filling_ = false;
}

void HsFieldFrame::ShowPhase(double degrees) {
  if (phaseBox_ == nullptr) return;
  // FillValueCombo calls this with filling_ already set. Restoring the former value, and not plain
  // false, keeps its guard in force.
  const bool was = filling_;
  filling_ = true;
  const QString text = NumberText(degrees, 6);
  const int i = phaseBox_->findText(text);
  if (i >= 0) phaseBox_->setCurrentIndex(i);
  // A phase that is not in the list, such as 37 with a step of 30, appears as text alone.
  phaseBox_->setEditText(text);
  filling_ = was;
}

// A time missing from the list leaves the selection as it was. setCurrentIndex does not emit
// activated, so OnTimeChosen is not called back.
void HsFieldFrame::ShowTime(double time) {
  if (timeBox_ == nullptr) return;
  const int i = timeBox_->findText(NumberText(time, 6));
  if (i >= 0) timeBox_->setCurrentIndex(i);
}

void HsFieldFrame::OnPhaseTyped() {
  auto* eddy = Eddy();
  if (filling_ || eddy == nullptr) return;
  bool ok = false;
  const double x = phaseBox_->currentText().trimmed().toDouble(&ok);
  // A refused text stays for the user to mend.
  if (!ok) {
    SetStatusText(QStringLiteral("The phase must be a number of degrees."));
    return;
  }
  // The text alone does not make a repeat: if the document's phase has moved on since, the typed
  // value is applied again.
  if (lastTyped_ && *lastTyped_ == x && EqualToDigits(NormalizePhase(x), eddy->GetPhase(), 5)) return;
  // One Enter reports the value more than once (the edit and the list): repeats in the same
  // turn of the event loop are passed over, a later Enter of the same phase repaints again.
  lastTyped_ = x;
  QTimer::singleShot(0, this, [this] { lastTyped_.reset(); });
  ChangePhase(*eddy, x);
}

void HsFieldFrame::OnTimeChosen(int index) {
  auto* stress = Stress();
  if (filling_ || stress == nullptr || index < 0) return;
  // The item's data holds the time itself, whereas its text is rounded to 6 digits.
  stress->SelectTime(timeBox_->itemData(index).toFloat());
}

void HsFieldFrame::SetComponentButtonImage(kv::doc::CommandId id) {
  if (componentButton_ == nullptr) return;
  const int c = ComponentFromCommandId(id);
  componentButton_->setText(c == 0 ? QStringLiteral("At phase") : c == 2 ? QStringLiteral("Amplitude") : QStringLiteral("RMS"));
}

// The active view changes first and is then given as the sender of the hint. In a stress frame its
// handler is left out.
void HsFieldFrame::OnComponentCommand(kv::doc::CommandId id) {
  auto* view = dynamic_cast<HsFieldView*>(GetActiveView());
  if (Eddy() != nullptr && view != nullptr) view->OnComponentCommand(id);
  if (view != nullptr && view->GetDocument() != nullptr) NotifyViews(*view->GetDocument(), view, HsHints::kComponent);
}

void HsFieldFrame::OnUpdateComponent(kv::doc::CmdUI* ui) {
  auto* view = dynamic_cast<HsFieldView*>(GetActiveView());
  const bool harmonic = Eddy() != nullptr;
  ui->Enable(harmonic);
  ui->SetCheck(harmonic && view != nullptr && view->IsComponentShown(ui->Id()) ? 1 : 0);
}

// Extends the base map, so the commands of CFloatFrame keep working. One pair of handlers serves
// the whole range, which requires the id of component 1 to lie between those of 0 and 2.
const kv::doc::CommandMap& HsFieldFrame::GetCommandMap() const {
  static const kv::doc::CommandMap map = kv::doc::CommandMap::Extend<HsFieldFrame>(CFloatFrame::GetCommandMap())
                                             .OnRange(HC::kComponent0, HC::kComponent2, &HsFieldFrame::OnComponentCommand)
                                             .OnUpdateRange(HC::kComponent0, HC::kComponent2, &HsFieldFrame::OnUpdateComponent);
  return map;
}

void HsFieldFrame::SetStatusText(const QString& text) { statusBar()->showMessage(text); }
QString HsFieldFrame::StatusText() const { return statusBar()->currentMessage(); }

void HsFieldFrame::ActivateFrame(bool show) {
  CFloatFrame::ActivateFrame(show);
  if (kv::ui::HelpContext* help = kv::ui::HelpContext::Current()) help->Notify(kv::ui::HID_BASE_RESOURCE + 143);
}

void HsFieldFrame::closeEvent(QCloseEvent* event) {
  // Automation holds a table or plot on the contour: the frame stays.
  if (closeLock_ > 0) {
    event->ignore();
    return;
  }
  CFloatFrame::closeEvent(event);
}

// ---------------------------------------------------------------------------------------------
// Templates

namespace {
// The results openers capture nothing and read these pointers when they are called. The templates
// are not owned here.
HsFieldTemplate* harmonicTemplate = nullptr;
HsFieldTemplate* stressTemplate = nullptr;
}  // namespace

// The class names given to the base must be the ones that RegisterHsPictureClasses registers.
// Harmonic and stress names lead to the same frame and view classes; the document makes the
// difference.
HsFieldTemplate::HsFieldTemplate(bool harmonic)
    : DocTemplate(kHsFieldTemplateId, harmonic ? "CEddyShowDoc" : "CStressShowDoc",
                  harmonic ? "EddyFieldFrame" : "StressHsFieldFrame", harmonic ? "EddyFieldView" : "StressHsFieldView"),
      harmonic_(harmonic) {
  // Results are listed with their problems: no file filter of their own.
  SetDocStrings(harmonic ? "AC field\nAC results\n\n\n\n\n" : "Stress field\nStress results\n\n\n\n\n");
}

void RegisterHsPictureClasses() {
  kv::doc::RuntimeClass::Register<DavuZaduzEddy::ShowDoc>("CEddyShowDoc");
  // A registration of the stress document made elsewhere earlier is kept.
  if (kv::doc::RuntimeClass::Find("CStressShowDoc") == nullptr)
    kv::doc::RuntimeClass::Register<DavuZaduzStress::ShowDoc>("CStressShowDoc");
  kv::doc::RuntimeClass::Register<HsFieldFrame>("EddyFieldFrame");
  kv::doc::RuntimeClass::Register<HsFieldView>("EddyFieldView");
  kv::doc::RuntimeClass::Register<HsFieldFrame>("StressHsFieldFrame");
  kv::doc::RuntimeClass::Register<HsFieldView>("StressHsFieldView");
  RegisterHsTableClasses();
  HsFieldFrame::SetWindowOpener(HsCommands::kTable, [](HsFieldView& view) { OpenHsTable(view); });
  RegisterHsXYPlotClasses();
  HsFieldFrame::SetWindowOpener(HsCommands::kXYPlot, [](HsFieldView& view) { OpenHsXYPlot(view); });
  RegisterHsCircuitClasses();
  HsFieldFrame::SetWindowOpener(HsCommands::kCircuit, [](HsFieldView& view) {
    if (auto* doc = view.Eddy()) ShowHsCircuitWindow(*doc);
  });
  // The documents compute their point values and ranges with the full local evaluator.
  static const bool installed = [] {
    // The static makes this run once, however often the classes are registered.
    DavuZaduzEddy::InstallAcLocalEvaluator();
    return true;
  }();
  (void)installed;
}

// Changes one entry in the present set of openers, so those for other results stay installed. Null
// takes the harmonic opener out; do that before the template is destroyed, because a raw pointer
// is kept.
void InstallHarmonicResultsOpener(HsFieldTemplate* docTemplate) {
  harmonicTemplate = docTemplate;
  kv::post::ResultsOpeners openers = kv::post::GetResultsOpeners();
  if (docTemplate == nullptr) {
    openers.openHarmonic = nullptr;
  } else {
    openers.openHarmonic = [](CProblemDoc& problem) -> kv::doc::Document* {
      // Tested again at the call, since a copy of the openers taken earlier can still be used
      // after the template was withdrawn.
      if (harmonicTemplate == nullptr) return nullptr;
      return harmonicTemplate->OpenDocumentFile(problem.GetPathName(), false, true);
    };
  }
  kv::post::SetResultsOpeners(std::move(openers));
}

// Works like the harmonic installer but with a pointer of its own, so either kind can be installed
// or removed without touching the other.
void InstallHsStressResultsOpener(HsFieldTemplate* docTemplate) {
  stressTemplate = docTemplate;
  kv::post::ResultsOpeners openers = kv::post::GetResultsOpeners();
  if (docTemplate == nullptr) {
    openers.openStress = nullptr;
  } else {
    openers.openStress = [](CProblemDoc& problem) -> kv::doc::Document* {
      if (stressTemplate == nullptr) return nullptr;
      return stressTemplate->OpenDocumentFile(problem.GetPathName(), false, true);
    };
  }
  kv::post::SetResultsOpeners(std::move(openers));
}

}  // namespace kv::post::gui
