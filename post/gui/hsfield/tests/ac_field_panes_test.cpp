// The harmonic field frame with its Values window and legend on the skin-effect wire, opened
// from its problem as a user opens it: the legend follows the picture, a point picked in the
// picture shows its values, a contour drawn in the view gives the losses inside it, and the
// Values window sits beside the picture.
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QDockWidget>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <fstream>
#include <complex>
#include <numbers>

#include "common/problem_kind.h"
#include "platform/gfx/recording_dc.h"
#include "platform/gui/frames.h"
#include "platform/gui/picture_view.h"
#include "platform/gui/testing/offscreen_application.h"
#include "post/acvalues/ac_evaluator.h"
#include "post/acvalues/ac_integrals.h"
#include "post/gui/hsfield/ac_legend_wnd.h"
#include "post/gui/hsfield/ac_lines_dialog.h"
#include "post/gui/hsfield/ac_view_dialog.h"
#include "post/gui/values/ac_wizards.h"
#include "post/gui/hsfield/ac_panes.h"
#include "post/gui/values/ac_values_wnd.h"
#include "post/gui/hsfield/hs_field_frame.h"
#include "post/gui/hsfield/hs_field_view.h"
#include "post/gui/plots/hs_table_window.h"
#include "post/gui/plots/hs_xyplot_window.h"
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

/// What the command's update handler says, as a menu asks before it shows.
kv::doc::CmdUI Update(HsFieldFrame& frame, kv::doc::CommandId id) {
  kv::doc::CmdUI ui(id, true);
  frame.OnCmdMsg(id, kv::doc::kUpdateCode, &ui, nullptr);
  return ui;
}

/// Clicks the frame's tool button of a command; false when it is missing, hidden or disabled.
bool Press(HsFieldFrame& frame, kv::doc::CommandId id) {
  frame.OnIdleUpdateCmdUI();
  QAction* action = frame.Action(id);
  if (action == nullptr || !action->isVisible() || !action->isEnabled()) return false;
  action->trigger();
  QCoreApplication::processEvents();
  return true;
}

/// Clicks the frame's tool button of a command; `inDialog` acts in the modal dialog the command opens.
template <class Dialog>
bool CommandWithDialog(HsFieldFrame& frame, kv::doc::CommandId id, const std::function<void(Dialog&)>& inDialog) {
  bool seen = false;
  QTimer::singleShot(0, [&] {
    auto* dialog = dynamic_cast<Dialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    seen = true;
    inDialog(*dialog);
    if (dialog->isVisible()) dialog->reject();
  });
  QAction* action = frame.Action(id);
  if (action == nullptr || !action->isEnabled()) return false;
  action->trigger();
  return seen;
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
    previousCommands_ = HsFieldView::SetViewCommands({});
    InstallAcViewCommands();
  }
  void TearDown() override {
    world_.reset();
    InstallHarmonicResultsOpener(nullptr);
    HsFieldFrame::SetSidePaneMaker(previous_);
    HsFieldView::SetViewCommands(previousCommands_);
  }
  HsFieldFrame* OpenFrame(const char* example, QSize size) {
    CProblemDoc* problem = world_->Problem(example);
    if (problem == nullptr) return nullptr;
    problem->OpenResultsDocument();
    if (problem->GetResultsDocument() == nullptr) return nullptr;
    auto* frame = dynamic_cast<HsFieldFrame*>(problem->GetResultsDocument()->Frames().front());
    if (frame == nullptr) return nullptr;
    frame->resize(size);
    frame->show();
    QCoreApplication::processEvents();
    return frame;
  }
  std::unique_ptr<kv::post::gui::testing::ProblemWorld> world_;
  HsFieldFrame::SidePaneMaker previous_;
  HsViewCommands previousCommands_;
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

TEST_F(AcFieldPanesTest, AnOpenIntegralChapterFollowsTheContourAtOnce) {
  HsFieldFrame* frame = OpenFrame("skin_effect_wire", {1200, 700});
  ASSERT_NE(frame, nullptr);
  HsFieldView* view = frame->MainView();
  ASSERT_NE(view, nullptr);
  ASSERT_NE(frame->CreateSidePane(0), nullptr);
  AcValuesWnd* values = AcValuesOf(*frame);
  ASSERT_NE(values, nullptr);
  auto circle = [view](float r) {
    view->ClearContour();
    view->AddContourLine({r, 0}, {-r, 0}, std::numbers::pi);
    view->AddContourLine({-r, 0}, {r, 0}, std::numbers::pi);
    view->RefreshAfterContourChange();
  };
  circle(0.5f);
  const kv::post::values::Contour inside = view->ContourOf();
  circle(3);
  values->Model().ActivateItem(*values->Model().Integral().Root(), false);
  AcIntegralSubtree* joule = values->Model().Integral().FindSubtree(21);
  ASSERT_NE(joule, nullptr);
  values->Model().ActivateItem(*joule, false);
  values->Sync();
  ASSERT_EQ(joule->slotItems.count(1), 1u);
  const double whole = joule->slotItems[1]->value;
  ASSERT_GT(whole, 0);
  const QString shownBefore = values->WidgetItemOf(*joule->slotItems[1])->text(0);

  // The smaller circle in its place, with no other use of the window: the open losses are
  // those inside it, in the model and in the tree.
  view->ReplaceContour(inside);
  joule = values->Model().Integral().FindSubtree(21);
  ASSERT_NE(joule, nullptr);
  ASSERT_EQ(joule->slotItems.count(1), 1u);
  const double inner = joule->slotItems[1]->value;
  EXPECT_GT(inner, 0);
  EXPECT_LT(inner, 0.9 * whole);
  const QTreeWidgetItem* shown = values->WidgetItemOf(*joule->slotItems[1]);
  ASSERT_NE(shown, nullptr);
  EXPECT_NE(shown->text(0), shownBefore);
  values->Tree()->scrollToTop();
  QCoreApplication::processEvents();
  frame->grab().save(QString::fromStdString(Output("integrals-follow-the-contour.png").string()));

  // The contour taken away: the chapter says there is none.
  view->ClearContour();
  EXPECT_EQ(values->Model().Integral().FindSubtree(21), nullptr);
  EXPECT_NE(values->Model().Integral().FindItem(AcItems::kNoContour), nullptr);
}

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

