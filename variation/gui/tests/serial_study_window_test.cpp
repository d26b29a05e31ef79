// The serial study of the coaxial capacitor built as a user builds it, offscreen against the
// real main program: the base problem chosen on the start page, the stored energy of the inner
// dielectric added through the value dialog, its permittivity set and increased through the
// step dialog (with the dialog's refusals on the way), "Get Results" run from the view under
// the progress window, and the results table and plot checked against the analytic energies;
// then a run cancelled from its progress window keeps what was solved. Screenshots go to the
// build folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QTextEdit>
#include <QLineEdit>
#include <QMdiArea>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <cmath>
#include <fstream>
#include <numbers>
#include <map>
#include <optional>

#include "automation/testing/remote_sandbox.h"
#include "core/numerics/physical_constants.h"
#include "examples/generator/examples.h"
#include "platform/base/services/prompt.h"
#include "platform/gui/testing/offscreen_application.h"
#include "variation/gui/contour_dialogs.h"
#include "variation/gui/main_window.h"
#include "variation/gui/plot_control.h"
#include "variation/gui/points_dialog.h"
#include "variation/gui/progress_window.h"
#include "variation/gui/step_dialog.h"
#include "variation/gui/study_view.h"
#include "variation/gui/value_dialog.h"
#include "platform/com/values/variant.h"
#include "variation/model/properties.h"
#include "variation/model/quantities.h"
#include "variation/model/tool_texts.h"
#include "variation/study/application_rules.h"
#include "variation/study/connection.h"
#include "tool_window_fixture.h"
#include "window_driving.h"

namespace tvl::gui {
namespace {

namespace fs = std::filesystem;

constexpr double kR1 = 1e-3, kR2 = 3e-3, kR3 = 5e-3, kEps2 = 2.1;
/// The energy (J/m) in the inner dielectric at 1 V: the charge C'U shared by both layers,
/// W1 = q^2 / (2 C1') with C1' the inner layer's own capacitance.
double InnerEnergy(double eps1) {
  const double e0 = kv::physics::kEpsilon0;
  const double c = 2 * std::numbers::pi * e0 / (std::log(kR2 / kR1) / eps1 + std::log(kR3 / kR2) / kEps2);
  const double c1 = 2 * std::numbers::pi * e0 * eps1 / std::log(kR2 / kR1);
  return c * c / (2 * c1);
}
/// The example's mesh resolves the energy to about 0.1 %.
constexpr double kMeshTolerance = 0.005;

class SerialStudyWindow : public ToolWindowTest {
protected:
  SerialStudyWindow() : ToolWindowTest("kvw", "KvTvlWindowTests") {}
  void SetUp() override {
    ToolWindowTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(window_->NewStudy(kSerialStudy));
    view_ = dynamic_cast<SerialView*>(window_->View());
    ASSERT_NE(view_, nullptr);
  }
  std::vector<std::string> Asked() const {
    std::vector<std::string> texts;
    for (const kv::base::Prompt& p : prompts_->Asked()) texts.push_back(p.text);
    return texts;
  }
  void Shoot(QWidget* w, const char* name) { w->grab().save(QString(KV_BINARY_DIR) + "/" + name); }

