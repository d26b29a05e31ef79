/*
 * Builds the 2D frame's tool bar and puts the view into a splitter whose further panes show the
 * same document. Buttons carry their command id as action data; a click runs the command on the
 * current view, except for the split command, which the bar handles itself. The current view
 * changes with the keyboard focus, and button states are read back from it after each click and on
 * a timer. Views, splitter and frame are held in QPointers because they can be deleted while the
 * bar still exists.
 */
#include "model/gui/model_frame2d.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMainWindow>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <utility>

#include "common/value_tables.h"
#include "model/gui/view2d.h"
#include "platform/base/res/resource_module.h"
#include "platform/doc/document.h"
#include "platform/gui/frames.h"

namespace kv::sketch2d {

namespace {

// Small line drawings of the buttons (no bitmap strip of our own yet).
QIcon Glyph(unsigned id) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::black, 1.2));
  switch (id) {
    case cmd::kSelectMode: p.drawLine(3, 2, 3, 13), p.drawLine(3, 2, 11, 10), p.drawLine(3, 13, 7, 10); break;
    case cmd::kDrawMode: p.drawLine(2, 14, 14, 2), p.drawEllipse(QPointF(2, 14), 1.5, 1.5); break;
    case cmd::kZoomMode: p.drawEllipse(2, 2, 8, 8), p.drawLine(9, 9, 14, 14); break;
    case cmd::kZoomIn: p.drawEllipse(2, 2, 9, 9), p.drawLine(4, 6, 9, 6), p.drawLine(6, 4, 6, 9); break;
    case cmd::kZoomOut: p.drawEllipse(2, 2, 9, 9), p.drawLine(4, 6, 9, 6); break;
    case cmd::kZoomExtents: p.drawRect(2, 2, 12, 12), p.drawRect(5, 5, 6, 6); break;
    case cmd::kToggleGrid:
      for (int k = 2; k <= 14; k += 4) p.drawLine(k, 1, k, 15), p.drawLine(1, k, 15, k);
      break;
    case cmd::kMeshFirst: p.drawPolygon(QPolygon({QPoint(2, 14), QPoint(14, 14), QPoint(8, 2)})), p.drawLine(8, 2, 8, 14); break;
    case cmd::kRemoveMeshFirst: p.drawPolygon(QPolygon({QPoint(2, 14), QPoint(14, 14), QPoint(8, 2)})), p.drawLine(2, 2, 14, 14); break;
    case cmd::kMeshLayers: p.drawLine(2, 14, 14, 2), p.drawLine(2, 2, 14, 14), p.drawRect(2, 2, 12, 12); break;
    case kWindowSplit: p.drawRect(2, 2, 12, 12), p.drawLine(8, 2, 8, 14), p.drawLine(2, 8, 14, 8); break;
    case cmd::kSwitch2d3d:  // a box seen from a corner
      p.drawRect(2, 6, 8, 8), p.drawLine(2, 6, 6, 2), p.drawLine(10, 6, 14, 2), p.drawLine(10, 14, 14, 10);
      p.drawLine(6, 2, 14, 2), p.drawLine(14, 2, 14, 10);
      break;
    default: p.drawEllipse(4, 4, 8, 8); break;
  }
  return QIcon(pixmap);
}

// The resource text can hold two parts separated by a line break: the status text first, the tip
// after it. "Long text\nTip" gives "Tip"; without a break the whole text serves as both.
QString Tip(unsigned id) {
  const QString s = QString::fromStdString(kv::base::LoadResString(id));
  const int nl = s.indexOf('\n');
  return nl >= 0 ? s.mid(nl + 1) : s;
}

// The buttons in bar order; 0 stands for a separator.
constexpr unsigned kButtons[] = {cmd::kSelectMode, cmd::kDrawMode, 0, cmd::kZoomMode, cmd::kZoomIn, cmd::kZoomOut,
                                 cmd::kZoomExtents, 0, cmd::kToggleGrid, cmd::kMeshFirst, cmd::kRemoveMeshFirst,
                                 cmd::kMeshLayers, 0, kWindowSplit, cmd::kSwitch2d3d, 0};

}  // namespace

