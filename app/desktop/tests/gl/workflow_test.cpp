// Whole jobs done in the desktop as a newcomer does them, only through the mouse, the keys and
// the menus: a new problem, its model drawn in the model editor, its labels made and assigned,
// the mesh, the solve, the field picture and the wizards' results, checked against the
// analytic values of the examples; then saved, closed, reopened and read again.

#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <cmath>

#include "app/desktop/document_views.h"
#include "app/desktop/tests/gl/workflow_driver.h"
#include "data/gui/label_page_ids.h"
#include "examples/generator/examples.h"
#include "model/document/model_doc.h"
#include "model/exchange/model_properties.h"
#include "model/gui/model_dialogs.h"
#include "model/gui/model_frame2d.h"
#include "model/gui/view2d.h"
#include "post/gui/field_frame.h"
#include "post/gui/field_view.h"
#include "post/gui/values_wnd.h"
#include "post/gui/wizard_dialogs.h"
#include "platform/gui/property_sheet.h"
#include "platform/gui/qt_text.h"
#include "problem/document/problem_doc.h"
#include "problem/gui/problem_sheet.h"
#include "problem/sheet/problem_sheet_rules.h"
#include "ui/gui/panes/properties_pane.h"
#include "ui/gui/panes/status_dock.h"

namespace kv::desktop {
namespace {

using namespace testing;
namespace fs = std::filesystem;
namespace cmd = kv::sketch2d::cmd;
namespace mp = ModelSpace::props;
using ProblemGui::CProblemPropsGeneral;
using ProblemGui::CProblemPropsName;

template <class W> W* Control(kv::gui::Dialog* page, int id) {
  kv::gui::Control* c = page != nullptr ? page->GetDlgItem(id) : nullptr;
  return c != nullptr ? c->As<W>() : nullptr;
}

class DesktopWorkflow : public WorkflowTest {
protected:
  bool pictureTaken_ = false;
  ProblemOutlineView* Tree() {
    for (kv::ui::CDockablePaneWithFrame* pane : kv::ui::GetPaneRegistry().Panes())
      if (auto* frame = pane->GetDockableFrame())
        if (auto* view = dynamic_cast<ProblemOutlineView*>(frame->GetActiveView())) return view;
    return nullptr;
  }
  CProblemDoc* Problem() {
    const auto problems = app->GetProblemDocuments();
    return problems.empty() ? nullptr : problems.front();
  }

  /// File, New problem: the wizard's name page, then the general page with the kind and the
  /// length unit, Finish.
  void NewProblem(const std::string& name, int kind, int lengthUnit) {
    Step("File, New problem: " + name);
    fs::create_directories(folder / "work");
    bool drove = false;
    WhenModal<kv::gui::PropertySheet>([&](kv::gui::PropertySheet& sheet) {
      drove = true;
      auto* page = dynamic_cast<CProblemPropsName*>(sheet.GetActivePage());
      ASSERT_NE(page, nullptr) << Where();
      Type(Control<QLineEdit>(page, CProblemPropsName::kFolder), kv::gui::ToQString((folder / "work").string()));
      Type(Control<QLineEdit>(page, CProblemPropsName::kName), kv::gui::ToQString(name));
      Click(sheet.Button(0x3024));
      auto* general = dynamic_cast<CProblemPropsGeneral*>(sheet.GetActivePage());
      ASSERT_NE(general, nullptr) << Where();
      Choose(Control<QComboBox>(general, CProblemPropsGeneral::kKind), ProblemSheet::PositionOfKind(kind));
      Choose(Control<QComboBox>(general, CProblemPropsGeneral::kUnit), ProblemSheet::PositionOfUnit(lengthUnit));
      Click(sheet.Button(kv::gui::ID_WIZFINISH));
    });
    ASSERT_TRUE(RunMenuCommand(57600)) << Where();
    Pump(50);
    ASSERT_TRUE(drove) << Where();
    ASSERT_NE(Problem(), nullptr) << Where() << " " << boxTexts();
  }