  /// The base problem, the energy of the inner dielectric and three steps of its permittivity,
  /// all through the windows.
  void BuildStudy() {
    view_->chooseBaseProblemFile = [this] { return base_; };
    Click(view_->baseProblemButton);
    ASSERT_EQ(view_->baseProblemText->text().toStdString(), base_) << LastAsked();

    WithDialog<ValueDialog>([&] { Click(view_->addValuesButton); }, [&](ValueDialog& dialog) {
      QTreeWidgetItem* block = ItemNamed(dialog.labelTree, "Polyethylene");
      ClickItem(dialog.labelTree, block);
      EXPECT_TRUE(dialog.integralTree->isVisible());
      EXPECT_FALSE(dialog.pointTree->isVisible());
      // Without a quantity the value is refused.
      Click(dialog.addButton);
      EXPECT_EQ(LastAsked(), LoadResString(133));
      // Two labels at once are refused too.
      ClickItem(dialog.labelTree, ItemNamed(dialog.labelTree, "PTFE"), true);
      Click(dialog.addButton);
      EXPECT_EQ(LastAsked(), LoadResString(824));
      ClickItem(dialog.labelTree, block);
      const int energy = GetIntegralQuantity(12, 0x12)->MakeValueId(0);
      ClickItem(dialog.integralTree, FindTreeItemByData(dialog.integralTree, energy));
      Shoot(&dialog, "tvl-value-dialog.png");
      Click(dialog.addButton);
      Click(dialog.closeButton);
    });
    ASSERT_EQ(view_->Document().values.items.size(), 1u) << LastAsked();
    const CLValDescr& value = view_->Document().values.items[0];
    EXPECT_EQ(value.place, CLLabel("Polyethylene", 3, kDataLabel));
    EXPECT_NE(value.name.find(" for Polyethylene"), std::string::npos) << value.name;
    EXPECT_EQ(view_->valuesList->rowCount(), 1);
    EXPECT_EQ(view_->valuesList->item(0, 0)->text().toStdString(), value.name);

    WithDialog<StepDialog>([&] { Click(view_->studyItemsButton); }, [&](StepDialog& dialog) {
      // Before any step the repeat buttons and the substep are disabled.
      EXPECT_FALSE(dialog.repeatLast->isEnabled());
      EXPECT_FALSE(dialog.addSubstep->isEnabled());
      // A move of nothing is refused.
      Choose(dialog.stepType, 0);
      Click(dialog.addStep);
      EXPECT_EQ(LastAsked(), LoadResString(130));
      ClickItem(dialog.labelTree, ItemNamed(dialog.labelTree, "Inner conductor"));
      Click(dialog.addStep);
      EXPECT_EQ(LastAsked(), LoadResString(159));  // dx = dy = 0
      Choose(dialog.stepType, 1);
      EXPECT_TRUE(dialog.propertyTree->isVisible());
      // An edge offers the property of its condition: the inner conductor's fixed potential.
      ClickItem(dialog.labelTree, ItemNamed(dialog.labelTree, "Inner conductor"));
      QApplication::processEvents();
      EXPECT_NE(FindTreeItemByData(dialog.propertyTree, MakePropertyId(9, 0)), nullptr);
      ClickItem(dialog.labelTree, ItemNamed(dialog.labelTree, "Polyethylene"));
      QApplication::processEvents();  // the deferred refresh of the property tree
      QTreeWidgetItem* permittivity = FindTreeItemByData(dialog.propertyTree, MakePropertyId(5, 1));
      ClickItem(dialog.propertyTree, permittivity);
      EXPECT_EQ(dialog.now->text(), "2.25");
      Choose(dialog.method, kSetTo);
      EXPECT_EQ(dialog.valueCaption->text(), "Valu&e:");
      Type(dialog.value, "abc");
      Click(dialog.addStep);
      EXPECT_EQ(LastAsked(), LoadResString(157));
      EXPECT_EQ(dialog.value->text(), "abc");  // the refused text stays
      Type(dialog.value, "3");
      Click(dialog.addStep);
      EXPECT_EQ(dialog.now->text(), "3") << LastAsked();
      EXPECT_TRUE(dialog.repeatLast->isEnabled());
      Choose(dialog.method, kIncreaseBy);
      Type(dialog.value, "0");
      Click(dialog.addStep);
      EXPECT_EQ(LastAsked(), LoadResString(158));
      Type(dialog.value, "1");
      Click(dialog.addStep);
      EXPECT_EQ(dialog.now->text(), "4") << LastAsked();
      Click(dialog.repeatLast);
      EXPECT_EQ(dialog.now->text(), "5") << LastAsked();
      Shoot(&dialog, "tvl-step-dialog.png");
      Click(dialog.closeButton);
    });
    const CSADoc& doc = view_->Serial();
    ASSERT_EQ(doc.steps.steps.size(), 2u);
    EXPECT_EQ(doc.steps.steps[1].repeatCount, 2);
    // The tree: step 0, then each step with its action.
    ASSERT_EQ(view_->stepsTree->topLevelItemCount(), 3);
    EXPECT_EQ(view_->stepsTree->topLevelItem(2)->text(0), "Step 2 : Repeat 2 times");
    EXPECT_EQ(view_->stepsTree->topLevelItem(1)->childCount(), 1);
  }

