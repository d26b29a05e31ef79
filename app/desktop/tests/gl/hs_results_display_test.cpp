// The AC and stress examples' results on a real display (Xvfb), opened from the command line as
// a user opens them after solving: each comes up in the field frame of its kind; the pixels the
// screen shows along a radius are read back through the legend beside the picture and follow the
// analytic solutions (Lamé's thick cylinder, the skin-effect wire's Kelvin-function profile);
// a phase typed into the phase box changes the picture; the XY plot and the table of a contour
// drawn with the mouse list the documents' values.
#include "app/desktop/tests/gl/workflow_driver.h"

#include <QImage>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QToolBar>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <filesystem>
#include <numbers>

#include "examples/generator/examples.h"
#include "post/acvalues/ac_evaluator.h"
#include "post/gui/hsfield/ac_legend_wnd.h"
#include "post/gui/hsfield/ac_panes.h"
#include "post/gui/hsfield/hs_field_frame.h"
#include "post/gui/hsfield/hs_field_view.h"
#include "post/gui/plots/hs_table.h"
#include "post/gui/plots/hs_table_window.h"
#include "post/gui/plots/hs_xyplot_window.h"
#include "post/gui/values/stress_values_wnd.h"
#include "post/harmonicdoc/harmonic_document.h"
#include "post/hsmodel/hs_model.h"
#include "post/stressdoc/stress_document.h"