ModelFrameBar::ModelFrameBar(View2d& view, QWidget* parent)
    : QToolBar(QString::fromStdString(kv::base::LoadResString(32830)), parent), view_(&view) {
  setObjectName("toolbar-148");
  for (unsigned id : kButtons) {
    if (id == 0) {
      addSeparator();
      continue;
    }
    QAction* a = addAction(Glyph(id), Tip(id));
    // action() and updateStates() find a button by this id.
    a->setData(id);
    a->setStatusTip(QString::fromStdString(kv::base::LoadResString(id)).section('\n', 0, 0));
    connect(a, &QAction::triggered, this, [this, id] {
      if (id == kWindowSplit) {
        toggleSplit();
      } else if (view_) {
        view_->runCommand(id);
      }
      // Qt flips a checkable action before it emits triggered, so the states are read back from
      // the view to show what the command really did.
      updateStates();
    });
  }
  // The frame's own copy of the program's rotation items and angle format.
  const kv::common::ToolbarValueTables tables = kv::common::MakeToolbarValueTables();
  // The lookup may find nothing; 4 visible items and a width of 150 are then used.
  const kv::common::ToolbarComboUse* use = kv::common::FindToolbarCombo(kv::common::ToolbarFrame::Model2d, cmd::kArcAngle);
  const kv::common::FloatValueFormat& f = tables.angleFormat;
  kv::ui::FloatFormat format(f.format);
  format.width = f.width, format.digits = f.digits, format.minimumDigits = f.minimumDigits;
  format.useFormatter = f.numberFormatter, format.automaticPrecision = f.automaticPrecision;
  angle_ = std::make_unique<kv::ui::CFloatingControl>(cmd::kArcAngle, format, use ? use->visibleItems : 4, false,
                                                      use ? use->width : 150, this);
  std::vector<float> values;
  for (const kv::common::ToolbarItem& item : tables.rotationItems) values.push_back(item.value);
  angle_->SetValues(values);
  // The items keep their numeric values from SetValues and only their texts are replaced, so the
  // order of rotationItems must match in both loops.
  for (std::size_t k = 0; k < tables.rotationItems.size(); ++k)
    angle_->Combo()->setItemText(static_cast<int>(k), QString::fromStdString(kv::base::LoadResString(tables.rotationItems[k].textId)));
  angle_->SetValue(0.0f);
  angle_->Combo()->setObjectName("arc-angle");
  normalizer_ = std::make_unique<kv::ui::AngleNormalizer>(*angle_);
  // The observable keeps a plain pointer to the normalizer, which the destructor detaches again
  // before the members go.
  angle_->valueObservable.Attach(normalizer_.get());
  addWidget(angle_->Combo());
  attachPane(view);
  // The commands follow the pane the user works in.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    for (const QPointer<View2d>& pane : panes_)
      if (pane && now != nullptr && (now == pane || pane->isAncestorOf(now))) {
        makeCurrent(pane);
        return;
      }
  });
  timer_ = new QTimer(this);
  // Four times a second the buttons catch up with changes that did not come through this bar.
  timer_->setInterval(250);
  connect(timer_, &QTimer::timeout, this, [this] { updateStates(); });
  timer_->start();
}

ModelFrameBar::~ModelFrameBar() {
  // Each pane's angle source captures this bar, so it is cleared for the panes that are still
  // alive; a pane that outlives the bar would otherwise call into a deleted object.
  for (const QPointer<View2d>& pane : panes_)
    if (pane) pane->setArcAngleSource({});
  angle_->valueObservable.Detach(normalizer_.get());
}

QAction* ModelFrameBar::action(unsigned id) const {
  for (QAction* a : actions())
    if (a->data().toUInt() == id && !a->isSeparator()) return a;
  return nullptr;
}

void ModelFrameBar::setSplitter(kv::gui::SplitterFrame* splitter) { splitter_ = splitter; }

void ModelFrameBar::setFrame(QMainWindow* frame) { frame_ = frame; }

void ModelFrameBar::makeCurrent(View2d* pane) {
  // A null pane is allowed: the frame's active view then stays as it is, and updateStates returns
  // at once.
  view_ = pane;
  // The main menu's commands go to the frame's active view.
  if (auto* child = dynamic_cast<kv::gui::ChildFrameWindow*>(frame_.data()); child != nullptr && pane != nullptr)
    child->SetActiveView(pane);
  updateStates();
}