  /// Enter on the tree's model node: the model editor with its view and tool bar.
  void OpenModelEditor() {
    Step("open the model from the problem tree");
    ProblemOutlineView* tree = Tree();
    ASSERT_NE(tree, nullptr) << Where();
    tree->setFocus();
    tree->setCurrentItem(tree->FindItem(ProblemTree::NodeKind::File, kModelSlot));
    Key(tree, Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return ModelView() != nullptr; }, 5000)) << Where() << " " << boxTexts();
    Pump(50);
    // A click into the editor gives it the focus, and the menu's commands go to it.
    Click(ModelView(), QPoint(5, 5));
    Pump(20);
  }
  kv::sketch2d::View2d* ModelView() {
    for (kv::doc::Frame* f : Main().Children())
      if (auto* frame = dynamic_cast<CModelFrame2d*>(f))
        if (auto* view = dynamic_cast<kv::sketch2d::View2d*>(frame->GetActiveView())) return view;
    return nullptr;
  }
  kv::sketch2d::ModelFrameBar* ModelBar() {
    for (kv::doc::Frame* f : Main().Children())
      if (auto* frame = dynamic_cast<CModelFrame2d*>(f))
        for (QToolBar* bar : frame->findChildren<QToolBar*>())
          if (auto* own = dynamic_cast<kv::sketch2d::ModelFrameBar*>(bar)) return own;
    return nullptr;
  }
  void ModelTool(unsigned id) {
    kv::sketch2d::ModelFrameBar* bar = ModelBar();
    ASSERT_NE(bar, nullptr) << Where();
    ASSERT_TRUE(ClickToolButton(*bar, bar->action(id))) << Where() << " tool " << id;
    Pump(10);
  }
  /// The view's pixel of a model point (metres).
  QPoint At(double x, double y) {
    kv::sketch2d::View2d* view = ModelView();
    int px = 0, py = 0;
    view->grid().worldToDisplay({x, y}, px, py);
    return {px, view->height() - 1 - py};
  }
  /// Nodes typed into the Nodes dialog, in the model's length unit, one OK each.
  void TypeNodes(const std::vector<std::pair<double, double>>& nodes) {
    Step("type the nodes into the Nodes dialog");
    bool drove = false;
    WhenModal<kv::sketch2d::NodesDialog>([&](kv::sketch2d::NodesDialog& dialog) {
      drove = true;
      auto* buttons = dialog.findChild<QDialogButtonBox*>();
      for (auto [x, y] : nodes) {
        Type(dialog.first(), QString::number(x));
        Type(dialog.second(), QString::number(y));
        Click(buttons->button(QDialogButtonBox::Ok));
        EXPECT_TRUE(dialog.message()->text().isEmpty()) << dialog.message()->text().toStdString();
      }
      Click(buttons->button(QDialogButtonBox::Close));
    });
    ASSERT_TRUE(RunMenuCommand(cmd::kNodesDialog)) << Where();
    ASSERT_TRUE(drove) << Where();
  }

