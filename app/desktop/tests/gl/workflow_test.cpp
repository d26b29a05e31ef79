// Whole jobs done in the desktop as a newcomer does them, only through the mouse, the keys and
// the menus: a new problem, its model drawn in the model editor, its labels made and assigned,
// the mesh, the solve, the field picture, the wizards' results and the time plot, checked
// against the analytic values of the examples; then saved, closed, reopened and read again.

// Before Qt, whose emit macro the 3D libraries' headers do not take.
#include "shell/tests/problem3d_files.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <cmath>
#include <complex>
#include <numbers>

#include "app/desktop/document_views.h"
#include "app/desktop/tests/gl/workflow_driver.h"
#include "core/numerics/physical_constants.h"
#include "data/gui/label_page_ids.h"
#include "data/gui/label_view.h"
#include "examples/generator/examples.h"
#include "model/document/model_doc.h"
#include "model/exchange/model_properties.h"
#include "model/gui/model_dialogs.h"
#include "model/gui/model_frame2d.h"
#include "model/gui/view2d.h"
#include "kit/format/temperature_units.h"
#include "post/gui/hsfield/ac_panes.h"
#include "post/gui/values/ac_values_wnd.h"
#include "post/gui/values/ac_wizards.h"
#include "post/gui/field/field_frame.h"
#include "post/gui/field/field_view.h"
#include "post/gui/hsfield/hs_field_frame.h"
#include "post/gui/hsfield/hs_field_view.h"
#include "post/gui/plots/timeplot_window.h"
#include "post/gui/values/values_wnd.h"
#include "post/gui/values/wizard_dialogs.h"
#include "post/plots/time_plot.h"
#include "plot3d/gui/frames.h"
#include "plot3d/gui/results_windows.h"
#include "platform/base/res/resource_module.h"
#include "platform/base/services/prompt.h"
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
  /// How long a user reads a message box before answering it: longer than the solve window's
  /// refresh, so that window closes while the results question is still open.
  static constexpr int kReadingMs = 600;
  void CoaxialCapacitor();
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
  /// length unit (and what `general` types there), the timing page when `timing` fills it,
  /// Finish.
  void NewProblem(const std::string& name, int kind, int lengthUnit,
                  std::function<void(CProblemPropsGeneral&)> general = {},
                  std::function<void(ProblemGui::CProblemPropsTiming&)> timing = {}) {
    Step("File, New problem: " + name);
    fs::create_directories(folder / "work");
    bool drove = false;
    WhenModal<kv::gui::PropertySheet>([&, fillGeneral = general, fillTiming = timing](kv::gui::PropertySheet& sheet) {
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
      if (fillGeneral) fillGeneral(*general);
      if (fillTiming) {
        Click(sheet.Button(0x3024));
        auto* page = dynamic_cast<ProblemGui::CProblemPropsTiming*>(sheet.GetActivePage());
        ASSERT_NE(page, nullptr) << Where() << ": no timing page after the general page";
        fillTiming(*page);
      }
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
    // What the last input set off is done first: a fill of the pane after the click would close
    // the row's editor and lose what is typed there.
    ASSERT_TRUE(Settle()) << Where() << ": the program does not come to rest";
    kv::ui::PropertyItem* row = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (row = PaneRow(group, id)) != nullptr; }, 5000)) << Where() << " row " << group << "/" << id;
    kv::ui::CKVPropertyGridCtrl& grid = Main().PropertiesPane()->Grid();
    QTreeWidgetItem* line = grid.RowOf(row);
    ASSERT_NE(line, nullptr) << Where();
    grid.scrollToItem(line);
    const QRect cell = grid.visualItemRect(line);
    Click(grid.viewport(), QPoint(grid.columnViewportPosition(1) + 20, cell.center().y()));
    Pump(10);
    // Another client of the display may have taken the activation meanwhile; the keys go where
    // the window's focus is once it is active again, as the click made it.
    if (!Main().isActiveWindow()) QApplication::setActiveWindow(&Main());
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr) << Where();
    if (auto* edit = qobject_cast<QLineEdit*>(focus)) edit->selectAll();
    else if (auto* combo = qobject_cast<QComboBox*>(focus); combo != nullptr && combo->lineEdit() != nullptr) {
      focus = combo->lineEdit();
      combo->lineEdit()->selectAll();
    }
    for (QChar c : text) Key(focus, 0, Qt::NoModifier, QString(c));
    Key(focus, Qt::Key_Return);
    ASSERT_TRUE(Settle()) << Where() << ": the program does not come to rest";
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
      // The pane may be filled again once more (the spacings computed beside it); a row editor
      // opened before that would be closed.
      EXPECT_TRUE(Settle()) << Where() << ": the program does not come to rest";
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
  void MeshAndSaveModel(const QString& modelFile) {
    Step("mesh the model (Model menu) and save it");
    ClickWindowTab(modelFile);
    kv::sketch2d::View2d* view = ModelView();
    ASSERT_NE(view, nullptr) << Where();
    Click(view, QPoint(view->width() - 5, 5));
    Pump(20);
    ASSERT_TRUE(RunMenuCommand(cmd::kMeshFirst)) << Where();
    ASSERT_TRUE(WaitFor([&] { return view->document().CountMeshNodes() > 0; }, 30000)) << Where();
    ASSERT_TRUE(RunMenuCommand(57603)) << Where();
    Pump(30);
  }
  /// Solve from the tree's context menu; Yes to the question whether to look at the results
  /// (and, with results up to date, to the one whether to solve again). The picture of an
  /// earlier solve goes first.
  template <class Frame = kv::post::gui::FieldFrame> Frame* SolveAndOpenPicture(Frame* previous = nullptr) {
    Step("solve from the problem tree's menu");
    const QString question = kv::gui::ToQString(kv::base::LoadResString(kv::res::kelvane::IDS_SHOW_RESULTS));
    const int asked = boxes ? static_cast<int>(boxes->Texts().count(question)) : 0;
    QPointer<QWidget> old(dynamic_cast<QWidget*>(previous));
    ProblemOutlineView* tree = Tree();
    Click(tree->viewport(), tree->visualItemRect(tree->topLevelItem(0)).center());
    Pump(20);
    if (!PickFromContextMenu(tree, 'S')) {
      ADD_FAILURE() << Where() << ": the context menu closed without the pick";
      return nullptr;
    }
    Pump(50);
    CProblemDoc* problem = Problem();
    if (!WaitFor([&] { return !problem->IsSolving(); }, 120000)) {
      ADD_FAILURE() << Where() << ": the solve did not end";
      return nullptr;
    }
    if (boxes && !WaitFor([&] { return boxes->Texts().count(question) > asked; }, 20000)) {
      ADD_FAILURE() << Where() << ": no results question: " << boxTexts();
      return nullptr;
    }
    Step("the field picture opens");
    if (!WaitFor([&] { return old.isNull(); }, 20000)) {
      ADD_FAILURE() << Where() << ": the picture of the solve before stays";
      return nullptr;
    }
    Frame* frame = WaitForFrame<Frame>(20000);
    EXPECT_NE(frame, nullptr) << Where() << " " << boxTexts();
    return frame;
  }
  /// The main window's child window of a type once it is there (null when it does not come).
  template <class Frame> Frame* WaitForFrame(int milliseconds) {
    Frame* frame = nullptr;
    WaitFor([&] {
      for (kv::doc::Frame* f : Main().Children())
        if (auto* field = dynamic_cast<Frame*>(f)) frame = field;
      return frame != nullptr;
    }, milliseconds);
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
    // The inner conductor chosen with a click on its row.
    kv::post::gui::MultiTree* electrodes = wizard->ElectrodeTree();
    if (QTreeWidgetItem* inner = pg::CapacitanceWizardDialog::EntryItem(electrodes, QStringLiteral("Inner conductor")))
      Click(electrodes->viewport(), electrodes->visualItemRect(inner).center());
    EXPECT_NEAR(wizard->Sheet().electrodesPage.value, 1, 1e-6) << Where();
    Step("wizard: charge and energy");
    Click(wizard->next);
    kv::post::gui::MultiTree* charges = wizard->ChargeTree();
    if (charges->topLevelItemCount() > 0) {
      QTreeWidgetItem* last = charges->topLevelItem(charges->topLevelItemCount() - 1);
      Click(charges->viewport(), charges->visualItemRect(last).center());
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
  /// File, Save in the model window; the data file opened from the tree, a click into its
  /// window and File, Save there: both files are made.
  void SaveModelAndData(const std::string& model, const std::string& data) {
    Step("save the model (File, Save) and open the data from the tree");
    ASSERT_TRUE(RunMenuCommand(57603)) << Where();
    Pump(50);
    ASSERT_TRUE(fs::exists(folder / "work" / model)) << Where() << " " << boxTexts();
    ProblemOutlineView* tree = Tree();
    QTreeWidgetItem* item = tree->FindItem(ProblemTree::NodeKind::File, kDataSlot);
    Click(tree->viewport(), tree->visualItemRect(item).center());
    Key(tree, Qt::Key_Return);
    Pump(100);
    auto* dataView = dynamic_cast<QWidget*>(Main().ActiveChild() ? Main().ActiveChild()->GetActiveView() : nullptr);
    ASSERT_NE(dataView, nullptr) << Where();
    Click(dataView, QPoint(dataView->width() / 2, dataView->height() - 10));
    Pump(20);
    ASSERT_TRUE(RunMenuCommand(57603)) << Where();
    Pump(50);
    ASSERT_TRUE(fs::exists(folder / "work" / data)) << Where() << " " << boxTexts();
    // Back in the tree, which shows the saved file with the labels it holds.
    Click(tree->viewport(), tree->visualItemRect(tree->topLevelItem(0)).center());
    ASSERT_TRUE(WaitFor([&] { return !Tree()->Lines().join("|").contains("(missing)"); }, 5000))
        << Where() << " " << Tree()->Lines().join(" | ").toStdString();
  }
  /// Circles about the origin through the typed nodes (r, 0) and (-r, 0), each as two
  /// half-circle drags with the arc-angle box at 180 degrees, the drags' ends a little off the
  /// nodes (the editor takes them onto the nodes).
  void DrawCircles(const std::vector<double>& radiiMm) {
    constexpr double kMm = 1e-3;
    Step("draw the circles as half-circle arcs");
    kv::sketch2d::View2d* view = ModelView();
    ModelTool(cmd::kDrawMode);
    Choose(ModelBar()->angleCombo().Combo(), 2);
    Pump(10);
    ASSERT_DOUBLE_EQ(view->arcAngle(), 180.0) << Where();
    for (double r : radiiMm) {
      Drag(view, At((r + 0.04) * kMm, 0.03 * kMm), At((-r + 0.03) * kMm, -0.04 * kMm));
      Drag(view, At((-r - 0.03) * kMm, 0.02 * kMm), At((r - 0.04) * kMm, 0));
    }
    Pump(20);
  }
  /// The problem saved and closed from the File menu and opened again from its recent files;
  /// Analyse from the results node opens the field window of the results again.
  template <class Frame> Frame* SaveCloseReopenAndAnalyse(const std::string& problem) {
    Step("save and close the problem from the File menu");
    ProblemOutlineView* tree = Tree();
    Click(tree->viewport(), tree->visualItemRect(tree->topLevelItem(0)).center());
    EXPECT_TRUE(RunMenuCommand(57603)) << Where();
    Pump(30);
    EXPECT_TRUE(RunMenuCommand(57602)) << Where();
    if (!WaitFor([&] { return app->GetProblemDocuments().empty(); }, 5000)) {
      ADD_FAILURE() << Where() << " " << boxTexts();
      return nullptr;
    }
    Step("open it again from the recent files");
    EXPECT_TRUE(RunMenuCommand(57616)) << Where();
    if (!WaitFor([&] { return Problem() != nullptr && Tree() != nullptr; }, 10000)) {
      ADD_FAILURE() << Where() << " " << boxTexts();
      return nullptr;
    }
    EXPECT_EQ(Problem()->GetPathName(), folder / "work" / problem);
    Step("analyse from the results node");
    tree = Tree();
    EXPECT_TRUE(WaitFor([&] { return tree->Lines().join("|").contains("Results: up to date"); }, 5000))
        << Where() << " " << tree->Lines().join(" | ").toStdString();
    QTreeWidgetItem* results = tree->FindItem(ProblemTree::NodeKind::Results);
    Click(tree->viewport(), tree->visualItemRect(results).center());
    if (!PickFromContextMenu(tree, 'A')) {
      ADD_FAILURE() << Where() << ": the context menu closed without the pick";
      return nullptr;
    }
    Frame* again = WaitForFrame<Frame>(10000);
    EXPECT_NE(again, nullptr) << Where() << " " << boxTexts();
    return again;
  }
  /// The problem's data window, opened from the tree as a user does: its data file's node, Enter.
  kv::datagui::CDataTreeView* OpenDataWindow() {
    Step("open the data window from the problem tree");
    ProblemOutlineView* tree = Tree();
    if (tree == nullptr) return nullptr;
    QTreeWidgetItem* node = tree->FindItem(ProblemTree::NodeKind::File, kDataSlot);
    if (node == nullptr) return nullptr;
    Click(tree->viewport(), tree->visualItemRect(node).center());
    Key(tree, Qt::Key_Return);
    kv::datagui::CDataTreeView* found = nullptr;
    WaitFor([&] {
      for (kv::doc::Frame* child : Main().Children())
        if (auto* view = dynamic_cast<kv::datagui::CDataTreeView*>(child->GetActiveView())) found = view;
      return found != nullptr;
    }, 5000);
    return found;
  }
  /// New Label in the data window by its key: the list's head made current, Ins, the name typed
  /// over the proposed one and Enter.
  void NewLabelInDataWindow(kv::datagui::CDataTreeView& view, int list, const QString& name) {
    Step("new label " + name.toStdString() + " in the data window (Ins)");
    QTreeWidgetItem* head = view.Head(list);
    ASSERT_NE(head, nullptr) << Where();
    view.scrollToItem(head);
    Click(view.viewport(), view.visualItemRect(head).center());
    Pump(20);
    Key(&view, Qt::Key_Insert);
    QLineEdit* edit = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (edit = view.GetEditControl()) != nullptr; }, 3000)) << Where() << ": no name is edited";
    edit->selectAll();
    for (QChar c : name) Key(edit, 0, Qt::NoModifier, QString(c));
    const QString typed = edit->text();
    Key(edit, Qt::Key_Return);
    // The name is taken when the edit ends, which the view may finish after the key's event.
    EXPECT_TRUE(WaitFor([&] { return view.FindLabelNode(name.toStdString(), list) != nullptr; }, 3000))
        << Where() << ": typed \"" << typed.toStdString() << "\"";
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

