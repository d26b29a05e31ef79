// The tool's windows without the main program, offscreen: the analysis type chooser and the
// Options dialog with what they write into the settings, File New's question about the old
// settings and its Cancel, and the study view's value commands (move, delete), its copy and
// its refusals; screenshots of the chooser and of the start page.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QTabBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTextEdit>

#include "platform/base/services/prompt.h"
#include "platform/gui/testing/offscreen_application.h"
#include "shell/gui/help_browser.h"
#include "testing/temp_folder.h"
#include "variation/gui/help_window.h"
#include "variation/gui/main_window.h"
#include "variation/gui/study_view.h"
#include "variation/model/tool_texts.h"
#include "variation/gui/repeat_dialog.h"
#include "variation/study/application_rules.h"
#include "window_driving.h"

namespace tvl::gui {
namespace {

void ClickRow(QTableWidget* table, int row, bool ctrl = false) {
  const QRect r = table->visualRect(table->model()->index(row, 0));
  const Qt::KeyboardModifiers m = ctrl ? Qt::ControlModifier : Qt::NoModifier;
  QMouseEvent press(QEvent::MouseButtonPress, r.center(), table->viewport()->mapToGlobal(r.center()), Qt::LeftButton, Qt::LeftButton, m);
  QApplication::sendEvent(table->viewport(), &press);
  QMouseEvent release(QEvent::MouseButtonRelease, r.center(), table->viewport()->mapToGlobal(r.center()), Qt::LeftButton, Qt::NoButton, m);
  QApplication::sendEvent(table->viewport(), &release);
}

class ToolWindows : public ::testing::Test {
protected:
  void SetUp() override {
    kv::gui::testing::OffscreenApplication();
    ::setenv("XDG_CONFIG_HOME", home_.path().c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", home_.path().c_str(), 1);
    prompts_ = std::make_shared<kv::base::ScriptedPromptService>();
    previous_ = kv::base::SetPromptService(prompts_);
    InstallMessageBoxes();
    ToolHistory().Attach(&ToolProfile());
  }
  void TearDown() override {
    kv::base::SetPromptService(previous_);
    ToolHistory().Attach(nullptr);
  }
  std::string LastAsked() const {
    const auto asked = prompts_->Asked();
    return asked.empty() ? std::string() : asked.back().text;
  }
  int Count(const std::string& text) const {
    int n = 0;
    for (const auto& p : prompts_->Asked()) n += p.text == text;
    return n;
  }
  /// A serial study with three values and two rows whose results are 1, 2, 3 and 4, 5, 6.
  static void ThreeValues(CSADoc& doc) {
    doc.OnNewDocument();
    for (const char* name : {"A", "B", "C"}) {
      CLValDescr v;
      v.name = name;
      doc.values.items.push_back(v);
    }
    for (int row = 0; row < 2; ++row) {
      CLProblem p(&doc);
      p.step = static_cast<std::uint32_t>(row);
      for (int i = 1; i <= 3; ++i) {
        CLResult cell;
        cell.value = row * 3 + i;
        p.results.push_back(cell);
      }
      doc.AddProblem(p);
    }
  }
  kv::test::TempFolder home_;
  std::shared_ptr<kv::base::ScriptedPromptService> prompts_;
  std::shared_ptr<kv::base::PromptService> previous_;
};

TEST_F(ToolWindows, TheChooserShowsTheDescriptionAndWritesTheChoice) {
  AnalysisDialog dialog(2);
  dialog.show();
  EXPECT_EQ(dialog.list->selectedItems().size(), 1);
  EXPECT_EQ(dialog.list->row(dialog.list->selectedItems().front()), 2);
  EXPECT_EQ(dialog.description->toPlainText().toStdString(), LoadResString(595));
  dialog.grab().save(QString(KV_BINARY_DIR) + "/tvl-analysis-chooser.png");
  // A click on the empty area of the list leaves nothing selected; OK then does nothing.
  ClickAt(dialog.list->viewport(), QPoint(5, dialog.list->viewport()->height() - 3));
  EXPECT_TRUE(dialog.list->selectedItems().empty());
  EXPECT_EQ(dialog.description->toPlainText().toStdString(), LoadResString(507));
  dialog.accept();
  EXPECT_TRUE(dialog.isVisible());
  // A double click on the tolerance item closes it with that choice, remembered for the next start.
  const QRect tolerance = dialog.list->visualItemRect(dialog.list->item(1));
  ClickAt(dialog.list->viewport(), tolerance.center(), true);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.selection, 1);
  EXPECT_EQ(ToolProfile().GetProfileInt("History", "Analysis", 0), 1u);
  EXPECT_EQ(ChooseFirstStudy(ParseTvlCommandLine({}), ToolHistory().GetInt("Analysis", 0)).kind, 1);
}

TEST_F(ToolWindows, HelpTopicsAndF1ShowThePageOfTheWindowInUse) {
  MainWindow window;
  window.show();
  ASSERT_FALSE(window.helpFile.empty()) << "no help file beside the program";
  EXPECT_EQ(window.helpFile.filename(), "TVL.help");
  // Help Topics, from the Help menu: the home page.
  QAction* topics = nullptr;
  for (QAction* menu : window.menuBar()->actions())
    if (menu->text() == "&Help")
      for (QAction* item : menu->menu()->actions())
        if (item->text() == "&Help Topics") topics = item;
  ASSERT_NE(topics, nullptr);
  topics->trigger();
  ASSERT_NE(window.Help(), nullptr);
  EXPECT_TRUE(window.Help()->isVisible());
  EXPECT_EQ(window.Help()->CurrentPage(), "index.htm");
  window.Help()->grab().save(QString(KV_BINARY_DIR) + "/tvl-help.png");
  // F1 in a study: the page of its kind.
  const std::pair<int, const char*> studies[] = {{kSerialStudy, "serial.htm"}, {kToleranceStudy, "tolerance.htm"}, {kOptimisationStudy, "optimisation.htm"}};
  for (const auto& [kind, page] : studies) {
    ASSERT_TRUE(window.NewStudy(kind));
    Key(window.View()->pageTabs, Qt::Key_F1);
    EXPECT_EQ(window.Help()->CurrentPage(), page) << kind;
  }
  // F1 in a dialog: the dialog's page, while the dialog stays open.
  WithDialog<OptionsDialog>([&] { window.Options(); }, [&](OptionsDialog& dialog) {
    Key(dialog.threads, Qt::Key_F1);
    EXPECT_EQ(window.Help()->CurrentPage(), "windows.htm");
    EXPECT_TRUE(dialog.isVisible());
  });
  // Shift+F1, then a click: the help of the window clicked; Esc leaves the mode without help.
  window.Help()->Control()->NavigateInHelpFile("windows.htm");
  ASSERT_TRUE(window.NewStudy(kToleranceStudy));
  Key(window.View()->pageTabs, Qt::Key_F1, {}, Qt::ShiftModifier);
  EXPECT_TRUE(window.InHelpMode());
  Click(window.View()->getResultsButton);
  EXPECT_FALSE(window.InHelpMode());
  EXPECT_EQ(window.Help()->CurrentPage(), "tolerance.htm");
  EXPECT_EQ(window.View()->Document().runStatus, kNeverRun) << "the click only asked for help";
  window.Help()->Control()->NavigateInHelpFile("windows.htm");
  Key(window.View()->pageTabs, Qt::Key_F1, {}, Qt::ShiftModifier);
  Key(window.View()->pageTabs, Qt::Key_Escape);
  EXPECT_FALSE(window.InHelpMode());
  EXPECT_EQ(window.Help()->CurrentPage(), "windows.htm");
  // Every window and dialog of the tool has its page in the help file.
  for (int id : {128, 129, 131, 132, 100, 160, 151, 187, 136, 186, 196, 168, 169, 224, 134, 140, 133, 135})
    EXPECT_EQ(window.Help()->Control()->ShowTopicById(kHelpTopicBase + static_cast<std::uint32_t>(id)), kv::shell::kHelpOk) << id;
}

TEST_F(ToolWindows, WithoutItsHelpFileHelpTopicsSaysSoAndOpensNothing) {
  MainWindow window;
  window.helpFile = home_.path() / "TVL.help";
  window.HelpTopics();
  EXPECT_EQ(window.Help(), nullptr);
  EXPECT_NE(LastAsked().find("TVL.help"), std::string::npos) << LastAsked();
}

TEST_F(ToolWindows, OnlyTheBestRowsOfAnOptimisationColourTheirGoal) {
  // Energies near a target of 2.6e-11: 0.1 % above is the best; 0.15 % below and 0.5 % above
  // are not, although the first of them is closer than a millionth of the target.
  COPDoc doc;
  doc.OnNewDocument();
  CLValDescr energy;
  energy.name = "W";
  energy.goalKind = kCloseTo;
  energy.target = 2.6e-11;
  doc.values.items = {energy};
  CLVariation scale;
  scale.kind = kGeometric;
  scale.geometricKind = kScale;
  doc.variations.items = {scale};
  const double shares[] = {1e-3, -1.5e-3, 5e-3};
  for (int row = 0; row < 3; ++row) {
    CLProblem p(&doc);
    p.step = static_cast<std::uint32_t>(row);
    CLResult cell;
    cell.value = energy.target * (1 + shares[row]);
    p.results.push_back(cell);
    doc.AddProblem(p);
  }
  doc.bestValue = doc.problems[0].GetValue(0);
  doc.bestGoal = energy.GoalValue(doc.bestValue);
  OptimisationView view(doc);
  std::vector<int> red;
  for (int row = 0; row < 3; ++row)
    if (view.CellColours(row, 2).first == QColor(255, 0, 0)) red.push_back(row);
  EXPECT_EQ(red, std::vector<int>{0});
  // Maximising: the largest value alone.
  doc.values.items[0].goalKind = kMaximize;
  doc.bestValue = doc.problems[2].GetValue(0);
  doc.bestGoal = doc.values.items[0].GoalValue(doc.bestValue);
  red.clear();
  for (int row = 0; row < 3; ++row)
    if (view.CellColours(row, 2).first == QColor(255, 0, 0)) red.push_back(row);
  EXPECT_EQ(red, std::vector<int>{2});
}

TEST_F(ToolWindows, OptionsShowsAndWritesTheThreadSetting) {
  {
    OptionsDialog dialog;
    EXPECT_TRUE(dialog.threads->isChecked());  // -1 by default: every processor
  }
  ToolProfile().WriteProfileInt("Settings", "ThreadNumber", 1);
  OptionsDialog dialog;
  EXPECT_FALSE(dialog.threads->isChecked());
  dialog.accept();
  EXPECT_EQ(static_cast<int>(ToolProfile().GetProfileInt("Settings", "ThreadNumber", 7)), 0);
  OptionsDialog again;
  Click(again.threads);
  again.accept();
  EXPECT_EQ(static_cast<int>(ToolProfile().GetProfileInt("Settings", "ThreadNumber", 7)), -1);
}

TEST_F(ToolWindows, FileNewAsksAboutTheSettingsOnlyWhenThereAreAnyAndCancelKeepsTheStudy) {
  MainWindow window;
  window.show();
  ASSERT_TRUE(window.NewStudy(kSerialStudy));
  CTVLDoc* first = window.Document();
  // Cancel in the chooser: the study stays and the window's placement is not saved.
  window.chooseAnalysis = [](int) { return -1; };
  window.FileNew();
  EXPECT_EQ(window.Document(), first);
  EXPECT_EQ(ToolProfile().GetProfileInt("Settings", "MainWindowCX", 12345), 12345u);
  // An empty serial study is replaced without the question.
  window.chooseAnalysis = [](int current) {
    EXPECT_EQ(current, kSerialStudy);
    return kToleranceStudy;
  };
  window.FileNew();
  EXPECT_EQ(window.Document()->GetStudyKind(), kToleranceStudy);
  EXPECT_EQ(Count(LoadResString(557)), 0);
  EXPECT_NE(ToolProfile().GetProfileInt("Settings", "MainWindowCX", 12345), 12345u);
  // With a value it asks; Yes takes the value along.
  CLValDescr v;
  v.name = "Energy";
  window.Document()->values.items.push_back(v);
  window.Document()->basePath = "/somewhere/cap.pbm";
  window.Document()->modified = false;
  prompts_->Script({kv::base::IDYES});
  window.chooseAnalysis = [](int current) {
    EXPECT_EQ(current, kToleranceStudy);
    return kSerialStudy;
  };
  window.FileNew();
  EXPECT_EQ(LastAsked(), LoadResString(557));
  ASSERT_EQ(window.Document()->GetStudyKind(), kSerialStudy);
  ASSERT_EQ(window.Document()->values.items.size(), 1u);
  EXPECT_EQ(window.Document()->basePath, "/somewhere/cap.pbm");
  EXPECT_EQ(window.View()->valuesList->rowCount(), 1);
  EXPECT_EQ(window.View()->baseProblemText->text(), "/somewhere/cap.pbm");
  window.View()->SelectPage(kStartTab);
  window.grab().save(QString(KV_BINARY_DIR) + "/tvl-start-page.png");

  // The type tab: Cancel to the save question leaves the tab on the study's kind.
  QTabBar* types = window.View()->typeTabs;
  window.Document()->modified = true;
  prompts_->Script({kv::base::IDCANCEL});
  ClickAt(types, types->tabRect(kOptimisationStudy).center());
  QApplication::processEvents();
  EXPECT_EQ(types->currentIndex(), kSerialStudy);
  EXPECT_EQ(window.Document()->GetStudyKind(), kSerialStudy);
  // No to the question: a new optimisation study, remembered for the next start.
  prompts_->Script({kv::base::IDNO, kv::base::IDNO});
  ClickAt(types, types->tabRect(kOptimisationStudy).center());
  QApplication::processEvents();
  EXPECT_EQ(window.Document()->GetStudyKind(), kOptimisationStudy);
  EXPECT_EQ(ToolHistory().GetInt("Analysis", 0), kOptimisationStudy);
  EXPECT_EQ(window.View()->typeTabs->currentIndex(), kOptimisationStudy);
}

TEST_F(ToolWindows, MovingAndDeletingValuesCarryTheirResults) {
  CSADoc doc;
  ThreeValues(doc);
  SerialView view(doc);
  view.resize(900, 600);
  view.show();
  view.InitialUpdate();
  view.SelectPage(kValuesTab);
  ASSERT_EQ(view.valuesList->rowCount(), 3);
  // Move Up with the first selected: nothing moves.
  ClickRow(view.valuesList, 0);
  Click(view.button1009);
  EXPECT_EQ(StatusText(), "0 values moved");
  EXPECT_EQ(doc.values.items[0].name, "A");
  // Move Down with the second and third selected stops at the third: nothing moves.
  ClickRow(view.valuesList, 1);
  ClickRow(view.valuesList, 2, true);
  Click(view.button1013);
  EXPECT_EQ(StatusText(), "0 values moved");
  // Move Down the first: it changes place with the second, in the values and in every row.
  ClickRow(view.valuesList, 0);
  Click(view.button1013);
  EXPECT_EQ(StatusText(), "1 value moved");
  EXPECT_EQ(doc.values.items[0].name, "B");
  EXPECT_EQ(doc.problems[1].results[0].value, 5);
  EXPECT_EQ(doc.problems[1].results[1].value, 4);
  EXPECT_EQ(SelectedRows(view.valuesList), std::vector<int>{1});  // the mark travels with it
  // Deleting the middle value: the third's results move into its place, the last becomes empty.
  ClickRow(view.valuesList, 1);
  prompts_->Script({kv::base::IDNO});
  Click(view.button1023);
  EXPECT_EQ(LastAsked(), "Are you sure you want to remove value 'A'?");
  EXPECT_EQ(doc.values.items.size(), 3u);
  prompts_->Script({kv::base::IDYES});
  Click(view.button1023);
  ASSERT_EQ(doc.values.items.size(), 2u);
  EXPECT_EQ(StatusText(), "1 value deleted");
  EXPECT_EQ(doc.problems[1].results[1].value, 6);
  EXPECT_EQ(doc.problems[1].results[2].value, kNotComputed);
  EXPECT_EQ(view.valuesList->rowCount(), 2);
  // The results table follows: step, two values, errors.
  EXPECT_EQ(view.resultsList->columnCount(), 4);
  EXPECT_EQ(view.resultsList->item(1, 2)->text(), "6");
}

TEST_F(ToolWindows, CopyAndTheRefusalsOfTheValueAndProblemCommands) {
  CSADoc doc;
  ThreeValues(doc);
  SerialView view(doc);
  view.show();
  view.InitialUpdate();
  view.SelectPage(kValuesTab);
  Click(view.button1022);
  EXPECT_EQ(LastAsked(), LoadResString(137));
  view.Copy();
  EXPECT_EQ(LastAsked(), LoadResString(177));
  view.SelectPage(kResultsTab);
  Click(view.button1022);
  EXPECT_EQ(LastAsked(), LoadResString(136));
  view.Copy();
  EXPECT_EQ(LastAsked(), LoadResString(136));
  ClickRow(view.resultsList, 1);
  view.Copy();
  EXPECT_EQ(StatusText(), "Results for 1 problem copied to clipboard.");
  EXPECT_EQ(QApplication::clipboard()->text(), "Step\tA\tB\tC\tErrors\t\r\n1\t4\t5\t6\t\t\r\n");
  // Add values and record steps need a base problem first.
  Click(view.addValuesButton);
  EXPECT_EQ(LastAsked(), LoadResString(174));
  Click(view.studyItemsButton);
  EXPECT_EQ(LastAsked(), LoadResString(174));
  // The row tooltips tell the step; a study saved on page 7 opens on the start page.
  EXPECT_EQ(view.RowToolTip(0), "Base problem");
  EXPECT_EQ(view.RowToolTip(1), "After performing step 1");
  doc.viewPage = 7;
  view.InitialUpdate();
  EXPECT_EQ(view.pageTabs->currentIndex(), kStartTab);
  EXPECT_TRUE(view.baseProblemButton->isVisible());
  EXPECT_FALSE(view.resultsList->isVisible());
}

}  // namespace
}  // namespace tvl::gui