  /// The properties pane's row of an id inside the selection's group of another id.
  kv::ui::PropertyItem* PaneRow(std::uint32_t group, std::uint32_t id) {
    kv::ui::CPropertiesPane* pane = Main().PropertiesPane();
    kv::ui::PropertyItem* g = pane != nullptr ? pane->Grid().FindItemByData(mp::kSelection) : nullptr;
    if (group == 0) return g != nullptr ? g->FindByData(id) : nullptr;
    kv::ui::PropertyItem* inner = g != nullptr ? g->FindByData(group) : nullptr;
    return inner != nullptr ? inner->FindByData(id) : nullptr;
  }
  /// Types into a row of the properties pane as a user does: a click on its value opens the
  /// editor, the keys go where the focus is, Enter takes the text.
  void TypeIntoPane(std::uint32_t group, std::uint32_t id, const QString& text) {
    kv::ui::PropertyItem* row = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (row = PaneRow(group, id)) != nullptr; }, 5000)) << Where() << " row " << group << "/" << id;
    kv::ui::CKVPropertyGridCtrl& grid = Main().PropertiesPane()->Grid();
    QTreeWidgetItem* line = grid.RowOf(row);
    ASSERT_NE(line, nullptr) << Where();
    grid.scrollToItem(line);
    const QRect cell = grid.visualItemRect(line);
    Click(grid.viewport(), QPoint(grid.columnViewportPosition(1) + 20, cell.center().y()));
    Pump(10);
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr) << Where();
    if (auto* edit = qobject_cast<QLineEdit*>(focus)) edit->selectAll();
    else if (auto* combo = qobject_cast<QComboBox*>(focus); combo != nullptr && combo->lineEdit() != nullptr) {
      focus = combo->lineEdit();
      combo->lineEdit()->selectAll();
    }
    for (QChar c : text) Key(focus, 0, Qt::NoModifier, QString(c));
    Key(focus, Qt::Key_Return);
    Pump(30);
  }
  /// Clicks model points in select mode, the first plainly, the others with Ctrl.
  /// The pane shows the new selection once it has been filled afresh (its rows are new).
  void SelectAt(const std::vector<std::pair<double, double>>& points) {
    kv::sketch2d::View2d* view = ModelView();
    kv::ui::CPropertiesPane* pane = Main().PropertiesPane();
    bool first = true;
    for (auto [x, y] : points) {
      const kv::ui::PropertyItem* before = pane->Grid().FindItemByData(mp::kSelection);
      Click(view, At(x, y), first ? Qt::NoModifier : Qt::ControlModifier);
      first = false;
      WaitFor([&] { return pane->Grid().FindItemByData(mp::kSelection) != before; }, 3000);
      Pump(50);
    }
  }
  /// Clicks the main window's tab of a window (its title starts with the text).
  void ClickWindowTab(const QString& title) {
    for (QTabBar* tabs : Main().findChildren<QTabBar*>())
      for (int k = 0; k < tabs->count(); ++k)
        if (tabs->tabText(k).startsWith(title) && tabs->isVisible()) {
          Click(tabs, tabs->tabRect(k).center());
          Pump(30);
          return;
        }
    ADD_FAILURE() << Where() << ": no window tab " << title.toStdString();
  }
  /// The model window again (its tab), a click into it, the mesh from the Model menu, File, Save.
  void MeshAndSaveModel() {
    Step("mesh the model (Model menu) and save it");
    ClickWindowTab("coax.mod");
    kv::sketch2d::View2d* view = ModelView();
    ASSERT_NE(view, nullptr) << Where();
    Click(view, QPoint(view->width() - 5, 5));
    Pump(20);
    ASSERT_TRUE(RunMenuCommand(cmd::kMeshFirst)) << Where();
    ASSERT_TRUE(WaitFor([&] { return view->document().CountMeshNodes() > 0; }, 30000)) << Where();
    ASSERT_TRUE(RunMenuCommand(57603)) << Where();
    Pump(30);
  }
  /// Solve from the tree's context menu; Yes to the question whether to look at the results.
  kv::post::gui::FieldFrame* SolveAndOpenPicture() {
    Step("solve from the problem tree's menu");
    ProblemOutlineView* tree = Tree();
    Click(tree->viewport(), tree->visualItemRect(tree->topLevelItem(0)).center());
    Pump(20);
    PickFromContextMenu(tree, 'S');
    Pump(50);
    CProblemDoc* problem = Problem();
    if (!WaitFor([&] { return !problem->IsSolving(); }, 120000)) {
      ADD_FAILURE() << Where() << ": the solve did not end";
      return nullptr;
    }
    Step("the field picture opens");
    kv::post::gui::FieldFrame* frame = nullptr;
    WaitFor([&] {
      for (kv::doc::Frame* f : Main().Children())
        if (auto* field = dynamic_cast<kv::post::gui::FieldFrame*>(f)) frame = field;
      return frame != nullptr;
    }, 20000);
    EXPECT_NE(frame, nullptr) << Where() << " " << boxTexts();
    return frame;
  }
  /// Clicks a window's tool bar button of a command.
  bool FrameTool(QWidget& frame, kv::doc::CommandId id) {
    for (QToolBar* bar : frame.findChildren<QToolBar*>())
      for (QAction* a : bar->actions())
        if ((kv::gui::CommandOf(a) == id || a->data().toUInt() == id) && a->isEnabled() && ClickToolButton(*bar, a)) {
          Pump(20);
          return true;
        }
    return false;
  }
  /// The capacitance wizard from the Values window, page by page: the inner conductor's
  /// potential as U, the charge through a circle drawn with the mouse between the conductors,
  /// the field energy; C' by the energy (F/m) as the last page shows it.
  double CapacitanceByTheWizard(kv::post::gui::FieldFrame& frame) {
    namespace pg = kv::post::gui;
    pg::FieldView* view = frame.MainView();
    Click(view->viewport(), QPoint(5, 5));
    Pump(20);
    Step("draw a circle of two half turns in contour mode");
    if (!FrameTool(frame, pg::FieldCommands::kContourMode)) {
      ADD_FAILURE() << Where() << ": no contour mode in the menu";
      return 0;
    }
    Choose(frame.AngleCombo(), 2);
    const auto pixel = [&](double xMm, double yMm) {
      const kv::gfx::Point l = view->ModelToLogical({static_cast<float>(xMm), static_cast<float>(yMm)});
      return QPoint(l.x, view->ClientSize().height() - 1 - l.y);
    };
    Drag(view->viewport(), pixel(2, 0), pixel(-2, 0));
    Drag(view->viewport(), pixel(-2, 0), pixel(2, 0));
    Pump(50);
    EXPECT_EQ(view->ContourOf().BranchCount(), 1u) << Where();
    EXPECT_TRUE(view->ContourOf().BranchCount() == 1 && view->ContourOf().Branches().front().Closed()) << Where();
    Step("open the Values window and its capacitance wizard");
    if (!FrameTool(frame, pg::FieldCommands::kPickValues)) {
      ADD_FAILURE() << Where() << ": no Values command in the menu";
      return 0;
    }
    pg::ValuesWnd* values = nullptr;
    if (!WaitFor([&] { return (values = frame.Values()) != nullptr; }, 5000)) {
      ADD_FAILURE() << Where();
      return 0;
    }
    values->Sync();
    Pump(50);
    if (!pictureTaken_) SavePicture(Main(), "field-picture-and-values");
    kv::post::valuesview::ValuesItem* root = values->FindItem(kv::post::valuesview::WizardIds::kCapacitance);
    QTreeWidgetItem* row = root != nullptr ? values->WidgetItemOf(*root) : nullptr;
    if (row == nullptr) {
      ADD_FAILURE() << Where() << ": no capacitance wizard in the Values window";
      return 0;
    }
    QTreeWidget* tree = values->Tree();
    tree->scrollToItem(row);
    const QPoint at(std::min(tree->columnWidth(0), tree->viewport()->width()) - 4, tree->visualItemRect(row).center().y());
    DoubleClick(tree->viewport(), at);
    values->Sync();
    pg::CapacitanceWizardDialog* wizard = nullptr;
    if (!WaitFor([&] { return (wizard = values->Wizard()) != nullptr && wizard->isVisible(); }, 5000)) {
      ADD_FAILURE() << Where() << ": the wizard did not open";
      return 0;
    }
    Step("wizard: electrodes");
    Click(wizard->next);
    // The inner conductor checked with the keyboard (Space on the selected row).
    QListWidget* electrodes = wizard->ElectrodeList();
    for (int i = 0; i < electrodes->count(); ++i)
      if (electrodes->item(i)->text() == "Inner conductor") {
        Click(electrodes->viewport(), electrodes->visualItemRect(electrodes->item(i)).center());
        Key(electrodes, Qt::Key_Space, Qt::NoModifier, " ");
      }
    EXPECT_NEAR(wizard->Sheet().electrodesPage.value, 1, 1e-6) << Where();
    Step("wizard: charge and energy");
    Click(wizard->next);
    QListWidget* charges = wizard->ChargeList();
    if (charges->count() > 0) {
      Click(charges->viewport(), charges->visualItemRect(charges->item(charges->count() - 1)).center());
      Key(charges, Qt::Key_Space, Qt::NoModifier, " ");
    }
    Click(wizard->computeEnergy);
    Step("wizard: the result page");
    Click(wizard->next);
    Pump(50);
    if (!pictureTaken_) SavePicture(*wizard, "capacitance-wizard");
    pictureTaken_ = true;
    EXPECT_TRUE(wizard->finish->isEnabled()) << Where();
    const double byEnergy = wizard->Sheet().CByEnergy();
    const double byCharge = wizard->Sheet().CByCharge();
    EXPECT_NEAR(byCharge / byEnergy, 1, 0.02) << Where() << ": C by the charge " << byCharge;
    Click(wizard->finish);
    Pump(30);
    return byEnergy;
  }
  /// Enter on a label of the tree opens its editor; `fill` fills the sheet, OK closes it.
  void EditLabelInTree(const std::string& name, int list, std::function<void(kv::gui::PropertySheet&)> fill) {
    Step("edit the label " + name + " from the problem tree");
    ProblemOutlineView* tree = Tree();
    ASSERT_NE(tree, nullptr) << Where();
    // A click into the tree; the label lists unfold with a click on their heads.
    Click(tree->viewport(), tree->visualItemRect(tree->topLevelItem(0)).center());
    Pump(20);
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
      if (const ProblemTree::Node* node = tree->NodeOf(*it); node != nullptr && node->kind == ProblemTree::NodeKind::LabelHead)
        (*it)->setExpanded(true);
    QTreeWidgetItem* item = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (item = tree->FindLabelItem(name, list, 0)) != nullptr; }, 5000))
        << Where() << ": " << tree->Lines().join(" | ").toStdString();
    bool drove = false;
    WhenModal<kv::gui::PropertySheet>([&](kv::gui::PropertySheet& sheet) {
      drove = true;
      fill(sheet);
      Click(sheet.Button(kv::gui::IDOK));
    });
    Click(tree->viewport(), tree->visualItemRect(item).center());
    Key(tree, Qt::Key_Return);
    Pump(30);
    ASSERT_TRUE(drove) << Where();
  }
};

