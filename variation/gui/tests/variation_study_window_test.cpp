// The studies with variations, offscreen against the real main program on the coaxial
// capacitor. A tolerance study: the base problem and the inner dielectric's energy chosen
// through the windows, a 10 % variation of its permittivity, "Get Results" run from the view
// with a fixed seed, the statistics page, and the histogram of the energy with its markers,
// legend and base-problem diamond. An optimisation: the inner conductor's scale searched for a
// target energy from the view, the best rows coloured; deleting a variation keeps the others'
// columns.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QTextEdit>
#include <QLineEdit>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <optional>

#include "automation/testing/remote_sandbox.h"
#include "core/numerics/physical_constants.h"
#include "examples/generator/examples.h"
#include "platform/base/services/prompt.h"
#include "platform/gui/testing/offscreen_application.h"
#include "variation/gui/main_window.h"
#include "variation/gui/plot_control.h"
#include "variation/gui/progress_window.h"
#include "variation/gui/study_view.h"
#include "variation/gui/tolerance_dialog.h"
#include "variation/gui/value_dialog.h"
#include "variation/gui/variation_dialog.h"
#include "variation/model/properties.h"
#include "variation/model/quantities.h"
#include "variation/model/tool_texts.h"
#include "variation/study/application_rules.h"
#include "variation/study/connection.h"
#include "tool_window_fixture.h"
#include "window_driving.h"