void ModelFrameBar::toggleSplit() {
  if (!splitter_) return;
  // A split in one direction only, such as 1 x 2, counts as not split and is first completed to 2
  // x 2.
  if (splitter_->Rows() < 2 || splitter_->Columns() < 2) {
    splitter_->Split(2, 2);
    updateStates();
    return;
  }
  // The first pane is the frame's own view; the others are deleted with their views.
  auto* first = dynamic_cast<View2d*>(splitter_->FirstPane());
  splitter_->Unsplit();
  // Deleted panes have turned their QPointers to null, so the list shrinks back to the living
  // ones.
  std::erase_if(panes_, [](const QPointer<View2d>& p) { return p.isNull(); });
  makeCurrent(first);
}

void ModelFrameBar::attachPane(View2d& pane) {
  // The view gets a function and not a number, so it reads the combo's value at the time it asks.
  // All panes thus share one angle.
  pane.setArcAngleSource([this] { return static_cast<double>(angle_->GetValue()); });
  panes_.emplace_back(&pane);
}

void ModelFrameBar::updateStates() {
  if (!view_) return;
  for (QAction* a : actions()) {
    // Besides the separators this skips the combo's action, which has no id.
    if (a->isSeparator() || !a->data().isValid()) continue;
    const unsigned id = a->data().toUInt();
    if (id == kWindowSplit) {
      a->setEnabled(splitter_ != nullptr);
      a->setCheckable(true);
      a->setChecked(splitter_ != nullptr && splitter_->Rows() == 2 && splitter_->Columns() == 2);
      continue;
    }
    const auto [enabled, check] = view_->commandState(id);
    a->setEnabled(enabled);
    const bool checkable = id == cmd::kSelectMode || id == cmd::kDrawMode || id == cmd::kZoomMode ||
                           id == cmd::kToggleGrid || id == cmd::kMeshLayers;
    // Must come before setChecked, which does nothing on an action that is not checkable.
    a->setCheckable(checkable);
    if (checkable) a->setChecked(check == 1);
  }
}

ModelFrameBar* InstallModelFrame2d(QMainWindow& frame, View2d& view) {
  auto* bar = new ModelFrameBar(view, &frame);
  bar->setMovable(false);
  frame.addToolBar(Qt::TopToolBarArea, bar);
  // setCentralWidget deletes the previous central widget, so the view has to be taken out before
  // the splitter replaces it below.
  if (frame.centralWidget() == &view) frame.takeCentralWidget();
  // The splitter keeps the pane factory, which may be called after the bar is gone; hence a
  // guarded pointer.
  QPointer<ModelFrameBar> guard(bar);
  View2d* first = &view;
  auto* splitter = new kv::gui::SplitterFrame(
      [first, guard]() mutable -> QWidget* {
        // The first call hands out the existing view and sets first to null; every later call
        // makes a new view.
        if (first != nullptr) return std::exchange(first, nullptr);
        // A further pane: another view of the same model, set up once it is in the window.
        auto* pane = new View2d;
        if (guard && guard->view() != nullptr && guard->view()->GetDocument() != nullptr)
          guard->view()->GetDocument()->AddView(pane);
        if (guard) guard->attachPane(*pane);
        QPointer<View2d> later(pane);
        // A zero timer runs from the event loop, after the splitter has received the returned
        // pane. With the pane as context, the call is dropped if the pane is deleted before.
        QTimer::singleShot(0, pane, [later] {
          if (later && later->hasDocument()) later->OnInitialUpdate();
        });
        return pane;
      },
      &frame);
  splitter->setObjectName("model-splitter");
  frame.setCentralWidget(splitter);
  bar->setSplitter(splitter);
  bar->setFrame(&frame);
  bar->updateStates();
  return bar;
}

kv::gui::SplitterFrame* ModelSplitterOf(QMainWindow& frame) {
  return dynamic_cast<kv::gui::SplitterFrame*>(frame.centralWidget());
}

}  // namespace kv::sketch2d