namespace {

TEST_F(AcFieldPanesTest, ViewSettingsDialogFromToolBarAndMenuAppliesKeepsAndCancels) {
  HsFieldFrame* frame = OpenFrame("skin_effect_wire", {1000, 650});
  ASSERT_NE(frame, nullptr);
  HsFieldView* view = frame->MainView();
  ShowDoc& doc = *view->Eddy();
  AcLegendWnd* legend = AcLegendOf(*frame);
  ASSERT_NE(legend, nullptr);
  EXPECT_TRUE(Update(*frame, HsCommands::kViewSettings).Enabled());
  const int colours = view->Settings().colourCount;
  const int rms = MakeQuantityCode(8, 1, doc.Kind());
  // OK: five colours of the RMS current density; the legend and the component button follow.
  ASSERT_TRUE(CommandWithDialog<AcViewDialog>(*frame, HsCommands::kViewSettings, [&](AcViewDialog& d) {
    d.colours->setText(QStringLiteral("5"));
    d.component[1]->click();
    d.grab().save(QString::fromStdString(Output("view-settings-from-menu.png").string()));
    d.ok->click();
  }));
  EXPECT_EQ(view->Settings().colourCount, 5);
  EXPECT_EQ(view->GetDisplayedComponent(), 1);
  EXPECT_EQ(view->Settings().colourQuantity, rms);
  EXPECT_EQ(legend->ComputeLayout().bands.size(), 5u);
  // From the view's context menu: Apply, then Cancel; the view returns to what it had at the
  // opening, phase too.
  doc.SetPhase(20);
  bool inDialog = false;
  QTimer::singleShot(0, [&] {
    auto* d = dynamic_cast<AcViewDialog*>(QApplication::activeModalWidget());
    if (d == nullptr) return;
    inDialog = true;
    d->colours->setText(QStringLiteral("8"));
    d->phase->setText(QStringLiteral("75"));
    d->apply->click();
    EXPECT_EQ(view->Settings().colourCount, 8);
    EXPECT_EQ(legend->ComputeLayout().bands.size(), 8u);
    d->cancel->click();
  });
  std::map<kv::doc::CommandId, bool> enabled;
  kv::gui::PopupMenu::ScriptChoice([&](QMenu& menu) {
    for (QAction* a : menu.actions()) enabled[kv::gui::CommandOf(a)] = a->isEnabled();
    return HsCommands::kViewSettings;
  });
  const QPoint at = view->PixelOf(1.0f, 0.5f);
  QMouseEvent press(QEvent::MouseButtonPress, at, view->viewport()->mapToGlobal(at), Qt::RightButton, Qt::RightButton,
                    Qt::NoModifier);
  QApplication::sendEvent(view->viewport(), &press);
  kv::gui::PopupMenu::ScriptChoice({});
  QCoreApplication::processEvents();
  EXPECT_TRUE(enabled[HsCommands::kViewSettings]);
  EXPECT_TRUE(enabled[HsCommands::kLinesDialog]);
  EXPECT_TRUE(inDialog);
  EXPECT_EQ(view->Settings().colourCount, 5);
  EXPECT_EQ(legend->ComputeLayout().bands.size(), 5u);
  EXPECT_EQ(doc.GetPhase(), 20);
  EXPECT_NE(colours, 5);
  doc.SetPhase(0);
}

/// Runs a command from the view's context menu (a right click in the picture); false when
/// the menu lacks it or shows it disabled.
bool FromContextMenu(HsFieldView& view, kv::doc::CommandId id) {
  bool enabled = false;
  kv::gui::PopupMenu::ScriptChoice([&](QMenu& menu) {
    for (QAction* a : menu.actions())
      if (kv::gui::CommandOf(a) == id) enabled = a->isEnabled();
    return enabled ? id : kv::doc::CommandId{0};
  });
  const QPoint at = view.PixelOf(1.0f, 0.5f);
  QMouseEvent press(QEvent::MouseButtonPress, at, view.viewport()->mapToGlobal(at), Qt::RightButton, Qt::RightButton,
                    Qt::NoModifier);
  QApplication::sendEvent(view.viewport(), &press);
  kv::gui::PopupMenu::ScriptChoice({});
  QCoreApplication::processEvents();
  return enabled;
}

TEST_F(AcFieldPanesTest, PictureSettingsAreSavedAndLoadedFromTheViewsMenu) {
  HsFieldFrame* frame = OpenFrame("skin_effect_wire", {1000, 650});
  ASSERT_NE(frame, nullptr);
  HsFieldView* view = frame->MainView();
  ShowDoc& doc = *view->Eddy();
  AcLegendWnd* legend = AcLegendOf(*frame);
  ASSERT_NE(legend, nullptr);
  kv::doc::HeadlessHost& host = world_->Host();
  const fs::path file = Output("wire-picture.kps");
  fs::remove(file);

  // A zoomed picture of seven colours of the current density's amplitude, at 40 degrees, with a
  // circle of 1.5 mm drawn round the wire's centre.
  view->FitModelRect({-1.5f, -1.0f, 2.5f, 1.5f}, true, false);
  kv::post::values::PictureSettings s = view->Settings();
  s.colourCount = 7;
  s.colourQuantity = MakeQuantityCode(8, 2, doc.Kind());
  view->ApplySettings(s);
  ChangePhase(doc, 40);
  view->AddContourLine({1.5f, 0}, {-1.5f, 0}, std::numbers::pi);
  view->AddContourLine({-1.5f, 0}, {1.5f, 0}, std::numbers::pi);
  const kv::ui::ModelRect zoomed = view->GetVisibleRect();
  host.Clear();
  host.ScriptFileDialogs({file});
  ASSERT_TRUE(FromContextMenu(*view, HsCommands::kSavePictureSettings));
  ASSERT_EQ(host.FileDialogs().size(), 1u);
  const kv::doc::FileDialogRequest& asked = host.FileDialogs()[0];
  EXPECT_FALSE(asked.open);
  EXPECT_EQ(asked.title, "Save Picture Settings");
  EXPECT_EQ(asked.defaultExtension, "kps");
  EXPECT_EQ(asked.initialPath, fs::path(doc.GetPathName()).replace_extension());
  ASSERT_TRUE(fs::exists(file));

  // Everything changed back, then loaded: zoom, colours, quantity, phase and contour return,
  // and the legend follows.
  view->ZoomToExtents();
  s.colourCount = 20;
  s.colourQuantity = MakeQuantityCode(8, 1, doc.Kind());
  view->ApplySettings(s);
  ChangePhase(doc, 0);
  view->ClearContour();
  host.ScriptFileDialogs({file});
  ASSERT_TRUE(FromContextMenu(*view, HsCommands::kLoadPictureSettings));
  EXPECT_TRUE(host.FileDialogs().back().open);
  EXPECT_EQ(host.FileDialogs().back().title, "Load Picture Settings");
  EXPECT_EQ(view->Settings().colourCount, 7);
  EXPECT_EQ(view->Settings().colourQuantity, MakeQuantityCode(8, 2, doc.Kind()));
  EXPECT_EQ(view->GetDisplayedComponent(), 2);
  EXPECT_NEAR(doc.GetPhase(), 40, 1e-4);
  ASSERT_EQ(view->ContourOf().BranchCount(), 1u);
  EXPECT_TRUE(view->ContourOf().Branches()[0].Closed());
  const kv::ui::ModelRect back = view->GetVisibleRect();
  EXPECT_NEAR(back.left, zoomed.left, 1e-3);
  EXPECT_NEAR(back.right, zoomed.right, 1e-3);
  EXPECT_NEAR(back.bottom, zoomed.bottom, 1e-3);
  EXPECT_EQ(legend->ComputeLayout().bands.size(), 7u);
  EXPECT_TRUE(host.Prompts().empty());

  // A file cut short: a warning names it and the view keeps what it shows; a cancelled dialog
  // does nothing.
  std::vector<char> bytes;
  {
    std::ifstream in(file, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const fs::path cut = Output("wire-picture-cut.kps");
  {
    std::ofstream out(cut, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size() / 2));
  }
  ChangePhase(doc, 10);
  host.ScriptFileDialogs({cut, std::nullopt});
  const bool quiet = world_->App().SetQuiet(false);  // the warning is asked, not only traced
  ASSERT_TRUE(FromContextMenu(*view, HsCommands::kLoadPictureSettings));
  world_->App().SetQuiet(quiet);
  ASSERT_EQ(host.Prompts().size(), 1u);
  EXPECT_NE(host.Prompts()[0].text.find("could not be read"), std::string::npos);
  EXPECT_NE(host.Prompts()[0].text.find(cut.string()), std::string::npos);
  EXPECT_EQ(host.Prompts()[0].icon, kv::base::Icon::Warning);
  EXPECT_EQ(doc.GetPhase(), 10);
  EXPECT_EQ(view->ContourOf().BranchCount(), 1u);
  const std::size_t dialogs = host.FileDialogs().size();
  ASSERT_TRUE(FromContextMenu(*view, HsCommands::kSavePictureSettings));
  EXPECT_EQ(host.FileDialogs().size(), dialogs + 1);
  EXPECT_EQ(host.Prompts().size(), 1u);
  ChangePhase(doc, 0);
}

/// What the Values menu shows for an item of the tree (a right click on it) and what it
/// runs: the chosen command, or none to look only.
struct MenuSeen {
  bool shown = false;
  std::map<kv::doc::CommandId, std::pair<bool, bool>> state;  ///< enabled, checked
};
MenuSeen ValuesMenu(AcValuesWnd& values, const kv::post::valuesview::ValuesItem* item, kv::doc::CommandId choose) {
  MenuSeen seen;
  kv::gui::PopupMenu::ScriptChoice([&](QMenu& menu) {
    seen.shown = true;
    for (QAction* a : menu.actions()) seen.state[kv::gui::CommandOf(a)] = {a->isEnabled(), a->isChecked()};
    return choose;
  });
  QTreeWidget* tree = values.Tree();
  QPoint at(2, tree->viewport()->height() - 2);  // below the last item when none is asked for
  if (item != nullptr) {
    QTreeWidgetItem* w = values.WidgetItemOf(*item);
    tree->scrollToItem(w);
    at = tree->visualItemRect(w).center();
  }
  QContextMenuEvent event(QContextMenuEvent::Mouse, at, tree->viewport()->mapToGlobal(at));
  QApplication::sendEvent(tree->viewport(), &event);
  kv::gui::PopupMenu::ScriptChoice({});
  QCoreApplication::processEvents();
  return seen;
}

TEST_F(AcFieldPanesTest, ValuesMenuShowsTheCaretsQuantityAndTypesAPoint) {
  HsFieldFrame* frame = OpenFrame("skin_effect_wire", {1200, 700});
  ASSERT_NE(frame, nullptr);
  HsFieldView* view = frame->MainView();
  ShowDoc& doc = *view->Eddy();
  ASSERT_NE(frame->CreateSidePane(0), nullptr);
  AcValuesWnd* values = AcValuesOf(*frame);
  ASSERT_NE(values, nullptr);
  QCoreApplication::processEvents();
  // The pane starts at twelve tree indents.
  const int preferred = values->GetPreferredWidth(frame->width());
  EXPECT_EQ(preferred, std::min(12 * values->Tree()->indentation(), frame->width() / 3));
  EXPECT_NEAR(frame->SidePane(0)->width(), preferred, 12);
  // No item under the click: no menu.
  EXPECT_FALSE(ValuesMenu(*values, nullptr, 0).shown);
  values->ShowPointValues(1.0, 0.5);
  auto& local = values->Model().Local();
  namespace C = AcValuesCommands;
  using Q = kv::post::valuesview::ValuesItem;
  const Q* jAt = local.FindItem(MakeQuantityCode(8, 0, doc.Kind()));
  const Q* bx = local.FindItem(MakeQuantityCode(3, 0, doc.Kind()));    // a component of B: vector 0
  const Q* hVec = local.FindItem(MakeQuantityCode(5, 0, doc.Kind()));  // H: vector 1
  const Q* potential = local.FindItem(MakeQuantityCode(0, 0, doc.Kind()));
  ASSERT_TRUE(jAt && bx && hVec && potential);

  // Colours: on with the item's quantity (checked after), then off again.
  MenuSeen seen = ValuesMenu(*values, jAt, C::kColourMap);
  ASSERT_TRUE(seen.shown);
  EXPECT_TRUE(seen.state[C::kColourMap].first);
  EXPECT_TRUE(seen.state[C::kEnterPoint].first);
  EXPECT_EQ(view->Settings().colourQuantity, jAt->id);
  EXPECT_TRUE(view->DisplayFlags() & HsLayers::kColourMap);
  EXPECT_EQ(values->WidgetItemOf(*jAt)->foreground(0).color(), QColor(0, 0, 255));
  seen = ValuesMenu(*values, jAt, C::kColourMap);
  EXPECT_TRUE(seen.state[C::kColourMap].second);
  EXPECT_FALSE(view->DisplayFlags() & HsLayers::kColourMap);

  // Vectors by the quantity's vector: none for the potential; B's component shows vector 0,
  // H vector 1, the same again switches them off.
  struct VectorCase {
    const Q* item;
    bool enabled;
    int shown;  ///< vector index after the command, -1 off
  };
  const bool before = view->DisplayFlags() & HsLayers::kVectors;
  ASSERT_FALSE(before);
  for (const VectorCase& c : {VectorCase{potential, false, -1}, VectorCase{bx, true, 0}, VectorCase{hVec, true, 1},
                              VectorCase{hVec, true, -1}}) {
    seen = ValuesMenu(*values, c.item, c.enabled ? C::kVectors : 0);
    EXPECT_EQ(seen.state[C::kVectors].first, c.enabled) << c.item->id;
    const bool on = view->DisplayFlags() & HsLayers::kVectors;
    EXPECT_EQ(on, c.shown >= 0) << c.item->id;
    if (c.shown >= 0) {
      EXPECT_EQ(view->Settings().vectorKind, c.shown);
    }
  }
  // Field lines: a toggle.
  const bool lines = view->DisplayFlags() & HsLayers::kIsolines;
  ValuesMenu(*values, potential, C::kIsolines);
  EXPECT_NE(static_cast<bool>(view->DisplayFlags() & HsLayers::kIsolines), lines);
  ValuesMenu(*values, potential, C::kIsolines);
  EXPECT_EQ(static_cast<bool>(view->DisplayFlags() & HsLayers::kIsolines), lines);

  // Enter Point: values-point mode on and the x coordinate's editor open; the typed point is
  // taken and the cursor goes onto it in the picture.
  if (view->PointMode()) view->TogglePointMode();
  ValuesMenu(*values, potential, C::kEnterPoint);
  EXPECT_TRUE(view->PointMode());
  ASSERT_NE(values->LabelEditor(), nullptr);
  const Q* x = local.FindItem(AcItems::kX);
  EXPECT_EQ(values->Tree()->currentItem(), values->WidgetItemOf(*x));
  values->LabelEditor()->setText(QStringLiteral("1.5 : 0.25"));
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(values->LabelEditor(), &enter);
  QCoreApplication::processEvents();
  EXPECT_EQ(values->LabelEditor(), nullptr);
  EXPECT_NEAR(local.FindItem(AcItems::kX)->value, 1.5, 1e-6);
  EXPECT_NEAR(local.FindItem(AcItems::kY)->value, 0.25, 1e-6);
  if (frame->GetActiveView() == view) {
    EXPECT_EQ(QCursor::pos(), view->viewport()->mapToGlobal(view->PixelOf(1.5f, 0.25f)));
  }

  // An add-in command chosen in the menu runs for a results window (view kind 3).
  std::vector<std::pair<kv::doc::CommandId, int>> ran;
  const AcValuesWnd::AddinRunner installed =
      AcValuesWnd::SetAddinRunner([&ran](kv::doc::CommandId id, int kind) { ran.push_back({id, kind}); });
  ValuesMenu(*values, jAt, 15002);
  AcValuesWnd::SetAddinRunner(installed);
  ASSERT_EQ(ran.size(), 1u);
  EXPECT_EQ(ran[0], (std::pair<kv::doc::CommandId, int>{15002, 3}));

  // Copy puts the item's text on the clipboard; Close closes the pane and values-point mode.
  ValuesMenu(*values, jAt, C::kCopy);
  EXPECT_EQ(QApplication::clipboard()->text().split(QLatin1Char('\n')).first(), AcValuesItemText(*jAt));
  ValuesMenu(*values, jAt, HsCommands::kValuesClose);
  QCoreApplication::processEvents();
  EXPECT_EQ(frame->SidePane(0), nullptr);
  EXPECT_FALSE(view->PointMode());
}

TEST_F(AcFieldPanesTest, LegendMenuAndThePrintedPageWithTheLegendBesideThePicture) {
  HsFieldFrame* frame = OpenFrame("skin_effect_wire", {1000, 650});
  ASSERT_NE(frame, nullptr);
  HsFieldView* view = frame->MainView();
  AcLegendWnd* legend = AcLegendOf(*frame);
  ASSERT_NE(legend, nullptr);
  kv::post::values::PictureSettings s = view->Settings();
  s.colourCount = 6;
  view->ApplySettings(s);
  QCoreApplication::processEvents();

  // Printed on a page of 3000 by 2000 dots: the picture in the left four fifths, the legend's
  // six bands and its frame in the right fifth.
  kv::gfx::DeviceCaps caps;
  caps.dpiX = caps.dpiY = 300, caps.width = 3000, caps.height = 2000;
  caps.physicalOffsetX = caps.physicalOffsetY = 300;  // no margin kept inside the printable part
  kv::gfx::RecordingDC dc(caps, true);
  kv::gui::PrintInfo info;
  info.rectDraw = {0, 0, 3000, 2000};
  view->OnPrint(dc, info);
  const double split = 3000 - 600;
  // The wire's colours lie round the centre of the picture's part.
  auto centre = [](const kv::gfx::RecordingDC& d) {
    double lo = 1e9, hi = -1e9;
    for (const kv::gfx::Primitive* p : d.OfKind(kv::gfx::Primitive::Kind::Polygon))
      for (const kv::gfx::PointF& q : p->points) lo = std::min(lo, q.x), hi = std::max(hi, q.x);
    return (lo + hi) / 2;
  };
  int bands = 0;
  for (const kv::gfx::Primitive* p : dc.OfKind(kv::gfx::Primitive::Kind::Rectangle))
    if (p->rect.left >= split && p->state.brush.style == kv::gfx::Brush::Solid) ++bands;
  EXPECT_EQ(bands, 6);
  EXPECT_NEAR(centre(dc), split / 2, 30);
  EXPECT_FALSE(dc.OfKind(kv::gfx::Primitive::Kind::Text).empty());

  // The legend's menu: black and white is the picture's and checked with it; Close closes it.
  std::map<kv::doc::CommandId, std::pair<bool, bool>> state;
  auto menu = [&](kv::doc::CommandId choose) {
    bool shown = false;
    kv::gui::PopupMenu::ScriptChoice([&](QMenu& m) {
      shown = true;
      for (QAction* a : m.actions()) state[kv::gui::CommandOf(a)] = {a->isEnabled(), a->isChecked()};
      return choose;
    });
    const QPoint at(legend->width() / 2, legend->height() / 2);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, legend->mapToGlobal(at));
    QApplication::sendEvent(legend, &event);
    kv::gui::PopupMenu::ScriptChoice({});
    QCoreApplication::processEvents();
    return shown;
  };
  const bool grey = view->IsMonochrome();
  ASSERT_TRUE(menu(AcLegendCommands::kMonochrome));
  EXPECT_TRUE(state[AcLegendCommands::kResetRange].first);
  EXPECT_TRUE(state[AcLegendCommands::kCopy].first);
  EXPECT_TRUE(state[AcLegendCommands::kMonochrome].first);
  EXPECT_EQ(state[AcLegendCommands::kMonochrome].second, grey);
  EXPECT_NE(view->IsMonochrome(), grey);
  ASSERT_TRUE(menu(AcLegendCommands::kCopy));
  EXPECT_EQ(state[AcLegendCommands::kMonochrome].second, !grey);
  EXPECT_FALSE(QApplication::clipboard()->image().isNull());
  SendCommand(*view, HsCommands::kMonochrome);
  ASSERT_TRUE(menu(AcLegendCommands::kClose));
  QCoreApplication::processEvents();
  EXPECT_EQ(frame->SidePane(1), nullptr);
  // Without the legend the page is the picture's alone.
  kv::gfx::RecordingDC alone(caps, true);
  view->OnPrint(alone, info);
  EXPECT_NEAR(centre(alone), 1500, 30);
}

TEST_F(AcFieldPanesTest, TheCopiedPictureCarriesTheLegendBesideIt) {
  HsFieldFrame* frame = OpenFrame("skin_effect_wire", {1000, 650});
  ASSERT_NE(frame, nullptr);
  HsFieldView* view = frame->MainView();
  ASSERT_NE(AcLegendOf(*frame), nullptr);
  QCoreApplication::processEvents();
  // The bitmap of the clipboard (and of a saved file): the picture as wide as the view, the
  // legend's bar in the pane's width at its right.
  SendCommand(*view, 57634);
  const QMimeData* copied = QApplication::clipboard()->mimeData();
  ASSERT_NE(copied, nullptr);
  const QImage picture = QImage::fromData(copied->data(QStringLiteral("image/png")), "PNG");
  ASSERT_FALSE(picture.isNull());
  const int viewWidth = view->ClientSize().width();
  EXPECT_EQ(picture.width(), viewWidth + frame->SidePane(1)->width());
  int coloured = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = viewWidth + 2; x < picture.width(); ++x) {
      const QRgb p = picture.pixel(x, y);
      coloured += std::abs(qRed(p) - qGreen(p)) > 60 || std::abs(qGreen(p) - qBlue(p)) > 60;
    }
  EXPECT_GT(coloured, 500);
  // Without the legend the picture is the view's alone.
  frame->CloseSidePane(1);
  QCoreApplication::processEvents();
  ASSERT_EQ(frame->SidePane(1), nullptr);
  SendCommand(*view, 57634);
  EXPECT_EQ(QImage::fromData(QApplication::clipboard()->mimeData()->data(QStringLiteral("image/png")), "PNG").width(),
            view->ClientSize().width());
}

