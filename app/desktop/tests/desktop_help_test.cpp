// Help in the real main frame on the offscreen platform: F1 in a frame, a dialog and a page
// shows the topic bound to it, the help pane and the welcome page at start as their settings
// say, and a topic in the built help file for every dialog and page of the desktop.

#include <QCheckBox>
#include <QLabel>
#include <map>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTextBrowser>

#include "app/desktop/about_box.h"
#include "app/desktop/app_commands.h"
#include "app/desktop/options.h"
#include "app/desktop/tests/desktop_fixture.h"
#include "common/program_settings.h"
#include "data/gui/curve_editor.h"
#include "data/gui/label_page_ids.h"
#include "post/gui/field/field_templates.h"
#include "platform/doc/doc_template.h"
#include "platform/gui/label_mnemonics.h"
#include "platform/doc/document.h"
#include "problem/document/problem_doc.h"
#include "problem/gui/problem_sheet.h"
#include "ui/gui/panes/properties_pane.h"
#include "ui/gui/panes/status_dock.h"
#include "examples/generator/examples.h"
#include "shell/gui/help_pane.h"
#include "shell/gui/welcome_dialog.h"
#include "shell/help/help_ids.h"
#include "platform/base/res/resource_module.h"
#include "shell/language.h"

namespace kv::desktop {
namespace {

using testing::DesktopTest;
using testing::Pump;

void PressF1(QWidget* target) {
  ASSERT_NE(target, nullptr);
  QKeyEvent press(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_F1, Qt::NoModifier);
  QApplication::sendEvent(target, &release);
}

/// The page (with its anchor) the help pane shows; empty without a pane.
std::string HelpPage(CMainFrame& main) {
  kv::shellgui::CEmbeddedHelpFrame* pane = main.Help().Pane();
  if (pane == nullptr || pane->Control() == nullptr) return {};
  const QUrl url = pane->Control()->Browser()->source();
  return pane->Control()->CurrentPage() + (url.hasFragment() ? "#" + url.fragment().toStdString() : "");
}

/// Runs f once a top-level window of type W shows (a modal dialog's loop), then closes it
/// with Esc; looks again every 20 ms for two seconds.
template <class W>
void WhenShown(std::function<void(W&)> f, bool* ran, int tries = 100) {
  QTimer::singleShot(20, [f, ran, tries] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = dynamic_cast<W*>(w); d != nullptr && d->isVisible() && d->isModal()) {
        f(*d);
        *ran = true;
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QWidget* focus = QApplication::focusWidget();
        QApplication::sendEvent(focus != nullptr && d->isAncestorOf(focus) ? focus : d, &esc);
        return;
      }
    if (tries > 0) WhenShown<W>(f, ran, tries - 1);
  });
}

class DesktopHelpTest : public DesktopTest {
protected:
  void OpenCoax() {
    std::vector<kv::examples::WrittenExample> written;
    ASSERT_EQ(kv::examples::WriteExamples(folder / "examples", &written, "coaxial_capacitor"), "");
    app->Settings().openLastProblem = false;
    ASSERT_EQ(Start({written[0].problem.string()}), StartResult::Running);
    Main().resize(1000, 700);
    Main().show();
    Pump();
  }
};

