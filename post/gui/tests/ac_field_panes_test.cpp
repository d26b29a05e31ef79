// The harmonic field frame with its Values window and legend on the skin-effect wire, opened
// from its problem as a user opens it: the legend follows the picture, a point picked in the
// picture shows its values, a contour drawn in the view gives the losses inside it, and the
// Values window sits beside the picture.
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMouseEvent>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

#include "common/problem_kind.h"
#include "platform/gui/testing/offscreen_application.h"
#include "post/acvalues/ac_evaluator.h"
#include "post/acvalues/ac_integrals.h"
#include "post/gui/ac_legend_wnd.h"
#include "post/gui/ac_panes.h"
#include "post/gui/ac_values_wnd.h"
#include "post/gui/hs_field_frame.h"
#include "post/gui/hs_field_view.h"
#include "post/gui/tests/hs_examples.h"

namespace {

using namespace kv::post::gui;
using namespace DavuZaduzEddy;
namespace fs = std::filesystem;

fs::path Output(const std::string& file) {
  const fs::path dir = fs::path(KV_BINARY_DIR) / "test-output" / "ac-values";
  fs::create_directories(dir);
  return dir / file;
}

void Click(QWidget* target, QPoint p) {
  QMouseEvent press(QEvent::MouseButtonPress, p, target->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, p, target->mapToGlobal(p), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(target, &release);
  QCoreApplication::processEvents();
}

class AcFieldPanesTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { kv::post::gui::testing::SolvedHsExamples(); }
  void SetUp() override {
    kv::gui::testing::OffscreenApplication();
    world_ = std::make_unique<kv::post::gui::testing::ProblemWorld>();
    RegisterHsPictureClasses();
    auto harmonic = std::make_unique<HsFieldTemplate>(true);
    InstallHarmonicResultsOpener(harmonic.get());
    world_->App().AddDocTemplate(std::move(harmonic));
    previous_ = HsFieldFrame::SetSidePaneMaker(nullptr);
    InstallAcSidePanes();
  }
  void TearDown() override {
    world_.reset();
    InstallHarmonicResultsOpener(nullptr);
    HsFieldFrame::SetSidePaneMaker(previous_);
  }
  std::unique_ptr<kv::post::gui::testing::ProblemWorld> world_;
  HsFieldFrame::SidePaneMaker previous_;
};

TEST_F(AcFieldPanesTest, ValuesWindowAndLegendBesideTheFieldPicture) {
  CProblemDoc* problem = world_->Problem("skin_effect_wire");
  ASSERT_NE(problem, nullptr);
  problem->OpenResultsDocument();
  ASSERT_NE(problem->GetResultsDocument(), nullptr);
  auto* frame = dynamic_cast<HsFieldFrame*>(problem->GetResultsDocument()->Frames().front());
  ASSERT_NE(frame, nullptr);
  frame->resize(1200, 700);
  frame->show();
  QCoreApplication::processEvents();
  HsFieldView* view = frame->MainView();
  ASSERT_NE(view, nullptr);
  view->ZoomToExtents();
  view->RefreshNow();
  ShowDoc& doc = *view->Eddy();

  // The legend came with the colour map and shows the view's quantity and range.
  AcLegendWnd* legend = AcLegendOf(*frame);
  ASSERT_NE(legend, nullptr);
  EXPECT_EQ(legend->ValueTexts().size(), 11u);
  const int code = view->Settings().colourQuantity;
  EXPECT_EQ(legend->Scale().start * std::pow(10.0, legend->Scale().exponent),
            static_cast<double>(view->Settings().range[static_cast<std::size_t>(code)][0]));
  // Another quantity in the view: the legend follows.
  const int amplitude = MakeQuantityCode(8, 2, doc.Kind());
  view->SetDisplay(1, amplitude, nullptr, -1, -1);
  view->RefreshNow();
  QCoreApplication::processEvents();
  EXPECT_NE(legend->Titles()[2].find("Amplitude"), std::string::npos);

  // The Values window: a click in the picture in values-point mode shows the point's values.
  ASSERT_NE(frame->CreateSidePane(0), nullptr);
  AcValuesWnd* values = AcValuesOf(*frame);
  ASSERT_NE(values, nullptr);
  if (!view->PointMode()) view->TogglePointMode();
  QCoreApplication::processEvents();
  Click(view->viewport(), view->PixelOf(1.0f, 0.5f));
  const auto* x = values->Model().Local().FindItem(AcItems::kX);
  ASSERT_NE(x, nullptr);
  EXPECT_NEAR(x->value, 1.0, 0.05);
  const int jAt = MakeQuantityCode(8, 0, doc.Kind());
  EXPECT_TRUE(values->Model().Local().FindItem(jAt)->HasValue());
  // A double click on a quantity shows it in colours; its item turns blue.
  values->Activate(*values->Model().Local().FindItem(jAt));
  EXPECT_EQ(view->Settings().colourQuantity, jAt);
  EXPECT_EQ(values->WidgetItemOf(*values->Model().Local().FindItem(jAt))->foreground(0).color(), QColor(0, 0, 255));
  EXPECT_NE(values->WidgetItemOf(*values->Model().Local().FindItem(amplitude))->foreground(0).color(), QColor(0, 0, 255));

  // A circle of 3 mm drawn in the view: the losses inside are those of the wire.
  if (view->PointMode()) view->TogglePointMode();
  view->AddContourLine({3, 0}, {-3, 0}, std::numbers::pi);
  view->AddContourLine({-3, 0}, {3, 0}, std::numbers::pi);
  view->RefreshAfterContourChange();
  values->OnDocumentUpdate(2);
  QCoreApplication::processEvents();
  ASSERT_EQ(view->ContourOf().BranchCount(), 1u);
  values->Model().ActivateItem(*values->Model().Integral().Root(), false);
  AcIntegralSubtree* joule = values->Model().Integral().FindSubtree(21);
  ASSERT_NE(joule, nullptr);
  values->Model().ActivateItem(*joule, false);
  const int copper = doc.BlockLabelIndex(static_cast<std::size_t>(doc.Model().FindBlockAt(0, 0)));
  const double P = IntegrateOverLabel(doc, 21, copper).value[4] / 2;
  EXPECT_NEAR(joule->slotItems[1]->value, P, 2e-3 * P);
  values->Sync();
  values->Tree()->scrollToTop();
  QCoreApplication::processEvents();
  frame->grab().save(QString::fromStdString(Output("field-frame-with-values.png").string()));
}

}  // namespace

