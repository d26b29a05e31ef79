// The harmonic and stress field windows on the examples' results, driven as a user drives them:
// each opens from its problem into its field frame with the controls of its kind; the skin-effect
// wire's current density follows the Kelvin-function profile through the colour scale and
// changes with the phase typed into the phase box; the thick cylinder's von Mises colours follow
// Lamé's solution and its deformed outline lies outside the cylinder; the zoom commands and the
// mouse's zoom band, contour drags and block clicks.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QToolButton>
#include <QToolBar>
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <complex>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>

#include "common/problem_kind.h"
#include "common/resource_texts.h"
#include <QClipboard>
#include <QDockWidget>
#include <QPushButton>
#include <QRadioButton>

#include "platform/gfx/recording_dc.h"
#include "platform/gui/frames.h"
#include "platform/gui/picture_export.h"
#include "ui/gui/plot/pen_brush_set.h"
#include "platform/gui/testing/offscreen_application.h"
#include "post/acvalues/ac_integrals.h"
#include "post/acvaluesview/ac_values_chapters.h"
#include "post/gui/hsfield/ac_panes.h"
#include "post/gui/values/ac_values_wnd.h"
#include "post/gui/hsfield/hs_field_frame.h"
#include "post/gui/hsfield/hs_field_view.h"
#include "post/gui/plots/hs_table_window.h"
#include "post/gui/plots/hs_xyplot_window.h"
#include "post/gui/tests/hs_examples.h"
#include "post/gui/tests/grid_export_script.h"
#include "post/hsexport/hs_export.h"
#include "testing/temp_folder.h"
#include "post/harmonicdoc/harmonic_document.h"
#include "post/picture/colour_scale.h"
#include "post/stressdoc/stress_document.h"