TEST_F(AcFieldPanesTest, CoordinateModeCommandsTurnTheComponentsAndTheValuesWindowFollows) {
  HsFieldFrame* frame = OpenFrame("skin_effect_wire", {1000, 650});
  ASSERT_NE(frame, nullptr);
  HsFieldView* view = frame->MainView();
  ShowDoc& doc = *view->Eddy();
  CProblemDoc* problem = doc.Problem();
  ASSERT_NE(problem, nullptr);
  ASSERT_FALSE(doc.PolarCoordinates());
  ASSERT_NE(frame->CreateSidePane(0), nullptr);
  AcValuesWnd* values = AcValuesOf(*frame);
  ASSERT_NE(values, nullptr);
  const double px = 1.2, py = 0.9;
  values->ShowPointValues(px, py);
  auto& local = values->Model().Local();
  auto component = [&](int q) { return local.FindItem(MakeQuantityCode(q, 0, doc.Kind()))->value; };
  const double bx = component(3), by = component(4);
  ASSERT_GT(std::hypot(bx, by), 0);
  EXPECT_TRUE((Update(*frame, 40001).Check() == 1));
  EXPECT_FALSE((Update(*frame, 40002).Check() == 1));
  // The document's hints reach the Values window: a new phase shows the values at it.
  const int jAt = MakeQuantityCode(8, 0, doc.Kind());
  ChangePhase(doc, 60);
  QCoreApplication::processEvents();
  EXPECT_EQ(local.FindItem(jAt)->value, AcEvaluator(doc).EvaluateAt(static_cast<float>(px), static_cast<float>(py))[static_cast<std::size_t>(jAt)]);
  ChangePhase(doc, 0);
  QCoreApplication::processEvents();

  // Polar: the problem's setting follows, the Values window rebuilds with the radial and
  // tangential components at the same point.
  EXPECT_TRUE(kv::doc::SendCommand(*frame, 40002));
  QCoreApplication::processEvents();
  EXPECT_TRUE(doc.PolarCoordinates());
  EXPECT_TRUE(problem->flags & ProblemFlags::kPolar);
  EXPECT_TRUE(problem->IsModified());
  EXPECT_TRUE((Update(*frame, 40002).Check() == 1));
  EXPECT_FALSE((Update(*frame, 40001).Check() == 1));
  EXPECT_EQ(local.BuiltWith().first, 1);
  const double r = std::hypot(px, py), c = px / r, sn = py / r;
  const double scale = std::hypot(bx, by);
  EXPECT_NEAR(component(3), bx * c + by * sn, 1e-4 * scale);
  EXPECT_NEAR(component(4), by * c - bx * sn, 1e-4 * scale);
  // Cartesian again: the first values.
  EXPECT_TRUE(kv::doc::SendCommand(*frame, 40001));
  QCoreApplication::processEvents();
  EXPECT_FALSE(doc.PolarCoordinates());
  EXPECT_FALSE(problem->flags & ProblemFlags::kPolar);
  EXPECT_NEAR(component(3), bx, 1e-6 * scale);
  EXPECT_NEAR(component(4), by, 1e-6 * scale);
  problem->SetModifiedFlag(false);  // the shared example stays as it is on disk
}

