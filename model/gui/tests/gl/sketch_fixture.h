/*
 * Turns model points into widget pixels and hands Qt events straight to the view, pumping the
 * event loop after each one so that a test can check the result on its next line. Setup builds the
 * application first, then the frame, view and tool bar, and attaches the view to the document
 * before showing it. Teardown detaches the view before the frame goes. Records gives the document
 * as comparable text, independent of pool order.
 */
#pragma once
// A 2D model window on a document, in a frame with its tool bar, on the display, driven by
// synthetic mouse and key events at model points.

#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QApplication>
#include <QMainWindow>
#include <QMouseEvent>
#include <QSurfaceFormat>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "model/document/model_doc.h"
#include "model/gui/model_frame2d.h"
#include "model/gui/sketch_style.h"
#include "model/gui/view2d.h"
#include "model/services/model_builder.h"
#include "model/sketch/block_fill.h"
#include "platform/gui/frames.h"
#include "res/kelvane.h"

namespace sketch_test {

using kv::sketch2d::Pt;

// The platform and the default surface format must be set before the QApplication is constructed.
// It is built once and never deleted, and argc and argv are static because Qt keeps referring to
// them.
inline QApplication& App() {
  qputenv("QT_QPA_PLATFORM", "xcb");
  QSurfaceFormat::setDefaultFormat(QVTKOpenGLNativeWidget::defaultFormat());
  static int argc = 1;
  static char name[] = "kv-model-gui-gl-test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  kv::res::kelvane::RegisterAsProgram();
  return *app;
}

// Several rounds, because handling one event can post others.
inline void Pump(int rounds = 5) {
  for (int k = 0; k < rounds; ++k) QApplication::processEvents();
}

/// The model's visible records as sorted texts: nodes by position, edges by their ends and
/// arc, blocks by their area.
inline std::multiset<std::string> Records(ModelSpace::CModelDocImpl& doc) {
  std::multiset<std::string> out;
  // Rounds to 1e-7, so 0.003 becomes "30000" and smaller numeric noise does not make two records
  // differ.
  auto f = [](double v) { return std::to_string(std::lround(v * 1e7)); };
  ModelSpace::CMaNodePool::Cursor nc;
  for (ModelSpace::maNode* n = nc.First(doc.GetNodePool()); n; n = nc.Next())
    if (kv::sketch2d::ShowsNode(*n)) out.insert("node " + f(n->x) + " " + f(n->y));
  ModelSpace::CMaEdgePool::Cursor ec;
  for (ModelSpace::maEdge* e = ec.First(doc.GetEdgePool()); e; e = ec.Next())
    if (kv::sketch2d::ShowsEdge(*e)) {
      // The ends keep their stored order, so the same edge running the other way gives a different
      // text.
      std::string a = f(e->FirstNode()->x) + "," + f(e->FirstNode()->y);
      std::string b = f(e->SecondNode()->x) + "," + f(e->SecondNode()->y);
      out.insert("edge " + a + " " + b + " r" + f(e->radius) + " c" + (e->IsArc() ? f(e->cx) + "," + f(e->cy) : "-"));
    }
  ModelSpace::CMaAreaPool::Cursor ac;
  for (ModelSpace::maArea* a = ac.First(doc.GetAreaPool()); a; a = ac.Next())
    if (kv::sketch2d::ShowsBlock(*a)) out.insert("block " + std::to_string(std::lround(a->SignedArea() * 1e10)));
  return out;
}

class SketchWindow : public ::testing::Test {
protected:
  void SetUp() override {
    // The skip returns before any Qt object exists. TearDown still runs then, hence its null check
    // on the view.
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display: run under Xvfb (./build.sh test)";
    App();
    // A context menu never waits for a user: tests that want one choose from it themselves.
    kv::gui::PopupMenu::ScriptChoice([](QMenu&) -> kv::doc::CommandId { return 0; });
    frame = std::make_unique<kv::gui::ChildFrameWindow>();
    view = new kv::sketch2d::View2d;
    frame->setCentralWidget(view);
    frame->SetActiveView(view);
    bar = kv::sketch2d::InstallModelFrame2d(*frame, *view);
    doc().AddView(view);
    frame->resize(700, 560);
    frame->show();
    Pump(10);
    view->OnInitialUpdate();
    Pump(10);
  }
  void TearDown() override {
    // The document must drop its pointer to the view while the view still exists.
    if (view != nullptr) doc().RemoveView(view);
    frame.reset();
    kv::gui::PopupMenu::ScriptChoice({});
  }
  ModelSpace::CModelDocImpl& doc() { return drawn.Document(); }