namespace {

using namespace kv::post::gui;
namespace fs = std::filesystem;
using Complex = std::complex<double>;

using kv::examples::SkinWireDensity;

/// The level of the scale colour nearest to a pixel and how far it lies.
std::pair<int, int> NearestLevel(QRgb pixel, int n) {
  int best = -1, distance = 1 << 30;
  for (int i = 0; i < n; ++i) {
    const kv::gfx::COLORREF c = kv::post::picture::LevelColor(i, n);
    const int d = std::abs(qRed(pixel) - static_cast<int>(kv::gfx::GetRValue(c))) +
                  std::abs(qGreen(pixel) - static_cast<int>(kv::gfx::GetGValue(c))) +
                  std::abs(qBlue(pixel) - static_cast<int>(kv::gfx::GetBValue(c)));
    if (d < distance) distance = d, best = i;
  }
  return {best, distance};
}

void Mouse(QWidget* target, QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons) {
  QMouseEvent event(type, p, target->mapToGlobal(p), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(target, &event);
}

void Drag(QWidget* target, QPoint from, QPoint to) {
  Mouse(target, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  Mouse(target, QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
  Mouse(target, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
  Mouse(target, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

fs::path Output(const std::string& file) {
  const fs::path dir = fs::path(KV_BINARY_DIR) / "test-output" / "hs-field-window";
  fs::create_directories(dir);
  return dir / file;
}

QColor ColourOf(kv::gfx::COLORREF c) { return QColor(kv::gfx::GetRValue(c), kv::gfx::GetGValue(c), kv::gfx::GetBValue(c)); }

/// How many pixels of a colour lie in a rectangle of an image.
int CountColour(const QImage& image, QRect r, QColor colour) {
  int n = 0;
  for (int y = std::max(0, r.top()); y <= std::min(image.height() - 1, r.bottom()); ++y)
    for (int x = std::max(0, r.left()); x <= std::min(image.width() - 1, r.right()); ++x) n += image.pixelColor(x, y) == colour;
  return n;
}

class HsFieldWindowTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { kv::post::gui::testing::SolvedHsExamples(); }
  void SetUp() override {
    kv::gui::testing::OffscreenApplication();
    world_ = std::make_unique<kv::post::gui::testing::ProblemWorld>();
    RegisterHsPictureClasses();
    auto harmonic = std::make_unique<HsFieldTemplate>(true);
    auto stress = std::make_unique<HsFieldTemplate>(false);
    InstallHarmonicResultsOpener(harmonic.get());
    InstallHsStressResultsOpener(stress.get());
    world_->App().AddDocTemplate(std::move(harmonic));
    world_->App().AddDocTemplate(std::move(stress));
  }
  void TearDown() override {
    world_.reset();
    InstallHarmonicResultsOpener(nullptr);
    InstallHsStressResultsOpener(nullptr);
  }

  /// The example's results opened by its problem's Analyse command, the frame shown.
  HsFieldFrame* Open(const std::string& name, QSize size = {760, 640}) {
    CProblemDoc* problem = world_->Problem(name);
    if (problem == nullptr) {
      ADD_FAILURE() << name << ": no problem";
      return nullptr;
    }
    problem->OpenResultsDocument();
    kv::doc::Document* results = problem->GetResultsDocument();
    if (results == nullptr || results->Frames().empty()) {
      ADD_FAILURE() << name << ": no results window";
      return nullptr;
    }
    auto* frame = dynamic_cast<HsFieldFrame*>(results->Frames().front());
    if (frame == nullptr) {
      ADD_FAILURE() << name << ": not a harmonic or stress field frame";
      return nullptr;
    }
    frame->resize(size);
    frame->show();
    QCoreApplication::processEvents();
    frame->MainView()->ZoomToExtents();
    frame->MainView()->RefreshNow();
    return frame;
  }

  std::unique_ptr<kv::post::gui::testing::ProblemWorld> world_;
};

TEST_F(HsFieldWindowTest, TheSkinEffectWireShowsItsCurrentDensityFollowingTheKelvinProfile) {
  HsFieldFrame* frame = Open("skin_effect_wire");
  ASSERT_NE(frame, nullptr);
  HsFieldView* view = frame->MainView();
  ASSERT_NE(view, nullptr);
  DavuZaduzEddy::ShowDoc& doc = *view->Eddy();
  // The problem's Analyse command again brings this window forward: no second document or frame.
  CProblemDoc* problem = world_->Problem("skin_effect_wire");
  ASSERT_NE(problem, nullptr);
  problem->OpenResultsDocument();
  EXPECT_EQ(problem->GetResultsDocument(), &doc);
  EXPECT_EQ(doc.Frames().size(), 1u);
  EXPECT_TRUE(view->OnCmdMsg(HsCommands::kShowFieldWindow, 0, nullptr, nullptr));
  // A harmonic frame: phase box and component button, no time box.
  EXPECT_TRUE(frame->ControlShown(HsFrameCommands::kPhaseBox));
  EXPECT_TRUE(frame->ControlShown(HsFrameCommands::kComponentButton));
  EXPECT_FALSE(frame->ControlShown(HsFrameCommands::kTimeBox));
  // It starts with the RMS current density in colours and the field lines.
  const int kind = doc.Kind();
  EXPECT_EQ(view->Settings().colourQuantity, DavuZaduzEddy::MakeQuantityCode(8, 1, kind));
  EXPECT_EQ(view->DisplayFlags(), HsLayers::kColourMap | HsLayers::kIsolines);
  EXPECT_EQ(view->GetDisplayedComponent(), 1);

  // The colour map alone, then the screen's pixels along a radius against the RMS of the
  // Kelvin-function profile through the view's own scale.
  view->SetDisplay(4, -1, nullptr, -1, -1);
  view->RefreshNow();
  const QImage image = view->viewport()->grab().toImage();
  image.save(QString::fromStdString(Output("skin-effect-rms.png").string()));
  frame->grab().save(QString::fromStdString(Output("skin-effect-frame.png").string()));
  const int code = view->Settings().colourQuantity;
  const int n = view->Settings().colourCount;
  const auto range = view->Settings().range[static_cast<std::size_t>(code)];
  const double metres = kv::post::hs::UnitMetres(doc.Props().lengthUnit);
  int checked = 0;
  for (int k = 1; k < 40; ++k) {
    const double r = 2e-3 * k / 40;
    const float x = static_cast<float>(r / metres * std::cos(0.4)), y = static_cast<float>(r / metres * std::sin(0.4));
    const QPoint p = view->PixelOf(x, y);
    if (!image.rect().contains(p)) continue;
    const auto [level, distance] = NearestLevel(image.pixel(p), n);
    if (distance > 30) continue;  // an edge or a line over the band
    const int expected = kv::post::picture::ColourLevel(std::abs(SkinWireDensity(r)) * std::sqrt(0.5), n, range[0], range[1]);
    EXPECT_LE(std::abs(level - expected), 1) << "r = " << r * 1e3 << " mm";
    ++checked;
  }
  EXPECT_GE(checked, 30);

  // The instantaneous value: the button and the picture follow; a phase typed into the box
  // is taken into one turn and changes the picture.
  ASSERT_TRUE(frame->OnCmdMsg(HsCommands::kComponent0, 0, nullptr, nullptr));
  EXPECT_EQ(view->GetDisplayedComponent(), 0);
  EXPECT_EQ(frame->ComponentButton()->text().toStdString(), "At phase");
  view->RefreshNow();
  const QImage atZero = view->viewport()->grab().toImage();
  QLineEdit* edit = frame->PhaseBox()->lineEdit();
  edit->setText(QStringLiteral("440"));
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(edit, &enter);
  QCoreApplication::processEvents();
  EXPECT_DOUBLE_EQ(doc.GetPhase(), 80);
  EXPECT_EQ(frame->PhaseBox()->currentText().toStdString(), "80");
  view->RenderNow();
  const QImage atEighty = view->viewport()->grab().toImage();
  atEighty.save(QString::fromStdString(Output("skin-effect-80-degrees.png").string()));
  int differing = 0;
  for (int y = 0; y < atZero.height(); y += 4)
    for (int x = 0; x < atZero.width(); x += 4) differing += atZero.pixel(x, y) != atEighty.pixel(x, y);
  EXPECT_GT(differing, 200);
}

TEST_F(HsFieldWindowTest, PhasesTypedIntoTheBoxAreTakenIntoOneTurn) {
  struct Case {
    const char* typed;
    double phase;
    const char* shown;
  };
  HsFieldFrame* frame = Open("lossy_dielectric", {600, 480});
  ASSERT_NE(frame, nullptr);
  DavuZaduzEddy::ShowDoc& doc = *frame->Eddy();
  for (const Case c : {Case{"370", 10, "10"}, Case{"-30", 330, "330"}, Case{"360", 0, "0"}, Case{"12.345678", 12.346, "12.346"},
                       Case{"45", 45, "45"}}) {
    SCOPED_TRACE(c.typed);
    QLineEdit* edit = frame->PhaseBox()->lineEdit();
    edit->setText(QString::fromLatin1(c.typed));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(edit, &enter);
    QCoreApplication::processEvents();
    EXPECT_NEAR(doc.GetPhase(), c.phase, 1e-9);
    EXPECT_EQ(frame->PhaseBox()->currentText().toStdString(), c.shown);
  }
  // The current phase typed again repaints (hint 7) once per Enter, the state unchanged.
  struct PhaseHints : kv::doc::View {
    void OnInitialUpdate() override {}
    void OnUpdate(kv::doc::View*, long hint, const kv::doc::HintObject&) override { phase += (hint & 0xFF) == 7 && (hint & 0x100); }
    kv::doc::Frame* GetParentFrame() const override { return nullptr; }
    int phase = 0;
  } probe;
  doc.AddView(&probe);
  for (int k = 1; k <= 2; ++k) {
    QLineEdit* edit = frame->PhaseBox()->lineEdit();
    edit->setText(QStringLiteral("45"));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(edit, &enter);
    QCoreApplication::processEvents();
    EXPECT_EQ(probe.phase, k);
    EXPECT_DOUBLE_EQ(doc.GetPhase(), 45);
  }
  doc.RemoveView(&probe);
  // Text that is no number is refused and stays for mending; the phase stays.
  QLineEdit* edit = frame->PhaseBox()->lineEdit();
  edit->setText(QStringLiteral("ten"));
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(edit, &enter);
  EXPECT_EQ(doc.GetPhase(), 45);
  EXPECT_EQ(frame->PhaseBox()->currentText().toStdString(), "ten");
  EXPECT_FALSE(frame->StatusText().isEmpty());
}

TEST_F(HsFieldWindowTest, TheThickCylinderShowsVonMisesAfterLameAndItsDeformedOutline) {
  HsFieldFrame* frame = Open("thick_cylinder");
  ASSERT_NE(frame, nullptr);
  HsFieldView* view = frame->MainView();
  ASSERT_NE(view->Stress(), nullptr);
  // A stress frame has no time, phase, component or animation controls.
  EXPECT_FALSE(frame->ControlShown(HsFrameCommands::kPhaseBox));
  EXPECT_FALSE(frame->ControlShown(HsFrameCommands::kTimeBox));
  EXPECT_FALSE(frame->ControlShown(HsFrameCommands::kComponentButton));
  frame->OnIdleUpdateCmdUI();
  EXPECT_FALSE(frame->Action(HsCommands::kAnimate)->isVisible());
  EXPECT_EQ(view->Settings().colourQuantity, 2);
  // The component commands change nothing here.
  frame->OnCmdMsg(HsCommands::kComponent2, 0, nullptr, nullptr);
  EXPECT_EQ(view->GetDisplayedComponent(), 0);
  EXPECT_EQ(view->Settings().colourQuantity, 2);

  const double a = 0.1, b = 0.2, p = 1e7, nu = 0.3;
  const double A = p * a * a / (b * b - a * a), B = p * a * a * b * b / (b * b - a * a);
  auto vonMises = [&](double r) {
    const double s1 = A + B / (r * r), s2 = A - B / (r * r), sz = nu * (s1 + s2);
    return std::sqrt(((s1 - s2) * (s1 - s2) + (s2 - sz) * (s2 - sz) + (sz - s1) * (sz - s1)) / 2);
  };
  view->RefreshNow();
  const QImage image = view->viewport()->grab().toImage();
  image.save(QString::fromStdString(Output("thick-cylinder.png").string()));
  frame->grab().save(QString::fromStdString(Output("thick-cylinder-frame.png").string()));
  const int n = view->Settings().colourCount;
  const auto range = view->Settings().range[2];
  const double metres = kv::post::hs::UnitMetres(view->Stress()->Props().lengthUnit);
  int checked = 0;
  for (int k = 1; k < 40; ++k) {
    const double r = a + (b - a) * k / 40;
    const float x = static_cast<float>(r / metres * std::cos(0.7)), y = static_cast<float>(r / metres * std::sin(0.7));
    const auto [level, distance] = NearestLevel(image.pixel(view->PixelOf(x, y)), n);
    if (distance > 30) continue;  // a grid line or an edge over the band
    EXPECT_LE(std::abs(level - kv::post::picture::ColourLevel(vonMises(r), n, range[0], range[1])), 1) << "r = " << r;
    ++checked;
  }
  EXPECT_GE(checked, 25);
  // The pressure widens the cylinder: the deformed outline shows outside its outer face.
  const QColor deformed(200, 0, 0);
  int outside = 0;
  for (int k = 0; k <= 20; ++k) {
    const double t = std::numbers::pi / 2 * (0.1 + 0.8 * k / 20);
    for (double r = b * 1.001; r < b * 1.6; r += b * 0.002) {
      const QPoint q = view->PixelOf(static_cast<float>(r / metres * std::cos(t)), static_cast<float>(r / metres * std::sin(t)));
      if (image.rect().contains(q) && QColor(image.pixel(q)) == deformed) {
        ++outside;
        break;
      }
    }
  }
  EXPECT_GE(outside, 15);
}

TEST_F(HsFieldWindowTest, TheProblemsNewCoordinatesAndLengthUnitReachItsOpenResults) {
  for (const char* name : {"thick_cylinder", "skin_effect_wire"}) {
    SCOPED_TRACE(name);
    HsFieldFrame* frame = Open(name);
    ASSERT_NE(frame, nullptr);
    HsFieldView* view = frame->MainView();
    CProblemDoc* problem = world_->Problem(name);
    ASSERT_NE(problem, nullptr);
    const auto unitOf = [&] { return view->Eddy() != nullptr ? view->Eddy()->Props().lengthUnit : view->Stress()->Props().lengthUnit; };
    const auto polarOf = [&] {
      return view->Eddy() != nullptr ? (view->Eddy()->Props().flags & ProblemFlags::kPolar) != 0 : view->Stress()->DisplayPolar();
    };
    const int unit = unitOf();
    const bool polar = polarOf();
    const kv::ui::ModelRect before = view->GetVisibleRect();
    // The properties changed and confirmed: the results take the other unit and coordinates,
    // and the picture shows the same part of the model in the new unit.
    ProblemProps changed = problem->GetProps();
    changed.lengthUnit = unit == 2 ? 3 : 2;
    changed.flags ^= ProblemFlags::kPolar;
    ASSERT_EQ(problem->ApplyProps(changed, true), 0);
    EXPECT_EQ(unitOf(), changed.lengthUnit);
    EXPECT_NE(polarOf(), polar);
    const double factor = kv::post::hs::UnitMetres(unit) / kv::post::hs::UnitMetres(changed.lengthUnit);
    EXPECT_NEAR(view->GetVisibleRect().Width(), before.Width() * factor, before.Width() * factor * 1e-3);
    frame->DestroyFrame();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

TEST_F(HsFieldWindowTest, ZoomCommandsTheZoomBandAndContourGestures) {
  HsFieldFrame* frame = Open("skin_effect_wire");
  ASSERT_NE(frame, nullptr);
  HsFieldView* view = frame->MainView();
  QWidget* surface = view->viewport();
  const kv::ui::ModelRect whole = view->GetVisibleRect();

  // 32839 zooms by 2 around the centre of the visible rectangle.
  ASSERT_TRUE(frame->OnCmdMsg(HsCommands::kZoomCentre, 0, nullptr, nullptr));
  const kv::ui::ModelRect half = view->GetVisibleRect();
  EXPECT_NEAR(half.Width(), whole.Width() / 2, whole.Width() * 0.02);
  EXPECT_NEAR((half.left + half.right) / 2, (whole.left + whole.right) / 2, whole.Width() * 0.02);
  frame->OnCmdMsg(HsCommands::kZoomExtents, 0, nullptr, nullptr);
  EXPECT_NEAR(view->GetVisibleRect().Width(), whole.Width(), whole.Width() * 0.01);

  // Contour mode, then zoom mode: zooming suspends the contour mode, Esc brings it back. The
  // cursor shows the mode: a cross, then the magnifier.
  EXPECT_EQ(surface->cursor().shape(), Qt::ArrowCursor);
  frame->Action(HsCommands::kContourMode)->trigger();
  EXPECT_TRUE(view->ContourMode());
  EXPECT_EQ(surface->cursor().shape(), Qt::CrossCursor);
  frame->Action(HsCommands::kZoomIn)->trigger();
  EXPECT_TRUE(view->ZoomMode());
  EXPECT_FALSE(view->ContourMode());
  EXPECT_EQ(surface->cursor().shape(), Qt::BitmapCursor);
  // A band zooms into its rectangle.
  const QPoint c = view->PixelOf(0, 0);
  Drag(surface, c - QPoint(60, 60), c + QPoint(60, 60));
  EXPECT_LT(view->GetVisibleRect().Width(), whole.Width() / 2);
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(view, &esc);
  EXPECT_FALSE(view->ZoomMode());
  EXPECT_TRUE(view->ContourMode());
  Mouse(surface, QEvent::MouseMove, c, Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(surface->cursor().shape(), Qt::CrossCursor);
  frame->OnCmdMsg(HsCommands::kZoomExtents, 0, nullptr, nullptr);
  EXPECT_TRUE(view->ContourMode());

  // A click inside the wire on the empty contour picks its block; the contour encloses it.
  const double metres = kv::post::hs::UnitMetres(view->Eddy()->Props().lengthUnit);
  const float inside = static_cast<float>(1e-3 / metres);
  const QPoint in = view->PixelOf(inside * 0.7f, inside * 0.7f);
  Mouse(surface, QEvent::MouseButtonPress, in, Qt::LeftButton, Qt::LeftButton);
  Mouse(surface, QEvent::MouseButtonRelease, in + QPoint(2, 2), Qt::LeftButton, Qt::NoButton);
  ASSERT_EQ(view->ContourOf().BranchCount(), 1u);
  EXPECT_EQ(view->ContourOf().GetState(), 4);
  // The whole wire, not just the piece of it the mesher's split left under the cursor.
  EXPECT_NEAR(view->ContourOf().area, std::numbers::pi * 4 * inside * inside, 1e-3 * inside * inside);
  EXPECT_TRUE(frame->Action(HsCommands::kTable)->isEnabled() || !frame->HasWindowFor(HsCommands::kTable));
  frame->OnCmdMsg(HsCommands::kClearContour, 0, nullptr, nullptr);
  EXPECT_EQ(view->ContourOf().BranchCount(), 0u);

  // A drag of 3 pixels or more draws a part; a second continues from its end.
  const QPoint s = view->PixelOf(-inside, 0), e = view->PixelOf(inside, 0), f = view->PixelOf(inside, inside);
  Drag(surface, s, e);
  ASSERT_EQ(view->ContourOf().BranchCount(), 1u);
  ASSERT_EQ(view->ContourOf().Branches()[0].parts.size(), 1u);
  Drag(surface, e + QPoint(40, 40), f);
  ASSERT_EQ(view->ContourOf().Branches()[0].parts.size(), 2u);
  EXPECT_EQ(view->ContourOf().Branches()[0].parts[1].start.x, view->ContourOf().Branches()[0].parts[0].end.x);
  EXPECT_EQ(view->ContourOf().Branches()[0].parts[1].start.y, view->ContourOf().Branches()[0].parts[0].end.y);
  EXPECT_NEAR(view->ContourOf().Branches()[0].parts[1].end.x, inside, view->PickTolerance() * 2);
  // Undo takes the last part away; closing adds the part back to the start and leaves the mode.
  frame->OnCmdMsg(HsCommands::kUndoContour, 0, nullptr, nullptr);
  EXPECT_EQ(view->ContourOf().Branches()[0].parts.size(), 1u);
  Drag(surface, e, f);
  frame->OnCmdMsg(HsCommands::kCloseContour, 0, nullptr, nullptr);
  EXPECT_EQ(view->ContourOf().Branches()[0].parts.size(), 3u);
  EXPECT_TRUE(view->ContourOf().Branches()[0].Closed());
  EXPECT_FALSE(view->ContourMode());
  // Values points: a pointing hand; no mode: the arrow.
  frame->Action(HsCommands::kPointMode)->trigger();
  EXPECT_EQ(surface->cursor().shape(), Qt::PointingHandCursor);
  frame->Action(HsCommands::kPointMode)->trigger();
  EXPECT_EQ(surface->cursor().shape(), Qt::ArrowCursor);
}


/// What the command's update handler says of a menu item.
kv::doc::CmdUI MenuState(HsFieldFrame& frame, kv::doc::CommandId id) {
  kv::doc::CmdUI ui(id, true);
  frame.OnCmdMsg(id, kv::doc::kUpdateCode, &ui, nullptr);
  return ui;
}

TEST_F(HsFieldWindowTest, ClicksOnTheWiresEdgesAddTheirChainsAndBlockClicksAndUndoFollow) {
  HsFieldFrame* frame = Open("skin_effect_wire");
  ASSERT_NE(frame, nullptr);
  HsFieldView* view = frame->MainView();
  QWidget* surface = view->viewport();
  const double metres = kv::post::hs::UnitMetres(view->Eddy()->Props().lengthUnit);
  const double a = 2e-3 / metres;  // the wire's radius
  // The contour command leaves values-point mode; in zoom mode it takes back the contour mode
  // the zoom had put aside.
  view->TogglePointMode();
  ASSERT_TRUE(view->PointMode());
  frame->Action(HsCommands::kContourMode)->trigger();
  EXPECT_TRUE(view->ContourMode());
  EXPECT_FALSE(view->PointMode());
  frame->Action(HsCommands::kZoomIn)->trigger();
  ASSERT_TRUE(view->ZoomMode());
  frame->Action(HsCommands::kContourMode)->trigger();
  EXPECT_FALSE(view->ZoomMode());
  EXPECT_FALSE(view->ContourMode());
  frame->Action(HsCommands::kContourMode)->trigger();
  ASSERT_TRUE(view->ContourMode());
  EXPECT_EQ(MenuState(*frame, HsCommands::kContourMode).Text(), "Draw contour");
  EXPECT_EQ(MenuState(*frame, HsCommands::kUndoContour).Text(), "Can't undo");
  EXPECT_FALSE(MenuState(*frame, HsCommands::kUndoContour).Enabled());
  EXPECT_FALSE(MenuState(*frame, HsCommands::kBeamMode).Enabled());

  // A click on the wire's circle takes the chain of edge pieces between its two vertices (the
  // upper half): every part lies on a model edge.
  const kv::post::values::Contour& k = view->ContourOf();
  auto click = [&](QPoint p) {
    Mouse(surface, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
    Mouse(surface, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
  };
  click(view->PixelOf(static_cast<float>(a * std::cos(0.8)), static_cast<float>(a * std::sin(0.8))));
  ASSERT_EQ(k.BranchCount(), 1u);
  const std::size_t half = k.Branches()[0].parts.size();
  ASSERT_GE(half, 1u);
  const kv::post::values::Vec2f end = k.Branches()[0].parts.back().end;
  EXPECT_NEAR(end.x, -a, 1e-6 * a);
  EXPECT_EQ(k.GetState(), kv::post::values::ContourState::kOpenAtVertex);
  EXPECT_EQ(MenuState(*frame, HsCommands::kContourMode).Text(), "Continue contour");
  EXPECT_EQ(MenuState(*frame, HsCommands::kUndoContour).Text(), "Undo edge chain");
  // Beside its end: a click toward the upper half adds nothing (the contour runs along it), a
  // click toward the lower half adds that chain, which closes the branch.
  const QPoint last = view->PixelOf(end.x, end.y);
  click(last + QPoint(1, -1));
  EXPECT_EQ(k.Branches()[0].parts.size(), half);
  click(last + QPoint(1, 1));
  ASSERT_TRUE(k.Branches()[0].Closed());
  EXPECT_EQ(k.GetState(), kv::post::values::ContourState::kClosedEdges);
  for (const kv::post::values::LinePart& p : k.Branches()[0].parts) {
    EXPECT_FALSE(p.IsDrawn());
    EXPECT_GE(p.edgeEnd, 0);
  }
  EXPECT_NEAR(std::fabs(k.area), std::numbers::pi * a * a, 1e-4 * a * a);
  EXPECT_NEAR(k.length, 2 * std::numbers::pi * a, 1e-4 * a);
  EXPECT_EQ(MenuState(*frame, HsCommands::kContourMode).Text(), "Edit contour");
  {
    // The losses inside the chains' region are the wire's.
    DavuZaduzEddy::ShowDoc& doc = *view->Eddy();
    const DavuZaduzEddy::AcContour typed = AcContourOf(k);
    DavuZaduzEddy::AcValuesModel values(doc, typed);
    values.Integral().Fill();
    DavuZaduzEddy::AcIntegralSubtree* joule = values.Integral().FindSubtree(21);
    ASSERT_NE(joule, nullptr);
    values.ActivateItem(*joule, false);
    const int copper = doc.BlockLabelIndex(static_cast<std::size_t>(doc.Model().FindBlockAt(0, 0)));
    const double P = DavuZaduzEddy::IntegrateOverLabel(doc, 21, copper).value[4] / 2;
    ASSERT_NE(joule->slotItems.count(1), 0u);
    EXPECT_NEAR(joule->slotItems[1]->value, P, 1e-3 * P);
  }

  // Undo takes back the lower chain at once; the same click brings it back.
  frame->OnCmdMsg(HsCommands::kUndoContour, 0, nullptr, nullptr);
  ASSERT_EQ(k.BranchCount(), 1u);
  EXPECT_FALSE(k.Branches()[0].Closed());
  EXPECT_EQ(k.Branches()[0].parts.size(), half);
  click(last + QPoint(1, 1));
  ASSERT_TRUE(k.Branches()[0].Closed());

  // A click inside the wire: the edges bound the copper already, so toggling it takes it out.
  const QPoint inside = view->PixelOf(static_cast<float>(0.3 * a), static_cast<float>(0.2 * a));
  Mouse(surface, QEvent::MouseButtonPress, inside, Qt::LeftButton, Qt::LeftButton);
  Mouse(surface, QEvent::MouseButtonRelease, inside, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(k.BranchCount(), 0u);
  const int copper = view->LastContourBlock();
  ASSERT_GE(copper, 0);
  EXPECT_EQ(MenuState(*frame, HsCommands::kUndoContour).Text(), "Undo block");
  // Undoing the toggle brings the copper back, as a block contour.
  frame->OnCmdMsg(HsCommands::kUndoContour, 0, nullptr, nullptr);
  ASSERT_EQ(k.BranchCount(), 1u);
  EXPECT_NEAR(k.area, std::numbers::pi * a * a, 1e-4 * a * a);
  EXPECT_FALSE(MenuState(*frame, HsCommands::kUndoContour).Enabled());

  // Locked (automation holds a table on it): the contour stays, the frame cannot close.
  view->LockContour();
  EXPECT_EQ(frame->CloseLock(), 1);
  frame->OnCmdMsg(HsCommands::kClearContour, 0, nullptr, nullptr);
  EXPECT_EQ(k.BranchCount(), 1u);
  Mouse(surface, QEvent::MouseButtonPress, inside, Qt::LeftButton, Qt::LeftButton);
  Mouse(surface, QEvent::MouseButtonRelease, inside, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(k.BranchCount(), 1u);  // a toggle never empties a locked contour
  view->ReplaceContour({});        // nor does a dialog's edit
  EXPECT_EQ(k.BranchCount(), 1u);
  EXPECT_FALSE(frame->close());
  EXPECT_TRUE(frame->isVisible());
  EXPECT_FALSE(view->UnlockContour());
  EXPECT_EQ(frame->CloseLock(), 0);
  frame->OnCmdMsg(HsCommands::kClearContour, 0, nullptr, nullptr);
  EXPECT_EQ(k.BranchCount(), 0u);
}

}  // namespace

namespace {

std::vector<std::string> Split(const std::string& text, const std::string& separator) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (true) {
    const std::size_t next = text.find(separator, at);
    out.push_back(text.substr(at, next == std::string::npos ? std::string::npos : next - at));
    if (next == std::string::npos) break;
    at = next + separator.size();
  }
  return out;
}

TEST_F(HsFieldWindowTest, TheThickCylindersTableAlongARadiusFollowsLame) {
  HsFieldFrame* frame = Open("thick_cylinder");
  ASSERT_NE(frame, nullptr);
  HsFieldView* view = frame->MainView();
  // No contour: no table.
  frame->OnIdleUpdateCmdUI();
  EXPECT_FALSE(frame->Action(HsCommands::kTable)->isEnabled());
  const double metres = kv::post::hs::UnitMetres(view->Stress()->Props().lengthUnit);
  const double a = 0.1, b = 0.2, p = 1e7, nu = 0.3;
  const double A = p * a * a / (b * b - a * a), B = p * a * a * b * b / (b * b - a * a);
  auto vonMises = [&](double r) {
    const double s1 = A + B / (r * r), s2 = A - B / (r * r), sz = nu * (s1 + s2);
    return std::sqrt(((s1 - s2) * (s1 - s2) + (s2 - sz) * (s2 - sz) + (sz - s1) * (sz - s1)) / 2);
  };
  // A radius at 30 degrees from the bore to the outer face.
  const float ca = static_cast<float>(std::cos(std::numbers::pi / 6)), sa = static_cast<float>(std::sin(std::numbers::pi / 6));
  const float ra = static_cast<float>(a / metres), rb = static_cast<float>(b / metres);
  view->AddContourLine({ra * ca, ra * sa}, {rb * ca, rb * sa}, 0);
  frame->OnIdleUpdateCmdUI();
  ASSERT_TRUE(frame->Action(HsCommands::kTable)->isEnabled());
  frame->Action(HsCommands::kTable)->trigger();
  HsTableView* table = nullptr;
  for (kv::doc::View* v : view->GetDocument()->Views())
    if ((table = dynamic_cast<HsTableView*>(v)) != nullptr) break;
  ASSERT_NE(table, nullptr);
  // 21 rows from the bore to the outer face, the first a branch start, the last its end.
  ASSERT_EQ(table->GetItemCount(), 21);
  const HsTable& t = *table->Table();
  EXPECT_EQ(t.Rows().front().image, HsRowImage::kBranchStart);
  EXPECT_EQ(t.Rows().back().image, HsRowImage::kBranchEnd);
  const int vm = t.PositionOf(5 + 2);
  ASSERT_GE(vm, 5);
  for (std::size_t r = 0; r < t.Rows().size(); ++r) {
    const std::vector<float> values = t.ComputeRowValues(table->Contour(), t.Rows()[r]);
    const double distance = values[2];
    EXPECT_NEAR(distance, (rb - ra) * static_cast<double>(r) / 20, (rb - ra) * 1e-4) << r;
    const double radius = a + distance * metres;
    EXPECT_NEAR(values[5 + 2], vonMises(radius), vonMises(radius) * 0.03) << "r = " << radius;
    // The normal is the radius turned clockwise.
    EXPECT_NEAR(values[3], sa, 1e-4);
    EXPECT_NEAR(values[4], -ca, 1e-4);
  }
  // The list shows the cell as the text outputs do.
  EXPECT_EQ(table->GetItemText(3, vm).toStdString(), HsTable::CellText(t.ComputeRowValues(table->Contour(), t.Rows()[3])[7]));

  // Every row selected: the copy starts with the header line; TAB for text, ';' for Csv.
  table->OnCmdMsg(HsTableCommands::kSelectAll, 0, nullptr, nullptr);
  const std::vector<std::string> text = Split(table->SelectionText(HsTextFormat::kText), "\r\n");
  ASSERT_EQ(text.size(), 22u);
  const std::vector<std::string> header = Split(text[0], "\t");
  EXPECT_EQ(header.size(), Split(text[5], "\t").size());
  EXPECT_EQ(Split(Split(table->SelectionText(HsTextFormat::kCsv), "\r\n")[5], ";").size(), header.size());
  // Two rows only: no header.
  for (int r = 0; r < table->GetItemCount(); ++r) table->SetItemState(r, r == 2 || r == 4 ? unsigned{kv::gui::LVIS_SELECTED} : 0u, kv::gui::LVIS_SELECTED);
  EXPECT_EQ(Split(table->SelectionText(HsTextFormat::kText), "\r\n").size(), 2u);
  // Deleting them leaves 19 rows and the row after them selected.
  table->OnCmdMsg(HsTableCommands::kClear, 0, nullptr, nullptr);
  EXPECT_EQ(table->GetItemCount(), 19);

  // A row at a distance goes in distance order; one where a row lies selects that row; one
  // beyond the contour is refused.
  const double length = rb - ra;
  ASSERT_TRUE(table->InsertRowAt(length * 0.33));
  EXPECT_EQ(table->GetItemCount(), 20);
  EXPECT_EQ(t.Rows()[static_cast<std::size_t>(table->SelectedRows().front())].image, HsRowImage::kInserted);
  ASSERT_TRUE(table->InsertRowAt(0));
  EXPECT_EQ(table->GetItemCount(), 20);
  EXPECT_EQ(table->SelectedRows(), std::vector<std::size_t>{0});
  std::string why;
  EXPECT_FALSE(table->InsertRowAt(length * 1.5, &why));
  EXPECT_FALSE(why.empty());
  EXPECT_EQ(table->GetItemCount(), 20);

  // The rows dialog: a count below 2 is refused with the typed text kept; 11 over the 100 mm
  // radius shows a step of 10; a typed step of 7 shows a count of 15 and stores the step rule.
  HsTableRowsDialog dialog(*table);
  dialog.CountEdit()->setText(QStringLiteral("1"));
  emit dialog.CountEdit()->textEdited(dialog.CountEdit()->text());
  EXPECT_FALSE(dialog.Refusal().isEmpty());
  EXPECT_FALSE(dialog.Apply());
  EXPECT_EQ(dialog.CountEdit()->text().toStdString(), "1");
  EXPECT_EQ(table->GetItemCount(), 20);
  dialog.CountEdit()->setText(QStringLiteral("11"));
  emit dialog.CountEdit()->textEdited(dialog.CountEdit()->text());
  EXPECT_NEAR(dialog.StepEdit()->text().toDouble(), length / 10, 1e-3);
  ASSERT_TRUE(dialog.Apply());
  EXPECT_EQ(table->GetItemCount(), 11);
  dialog.StepEdit()->setText(QStringLiteral("7"));
  emit dialog.StepEdit()->textEdited(dialog.StepEdit()->text());
  EXPECT_EQ(dialog.CountEdit()->text().toStdString(), std::to_string(static_cast<int>(length / 7 + 1)));
  EXPECT_TRUE(dialog.StepDriven());
  ASSERT_TRUE(dialog.Apply());
  EXPECT_EQ(table->GetItemCount(), static_cast<int>(length / 7) + 1);
  // With the stretch ends the radius's end gets a row too.
  dialog.StretchEnds()->setChecked(true);
  ASSERT_TRUE(dialog.Apply());
  EXPECT_EQ(table->GetItemCount(), static_cast<int>(length / 7) + 2);
  EXPECT_EQ(t.Rows().back().image, HsRowImage::kBranchEnd);
  dialog.StepEdit()->setText(QStringLiteral("0"));
  emit dialog.StepEdit()->textEdited(dialog.StepEdit()->text());
  EXPECT_FALSE(dialog.Apply());
  dialog.StepEdit()->setText(QString::number(length / 4));
  emit dialog.StepEdit()->textEdited(dialog.StepEdit()->text());
  ASSERT_TRUE(dialog.Apply());
  EXPECT_EQ(table->GetItemCount(), 5);

  // The insert dialog refuses a negative distance and one beyond the contour, keeping the text.
  struct InsertCase {
    const char* typed;
    bool accepted;
  };
  const int before = table->GetItemCount();
  for (const InsertCase ic : {InsertCase{"-1", false}, InsertCase{"150", false}, InsertCase{"ten", false}, InsertCase{"33", true}}) {
    SCOPED_TRACE(ic.typed);
    HsTableInsertDialog insert(*table);
    insert.DistanceEdit()->setText(QString::fromLatin1(ic.typed));
    EXPECT_EQ(insert.Apply(), ic.accepted);
    EXPECT_EQ(insert.Refusal().isEmpty(), ic.accepted);
    EXPECT_EQ(insert.DistanceEdit()->text().toStdString(), ic.typed);
  }
  EXPECT_EQ(table->GetItemCount(), before + 1);

  // The columns dialog: every available column unchecked hides them all; names in the header.
  {
    HsTableColumnsDialog columns(*table);
    EXPECT_EQ(columns.Columns()->count(), t.ColumnCount());
    columns.CheckAll(false);
    columns.Names()->setChecked(true);
    columns.Apply();
    EXPECT_EQ(t.shownMask, 0u);
    EXPECT_NE(t.ColumnHeader(7).find("von Mises"), std::string::npos);
    columns.CheckAll(true);
    columns.Apply();
    EXPECT_EQ(t.shownMask, t.AvailableColumns(table->Contour()));
  }

  // The export file: the header and a line per row, written whole.
  const fs::path file = Output("thick-cylinder-table.txt");
  ASSERT_EQ(table->Export(file), "");
  std::ifstream in(file, std::ios::binary);
  const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(Split(written, "\r\n").size(), static_cast<std::size_t>(table->GetItemCount()) + 1);
  table->GetParentFrame()->DestroyFrame();
}

TEST(HsTableHeadings, ShortenedToTheirColumnNeverInsideABraceGroup) {
  // Six pixels a character, markup included: enough for a table of the cut rule.
  const auto measure = [](const std::string& t) { return static_cast<int>(t.size()) * 6; };
  struct Case {
    const char* text;
    int width;
    const char* fitted;
  };
  for (const Case& c : {Case{"", 10, ""}, Case{"Length", 48, "Length"}, Case{"Length", 47, "Le..."},
                        Case{"Stress {gs}{-x}", 78, "Stress ..."}, Case{"Stress {gs}{-x}", 200, "Stress {gs}{-x}"},
                        Case{"{gs}{-x}", 40, "..."}, Case{"Length", 29, ""}}) {
    SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(c.width));
    EXPECT_EQ(FitLabelToWidth(c.text, c.width, 12, measure), c.fitted);
  }
}

TEST_F(HsFieldWindowTest, TheTablesMenusCopyHeadersCutDragAndFitOrHideTheColumnUnderTheHeaderClick) {
  HsFieldFrame* frame = Open("thick_cylinder");
  ASSERT_NE(frame, nullptr);
  HsFieldView* view = frame->MainView();
  const double metres = kv::post::hs::UnitMetres(view->Stress()->Props().lengthUnit);
  const float ra = static_cast<float>(0.1 / metres), rb = static_cast<float>(0.2 / metres);
  view->AddContourLine({ra, 0.01f * ra}, {rb, 0.01f * ra}, 0);
  HsTableFrame* tableFrame = OpenHsTable(*view);
  ASSERT_NE(tableFrame, nullptr);
  tableFrame->resize(900, 400);
  tableFrame->show();
  QCoreApplication::processEvents();
  HsTableView* table = tableFrame->View();
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->GetItemCount(), 21);
  EXPECT_FALSE(tableFrame->CircuitAction()->isVisible());  // stress problems take no circuit
  // The coordinate columns' headings: the problem's coordinates and unit, the normal's indices.
  EXPECT_EQ(table->Table()->ColumnHeader(0, HsTableFlags::kSymbol | HsTableFlags::kUnit), "x (mm)");
  EXPECT_EQ(table->Table()->ColumnHeader(2, HsTableFlags::kName | HsTableFlags::kUnit), "Distance (mm)");
  EXPECT_EQ(table->Table()->ColumnHeader(3, HsTableFlags::kSymbol), "n{-x}");
  const auto menu = [&](kv::doc::CommandId choice, const std::function<void()>& open) {
    std::map<kv::doc::CommandId, bool> enabled;
    bool shown = false;
    kv::gui::PopupMenu::ScriptChoice([&](QMenu& m) {
      shown = true;
      for (QAction* a : m.actions()) enabled[kv::gui::CommandOf(a)] = a->isEnabled();
      return enabled.count(choice) && enabled[choice] ? choice : kv::doc::CommandId{0};
    });
    open();
    kv::gui::PopupMenu::ScriptChoice({});
    QCoreApplication::processEvents();
    return std::pair{shown, enabled};
  };
  const auto rowMenu = [&](kv::doc::CommandId choice) {
    return menu(choice, [&] {
      const QPoint at = table->visualRect(table->model()->index(2, 0)).center();
      Mouse(table->viewport(), QEvent::MouseButtonPress, at, Qt::RightButton, Qt::RightButton);
      Mouse(table->viewport(), QEvent::MouseButtonRelease, at, Qt::RightButton, Qt::NoButton);
    }).second;
  };
  // The row menu: a right click selects its row; copy titles puts the header line alone.
  auto items = rowMenu(0);
  EXPECT_EQ(table->SelectedRows(), std::vector<std::size_t>{2});
  EXPECT_TRUE(items[HsTableCommands::kCopy]);
  EXPECT_TRUE(items[HsTableCommands::kCut]);
  EXPECT_TRUE(items[HsTableCommands::kCopyHeaders]);
  EXPECT_TRUE(items[HsTableCommands::kColumnsDialog]);
  EXPECT_TRUE(items[HsCommands::kXYPlot]);
  rowMenu(HsTableCommands::kCopyHeaders);
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), table->Table()->Header(HsTextFormat::kText));
  // Cut: the row on the clipboard, then gone.
  const std::string row2 = table->SelectionText(HsTextFormat::kText);
  rowMenu(HsTableCommands::kCut);
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), row2);
  EXPECT_EQ(table->GetItemCount(), 20);
  // Rows dragged out carry the selection in both formats.
  std::unique_ptr<kv::gui::DataSource> dragged;
  table->startDrag = [&](kv::gui::DataSource* data) { dragged.reset(data); };
  table->SetItemState(4, kv::gui::LVIS_SELECTED, kv::gui::LVIS_SELECTED);
  const std::string selected = table->SelectionText(HsTextFormat::kText);
  const QPoint from = table->visualRect(table->model()->index(4, 0)).center();
  Mouse(table->viewport(), QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  Mouse(table->viewport(), QEvent::MouseMove, from + QPoint(30, 0), Qt::NoButton, Qt::LeftButton);
  Mouse(table->viewport(), QEvent::MouseButtonRelease, from + QPoint(30, 0), Qt::LeftButton, Qt::NoButton);
  ASSERT_NE(dragged, nullptr);
  EXPECT_EQ(dragged->text().toStdString(), selected);
  EXPECT_TRUE(dragged->hasFormat(QString::fromStdString(kv::gui::MimeTypeForFormatName("Csv"))));

  // The header's menu acts on the column under the click; outside every column none opens.
  const int vm = table->Table()->PositionOf(5 + 2);
  const auto headerAt = [&](int position) {
    return QPoint(table->header()->sectionViewportPosition(position) + table->header()->sectionSize(position) / 2, 5);
  };
  table->SetColumnWidth(vm, 40);
  auto header = menu(HsTableCommands::kWidthToTitle, [&] { table->ShowHeaderMenu(headerAt(vm)); });
  EXPECT_TRUE(header.first);
  EXPECT_EQ(table->HeaderMenuPosition(), vm);
  EXPECT_GT(table->GetColumnWidth(vm), 40);
  EXPECT_FALSE(menu(0, [&] { table->ShowHeaderMenu({table->header()->length() + 50, 5}); }).first);
  EXPECT_EQ(table->header()->height(), table->header()->sizeHint().height() + 5);
  // A heading is drawn on the button face, right-aligned; a column too narrow for "..." shows none.
  const auto darkIn = [&](int position) {
    table->header()->viewport()->repaint();
    const QImage image = table->header()->viewport()->grab().toImage();
    const QRect r(table->header()->sectionViewportPosition(position) + 2, 2, table->header()->sectionSize(position) - 4,
                  table->header()->height() - 4);
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) n += qGray(image.pixel(x, y)) < 100;
    return n;
  };
  table->SetColumnWidth(1, 90);
  EXPECT_GT(darkIn(1), 10);
  table->SetColumnWidth(1, 16);
  EXPECT_EQ(darkIn(1), 0);
  table->SetColumnWidth(1, 90);
  table->header()->grab().save(QString::fromStdString(Output("thick-cylinder-table-header.png").string()));
  menu(HsTableCommands::kHideColumn, [&] { table->ShowHeaderMenu(headerAt(vm)); });
  EXPECT_EQ(table->GetColumnWidth(vm), 0);
  EXPECT_FALSE(table->Table()->shownMask & (std::uint64_t{1} << (5 + 2)));
  // Add-in commands run for a results window.
  kv::doc::CommandId ran = 0;
  AcValuesWnd::AddinRunner previous = AcValuesWnd::SetAddinRunner([&](kv::doc::CommandId id, int) { ran = id; });
  EXPECT_TRUE(table->OnCmdMsg(16000, kv::doc::kCommandCode, nullptr, nullptr));
  AcValuesWnd::SetAddinRunner(std::move(previous));
  EXPECT_EQ(ran, 16000u);
  // Each row shows its image: the branch's first row its green mark. Hidden, the first column
  // keeps the width of the images.
  table->viewport()->repaint();
  const QImage rows = table->viewport()->grab().toImage();
  tableFrame->grab().save(QString::fromStdString(Output("thick-cylinder-table.png").string()));
  const QRect icon = table->visualRect(table->model()->index(0, 0));
  EXPECT_GT(CountColour(rows, QRect(icon.left(), icon.top(), 18, icon.height()), QColor(0, 150, 0)), 5);
  table->HideColumnAt(0);
  EXPECT_EQ(table->GetColumnWidth(0), table->GetItemRect(0, kv::gui::LVIR_ICON).Width() + 1);
  EXPECT_GT(table->GetColumnWidth(0), 10);
  // New Window: a second table of the same contour with these columns and rows; a stress
  // table's component commands are disabled.
  table->Table()->rowCount = 11;
  table->Refill();
  ASSERT_TRUE(tableFrame->OnCmdMsg(HsFrameCommands::kNewWindow, kv::doc::kCommandCode, nullptr, nullptr));
  HsTableView* second = nullptr;
  for (kv::doc::View* v : view->GetDocument()->Views())
    if (auto* t = dynamic_cast<HsTableView*>(v); t != nullptr && t != table) second = t;
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second->GetParentFrame(), tableFrame);
  EXPECT_EQ(second->Table()->shownMask, table->Table()->shownMask);
  EXPECT_EQ(second->GetItemCount(), 11);
  kv::doc::CmdUI component(HsCommands::kComponent1);
  tableFrame->OnCmdMsg(HsCommands::kComponent1, kv::doc::kUpdateCode, &component, nullptr);
  EXPECT_FALSE(component.Enabled());
}

TEST_F(HsFieldWindowTest, TheSkinEffectTableShowsTheComponentOfTheFrame) {
  HsFieldFrame* frame = Open("skin_effect_wire");
  ASSERT_NE(frame, nullptr);
  HsFieldView* view = frame->MainView();
  const double metres = kv::post::hs::UnitMetres(view->Eddy()->Props().lengthUnit);
  const float ra = static_cast<float>(2e-3 / metres);
  view->AddContourLine({0, 0}, {ra * 0.999f, 0}, 0);
  frame->Action(HsCommands::kTable)->trigger();
  HsTableView* table = nullptr;
  for (kv::doc::View* v : view->GetDocument()->Views())
    if ((table = dynamic_cast<HsTableView*>(v)) != nullptr) break;
  ASSERT_NE(table, nullptr);
  const HsTable& t = *table->Table();
  EXPECT_EQ(t.component, 1);
  auto density = [&](std::size_t r) { return t.ComputeRowValues(table->Contour(), t.Rows()[r])[5 + 8]; };
  const double peak = std::abs(SkinWireDensity(2e-3));
  for (std::size_t r = 0; r < t.Rows().size(); r += 4) {
    const double radius = t.ComputeRowValues(table->Contour(), t.Rows()[r])[2] * metres;
    EXPECT_NEAR(density(r), std::abs(SkinWireDensity(radius)) * std::sqrt(0.5), peak * 0.03) << "r = " << radius;
  }
  // The field view's amplitude reaches the table (hint 8).
  frame->OnCmdMsg(HsCommands::kComponent2, 0, nullptr, nullptr);
  EXPECT_EQ(t.component, 2);
  for (std::size_t r = 0; r < t.Rows().size(); r += 4) {
    const double radius = t.ComputeRowValues(table->Contour(), t.Rows()[r])[2] * metres;
    EXPECT_NEAR(density(r), std::abs(SkinWireDensity(radius)), peak * 0.03) << "r = " << radius;
  }
  // The instantaneous value at the phase typed into the field frame's box.
  frame->OnCmdMsg(HsCommands::kComponent0, 0, nullptr, nullptr);
  ChangePhase(*view->Eddy(), 60);
  EXPECT_EQ(t.component, 0);
  const std::size_t last = t.Rows().size() - 1;
  const double radius = t.ComputeRowValues(table->Contour(), t.Rows()[last])[2] * metres;
  const Complex j = SkinWireDensity(radius);
  EXPECT_NEAR(density(last), j.real() * 0.5 + j.imag() * std::sqrt(0.75), peak * 0.03);
  // A phase picked from the table's own box list reaches the document at once.
  auto* tableFrame = dynamic_cast<HsTableFrame*>(table->GetParentFrame());
  ASSERT_NE(tableFrame, nullptr);
  QComboBox* box = tableFrame->PhaseBox();
  const int pick = 2;
  ASSERT_GT(box->count(), pick);
  box->setCurrentIndex(pick);
  emit box->activated(pick);
  EXPECT_NEAR(view->Eddy()->GetPhase(), box->itemData(pick).toDouble(), 1e-3);
  EXPECT_NE(view->Eddy()->GetPhase(), 60);
  table->GetParentFrame()->DestroyFrame();
}

TEST(HsXYGroupLimits, RoundedOutwardsToThreeDigits) {
  struct Case {
    float lower, upper, expectedLower, expectedUpper;
  } cases[] = {
      {5, 5, 4.99f, 5.01f},             // a constant: widened by the step 0.01
      {0, 0, -0.001f, 0.001f},          // identically 0
      {FLT_MAX, -FLT_MAX, -0.001f, 0.001f},  // no value anywhere
      {0, 1.2345f, 0, 1.23f},           // step 0: the top is not widened
      {0.001234f, 0.005678f, 0.00123f, 0.00568f},
      {100, 101, 99, 102},              // no wider than the step 1
      {7.3f, -2.5f, -2.5f, 7.3f},       // stored swapped
  };
  for (const Case& c : cases) {
    const auto [lo, hi] = HsGroupLimits(c.lower, c.upper);
    EXPECT_NEAR(lo, c.expectedLower, std::fabs(c.expectedLower) * 1e-5 + 1e-9) << c.lower << " " << c.upper;
    EXPECT_NEAR(hi, c.expectedUpper, std::fabs(c.expectedUpper) * 1e-5 + 1e-9) << c.lower << " " << c.upper;
  }
  // The groups of each kind: AC magnetics 11, AC conduction 7, stress 5.
  EXPECT_EQ(HsCurveGroupTable(6).size(), 11u);
  EXPECT_EQ(HsCurveGroupTable(8).size(), 7u);
  EXPECT_EQ(HsCurveGroupTable(4).size(), 5u);
  EXPECT_EQ(HsCurveGroupTable(4)[2].front(), 9);
}

TEST_F(HsFieldWindowTest, TheSkinEffectXYPlotTakesItsComponentAndPhaseFromItsToolBar) {
  HsFieldFrame* frame = Open("skin_effect_wire");
  ASSERT_NE(frame, nullptr);
  HsFieldView* view = frame->MainView();
  DavuZaduzEddy::ShowDoc& doc = *view->Eddy();
  view->AddContourLine({0.1f, 0.05f}, {1.9f, 0.05f}, 0);
  frame->OnIdleUpdateCmdUI();
  frame->Action(HsCommands::kXYPlot)->trigger();
  HsXYPlotView* plot = nullptr;
  for (kv::doc::View* v : doc.Views())
    if ((plot = dynamic_cast<HsXYPlotView*>(v)) != nullptr) break;
  ASSERT_NE(plot, nullptr);
  auto* plotFrame = dynamic_cast<HsXYPlotFrame*>(plot->GetParentFrame());
  ASSERT_NE(plotFrame, nullptr);
  EXPECT_TRUE(plotFrame->ControlShown(35539));
  EXPECT_TRUE(plotFrame->ControlShown(35543));
  // The picture's RMS current density, in its group of the current densities.
  EXPECT_EQ(plot->Component(), 1);
  EXPECT_EQ(plot->CurrentGroup(), 3);
  ASSERT_EQ(plot->Curves(), std::vector<int>{5 + 8});
  EXPECT_EQ(plotFrame->ComponentButton()->text().toStdString(), "RMS");
  std::vector<float> rms;
  for (const std::vector<float>& s : plot->Samples()) rms.push_back(s[13]);
  // The amplitude: the checked command, the button and every sample follow.
  ASSERT_TRUE(plotFrame->OnCmdMsg(HsCommands::kComponent2, 0, nullptr, nullptr));
  EXPECT_EQ(plot->Component(), 2);
  EXPECT_EQ(plotFrame->ComponentButton()->text().toStdString(), "Amplitude");
  kv::doc::CmdUI checked(HsCommands::kComponent2);
  plotFrame->OnCmdMsg(HsCommands::kComponent2, kv::doc::kUpdateCode, &checked, nullptr);
  EXPECT_EQ(checked.Check(), 1);
  ASSERT_EQ(plot->Samples().size(), rms.size());
  for (std::size_t i = 0; i < rms.size(); ++i) EXPECT_NEAR(plot->Samples()[i][13], rms[i] * std::sqrt(2.0), std::fabs(rms[i]) * 1e-4 + 1e-6);
  // A phase typed into the plot's box is the document's; the field frame shows it.
  QLineEdit* edit = plotFrame->PhaseBox()->lineEdit();
  edit->setText(QStringLiteral("30"));
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(edit, &enter);
  QCoreApplication::processEvents();
  EXPECT_DOUBLE_EQ(doc.GetPhase(), 30);
  EXPECT_EQ(frame->PhaseBox()->currentText().toStdString(), "30");

  // The settings dialog from the plot's context menu: the eddy current density shown as well,
  // typed limits, no markers.
  std::map<kv::doc::CommandId, bool> enabled;
  kv::gui::PopupMenu::ScriptChoice([&](QMenu& menu) {
    for (QAction* a : menu.actions()) enabled[kv::gui::CommandOf(a)] = a->isEnabled();
    return kv::doc::CommandId{35521};
  });
  const QPoint inside(plot->viewport()->width() / 2, plot->viewport()->height() / 2);
  QMouseEvent right(QEvent::MouseButtonPress, inside, plot->viewport()->mapToGlobal(inside), Qt::RightButton, Qt::RightButton,
                    Qt::NoModifier);
  QApplication::sendEvent(plot->viewport(), &right);
  kv::gui::PopupMenu::ScriptChoice({});
  EXPECT_TRUE(enabled[35521]);
  EXPECT_TRUE(enabled[HsCommands::kZoomIn]);
  EXPECT_TRUE(enabled[HsCommands::kTable]);
  EXPECT_TRUE(enabled[HsCommands::kMonochrome]);
  EXPECT_TRUE(enabled[32711]);
  auto* dialog = plot->findChild<HsXYPlotDialog*>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->GroupList()->currentRow(), 3);
  ASSERT_EQ(dialog->ShownList()->count(), 1);
  EXPECT_EQ(dialog->HiddenList()->count(), 2);
  for (int r = 0; r < dialog->HiddenList()->count(); ++r)
    if (dialog->HiddenList()->item(r)->data(Qt::UserRole).toInt() == 5 + 10) dialog->HiddenList()->setCurrentRow(r);
  dialog->ShowSelected(true);
  EXPECT_EQ(dialog->ShownList()->count(), 2);
  dialog->LowerEdit()->setText(QStringLiteral("-1e6"));
  dialog->UpperEdit()->setText(QStringLiteral("2e7"));
  dialog->MarkersCheck()->setChecked(false);
  dialog->Accept();
  EXPECT_EQ(plot->Curves(), (std::vector<int>{5 + 8, 5 + 10}));
  EXPECT_FLOAT_EQ(plot->GroupRange().first, -1e6f);
  EXPECT_FLOAT_EQ(plot->GroupRange().second, 2e7f);
  EXPECT_EQ(plot->frameFlags & 16, 0);
  plot->frameFlags |= 16;
  plot->SetCurveShown(5 + 10, false);

  // New Window: a second plot of the same contour with this one's group, curves, component,
  // markers and black and white.
  plot->SetCurveShown(5 + 9, true);
  plot->frameFlags &= ~16;
  plot->SetMonochrome(true);
  ASSERT_TRUE(plotFrame->OnCmdMsg(HsFrameCommands::kNewWindow, 0, nullptr, nullptr));
  HsXYPlotView* second = nullptr;
  for (kv::doc::View* v : doc.Views())
    if (auto* p = dynamic_cast<HsXYPlotView*>(v); p != nullptr && p != plot) second = p;
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second->GetParentFrame(), plotFrame);
  EXPECT_EQ(second->CurrentGroup(), plot->CurrentGroup());
  EXPECT_EQ(second->Curves(), plot->Curves());
  EXPECT_EQ(second->Component(), 2);
  EXPECT_EQ(second->frameFlags & 16, 0);
  EXPECT_TRUE(second->IsMonochrome());
}

/// The thick cylinder's XY plot of von Mises along a radius, its frame shown.
HsXYPlotView* CylinderPlot(HsFieldFrame& frame) {
  HsFieldView* view = frame.MainView();
  const double metres = kv::post::hs::UnitMetres(view->Stress()->Props().lengthUnit);
  const float ca = static_cast<float>(std::cos(0.4)), sa = static_cast<float>(std::sin(0.4));
  const float ra = static_cast<float>(0.1 / metres), rb = static_cast<float>(0.2 / metres);
  view->AddContourLine({ra * ca, ra * sa}, {rb * ca, rb * sa}, 0);
  HsXYPlotFrame* plotFrame = OpenHsXYPlot(*view);
  if (plotFrame == nullptr) return nullptr;
  plotFrame->resize(900, 500);
  plotFrame->show();
  QCoreApplication::processEvents();
  return plotFrame->View();
}

TEST_F(HsFieldWindowTest, TheXYLegendDrawsPenSamplesTogglesCopiesAndPrintsBesideThePlot) {
  HsFieldFrame* frame = Open("thick_cylinder");
  ASSERT_NE(frame, nullptr);
  HsXYPlotView* plot = CylinderPlot(*frame);
  ASSERT_NE(plot, nullptr);
  auto* plotFrame = dynamic_cast<HsXYPlotFrame*>(plot->GetParentFrame());
  HsXYLegend* legend = plotFrame->Legend();
  ASSERT_NE(legend, nullptr);
  ASSERT_EQ(plot->Curves(), std::vector<int>{5 + 2});
  QTreeWidgetItem* stresses = legend->topLevelItem(plot->CurrentGroup());
  QTreeWidgetItem* vonMises = nullptr;
  QTreeWidgetItem* hoop = nullptr;
  for (int i = 0; i < stresses->childCount(); ++i) {
    const int id = stresses->child(i)->data(0, Qt::UserRole).toInt();
    if (id == 5 + 2) vonMises = stresses->child(i);
    if (id == 5 + 6) hoop = stresses->child(i);
  }
  ASSERT_NE(vonMises, nullptr);
  ASSERT_NE(hoop, nullptr);

  // A shown curve's row ends in a sample of its pen; a hidden curve's row has none.
  const auto sampleOf = [&](QTreeWidgetItem* item) {
    legend->viewport()->repaint();
    const QImage image = legend->viewport()->grab().toImage();
    const QRect row = legend->visualItemRect(item);
    const QColor pen = ColourOf(kv::ui::PenBrushSet::ScreenColour().curvePens[static_cast<std::size_t>(plot->CurvePosition(
                                                                                   item->data(0, Qt::UserRole).toInt())) % 15].colour);
    return CountColour(image, QRect(row.left() + row.width() / 2, row.top(), row.width() / 2, row.height()), pen);
  };
  EXPECT_GT(sampleOf(vonMises), 20);
  EXPECT_EQ(sampleOf(hoop), 0);
  legend->grab().save(QString::fromStdString(Output("thick-cylinder-xy-legend.png").string()));

  // A click on a row's check box shows its curve and a second hides it; a click on its text
  // only selects the row.
  const auto checkBoxOf = [&](QTreeWidgetItem* item) {
    QStyleOptionViewItem opt;
    opt.initFrom(legend);
    opt.rect = legend->visualItemRect(item);
    opt.features |= QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    return legend->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, legend).center();
  };
  const auto click = [&](QPoint at) {
    Mouse(legend->viewport(), QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    Mouse(legend->viewport(), QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    QCoreApplication::processEvents();
  };
  click(checkBoxOf(hoop));
  EXPECT_EQ(plot->Curves().size(), 2u);
  click(checkBoxOf(hoop));
  EXPECT_EQ(plot->Curves(), std::vector<int>{5 + 2});
  click(legend->visualItemRect(hoop).center() + QPoint(30, 0));
  EXPECT_EQ(plot->Curves(), std::vector<int>{5 + 2});
  EXPECT_EQ(legend->currentItem(), hoop);
  // The space bar toggles the selected row's curve: shown, then hidden again.
  legend->setCurrentItem(hoop);
  QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
  QApplication::sendEvent(legend, &space);
  QCoreApplication::processEvents();
  EXPECT_EQ(plot->Curves(), (std::vector<int>{5 + 6, 5 + 2}));
  EXPECT_EQ(plot->Curves().size(), 2u);
  hoop = legend->currentItem();
  ASSERT_NE(hoop, nullptr);
  EXPECT_EQ(hoop->checkState(0), Qt::Checked);
  EXPECT_GT(sampleOf(hoop), 20);

  // Printing: the plot on the left, the legend in its share of the page on the right with the
  // group's name and one pen sample per drawn curve.
  {
    kv::gfx::DeviceCaps caps;
    caps.dpiX = caps.dpiY = 300, caps.width = 3000, caps.height = 2000;
    caps.physicalOffsetX = caps.physicalOffsetY = 300;
    kv::gfx::RecordingDC dc(caps, true);
    kv::gui::PrintInfo info;
    info.rectDraw = {0, 0, 3000, 2000};
    plot->OnPrint(dc, info);
    const int legendLeft = 3000 - 3000 * legend->width() / plotFrame->width();
    ASSERT_GT(legendLeft, 1500);
    bool name = false;
    for (const kv::gfx::Primitive* p : dc.OfKind(kv::gfx::Primitive::Kind::Text))
      name = name || (!p->points.empty() && p->points.front().x >= legendLeft && p->text.find("Stress") != std::string::npos);
    EXPECT_TRUE(name);
    const kv::ui::PenBrushSet printer(false, 300);
    for (int id : plot->Curves()) {
      const kv::gfx::COLORREF pen = printer.curvePens[static_cast<std::size_t>(plot->CurvePosition(id)) % 15].colour;
      double plotRight = -1e9, sample = 1e9;
      for (const kv::gfx::Primitive* p : dc.OfKind(kv::gfx::Primitive::Kind::Line)) {
        if (p->state.pen.colour != pen) continue;
        const double x = std::min(p->points.front().x, p->points.back().x);
        if (x >= legendLeft) sample = std::min(sample, x);
        else plotRight = std::max(plotRight, std::max(p->points.front().x, p->points.back().x));
      }
      EXPECT_LT(sample, 3000) << id;
      EXPECT_GT(plotRight, 0.6 * legendLeft) << id;
      EXPECT_LE(plotRight, legendLeft) << id;
    }
  }
  QApplication::sendEvent(legend, &space);  // the hoop stress hidden again
  QCoreApplication::processEvents();
  EXPECT_EQ(plot->Curves(), std::vector<int>{5 + 2});

  // The legend's menu: copy puts a picture on the clipboard drawn when asked for; black and
  // white goes to the plot; Close Legend takes the pane away.
  const auto choose = [&](kv::doc::CommandId choice) {
    std::map<kv::doc::CommandId, std::pair<bool, bool>> items;
    kv::gui::PopupMenu::ScriptChoice([&](QMenu& menu) {
      for (QAction* a : menu.actions()) items[kv::gui::CommandOf(a)] = {a->isEnabled(), a->isChecked()};
      return items.count(choice) && items[choice].first ? choice : 0;
    });
    const QPoint at(20, 6);
    Mouse(legend->viewport(), QEvent::MouseButtonPress, at, Qt::RightButton, Qt::RightButton);
    kv::gui::PopupMenu::ScriptChoice({});
    QCoreApplication::processEvents();
    return items;
  };
  auto items = choose(0);
  ASSERT_TRUE(items.count(57634) && items.count(HsCommands::kMonochrome) && items.count(HsCommands::kLegendClose));
  QApplication::clipboard()->clear();
  choose(57634);
  const auto* data = dynamic_cast<const kv::gui::PictureMimeData*>(QApplication::clipboard()->mimeData());
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->RenderCount(QStringLiteral("image/png")), 0);
  QImage picture;
  ASSERT_TRUE(picture.loadFromData(data->data(QStringLiteral("image/png")), "PNG"));
  picture.save(QString::fromStdString(Output("thick-cylinder-xy-legend-copy.png").string()));
  EXPECT_EQ(picture.height(), 384);
  EXPECT_EQ(picture.width(), 576 * legend->width() / plotFrame->width());
  const kv::ui::PenBrushSet copied(false, 192);
  const int f = static_cast<int>(96 / 72.0 * 1.5 * 8);
  EXPECT_GT(CountColour(picture, QRect(0, 5 * f - 3, picture.width(), 6),
                        ColourOf(copied.curvePens[static_cast<std::size_t>(plot->CurvePosition(5 + 2)) % 15].colour)),
            10);
  choose(HsCommands::kMonochrome);
  EXPECT_TRUE(plot->IsMonochrome());
  EXPECT_TRUE(choose(0)[HsCommands::kMonochrome].second);
  // Expanding another group's node makes it current; its old node collapses.
  legend->expandItem(legend->topLevelItem(0));
  QCoreApplication::processEvents();
  EXPECT_EQ(plot->CurrentGroup(), 0);
  EXPECT_FALSE(legend->topLevelItem(2)->isExpanded());
  EXPECT_EQ(legend->topLevelItem(2)->checkState(0), Qt::Unchecked);
  // A row whose text does not fit shows it as a tool tip; one that fits shows none.
  QTreeWidgetItem* first = legend->topLevelItem(0)->child(0);
  const QPoint on = legend->visualItemRect(first).center();
  EXPECT_TRUE(legend->ToolTipAt(on).isEmpty());
  legend->parentWidget()->setFixedWidth(60);
  legend->setFixedWidth(60);
  QCoreApplication::processEvents();
  EXPECT_EQ(legend->ToolTipAt(legend->visualItemRect(first).center()), first->text(0));
  choose(HsCommands::kLegendClose);
  QCoreApplication::processEvents();
  EXPECT_EQ(plotFrame->Legend(), nullptr);
  EXPECT_EQ(plotFrame->View(), plot);
}

TEST_F(HsFieldWindowTest, TheXYPlotShowsTheCursorAndTheZoomBandInTheStatusBarAndHoldsTheContourForAutomation) {
  HsFieldFrame* frame = Open("thick_cylinder");
  ASSERT_NE(frame, nullptr);
  HsXYPlotView* plot = CylinderPlot(*frame);
  ASSERT_NE(plot, nullptr);
  auto* plotFrame = dynamic_cast<HsXYPlotFrame*>(plot->GetParentFrame());
  QWidget* surface = plot->viewport();
  const kv::ui::DataRange whole = plot->GetDataRange();
  const float mx = (whole.x0 + whole.x1) / 2, my = (whole.y0 + whole.y1) / 2;
  const QPoint centre = plot->PixelOf(mx, my);
  // The cursor's plot coordinates, in the status bar.
  Mouse(surface, QEvent::MouseMove, centre, Qt::NoButton, Qt::NoButton);
  const QStringList xy = plotFrame->StatusText().split(QStringLiteral(", "));
  ASSERT_EQ(xy.size(), 2) << plotFrame->StatusText().toStdString();
  EXPECT_NEAR(xy[0].toDouble(), mx, (whole.x1 - whole.x0) * 0.01);
  EXPECT_NEAR(xy[1].toDouble(), my, (whole.y1 - whole.y0) * 0.01);
  // In zoom mode a band shows both corners while drawn and zooms into them.
  ASSERT_TRUE(plot->OnCmdMsg(HsCommands::kZoomIn, 0, nullptr, nullptr));
  ASSERT_TRUE(plot->PickMode());
  const QPoint from = plot->PixelOf(whole.x0 + (whole.x1 - whole.x0) * 0.25, whole.y0 + (whole.y1 - whole.y0) * 0.75);
  const QPoint to = plot->PixelOf(whole.x0 + (whole.x1 - whole.x0) * 0.5, whole.y0 + (whole.y1 - whole.y0) * 0.25);
  Mouse(surface, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  Mouse(surface, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
  const QString band = plotFrame->StatusText();
  EXPECT_EQ(band.count(QStringLiteral(" - ")), 1) << band.toStdString();
  EXPECT_EQ(band.split(QStringLiteral(" - ")).value(1).split(QStringLiteral(", ")).size(), 2) << band.toStdString();
  Mouse(surface, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
  QCoreApplication::processEvents();
  EXPECT_TRUE(plotFrame->StatusText().isEmpty());
  const kv::ui::DataRange zoomed = plot->GetDataRange();
  EXPECT_NEAR(zoomed.x0, whole.x0 + (whole.x1 - whole.x0) * 0.25, (whole.x1 - whole.x0) * 0.02);
  EXPECT_NEAR(zoomed.x1, whole.x0 + (whole.x1 - whole.x0) * 0.5, (whole.x1 - whole.x0) * 0.02);
  // Export (32711) and the add-in commands have their handlers.
  kv::doc::CmdUI exportUi(32711);
  EXPECT_TRUE(plot->OnCmdMsg(32711, kv::doc::kUpdateCode, &exportUi, nullptr) || exportUi.Enabled());
  kv::doc::CommandId ran = 0;
  AcValuesWnd::AddinRunner previous = AcValuesWnd::SetAddinRunner([&](kv::doc::CommandId id, int kind) { ran = id + 100000 * kind; });
  EXPECT_TRUE(plot->OnCmdMsg(15003, kv::doc::kCommandCode, nullptr, nullptr));
  EXPECT_EQ(ran, 15003 + 300000);
  EXPECT_FALSE(plot->OnCmdMsg(19001, kv::doc::kCommandCode, nullptr, nullptr));
  AcValuesWnd::SetAddinRunner(std::move(previous));
  // Held for automation the contour keeps the field frame open; closing the plot gives the
  // lock back once.
  HsFieldView* view = frame->MainView();
  plot->HoldContour();
  plot->HoldContour();
  EXPECT_EQ(frame->CloseLock(), 1);
  EXPECT_TRUE(view->ContourLocked());
  EXPECT_FALSE(frame->close());
  plotFrame->DestroyFrame();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(frame->CloseLock(), 0);
  EXPECT_FALSE(view->ContourLocked());
}

TEST_F(HsFieldWindowTest, TheXYSettingsDialogSetsAFocusedLimitToTheDataRangeAndRefusesLimitsOutOfRange) {
  HsFieldFrame* frame = Open("skin_effect_wire");
  ASSERT_NE(frame, nullptr);
  HsFieldView* view = frame->MainView();
  view->AddContourLine({0.1f, 0.05f}, {1.9f, 0.05f}, 0);
  HsXYPlotFrame* plotFrame = OpenHsXYPlot(*view);
  ASSERT_NE(plotFrame, nullptr);
  HsXYPlotView* plot = plotFrame->View();
  ASSERT_EQ(plot->CurrentGroup(), 3);
  HsXYPlotDialog dialog(*plot);
  dialog.show();
  QCoreApplication::processEvents();
  // The unit of the current densities beside both limits; another group has its own.
  EXPECT_EQ(dialog.UnitText().toStdString(), "(A/m²)");
  dialog.GroupList()->setCurrentRow(0);
  EXPECT_EQ(dialog.UnitText().toStdString(), "(Wb/m)");
  dialog.GroupList()->setCurrentRow(3);
  // The data-range button waits for a limit to have had the focus, then sets only that one.
  EXPECT_FALSE(dialog.DataRangeButton()->isEnabled());
  const QString upper = dialog.UpperEdit()->text();
  dialog.LowerEdit()->setText(QStringLiteral("-5"));
  dialog.UpperEdit()->setText(QStringLiteral("7"));
  QFocusEvent focus(QEvent::FocusIn, Qt::TabFocusReason);
  QApplication::sendEvent(dialog.UpperEdit(), &focus);
  ASSERT_TRUE(dialog.DataRangeButton()->isEnabled());
  dialog.DataRangeButton()->click();
  EXPECT_EQ(dialog.UpperEdit()->text(), upper);
  EXPECT_EQ(dialog.LowerEdit()->text().toStdString(), "-5");
  // Refused limits keep their text and say why; 0 is taken.
  for (const auto& [text, message] : {std::pair{"1e38", 30037u}, std::pair{"1e-38", 30038u}, std::pair{"abc", 32775u}}) {
    SCOPED_TRACE(text);
    dialog.LowerEdit()->setText(QString::fromLatin1(text));
    dialog.Accept();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.LowerEdit()->text().toStdString(), text);
    EXPECT_EQ(dialog.ErrorText().toStdString(), kv::common::LoadResString(message));
  }
  EXPECT_TRUE(HsXYPlotDialog::LimitError(QStringLiteral("0")).isEmpty());
  // While a limit is refused the focus comes back to it, its text selected; Cancel may take it.
  QApplication::setActiveWindow(&dialog);
  dialog.LowerEdit()->setFocus();
  dialog.LowerEdit()->setText(QStringLiteral("1e38"));
  dialog.UpperEdit()->setFocus();
  QCoreApplication::processEvents();
  EXPECT_TRUE(dialog.LowerEdit()->hasFocus());
  EXPECT_EQ(dialog.LowerEdit()->selectedText().toStdString(), "1e38");
  EXPECT_EQ(dialog.ErrorText().toStdString(), kv::common::LoadResString(30037));
  // The conductivity is no wave: it has neither RMS nor amplitude, those buttons hide and an
  // amplitude chosen before falls back to the value at the phase.
  ASSERT_NE(dialog.ComponentRadio(2), nullptr);
  dialog.ComponentRadio(2)->setChecked(true);
  int conductivity = -1;
  for (std::size_t g = 0; g < plot->Groups().size(); ++g)
    if (plot->Groups()[g].quantities.front() == 19) conductivity = static_cast<int>(g);
  ASSERT_GE(conductivity, 0);
  dialog.LowerEdit()->setText(QStringLiteral("0"));
  dialog.GroupList()->setCurrentRow(conductivity);
  EXPECT_FALSE(dialog.ComponentRadio(1)->isVisible());
  EXPECT_FALSE(dialog.ComponentRadio(2)->isVisible());
  EXPECT_TRUE(dialog.ComponentRadio(0)->isChecked());
  dialog.GroupList()->setCurrentRow(3);
  EXPECT_TRUE(dialog.ComponentRadio(1)->isVisible());
  EXPECT_TRUE(dialog.ComponentRadio(2)->isVisible());
  // Hiding every curve keeps the limits; OK with none shown closes the legend.
  const QString lower = dialog.LowerEdit()->text(), upperNow = dialog.UpperEdit()->text();
  dialog.ShowSelected(false, true);
  EXPECT_EQ(dialog.ShownList()->count(), 0);
  EXPECT_EQ(dialog.LowerEdit()->text(), lower);
  EXPECT_EQ(dialog.UpperEdit()->text(), upperNow);
  ASSERT_NE(plotFrame->Legend(), nullptr);
  dialog.Accept();
  EXPECT_TRUE(plot->Curves().empty());
  EXPECT_EQ(plotFrame->Legend(), nullptr);
}

TEST_F(HsFieldWindowTest, TheXYPlotAlongTheCylindersRadiusFollowsLame) {
  HsFieldFrame* frame = Open("thick_cylinder");
  ASSERT_NE(frame, nullptr);
  HsFieldView* view = frame->MainView();
  const double metres = kv::post::hs::UnitMetres(view->Stress()->Props().lengthUnit);
  const double a = 0.1, b = 0.2, p = 1e7, nu = 0.3;
  const double A = p * a * a / (b * b - a * a), B = p * a * a * b * b / (b * b - a * a);
  auto vonMises = [&](double r) {
    const double s1 = A + B / (r * r), s2 = A - B / (r * r), sz = nu * (s1 + s2);
    return std::sqrt(((s1 - s2) * (s1 - s2) + (s2 - sz) * (s2 - sz) + (sz - s1) * (sz - s1)) / 2);
  };
  frame->OnIdleUpdateCmdUI();
  EXPECT_FALSE(frame->Action(HsCommands::kXYPlot)->isEnabled());
  const float ca = static_cast<float>(std::cos(0.4)), sa = static_cast<float>(std::sin(0.4));
  const float ra = static_cast<float>(a / metres), rb = static_cast<float>(b / metres);
  view->AddContourLine({ra * ca, ra * sa}, {rb * ca, rb * sa}, 0);
  frame->OnIdleUpdateCmdUI();
  ASSERT_TRUE(frame->Action(HsCommands::kXYPlot)->isEnabled());
  frame->Action(HsCommands::kXYPlot)->trigger();
  HsXYPlotView* plot = nullptr;
  for (kv::doc::View* v : view->GetDocument()->Views())
    if ((plot = dynamic_cast<HsXYPlotView*>(v)) != nullptr) break;
  ASSERT_NE(plot, nullptr);
  auto* plotFrame = dynamic_cast<HsXYPlotFrame*>(plot->GetParentFrame());
  ASSERT_NE(plotFrame, nullptr);
  plotFrame->resize(800, 500);
  plotFrame->show();
  QCoreApplication::processEvents();
  // A stress plot has neither phase box nor component button.
  EXPECT_FALSE(plotFrame->ControlShown(35539));
  EXPECT_FALSE(plotFrame->ControlShown(35543));
  // The shown quantity of the picture, von Mises, along the radius.
  ASSERT_EQ(plot->Curves(), std::vector<int>{5 + 2});
  ASSERT_GT(plot->Samples().size(), 100u);
  // Each axis names its quantity with the unit in brackets, as the other plots do.
  const auto& axis = plot->GetPlotAxes().axes;
  EXPECT_EQ(axis[0].title + axis[0].unit, "Distance (mm)");
  // The curve of the picture's quantity alone in its group, the stresses; the ordinate names
  // the group (its first quantity) and its limits hold the curve, rounded to three digits.
  EXPECT_EQ(plot->CurrentGroup(), 2);
  EXPECT_EQ(plot->ShownMask(), 1u << 2);
  EXPECT_EQ((axis[1].title + axis[1].unit).rfind("Stress (", 0), 0u) << axis[1].title + axis[1].unit;
  EXPECT_EQ((axis[1].title + axis[1].unit).back(), ')');
  EXPECT_LE(plot->GroupRange().first, vonMises(b) * 1.01);
  EXPECT_GE(plot->GroupRange().second, vonMises(a) * 0.97);
  for (const std::vector<float>& s : plot->Samples()) {
    const double r = a + s[2] * metres;
    EXPECT_NEAR(s[7], vonMises(r), vonMises(r) * 0.03) << "r = " << r;
  }
  plot->Invalidate();
  plot->RenderNow();
  const QImage image = plot->viewport()->grab().toImage();
  image.save(QString::fromStdString(Output("thick-cylinder-xy.png").string()));
  plotFrame->grab().save(QString::fromStdString(Output("thick-cylinder-xy-frame.png").string()));
  // The curve passes through its analytic values on the screen.
  const QColor ground = image.pixel(5, 5);
  int onCurve = 0;
  for (int k = 1; k < 10; ++k) {
    const double d = (b - a) * k / 10;
    const QPoint q = plot->PixelOf(d / metres, vonMises(a + d));
    bool found = false;
    for (int dy = -4; dy <= 4 && !found; ++dy)
      if (image.rect().contains(q + QPoint(0, dy))) found = QColor(image.pixel(q + QPoint(0, dy))) != ground;
    onCurve += found;
  }
  EXPECT_GE(onCurve, 8);
  // The legend adds a curve: the hoop and the radial stresses' principal values.
  // The legend has a node per group, the current one checked, its curves below it.
  HsXYLegend* legend = plotFrame->Legend();
  ASSERT_NE(legend, nullptr);
  ASSERT_EQ(legend->topLevelItemCount(), static_cast<int>(plot->Groups().size()));
  QTreeWidgetItem* stresses = legend->topLevelItem(2);
  EXPECT_EQ(stresses->checkState(0), Qt::Checked);
  EXPECT_EQ(legend->topLevelItem(0)->checkState(0), Qt::Unchecked);
  ASSERT_EQ(stresses->childCount(), static_cast<int>(plot->Quantities().size()));
  for (int i = 0; i < stresses->childCount(); ++i)
    if (stresses->child(i)->data(0, Qt::UserRole).toInt() == 5 + 6) stresses->child(i)->setCheckState(0, Qt::Checked);
  ASSERT_EQ(plot->Curves().size(), 2u);
  for (const std::vector<float>& s : plot->Samples()) {
    const double r = a + s[2] * metres;
    EXPECT_NEAR(s[11], A + B / (r * r), (A + B / (r * r)) * 0.03) << "r = " << r;
  }
  // A zoom in x survives a change of group: the displacements (group 0) with their first curve.
  const QPoint centre = plot->PixelOf((b - a) / 2 / metres, plot->GroupRange().first);
  ASSERT_TRUE(plot->OnCmdMsg(HsCommands::kZoomCentre, 0, nullptr, nullptr));
  (void)centre;
  const float zoomedX = plot->GetDataRange().x1 - plot->GetDataRange().x0;
  EXPECT_LT(zoomedX, (b - a) / metres * 0.6);
  legend->topLevelItem(0)->setCheckState(0, Qt::Checked);  // the user picks the group in the legend
  QCoreApplication::processEvents();
  EXPECT_EQ(plot->CurrentGroup(), 0);
  EXPECT_EQ(plot->Curves(), std::vector<int>{5 + 0});
  EXPECT_FLOAT_EQ(plot->GetDataRange().x1 - plot->GetDataRange().x0, zoomedX);
  EXPECT_EQ(legend->topLevelItem(2)->checkState(0), Qt::Unchecked);
  plot->SelectGroup(9, 0xFFFF);
  EXPECT_EQ(plot->CurrentGroup(), 2);
  EXPECT_EQ(plot->Curves().size(), 2u);  // the group keeps its curves
  // The full view again: the whole contour.
  ASSERT_TRUE(plot->OnCmdMsg(HsCommands::kZoomExtents, 0, nullptr, nullptr));
  EXPECT_NEAR(plot->GetDataRange().x1 - plot->GetDataRange().x0, (b - a) / metres, (b - a) / metres * 0.01);
  // Without the contour the plot closes.
  frame->OnCmdMsg(HsCommands::kClearContour, 0, nullptr, nullptr);
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  int plots = 0;
  for (kv::doc::View* v : view->GetDocument()->Views()) plots += dynamic_cast<HsXYPlotView*>(v) != nullptr;
  EXPECT_EQ(plots, 0);
}

TEST_F(HsFieldWindowTest, ExportValuesFromTheFieldMenuAndTheToolBarWritesTheDocumentsValues) {
  // The harmonic wire and the stress cylinder: each postprocessor's window runs the wizard and
  // writes the values its document gives at the grid's points.
  for (const char* name : {"skin_effect_wire", "thick_cylinder"}) {
    SCOPED_TRACE(name);
    kv::post::hs::HarmonicRunSettings() = kv::post::hs::ExportSettings{};
    kv::post::hs::StressRunSettings() = kv::post::hs::ExportSettings{};
    HsFieldFrame* frame = Open(name);
    ASSERT_NE(frame, nullptr);
    HsFieldView* view = frame->MainView();
    const auto* source = dynamic_cast<const kv::post::hs::ExportSource*>(view->GetDocument());
    ASSERT_NE(source, nullptr);
    float b[4];
    source->Bounds(b);
    const float x1 = std::min(b[0], b[2]), x2 = std::max(b[0], b[2]), y1 = std::min(b[1], b[3]), y2 = std::max(b[1], b[3]);
    const std::array<float, 4> area{x1, y1, x2, y2};
    kv::test::TempFolder out("hs-export-values");
    auto expectRows = [&](const kv::post::gui::testing::GridExportScript& script) {
      ASSERT_TRUE(script.seen) << "no wizard came up";
      ASSERT_EQ(script.failure, "");
      const auto rows = kv::post::gui::testing::ReadGridRows(script.file);
      ASSERT_GE(rows.size(), 6u);
      std::vector<float> values;
      for (const auto& r : rows) {
        const float x = kv::post::gui::testing::NearestGridCoordinate(r.x, area[0], script.step, area[2]);
        const float y = kv::post::gui::testing::NearestGridCoordinate(r.y, area[1], script.step, area[3]);
        EXPECT_NEAR(r.x, x, 1e-5 * std::max(1.0, std::fabs(r.x)));
        EXPECT_NEAR(r.y, y, 1e-5 * std::max(1.0, std::fabs(r.y)));
        ASSERT_TRUE(source->EvaluateForExport(x, y, values)) << x << ", " << y;
        const double expected = values[static_cast<std::size_t>(script.quantity)];
        EXPECT_NEAR(r.value, expected, 1e-5 * std::max(1e-12, std::fabs(expected))) << x << ", " << y;
      }
    };

    // The field menu of a right click.
    std::map<kv::doc::CommandId, bool> enabled;
    kv::gui::PopupMenu::ScriptChoice([&](QMenu& menu) {
      for (QAction* a : menu.actions()) enabled[kv::gui::CommandOf(a)] = a->isEnabled();
      // The lower part of the menu, where the export stands (the whole is taller than the
      // offscreen screen, which breaks it into columns).
      QMenu lower;
      bool from = false;
      for (QAction* a : menu.actions()) {
        from = from || kv::gui::CommandOf(a) == HsCommands::kViewSettings;
        if (from) lower.addAction(a);
      }
      lower.adjustSize();
      lower.grab().save(QString::fromStdString(Output(std::string(name) + "-menu-export-values.png").string()));
      return HsCommands::kExportGrid;
    });
    kv::post::gui::testing::GridExportScript byMenu{0, area, (x2 - x1) / 9, out.path() / "menu.txt"};
    kv::post::gui::testing::AnswerGridExport(byMenu);
    const QPoint centre = view->viewport()->rect().center();
    Mouse(view->viewport(), QEvent::MouseButtonPress, centre, Qt::RightButton, Qt::RightButton);
    Mouse(view->viewport(), QEvent::MouseButtonRelease, centre, Qt::RightButton, Qt::NoButton);
    kv::gui::PopupMenu::ScriptChoice({});
    EXPECT_TRUE(enabled[HsCommands::kExportGrid]);
    expectRows(byMenu);

    // The tool bar's button; another quantity, the choices of the first export kept.
    QAction* button = frame->Action(HsCommands::kExportGrid);
    ASSERT_NE(button, nullptr);
    frame->OnIdleUpdateCmdUI();
    frame->grab().save(QString::fromStdString(Output(std::string(name) + "-toolbar-export-values.png").string()));
    EXPECT_TRUE(button->isEnabled());
    kv::post::gui::testing::GridExportScript byButton{2, area, (x2 - x1) / 6, out.path() / "button.txt"};
    kv::post::gui::testing::AnswerGridExport(byButton);
    QWidget* widget = nullptr;
    for (QWidget* w : button->associatedWidgets())
      if (w != frame && qobject_cast<QToolBar*>(w) == nullptr) widget = w;
    ASSERT_NE(widget, nullptr);
    Mouse(widget, QEvent::MouseButtonPress, widget->rect().center(), Qt::LeftButton, Qt::LeftButton);
    Mouse(widget, QEvent::MouseButtonRelease, widget->rect().center(), Qt::LeftButton, Qt::NoButton);
    expectRows(byButton);
    EXPECT_NE(byButton.quantity, byMenu.quantity);
    frame->close();
  }
  kv::post::hs::HarmonicRunSettings() = kv::post::hs::ExportSettings{};
  kv::post::hs::StressRunSettings() = kv::post::hs::ExportSettings{};
}

}  // namespace
