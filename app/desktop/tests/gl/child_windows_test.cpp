// The desktop's child windows on a real display, as users run it under a window manager: a
// window keeps its size and its state through a solve that rebuilds the results window and
// through the closing of another window, and a new window opens maximized when the others are.
// Circuits are reached from the File menu and open in the circuit editor, whose element sheet
// names its tab.

#include <QFileDialog>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QTabBar>

#include "app/desktop/document_views.h"
#include "app/desktop/tests/gl/workflow_driver.h"
#include "circuit/document/circuit_doc.h"
#include "circuit/gui/circuit_frame.h"
#include "circuit/gui/circuit_view.h"
#include "examples/generator/examples.h"
#include "platform/gui/property_sheet.h"
#include "platform/gui/qt_text.h"
#include "post/gui/field/field_frame.h"
#include "problem/document/problem_doc.h"
#include "ui/gui/panes/status_dock.h"

namespace kv::desktop {
namespace {

using namespace testing;
using kv::circuit_gui::CCircuitFrame;
using kv::post::gui::FieldFrame;

class DesktopChildWindows : public WorkflowTest {
protected:
  ProblemOutlineView* Tree() {
    for (kv::ui::CDockablePaneWithFrame* pane : kv::ui::GetPaneRegistry().Panes())
      if (auto* frame = pane->GetDockableFrame())
        if (auto* view = dynamic_cast<ProblemOutlineView*>(frame->GetActiveView())) return view;
    return nullptr;
  }
  template <class Frame> Frame* Child() {
    for (kv::gui::ChildFrameWindow* child : Main().Children())
      if (auto* f = dynamic_cast<Frame*>(child)) return f;
    return nullptr;
  }
  // The window in front of the area, also while another client of the display has the activation.
  QMdiSubWindow* Active() { return Main().MdiArea().currentSubWindow(); }
  /// The coaxial capacitor's problem and its model window.
  CModelFrame2d* OpenCoax() {
    std::vector<kv::examples::WrittenExample> coax;
    EXPECT_EQ(kv::examples::WriteExamples(folder / "examples", &coax, "coaxial_capacitor"), "");
    problem = dynamic_cast<CProblemDoc*>(app->OpenDocumentFile(coax.at(0).problem));
    EXPECT_NE(problem, nullptr);
    EXPECT_NE(app->OpenDocumentFile(coax.at(0).model), nullptr);
    Settle();
    return Child<CModelFrame2d>();
  }
  /// Solve from the problem tree's menu, Yes to the results: the field window once it is there.
  FieldFrame* Solve() {
    Step("solve from the problem tree's menu");
    ProblemOutlineView* tree = Tree();
    if (tree == nullptr) return nullptr;
    Click(tree->viewport(), tree->visualItemRect(tree->topLevelItem(0)).center());
    Pump(20);
    if (!PickFromContextMenu(tree, 'S')) return nullptr;
    Pump(50);
    if (!WaitFor([&] { return !problem->IsSolving(); }, 120000)) return nullptr;
    FieldFrame* field = nullptr;
    WaitFor([&] { return (field = Child<FieldFrame>()) != nullptr && !field->IsClosing(); }, 20000);
    // The window manager gives the activation back to the main window after the last box;
    // when it leaves it nowhere, the user's click on the main window does (the activation a
    // click gives, as the driver's clicks give it).
    WaitFor([&] { return Main().isActiveWindow(); }, 2000);
    WaitFor([&] {
      if (Main().isActiveWindow()) return Active() != nullptr;
      QApplication::setActiveWindow(&Main());
      return false;
    }, 6000);
    Settle();
    return field;
  }
  /// Clicks the document tab of a window.
  void ClickTab(kv::gui::ChildFrameWindow& child) {
    QTabBar& tabs = Main().Tabs();
    for (int k = 0; k < tabs.count(); ++k)
      if (tabs.tabText(k) == child.windowTitle()) Click(&tabs, tabs.tabRect(k).center());
    Settle();
  }
  /// A double click on the title bar of a window that is not maximized maximizes it.
  static void DoubleClickTitle(QMdiSubWindow& sub) {
    DoubleClick(&sub, QPoint(sub.width() / 2, sub.widget()->geometry().top() / 2));
    Settle();
  }