namespace tvl::gui {
namespace {

TEST_F(ToolWindows, EditingAStepSetsHowOftenItRepeats) {
  CSADoc doc;
  doc.OnNewDocument();
  doc.basePath = "/w/cap.pbm";
  CLAction a;
  a.kind = kPropertyChange;
  a.value = 3;
  a.GetDescription();
  int current = 0;
  doc.steps.AddAction(current, a, true);
  doc.steps.AddAction(current, a, true);
  SerialView view(doc);
  view.show();
  view.InitialUpdate();
  view.SelectPage(kItemsTab);
  ASSERT_EQ(view.stepsTree->topLevelItemCount(), 3);
  ClickItem(view.stepsTree, view.stepsTree->topLevelItem(2));
  // Refused counts keep the dialog open; 10000 is taken, then "while possible" keeps the count.
  WithDialog<RepeatDialog>([&] { Click(view.button1022); }, [&](RepeatDialog& dialog) {
    EXPECT_EQ(dialog.count->text(), "1");
    EXPECT_TRUE(dialog.repeatTimes->isChecked());
    for (const char* refused : {"0", "10001", "x"}) {
      Type(dialog.count, refused);
      dialog.accept();
      EXPECT_TRUE(dialog.isVisible()) << refused;
    }
    Type(dialog.count, "10000");
    dialog.accept();
  });
  EXPECT_EQ(doc.steps.steps[1].repeatCount, 10000);
  EXPECT_EQ(view.stepsTree->topLevelItem(2)->text(0), "Step 2 : Repeat 10000 times");
  ClickItem(view.stepsTree, view.stepsTree->topLevelItem(2));
  WithDialog<RepeatDialog>([&] { Click(view.button1022); }, [&](RepeatDialog& dialog) {
    Click(dialog.whilePossible);
    EXPECT_FALSE(dialog.count->isEnabled());
    dialog.accept();
  });
  EXPECT_TRUE(doc.steps.steps[1].repeatWhilePossible);
  EXPECT_EQ(doc.steps.steps[1].repeatCount, 10000);
  EXPECT_EQ(view.stepsTree->topLevelItem(2)->text(0), "Step 2 : Repeat while possible");
  // Deleting the first step renumbers the second; step 0 cannot go.
  ClickItem(view.stepsTree, view.stepsTree->topLevelItem(0));
  Click(view.button1009);
  EXPECT_EQ(LastAsked(), LoadResString(154));
  ClickItem(view.stepsTree, view.stepsTree->topLevelItem(1));
  prompts_->Script({kv::base::IDYES});
  Click(view.button1009);
  ASSERT_EQ(doc.steps.steps.size(), 1u);
  EXPECT_EQ(doc.steps.steps[0].number, 1);
  EXPECT_EQ(view.stepsTree->topLevelItem(1)->text(0), "Step 1 : Repeat while possible");
}

}  // namespace
}  // namespace tvl::gui