// Drawn, labelled, meshed, solved from the problem tree three times in a row with the results
// question answered as a user does (after reading it), the capacitance from the field picture,
// saved, reopened, and the program ended from File, Exit with status 0, run as the program runs
// in a process of its own: an abort anywhere on that road fails the test.
TEST_F(DesktopWorkflow, CoaxialCapacitorFromANewProblemToItsCapacitance) {
  RunToTheEndInAProcessOfItsOwn([this] { CoaxialCapacitor(); });
}

void DesktopWorkflow::CoaxialCapacitor() {
  constexpr double kMm = 1e-3;
  ASSERT_NO_FATAL_FAILURE(StartDesktop());
  boxes = std::make_unique<MessageBoxWatcher>(kReadingMs);
  NewProblem("coax", KindCode(ProblemKind::Electrostatics), 1);
  OpenModelEditor();
  kv::sketch2d::View2d* view = ModelView();
  ASSERT_NE(view, nullptr);
  TypeNodes({{1, 0}, {-1, 0}, {3, 0}, {-3, 0}, {5, 0}, {-5, 0}});
  ModelTool(cmd::kZoomExtents);
  DrawCircles({1, 3, 5});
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
  // defined; the shield's label is made in the data window with its New Label key, and each is
  // opened and filled in.
  SaveModelAndData("coax.mod", "coax.des");
  ASSERT_TRUE(fs::exists(folder / "work" / "coax.des")) << Where() << " " << boxTexts();
  {
    kv::datagui::CDataTreeView* data = OpenDataWindow();
    ASSERT_NE(data, nullptr) << Where();
    NewLabelInDataWindow(*data, 1, "Outer shield");
    SavePicture(Main(), "data-window-new-label");
    ProblemOutlineView* tree = Tree();
    ASSERT_NE(tree, nullptr) << Where();
    ASSERT_TRUE(WaitFor([&] {
      QTreeWidgetItem* item = tree->FindLabelItem("Outer shield", 1, 0);
      return item != nullptr && tree->NodeOf(item)->kind == ProblemTree::NodeKind::Label;
    }, 5000)) << Where() << ": " << tree->Lines().join(" | ").toStdString();
  }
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
  MeshAndSaveModel("coax.mod");
  SavePicture(Main(), "model-editor");
  kv::post::gui::FieldFrame* picture = SolveAndOpenPicture();
  ASSERT_NE(picture, nullptr);
  ClickWindowTab("Field");
  ASSERT_TRUE(FrameTool(*picture, kv::post::gui::FieldCommands::kZoomExtents)) << Where();
  // The new problem's depth is its default, 1 m whatever its length unit: C' is the wizard's C
  // over that depth.
  const double depth = Problem()->zLength;
  ASSERT_NEAR(depth, 1, 1e-9);
  const double perMetre = CapacitanceByTheWizard(*picture) / depth;
  const kv::examples::Example& example = kv::examples::Examples().front();
  ASSERT_EQ(example.name, "coaxial_capacitor");
  EXPECT_NEAR(perMetre * 1e12 / example.reference, 1, example.tolerance) << "C' = " << perMetre * 1e12 << " pF/m";

  // Solved twice more in a row: each time the picture of the solve before goes, and the
  // results question opens that of the new one.
  for (int again = 2; again <= 3; ++again) {
    SCOPED_TRACE("solve " + std::to_string(again));
    picture = SolveAndOpenPicture(picture);
    ASSERT_NE(picture, nullptr);
  }
  ClickWindowTab("Field");
  SavePicture(Main(), "field-picture-after-three-solves");

  // Saved, closed, opened again from the File menu's recent files: the same capacitance.
  kv::post::gui::FieldFrame* again = SaveCloseReopenAndAnalyse<kv::post::gui::FieldFrame>("coax.pbm");
  ASSERT_NE(again, nullptr);
  ClickWindowTab("Field");
  FrameTool(*again, kv::post::gui::FieldCommands::kZoomExtents);
  EXPECT_NEAR(CapacitanceByTheWizard(*again) / depth, perMetre, 1e-6 * perMetre) << Where();
}