TEST_F(AcFieldPanesTest, LengthUnitCommandsConvertTheModelTheViewAndTheValuesWindow) {
  HsFieldFrame* frame = OpenFrame("skin_effect_wire", {1000, 650});
  ASSERT_NE(frame, nullptr);
  HsFieldView* view = frame->MainView();
  ShowDoc& doc = *view->Eddy();
  CProblemDoc* problem = doc.Problem();
  ASSERT_EQ(doc.LengthUnit(), 1);  // millimetres
  ASSERT_NE(frame->CreateSidePane(0), nullptr);
  AcValuesWnd* values = AcValuesOf(*frame);
  values->ShowPointValues(1.2, 0.9);
  view->AddContourLine({3, 0}, {-3, 0}, std::numbers::pi);
  const std::array<float, 4> bounds{doc.Model().Bounds()[0], doc.Model().Bounds()[1], doc.Model().Bounds()[2],
                                    doc.Model().Bounds()[3]};
  const kv::ui::ModelRect visible = view->GetVisibleRect();
  const double area = doc.Conductors().front().area;
  EXPECT_EQ(Update(*frame, 40012).Check(), 1);
  // Metres: every length a thousand times smaller, the same point and values in the window.
  EXPECT_TRUE(kv::doc::SendCommand(*frame, 40011));
  QCoreApplication::processEvents();
  EXPECT_EQ(doc.LengthUnit(), 0);
  EXPECT_EQ(problem->lengthUnit, 0);
  EXPECT_EQ(Update(*frame, 40011).Check(), 1);
  EXPECT_EQ(Update(*frame, 40012).Check(), 0);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(doc.Model().Bounds()[i], bounds[i] * 1e-3, 1e-9) << i;
  EXPECT_NEAR(doc.Conductors().front().area, area * 1e-6, 1e-9 * area * 1e-6);
  EXPECT_NEAR(view->GetVisibleRect().left, visible.left * 1e-3, 1e-6);
  EXPECT_NEAR(view->ContourOf().Branches().front().parts.front().start.x, 3e-3, 1e-8);
  const auto& local = values->Model().Local();
  EXPECT_EQ(local.BuiltWith().second, 0);
  EXPECT_NEAR(local.FindItem(AcItems::kX)->value, 1.2e-3, 1e-9);
  // Back in millimetres the model is as it was opened.
  EXPECT_TRUE(kv::doc::SendCommand(*frame, 40012));
  QCoreApplication::processEvents();
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(doc.Model().Bounds()[i], bounds[i]) << i;
  EXPECT_NEAR(local.FindItem(AcItems::kX)->value, 1.2, 1e-6);
  EXPECT_FALSE(kv::doc::SendCommand(*frame, 40012) && problem->lengthUnit != 1);
  problem->SetModifiedFlag(false);  // the shared example stays as it is on disk
}