TEST_F(DesktopHelpTest, F1InAFrameADialogAndAPageShowsItsTopic) {
  OpenCoax();
  CMainFrame& main = Main();
  EXPECT_EQ(main.CurrentHelpId(), 0x20000u + 129) << "the problem's frame published its id";
  EXPECT_EQ(main.Help().Pane(), nullptr);
  PressF1(&main);
  ASSERT_TRUE(main.Help().IsPaneShown()) << "F1 opens the help pane";
  EXPECT_EQ(main.dockWidgetArea(main.Help().Pane()), Qt::RightDockWidgetArea);
  EXPECT_EQ(HelpPage(main), "windows.htm#problem");

  // A dialog: the context is its own while it runs and the frame's again when it closes; the
  // pane keeps the page being read until F1 asks for the dialog's.
  bool ran = false;
  WhenShown<CAboutDlg>(
      [&](CAboutDlg& about) {
        EXPECT_EQ(main.CurrentHelpId(), 0x20000u + kAboutTemplate);
        EXPECT_EQ(HelpPage(main), "windows.htm#problem") << "the page being read stays";
        main.Help().Pane()->Control()->OnToolBarCommand(kv::shellgui::kHelpHome);
        PressF1(&about);
        EXPECT_EQ(HelpPage(main), "windows.htm#about") << "F1 in the dialog";
      },
      &ran);
  kv::doc::SendCommand(main, kCommandAbout);
  EXPECT_TRUE(ran);
  EXPECT_EQ(main.CurrentHelpId(), 0x20000u + 129);
  EXPECT_EQ(HelpPage(main), "windows.htm#about") << "closing the dialog leaves the page";

  // A page of the Options sheet.
  ran = false;
  WhenShown<QDialog>(
      [&](QDialog& sheet) {
        EXPECT_EQ(kv::shell::TopicIdOf(static_cast<std::uint32_t>(main.CurrentHelpId())), 0x70000u + 6015)
            << "the folder page";
        main.Help().Pane()->Control()->OnToolBarCommand(kv::shellgui::kHelpHome);
        EXPECT_EQ(HelpPage(main), "index.htm");
        PressF1(&sheet);
        EXPECT_EQ(HelpPage(main), "windows.htm#options");
      },
      &ran);
  kv::doc::SendCommand(main, kCommandOptions);
  EXPECT_TRUE(ran);
  EXPECT_EQ(main.CurrentHelpId(), 0x20000u + 129);

  // The new-problem wizard and the problem's property sheet: their pages' ids while they run
  // (F1 shows their pages), the frame's again when they close.
  ran = false;
  WhenShown<QDialog>(
      [&](QDialog& wizard) {
        EXPECT_EQ(main.CurrentHelpId(), 0x20000u + ProblemGui::kNamePage);
        // No '&' shows as text: every label with a mnemonic leads to a control.
        for (QLabel* label : wizard.findChildren<QLabel*>()) {
          if (label->isVisible() && kv::gui::HasMnemonic(label->text())) {
            EXPECT_NE(label->buddy(), nullptr) << label->text().toStdString();
          }
        }
        PressF1(&wizard);
        EXPECT_EQ(HelpPage(main), "windows.htm#new-problem");
      },
      &ran);
  kv::doc::SendCommand(main, 57600);
  EXPECT_TRUE(ran);
  EXPECT_EQ(main.CurrentHelpId(), 0x20000u + 129);
  ASSERT_FALSE(app->GetProblemDocuments().empty());
  ran = false;
  WhenShown<QDialog>(
      [&](QDialog& sheet) {
        EXPECT_EQ(main.CurrentHelpId(), 0x20000u + ProblemGui::kGeneralPage);
        for (QLabel* label : sheet.findChildren<QLabel*>()) {
          if (label->isVisible() && kv::gui::HasMnemonic(label->text())) {
            EXPECT_NE(label->buddy(), nullptr) << label->text().toStdString();
          }
        }
        // An electrostatic problem has no circuit: no row of it, its browse button neither.
        for (QWidget* w : sheet.findChildren<QWidget*>()) {
          const int id = w->property("kvId").toInt();
          if (id == ProblemGui::CProblemPropsGeneral::kBrowseCircuit || id == ProblemGui::CProblemPropsGeneral::kCircuit) {
            EXPECT_FALSE(w->isVisible()) << id;
          }
        }
        PressF1(&sheet);
        EXPECT_EQ(HelpPage(main), "windows.htm#problem-sheet");
      },
      &ran);
  kv::doc::SendCommand(*app->GetProblemDocuments().front(), ProblemCommands::kProperties);
  EXPECT_TRUE(ran);
  EXPECT_EQ(main.CurrentHelpId(), 0x20000u + 129);
  EXPECT_EQ(HelpPage(main), "windows.htm#problem-sheet");
  PressF1(&main);
  EXPECT_EQ(HelpPage(main), "windows.htm#problem");

  // Help Pane hides it and stores that; F1 brings it back.
  kv::doc::SendCommand(main, kv::shellgui::kCommandHelpPane);
  EXPECT_EQ(main.Help().Pane(), nullptr);
  EXPECT_FALSE(kv::shellgui::ReadHelpPaneVisible());
  PressF1(&main);
  EXPECT_EQ(HelpPage(main), "windows.htm#problem");
}