  SerialView* view_ = nullptr;
};

TEST_F(SerialStudyWindow, BuiltThroughTheDialogsAndRunFromTheViewItShowsTheAnalyticEnergies) {
  BuildStudy();
  Shoot(window_.get(), "tvl-serial-steps.png");
  Click(view_->getResultsButton);
  const CSADoc& doc = view_->Serial();
  EXPECT_EQ(doc.runStatus, kRunFinished) << LastAsked();
  ASSERT_EQ(doc.problems.size(), 4u);
  const double eps[] = {2.25, 3, 4, 5};
  const char* labels[] = {"0", "1", "2", "2_2"};
  // The results tab shows one row per problem with the value in the value column.
  EXPECT_EQ(view_->pageTabs->currentIndex(), kResultsTab);
  ASSERT_EQ(view_->resultsList->rowCount(), 4);
  EXPECT_EQ(view_->resultsList->columnCount(), 3);  // step, value, errors
  for (int r = 0; r < 4; ++r) {
    EXPECT_EQ(view_->resultsList->item(r, 0)->text().toStdString(), labels[r]);
    const double shown = view_->resultsList->item(r, 1)->text().toDouble();
    std::printf("row %s: W1 %.5g J/m, analytic %.5g\n", labels[r], shown, InnerEnergy(eps[r]));
    EXPECT_NEAR(shown / InnerEnergy(eps[r]), 1, kMeshTolerance) << r;
    EXPECT_NEAR(doc.problems[static_cast<std::size_t>(r)].results.at(0).value / InnerEnergy(eps[r]), 1, kMeshTolerance);
  }
  EXPECT_FALSE(view_->warningsLine->isVisible());
  Shoot(window_.get(), "tvl-serial-results.png");

  // The plot: the energy over the step number, a dot per problem.
  ClickTab(view_->pageTabs, kPlotsTab);
  ASSERT_TRUE(view_->plot->isVisible());
  EXPECT_EQ(view_->xBox->currentText(), "Step");
  EXPECT_EQ(view_->yBox->currentText().toStdString(), doc.values.items[0].name);
  const XyPlotGeometry& g = view_->plot->Geometry();
  ASSERT_TRUE(g.valid) << g.message;
  // The inner layer's energy grows with its permittivity: each dot higher than the one before,
  // the highest within a label step of the top of the plot area.
  for (int r = 1; r < 4; ++r) EXPECT_LT(g.points[r].top, g.points[r - 1].top) << r;
  EXPECT_LE(g.points[3].top + 4 - g.plot.top, g.plot.Height() / g.axis.intervals);
  QImage picture = view_->plot->grab().toImage();
  for (int r = 0; r < 4; ++r) {
    const QRect dot(g.points[r].left + 2, g.points[r].top + 2, 4, 4);
    EXPECT_GT(CountColour(picture, dot, PlotControl::PointColour()), 4) << r;
  }
  // A click on the third dot selects that problem in the results list and highlights it.
  ClickAt(view_->plot, QPoint(g.points[2].left + 4, g.points[2].top + 4));
  EXPECT_EQ(SelectedRows(view_->resultsList), std::vector<int>{2});
  picture = view_->plot->grab().toImage();
  EXPECT_GT(CountColour(picture, QRect(g.points[2].left + 2, g.points[2].top + 2, 4, 4), PlotControl::SelectedColour()), 4);
  EXPECT_EQ(CountColour(picture, QRect(g.points[1].left + 2, g.points[1].top + 2, 4, 4), PlotControl::SelectedColour()), 0);
  EXPECT_NE(view_->plot->ToolTipAt(QPoint(g.points[3].left + 4, g.points[3].top + 4)).indexOf(" = "), -1);
  Shoot(window_.get(), "tvl-serial-plot.png");

  // The contour button beside the plot: the chooser offers the edge and block labels and the
  // study's compound contours; a group is no contour; the choice stays beside the button and
  // its X-Y plot opens for the selected problem.
  ASSERT_TRUE(view_->contourButton->isVisible());
  WithDialog<ChooseContourDialog>([&] { Click(view_->contourButton); }, [&](ChooseContourDialog& chooser) {
    EXPECT_NE(ItemNamed(chooser.contourTree, "PTFE"), nullptr);
    ClickItem(chooser.contourTree, ItemNamed(chooser.contourTree, LoadResString(362).c_str()));
    chooser.accept();
    EXPECT_EQ(LastAsked(), LoadResString(134));
    EXPECT_TRUE(chooser.isVisible());
    ClickItem(chooser.contourTree, ItemNamed(chooser.contourTree, "Inner conductor"));
    Key(chooser.contourTree, Qt::Key_Return);
  });
  EXPECT_EQ(view_->contourText->text(), "Inner conductor");
  EXPECT_EQ(StatusText(), "Results on contours for 1 problem displayed") << LastAsked();
  // Opened again it starts at the contour chosen before.
  WithDialog<ChooseContourDialog>([&] { Click(view_->contourButton); }, [&](ChooseContourDialog& chooser) {
    ASSERT_NE(chooser.contourTree->currentItem(), nullptr);
    EXPECT_EQ(chooser.contourTree->currentItem()->text(0), "Inner conductor");
    Shoot(&chooser, "tvl-contour-chooser.png");
  });
  SelectRows(view_->resultsList, {});
  Click(view_->contourButton);
  EXPECT_EQ(LastAsked(), LoadResString(136));
  ClickTab(view_->pageTabs, kValuesTab);
  EXPECT_FALSE(view_->contourButton->isVisible());
  ClickTab(view_->pageTabs, kPlotsTab);

  // A double click on a value cell opens that problem's results in the main program; on the
  // step column it opens the model.
  const std::size_t asked = prompts_->Asked().size();
  view_->OpenCellResult(1, 1);
  EXPECT_EQ(prompts_->Asked().size(), asked) << LastAsked();
  SelectRows(view_->resultsList, {1});
  view_->SelectPage(kResultsTab);
  view_->OpenCellResult(1, 0);
  EXPECT_EQ(StatusText(), "1 model opened") << LastAsked();

  // Saved and opened again, the study shows the same rows.
  const fs::path file = sandbox_.root() / "work" / "cap.tvl";
  window_->chooseSaveFile = [&] { return file.string(); };
  ASSERT_TRUE(window_->FileSaveAs());
  // Export: the study's name with ".txt" offered; the table's header and rows written.
  std::string offered;
  window_->chooseExportFile = [&](const std::string& initial) {
    offered = initial;
    return initial;
  };
  ASSERT_TRUE(window_->FileExport());
  EXPECT_EQ(offered, (sandbox_.root() / "work" / "cap.txt").string());
  std::ifstream exported(offered, std::ios::binary);
  std::string header, first;
  std::getline(exported, header);
  std::getline(exported, first);
  EXPECT_EQ(header, "Step\t" + doc.values.items[0].name + "\t\r");
  EXPECT_EQ(first.substr(0, 2), "0\t");
  // A folder that does not exist: message 845, nothing written.
  window_->chooseExportFile = [&](const std::string&) { return (sandbox_.root() / "missing" / "x.txt").string(); };
  EXPECT_FALSE(window_->FileExport());
  EXPECT_EQ(LastAsked().rfind("Cannot export to file", 0), 0u) << LastAsked();

  ASSERT_TRUE(window_->OpenStudy((sandbox_.root() / "work" / "cap.tvl").string()));
  EXPECT_EQ(window_->View()->resultsList->rowCount(), 4);
  // The study is the newest of the recent files, kept for the next start.
  ASSERT_FALSE(window_->RecentFiles().Empty());
  EXPECT_EQ(window_->RecentFiles().Entry(0), file.string());
  kv::base::RecentFileList later(kv::base::RecentFileList::kVariationToolCapacity);
  later.Load(ToolProfile());
  EXPECT_EQ(later.Entry(0), file.string());
  EXPECT_TRUE(window_->OpenRecentFile(0));
}

TEST_F(SerialStudyWindow, CancelInTheProgressWindowStopsTheRunAndKeepsWhatWasSolved) {
  ToolProfile().WriteProfileInt("Settings", "ThreadNumber", 0);  // one problem after the other
  BuildStudy();
  const CSADoc& doc = view_->Serial();
  // Cancel as soon as the first problem has its value.
  QTimer watch;
  watch.setInterval(20);
  bool pressed = false;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (pressed || !view_->runProgress || doc.problems.empty() || doc.problems[0].results.empty()) return;
    if (IsNoValueCode(doc.problems[0].results[0].value)) return;
    pressed = true;
    EXPECT_FALSE(window_->isEnabled());  // the run's window is modal
    Click(view_->runProgress->cancelButton);
  });
  watch.start();
  Click(view_->getResultsButton);
  watch.stop();
  ASSERT_TRUE(pressed);
  EXPECT_EQ(doc.runStatus, kRunCancelled);
  EXPECT_TRUE(window_->isEnabled());
  ASSERT_EQ(doc.problems.size(), 4u);
  EXPECT_NEAR(doc.problems[0].results.at(0).value / InnerEnergy(2.25), 1, kMeshTolerance);
  // The last problem was not reached; the table keeps the solved row's value.
  EXPECT_TRUE(doc.problems[3].results.empty() || IsNoValueCode(doc.problems[3].results[0].value));
  ASSERT_EQ(view_->resultsList->rowCount(), 4);
  EXPECT_NEAR(view_->resultsList->item(0, 1)->text().toDouble() / InnerEnergy(2.25), 1, kMeshTolerance);
  EXPECT_TRUE(view_->resultsList->item(3, 1) == nullptr || view_->resultsList->item(3, 1)->text().isEmpty());
}