TEST_F(AcFieldPanesTest, LinesDialogTypesTheViewsContourAndIntegralsFollow) {
  HsFieldFrame* frame = OpenFrame("skin_effect_wire", {1000, 650});
  ASSERT_NE(frame, nullptr);
  HsFieldView* view = frame->MainView();
  EXPECT_TRUE(Update(*frame, HsCommands::kLinesDialog).Enabled());
  EXPECT_EQ(Update(*frame, HsCommands::kIntegrals).Check(), 0);
  // A circle of radius 3 typed as two half arcs: the dialog closes itself with the contour.
  bool closedByItself = false;
  ASSERT_TRUE(CommandWithDialog<AcLinesDialog>(*frame, HsCommands::kLinesDialog, [&](AcLinesDialog& d) {
    const auto type = [&](const char* x, const char* y) {
      d.first->setText(QString::fromUtf8(x));
      d.second->setText(QString::fromUtf8(y));
      d.ok->click();
    };
    type("3", "0");
    EXPECT_EQ(view->ContourOf().BranchCount(), 0u);  // the first point only marks the start
    d.angle->setEditText(QStringLiteral("180"));
    type("-3", "0");
    EXPECT_EQ(view->ContourOf().BranchCount(), 1u);
    EXPECT_EQ(view->ContourOf().Branches().front().parts.size(), 1u);
    type("3", "0");
    closedByItself = !d.isVisible();
  }));
  EXPECT_TRUE(closedByItself);
  ASSERT_EQ(view->ContourOf().BranchCount(), 1u);
  const kv::post::values::Branch& b = view->ContourOf().Branches().front();
  ASSERT_EQ(b.parts.size(), 2u);
  EXPECT_TRUE(b.Closed());
  // The same circle drawn in the view has the same shape: the arcs turn the same way.
  kv::post::values::Contour drawn;
  kv::post::values::Branch& d = drawn.AddBranch();
  drawn.AddPart(d, {3, 0}, {}, {-3, 0}, {}, std::numbers::pi);
  drawn.AddPart(d, {-3, 0}, {}, {3, 0}, {}, std::numbers::pi);
  drawn.Recalc();
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_NEAR(b.parts[i].centre.x, d.parts[i].centre.x, 1e-5);
    EXPECT_NEAR(b.parts[i].centre.y, d.parts[i].centre.y, 1e-5);
    EXPECT_EQ(b.parts[i].Clockwise(), d.parts[i].Clockwise());
  }
  EXPECT_NEAR(b.area, 9 * std::numbers::pi, 1e-3);
  EXPECT_EQ(frame->ArcAngle(), 180);
  // A closed contour takes no more typed points.
  EXPECT_FALSE(Update(*frame, HsCommands::kLinesDialog).Enabled());

  // Integral values: the command opens the Values window at the integrals of the contour, a
  // second time folds them.
  ASSERT_EQ(AcValuesOf(*frame), nullptr);
  ASSERT_TRUE(Press(*frame, HsCommands::kIntegrals));
  AcValuesWnd* values = AcValuesOf(*frame);
  ASSERT_NE(values, nullptr);
  EXPECT_TRUE(values->Model().Integral().IsShowingValues());
  EXPECT_NE(values->Model().Integral().FindSubtree(21), nullptr);
  EXPECT_EQ(Update(*frame, HsCommands::kIntegrals).Check(), 1);
  QCoreApplication::processEvents();
  frame->grab().save(QString::fromStdString(Output("typed-contour-integrals.png").string()));
  ASSERT_TRUE(Press(*frame, HsCommands::kIntegrals));
  EXPECT_FALSE(values->Model().Integral().IsShowingValues());
  EXPECT_EQ(Update(*frame, HsCommands::kIntegrals).Check(), 0);

  // The table of the contour hands the command to its field view.
  ASSERT_TRUE(Press(*frame, HsCommands::kTable));
  HsTableFrame* table = nullptr;
  for (kv::doc::Frame* f : view->GetDocument()->Frames())
    if (auto* t = dynamic_cast<HsTableFrame*>(f)) table = t;
  ASSERT_NE(table, nullptr);
  ASSERT_NE(table->View(), nullptr);
  kv::doc::CmdUI state(HsCommands::kIntegrals);
  ASSERT_TRUE(table->View()->OnCmdMsg(HsCommands::kIntegrals, kv::doc::kUpdateCode, &state, nullptr));
  EXPECT_TRUE(state.Enabled());
  EXPECT_EQ(state.Check(), 0);
  ASSERT_TRUE(table->View()->OnCmdMsg(HsCommands::kIntegrals, 0, nullptr, nullptr));
  EXPECT_TRUE(values->Model().Integral().IsShowingValues());
}