// A three-dimensional problem, the concentric spheres, opened in the desktop and solved from
// the problem tree three times in a row (each solve in the solve window, on the worker); the
// results question answered after reading opens the 3D results window each time, and the
// program ends from File, Exit with status 0, run in a process of its own.
TEST_F(DesktopWorkflow, ThreeDimensionalSpheresSolvedThreeTimesFromTheTreeAndTheProgramEndsWell) {
  RunToTheEndInAProcessOfItsOwn([this] {
    ASSERT_NO_FATAL_FAILURE(kv::test3d::WriteSpheresModel((folder / "spheres.m3d").string(), 0.003));
    // The writer's headless application quiets the prompts and leaves them so: the desktop's
    // user sees them.
    const bool quiet = kv::base::PromptsQuiet();
    kv::test3d::WriteProblem(folder, "spheres.m3d");
    kv::base::SetPromptsQuiet(quiet);
    ASSERT_NO_FATAL_FAILURE(StartDesktop({(folder / "p.pbm").string()}));
    boxes = std::make_unique<MessageBoxWatcher>(kReadingMs);
    ASSERT_TRUE(WaitFor([&] { return Problem() != nullptr && Tree() != nullptr; }, 10000)) << boxTexts();
    ASSERT_TRUE(Problem()->Is3D());
    kv::plot3d::Frame3D* frame = nullptr;
    for (int solve = 1; solve <= 3; ++solve) {
      SCOPED_TRACE("solve " + std::to_string(solve));
      frame = SolveAndOpenPicture<kv::plot3d::Frame3D>(frame);
      ASSERT_NE(frame, nullptr);
      EXPECT_EQ(kv::plot3d::FindFrame3D(Problem()), frame) << Where();
      EXPECT_TRUE(Problem()->Has3DSolution()) << Where();
    }
    Pump(50);
    SavePicture(Main(), "spheres-after-three-solves");
  });
}