namespace {

TEST_F(AcFieldPanesTest, AnimationCommandRecordsAPeriodOverThePicture) {
  InstallAcFieldAnimation();
  CProblemDoc* problem = world_->Problem("skin_effect_wire");
  ASSERT_NE(problem, nullptr);
  problem->OpenResultsDocument();
  auto* frame = dynamic_cast<HsFieldFrame*>(problem->GetResultsDocument()->Frames().front());
  ASSERT_NE(frame, nullptr);
  frame->resize(700, 500);
  frame->show();
  QCoreApplication::processEvents();
  HsFieldView* view = frame->MainView();
  ShowDoc& doc = *view->Eddy();
  view->SetDisplay(1, MakeQuantityCode(8, 0, doc.Kind()), nullptr, -1, -1);
  view->RefreshNow();
  doc.SetPhase(30);
  ASSERT_TRUE(view->OnCmdMsg(HsCommands::kAnimate, 0, nullptr, nullptr));
  ASSERT_TRUE(view->Animating());
  // Recording: one frame per phase step; the frame overlay then shows the played frames.
  QLabel* overlay = view->viewport()->findChild<QLabel*>(QStringLiteral("ac-animation-frame"));
  ASSERT_NE(overlay, nullptr);
  QElapsedTimer clock;
  clock.start();
  std::vector<QImage> shown;
  while (clock.elapsed() < 30000 && shown.size() < 80) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (overlay->isVisible() && !overlay->pixmap(Qt::ReturnByValue).isNull()) {
      const QImage now = overlay->pixmap(Qt::ReturnByValue).toImage();
      if (shown.empty() || now != shown.back()) shown.push_back(now);
    }
  }
  ASSERT_GE(shown.size(), 10u);
  EXPECT_NE(shown.front(), shown[shown.size() / 4]);
  shown[shown.size() / 4].save(QString::fromStdString(Output("view-animation-frame.png").string()));
  // Stopping gives the document the phase of the start and hides the frames.
  ASSERT_TRUE(view->OnCmdMsg(HsCommands::kAnimate, 0, nullptr, nullptr));
  EXPECT_FALSE(view->Animating());
  EXPECT_EQ(doc.GetPhase(), 30);
  EXPECT_EQ(view->viewport()->findChild<QLabel*>(QStringLiteral("ac-animation-frame")), nullptr);
  HsFieldView::SetAnimationFactory(nullptr);
}

}  // namespace