  std::vector<kv::examples::WrittenExample> written;
  CProblemDoc* problem = nullptr;
};

/// Answers the next file dialog with a typed name, as a user types it and presses Enter.
void TypeIntoFileDialog(const std::filesystem::path& path, QStringList* filters) {
  WhenModal<QFileDialog>([path, filters](QFileDialog& dialog) {
    if (filters != nullptr) *filters = dialog.nameFilters();
    auto* name = dialog.findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    Type(name, kv::gui::ToQString(path.string()));
    Key(name, Qt::Key_Return);
  });
}

TEST_F(DesktopChildWindows, ASolveAgainKeepsTheWindowsSizesAndTheirMaximizedState) {
  ASSERT_NO_FATAL_FAILURE(StartDesktop({}, {1100, 800}));
  boxes = std::make_unique<MessageBoxWatcher>();
  Main().SetChildrenMaximized(false);  // "MDIMaximized" 0: windows open normal
  CModelFrame2d* model = OpenCoax();
  ASSERT_NE(model, nullptr);
  QMdiSubWindow* modelPlace = model->SubWindow();
  ASSERT_FALSE(modelPlace->isMaximized());
  const QSize area = Main().MdiArea().viewport()->size();
  // A new window opens at a size of its own, not at the few pixels its contents ask for.
  EXPECT_GE(modelPlace->width(), area.width() / 2);
  EXPECT_GE(modelPlace->height(), area.height() / 2);
  const QRect placed(30, 20, 520, 400);
  modelPlace->setGeometry(placed);  // where the user dragged it
  Settle();

  Step("solve with windows in their normal state");
  FieldFrame* field = Solve();
  ASSERT_NE(field, nullptr) << Where() << " " << boxTexts();
  EXPECT_FALSE(field->SubWindow()->isMaximized());
  EXPECT_EQ(Active(), field->SubWindow()) << "the results window comes to the front";
  EXPECT_GE(field->SubWindow()->width(), area.width() / 2);
  field->SubWindow()->setGeometry(200, 60, 600, 450);
  Settle();
  field = Solve();
  ASSERT_NE(field, nullptr) << Where() << " " << boxTexts();
  EXPECT_EQ(modelPlace->geometry(), placed);
  EXPECT_FALSE(modelPlace->isMaximized());
  EXPECT_FALSE(field->SubWindow()->isMaximized());
  EXPECT_GE(field->SubWindow()->width(), area.width() / 2);

  Step("maximize the model window by its title bar, solve twice");
  ClickTab(*model);
  ASSERT_EQ(Active(), modelPlace);
  DoubleClickTitle(*modelPlace);
  ASSERT_TRUE(modelPlace->isMaximized());
  for (int round = 0; round < 2; ++round) {
    field = Solve();
    ASSERT_NE(field, nullptr) << Where() << " " << boxTexts();
    EXPECT_EQ(Active(), field->SubWindow()) << "round " << round << " main active " << Main().isActiveWindow() << " app active "
        << (QApplication::activeWindow() ? QApplication::activeWindow()->metaObject()->className() : "none") << " focus "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none")
        << " field visible " << field->SubWindow()->isVisible() << " subs " << Main().MdiArea().subWindowList().size();
    EXPECT_TRUE(field->SubWindow()->isMaximized()) << "round " << round;
    EXPECT_EQ(field->SubWindow()->size(), Main().MdiArea().viewport()->size()) << "round " << round;
  }
  SavePicture(Main(), "solved-again-maximized");
  ClickTab(*model);
  EXPECT_EQ(Active(), modelPlace);
  EXPECT_TRUE(modelPlace->isMaximized());
  // Restored, the model window is where the user had put it.
  modelPlace->showNormal();
  Settle();
  EXPECT_EQ(modelPlace->geometry(), placed);
}

TEST_F(DesktopChildWindows, ANewCircuitOpensMaximizedBesideAMaximizedModelAndClosingItLeavesTheOthersAsTheyWere) {
  ASSERT_EQ(kv::examples::WriteExamples(folder / "examples", &written, "rl_coil"), "");
  const std::filesystem::path coil = folder / "examples" / "rl_coil.kcr";
  ASSERT_NO_FATAL_FAILURE(StartDesktop({}, {1100, 800}));
  Main().SetChildrenMaximized(false);
  CModelFrame2d* model = OpenCoax();
  ASSERT_NE(model, nullptr);
  QMdiSubWindow* modelPlace = model->SubWindow();
  const QRect placed(40, 30, 500, 380);
  modelPlace->setGeometry(placed);
  Settle();

  // Normal windows: File, Open of the model window opens the circuit beside the model;
  // closing it (File, Close) leaves the model where it was.
  TypeIntoFileDialog(coil, nullptr);
  ASSERT_TRUE(RunMenuCommand(57601));
  ASSERT_TRUE(WaitFor([&] { return Child<CCircuitFrame>() != nullptr; }));
  CCircuitFrame* circuit = Child<CCircuitFrame>();
  ASSERT_TRUE(WaitFor([&] { return Active() == circuit->SubWindow(); }));
  EXPECT_FALSE(circuit->SubWindow()->isMaximized());
  ASSERT_TRUE(RunMenuCommand(57602));
  ASSERT_TRUE(WaitFor([&] { return Child<CCircuitFrame>() == nullptr && Active() == modelPlace; }));
  EXPECT_EQ(modelPlace->geometry(), placed);
  EXPECT_FALSE(modelPlace->isMaximized());

  // A maximized model: a new circuit (the model window's File, New Document, Circuit) opens
  // maximized; closing it leaves the model active and maximized, and its size as it was.
  DoubleClickTitle(*modelPlace);
  ASSERT_TRUE(modelPlace->isMaximized());
  ASSERT_TRUE(RunMenuCommand(40032));
  ASSERT_TRUE(WaitFor([&] { return Child<CCircuitFrame>() != nullptr; }));
  circuit = Child<CCircuitFrame>();
  ASSERT_TRUE(WaitFor([&] { return Active() == circuit->SubWindow(); }));
  EXPECT_TRUE(circuit->SubWindow()->isMaximized());
  SavePicture(Main(), "circuit-maximized");
  ASSERT_TRUE(RunMenuCommand(57602));
  ASSERT_TRUE(WaitFor([&] { return Child<CCircuitFrame>() == nullptr && Active() == modelPlace; }));
  EXPECT_TRUE(modelPlace->isMaximized());
  EXPECT_EQ(modelPlace->size(), Main().MdiArea().viewport()->size());
  SavePicture(Main(), "circuit-closed");
  modelPlace->showNormal();
  Pump(50);
  EXPECT_EQ(modelPlace->geometry(), placed);
}

TEST_F(DesktopChildWindows, CircuitsOpenFromTheFileMenuInTheCircuitEditor) {
  ASSERT_EQ(kv::examples::WriteExamples(folder / "examples", &written, "rl_coil"), "");
  ASSERT_NO_FATAL_FAILURE(StartDesktop({}, {1100, 800}));
  boxes = std::make_unique<MessageBoxWatcher>();
  const std::filesystem::path coil = folder / "examples" / "rl_coil.kcr";
  ASSERT_TRUE(std::filesystem::exists(coil));

  // File, Open Document, Circuit: the dialog offers circuit files; the coil's circuit opens.
  QStringList filters;
  TypeIntoFileDialog(coil, &filters);
  ASSERT_TRUE(RunMenuCommand(40132));
  ASSERT_TRUE(WaitFor([&] { return Child<CCircuitFrame>() != nullptr; })) << boxTexts();
  ASSERT_FALSE(filters.isEmpty());
  EXPECT_TRUE(filters.front().contains("*.kcr")) << filters.join(" ; ").toStdString();
  CCircuitFrame* frame = Child<CCircuitFrame>();
  ASSERT_NE(frame, nullptr) << boxTexts();
  auto* doc = dynamic_cast<CCircuitDoc*>(frame->GetActiveDocument());
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->GetElementCount(), 8);
  ASSERT_TRUE(RunMenuCommand(57602));
  ASSERT_TRUE(WaitFor([&] { return Child<CCircuitFrame>() == nullptr; }));