// F1 shows the page of the window that holds the focus: the field picture, the model and data
// windows, the problem's tree and the Properties pane; moving the focus between them leaves the
// page being read as it is.
TEST_F(DesktopHelpTest, F1ShowsThePageOfTheFocusedWindowAndFocusLeavesThePage) {
  std::vector<kv::examples::WrittenExample> written;
  ASSERT_EQ(kv::examples::WriteExamples(folder / "examples", &written, "coaxial_capacitor"), "");
  const std::filesystem::path results = testing::SolveInBatch(written[0].problem);
  ASSERT_FALSE(results.empty()) << "solved in batch";
  app->Settings().openLastProblem = false;
  testing::MessageBoxWatcher boxes;
  ASSERT_EQ(Start({results.string()}), StartResult::Running);
  CMainFrame& main = Main();
  main.resize(1000, 700);
  main.show();
  QApplication::setActiveWindow(&main);
  Pump();
  app->OpenDocumentFile(written[0].model);
  app->OpenDocumentFile(written[0].data);
  Pump();
  // The frames by their templates, each with the page F1 must show.
  const std::map<unsigned, std::string> pages = {{kv::post::gui::kFieldTemplateId, "windows.htm#picture"},
                                                 {130, "windows.htm#model"},
                                                 {131, "analysis/electrostatics.htm"}};
  std::map<unsigned, QWidget*> views;
  for (kv::gui::ChildFrameWindow* child : main.Children())
    if (auto* view = dynamic_cast<QWidget*>(child->GetActiveView())) {
      // The frame's template, else (a frame made by its own code) its document's.
      unsigned id = child->property("kvHelpId").toUInt();
      if (id == 0 && child->GetActiveView()->GetDocument() != nullptr && child->GetActiveView()->GetDocument()->GetDocTemplate())
        id = child->GetActiveView()->GetDocument()->GetDocTemplate()->GetResourceId();
      views[id] = view;
    }
  for (const auto& [id, page] : pages) {
    ASSERT_TRUE(views.count(id)) << "no window of template " << id;
    views[id]->setFocus();
    Pump(10);
    PressF1(views[id]);
    EXPECT_EQ(HelpPage(main), page) << "F1 in the window of template " << id;
  }
  // The problem's tree in its pane.
  QWidget* tree = nullptr;
  for (kv::ui::CDockablePaneWithFrame* pane : kv::ui::GetPaneRegistry().Panes())
    if (kv::ui::CDockableFrame* frame = pane->GetDockableFrame(); frame != nullptr && frame->HelpId() == 129)
      tree = dynamic_cast<QWidget*>(frame->GetActiveView());
  ASSERT_NE(tree, nullptr);
  tree->setFocus();
  Pump(10);
  PressF1(tree);
  EXPECT_EQ(HelpPage(main), "windows.htm#problem");
  // The Properties pane: the page of what it shows.
  kv::ui::CKVPropertyGridCtrl& grid = main.PropertiesPane()->Grid();
  grid.setFocus();
  Pump(10);
  PressF1(&grid);
  const std::map<unsigned, std::string> panePages = {{0x20000u + 1400, "windows.htm#properties"},
                                                     {0x20000u + 1401, "windows.htm#problem"},
                                                     {0x20000u + 1402, "windows.htm#properties"},
                                                     {0x20000u + 1403, "windows.htm#properties"}};
  ASSERT_TRUE(panePages.count(main.PropertiesPane()->ContextHelpTopic())) << main.PropertiesPane()->ContextHelpTopic();
  EXPECT_EQ(HelpPage(main), panePages.at(main.PropertiesPane()->ContextHelpTopic()));
  kv::shellgui::CHHCtrl* control = main.Help().Pane()->Control();

  // Reading a page: the focus moving from window to window leaves it.
  control->OnToolBarCommand(kv::shellgui::kHelpHome);
  ASSERT_EQ(HelpPage(main), "index.htm");
  for (const auto& [id, page] : pages) {
    views[id]->setFocus();
    Pump(10);
    EXPECT_EQ(HelpPage(main), "index.htm") << "the focus in the window of template " << id;
  }
  tree->setFocus();
  grid.setFocus();
  Pump(10);
  EXPECT_EQ(HelpPage(main), "index.htm");
  EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join("\n|").toStdString();
}