TEST(AcTypedContour, KeepsTheViewsPartsWhileTheyStandAndDrawsTheTypedOnes) {
  namespace pv = kv::post::values;
  pv::Contour before;
  pv::Branch& b = before.AddBranch();
  before.AddPart(b, {0, 0}, {}, {1, 0}, {}, 0);
  b.parts.back().edgeEnd = 7;  // as a model edge added it
  before.Recalc();
  struct Case {
    const char* what;
    std::function<void(AcContour&)> type;
    std::size_t parts;
    bool edgeKept, closed;
  };
  const Case cases[] = {
      {"a straight part added", [](AcContour& c) { c.AddPart({1, 0}, {}, {1, 1}, {}, 0); }, 2, true, false},
      {"a half circle closing it",
       [](AcContour& c) {
         c.AddPart({1, 0}, {}, {1, 1}, {}, 0);
         c.AddPart({1, 1}, {}, {0, 0}, {}, std::numbers::pi);
       },
       3, true, true},
      {"turned round", [](AcContour& c) { c.Reverse(); }, 1, false, false},
      {"the last step taken back", [](AcContour& c) { c.RemoveLastStep(); }, 0, false, false},
  };
  for (const Case& c : cases) {
    AcContour typed = AcContourOf(before);
    c.type(typed);
    const pv::Contour out = ViewContourOf(before, typed);
    const std::size_t parts = out.BranchCount() == 0 ? 0 : out.Branches().front().parts.size();
    ASSERT_EQ(parts, c.parts) << c.what;
    if (parts == 0) continue;
    EXPECT_EQ(out.Branches().front().parts.front().edgeEnd == 7, c.edgeKept) << c.what;
    EXPECT_EQ(out.Branches().front().Closed(), c.closed) << c.what;
    for (std::size_t i = c.edgeKept ? 1 : 0; i < parts; ++i) EXPECT_TRUE(out.Branches().front().parts[i].IsDrawn()) << c.what;
  }
  // The arc typed with a negative angle turns clockwise, with the centre on the other side.
  AcContour typed;
  typed.AddPart({0, 0}, {}, {2, 0}, {}, -std::numbers::pi / 2);
  const pv::Contour out = ViewContourOf({}, typed);
  pv::Contour drawn;
  pv::Branch& d = drawn.AddBranch();
  drawn.AddPart(d, {0, 0}, {}, {2, 0}, {}, -std::numbers::pi / 2);
  ASSERT_EQ(out.BranchCount(), 1u);
  const pv::LinePart& p = out.Branches().front().parts.front();
  EXPECT_TRUE(p.Clockwise());
  EXPECT_NEAR(p.centre.x, d.parts.front().centre.x, 1e-6);
  EXPECT_NEAR(p.centre.y, d.parts.front().centre.y, 1e-6);
  EXPECT_NEAR(p.radius, d.parts.front().radius, 1e-6);
}