/// The round wire's internal impedance per metre, k J0(ka) / (2 pi a sigma J1(ka)) with
/// k = (1 - j) / delta, the Bessel functions by their series.
std::complex<double> WireInternalImpedance(double a, double sigma, double frequency) {
  using C = std::complex<double>;
  const auto j = [](int n, C z) {
    C term = 1, sum = 0;
    for (int k = 1; k <= n; ++k) term *= z / (2.0 * k);
    for (int m = 0; m < 80; ++m) {
      sum += term;
      term *= -(z * z / 4.0) / (static_cast<double>(m + 1) * (m + 1 + n));
    }
    return sum;
  };
  const double omega = 2 * std::numbers::pi * frequency;
  const C k = C(1, -1) * std::sqrt(omega * kv::physics::kMu0 * sigma / 2);
  return k * j(0, k * a) / (2 * std::numbers::pi * a * sigma * j(1, k * a));
}

TEST_F(DesktopWorkflow, SkinEffectWireFromANewProblemToItsResistanceAndInternalInductance) {
  namespace pg = kv::post::gui;
  constexpr double kMm = 1e-3, kRadius = 2e-3, kSigma = 5.8e7, kFrequency = 1e4;
  ASSERT_NO_FATAL_FAILURE(StartDesktop());
  boxes = std::make_unique<MessageBoxWatcher>();
  NewProblem("wire", KindCode(ProblemKind::AcMagnetics), 1, [&](CProblemPropsGeneral& general) {
    Type(Control<QLineEdit>(&general, CProblemPropsGeneral::kFrequency), "10000");
  });
  ASSERT_NEAR(Problem()->frequency, kFrequency, 1e-3);
  OpenModelEditor();
  kv::sketch2d::View2d* view = ModelView();
  ASSERT_NE(view, nullptr);
  // The copper wire of 2 mm radius in air out to 6 mm, where A = 0.
  TypeNodes({{2, 0}, {-2, 0}, {6, 0}, {-6, 0}});
  ModelTool(cmd::kZoomExtents);
  DrawCircles({2, 6});
  EXPECT_EQ(view->sketchModel().edgeCount(), 4u) << Where();
  EXPECT_EQ(view->sketchModel().faceCount(), 2u) << Where();

  Step("label the blocks and the far edge, set the node spacings");
  ModelTool(cmd::kSelectMode);
  SelectAt({{1 * kMm, 0.5 * kMm}});
  TypeIntoPane(mp::kOneBlock, mp::kLabel, "Copper");
  SelectAt({{4 * kMm, 0.2 * kMm}});
  TypeIntoPane(mp::kOneBlock, mp::kLabel, "Air");
  SelectAt({{0, 6 * kMm}, {0, -6 * kMm}});
  TypeIntoPane(mp::kEdges, mp::kLabel, "Far");
  // A sixteenth of the radius in the wire (the skin depth is a third of it).
  for (auto [r, spacing] : {std::pair{2.0, "0.125"}, {6.0, "0.333"}}) {
    SelectAt({{r * kMm, 0}, {-r * kMm, 0}});
    TypeIntoPane(0, mp::kSpacingState, "On");
    TypeIntoPane(0, mp::kSpacing, spacing);
  }
  SelectAt({{6.5 * kMm, 6.5 * kMm}});
  SaveModelAndData("wire.mod", "wire.dhe");

  // Copper: relative permeability 1, its conductivity, a total current of 1 A at phase 0.
  EditLabelInTree("Copper", 0, [&](kv::gui::PropertySheet& sheet) {
    Type(PageControl<QLineEdit>(sheet, kv::datagui::ids::kFirstValue), "1");
    Type(PageControl<QLineEdit>(sheet, kv::datagui::ids::kConductivity), "5.8e7");
    Type(PageControl<QLineEdit>(sheet, 1102), "1");
    Type(PageControl<QLineEdit>(sheet, 1105), "0");
    auto* total = PageControl<QAbstractButton>(sheet, 31305);
    ASSERT_NE(total, nullptr) << Where();
    ASSERT_TRUE(total->isEnabled()) << Where();
    Click(total);
    EXPECT_TRUE(total->isChecked()) << Where();
  });
  EditLabelInTree("Air", 0, [&](kv::gui::PropertySheet& sheet) {
    Type(PageControl<QLineEdit>(sheet, kv::datagui::ids::kFirstValue), "1");
  });
  EditLabelInTree("Far", 1, [&](kv::gui::PropertySheet& sheet) {
    Click(PageControl<QWidget>(sheet, kv::datagui::ids::kBoxFixed));
    Type(PageControl<QLineEdit>(sheet, kv::datagui::ids::kFixedValue), "0");
  });
  MeshAndSaveModel("wire.mod");
  pg::HsFieldFrame* picture = SolveAndOpenPicture<pg::HsFieldFrame>();
  ASSERT_NE(picture, nullptr);
  ClickWindowTab("AC field");
  ASSERT_TRUE(FrameTool(*picture, pg::HsCommands::kZoomExtents)) << Where();
  // The legend's button shows the legend beside the picture (it hides an open one).
  if (picture->SidePane(1) == nullptr) {
    EXPECT_TRUE(FrameTool(*picture, pg::HsCommands::kLegend)) << Where();
  }
  EXPECT_NE(picture->SidePane(1), nullptr) << Where();
  Pump(50);
  SavePicture(Main(), "ac-field-picture-and-legend");

  // R and L of the wire per metre (the new problem's depth is its default, 1 m); its internal
  // inductance is L less the air's mu0/2pi ln(6/2).
  const double depth = Problem()->zLength;
  ASSERT_NEAR(depth, 1, 1e-9);
  const auto impedance = [&](pg::HsFieldFrame& frame) -> std::pair<double, double> {
    Step("the impedance wizard: the copper conductor chosen with a click");
    Click(frame.MainView(), QPoint(5, 5));
    if (!FrameTool(frame, pg::HsCommands::kImpedanceWizard)) {
      ADD_FAILURE() << Where() << ": no impedance wizard in the tool bar";
      return {0, 0};
    }
    pg::AcValuesWnd* values = pg::AcValuesOf(frame);
    pg::AcImpedanceWizardDialog* wizard = nullptr;
    if (!WaitFor([&] { return values != nullptr && (wizard = values->Impedance()) != nullptr && wizard->isVisible(); }, 5000)) {
      ADD_FAILURE() << Where() << ": the wizard did not open";
      return {0, 0};
    }
    QTreeWidget* conductors = wizard->ConductorTree();
    if (conductors->topLevelItemCount() != 1) {
      ADD_FAILURE() << Where() << ": " << conductors->topLevelItemCount() << " conductors";
      return {0, 0};
    }
    const QRect row = conductors->visualItemRect(conductors->topLevelItem(0));
    Click(conductors->viewport(), QPoint(row.left() + 20, row.center().y()));
    Pump(30);
    const double r = wizard->resistance->text().toDouble(), l = wizard->inductance->text().toDouble();
    if (!pictureTaken_) SavePicture(*wizard, "impedance-wizard");
    pictureTaken_ = true;
    Click(wizard->finish);
    Pump(30);
    return {r / depth, l / depth};
  };
  const auto [resistance, inductance] = impedance(*picture);
  const kv::examples::Example& example = kv::examples::Examples().at(8);
  ASSERT_EQ(example.name, "skin_effect_wire");
  const std::complex<double> internal = WireInternalImpedance(kRadius, kSigma, kFrequency);
  const double dc = 1 / (kSigma * std::numbers::pi * kRadius * kRadius);
  const double internalL = inductance - kv::physics::kMu0 / (2 * std::numbers::pi) * std::log(6.0 / 2.0);
  const double omega = 2 * std::numbers::pi * kFrequency;
  EXPECT_NEAR(resistance / dc / example.reference, 1, example.tolerance) << "R' = " << resistance << " Ohm/m";
  EXPECT_NEAR(resistance / internal.real(), 1, example.tolerance) << "R' = " << resistance << " Ohm/m";
  EXPECT_NEAR(internalL / (internal.imag() / omega), 1, example.tolerance) << "internal L' = " << internalL << " H/m";

  // Saved, closed, opened again: the same R and L.
  pg::HsFieldFrame* again = SaveCloseReopenAndAnalyse<pg::HsFieldFrame>("wire.pbm");
  ASSERT_NE(again, nullptr);
  ClickWindowTab("AC field");
  const auto [r2, l2] = impedance(*again);
  EXPECT_NEAR(r2, resistance, 1e-6 * resistance) << Where();
  EXPECT_NEAR(l2, inductance, 1e-6 * inductance) << Where();
}