// The circuit results windows of both postprocessors: F1 shows the window's page; F1 on a
// highlighted item of an open menu shows that command's page and closes the menu; an item
// without a page of its own shows the window's.
TEST_F(DesktopHelpTest, F1OnAHighlightedMenuItemOfTheCircuitResultsShowsThatCommandsTopic) {
  std::vector<std::filesystem::path> results;
  for (const char* name : {"rl_coil", "circuit_wire"}) {
    std::vector<kv::examples::WrittenExample> written;
    ASSERT_EQ(kv::examples::WriteExamples(folder / name, &written, name), "");
    results.push_back(testing::SolveInBatch(written[0].problem));
    ASSERT_FALSE(results.back().empty()) << name << " solved in batch";
  }
  app->Settings().openLastProblem = false;
  ASSERT_EQ(Start({results[0].string()}), StartResult::Running);
  CMainFrame& main = Main();
  main.resize(1100, 760);
  main.show();
  QApplication::setActiveWindow(&main);
  Pump();
  ASSERT_NE(app->OpenDocumentFile(results[1]), nullptr);
  Pump();
  std::vector<kv::gui::ChildFrameWindow*> fields = main.Children();
  ASSERT_EQ(fields.size(), 2u);
  for (kv::gui::ChildFrameWindow* field : fields) {
    SCOPED_TRACE(field->windowTitle().toStdString());
    // The field picture's Circuit command opens the circuit results window.
    main.ActivateChild(field->SubWindow());
    Pump();
    ASSERT_TRUE(kv::doc::SendCommand(*field, 32905));
    Pump();
    kv::gui::ChildFrameWindow* circuit = main.ActiveChild();
    ASSERT_NE(circuit, field);
    auto* schematic = dynamic_cast<QWidget*>(circuit->GetActiveView());
    ASSERT_NE(schematic, nullptr);
    schematic->setFocus();
    Pump(10);
    PressF1(schematic);
    EXPECT_EQ(HelpPage(main), "circuits.htm#results") << "F1 in the window";

    // View opened from the menu bar with a click; Down highlights its items in turn.
    QMenuBar* bar = main.menuBar();
    QAction* view = nullptr;
    for (QAction* a : bar->actions())
      if (a->text() == QStringLiteral("&View")) view = a;
    ASSERT_NE(view, nullptr);
    auto highlight = [&](kv::doc::CommandId id) -> QMenu* {
      const QPoint at = bar->actionGeometry(view).center();
      QMouseEvent press(QEvent::MouseButtonPress, at, bar->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(bar, &press);
      QMouseEvent release(QEvent::MouseButtonRelease, at, bar->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(bar, &release);
      Pump(10);
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (menu == nullptr) return nullptr;
      for (int k = 0; k < 12 && kv::gui::CommandOf(menu->activeAction()) != id; ++k) {
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QApplication::sendEvent(menu, &down);
      }
      return kv::gui::CommandOf(menu->activeAction()) == id ? menu : nullptr;
    };
    QMenu* menu = highlight(32835);  // Zoom In
    ASSERT_NE(menu, nullptr) << "View opened and Zoom In highlighted";
    PressF1(menu);
    Pump(10);
    EXPECT_EQ(HelpPage(main), "circuits.htm#results-zoom") << "F1 on Zoom In";
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "the menu closed";
    // Back to the window's page, then an item with no page of its own.
    PressF1(schematic);
    ASSERT_EQ(HelpPage(main), "circuits.htm#results");
    menu = highlight(35617);  // Redraw
    ASSERT_NE(menu, nullptr) << "Redraw highlighted";
    main.Help().Pane()->Control()->OnToolBarCommand(kv::shellgui::kHelpHome);
    ASSERT_EQ(HelpPage(main), "index.htm");
    PressF1(menu);
    Pump(10);
    EXPECT_EQ(HelpPage(main), "circuits.htm#results") << "F1 on an item without a page";
    while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  }
}

TEST_F(DesktopHelpTest, TheWelcomePageAndTheHelpPaneAtStart) {
  app->Settings().openLastProblem = false;
  session = std::make_unique<DesktopSession>(*app, [&] {
    DesktopOptions o = Options();
    o.startPages = true;
    return o;
  }());
  info.showSplash = false;
  bool ran = false;
  WhenShown<kv::shellgui::CWelcomeDialog>(
      [&](kv::shellgui::CWelcomeDialog& welcome) {
        EXPECT_TRUE(welcome.Browser()->toPlainText().contains("Getting started"));
        EXPECT_TRUE(Main().Help().IsPaneShown()) << "the pane is shown by default";
        welcome.ShowAgainBox()->click();
      },
      &ran);
  ASSERT_EQ(session->Start(info), StartResult::Running);
  for (int k = 0; k < 50 && !ran; ++k) Pump(20);
  EXPECT_TRUE(ran) << "the welcome page shows at the first start";
  EXPECT_EQ(kv::common::ProfileSection().GetInt("ShowWelcomeScreen", 7), 0u);
  EXPECT_EQ(HelpPage(Main()), "index.htm");
  session.reset();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  // The next start: no welcome page; the pane stays closed once the user closed it.
  kv::shellgui::WriteHelpPaneVisible(false);
  session = std::make_unique<DesktopSession>(*app, [&] {
    DesktopOptions o = Options();
    o.startPages = true;
    return o;
  }());
  ran = false;
  WhenShown<kv::shellgui::CWelcomeDialog>([](kv::shellgui::CWelcomeDialog&) {}, &ran);
  ASSERT_EQ(session->Start(info), StartResult::Running);
  Pump(100);
  EXPECT_FALSE(ran);
  EXPECT_EQ(Main().Help().Pane(), nullptr);
}

TEST_F(DesktopHelpTest, EveryDialogAndPageOfTheDesktopHasATopicInTheHelpFile) {
  const kv::shell::HelpFileChoice choice =
      kv::shell::FindHelpFile(kv::shell::ProgramFolder(), kv::base::LoadResString(57344), "KelvaneFennic");
  ASSERT_FALSE(choice.path.empty()) << "the build puts the help file beside the programs";
  kv::shell::HelpStorage storage;
  ASSERT_EQ(storage.Open(choice.path), kv::shell::kHelpOk) << storage.Error();
  std::vector<kv::shell::TopicEntry> map;
  ASSERT_EQ(kv::shell::LoadTopicMap(storage, map), kv::shell::kHelpOk);
  std::vector<unsigned> ids = {static_cast<unsigned>(kAboutTemplate), static_cast<unsigned>(CBatchSolve::kTemplate)};
  // The frames: problem, model, the first data kind, field picture, circuit.
  for (unsigned frame : {129u, 130u, 131u, kv::post::gui::kFieldTemplateId, 145u}) ids.push_back(frame);
  // The problem's wizard and sheet pages, its summary in the Properties pane and the pane itself.
  for (int page : {ProblemGui::kNamePage, ProblemGui::kGeneralPage, ProblemGui::kGeneralWizardPage, ProblemGui::kLinkPage,
                   ProblemGui::kTimingPage, ProblemGui::kTimingWizardPage})
    ids.push_back(static_cast<unsigned>(page));
  ids.insert(ids.end(), {1400u, 1401u, 1402u, 1403u});
  // Every document template makes windows that F1 asks for.
  for (kv::doc::DocTemplate* t : app->GetDocManager().Templates()) ids.push_back(t->GetResourceId());
  // The label editors' pages of every kind and the curve editor.
  namespace L = kv::datagui::ids;
  for (int page : {L::kAreaES, L::kBodyES, L::kEdgeES, L::kVertexES, L::kEdgeCF, L::kVertexCF, L::kEdgeTV, L::kVertexTV,
                   L::kAreaMS, L::kEdgeMS, L::kVertexMS, kv::datagui::IDD_CURVE_EDITOR})
    ids.push_back(static_cast<unsigned>(page));
  for (unsigned page : {1018u, 1337u, 1025u, 1026u,           // heat transfer
                        1008u, 1009u, 1010u, 1030u, 1031u,    // stress analysis
                        1017u,                                // current flow block
                        1020u, 1356u, 1032u, 1033u,           // AC magnetics
                        1269u, 1268u, 1267u,                  // AC conduction
                        1283u})                               // transient electric block
    ids.push_back(page);
  // The circuit editor's pages and its Properties pane view.
  ids.insert(ids.end(), {1130u, 1270u, 1272u, 1405u});
  OptionsSheet options(app->GetSettings());
  for (int k = 0; k < options.PageCount(); ++k) ids.push_back(options.Page(k).HelpId());
  for (unsigned id : ids) {
    std::string path;
    EXPECT_EQ(kv::shell::FindTopicPath(storage, map, kv::shell::TopicIdOf(kv::shell::kResourceHelpBase + id), path),
              kv::shell::kHelpOk)
        << "no topic for window " << id;
  }
}

}  // namespace
}  // namespace kv::desktop