TEST(AcTypedContour, AChainOfModelEdgesIsOneStepAndStaysOnItsEdgesTurnedRound) {
  namespace pv = kv::post::values;
  // A chain of two model edges from (0, 0) to (2, 0), then a drawn part up to (2, 1).
  pv::Contour before;
  pv::Branch& b = before.AddBranch();
  for (int i = 0; i < 2; ++i) {
    pv::LinePart& p = b.parts.emplace_back();
    p.start = {static_cast<float>(i), 0}, p.end = {static_cast<float>(i + 1), 0};
    p.edgeEnd = 4 + 2 * i;
    p.startSnap = {2, i}, p.endSnap = {2, i + 1};
    p.flags = i == 0 ? pv::PartFlags::kChainFirst : pv::PartFlags::kChainLast;
  }
  before.AddPart(b, {2, 0}, {2, 2}, {2, 1}, {}, 0);
  before.Recalc();
  // Taken back: the drawn part, then the whole chain at once.
  AcContour typed = AcContourOf(before);
  ASSERT_TRUE(typed.RemoveLastStep());
  pv::Contour out = ViewContourOf(before, typed);
  ASSERT_EQ(out.BranchCount(), 1u);
  ASSERT_EQ(out.Branches().front().parts.size(), 2u);
  EXPECT_FALSE(out.Branches().front().parts.back().IsDrawn());
  ASSERT_TRUE(typed.RemoveLastStep());
  EXPECT_EQ(typed.BranchCount(), 0u);
  // Turned round: the edge parts run back along their edges, still as edge parts.
  typed = AcContourOf(before);
  typed.Reverse();
  out = ViewContourOf(before, typed);
  ASSERT_EQ(out.Branches().front().parts.size(), 3u);
  const pv::LinePart& drawn = out.Branches().front().parts[0];
  EXPECT_TRUE(drawn.IsDrawn());
  const pv::LinePart &second = out.Branches().front().parts[1], &third = out.Branches().front().parts[2];
  EXPECT_FALSE(second.IsDrawn());
  EXPECT_EQ(second.edgeEnd, 7);
  EXPECT_EQ(third.edgeEnd, 5);
  EXPECT_TRUE(second.flags & pv::PartFlags::kChainFirst);
  EXPECT_TRUE(third.flags & pv::PartFlags::kChainLast);
  EXPECT_EQ(third.end.x, 0);
  EXPECT_EQ(third.endSnap, (pv::Snap{2, 0}));
}