TEST_F(DesktopWorkflow, TransientHeatingOfASlabFromANewProblemToItsTimePlotAtAPoint) {
  namespace pg = kv::post::gui;
  constexpr double kMm = 1e-3;
  const auto shown = [](double kelvin) { return QString::number(TemperatureToDisplay(kelvin)); };
  ASSERT_NO_FATAL_FAILURE(StartDesktop());
  boxes = std::make_unique<MessageBoxWatcher>();
  // 30 s in steps of a quarter second, a layer each second, the slab at 20 degC at the start.
  NewProblem("slab", KindCode(ProblemKind::TransientHeat), 1, {}, [&](ProblemGui::CProblemPropsTiming& timing) {
    using T = ProblemGui::CProblemPropsTiming;
    Type(Control<QLineEdit>(&timing, T::kTimeLimit), "30");
    Type(Control<QLineEdit>(&timing, T::kInterval), "1");
    Type(Control<QLineEdit>(&timing, T::kStep), "0.25");
    Type(Control<QLineEdit>(&timing, T::kOutputStart), "0");
    Type(Control<QLineEdit>(&timing, T::kTemperature), shown(293.15));
  });
  OpenModelEditor();
  kv::sketch2d::View2d* view = ModelView();
  ASSERT_NE(view, nullptr);
  // A steel slab 100 mm deep and 10 mm high, its face at x = 0 raised to 100 degC at t = 0.
  TypeNodes({{0, 0}, {100, 0}, {100, 10}, {0, 10}});
  ModelTool(cmd::kZoomExtents);
  Step("draw the four sides as straight lines");
  ModelTool(cmd::kDrawMode);
  Choose(ModelBar()->angleCombo().Combo(), 0);
  Pump(10);
  ASSERT_DOUBLE_EQ(view->arcAngle(), 0.0) << Where();
  const std::vector<std::pair<double, double>> corners = {{0, 0}, {100, 0}, {100, 10}, {0, 10}};
  for (std::size_t k = 0; k < corners.size(); ++k) {
    const auto [x0, y0] = corners[k];
    const auto [x1, y1] = corners[(k + 1) % corners.size()];
    Drag(view, At((x0 + 0.05) * kMm, (y0 - 0.04) * kMm), At((x1 - 0.04) * kMm, (y1 + 0.05) * kMm));
  }
  Pump(20);
  EXPECT_EQ(view->sketchModel().edgeCount(), 4u) << Where();
  EXPECT_EQ(view->sketchModel().faceCount(), 1u) << Where();

  Step("label the slab and its hot face, set the node spacings");
  ModelTool(cmd::kSelectMode);
  SelectAt({{50 * kMm, 5 * kMm}});
  TypeIntoPane(mp::kOneBlock, mp::kLabel, "Steel");
  SelectAt({{0, 5 * kMm}});
  TypeIntoPane(mp::kOneEdge, mp::kLabel, "Hot face");
  SelectAt({{50 * kMm, 0}, {100 * kMm, 5 * kMm}, {50 * kMm, 10 * kMm}, {0, 5 * kMm}});
  TypeIntoPane(0, mp::kSpacingState, "On");
  // The row's list holds "10": a typed "1" stays 1.
  TypeIntoPane(0, mp::kSpacing, "1");
  ASSERT_TRUE(WaitFor([&] { return PaneRow(0, mp::kSpacing) != nullptr; }, 3000)) << Where();
  EXPECT_EQ(PaneRow(0, mp::kSpacing)->ValueText(), "1") << Where();
  SelectAt({{50 * kMm, 20 * kMm}});
  SaveModelAndData("slab.mod", "slab.dht");

  EditLabelInTree("Steel", 0, [&](kv::gui::PropertySheet& sheet) {
    for (auto [id, value] : {std::pair{kv::datagui::ids::kFirstValue, "50"}, {1100, "500"}, {1103, "7800"}}) {
      QLineEdit* edit = PageControl<QLineEdit>(sheet, id);
      ASSERT_NE(edit, nullptr) << Where();
      Type(edit, value);
      EXPECT_EQ(edit->text().toStdString(), value) << Where() << " " << id << " enabled " << edit->isEnabled() << " title " << sheet.windowTitle().toStdString();
    }
  });
  EditLabelInTree("Hot face", 1, [&](kv::gui::PropertySheet& sheet) {
    // The click on the box's mark (the box is wider than its text).
    auto* box = PageControl<QAbstractButton>(sheet, 1137);
    ASSERT_NE(box, nullptr) << Where();
    Click(box, QPoint(6, box->height() / 2));
    EXPECT_TRUE(box->isChecked()) << Where();
    QLineEdit* temperature = PageControl<QLineEdit>(sheet, 1110);
    Type(temperature, shown(373.15));
    EXPECT_EQ(temperature->text(), shown(373.15)) << Where();
  });
  MeshAndSaveModel("slab.mod");
  pg::FieldFrame* picture = SolveAndOpenPicture();
  ASSERT_NE(picture, nullptr);
  ClickWindowTab("Field");
  ASSERT_TRUE(FrameTool(*picture, pg::FieldCommands::kZoomExtents)) << Where();
  if (picture->Legend() == nullptr) {
    EXPECT_TRUE(FrameTool(*picture, pg::FieldCommands::kLegend)) << Where();
  }
  EXPECT_NE(picture->Legend(), nullptr) << Where();
  Pump(50);
  SavePicture(Main(), "field-picture-and-legend");

  // A click 10 mm inside the face, then Time plot: the temperature there against time, as the
  // semi-infinite solid's erfc profile has it.
  struct Curve {
    float x = 0, y = 0;
    std::vector<std::pair<float, float>> values;  // time, temperature shown
  };
  const auto timePlot = [&](pg::FieldFrame& frame, bool picture) {
    Curve curve;
    Step("a click 10 mm inside the hot face, then Time plot");
    pg::FieldView* field = frame.MainView();
    const kv::gfx::Point l = field->ModelToLogical({10.0f, 5.0f});
    Click(field->viewport(), QPoint(l.x, field->ClientSize().height() - 1 - l.y));
    Pump(20);
    if (!FrameTool(frame, pg::FieldCommands::kTimePlot)) {
      ADD_FAILURE() << Where() << ": no Time plot in the tool bar";
      return curve;
    }
    pg::TimePlotFrame* plotFrame = WaitForFrame<pg::TimePlotFrame>(10000);
    pg::TimePlotView* plot = plotFrame != nullptr ? plotFrame->View() : nullptr;
    kv::post::plots::TimePlotModel* model = plot != nullptr ? plot->Model() : nullptr;
    if (model == nullptr || model->Points().size() != 1) {
      ADD_FAILURE() << Where() << ": no time plot of one point";
      return curve;
    }
    // Insert in the legend opens the point dialog: the point chosen, 10 : 5 typed, Add moves it
    // there.
    Step("the point moved to 10 : 5 in the point dialog");
    Click(plotFrame->Legend()->viewport(), QPoint(20, 8));
    Key(plotFrame->Legend(), Qt::Key_Insert);
    pg::TimePointDialog* dialog = nullptr;
    if (!WaitFor([&] { return (dialog = plot->PointDialog()) != nullptr && dialog->isVisible(); }, 5000) ||
        dialog->Points()->count() != 2) {
      ADD_FAILURE() << Where() << ": no point dialog with the point";
      return curve;
    }
    QTreeWidget* points = dialog->Points();
    const QRect row = points->visualItemRect(points->topLevelItem(1));
    Click(points->viewport(), QPoint(row.left() + 30, row.center().y()));
    Type(dialog->XEdit(), "10");
    Type(dialog->YEdit(), "5");
    Click(dialog->AddButton());
    Pump(50);
    EXPECT_TRUE(dialog->Refusal().isEmpty()) << Where() << " " << dialog->Refusal().toStdString();
    Key(dialog, Qt::Key_Escape);
    Pump(20);
    curve.x = model->Points().front().x, curve.y = model->Points().front().y;
    for (std::size_t k = 0; k < model->CurveCount(); ++k)
      if (model->CurveLabel(k).starts_with("T"))
        for (std::size_t i = 0; i < model->Rows().size() && i < model->LayerTimes().size(); ++i)
          curve.values.emplace_back(model->LayerTimes()[i], model->Rows()[i][k]);
    if (picture) {
      // What the dialog covered is painted again before the picture is taken.
      WaitFor([] { return false; }, 300);
      SavePicture(Main(), "time-plot");
    }
    return curve;
  };
  const kv::examples::Example& example = kv::examples::Examples().at(3);
  ASSERT_EQ(example.name, "slab_heating");
  const Curve first = timePlot(*picture, true);
  EXPECT_EQ(first.x, 10) << Where();
  EXPECT_EQ(first.y, 5) << Where();
  int checked = 0;
  for (const auto& [t, value] : first.values)
    if (t == 10 || t == 20 || t == 30) {
      ++checked;
      const double expected = TemperatureToDisplay(kv::examples::SlabTemperature(first.x * kMm, t));
      EXPECT_NEAR(value / expected, 1, example.tolerance) << "t = " << t << " s";
    }
  EXPECT_EQ(checked, 3) << Where() << ": " << first.values.size() << " values";

  // Saved, closed, opened again: the same curve at the same point.
  pg::FieldFrame* again = SaveCloseReopenAndAnalyse<pg::FieldFrame>("slab.pbm");
  ASSERT_NE(again, nullptr);
  ClickWindowTab("Field");
  FrameTool(*again, pg::FieldCommands::kZoomExtents);
  const Curve second = timePlot(*again, false);
  EXPECT_EQ(second.x, first.x) << Where();
  EXPECT_EQ(second.y, first.y) << Where();
  ASSERT_EQ(second.values.size(), first.values.size()) << Where();
  for (std::size_t i = 0; i < first.values.size(); ++i) EXPECT_EQ(second.values[i], first.values[i]) << i;
}

}  // namespace
}  // namespace kv::desktop