TEST_F(SerialStudyWindow, CompoundContoursAreMadeInTheValueDialogAndListedInTheContoursWindow) {
  view_->chooseBaseProblemFile = [this] { return base_; };
  Click(view_->baseProblemButton);
  ASSERT_EQ(view_->Document().basePath, base_) << LastAsked();
  WithDialog<ValueDialog>([&] { Click(view_->addValuesButton); }, [&](ValueDialog& values) {
    WithDialog<ContourDialog>([&] { Click(values.contourButton); }, [&](ContourDialog& dialog) {
      Click(dialog.closeButton);
      EXPECT_EQ(LastAsked(), LoadResString(141));
      dialog.accept();
      EXPECT_EQ(LastAsked(), LoadResString(165));
      ClickItem(dialog.labelTree, ItemNamed(dialog.labelTree, "Polyethylene"));
      Click(dialog.addButton);
      ClickItem(dialog.labelTree, ItemNamed(dialog.labelTree, "PTFE"));
      Click(dialog.addButton);
      ClickItem(dialog.labelTree, ItemNamed(dialog.labelTree, "Inner conductor"));
      Click(dialog.addButton);
      EXPECT_EQ(LastAsked(), LoadResString(139));
      Click(dialog.closeButton);
      EXPECT_EQ(LastAsked(), LoadResString(142));
      EXPECT_EQ(dialog.text->toPlainText(), "Polyethylene+PTFE");
      dialog.accept();
    });
    ASSERT_EQ(view_->Document().contours.size(), 1u);
    // The new contour is selected: its values are integrals.
    ASSERT_EQ(values.labelTree->selectedItems().size(), 1);
    EXPECT_EQ(values.labelTree->selectedItems().front()->text(0), "Polyethylene+PTFE");
    QApplication::processEvents();
    EXPECT_TRUE(values.integralTree->isVisible());
    ClickItem(values.integralTree, FindTreeItemByData(values.integralTree, GetIntegralQuantity(12, 0x12)->MakeValueId(0)));
    Click(values.addButton);
    // Delete removes only compound contours.
    ClickItem(values.labelTree, ItemNamed(values.labelTree, "PTFE"));
    Key(values.labelTree, Qt::Key_Delete);
    EXPECT_EQ(LastAsked(), LoadResString(178));
    Click(values.closeButton);
  });
  ASSERT_EQ(view_->Document().values.items.size(), 1u) << LastAsked();
  const CLValDescr& value = view_->Document().values.items[0];
  EXPECT_TRUE(value.onCompoundContour);
  EXPECT_EQ(value.contourNumber, 0);
  EXPECT_EQ(value.place, CLLabel("Polyethylene+PTFE", 0, kStudyContour));

  // The contours window: labels and the study's compound contours; a group is no contour.
  view_->SelectPage(kResultsTab);
  Click(view_->button1009);
  EXPECT_EQ(LastAsked(), LoadResString(136));
  SelectRows(view_->resultsList, {0});
  Click(view_->button1009);
  ViewContoursWindow* contours = view_->ContoursWindow();
  ASSERT_NE(contours, nullptr);
  EXPECT_TRUE(contours->isVisible());
  EXPECT_NE(ItemNamed(contours->contourTree, "Inner conductor"), nullptr);
  EXPECT_NE(ItemNamed(contours->contourTree, "Polyethylene+PTFE"), nullptr);
  ClickItem(contours->contourTree, ItemNamed(contours->contourTree, LoadResString(362).c_str()));
  Click(contours->tableButton);
  EXPECT_EQ(LastAsked(), LoadResString(179));
  Click(contours->closeButton);
  EXPECT_FALSE(contours->isVisible());
}