TEST_F(AcFieldPanesTest, WizardCommandsOpenTheWizardsOfMagneticsOnly) {
  HsFieldFrame* frame = OpenFrame("skin_effect_wire", {1000, 650});
  ASSERT_NE(frame, nullptr);
  for (kv::doc::CommandId id : {HsCommands::kInductanceWizard, HsCommands::kImpedanceWizard}) {
    const kv::doc::CmdUI ui = Update(*frame, id);
    EXPECT_TRUE(ui.Enabled()) << id;
    EXPECT_TRUE(ui.TextWasSet());
    EXPECT_TRUE(ui.Text().size() > 3 && ui.Text().ends_with("...")) << ui.Text();
  }
  ASSERT_TRUE(Press(*frame, HsCommands::kImpedanceWizard));
  AcValuesWnd* values = AcValuesOf(*frame);
  ASSERT_NE(values, nullptr);
  ASSERT_NE(values->Impedance(), nullptr);
  values->Impedance()->close();
  QCoreApplication::processEvents();
  ASSERT_TRUE(Press(*frame, HsCommands::kInductanceWizard));
  EXPECT_NE(values->Inductance(), nullptr);
  values->Inductance()->close();
  QCoreApplication::processEvents();

  HsFieldFrame* conduction = OpenFrame("lossy_dielectric", {800, 500});
  ASSERT_NE(conduction, nullptr);
  for (kv::doc::CommandId id : {HsCommands::kInductanceWizard, HsCommands::kImpedanceWizard})
    EXPECT_FALSE(Update(*conduction, id).Enabled()) << id;
  conduction->OnIdleUpdateCmdUI();
  EXPECT_FALSE(conduction->Action(HsCommands::kImpedanceWizard)->isVisible());
  // Sent all the same (by automation or a key): nothing opens.
  conduction->OnCmdMsg(HsCommands::kImpedanceWizard, 0, nullptr, nullptr);
  EXPECT_EQ(AcValuesOf(*conduction), nullptr);
}

TEST_F(AcFieldPanesTest, FasterAndSlowerReachTheRunningAnimation) {
  InstallAcFieldAnimation();
  HsFieldFrame* frame = OpenFrame("skin_effect_wire", {600, 400});
  ASSERT_NE(frame, nullptr);
  HsFieldView* view = frame->MainView();
  EXPECT_FALSE(Update(*frame, HsCommands::kFaster).Enabled());
  ASSERT_TRUE(Press(*frame, HsCommands::kAnimate));
  ASSERT_TRUE(view->Animating());
  EXPECT_TRUE(Update(*frame, HsCommands::kFaster).Enabled());
  EXPECT_TRUE(Update(*frame, HsCommands::kSlower).Enabled());
  const int delay = view->Animation()->DelayMs();
  ASSERT_GT(delay, 0);
  ASSERT_TRUE(Press(*frame, HsCommands::kFaster));
  EXPECT_LT(view->Animation()->DelayMs(), delay);
  ASSERT_TRUE(Press(*frame, HsCommands::kSlower));
  ASSERT_TRUE(Press(*frame, HsCommands::kSlower));
  EXPECT_GT(view->Animation()->DelayMs(), delay);
  ASSERT_TRUE(Press(*frame, HsCommands::kAnimate));
  EXPECT_FALSE(view->Animating());
  EXPECT_FALSE(Update(*frame, HsCommands::kSlower).Enabled());
  HsFieldView::SetAnimationFactory(nullptr);
}

}  // namespace

namespace {

TEST_F(AcFieldPanesTest, XYPlotTogglesItsLegendAndHandsIntegralsToItsFieldView) {
  HsFieldFrame* frame = OpenFrame("skin_effect_wire", {900, 600});
  ASSERT_NE(frame, nullptr);
  HsFieldView* view = frame->MainView();
  view->AddContourLine({0, 0}, {3, 0}, 0);
  ASSERT_TRUE(Press(*frame, HsCommands::kXYPlot));
  HsXYPlotView* plot = nullptr;
  for (kv::doc::View* v : view->GetDocument()->Views())
    if (auto* p = dynamic_cast<HsXYPlotView*>(v)) plot = p;
  ASSERT_NE(plot, nullptr);
  auto* plotFrame = dynamic_cast<HsXYPlotFrame*>(plot->GetParentFrame());
  ASSERT_NE(plotFrame, nullptr);
  const auto legendChecked = [&] {
    kv::doc::CmdUI ui(HsCommands::kLegend);
    EXPECT_TRUE(plot->OnCmdMsg(HsCommands::kLegend, kv::doc::kUpdateCode, &ui, nullptr));
    return ui.Check() == 1;
  };
  // The plot opens with its legend; 34005 closes and reopens it, 34006 only closes.
  struct Step {
    kv::doc::CommandId command;
    bool open;
  };
  const Step steps[] = {{HsCommands::kLegend, false},     {HsCommands::kLegendClose, false}, {HsCommands::kLegend, true},
                        {HsCommands::kLegendClose, false}, {HsCommands::kLegend, true}};
  ASSERT_NE(plotFrame->Legend(), nullptr);
  EXPECT_TRUE(legendChecked());
  for (const Step& step : steps) {
    ASSERT_TRUE(plot->OnCmdMsg(step.command, 0, nullptr, nullptr));
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(plotFrame->Legend() != nullptr, step.open) << step.command;
    EXPECT_EQ(legendChecked(), step.open) << step.command;
    EXPECT_EQ(plotFrame->findChildren<QDockWidget*>().size(), step.open ? 1u : 0u) << step.command;
  }
  // The reopened legend lists the quantities beside the plot.
  ASSERT_GT(plotFrame->Legend()->topLevelItemCount(), 1);
  plotFrame->resize(800, 450);
  plotFrame->show();
  QCoreApplication::processEvents();
  plotFrame->grab().save(QString::fromStdString(Output("xy-plot-legend-reopened.png").string()));
  // Integral values asked in the plot: the field frame's Values window shows them.
  ASSERT_TRUE(plot->OnCmdMsg(HsCommands::kIntegrals, 0, nullptr, nullptr));
  AcValuesWnd* values = AcValuesOf(*frame);
  ASSERT_NE(values, nullptr);
  EXPECT_TRUE(values->Model().Integral().IsShowingValues());
}

}  // namespace