  /// Widget pixel of a model point.
  QPoint At(Pt p) {
    int x = 0, y = 0;
    view->grid().worldToDisplay(p, x, y);
    // The grid counts y up from the bottom, Qt down from the top: in a view 500 high, grid y 0 is
    // widget y 499.
    return {x, view->height() - 1 - y};
  }
  // `button` is the one that changed and `buttons` those held after the event: a release passes
  // none held, a move names no changed button.
  void Send(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
    QMouseEvent e(type, QPointF(at), QPointF(view->mapToGlobal(at)), button, buttons, mods);
    QApplication::sendEvent(view, &e);
    Pump(2);
  }
  void Move(Pt p, Qt::MouseButtons buttons = Qt::NoButton, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    Send(QEvent::MouseMove, At(p), Qt::NoButton, buttons, mods);
  }
  /// Press at a, move in steps to b, release at b.
  void Drag(Pt a, Pt b, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    Move(a, Qt::NoButton, mods);
    Send(QEvent::MouseButtonPress, At(a), button, button, mods);
    // Eight equal steps: from x = -4 mm to -2 mm the first lands on -3.75 mm and the last exactly
    // on b. Each point is converted to pixels anew, so it follows a view that changes during the
    // drag.
    for (int k = 1; k <= 8; ++k) Move({a.x + (b.x - a.x) * k / 8, a.y + (b.y - a.y) * k / 8}, button, mods);
    Send(QEvent::MouseButtonRelease, At(b), button, Qt::NoButton, mods);
  }
  void Click(Pt p, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    Move(p, Qt::NoButton, mods);
    Send(QEvent::MouseButtonPress, At(p), button, button, mods);
    Send(QEvent::MouseButtonRelease, At(p), button, Qt::NoButton, mods);
  }
  // Sends only the double-click press and its release, without the ordinary click that precedes
  // them with a real mouse.
  void DoubleClick(Pt p) {
    Move(p);
    Send(QEvent::MouseButtonDblClick, At(p), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    Send(QEvent::MouseButtonRelease, At(p), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  }
  void Key(QEvent::Type type, int key, Qt::KeyboardModifiers mods) {
    QKeyEvent e(type, key, mods);
    QApplication::sendEvent(view, &e);
    Pump(2);
  }
  // The delta is Qt's angle delta in eighths of a degree, so 120 is one 15 degree notch.
  void Wheel(Pt p, int delta) {
    const QPoint at = At(p);
    QWheelEvent e(QPointF(at), QPointF(view->mapToGlobal(at)), QPoint(), QPoint(0, delta), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &e);
    Pump(2);
  }
  void Trigger(unsigned id) {
    QAction* a = bar->action(id);
    // A failed assertion leaves only this helper; the calling test goes on.
    ASSERT_NE(a, nullptr) << id;
    a->trigger();
    Pump(2);
  }
  int Selected() { return doc().viewSelectionCounts[0] + doc().viewSelectionCounts[1] + doc().viewSelectionCounts[2]; }

  ModelSpace::ModelBuilder drawn;  // an empty model: the window draws into it
  std::unique_ptr<kv::gui::ChildFrameWindow> frame;  // the child frame of the desktop, on its own
  kv::sketch2d::View2d* view = nullptr;
  kv::sketch2d::ModelFrameBar* bar = nullptr;
};

}  // namespace sketch_test