namespace tvl::gui {
namespace {

double InnerEnergy(double eps1) {
  const double r1 = 1e-3, r2 = 3e-3, r3 = 5e-3, eps2 = 2.1, e0 = kv::physics::kEpsilon0;
  const double c = 2 * std::numbers::pi * e0 / (std::log(r2 / r1) / eps1 + std::log(r3 / r2) / eps2);
  const double c1 = 2 * std::numbers::pi * e0 * eps1 / std::log(r2 / r1);
  return c * c / (2 * c1);
}

class VariationStudyWindow : public ToolWindowTest {
protected:
  VariationStudyWindow() : ToolWindowTest("kvt", "KvTvlToleranceTests") {}
};

TEST_F(VariationStudyWindow, TheHistogramOfTheRunsShowsTheirStatisticsAndMarkers) {
  ASSERT_TRUE(window_->NewStudy(kToleranceStudy));
  auto* view = dynamic_cast<ToleranceView*>(window_->View());
  ASSERT_NE(view, nullptr);
  CTADoc& doc = view->Tolerance();
  view->chooseBaseProblemFile = [this] { return base_; };
  Click(view->baseProblemButton);
  ASSERT_EQ(doc.basePath, base_) << LastAsked();
  // Without variations the run is refused.
  WithDialog<ValueDialog>([&] { Click(view->addValuesButton); }, [&](ValueDialog& dialog) {
    ClickItem(dialog.labelTree, ItemNamed(dialog.labelTree, "Polyethylene"));
    ClickItem(dialog.integralTree, FindTreeItemByData(dialog.integralTree, GetIntegralQuantity(12, 0x12)->MakeValueId(0)));
    EXPECT_FALSE(dialog.showMaxMin->isVisible());  // a serial study's choice only
    EXPECT_EQ(dialog.deviation->text(), "[Not specified]");
    Type(dialog.deviation, "-1");
    Click(dialog.addButton);
    EXPECT_EQ(LastAsked(), LoadResString(825));
    Type(dialog.deviation, "abc");
    Click(dialog.addButton);
    EXPECT_EQ(LastAsked(), "Sorry, maximum deviation should be a number.");
    Type(dialog.deviation, "[Not specified]");
    Click(dialog.addButton);
    Click(dialog.closeButton);
  });
  EXPECT_EQ(doc.values.items.at(0).maxDeviation, 0);
  ASSERT_EQ(doc.values.items.size(), 1u) << LastAsked();
  Click(view->getResultsButton);
  EXPECT_EQ(LastAsked(), LoadResString(814));

  // The variation through its dialog: the geometric refusals first, then 10 % of the inner
  // dielectric's permittivity.
  WithDialog<ToleranceDialog>([&] { Click(view->studyItemsButton); }, [&](ToleranceDialog& dialog) {
    Choose(dialog.type, 0);
    ClickItem(dialog.labelTree, ItemNamed(dialog.labelTree, "Inner conductor"));
    Click(dialog.randomDirection);
    EXPECT_FALSE(dialog.second->isVisible());
    EXPECT_EQ(dialog.description->toPlainText().toStdString(), "Move in random direction at random distance.\nYou should specify the maximum distance.");
    Click(dialog.addButton);
    EXPECT_EQ(LastAsked(), LoadResString(820));
    Click(dialog.randomDirection);
    Click(dialog.addButton);
    EXPECT_EQ(LastAsked(), LoadResString(821));
    Click(dialog.rotation);
    EXPECT_FALSE(dialog.randomDirection->isEnabled());
    Type(dialog.third, "-5");
    Click(dialog.addButton);
    EXPECT_EQ(LastAsked(), LoadResString(822));
    Choose(dialog.type, 1);
    ClickItem(dialog.labelTree, ItemNamed(dialog.labelTree, "Polyethylene"));
    QApplication::processEvents();
    ClickItem(dialog.propertyTree, FindTreeItemByData(dialog.propertyTree, MakePropertyId(5, 1)));
    EXPECT_EQ(dialog.nominal->text(), "2.25");
    Type(dialog.maximum, "");
    Click(dialog.addButton);
    EXPECT_EQ(LastAsked(), LoadResString(818));
    Type(dialog.maximum, "0");
    Click(dialog.addButton);
    EXPECT_EQ(LastAsked(), LoadResString(819));
    Type(dialog.maximum, "10");
    Click(dialog.percent);
    dialog.grab().save(QString(KV_BINARY_DIR) + "/tvl-tolerance-dialog.png");
    Click(dialog.addButton);
    Click(dialog.closeButton);
  });
  ASSERT_EQ(doc.variations.items.size(), 1u) << LastAsked();
  const CLVariation& v = doc.variations.items[0];
  EXPECT_EQ(v.kind, kPropertyChange);
  EXPECT_EQ(v.propertyId, MakePropertyId(5, 1));
  EXPECT_EQ(v.maximum, 10);
  EXPECT_TRUE(v.percent);
  EXPECT_EQ(v.labels, std::vector<CLLabel>{CLLabel("Polyethylene", 3, kDataLabel)});
  EXPECT_EQ(view->variationsList->rowCount(), 1);
  doc.random.Seed(2026);
  view->runsBox->setCurrentText("12");
  // The percentage in the progress window's caption while the run goes: it never passes 100.
  std::vector<int> percents;
  bool grabbed = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (!view->runProgress) return;
    const QString title = view->runProgress->windowTitle();
    const int open = title.lastIndexOf('['), close = title.lastIndexOf("%]");
    if (open < 0 || close <= open) return;
    percents.push_back(title.mid(open + 1, close - open - 1).toInt());
    if (!grabbed && percents.back() >= 50) {
      view->runProgress->grab().save(QString(KV_BINARY_DIR) + "/tvl-tolerance-progress.png");
      grabbed = true;
    }
  });
  watch.start(2);
  Click(view->getResultsButton);
  watch.stop();
  ASSERT_FALSE(percents.empty());
  EXPECT_LE(*std::max_element(percents.begin(), percents.end()), 100);
  EXPECT_GE(*std::max_element(percents.begin(), percents.end()), 75) << "the bar reaches its end";
  EXPECT_EQ(doc.runStatus, kRunFinished) << LastAsked();
  ASSERT_EQ(doc.problems.size(), 13u);
  // The run ends on the statistics page: one row, the nominal against the analytic energy.
  EXPECT_EQ(view->pageTabs->currentIndex(), 5);
  ASSERT_EQ(view->statisticsList->rowCount(), 1);
  const CLValDescr& d = doc.values.items[0];
  EXPECT_NEAR(d.nominal / InnerEnergy(2.25), 1, 0.005);
  EXPECT_EQ(view->statisticsList->item(0, 1)->text().toStdString(), FormatNumber(d.nominal, 5));
  EXPECT_TRUE(view->unsolvedNote->text().isEmpty());
  // The results are those of the base problem as it is now.
  std::string reason;
  EXPECT_FALSE(doc.GetOutOfDateReason(reason)) << reason;
  EXPECT_FALSE(view->warningsLine->isVisible());
  EXPECT_EQ(view->resultsList->columnCount(), 4);  // step, the variation, the value, errors
  EXPECT_EQ(view->resultsList->item(1, 1)->background().color(), QColor(240, 240, 255));
  window_->grab().save(QString(KV_BINARY_DIR) + "/tvl-tolerance-statistics.png");

