// The road to a problem's labels as a user walks it in the desktop: a label made in the data
// window through its context menu (New Label, a typed name) and by its key is listed there and in
// the problem tree; a label name typed in the model window's properties pane shows in the
// problem tree as a label the model uses, before anything is saved.

#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>

#include "app/desktop/document_views.h"
#include "app/desktop/tests/desktop_fixture.h"
#include "data/gui/label_view.h"
#include "data/library/data_labels.h"
#include "examples/generator/examples.h"
#include "model/document/edit_operations.h"
#include "model/document/model_doc.h"
#include "model/edit/selection_ops.h"
#include "model/exchange/model_properties.h"
#include "model/gui/model_props_pane.h"
#include "platform/gui/property_sheet.h"
#include "platform/gui/testing/grid_typing.h"
#include "problem/document/problem_doc.h"
#include "problem/tree/problem_tree.h"
#include "testing/bytes.h"
#include "ui/gui/panes/status_dock.h"
#include "ui/gui/panes/properties_pane.h"

namespace kv::desktop {
namespace {

using testing::DesktopTest;
using testing::Pump;
using testing::PumpUntil;
namespace fs = std::filesystem;
namespace p = ModelSpace::props;

void Key(QWidget* w, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
  QApplication::sendEvent(w, &release);
}

class LabelRoadTest : public DesktopTest {
protected:
  kv::examples::WrittenExample Example(const std::string& name) {
    std::vector<kv::examples::WrittenExample> written;
    EXPECT_EQ(kv::examples::WriteExamples(folder / "examples", &written, name), "");
    return written.at(0);
  }
  CProblemDoc* ProblemAt(const fs::path& path) {
    for (CProblemDoc* problem : app->GetProblemDocuments())
      if (problem->GetPathName() == path) return problem;
    return nullptr;
  }
  ProblemOutlineView* TreeOf(CProblemDoc* problem) {
    for (kv::ui::CDockablePaneWithFrame* pane : kv::ui::GetPaneRegistry().Panes())
      if (auto* frame = pane->GetDockableFrame())
        if (auto* view = dynamic_cast<ProblemOutlineView*>(frame->GetActiveView()); view && view->GetDocument() == problem)
          return view;
    return nullptr;
  }
  kv::datagui::CDataTreeView* DataWindow() {
    for (kv::doc::Frame* child : Main().Children())
      if (auto* view = dynamic_cast<kv::datagui::CDataTreeView*>(child->GetActiveView())) return view;
    return nullptr;
  }
  /// A right click on a node of the data window; the menu's item of that id is chosen (the
  /// menu is saved as a picture first).
  void ChooseFromMenu(kv::datagui::CDataTreeView& view, QTreeWidgetItem* node, kv::doc::CommandId id, const char* picture) {
    bool shown = false;
    kv::gui::PopupMenu::ScriptChoice([&](QMenu& menu) -> kv::doc::CommandId {
      shown = true;
      if (picture) {
        QDir().mkpath(KV_BINARY_DIR "/screenshots");
        menu.grab().save(QString(KV_BINARY_DIR "/screenshots/") + picture);
      }
      for (QAction* a : menu.actions())
        if (kv::gui::CommandOf(a) == id && a->isEnabled()) return id;
      return 0;
    });
    const QPoint at = view.visualItemRect(node).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, view.viewport()->mapToGlobal(at), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, view.viewport()->mapToGlobal(at), Qt::RightButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &release);
    kv::gui::PopupMenu::ScriptChoice({});
    EXPECT_TRUE(shown) << "no context menu";
    Pump(20);
  }
  /// Types the name into the node text being edited and presses Enter.
  static void TypeName(kv::datagui::CDataTreeView& view, const QString& name) {
    QLineEdit* edit = view.GetEditControl();
    ASSERT_NE(edit, nullptr) << "no name is being edited";
    edit->selectAll();
    for (QChar c : name) Key(edit, 0, Qt::NoModifier, QString(c));
    Key(edit, Qt::Key_Return);
    Pump(20);
  }
};

TEST_F(LabelRoadTest, ALabelMadeInTheDataWindowIsListedThereAndInTheProblemTree) {
  const kv::examples::WrittenExample coax = Example("coaxial_capacitor");
  ASSERT_EQ(Start({coax.data.string(), coax.problem.string()}), StartResult::Running);
  testing::MessageBoxWatcher boxes;
  Pump(50);
  CProblemDoc* problem = ProblemAt(coax.problem);
  ASSERT_NE(problem, nullptr);
  ProblemOutlineView* tree = TreeOf(problem);
  ASSERT_NE(tree, nullptr);
  kv::datagui::CDataTreeView* data = DataWindow();
  ASSERT_NE(data, nullptr);
  dynamic_cast<QWidget*>(data->GetParentFrame())->showMaximized();
  Pump(50);

  // Right click on the blocks head, New Label, a name typed over the proposed one.
  ChooseFromMenu(*data, data->Head(0), kv::datagui::ID_LABEL_NEW, "data-window-label-menu.png");
  TypeName(*data, "Filler");
  ASSERT_NE(data->FindLabelNode("Filler", 0), nullptr);
  QTreeWidgetItem* listed = tree->FindLabelItem("Filler", 0, 0);
  ASSERT_NE(listed, nullptr) << tree->Lines().join("|").toStdString();
  EXPECT_EQ(tree->NodeOf(listed)->kind, ProblemTree::NodeKind::Label);

  // The key: Ins on the edges head, a name, Enter.
  data->setFocus();
  data->setCurrentItem(data->Head(1));
  Key(data, Qt::Key_Insert);
  TypeName(*data, "Shield");
  EXPECT_NE(data->FindLabelNode("Shield", 1), nullptr);
  EXPECT_NE(tree->FindLabelItem("Shield", 1, 0), nullptr);
  QDir().mkpath(KV_BINARY_DIR "/screenshots");
  data->grab().save(KV_BINARY_DIR "/screenshots/data-window-labels.png");
  EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join("|").toStdString();
}

TEST_F(LabelRoadTest, ANameTypedInTheModelPaneReachesTheProblemsListsWithoutASave) {
  const kv::examples::WrittenExample coax = Example("coaxial_capacitor");
  ASSERT_EQ(Start({coax.data.string(), coax.problem.string()}), StartResult::Running);
  testing::MessageBoxWatcher boxes;
  Pump(50);
  CProblemDoc* problem = ProblemAt(coax.problem);
  ASSERT_NE(problem, nullptr);
  ProblemOutlineView* tree = TreeOf(problem);
  ASSERT_NE(tree, nullptr);

  // The model opened from the tree: its file node, Enter.
  tree->setFocus();
  tree->setCurrentItem(tree->FindItem(ProblemTree::NodeKind::File, kModelSlot));
  Key(tree, Qt::Key_Return);
  ASSERT_TRUE(PumpUntil([&] { return problem->GetModelDocument() != nullptr; }));
  ModelSpace::CModelDocImpl* model = nullptr;
  for (kv::doc::Frame* child : Main().Children())
    if (auto* doc = dynamic_cast<ModelSpace::CModelDocImpl*>(child->GetActiveDocument())) model = doc;
  ASSERT_NE(model, nullptr);
  const std::string saved = kv::test::ReadBytes(coax.model.string());

  // Every block selected; the pane's block label row takes a new name.
  const ModelSpace::SelectionContext& context = model->GetSelectionContext();
  model->DoOperation(std::make_unique<ModelSpace::SelectOperation>(32142), context);
  ModelSpace::SelectAll(*model, context);
  model->EndOperation();
  kv::ui::CPropertiesPane* pane = Main().PropertiesPane();
  ASSERT_NE(pane, nullptr);
  pane->PostRefresh(false, 0);
  Pump(150);
  kv::ui::PropertyItem* selection = pane->Grid().FindItemByData(p::kSelection);
  ASSERT_NE(selection, nullptr);
  kv::ui::PropertyItem* blocks = selection->FindByData(p::kBlocks);
  ASSERT_NE(blocks, nullptr);
  ASSERT_TRUE(kv::gui::testing::TypeIntoRow(pane->Grid(), blocks->FindByData(p::kLabel), "Filler"));
  Pump(50);

  // The tree lists it as a label the model uses and no file defines; nothing was saved.
  QTreeWidgetItem* used = tree->FindLabelItem("Filler", 0, 0);
  ASSERT_NE(used, nullptr) << tree->Lines().join("|").toStdString();
  EXPECT_EQ(tree->NodeOf(used)->kind, ProblemTree::NodeKind::VoidLabel);
  EXPECT_TRUE(model->IsModified());
  EXPECT_EQ(kv::test::ReadBytes(coax.model.string()), saved);
  std::vector<LabelNameRecord> names;
  problem->CollectModelLabelNames(names, 0);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0].Name(), "Filler");

  // The data window shows it too, as a label to be defined: its Properties make it with the
  // sheet's values, and both lists then hold it as a label.
  kv::datagui::CDataTreeView* data = DataWindow();
  ASSERT_NE(data, nullptr);
  QTreeWidgetItem* undefined = data->FindUndefinedLabelNode("Filler", 0);
  ASSERT_NE(undefined, nullptr);
  dynamic_cast<QWidget*>(data->GetParentFrame())->showMaximized();
  Pump(50);
  data->grab().save(KV_BINARY_DIR "/screenshots/data-window-model-label.png");
  bool sheet = false;
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* w = dynamic_cast<kv::gui::PropertySheet*>(QApplication::activeModalWidget());
    if (w == nullptr || !w->isVisible()) return;
    poll.stop();
    sheet = true;
    w->PressButton(kv::gui::IDOK);
  });
  poll.start();
  ChooseFromMenu(*data, undefined, kv::datagui::ID_LABEL_PROPERTIES, nullptr);
  EXPECT_TRUE(sheet);
  EXPECT_NE(data->FindLabelNode("Filler", 0), nullptr);
  EXPECT_EQ(data->FindUndefinedLabelNode("Filler", 0), nullptr);
  used = tree->FindLabelItem("Filler", 0, 0);
  ASSERT_NE(used, nullptr);
  EXPECT_EQ(tree->NodeOf(used)->kind, ProblemTree::NodeKind::Label);
  EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join("|").toStdString();
}

}  // namespace
}  // namespace kv::desktop