namespace tvl::gui {
namespace {

std::vector<std::pair<QString, bool>> Items(QMenu* menu) {
  std::vector<std::pair<QString, bool>> items;
  for (QAction* a : menu->actions())
    if (!a->isSeparator()) items.emplace_back(a->text(), a->isEnabled());
  delete menu;
  return items;
}

TEST_F(ToolWindows, ContextMenusEnableTheirItemsByTheSelection) {
  CSADoc doc;
  ThreeValues(doc);
  SerialView view(doc);
  view.show();
  view.InitialUpdate();
  using Menu = std::vector<std::pair<QString, bool>>;
  EXPECT_EQ(Items(view.MakeResultsMenu(&view)),
            (Menu{{"Get &Results", true}, {"View &Model", false}, {"View F&ield", false}, {"View &Contours...", false}}));
  SelectRows(view.resultsList, {1});
  EXPECT_EQ(Items(view.MakeResultsMenu(&view)),
            (Menu{{"Get &Results", true}, {"View &Model", true}, {"View F&ield", true}, {"View &Contours...", true}}));
  EXPECT_EQ(Items(view.MakeValuesMenu(&view)).at(1), (std::pair<QString, bool>{"&Edit...", false}));
  SelectRows(view.valuesList, {0});
  const Menu values = Items(view.MakeValuesMenu(&view));
  ASSERT_EQ(values.size(), 5u);
  for (const auto& item : values) EXPECT_TRUE(item.second) << item.first.toStdString();
  EXPECT_EQ(Items(view.MakeStepsMenu(&view)), (Menu{{"Record &Steps...", true}, {"E&dit...", false}, {"&Insert...", false}, {"Dele&te", false}}));
}

}  // namespace
}  // namespace tvl::gui