TEST_F(SerialStudyWindow, ThePointsDialogListsEveryVertexOfTheLabelWithItsValue) {
  // Two vertices labelled "Probe": the dielectrics' interface at r2 = 3 mm and the outer
  // shield at r3 = 5 mm, both on the x axis.
  CSADoc& doc = view_->Serial();
  ASSERT_TRUE(doc.SetBaseProblem(base_)) << LastAsked();
  CLProblem base(&doc);
  base.Clear();
  ASSERT_TRUE(base.Open(true, true));
  ComPtr<Autoplex::IModel> model;
  ASSERT_EQ(base.Problem()->get_Model(model.Put()), kv::com::S_OK);
  ComPtr<Autoplex::Shapes> shapes;
  ASSERT_EQ(model->get_Shapes(shapes.Put()), kv::com::S_OK);
  std::int32_t unit = 0;
  model->get_LengthUnit(&unit);
  const double scale = unit == 1 ? 1e3 : 1;
  for (double r : {3e-3, 5e-3}) {
    ComPtr<Autoplex::Point> at;
    ASSERT_EQ(doc.application->MakePoint(r * scale, 0, at.Put()), kv::com::S_OK);
    ComPtr<Autoplex::ShapeRange> near, vertices;
    ASSERT_EQ(shapes->Nearest(at.Get(), near.Put()), kv::com::S_OK);
    ASSERT_EQ(near->get_Vertices(vertices.Put()), kv::com::S_OK);
    ComPtr<kv::com::IDispatch> item;
    ASSERT_EQ(vertices->get_Item(kv::com::Variant::FromI4(1), item.Put()), kv::com::S_OK);
    ComPtr<Autoplex::Shape> vertex;
    ASSERT_EQ(item->QueryInterface(Autoplex::Shape::iid, reinterpret_cast<void**>(vertex.Put())), kv::com::S_OK);
    ASSERT_EQ(vertex->put_Label(kv::com::BString::FromUtf8("Probe")), kv::com::S_OK);
  }
  ComPtr<Autoplex::IDocument> modelDocument;
  ASSERT_EQ(model->QueryInterface(Autoplex::IDocument::iid, reinterpret_cast<void**>(modelDocument.Put())), kv::com::S_OK);
  ASSERT_EQ(modelDocument->Save(), kv::com::S_OK);
  ComPtr<Autoplex::Labels> labels;
  ASSERT_EQ(base.Problem()->get_Labels(1, labels.Put()), kv::com::S_OK);
  ComPtr<Autoplex::Label> probe;
  ASSERT_EQ(labels->Add(probe.Put()), kv::com::S_OK);
  ASSERT_EQ(probe->put_Name(kv::com::BString::FromUtf8("Probe")), kv::com::S_OK);
  ComPtr<Autoplex::IDataDoc> data;
  ASSERT_EQ(base.Problem()->get_DataDoc(data.Put()), kv::com::S_OK);
  ComPtr<Autoplex::IDocument> dataDocument;
  ASSERT_EQ(data->QueryInterface(Autoplex::IDocument::iid, reinterpret_cast<void**>(dataDocument.Put())), kv::com::S_OK);
  ASSERT_EQ(dataDocument->Save(), kv::com::S_OK);

  GetCurrentProblemKind() = 0;
  CLValDescr potential;
  potential.atPoints = true;
  potential.quantityId = GetFieldQuantity(5)->MakeValueId(0);
  potential.place = CLLabel("Probe", 1, kDataLabel);
  potential.name = "Potential";
  // Not solved yet: message 167 and an empty list.
  {
    PointsDialog points(base, potential, window_.get());
    points.Fill();
    EXPECT_EQ(LastAsked(), LoadResString(167));
    EXPECT_EQ(points.list->rowCount(), 0);
  }
  ASSERT_EQ(base.Solve(nullptr, "base"), 0);
  PointsDialog points(base, potential, window_.get());
  points.Fill();
  EXPECT_EQ(points.heading->text().toStdString(), FormatResString(275, "Probe", base.GetDisplayName(false, 1).c_str()));
  ASSERT_EQ(points.list->rowCount(), 2) << LastAsked();
  EXPECT_EQ(points.list->horizontalHeaderItem(2)->text(), "Potential");
  // U(r2) = ln(r3/r2)/eps2 / (ln(r2/r1)/eps1 + ln(r3/r2)/eps2) at 1 V; U(r3) = 0.
  const double outer = std::log(5.0 / 3) / 2.1, inner = std::log(3.0) / 2.25, interface = outer / (inner + outer);
  std::map<double, double> byX;
  for (int r = 0; r < 2; ++r) byX[points.list->item(r, 0)->text().toDouble()] = points.list->item(r, 2)->text().toDouble();
  ASSERT_EQ(byX.size(), 2u);
  EXPECT_NEAR(byX.begin()->second, interface, 0.005 * interface);
  EXPECT_NEAR(byX.rbegin()->second, 0, 1e-6);
  EXPECT_NEAR(byX.rbegin()->first / byX.begin()->first, 5.0 / 3, 1e-2);
  points.show();
  points.grab().save(QString(KV_BINARY_DIR) + "/tvl-points-dialog.png");
  // The X-Y plot along the inner conductor showing the potential's own curve.
  const int code = GetFieldQuantity(5)->GetPlotCode(0);
  EXPECT_GE(code, 0);
  const std::size_t shown = doc.shown.size();
  EXPECT_TRUE(base.ShowContourPlot("Inner conductor", kNoTime, code)) << (doc.shown.empty() ? "" : doc.shown.back());
  EXPECT_EQ(doc.shown.size(), shown);
  base.Close();
}

}  // namespace
}  // namespace tvl::gui