/// The page's control of an id.
template <class W> W* PageControl(kv::gui::PropertySheet& sheet, int id) { return Control<W>(sheet.GetActivePage(), id); }

TEST_F(DesktopWorkflow, CoaxialCapacitorFromANewProblemToItsCapacitance) {
  constexpr double kMm = 1e-3;
  StartDesktop();
  boxes = std::make_unique<MessageBoxWatcher>();
  NewProblem("coax", KindCode(ProblemKind::Electrostatics), 1);
  OpenModelEditor();
  kv::sketch2d::View2d* view = ModelView();
  ASSERT_NE(view, nullptr);
  TypeNodes({{1, 0}, {-1, 0}, {3, 0}, {-3, 0}, {5, 0}, {-5, 0}});
  ModelTool(cmd::kZoomExtents);
  // Half circles from node to node with the arc-angle box at 180 degrees, each drag's ends a
  // little off the nodes (the editor takes them onto the nodes).
  Step("draw the three circles as half-circle arcs");
  ModelTool(cmd::kDrawMode);
  Choose(ModelBar()->angleCombo().Combo(), 2);
  Pump(10);
  ASSERT_DOUBLE_EQ(view->arcAngle(), 180.0) << Where();
  for (double r : {1.0, 3.0, 5.0}) {
    Drag(view, At((r + 0.04) * kMm, 0.03 * kMm), At((-r + 0.03) * kMm, -0.04 * kMm));
    Drag(view, At((-r - 0.03) * kMm, 0.02 * kMm), At((r - 0.04) * kMm, 0));
  }
  Pump(20);
  EXPECT_EQ(view->sketchModel().edgeCount(), 6u) << Where();
  EXPECT_EQ(view->sketchModel().faceCount(), 3u) << Where();

  // Labels and spacings in the properties pane, on what the clicks select.
  Step("label the blocks and edges, set the node spacings");
  ModelTool(cmd::kSelectMode);
  SelectAt({{2 * kMm, 0.5 * kMm}});
  TypeIntoPane(mp::kOneBlock, mp::kLabel, "Polyethylene");
  SelectAt({{4 * kMm, 0.5 * kMm}});
  TypeIntoPane(mp::kOneBlock, mp::kLabel, "PTFE");
  SelectAt({{0, 1 * kMm}, {0, -1 * kMm}});
  TypeIntoPane(mp::kEdges, mp::kLabel, "Inner conductor");
  SelectAt({{0, 5 * kMm}, {0, -5 * kMm}});
  TypeIntoPane(mp::kEdges, mp::kLabel, "Outer shield");
  for (auto [r, spacing] : {std::pair{1.0, "0.1"}, {3.0, "0.2"}, {5.0, "0.3"}}) {
    SelectAt({{r * kMm, 0}, {-r * kMm, 0}});
    TypeIntoPane(0, mp::kSpacingState, "On");
    TypeIntoPane(0, mp::kSpacing, spacing);
  }
  SelectAt({{5.5 * kMm, 5.5 * kMm}});

  // Saved: the data file is made, and the labels the model names show in the tree as not yet
  // defined; each is opened and filled in.
  Step("save the model (File, Save) and open the data from the tree");
  ASSERT_TRUE(RunMenuCommand(57603)) << Where();
  Pump(50);
  ASSERT_TRUE(fs::exists(folder / "work" / "coax.mod")) << Where() << " " << boxTexts();
  {
    ProblemOutlineView* tree = Tree();
    QTreeWidgetItem* data = tree->FindItem(ProblemTree::NodeKind::File, kDataSlot);
    Click(tree->viewport(), tree->visualItemRect(data).center());
    Key(tree, Qt::Key_Return);
    Pump(100);
    // A click into the data window, then File, Save.
    auto* dataView = dynamic_cast<QWidget*>(Main().ActiveChild() ? Main().ActiveChild()->GetActiveView() : nullptr);
    ASSERT_NE(dataView, nullptr) << Where();
    Click(dataView, QPoint(dataView->width() / 2, dataView->height() - 10));
    Pump(20);
    ASSERT_TRUE(RunMenuCommand(57603)) << Where();
    Pump(50);
    ASSERT_TRUE(fs::exists(folder / "work" / "coax.des")) << Where() << " " << boxTexts();
  }
  ASSERT_TRUE(fs::exists(folder / "work" / "coax.des")) << Where() << " " << boxTexts();
  for (auto [name, permittivity] : {std::pair{"Polyethylene", "2.25"}, {"PTFE", "2.1"}})
    EditLabelInTree(name, 0, [&](kv::gui::PropertySheet& sheet) {
      QLineEdit* edit = PageControl<QLineEdit>(sheet, kv::datagui::ids::kFirstValue);
      ASSERT_NE(edit, nullptr) << Where();
      Type(edit, permittivity);
      EXPECT_EQ(edit->text().toStdString(), permittivity) << Where();
    });
  for (auto [name, volts] : {std::pair{"Inner conductor", "1"}, {"Outer shield", "0"}})
    EditLabelInTree(name, 1, [&](kv::gui::PropertySheet& sheet) {
      Click(PageControl<QWidget>(sheet, kv::datagui::ids::kBoxFixed));
      Type(PageControl<QLineEdit>(sheet, kv::datagui::ids::kFixedValue), volts);
    });
  MeshAndSaveModel();
  SavePicture(Main(), "model-editor");
  kv::post::gui::FieldFrame* picture = SolveAndOpenPicture();
  ASSERT_NE(picture, nullptr);
  ClickWindowTab("Field");
  ASSERT_TRUE(FrameTool(*picture, kv::post::gui::FieldCommands::kZoomExtents)) << Where();
  // The new problem's depth is its default, 1 mm: C' is the wizard's C over that depth.
  const double depth = Problem()->zLength;
  ASSERT_NEAR(depth, 1e-3, 1e-9);
  const double perMetre = CapacitanceByTheWizard(*picture) / depth;
  const kv::examples::Example& example = kv::examples::Examples().front();
  ASSERT_EQ(example.name, "coaxial_capacitor");
  EXPECT_NEAR(perMetre * 1e12 / example.reference, 1, example.tolerance) << "C' = " << perMetre * 1e12 << " pF/m";

  // Saved, closed, opened again from the File menu's recent files: the same capacitance.
  Step("save and close the problem from the File menu");
  ProblemOutlineView* tree = Tree();
  Click(tree->viewport(), tree->visualItemRect(tree->topLevelItem(0)).center());
  ASSERT_TRUE(RunMenuCommand(57603)) << Where();
  Pump(30);
  ASSERT_TRUE(RunMenuCommand(57602)) << Where();
  ASSERT_TRUE(WaitFor([&] { return app->GetProblemDocuments().empty(); }, 5000)) << Where() << " " << boxTexts();
  Step("open it again from the recent files");
  ASSERT_TRUE(RunMenuCommand(57616)) << Where();
  ASSERT_TRUE(WaitFor([&] { return Problem() != nullptr && Tree() != nullptr; }, 10000)) << Where() << " " << boxTexts();
  EXPECT_EQ(Problem()->GetPathName(), folder / "work" / "coax.pbm");
  Step("analyse from the results node");
  tree = Tree();
  ASSERT_TRUE(WaitFor([&] { return tree->Lines().join("|").contains("Results: up to date"); }, 5000)) << Where() << " "
      << tree->Lines().join(" | ").toStdString();
  QTreeWidgetItem* results = tree->FindItem(ProblemTree::NodeKind::Results);
  Click(tree->viewport(), tree->visualItemRect(results).center());
  PickFromContextMenu(tree, 'A');
  kv::post::gui::FieldFrame* again = nullptr;
  ASSERT_TRUE(WaitFor([&] {
    for (kv::doc::Frame* f : Main().Children())
      if (auto* field = dynamic_cast<kv::post::gui::FieldFrame*>(f)) again = field;
    return again != nullptr;
  }, 10000)) << Where() << " " << boxTexts();
  ClickWindowTab("Field");
  FrameTool(*again, kv::post::gui::FieldCommands::kZoomExtents);
  EXPECT_NEAR(CapacitanceByTheWizard(*again) / depth, perMetre, 1e-6 * perMetre) << Where();
}

}  // namespace
}  // namespace kv::desktop