namespace {

TEST_F(AcFieldPanesTest, AcConductionResultsShowTheirOwnChaptersWithoutWizards) {
  CProblemDoc* problem = world_->Problem("lossy_dielectric");
  ASSERT_NE(problem, nullptr);
  problem->OpenResultsDocument();
  ASSERT_NE(problem->GetResultsDocument(), nullptr);
  auto* frame = dynamic_cast<HsFieldFrame*>(problem->GetResultsDocument()->Frames().front());
  ASSERT_NE(frame, nullptr);
  frame->resize(1000, 600);
  frame->show();
  QCoreApplication::processEvents();
  HsFieldView* view = frame->MainView();
  ShowDoc& doc = *view->Eddy();
  ASSERT_EQ(doc.Kind(), KindCode(ProblemKind::AcConduction));
  ASSERT_NE(frame->CreateSidePane(0), nullptr);
  AcValuesWnd* values = AcValuesOf(*frame);
  ASSERT_NE(values, nullptr);
  EXPECT_EQ(values->Model().Inductance(), nullptr);
  EXPECT_EQ(values->Model().Impedance(), nullptr);
  EXPECT_EQ(values->Model().Tree().TopLevel().size(), 2u);
  // A point in the insulation (1 mm to 5 mm): the potential and the conduction current there.
  const double mm = 1e-3 * doc.Model().Factor();
  values->ShowPointValues(3 * mm, 0);
  const auto* potential = values->Model().Local().FindItem(MakeQuantityCode(0, 2, doc.Kind()));
  ASSERT_NE(potential, nullptr);
  ASSERT_TRUE(potential->HasValue());
  EXPECT_GT(potential->value, 0);
  EXPECT_LT(potential->value, 10);
  // log-shaped between 10 V at 1 mm and 0 at 5 mm.
  EXPECT_NEAR(potential->value, 10 * std::log(5.0 / 3.0) / std::log(5.0), 0.05);
  // The apparent current through a circle in the insulation, against the analytic admittance.
  view->AddContourLine({static_cast<float>(3 * mm), 0}, {static_cast<float>(-3 * mm), 0}, std::numbers::pi);
  view->AddContourLine({static_cast<float>(-3 * mm), 0}, {static_cast<float>(3 * mm), 0}, std::numbers::pi);
  view->RefreshAfterContourChange();
  values->OnDocumentUpdate(2);
  values->Model().ActivateItem(*values->Model().Integral().Root(), false);
  AcIntegralSubtree* total = values->Model().Integral().FindSubtree(27);
  ASSERT_NE(total, nullptr);
  values->Model().ActivateItem(*total, false);
  const double w = 2 * std::numbers::pi * 5e3;
  const double Y = 2 * std::numbers::pi * std::abs(std::complex<double>(1e-6, w * 4 * 8.8541878128e-12)) / std::log(5.0);
  EXPECT_NEAR(total->slotItems[0]->value, 10 * Y, 0.02 * 10 * Y);
  values->Sync();
  QCoreApplication::processEvents();
  frame->grab().save(QString::fromStdString(Output("ac-conduction-values.png").string()));
}

}  // namespace