  // The histogram of the energy.
  ClickTab(view->pageTabs, kPlotsTab);
  EXPECT_TRUE(view->plotKindBox->isVisible());
  EXPECT_TRUE(view->valueBox->isVisible());
  EXPECT_FALSE(view->xBox->isVisible());
  ASSERT_TRUE(view->plot->DistributionMode());
  const DistributionGeometry& g = view->plot->Distribution();
  ASSERT_TRUE(g.valid) << g.message;
  int total = 0;
  for (int c : g.counts) total += c;
  EXPECT_EQ(total, 12);
  const QImage picture = view->plot->grab().toImage();
  // The five markers in blue, the diamond of the base problem in its colour.
  for (const PlotRect& m : g.markers)
    EXPECT_GT(CountColour(picture, QRect(QPoint(m.left, m.top), QPoint(m.right, m.bottom)), PlotControl::MarkerColour()), 6);
  const PlotRect& diamond = g.points[0];
  EXPECT_GT(CountColour(picture, QRect(QPoint(diamond.left, diamond.top), QPoint(diamond.right, diamond.bottom)), PlotControl::DiamondColour()), 4);
  EXPECT_EQ(view->plot->ToolTipAt(QPoint(g.markers[2].left + 3, g.markers[2].top + 1)).toStdString(),
            "Average = " + FormatNumber(d.average, 5));
  EXPECT_EQ(view->plot->ToolTipAt(QPoint(g.legends[0].left + 2, g.legends[0].top + 2)).toStdString(), LoadResString(527));
  window_->grab().save(QString(KV_BINARY_DIR) + "/tvl-tolerance-histogram.png");
  // The X-Y plot instead: the column boxes come back, the value box goes.
  Choose(view->plotKindBox, 1);
  EXPECT_FALSE(view->plot->DistributionMode());
  EXPECT_TRUE(view->xBox->isVisible());
  EXPECT_FALSE(view->valueBox->isVisible());
  EXPECT_TRUE(view->plot->Geometry().valid) << view->plot->Geometry().message;
}

