// Label drags between the desktop's label trees on a real display (Xvfb), where a drag runs as
// the window system runs it: a label dragged with the right button out of the problem tree
// and released over a data window ends in the drop menu, whose choice is done.

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cstring>
#include <filesystem>

#include "app/desktop/document_views.h"
#include "app/desktop/tests/gl/workflow_driver.h"
#include "data/gui/label_view.h"
#include "data/library/data_labels.h"
#include "data/records/label_data.h"
#include "examples/generator/examples.h"
#include "problem/document/problem_doc.h"
#include "ui/gui/panes/status_dock.h"

namespace kv::desktop {
namespace {

using testing::Pump;
namespace fs = std::filesystem;

class LabelDragDisplayTest : public testing::DisplayDesktopTest {
protected:
  void TearDown() override {
    kv::gui::PopupMenu::ScriptChoice({});
    DisplayDesktopTest::TearDown();
  }
  ProblemOutlineView* Tree() {
    for (kv::ui::CDockablePaneWithFrame* pane : kv::ui::GetPaneRegistry().Panes())
      if (auto* frame = pane->GetDockableFrame())
        if (auto* view = dynamic_cast<ProblemOutlineView*>(frame->GetActiveView())) return view;
    return nullptr;
  }
  kv::datagui::CDataTreeView* DataWindow(const fs::path& path) {
    for (kv::doc::Frame* child : Main().Children())
      if (auto* view = dynamic_cast<kv::datagui::CDataTreeView*>(child->GetActiveView());
          view != nullptr && view->GetDocument()->GetPathName() == path)
        return view;
    return nullptr;
  }
};

TEST_F(LabelDragDisplayTest, ARightButtonDragOutOfTheProblemTreeEndsInTheDropMenuAndItsChoiceIsDone) {
  std::vector<kv::examples::WrittenExample> written;
  ASSERT_EQ(kv::examples::WriteExamples(folder / "examples", &written, "coaxial_capacitor"), "");
  const kv::examples::WrittenExample& coax = written.at(0);
  // Another library of the same kind, open in its data window, is the drop's target.
  const fs::path other = folder / ("other" + coax.data.extension().string());
  fs::copy_file(coax.data, other);
  ASSERT_NO_FATAL_FAILURE(StartDesktop({coax.problem.string(), other.string()}, {1000, 760}));
  ProblemOutlineView* tree = Tree();
  kv::datagui::CDataTreeView* target = DataWindow(other);
  ASSERT_NE(tree, nullptr);
  ASSERT_NE(target, nullptr);
  dynamic_cast<QWidget*>(target->GetParentFrame())->showMaximized();
  Pump(30);
  auto* problem = dynamic_cast<CProblemDoc*>(tree->GetDocument());
  ASSERT_NE(problem, nullptr);
  const std::shared_ptr<DataLabels> into = target->GetLabels();
  ASSERT_NE(into, nullptr);
  const std::size_t before = into->GetList(0).Labels().size();
  ASSERT_GT(before, 0u);
  const std::string name(into->GetList(0).Labels()[0].name, strnlen(into->GetList(0).Labels()[0].name, 16));
  QTreeWidgetItem* item = tree->FindLabelItem(name, 0, 0);
  ASSERT_NE(item, nullptr) << tree->Lines().join("|").toStdString();
  for (QTreeWidgetItem* up = item->parent(); up != nullptr; up = up->parent()) up->setExpanded(true);
  tree->scrollToItem(item);
  Pump(10);

  QStringList offered;
  int menus = 0;
  kv::gui::PopupMenu::ScriptChoice([&](QMenu& menu) {
    ++menus;
    for (QAction* a : menu.actions())
      if (!a->isSeparator()) offered << QString(a->text()).remove('&');
    return kv::doc::CommandId(kv::datagui::ID_DROP_COPY);
  });
  // The mouse goes through the window system's queue, as the drag follows its buttons there.
  QWindow* window = Main().windowHandle();
  ASSERT_NE(window, nullptr);
  const auto inWindow = [&](QWidget* w, QPoint p) { return w->mapTo(&Main(), p); };
  // While the drag runs: over the target's blocks head, and the button comes up there. The
  // timers are the test's own, so none fires after it.
  QTimer over, stop;
  over.setSingleShot(true);
  stop.setSingleShot(true);
  QObject::connect(&over, &QTimer::timeout, [&] {
    const QPoint point = inWindow(target->viewport(), target->visualItemRect(target->Head(0)).center());
    for (int k = 0; k < 4; ++k) {
      QTest::mouseMove(window, point + QPoint(k, 0));
      Pump(5);
    }
    QTest::mouseRelease(window, Qt::RightButton, Qt::NoModifier, point);
  });
  // A drag that took no release ends with Esc.
  QObject::connect(&stop, &QTimer::timeout, [&] {
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(tree, &esc);
  });
  over.start(300);
  stop.start(4000);
  const QPoint at = inWindow(tree->viewport(), tree->visualItemRect(item).center());
  QTest::mouseMove(window, at);
  QTest::mousePress(window, Qt::RightButton, Qt::NoModifier, at);
  QTest::mouseMove(window, at + QPoint(0, 3 * QApplication::startDragDistance()));
  Pump(30);
  EXPECT_EQ(menus, 1) << "the drop menu";
  EXPECT_EQ(offered, QStringList({"Copy Here", "Move Here"}));
  EXPECT_EQ(into->GetList(0).Labels().size(), before + 1) << "the label copied into the other library";
  EXPECT_NE(tree->FindLabelItem(name, 0, 0), nullptr) << "a copy keeps the label where it was";
}

}  // namespace
}  // namespace kv::desktop
