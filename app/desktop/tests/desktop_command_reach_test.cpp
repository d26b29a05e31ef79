// Every command a window's handlers accept is one a user can give there: an item of the main
// window's menus while the window is active, a button of its tool bars or the main tool bar, a
// key of the tables that apply, or an item of one of its context menus. The few commands that
// only automation or another window sends are listed with their reason.

#include "app/desktop/tests/command_reach.h"

#include <cstring>

#include "app/desktop/app_commands.h"
#include "app/desktop/document_views.h"
#include "app/desktop/tests/desktop_fixture.h"
#include "circuit/document/circuit_doc.h"
#include "circuit/gui/circuit_frame.h"
#include "circuit/gui/circuit_view.h"
#include "data/gui/label_view.h"
#include "data/library/data_labels.h"
#include "data/records/label_data.h"
#include "examples/generator/examples.h"
#include "post/gui/field/field_frame.h"
#include "post/gui/field/field_view.h"
#include "problem/document/problem_doc.h"
#include "ui/gui/panes/status_dock.h"

namespace kv::desktop {
namespace {

using testing::IdSet;
using testing::Pump;
using testing::WindowUnderCheck;

class CommandReachTest : public testing::DesktopTest {
protected:
  void Check(const WindowUnderCheck& window) {
    Pump();
    testing::ExpectEveryCommandReachable(Main(), window);
  }
  kv::examples::WrittenExample Coax() {
    std::vector<kv::examples::WrittenExample> written;
    EXPECT_EQ(kv::examples::WriteExamples(folder / "examples", &written, "coaxial_capacitor"), "");
    return written.at(0);
  }
};

TEST_F(CommandReachTest, TheMainWindowWithoutADocument) {
  ASSERT_EQ(Start(), StartResult::Running);
  WindowUnderCheck window{"main window", &Main(), {session->Commands(), app.get()}, {}, {}, {}};
  Check(window);
  // New Document's transient electric data item opens a data window of that kind.
  QAction* item = testing::MenuAction(*Main().menuBar(), 40040);
  ASSERT_EQ(item, nullptr) << "a sub-menu item, not a top-level one";
  for (QAction* top : Main().menuBar()->actions())
    if (QMenu* file = top->menu())
      for (QAction* a : file->actions())
        if (QMenu* sub = a->menu())
          for (QAction* b : sub->actions())
            if (kv::gui::CommandOf(b) == 40040) item = b;
  ASSERT_NE(item, nullptr);
  testing::MessageBoxWatcher boxes;
  item->trigger();
  Pump();
  EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join("|").toStdString();
  ASSERT_EQ(Main().Children().size(), 1u);
  kv::doc::View* view = Main().Children()[0]->GetActiveView();
  ASSERT_NE(view, nullptr);
  ASSERT_NE(view->GetDocument(), nullptr);
  EXPECT_EQ(view->GetDocument()->GetDocTemplate(), app->TemplateForType(10));
}

TEST_F(CommandReachTest, TheProblemWindow) {
  const kv::examples::WrittenExample coax = Coax();
  ASSERT_EQ(Start({coax.problem.string()}), StartResult::Running);
  Pump(50);
  ProblemOutlineView* tree = nullptr;
  CProblemDoc* problem = nullptr;
  for (CProblemDoc* p : app->GetProblemDocuments())
    for (kv::doc::View* v : p->Views())
      if (auto* t = dynamic_cast<ProblemOutlineView*>(v)) tree = t, problem = p;
  ASSERT_NE(tree, nullptr);
  kv::doc::Frame* frame = tree->GetParentFrame();
  ASSERT_NE(frame, nullptr);
  Main().SetActiveDockedFrame(frame);
  // The tree's menu differs from node to node: every node's entries.
  IdSet menu;
  std::vector<QTreeWidgetItem*> items;
  for (int k = 0; k < tree->topLevelItemCount(); ++k) items.push_back(tree->topLevelItem(k));
  while (!items.empty()) {
    QTreeWidgetItem* item = items.back();
    items.pop_back();
    for (int k = 0; k < item->childCount(); ++k) items.push_back(item->child(k));
    tree->setCurrentItem(item);
    for (const auto& entry : tree->MenuEntries()) menu.insert(entry.first);
  }
  Check({"problem window", frame, {tree, problem}, menu, {}, {}});
}

TEST_F(CommandReachTest, TheFieldWindow) {
  const std::filesystem::path results = testing::SolveInBatch(Coax().problem);
  ASSERT_FALSE(results.empty()) << "solved in batch";
  ASSERT_EQ(Start({results.string()}), StartResult::Running);
  Pump();
  ASSERT_EQ(Main().Children().size(), 1u);
  auto* frame = dynamic_cast<kv::post::gui::FieldFrame*>(Main().Children()[0]);
  ASSERT_NE(frame, nullptr);
  kv::doc::View* view = frame->GetActiveView();
  ASSERT_NE(view, nullptr);
  IdSet menus;
  // The picture's, the Values pane's and the legend's context menus.
  for (unsigned id : {175u, 180u, 1078u}) testing::CollectResourceMenu(id, menus);
  Check({"field window", frame, {view, view->GetDocument()}, menus, {}, {}});
}

TEST_F(CommandReachTest, TheDataWindow) {
  ASSERT_EQ(Start({Coax().data.string()}), StartResult::Running);
  Pump();
  ASSERT_EQ(Main().Children().size(), 1u);
  kv::gui::ChildFrameWindow* frame = Main().Children()[0];
  auto* view = dynamic_cast<kv::datagui::CDataTreeView*>(frame->GetActiveView());
  ASSERT_NE(view, nullptr);
  // The label commands answer for a selected label.
  const auto& blocks = view->GetLabels()->GetList(0).Labels();
  ASSERT_FALSE(blocks.empty());
  QTreeWidgetItem* label = view->FindLabelNode(std::string(blocks[0].name, strnlen(blocks[0].name, 16)), 0);
  ASSERT_NE(label, nullptr);
  view->setCurrentItem(label);
  IdSet menus, keys;
  testing::CollectResourceMenu(201, menus);  // the nodes' context menu
  for (const kv::datagui::CDataTreeView::ViewKey& key : kv::datagui::CDataTreeView::Keys()) keys.insert(key.id);
  Check({"data window", frame, {view, view->GetDocument()}, menus, {view}, keys});
}

TEST_F(CommandReachTest, TheCircuitWindow) {
  std::vector<kv::examples::WrittenExample> written;
  ASSERT_EQ(kv::examples::WriteExamples(folder / "examples", &written, "rl_coil"), "");
  app->Settings().openLastProblem = false;
  ASSERT_EQ(Start({(folder / "examples" / "rl_coil.kcr").string()}), StartResult::Running);
  Pump();
  ASSERT_EQ(Main().Children().size(), 1u);
  auto* frame = dynamic_cast<kv::circuit_gui::CCircuitFrame*>(Main().Children()[0]);
  ASSERT_NE(frame, nullptr);
  auto* view = dynamic_cast<kv::circuit_gui::CCircuitView*>(frame->GetActiveView());
  ASSERT_NE(view, nullptr);
  IdSet menus;
  testing::CollectResourceMenu(1132, menus);  // the circuit's context menu
  Check({"circuit window", frame, {view, view->GetDocument()}, menus, {}, {}});
}

}  // namespace
}  // namespace kv::desktop