  // File, Open lists every kind, the problem first and circuits among them; a circuit chosen
  // there opens in the circuit editor, and no question about a problem comes.
  TypeIntoFileDialog(coil, &filters);
  ASSERT_TRUE(RunMenuCommand(57601));
  ASSERT_TRUE(WaitFor([&] { return Child<CCircuitFrame>() != nullptr; })) << boxTexts();
  ASSERT_GE(filters.size(), 3);
  EXPECT_TRUE(filters.front().contains("*.pbm")) << filters.join(" ; ").toStdString();
  EXPECT_TRUE(filters.filter("*.kcr").size() == 1) << filters.join(" ; ").toStdString();
  EXPECT_TRUE(boxes->Texts().isEmpty()) << boxTexts();
  ASSERT_TRUE(RunMenuCommand(57602));
  ASSERT_TRUE(WaitFor([&] { return Child<CCircuitFrame>() == nullptr; }));

  // A circuit file that is not there, opened as the problem's circuit, is offered as a new
  // circuit, in words about a circuit.
  const std::filesystem::path missing = folder / "examples" / "my_rl.kcr";
  kv::doc::DocTemplate* circuits = app->GetTemplateForFileKind(kv::shell::kFileKindCircuit);
  ASSERT_NE(circuits, nullptr);
  ASSERT_NE(circuits->OpenDocumentFile(missing, false, true), nullptr) << boxTexts();
  Pump(50);
  ASSERT_EQ(boxes->Texts().size(), 1);
  EXPECT_EQ(boxes->Texts()[0].toStdString(), "The circuit file " + missing.string() + " does not exist. Create a new circuit?");
  ASSERT_NE(Child<CCircuitFrame>(), nullptr);
}

TEST_F(DesktopChildWindows, TheElementSheetNamesItsTabByTheElementsKind) {
  ASSERT_EQ(kv::examples::WriteExamples(folder / "examples", &written, "rl_coil"), "");
  ASSERT_NO_FATAL_FAILURE(StartDesktop({(folder / "examples" / "rl_coil.kcr").string()}, {1100, 800}));
  CCircuitFrame* frame = Child<CCircuitFrame>();
  ASSERT_NE(frame, nullptr);
  auto* view = dynamic_cast<kv::circuit_gui::CCircuitView*>(frame->GetActiveView());
  ASSERT_NE(view, nullptr);
  CCircuitDoc* doc = view->GetCircuitDocument();
  Pump(100);
  struct Case {
    std::int32_t type;
    const char* tab;
  };
  for (const Case& c : {Case{CircuitType::kResistor, "Resistor"}, Case{CircuitType::kBlock, "Field block"}}) {
    CCircDevice* device = nullptr;
    for (const auto& e : doc->Elements())
      if (auto* d = dynamic_cast<CCircDevice*>(e.get()); d != nullptr && d->type == c.type && device == nullptr) device = d;
    ASSERT_NE(device, nullptr) << c.tab;
    QStringList tabs;
    WhenModal<kv::gui::PropertySheet>([&](kv::gui::PropertySheet& sheet) {
      if (auto* bar = sheet.findChild<QTabBar*>())
        for (int k = 0; k < bar->count(); ++k) tabs << bar->tabText(k);
      sheet.grab().save(OutputFolder() + "/element-sheet-" + QString::number(c.type) + ".png");
      Key(&sheet, Qt::Key_Escape);
    });
    const CircPoint middle = device->Centre();
    DoubleClick(view->viewport(), view->CircuitToDevice(static_cast<float>(middle.x), static_cast<float>(middle.y)));
    WaitFor([&] { return !tabs.isEmpty(); }, 5000);
    EXPECT_EQ(tabs, QStringList{c.tab});
  }
}

}  // namespace
}  // namespace kv::desktop