namespace kv::desktop::testing {
namespace {

namespace fs = std::filesystem;
namespace pg = kv::post::gui;
namespace vv = kv::post::valuesview;
using Complex = std::complex<double>;

using kv::examples::SkinWireDensity;
using kv::examples::ThickCylinderVonMises;

int ColourDistance(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

class HsResultsOnTheDisplay : public WorkflowTest {
protected:
  /// Writes the example, solves it with the batch program and starts the desktop with its
  /// results file on the command line; the main window shown.
  void StartWithResults(const std::string& name) {
    Step("solve " + name + " in batch and start with its results");
    std::vector<kv::examples::WrittenExample> written;
    ASSERT_EQ(kv::examples::WriteExamples(folder / name, &written, name), "");
    const fs::path results = SolveInBatch(written.at(0).problem);
    ASSERT_FALSE(results.empty()) << "solved in batch";
    boxes = std::make_unique<MessageBoxWatcher>();
    ASSERT_NO_FATAL_FAILURE(StartDesktop({results.string()}));
  }
  /// The one results window, maximised in the main window.
  pg::HsFieldFrame* Frame() {
    const auto children = Main().Children();
    if (children.size() != 1) return nullptr;
    auto* frame = dynamic_cast<pg::HsFieldFrame*>(children[0]);
    if (frame == nullptr) return nullptr;
    if (auto* sub = qobject_cast<QMdiSubWindow*>(frame->parentWidget())) sub->showMaximized();
    Pump(50);
    if (frame->MainView() != nullptr) frame->MainView()->RefreshNow();
    return frame;
  }
  /// The screen's colour at a point of a widget.
  static QRgb ScreenColour(const QImage& screen, QWidget& widget, QWidget& window, QPoint at) {
    return screen.pixel(widget.mapTo(&window, at));
  }
  /// The value interval of the legend's band whose colour on the screen is nearest to a
  /// pixel's (false when no band is near: a line or an edge over the picture).
  static bool BandOf(const QImage& screen, pg::AcLegendWnd& legend, QWidget& window, QRgb pixel, float lo, float hi,
                     std::pair<float, float>& interval) {
    const vv::LegendLayout layout = legend.ComputeLayout();
    int best = 1 << 30;
    for (const vv::LegendLayout::Band& b : layout.bands) {
      const QPoint centre((b.rect.left + b.rect.right) / 2, (b.rect.top + b.rect.bottom) / 2);
      const int d = ColourDistance(ScreenColour(screen, legend, window, centre), pixel);
      if (d >= best) continue;
      best = d;
      const float top = vv::LegendValueAt(layout.scale, lo, hi, b.rect.top);
      const float bottom = vv::LegendValueAt(layout.scale, lo, hi, b.rect.bottom);
      interval = {std::min(top, bottom), std::max(top, bottom)};
    }
    return best <= 12;
  }
  /// The frame's tool-bar button of a command, clicked.
  bool ClickCommand(pg::HsFieldFrame& frame, kv::doc::CommandId id) {
    frame.OnIdleUpdateCmdUI();
    auto* bar = frame.findChild<QToolBar*>(QStringLiteral("hs-field-toolbar"));
    QAction* action = frame.Action(id);
    if (bar == nullptr || action == nullptr || !action->isEnabled()) return false;
    const bool clicked = ClickToolButton(*bar, action);
    Pump(30);
    return clicked;
  }
  void Finish() {
    session->Finish();
    session.reset();
    Flush();
  }
};

TEST_F(HsResultsOnTheDisplay, EachAcAndStressExampleOpensFromTheCommandLineIntoItsFrame) {
  for (const auto& [name, harmonic] :
       {std::pair{"skin_effect_wire", true}, std::pair{"lossy_dielectric", true}, std::pair{"billet_field", true},
        std::pair{"circuit_wire", true}, std::pair{"thick_cylinder", false}}) {
    SCOPED_TRACE(name);
    ASSERT_NO_FATAL_FAILURE(StartWithResults(name));
    pg::HsFieldFrame* frame = Frame();
    ASSERT_NE(frame, nullptr) << Where();
    EXPECT_TRUE(boxTexts().empty()) << boxTexts();
    EXPECT_EQ(frame->Eddy() != nullptr, harmonic);
    EXPECT_EQ(frame->Stress() != nullptr, !harmonic);
    EXPECT_EQ(frame->ControlShown(pg::HsFrameCommands::kPhaseBox), harmonic);
    ASSERT_NE(pg::AcLegendOf(*frame), nullptr);
    // The picture on the screen: many colours of the scale.
    const QImage screen = ScreenPicture(Main());
    screen.save(OutputFolder() + "/" + name + ".png");
    pg::HsFieldView* view = frame->MainView();
    const QRect client(view->viewport()->mapTo(&Main(), QPoint(0, 0)), view->viewport()->size());
    int coloured = 0;
    for (int y = client.top(); y < client.bottom(); y += 3)
      for (int x = client.left(); x < client.right(); x += 3) {
        const QRgb p = screen.pixel(x, y);
        coloured += qRed(p) != qGreen(p) || qGreen(p) != qBlue(p);
      }
    EXPECT_GT(coloured, 500);
    Finish();
  }
}

TEST_F(HsResultsOnTheDisplay, TheThickCylindersVonMisesColoursFollowLameAndItsPlotAndTableTheDocument) {
  ASSERT_NO_FATAL_FAILURE(StartWithResults("thick_cylinder"));
  pg::HsFieldFrame* frame = Frame();
  ASSERT_NE(frame, nullptr) << Where();
  pg::HsFieldView* view = frame->MainView();
  DavuZaduzStress::ShowDoc* doc = view->Stress();
  ASSERT_NE(doc, nullptr);
  pg::AcLegendWnd* legend = pg::AcLegendOf(*frame);
  ASSERT_NE(legend, nullptr);
  // The von Mises colour map alone, so that every pixel inside the wall is a band's colour.
  view->SetStressDisplay(2 | 4 | 8 | 16, 2, nullptr, -1, -1, -1, -1);
  view->RefreshNow();
  Step("read the picture's pixels along a radius through the legend");
  const QImage screen = ScreenPicture(Main());
  screen.save(OutputFolder() + "/thick-cylinder-von-mises.png");
  const auto range = view->Settings().range[2];
  const double metres = kv::post::hs::UnitMetres(doc->Props().lengthUnit);
  const double bandWidth = (range[1] - range[0]) / view->Settings().colourCount;
  int checked = 0;
  for (int k = 1; k < 40; ++k) {
    const double r = 0.1 + 0.1 * k / 40;
    const QPoint at =
        view->PixelOf(static_cast<float>(r / metres * std::cos(0.7)), static_cast<float>(r / metres * std::sin(0.7)));
    std::pair<float, float> band;
    if (!BandOf(screen, *legend, Main(), ScreenColour(screen, *view->viewport(), Main(), at), range[0], range[1], band))
      continue;
    // Within the band the legend gives the colour, give or take one band.
    EXPECT_GE(ThickCylinderVonMises(r), band.first - bandWidth * 1.01) << "r = " << r;
    EXPECT_LE(ThickCylinderVonMises(r), band.second + bandWidth * 1.01) << "r = " << r;
    ++checked;
  }
  EXPECT_GE(checked, 30);

  // A radius drawn with the mouse in contour mode; its XY plot and table from the tool bar.
  Step("draw a radius, open its XY plot and table");
  ASSERT_TRUE(ClickCommand(*frame, pg::HsCommands::kContourMode)) << Where();
  const float c = std::cos(0.4f), s = std::sin(0.4f);
  const float ra = static_cast<float>(0.1 / metres) * 1.02f, rb = static_cast<float>(0.2 / metres) * 0.98f;
  Drag(view->viewport(), view->PixelOf(ra * c, ra * s), view->PixelOf(rb * c, rb * s));
  Pump(30);
  ASSERT_EQ(view->ContourOf().BranchCount(), 1u) << Where();
  ASSERT_TRUE(ClickCommand(*frame, pg::HsCommands::kXYPlot)) << Where();
  ASSERT_TRUE(ClickCommand(*frame, pg::HsCommands::kTable)) << Where();
  pg::HsXYPlotView* plot = nullptr;
  pg::HsTableView* table = nullptr;
  for (kv::doc::View* v : doc->Views()) {
    if (auto* p = dynamic_cast<pg::HsXYPlotView*>(v)) plot = p;
    if (auto* t = dynamic_cast<pg::HsTableView*>(v)) table = t;
  }
  ASSERT_NE(plot, nullptr) << Where();
  ASSERT_NE(table, nullptr) << Where();
  Pump(50);
  SavePicture(Main(), "thick-cylinder-plot-and-table");
  // The plot's curve, von Mises, is the document's value at each sample's point.
  ASSERT_EQ(plot->Curves(), std::vector<int>{5 + 2});
  ASSERT_GT(plot->Samples().size(), 20u);
  for (const std::vector<float>& sample : plot->Samples()) {
    const DavuZaduzStress::LocalValues at = doc->EvaluateAtPoint(sample[0], sample[1]);
    EXPECT_NEAR(sample[7], at[2], 1e-3 * std::fabs(at[2])) << sample[2];
  }
  // The table's rows: the document's values at their points.
  const pg::HsTable& t = *table->Table();
  ASSERT_GT(t.Rows().size(), 5u);
  for (const pg::HsTableRow& row : t.Rows()) {
    const std::vector<float> values = t.ComputeRowValues(table->Contour(), row);
    const DavuZaduzStress::LocalValues at = doc->EvaluateAtPoint(row.stress.x, row.stress.y);
    for (int q : {0, 2, 9, 10})
      EXPECT_NEAR(values[static_cast<std::size_t>(5 + q)], at[static_cast<std::size_t>(q)],
                  1e-3 * std::fabs(at[static_cast<std::size_t>(q)]) + 1e-12)
          << q;
  }
  Finish();
}

TEST_F(HsResultsOnTheDisplay, TheSkinEffectWiresCurrentDensityFollowsKelvinAndThePhaseBoxChangesThePicture) {
  ASSERT_NO_FATAL_FAILURE(StartWithResults("skin_effect_wire"));
  pg::HsFieldFrame* frame = Frame();
  ASSERT_NE(frame, nullptr) << Where();
  pg::HsFieldView* view = frame->MainView();
  DavuZaduzEddy::ShowDoc* doc = view->Eddy();
  ASSERT_NE(doc, nullptr);
  pg::AcLegendWnd* legend = pg::AcLegendOf(*frame);
  ASSERT_NE(legend, nullptr);
  // The RMS current density alone.
  view->SetDisplay(4, -1, nullptr, -1, -1);
  view->RefreshNow();
  const int code = view->Settings().colourQuantity;
  ASSERT_EQ(code, DavuZaduzEddy::MakeQuantityCode(8, 1, doc->Kind()));
  Step("read |J| along a radius through the legend");
  QImage screen = ScreenPicture(Main());
  screen.save(OutputFolder() + "/skin-effect-rms.png");
  const auto range = view->Settings().range[static_cast<std::size_t>(code)];
  const double metres = kv::post::hs::UnitMetres(doc->Props().lengthUnit);
  const double bandWidth = (range[1] - range[0]) / view->Settings().colourCount;
  int checked = 0;
  for (int k = 1; k < 40; ++k) {
    const double r = 2e-3 * k / 40;
    const QPoint at =
        view->PixelOf(static_cast<float>(r / metres * std::cos(0.4)), static_cast<float>(r / metres * std::sin(0.4)));
    if (!view->viewport()->rect().contains(at)) continue;
    std::pair<float, float> band;
    if (!BandOf(screen, *legend, Main(), ScreenColour(screen, *view->viewport(), Main(), at), range[0], range[1], band))
      continue;
    const double rms = std::abs(SkinWireDensity(r)) * std::sqrt(0.5);
    EXPECT_GE(rms, band.first - bandWidth * 1.01) << "r = " << r * 1e3 << " mm";
    EXPECT_LE(rms, band.second + bandWidth * 1.01) << "r = " << r * 1e3 << " mm";
    ++checked;
  }
  EXPECT_GE(checked, 25);

  // The value at the phase: a phase typed into the box changes the picture.
  Step("type a phase into the phase box");
  ASSERT_TRUE(frame->OnCmdMsg(pg::HsCommands::kComponent0, 0, nullptr, nullptr));
  view->RefreshNow();
  const QImage atZero = ScreenPicture(Main());
  QLineEdit* edit = frame->PhaseBox()->lineEdit();
  Type(edit, QStringLiteral("100"));
  Key(edit, Qt::Key_Return);
  Pump(50);
  EXPECT_DOUBLE_EQ(doc->GetPhase(), 100);
  const QImage atHundred = ScreenPicture(Main());
  atHundred.save(OutputFolder() + "/skin-effect-100-degrees.png");
  const QRect client(view->viewport()->mapTo(&Main(), QPoint(0, 0)), view->viewport()->size());
  int differing = 0;
  for (int y = client.top(); y < client.bottom(); y += 4)
    for (int x = client.left(); x < client.right(); x += 4) differing += atZero.pixel(x, y) != atHundred.pixel(x, y);
  EXPECT_GT(differing, 200);

  // A radius's table lists the document's current density at the phase.
  Step("a radius's table");
  ASSERT_TRUE(ClickCommand(*frame, pg::HsCommands::kContourMode)) << Where();
  const float c = std::cos(0.4f), s = std::sin(0.4f), rw = static_cast<float>(1.9e-3 / metres);
  Drag(view->viewport(), view->PixelOf(0.1f * rw * c, 0.1f * rw * s), view->PixelOf(rw * c, rw * s));
  Pump(30);
  ASSERT_EQ(view->ContourOf().BranchCount(), 1u) << Where();
  ASSERT_TRUE(ClickCommand(*frame, pg::HsCommands::kTable)) << Where();
  pg::HsTableView* table = nullptr;
  for (kv::doc::View* v : doc->Views())
    if (auto* t = dynamic_cast<pg::HsTableView*>(v)) table = t;
  ASSERT_NE(table, nullptr) << Where();
  const pg::HsTable& t = *table->Table();
  ASSERT_GT(t.Rows().size(), 5u);
  const int density = DavuZaduzEddy::MakeQuantityCode(8, t.component, doc->Kind());
  for (const pg::HsTableRow& row : t.Rows()) {
    const std::vector<float> values = t.ComputeRowValues(table->Contour(), row);
    const DavuZaduzEddy::LocalValues at = doc->EvaluateAtPoint(row.ac.x, row.ac.y);
    EXPECT_NEAR(values[5 + 8], at[static_cast<std::size_t>(density)],
                1e-3 * std::fabs(at[static_cast<std::size_t>(density)]) + 1e-3);
  }
  Finish();
}

}  // namespace
}  // namespace kv::desktop::testing