TEST_F(VariationStudyWindow, AnOptimisationRunFromTheViewColoursItsBestRows) {
  ASSERT_TRUE(window_->NewStudy(kOptimisationStudy));
  auto* view = dynamic_cast<OptimisationView*>(window_->View());
  ASSERT_NE(view, nullptr);
  COPDoc& doc = view->Optimisation();
  view->chooseBaseProblemFile = [this] { return base_; };
  Click(view->baseProblemButton);
  ASSERT_EQ(doc.basePath, base_) << LastAsked();
  EXPECT_EQ(view->maxRunsBox->currentText(), "100");
  EXPECT_EQ(view->maxRunsBox->itemText(view->maxRunsBox->count() - 1), "Unlim");
  // The energy of the inner dielectric closest to a target, chosen as the goal in the dialog;
  // a second goal is refused when the user keeps the first.
  WithDialog<ValueDialog>([&] { Click(view->addValuesButton); }, [&](ValueDialog& dialog) {
    EXPECT_TRUE(dialog.goal->isVisible());
    EXPECT_FALSE(dialog.deviation->isVisible());
    ClickItem(dialog.labelTree, ItemNamed(dialog.labelTree, "Polyethylene"));
    ClickItem(dialog.integralTree, FindTreeItemByData(dialog.integralTree, GetIntegralQuantity(12, 0x12)->MakeValueId(0)));
    Choose(dialog.goal, kCloseTo);
    EXPECT_TRUE(dialog.target->isEnabled());
    Type(dialog.target, "2.6e-11");
    Click(dialog.addButton);
    // After a goal value the list offers no goal for the next one.
    EXPECT_EQ(dialog.goal->currentIndex(), kNoGoal);
    EXPECT_FALSE(dialog.target->isEnabled());
    Choose(dialog.goal, kMaximize);
    prompts_->Script({kv::base::IDNO});
    Click(dialog.addButton);
    EXPECT_EQ(LastAsked().rfind("Optimization goal is already defined", 0), 0u) << LastAsked();
    Click(dialog.closeButton);
  });
  ASSERT_EQ(doc.values.items.size(), 1u) << LastAsked();
  EXPECT_EQ(doc.values.items[0].goalKind, kCloseTo);
  EXPECT_EQ(doc.values.items[0].target, 2.6e-11);
  // The inner conductor scaled between 0.8 and 1.6, through the dialog after its refusals.
  WithDialog<VariationDialog>([&] { Click(view->studyItemsButton); }, [&](VariationDialog& dialog) {
    Choose(dialog.type, 0);
    ClickItem(dialog.labelTree, ItemNamed(dialog.labelTree, "Inner conductor"));
    Click(dialog.addButton);
    EXPECT_EQ(LastAsked(), LoadResString(832));  // a segment of no length
    Click(dialog.scaling);
    EXPECT_FALSE(dialog.anyDirection->isEnabled());
    Type(dialog.sixth, "0");
    Type(dialog.third, "2");
    Click(dialog.addButton);
    EXPECT_EQ(LastAsked(), LoadResString(823));
    Type(dialog.sixth, "1.6");
    Type(dialog.third, "0.8");
    Click(dialog.addButton);
    EXPECT_EQ(LastAsked(), LoadResString(831));
    Type(dialog.sixth, "0.8");
    Type(dialog.third, "1.6");
    dialog.grab().save(QString(KV_BINARY_DIR) + "/tvl-variation-dialog.png");
    Click(dialog.addButton);
    Click(dialog.closeButton);
  });
  ASSERT_EQ(doc.variations.items.size(), 1u) << LastAsked();
  const CLVariation scale = doc.variations.items[0];
  EXPECT_EQ(scale.geometricKind, kScale);
  EXPECT_EQ(scale.third, 1.6);
  EXPECT_EQ(scale.sixth, 0.8);
  view->maxRunsBox->setCurrentText("8");
  Click(view->getResultsButton);
  ASSERT_GE(doc.problems.size(), 3u) << LastAsked();
  EXPECT_LE(doc.problems.size(), 9u);
  ASSERT_NE(doc.bestGoal, kNotComputed);
  // The value column (after step and the variation) of the best row is red, others black.
  int red = 0;
  for (int r = 0; r < view->resultsList->rowCount(); ++r) {
    ASSERT_NE(view->resultsList->item(r, 2), nullptr) << r;
    if (view->resultsList->item(r, 2)->foreground().color() == QColor(255, 0, 0)) ++red;
    EXPECT_EQ(view->resultsList->item(r, 1)->background().color(), QColor(240, 240, 255));
  }
  EXPECT_GE(red, 1);
  EXPECT_LT(red, view->resultsList->rowCount());
  window_->grab().save(QString(KV_BINARY_DIR) + "/tvl-optimisation-results.png");

  // Steps from a file: the base problem again, then one point per line.
  const std::filesystem::path steps = sandbox_.root() / "work" / "steps.txt";
  std::ofstream(steps) << "1.2\n1.4\n";
  view->chooseStepsFile = [&] { return steps.string(); };
  window_->LoadSteps();
  ASSERT_EQ(doc.problems.size(), 3u) << LastAsked();
  ASSERT_EQ(view->resultsList->rowCount(), 3);
  EXPECT_EQ(view->resultsList->item(1, 1)->text(), "1.2");
  EXPECT_EQ(view->resultsList->item(2, 1)->text(), "1.4");
  EXPECT_FALSE(IsNoValueCode(doc.problems[2].GetValue(0)));

  // Three variations, the second deleted: the first and third keep their columns' values.
  CLVariation second = scale, third = scale;
  second.third = 1.2, third.third = 1.4;
  view->AddVariation(second);
  view->AddVariation(third);
  for (CLProblem& p : doc.problems) {
    p.changes.resize(1);
    CLChange b(second), c(third);
    b.angleOrFactor = 11, c.angleOrFactor = 33;
    p.changes.push_back(b);
    p.changes.push_back(c);
  }
  const double firstFactor = doc.problems[1].changes[0].angleOrFactor;
  view->SelectPage(kItemsTab);
  SelectRows(view->variationsList, {1});
  prompts_->Script({kv::base::IDYES});
  Click(view->button1023);
  EXPECT_EQ(LastAsked(), "Are you sure you want to remove  variation '" + view->variationsList->item(0, 0)->text().toStdString() + "'?");
  ASSERT_EQ(doc.variations.items.size(), 2u);
  EXPECT_EQ(StatusText(), "1 variation deleted");
  ASSERT_EQ(doc.problems[1].changes.size(), 2u);
  EXPECT_EQ(doc.problems[1].changes[0].angleOrFactor, firstFactor);
  EXPECT_EQ(doc.problems[1].changes[1].angleOrFactor, 33);
  EXPECT_EQ(view->variationsList->rowCount(), 2);
}

}  // namespace
}  // namespace tvl::gui
