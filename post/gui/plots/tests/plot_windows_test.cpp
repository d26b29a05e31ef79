// The plot windows on the examples' results, solved by the programs as a user solves them: the
// XY plot along a radius of the coaxial capacitor (curve pixels where the plotted values lie,
// the legend choosing the group and its curves), the time plot of the slab heating at points
// of its depth, and the circuit results of the RL coil.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QMimeData>
#include <fstream>
#include <map>
#include <QMenu>
#include <QTimer>
#include <sstream>
#include <QCoreApplication>
#include <QImage>
#include <QToolTip>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QListWidget>
#include <QPushButton>
#include <QHeaderView>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>

#include "circuit/document/circuit_doc.h"
#include "common/resource_texts.h"
#include "examples/generator/examples.h"
#include "post/gui/tests/solved_examples.h"
#include "post/generaldoc/circuit_results.h"
#include "platform/gfx/colours.h"
#include "platform/gfx/recording_dc.h"
#include "platform/gui/clipboard.h"
#include "platform/gui/frames.h"
#include "platform/gui/picture_export.h"
#include "platform/gui/grid_ctrl.h"
#include "platform/base/settings/settings_store.h"
#include "platform/doc/application.h"
#include "platform/doc/doc_template.h"
#include "platform/doc/headless_host.h"
#include "platform/doc/runtime_class.h"
#include "platform/gui/testing/offscreen_application.h"
#include "post/generaldoc/general_document.h"
#include "post/gui/field/field_frame.h"
#include "post/gui/field/field_templates.h"
#include "post/gui/field/field_view.h"
#include "post/gui/circuit/circuit_results_window.h"
#include "post/gui/circuit/tests/circuit_window_checks.h"
#include "post/gui/plots/table_window.h"
#include "post/gui/plots/timeplot_window.h"
#include "post/gui/values/values_wnd.h"
#include "post/gui/plots/xyplot_window.h"
#include "post/tables/time_table.h"
#include "problem/document/data_labels_library.h"
#include "problem/document/model_label_names.h"
#include "problem/document/problem_doc.h"
#include "kit/format/point_stringizer.h"
#include "kit/format/temperature_units.h"
#include "testing/temp_folder.h"
#include "ui/gui/plot/pen_brush_set.h"

namespace {

using namespace kv::post;
using namespace kv::post::gui;
namespace fs = std::filesystem;

/// The examples the plots show, written and solved once for the whole program.
const fs::path& SolvedExamples() {
  // The outer static runs the lambda on the first call and keeps its result, so the examples are
  // solved one time however many tests ask for the folder. The TempFolder inside is static as
  // well: the lambda hands out a copy of its path, and the folder object has to outlive that call.
  static const fs::path folder = [] {
    static kv::test::TempFolder folder("plot-window-examples");
    const fs::path f = folder.path();
    // Open() builds its path from one of these names plus ".res", so an example that a new test
    // wants has to be added to this list first. Otherwise Open() finds no results and the test
    // ends at its null check.
    kv::post::gui::testing::WriteAndSolveExamples(f, {"coaxial_capacitor", "slab_heating", "rl_coil"});
    return f;
  }();
  return folder;
}

// The fixture sets up a host, an application and its document templates afresh for a test and
// takes them down afterwards, so tests share the solved files but no documents or windows. The
// tests start with Open(), which yields a field window, and reach the plots, tables and circuit
// windows from there.
class PlotWindowTest : public ::testing::Test {
protected:
  // Solving here, before the first SetUp, keeps the solver run out of the first test's own body.
  // Later calls of SolvedExamples() return the folder that was kept.
  static void SetUpTestSuite() { SolvedExamples(); }

  void SetUp() override {
    // Qt needs its application object before a widget or the clipboard is used, so this comes
    // ahead of the registrations, the templates and the windows they lead to.
    kv::gui::testing::OffscreenApplication();
    app_.SetQuiet(true);
    RegisterFieldPictureClasses();
    kv::post::gui::testing::AddProblemTemplate(app_);
    // The raw pointer is taken before the move, because the unique_ptr is empty afterwards. The
    // application owns the template from then on; fields_ is a borrowed pointer that the results
    // opener is installed with.
    auto fields = std::make_unique<FieldResultsTemplate>();
    fields_ = fields.get();
    app_.AddDocTemplate(std::move(fields));
    InstallGeneralResultsOpener(fields_);
    // The services that were installed before are kept so that TearDown can put them back; they
    // live outside the fixture and would otherwise carry over into the next test.
    previous_ = kv::post::gui::testing::InstallProblemServices();
  }
  void TearDown() override {
    // Documents close first, while the opener and the problem services are still in place, since
    // closing a window may still call on them. The opener is then set to null because it was
    // installed with a template owned by app_, which dies with the fixture.
    app_.GetDocManager().CloseAllDocuments(true);
    InstallGeneralResultsOpener(nullptr);
    SetProblemDocumentServices(previous_);
  }

  // ADD_FAILURE records the reason but does not stop the test, so the null return matters: a
  // caller has to ASSERT on the result before using it. The casts also catch a file that opened as
  // another kind of document or window.
  FieldFrame* Open(const std::string& name) {
    auto* results = dynamic_cast<ResultsDocument*>(app_.OpenDocumentFile(SolvedExamples() / (name + ".res")));
    if (results == nullptr) {
      ADD_FAILURE() << name << ": no results document";
      return nullptr;
    }
    // The field window is expected as the first frame of a freshly opened document. The empty list
    // is tested before front(), which is undefined for an empty vector.
    std::vector<kv::doc::Frame*> frames = results->Frames();
    auto* frame = frames.empty() ? nullptr : dynamic_cast<FieldFrame*>(frames.front());
    if (frame == nullptr) {
      ADD_FAILURE() << name << ": no field frame";
      return nullptr;
    }
    // A fixed size makes the pixel positions computed by the tests repeatable. The events are
    // pumped afterwards so that the resize and the show have been handled before a caller asks for
    // positions or images.
    frame->resize(640, 480);
    frame->show();
    QCoreApplication::processEvents();
    return frame;
  }

  // The folder lies in the build tree, not in the TempFolder, so the pictures and exported files
  // can be looked at after a run. File names are reused from run to run, which is why a test that
  // checks whether a file appears removes the old one first.
  static fs::path Output(const std::string& file) {
    const fs::path dir = fs::path(KV_BINARY_DIR) / "test-output" / "plot-windows";
    fs::create_directories(dir);
    return dir / file;
  }

  // Members are built in the order of their declaration and destroyed in reverse, so the host that
  // answers the file dialogs exists before the application and outlives it.
  kv::doc::HeadlessHost host_;
  kv::doc::Application app_;
  FieldResultsTemplate* fields_ = nullptr;
  ProblemDocumentServices previous_;
};

// Converts to the type that QImage::pixelColor returns, so the two can be compared directly. The
// comparisons in these tests are exact: a pixel blended with its background does not count as the
// curve's colour.
QColor ColourOf(kv::gfx::COLORREF c) { return QColor(kv::gfx::GetRValue(c), kv::gfx::GetGValue(c), kv::gfx::GetBValue(c)); }

/// Whether a pixel of the colour lies within a pixel of p.
bool NearColour(const QImage& image, QPoint p, QColor colour) {
  // Tries the nine pixels from one left and above to one right and below, which absorbs rounding
  // between a computed position and the drawn line. Positions outside the image are skipped before
  // reading; at the corner (0, 0) four of the nine remain.
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      const QPoint q = p + QPoint(dx, dy);
      if (image.rect().contains(q) && image.pixelColor(q) == colour) return true;
    }
  return false;
}

// The status bar panes that the coordinate texts go to.
struct RecordingPaneBar : CoordinatePaneBar {
  // Keeps the last text written to a pane, by pane number. A test reads it at the moment it cares
  // about, since the next mouse event may overwrite it.
  std::map<int, std::string> texts;
  void SetPaneText(int pane, const std::string& text) override { texts[pane] = text; }
  int GetPaneWidth(int) const override { return 200; }
  void SetPaneWidth(int, int) override {}
  // Seven units a character makes widths predictable without a font: a text of 28 characters
  // measures 196 and fits the 200 reported by GetPaneWidth, one of 29 measures 203 and does not.
  // SetPaneWidth does nothing, so the reported width stays at 200.
  int MeasureText(const std::string& text, const void*) const override { return static_cast<int>(text.size()) * 7; }
  void Redraw() override {}
};

// The numbers of a status text, whatever stands between them.
std::vector<double> NumbersIn(std::string text) {
  // The arrow goes first, because its minus signs and angle brackets would end the number reading
  // below. Four characters become one space, so the text shrinks with each turn and the loop ends
  // when find() reports none left.
  for (std::size_t at; (at = text.find("<-->")) != std::string::npos;) text.replace(at, 4, " ");
  // Commas and colons become blanks, so "1, 2 <--> 3, 4" reads as the four numbers 1, 2, 3 and 4.
  // A decimal comma would split one number in two, so the texts have to use a decimal point.
  for (char& c : text)
    if (c == ',' || c == ':') c = ' ';
  std::istringstream in(text);
  std::vector<double> out;
  // Reading stops at the first thing that is no number, and whatever follows is dropped without
  // notice. A text that starts with a letter gives an empty vector, so callers assert the expected
  // count before they index.
  for (double v; in >> v;) out.push_back(v);
  return out;
}

// Follows one plot through its life: opened on a contour, its curves compared with the model and
// with the exact solution, its legend and settings dialog operated, and closed when the contour
// goes. The stages build on each other, so a change of group or range in one decides what the next
// can expect.
TEST_F(PlotWindowTest, XYPlotAlongTheCoaxialRadiusDrawsItsCurvesWhereTheValuesLie) {
  FieldFrame* field = Open("coaxial_capacitor");
  ASSERT_NE(field, nullptr);
  FieldView* view = field->MainView();
  ResultsDocument& doc = *view->Results();
  // The example helpers give lengths in metres while contours and points are in the document's own
  // unit, so lengths are divided by this factor on the way in. With a factor of 0.001 a radius of
  // 0.003 becomes 3.
  const double unit = kv::post::LengthUnitFactor(doc.LengthUnit());
  // The line ends one percent short of the outer radius, so its end lies inside the ring and not
  // on its boundary, where float rounding could put it outside the mesh.
  const double a = kv::examples::CoaxialInnerRadius(), b = 0.99 * kv::examples::CoaxialOuterRadius();
  // A direction of 0.5 radians keeps the line off both axes, while cos² + sin² = 1 leaves its ends
  // at the radii a and b. The distance along the contour is therefore the radius minus a, which
  // the exact check below relies on.
  const double c = std::cos(0.5), s = std::sin(0.5);
  view->AddPartToContour(static_cast<float>(a * c / unit), static_cast<float>(a * s / unit), static_cast<float>(b * c / unit),
                         static_cast<float>(b * s / unit), 0);
  // The contour has to exist before this call, since the plot takes its curves from the owner
  // view's contour. The frame it returns is not owned by the test.
  XYPlotFrame* frame = OpenXYPlot(*view);
  ASSERT_NE(frame, nullptr);
  // The field frame's second XY plot command activates the same window.
  EXPECT_EQ(OpenXYPlot(*view), frame);
  frame->resize(720, 480);
  frame->show();
  QCoreApplication::processEvents();
  XYPlotView* plot = frame->View();
  ASSERT_NE(plot, nullptr);
  ASSERT_NE(plot->Model(), nullptr);
  ASSERT_NE(frame->Legend(), nullptr);
  // The image is read straight away, so it is drawn here and now; without the two calls
  // BaseImage() could still hold what was drawn before the resize.
  plot->Invalidate();
  plot->RenderNow();
  QImage image = plot->BaseImage();
  image.save(QString::fromStdString(Output("xy-plot-potential.png").string()));
  // The potential's group (the field picture shows the potential): its curve in curve pen 0
  // wherever the walk's samples lie, and the window colour well above it.
  const plots::XYPlotModel& model = *plot->Model();
  EXPECT_EQ(model.CurrentGroup().Leading(), 0);
  const QColor pen0 = ColourOf(kv::ui::PenBrushSet::ScreenColour().curvePens[0].colour);
  int checked = 0, hits = 0;
  // A piece joins two neighbouring samples: x1 and x2 are their distances, a and e the values at
  // its start and end, indexed by quantity. The midpoint of both lies on the straight line drawn
  // between them, so it has to be a pixel of the curve.
  for (const plots::ContourPiece& p : model.Pieces()) {
    const double x = (p.x1 + p.x2) / 2, v = (p.a[0] + p.e[0]) / 2;
    const QPoint pixel = plot->PixelOf(x, v);
    ++checked;
    hits += NearColour(image, pixel, pen0);
    // Well above the falling curve: the window colour.
    const QPoint above = plot->PixelOf(x, v + 0.3);
    // The check applies where the point 0.3 higher still falls inside the value axis; above that
    // it would leave the plotting area and say nothing about the curve.
    if (v + 0.3 < plot->GetDataRange().y1) {
      EXPECT_NE(image.pixelColor(above), pen0) << x;
    }
  }
  // Without a minimum count a model with no pieces would pass, as 0 >= 0. The share is in whole
  // numbers: of 21 pieces 21 * 95 / 100 = 19 must hit, which leaves room for two covered by a
  // marker or an axis.
  ASSERT_GT(checked, 20);
  EXPECT_GE(hits, checked * 95 / 100);
  // Exact values along the radius sit on the curve too (within a pixel or two of the drawn line).
  for (int k = 1; k < 10; ++k) {
    // Nine radii from a tenth to nine tenths of the way, so the ends, where the frame may cover
    // the line, are left out. The horizontal position is the distance from the contour's start in
    // document units, hence (r - a) / unit.
    const double r = a + (b - a) * k / 10;
    const QPoint pixel = plot->PixelOf((r - a) / unit, kv::examples::CoaxialPotential(r));
    bool near = false;
    // The shifts of -2 to 2 add to the one pixel that NearColour allows itself, so a hit may lie
    // up to three pixels above or below the exact point, but one pixel at the sides.
    for (int dy = -2; dy <= 2 && !near; ++dy) near = NearColour(image, pixel + QPoint(0, dy), pen0);
    EXPECT_TRUE(near) << "r = " << r;
  }

  // The legend: the field's group chosen by its radio row, its magnitude alone shown.
  QTreeWidget* legend = frame->Legend();
  // The legend's top-level rows correspond to the model's groups one for one and in the same
  // order, which is what lets the test use a group's index as a row's index from here on.
  ASSERT_EQ(legend->topLevelItemCount(), static_cast<int>(model.Groups().size()));
  legend->topLevelItem(1)->setCheckState(0, Qt::Checked);
  QCoreApplication::processEvents();
  EXPECT_EQ(plot->Model()->CurrentGroup().Leading(), 1);
  EXPECT_EQ(plot->Model()->ShownCount(), 1);
  // A second quantity checked: two curves in pens 0 and 1.
  legend = frame->Legend();
  // The row is fetched again after the events instead of being kept, because choosing a group may
  // rebuild the legend's rows and leave older item pointers dangling.
  QTreeWidgetItem* group = legend->topLevelItem(1);
  // Three children are needed: the first two are drawn, and the third serves further down as the
  // row that must not have a pen sample.
  ASSERT_GE(group->childCount(), 3);
  group->child(1)->setCheckState(0, Qt::Checked);
  QCoreApplication::processEvents();
  EXPECT_EQ(plot->Model()->ShownCount(), 2);
  // The legend draws each drawn curve's pen sample to the right of its row's text; the rows
  // of curves not drawn have none.
  {
    QTreeWidgetItem* rows = frame->Legend()->topLevelItem(1);
    frame->Legend()->viewport()->repaint();
    const QImage shot = frame->Legend()->viewport()->grab().toImage();
    shot.save(QString::fromStdString(Output("xy-legend-rows.png").string()));
    // Counts the pixels in exactly the pen's colour from the middle of the row to the right edge
    // of the picture. The left half is left out because the row's check box and text stand there.
    // Both the row rectangles and the picture are in viewport coordinates, so no offset is needed.
    const auto penPixels = [&](QTreeWidgetItem* row, int pen) {
      const QColor colour = ColourOf(kv::ui::PenBrushSet::ScreenColour().curvePens[static_cast<std::size_t>(pen)].colour);
      const QRect r = frame->Legend()->visualItemRect(row);
      int n = 0;
      for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left() + r.width() / 2; x < shot.width(); ++x) n += shot.pixelColor(x, y) == colour;
      return n;
    };
    EXPECT_GT(penPixels(rows->child(0), 0), 20);
    EXPECT_GT(penPixels(rows->child(1), 1), 20);
    // The third quantity is not shown, so even the pen that would come next must not appear in its
    // row.
    EXPECT_EQ(penPixels(rows->child(2), 2), 0);
    // The tool tip shows a row in its markup: the subscript of E_x as a subscript.
    const QString tip = frame->Legend()->ToolTipAt(frame->Legend()->visualItemRect(rows->child(1)).center());
    EXPECT_TRUE(tip.contains(QStringLiteral("<sub>x</sub>"))) << tip.toStdString();
    // A point two pixels above the bottom of the viewport lies below the last row as long as the
    // legend is taller than its rows; there is no row to describe there, so the tip is empty.
    EXPECT_TRUE(frame->Legend()->ToolTipAt({2, frame->Legend()->viewport()->height() - 2}).isEmpty());
  }
  plot->RenderNow();
  image = plot->BaseImage();
  image.save(QString::fromStdString(Output("xy-plot-field.png").string()));
  frame->grab().save(QString::fromStdString(Output("xy-plot-frame.png").string()));
  const QColor pen1 = ColourOf(kv::ui::PenBrushSet::ScreenColour().curvePens[1].colour);
  int hits0 = 0, hits1 = 0, n = 0;
  // The group's quantities are numbers 1 and 2 here: the magnitude in pen 0 and the component in
  // pen 1. Both are looked up in the same picture, so a place where one curve covers the other
  // costs a hit, which the nine-tenths limits allow for.
  for (const plots::ContourPiece& p : plot->Model()->Pieces()) {
    const double x = (p.x1 + p.x2) / 2;
    hits0 += NearColour(image, plot->PixelOf(x, (p.a[1] + p.e[1]) / 2), pen0);
    hits1 += NearColour(image, plot->PixelOf(x, (p.a[2] + p.e[2]) / 2), pen1);
    ++n;
  }
  EXPECT_GE(hits0, n * 9 / 10);
  EXPECT_GE(hits1, n * 9 / 10);
  // The field's magnitude jumps down at the dielectrics' interface (r2 = 3 mm) and falls as 1/r:
  // its curve starts high at the left.
  const auto [lo, hi] = std::pair{plot->GetDataRange().y0, plot->GetDataRange().y1};
  // The range has to hold both drawn curves. Its top is compared with the largest magnitude and
  // its bottom with the smallest component, since a component cannot exceed the magnitude of its
  // vector.
  EXPECT_GE(hi, plot->Model()->QuantityRange(1).second);
  EXPECT_LE(lo, plot->Model()->QuantityRange(2).first);

  // The settings dialog: the potential's group, the value axis typed, markers off; a bound
  // that is no number is refused with the text kept.
  {
    // The dialog lives in a block of its own so that it is gone before the plot is examined. The
    // same dialog is refused first and accepted later, which shows that a refusal leaves it
    // usable.
    XYPlotDialog dialog(plot, frame);
    dialog.Groups()->setCurrentIndex(0);
    // The potential's group has a single quantity, standing in one list or the other, so the sum
    // is 1 whichever list it starts in. AddAll() then makes the shown list certain.
    ASSERT_EQ(dialog.Shown()->count() + dialog.Available()->count(), 1);
    dialog.AddAll();
    EXPECT_EQ(dialog.Shown()->count(), 1);
    // A refused Apply() must change nothing and must keep what was typed, so the user can correct
    // it. The text is compared afterwards for that reason, not just the return value.
    dialog.Low()->setText(QStringLiteral("low"));
    EXPECT_FALSE(dialog.Apply());
    EXPECT_FALSE(dialog.Refusal().isEmpty());
    EXPECT_EQ(dialog.Low()->text(), QStringLiteral("low"));
    dialog.Low()->setText(QStringLiteral("-0.5"));
    dialog.High()->setText(QStringLiteral("2"));
    dialog.Markers()->setChecked(false);
    ASSERT_TRUE(dialog.Apply());
  }
  EXPECT_EQ(plot->Model()->CurrentGroup().Leading(), 0);
  EXPECT_FLOAT_EQ(plot->GetDataRange().y0, -0.5f);
  EXPECT_FLOAT_EQ(plot->GetDataRange().y1, 2.0f);
  // Clearing the Markers box has to reach the plot as a cleared bit 16 of its frame flags.
  EXPECT_EQ(plot->frameFlags & 16, 0);
  plot->RenderNow();
  image = plot->BaseImage();
  image.save(QString::fromStdString(Output("xy-plot-settings.png").string()));
  {
    // The same midpoints are looked up again after the axis went to -0.5 to 2. PixelOf() uses the
    // new range, so this fails if the drawing and the coordinate conversion disagree about it.
    int onCurve = 0, n = 0;
    for (const plots::ContourPiece& p : plot->Model()->Pieces()) {
      onCurve += NearColour(image, plot->PixelOf((p.x1 + p.x2) / 2, (p.a[0] + p.e[0]) / 2), pen0);
      ++n;
    }
    EXPECT_GE(onCurve, n * 9 / 10);
  }

  // A contour with a second branch closes the plot.
  view->DeleteContour();
  // The contour that the plot walks is gone by now. Closing its window may queue further events,
  // so a second pass follows the first before the document's list of views is read.
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_TRUE(doc.Views().size() >= 1);
  // The cast gives null for views of another kind, so this holds when no plot is left in the list
  // while the field view itself may stay.
  for (kv::doc::View* v : doc.Views()) EXPECT_EQ(dynamic_cast<XYPlotView*>(v), nullptr);
}

// Two depths of the slab are plotted together, checked layer by layer against the drawing and the
// exact solution, and then edited through the point dialog. The model's reference is held
// throughout, so the edits are seen without fetching it again.
TEST_F(PlotWindowTest, TimePlotOfTheSlabHeatingDrawsItsCurvesThroughTheLayerValues) {
  FieldFrame* field = Open("slab_heating");
  ASSERT_NE(field, nullptr);
  ResultsDocument& doc = *field->Results();
  const double unit = kv::post::LengthUnitFactor(doc.LengthUnit());
  const float y = static_cast<float>(5e-3 / unit);
  const double depths[] = {5e-3, 20e-3};
  TimePlotView* plot = nullptr;
  // The first call opens the plot and the second adds its point to the same window, so the pointer
  // kept from the last call stands for both. The two curves asserted below confirm that no second
  // window took the point.
  for (double x : depths) plot = OpenTimePlot(doc, 0, static_cast<float>(x / unit), y, 0, field->MainView());
  ASSERT_NE(plot, nullptr);
  auto* frame = dynamic_cast<TimePlotFrame*>(plot->GetParentFrame());
  ASSERT_NE(frame, nullptr);
  frame->resize(720, 480);
  frame->show();
  QCoreApplication::processEvents();
  const plots::TimePlotModel& model = *plot->Model();
  ASSERT_EQ(model.CurveCount(), 2u);
  plot->Invalidate();
  plot->RenderNow();
  QImage image = plot->BaseImage();
  image.save(QString::fromStdString(Output("time-plot.png").string()));
  // Each curve in its pen halfway between the values of neighbouring layers, and the exact
  // temperature there within the plot's tolerance of 2 % of the rise.
  const auto& times = model.LayerTimes();
  // Rows go by time layer and, within a row, by curve, so rows[i][k] is the value of curve k at
  // times[i]. The sizes are compared first because the loops index both with the same number.
  const auto& rows = model.Rows();
  ASSERT_EQ(rows.size(), times.size());
  // The scale of the tolerance: the temperature at the surface less that one metre deep, both at
  // time 1. The helper takes the depth first and the time second.
  const double rise = kv::examples::SlabTemperature(0, 1) - kv::examples::SlabTemperature(1, 1);
  for (std::size_t k = 0; k < 2; ++k) {
    const QColor pen = ColourOf(kv::ui::PenBrushSet::ScreenColour().curvePens[k].colour);
    int hits = 0, n = 0;
    for (std::size_t i = 1; i < rows.size(); ++i) {
      // The curve is drawn in straight lines between layers, so the mean of two neighbouring times
      // and values is a point on it. Starting at 1 leaves a previous layer for the first turn.
      const double t = (times[i - 1] + times[i]) / 2.0, v = (rows[i - 1][k] + rows[i][k]) / 2.0;
      hits += NearColour(image, plot->PixelOf(t, v), pen);
      ++n;
      // Layers before time 5 count for the drawing but are not held against the exact temperature.
      // The computed value is already in the display unit, so the exact one is converted before
      // the comparison.
      if (times[i] >= 5) {
        EXPECT_NEAR(rows[i][k], TemperatureToDisplay(kv::examples::SlabTemperature(depths[k], times[i])), 0.02 * rise);
      }
    }
    EXPECT_GE(hits, n * 9 / 10) << "curve " << k;
  }
  // The legend lists both curves; choosing one draws it with a doubled pen.
  ASSERT_NE(frame->Legend(), nullptr);
  ASSERT_EQ(frame->Legend()->topLevelItemCount(), 2);
  // Choosing the row stands for a click in the legend; the row's index is the curve's index as
  // long as a point has a single curve, as it has here.
  frame->Legend()->setCurrentItem(frame->Legend()->topLevelItem(1));
  EXPECT_EQ(plot->HighlightedCurve(), 1);

  // The point dialog: a point outside the slab is refused with the typed text kept; a point
  // inside adds a third curve.
  plot->OnCmdMsg(TimePlotCommands::kPointDialog, kv::doc::kCommandCode, nullptr, nullptr);
  // The dialog comes into being with the command just sent, so it is fetched from the plot
  // afterwards and checked before use.
  TimePointDialog* dialog = plot->PointDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->Points()->count(), 3);  // "New point" and the two points
  // A negative x lies outside the slab. Three things are checked after the click: the reason is
  // shown, the typed text is kept and the number of curves is unchanged.
  dialog->XEdit()->setText(QStringLiteral("-50"));
  dialog->YEdit()->setText(QStringLiteral("5"));
  dialog->AddButton()->click();
  QCoreApplication::processEvents();
  EXPECT_FALSE(dialog->Refusal().isEmpty());
  EXPECT_EQ(dialog->XEdit()->text(), QStringLiteral("-50"));
  EXPECT_EQ(model.CurveCount(), 2u);
  dialog->XEdit()->setText(QString::number(10e-3 / unit));
  dialog->YEdit()->setText(QString::number(5e-3 / unit));
  // Row 0 is the "New point" entry. It is chosen so that the button adds a point; with an existing
  // point chosen the same button would move that point instead.
  dialog->Points()->setCurrentRow(0);
  dialog->AddButton()->click();
  QCoreApplication::processEvents();
  EXPECT_TRUE(dialog->Refusal().isEmpty());
  EXPECT_EQ(plot->Model()->Points().size(), 3u);
  EXPECT_EQ(plot->Model()->CurveCount(), 3u);
  EXPECT_EQ(dialog->Points()->count(), 4);
  frame->grab().save(QString::fromStdString(Output("time-plot-frame.png").string()));
  // Deleting the first point leaves two curves.
  dialog->Points()->setCurrentRow(1);
  dialog->DeleteButton()->click();
  QCoreApplication::processEvents();
  EXPECT_EQ(plot->Model()->CurveCount(), 2u);
}

// Feeds the plot a stored picture directly, with families, points, time limits and a fit choice,
// and checks which of the given limits survive. The last argument of ShowPicture decides: 0 keeps
// the limits as given, 3 fits both axes.
TEST_F(PlotWindowTest, TimePlotTakesPicturesPointsWithTheirRangeOrFitted) {
  FieldFrame* field = Open("slab_heating");
  ASSERT_NE(field, nullptr);
  ResultsDocument& doc = *field->Results();
  const double unit = kv::post::LengthUnitFactor(doc.LengthUnit());
  // Opened without a point: no curves, the time axis over the layers.
  TimePlotView* plot = OpenTimePlot(doc, 2, 0, 0, -1);
  ASSERT_NE(plot, nullptr);
  auto* frame = dynamic_cast<TimePlotFrame*>(plot->GetParentFrame());
  ASSERT_NE(frame, nullptr);
  frame->resize(720, 480);
  frame->show();
  QCoreApplication::processEvents();
  const plots::TimePlotModel& model = *plot->Model();
  const std::vector<float>& times = model.LayerTimes();
  ASSERT_GE(times.size(), 3u);
  // With no point there is nothing to fit the values to, yet the time axis is still defined by the
  // first and the last layer, which the next two lines compare exactly.
  EXPECT_EQ(model.CurveCount(), 0u);
  EXPECT_EQ(plot->GetDataRange().x0, times.front());
  EXPECT_EQ(plot->GetDataRange().x1, times.back());

  const float y = static_cast<float>(5e-3 / unit);
  // MakePoint fills an element through the pointer and reports whether the place lies in the
  // results. The mask 1u sets the bit of quantity 0, so these points carry that one quantity and
  // nothing of the other families.
  std::vector<plots::TimePlotPoint> points(2);
  ASSERT_TRUE(plots::TimePlotModel::MakePoint(doc, static_cast<float>(5e-3 / unit), y, 1u, &points[0]));
  ASSERT_TRUE(plots::TimePlotModel::MakePoint(doc, static_cast<float>(20e-3 / unit), y, 1u, &points[1]));
  EXPECT_FALSE(plots::TimePlotModel::MakePoint(doc, static_cast<float>(-50e-3 / unit), y, 1u, &points[1]));
  // The failed call was given an element that already held a point; it must leave that point as it
  // was, here at a depth of 20e-3 metres.
  EXPECT_EQ(points[1].x, static_cast<float>(20e-3 / unit));

  // Limits as given, fitting nothing; the range shown is kept with the family.
  TimeCurveFamilies families = model.Families();
  families.families[0].minimum = 20, families.families[0].maximum = 30;
  plot->ShowPicture(families, 0, points, 0, 0.5f * times.back(), 0);
  EXPECT_EQ(model.CurveCount(), 2u);
  // Compared for exact equality, since limits that are given and not fitted have to pass through
  // unchanged. The time axis stops halfway through the layers, which shows that it was not widened
  // to them.
  kv::ui::DataRange r = plot->GetDataRange();
  EXPECT_EQ(r.x0, 0.0f);
  EXPECT_EQ(r.x1, 0.5f * times.back());
  EXPECT_EQ(r.y0, 20.0f);
  EXPECT_EQ(r.y1, 30.0f);

  // Fitted on both axes: every layer, and values spanning the curves, kept with the family.
  plot->ShowPicture(families, 0, points, 0, 0.5f * times.back(), 3);
  r = plot->GetDataRange();
  EXPECT_EQ(r.x0, times.front());
  EXPECT_EQ(r.x1, times.back());
  // The extremes start at the wrong ends of the float range, so the first value replaces both.
  // Taken over the whole of the rows, they are what the fitted axis must show exactly, with no
  // margin added.
  float lo = FLT_MAX, hi = -FLT_MAX;
  for (const std::vector<float>& row : model.Rows())
    for (float v : row) lo = std::min(lo, v), hi = std::max(hi, v);
  EXPECT_EQ(r.y0, lo);
  EXPECT_EQ(r.y1, hi);
  EXPECT_EQ(model.Families().families[0].minimum, lo);
  EXPECT_EQ(model.Families().families[0].maximum, hi);
  // Each curve is drawn in its pen through the layer values.
  plot->Invalidate();
  plot->RenderNow();
  const QImage image = plot->BaseImage();
  image.save(QString::fromStdString(Output("time-plot-picture.png").string()));
  const auto& rows = model.Rows();
  // Pen k belongs to curve k in the order in which the points were passed. This repeats the
  // drawing check of the ordinary time plot for points that came from a picture.
  for (std::size_t k = 0; k < 2; ++k) {
    const QColor pen = ColourOf(kv::ui::PenBrushSet::ScreenColour().curvePens[k].colour);
    int hits = 0, n = 0;
    for (std::size_t i = 1; i < rows.size(); ++i, ++n)
      hits += NearColour(image, plot->PixelOf((times[i - 1] + times[i]) / 2.0, (rows[i - 1][k] + rows[i][k]) / 2.0), pen);
    EXPECT_GE(hits, n * 9 / 10) << "curve " << k;
  }

  // A family whose limits were never computed is fitted even when the picture fits nothing;
  // its points show no quantity of it, so the range is the empty one.
  plot->ShowPicture(model.Families(), 1, points, 0, 1, 0);
  // The family is switched although the two points hold no quantity of it, so there are no curves.
  // With nothing to span, the values run from 0 to 1, which keeps the axis from collapsing to a
  // single value.
  EXPECT_EQ(model.CurrentFamily(), 1);
  EXPECT_EQ(model.CurveCount(), 0u);
  r = plot->GetDataRange();
  EXPECT_EQ(r.y0, 0.0f);
  EXPECT_EQ(r.y1, 1.0f);
}

// A band is dragged with synthetic mouse events, and the range before it serves as the measure for
// the corners, for the zoomed range and for the range after fitting.
TEST_F(PlotWindowTest, TimePlotZoomWindowModeZoomsByABandAndFittingLeavesIt) {
  FieldFrame* field = Open("slab_heating");
  ASSERT_NE(field, nullptr);
  ResultsDocument& doc = *field->Results();
  const double unit = kv::post::LengthUnitFactor(doc.LengthUnit());
  TimePlotView* plot = OpenTimePlot(doc, 0, static_cast<float>(5e-3 / unit), static_cast<float>(5e-3 / unit), 0);
  ASSERT_NE(plot, nullptr);
  auto* frame = dynamic_cast<TimePlotFrame*>(plot->GetParentFrame());
  frame->resize(720, 480);
  frame->show();
  QCoreApplication::processEvents();
  // Kept by value, because the plot's own range changes with the zoom and the last check compares
  // against this one.
  const kv::ui::DataRange fitted = plot->GetDataRange();
  plot->OnCmdMsg(TimePlotCommands::kZoomWindow, kv::doc::kCommandCode, nullptr, nullptr);
  ASSERT_TRUE(plot->PickMode());
  // The same command is sent a second time with the update code, which fills in the state of a
  // menu item and does not carry the command out. A check of 1 means that the item is ticked while
  // the mode is on.
  kv::doc::CmdUI check(TimePlotCommands::kZoomWindow);
  plot->OnCmdMsg(TimePlotCommands::kZoomWindow, kv::doc::kUpdateCode, &check, nullptr);
  EXPECT_EQ(check.Check(), 1);
  // A band drawn from a quarter to three quarters of the axes zooms to it.
  const auto at = [&](double fx, double fy) {
    return plot->PixelOf(fitted.x0 + fx * (fitted.x1 - fitted.x0), fitted.y0 + fy * (fitted.y1 - fitted.y0));
  };
  QWidget* vp = plot->viewport();
  // Fractions count upwards along the data axes while pixels count downwards, so the band starts
  // at the upper left and ends at the lower right. From (0.25, 0.75) to (0.75, 0.25) it covers the
  // middle half of both axes.
  const QPoint from = at(0.25, 0.75), to = at(0.75, 0.25);
  const auto mouse = [&](QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent event(type, p, vp->mapToGlobal(p), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(vp, &event);
  };
  // While the band moves, its corners in data units are in the status bar.
  RecordingPaneBar bar;
  // The finder is a program-wide hook that now returns a bar on this test's stack. The earlier one
  // is kept and put back after the drag, because the lambda's reference dies with the test.
  const auto previous = SetMainStatusBarFinder([&bar]() -> CoordinatePaneBar* { return &bar; });
  std::string during;
  // The move and the release are queued before the press is sent. They run when the event loop
  // next turns, whether inside the press handler while it follows the mouse or in processEvents()
  // below, so the test does not hang on a press that waits for a release.
  QTimer::singleShot(0, [&] {
    mouse(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
    // The text is taken between the move and the release, while the band is still open; once it
    // closes, the pane may show something else.
    during = bar.texts[2];
    mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
  });
  mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  QCoreApplication::processEvents();
  SetMainStatusBarFinder(previous);
  const std::vector<double> corners = NumbersIn(during);
  ASSERT_EQ(corners.size(), 4u) << during;
  // The first two numbers are the corner where the band began and the last two the corner under
  // the mouse. The move went to the middle of the drag, so the second corner lies at 0.5 of the
  // width although the band ends at 0.75.
  EXPECT_NEAR(corners[0], fitted.x0 + 0.25 * (fitted.x1 - fitted.x0), 0.01 * (fitted.x1 - fitted.x0)) << during;
  EXPECT_NEAR(corners[2], fitted.x0 + 0.5 * (fitted.x1 - fitted.x0), 0.01 * (fitted.x1 - fitted.x0)) << during;
  EXPECT_NEAR(corners[1], fitted.y0 + 0.75 * (fitted.y1 - fitted.y0), 0.01 * (fitted.y1 - fitted.y0)) << during;
  const kv::ui::DataRange zoomed = plot->GetDataRange();
  const double w = fitted.x1 - fitted.x0;
  // Two percent of the width leaves room for corners that were rounded to whole pixels on their
  // way through the mouse events.
  EXPECT_NEAR(zoomed.x0, fitted.x0 + 0.25 * w, 0.02 * w);
  EXPECT_NEAR(zoomed.x1, fitted.x0 + 0.75 * w, 0.02 * w);
  // Fitting leaves the mode and shows the whole plot again.
  plot->OnCmdMsg(TimePlotCommands::kFit, kv::doc::kCommandCode, nullptr, nullptr);
  EXPECT_FALSE(plot->PickMode());
  EXPECT_EQ(plot->GetDataRange(), fitted);
}

// Press and release are delivered straight to the widget and handled before the function returns.
// The release carries no held buttons, as Qt reports the state after the button went up.
void Click(QWidget* target, QPoint p) {
  QMouseEvent press(QEvent::MouseButtonPress, p, target->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, p, target->mapToGlobal(p), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(target, &release);
}

// Works on the legend of a family with several curves per point, where rows nest, and at the end
// on a family with one curve per point, where they do not. Rows are deleted along the way, so the
// expected counts shrink from step to step.
TEST_F(PlotWindowTest, TimeLegendGroupsTheFamilysCurvesByPointAndDeletesThem) {
  FieldFrame* field = Open("slab_heating");
  ASSERT_NE(field, nullptr);
  ResultsDocument& doc = *field->Results();
  const double unit = kv::post::LengthUnitFactor(doc.LengthUnit());
  const float y = static_cast<float>(5e-3 / unit);
  // Two points with every quantity, in the family of the temperature gradient.
  TimePlotView* plot = OpenTimePlot(doc, 0, static_cast<float>(5e-3 / unit), y, -1);
  ASSERT_NE(plot, nullptr);
  OpenTimePlot(doc, 0, static_cast<float>(15e-3 / unit), y, -1);
  auto* frame = dynamic_cast<TimePlotFrame*>(plot->GetParentFrame());
  frame->resize(720, 480);
  frame->show();
  plots::TimePlotModel& model = *plot->Model();
  const int gradient = model.Families().FamilyIndexOfQuantity(2);
  // Family commands are numbered consecutively from kFamilyFirst, so the family's index is added
  // to get its command.
  plot->OnCmdMsg(TimePlotCommands::kFamilyFirst + static_cast<kv::doc::CommandId>(gradient), kv::doc::kCommandCode, nullptr, nullptr);
  QCoreApplication::processEvents();
  const TimeCurveFamily& f = *model.Families().GetItem(static_cast<std::size_t>(gradient));
  // The number of curves a point contributes depends on the family, so it is read from the family
  // and used in the expectations that follow. A family with a single curve would have no child
  // rows, hence the assertion.
  const int perPoint = f.CurveCount();
  ASSERT_GT(perPoint, 1);
  ASSERT_EQ(model.CurveCount(), static_cast<std::size_t>(2 * perPoint));
  TimeLegend* legend = frame->Legend();
  ASSERT_NE(legend, nullptr);
  // A row per point, a child per curve; the children number the curves in plot order.
  ASSERT_EQ(legend->topLevelItemCount(), 2);
  for (int r = 0; r < 2; ++r) ASSERT_EQ(legend->topLevelItem(r)->childCount(), perPoint);
  EXPECT_TRUE(legend->topLevelItem(0)->icon(0).isNull());
  // Choosing a point row keeps the highlight; a curve row highlights its curve.
  legend->setCurrentItem(legend->topLevelItem(1)->child(1));
  EXPECT_EQ(plot->HighlightedCurve(), perPoint + 1);
  legend->setCurrentItem(legend->topLevelItem(0));
  EXPECT_EQ(plot->HighlightedCurve(), perPoint + 1);
  // The picture is saved before the deletions below change the rows; it also shows the highlight
  // left on the second point's second curve.
  frame->grab().save(QString::fromStdString(Output("time-legend.png").string()));
  // Its picture for the clipboard: the point rows, each curve's pen sample before its text.
  {
    const QImage picture = legend->Picture(frame->width());
    picture.save(QString::fromStdString(Output("time-legend-picture.png").string()));
    EXPECT_EQ(picture.height(), 384);
    EXPECT_EQ(picture.width(), 576 * legend->width() / frame->width());
    // A point is 1/72 inch, so at 96 dots per inch 8 points are 10.67 and cut to h = 10, and 6
    // points are x0 = 8. A row is 3 * h = 30 dots high.
    const int h = static_cast<int>(96 / 72.0 * 8.0), x0 = static_cast<int>(96 / 72.0 * 6.0);
    // With h = 10 the first point's row starts at 10 and its first curve at 40, so the sample is
    // expected at the pixel (15, 51). The row number is counted for the failure message.
    int y = h, row = 0;
    for (int r = 0; r < 2; ++r) {
      ++row, y += 3 * h;  // the point row has no sample
      for (int c = 0; c < perPoint; ++c, ++row, y += 3 * h) {
        // Curves are numbered across points, so the pen index is the point times the curves per
        // point plus the curve's place within the point.
        const QColor pen = ColourOf(kv::ui::PenBrushSet::ScreenColour().curvePens[static_cast<std::size_t>(r * perPoint + c)].colour);
        EXPECT_EQ(picture.pixelColor(x0 + 7, y + h / 2 + 6), pen) << "row " << row;
      }
    }
    // Emptied first, so that a picture left from an earlier step cannot pass for the one copied
    // here.
    QApplication::clipboard()->clear();
    QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
    QApplication::sendEvent(legend, &copy);
    EXPECT_EQ(QApplication::clipboard()->image().size(), picture.size());
  }
  // Delete on a curve row takes that curve off its point.
  legend->setFocus();
  legend->setCurrentItem(legend->topLevelItem(1)->child(0));
  // The key goes to the legend itself, and the row to delete is its current row. The focus and the
  // current row are therefore set beforehand.
  QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
  QApplication::sendEvent(legend, &del);
  QCoreApplication::processEvents();
  EXPECT_EQ(model.CurveCount(), static_cast<std::size_t>(2 * perPoint - 1));
  // Removing a curve clears its quantity's bit in the point's mask; the point itself stays with
  // its other curves, which the child count below confirms.
  EXPECT_FALSE(model.Points()[1].quantityMask & (1u << f.curves[0]));
  ASSERT_EQ(frame->Legend()->topLevelItem(1)->childCount(), perPoint - 1);
  // On a point row it takes the point off the plot.
  frame->Legend()->setCurrentItem(frame->Legend()->topLevelItem(0));
  // The legend is asked for again from the frame rather than taken from the earlier pointer, so
  // the test does not depend on the same widget or rows surviving a rebuild.
  QKeyEvent again(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
  QApplication::sendEvent(frame->Legend(), &again);
  QCoreApplication::processEvents();
  EXPECT_EQ(model.Points().size(), 1u);
  // The first point is gone and the one that remains is the one that lost a curve before, so
  // perPoint - 1 curves are left and not perPoint.
  EXPECT_EQ(model.CurveCount(), static_cast<std::size_t>(perPoint - 1));
  EXPECT_EQ(frame->Legend()->topLevelItemCount(), 1);
  // In the family of one quantity a point is one row of its own.
  plot->OnCmdMsg(TimePlotCommands::kFamilyFirst + static_cast<kv::doc::CommandId>(model.Families().FamilyIndexOfQuantity(0)),
                 kv::doc::kCommandCode, nullptr, nullptr);
  QCoreApplication::processEvents();
  ASSERT_EQ(frame->Legend()->topLevelItemCount(), 1);
  // With one quantity in the family there is nothing to nest: the point's own row stands for the
  // curve and carries the pen sample that point rows with children do not have.
  EXPECT_EQ(frame->Legend()->topLevelItem(0)->childCount(), 0);
  EXPECT_FALSE(frame->Legend()->topLevelItem(0)->icon(0).isNull());
  // Insert opens the point dialog.
  QKeyEvent insert(QEvent::KeyPress, Qt::Key_Insert, Qt::NoModifier);
  QApplication::sendEvent(frame->Legend(), &insert);
  QCoreApplication::processEvents();
  ASSERT_NE(plot->PointDialog(), nullptr);
  EXPECT_TRUE(plot->PointDialog()->isVisible());
}

/// Right-clicks a legend row; the menu's items are recorded (enabled, checked) and the chosen
/// command carried out.
struct LegendMenuItem {
  // The defaults matter: asking the map for a command that is not in it creates an entry that is
  // neither enabled nor checked.
  bool enabled = false, checked = false;
};
// ScriptChoice puts a callback in place of the user: the callback sees the menu that opens, notes
// its items and returns the command to carry out. The notes are made before that command runs, so
// they show the state at the time of opening.
std::map<kv::doc::CommandId, LegendMenuItem> ChooseFromTimeLegendMenu(TimeLegend* legend, kv::doc::CommandId choice) {
  std::map<kv::doc::CommandId, LegendMenuItem> items;
  kv::gui::PopupMenu::ScriptChoice([&](QMenu& menu) {
    for (QAction* a : menu.actions()) items[kv::gui::CommandOf(a)] = {a->isEnabled(), a->isChecked()};
    // The command is looked up with count() before operator[], so that a missing command is not
    // added to the map and callers can still test its presence. A missing or disabled one becomes
    // 0, which chooses nothing, as a click on a greyed item would.
    return items.count(choice) && items[choice].enabled ? choice : 0;
  });
  QWidget* target = legend->viewport();
  const QPoint at(20, 6);
  QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::RightButton, Qt::RightButton, Qt::NoModifier);
  QApplication::sendEvent(target, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), Qt::RightButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(target, &release);
  // The callback refers to a local variable, so it is removed before the function returns; a menu
  // opened later must not reach it.
  kv::gui::PopupMenu::ScriptChoice({});
  QCoreApplication::processEvents();
  return items;
}

// The items of a context menu opened by a right click at a point of a widget, and the one
// chosen (0: none); the menu carries the choice out.
std::map<kv::doc::CommandId, LegendMenuItem> RightClickMenu(QWidget* target, QPoint at, kv::doc::CommandId choice) {
  // The same recording as for the time legend, but for a widget and a place of the caller's
  // choosing. Coordinates are those of the target, so callers pass a viewport and positions within
  // that viewport.
  std::map<kv::doc::CommandId, LegendMenuItem> items;
  kv::gui::PopupMenu::ScriptChoice([&](QMenu& menu) {
    for (QAction* a : menu.actions()) items[kv::gui::CommandOf(a)] = {a->isEnabled(), a->isChecked()};
    return items.count(choice) && items[choice].enabled ? choice : 0;
  });
  QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::RightButton, Qt::RightButton, Qt::NoModifier);
  QApplication::sendEvent(target, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), Qt::RightButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(target, &release);
  // Removed at once because it captures local variables by reference. The events pumped afterwards
  // let the windows opened or closed by the chosen command settle before the caller looks at them.
  kv::gui::PopupMenu::ScriptChoice({});
  QCoreApplication::processEvents();
  return items;
}

// Goes through the legend's menu command by command. The state of an item is read from a menu
// opened after the change, since a recorded map describes the moment before its own command ran.
TEST_F(PlotWindowTest, TimeLegendMenuTogglesBlackAndWhiteDeletesAndCloses) {
  FieldFrame* field = Open("slab_heating");
  ASSERT_NE(field, nullptr);
  ResultsDocument& doc = *field->Results();
  const double unit = kv::post::LengthUnitFactor(doc.LengthUnit());
  const float y = static_cast<float>(5e-3 / unit);
  TimePlotView* plot = OpenTimePlot(doc, 0, static_cast<float>(5e-3 / unit), y, 0);
  ASSERT_NE(plot, nullptr);
  OpenTimePlot(doc, 0, static_cast<float>(15e-3 / unit), y, 0);
  auto* frame = dynamic_cast<TimePlotFrame*>(plot->GetParentFrame());
  frame->resize(720, 480);
  frame->show();
  QCoreApplication::processEvents();
  plots::TimePlotModel& model = *plot->Model();
  ASSERT_EQ(model.Points().size(), 2u);
  TimeLegend* legend = frame->Legend();
  ASSERT_NE(legend, nullptr);
  ASSERT_EQ(legend->topLevelItemCount(), 2);
  namespace C = TimePlotCommands;
  // With no row chosen there is nothing to delete; a right click chooses no row.
  legend->setCurrentItem(nullptr);
  auto items = ChooseFromTimeLegendMenu(legend, 0);
  ASSERT_TRUE(items.count(C::kDeleteCurve) && items.count(C::kMonochrome) && items.count(C::kCopy) &&
              items.count(C::kLegendClose) && items.count(C::kPointDialog));
  EXPECT_FALSE(items[C::kDeleteCurve].enabled);
  EXPECT_FALSE(items[C::kMonochrome].checked);
  EXPECT_EQ(legend->currentItem(), nullptr);
  // Black and white: the plot's flag, and the legend's samples drawn with the monochrome pens.
  ChooseFromTimeLegendMenu(legend, C::kMonochrome);
  EXPECT_TRUE(plot->IsMonochrome());
  const auto sampleColour = [&](int row) {
    // The icon is rendered at 32 by 12 pixels and read at its centre, (16, 6), where the sample
    // line runs. Reading the icon itself avoids looking for the row in a picture of the window.
    return frame->Legend()->topLevelItem(row)->icon(0).pixmap(32, 12).toImage().pixelColor(16, 6);
  };
  EXPECT_EQ(sampleColour(1), ColourOf(kv::ui::PenBrushSet::ScreenMonochrome().curvePens[1].colour));
  items = ChooseFromTimeLegendMenu(frame->Legend(), 0);
  EXPECT_TRUE(items[C::kMonochrome].checked);
  // Sent a second time to switch back, which shows that the command toggles and that the legend's
  // samples return to the screen colours together with the plot.
  ChooseFromTimeLegendMenu(frame->Legend(), C::kMonochrome);
  EXPECT_FALSE(plot->IsMonochrome());
  EXPECT_EQ(sampleColour(1), ColourOf(kv::ui::PenBrushSet::ScreenColour().curvePens[1].colour));
  // Delete takes the chosen row's point away.
  frame->Legend()->setCurrentItem(frame->Legend()->topLevelItem(0));
  // The map was filled before the deletion ran, so the item shows as enabled although its row is
  // gone by the time of the next line.
  items = ChooseFromTimeLegendMenu(frame->Legend(), C::kDeleteCurve);
  EXPECT_TRUE(items[C::kDeleteCurve].enabled);
  QCoreApplication::processEvents();
  EXPECT_EQ(model.Points().size(), 1u);
  ASSERT_EQ(frame->Legend()->topLevelItemCount(), 1);
  // Copy puts the legend's picture on the clipboard.
  QApplication::clipboard()->clear();
  ChooseFromTimeLegendMenu(frame->Legend(), C::kCopy);
  EXPECT_EQ(QApplication::clipboard()->image().size(), frame->Legend()->Picture(frame->width()).size());
  // The point dialog, then its check mark.
  ChooseFromTimeLegendMenu(frame->Legend(), C::kPointDialog);
  ASSERT_NE(plot->PointDialog(), nullptr);
  EXPECT_TRUE(plot->PointDialog()->isVisible());
  // The item is read from a fresh menu with nothing chosen, so the dialog stays open while its
  // check mark is examined.
  EXPECT_TRUE(ChooseFromTimeLegendMenu(frame->Legend(), 0)[C::kPointDialog].checked);
  // Close Legend takes the pane away; the plot stays.
  ChooseFromTimeLegendMenu(frame->Legend(), C::kLegendClose);
  EXPECT_EQ(frame->Legend(), nullptr);
  EXPECT_EQ(model.Points().size(), 1u);
}

// The two points are given different sets of quantities on purpose, so the comparison of the masks
// would notice a copy that gave both points the same set.
TEST_F(PlotWindowTest, TimePlotNewWindowCopiesThePlotAndLeavesTheFirstInUse) {
  FieldFrame* field = Open("slab_heating");
  ASSERT_NE(field, nullptr);
  ResultsDocument& doc = *field->Results();
  const double unit = kv::post::LengthUnitFactor(doc.LengthUnit());
  const float y = static_cast<float>(5e-3 / unit);
  TimePlotView* plot = OpenTimePlot(doc, 0, static_cast<float>(5e-3 / unit), y, -1);
  ASSERT_NE(plot, nullptr);
  OpenTimePlot(doc, 0, static_cast<float>(15e-3 / unit), y, 0);
  plots::TimePlotModel& model = *plot->Model();
  const int gradient = model.Families().FamilyIndexOfQuantity(2);
  plot->OnCmdMsg(TimePlotCommands::kFamilyFirst + static_cast<kv::doc::CommandId>(gradient), kv::doc::kCommandCode, nullptr, nullptr);
  auto* frame = dynamic_cast<TimePlotFrame*>(plot->GetParentFrame());
  ASSERT_NE(frame, nullptr);
  ASSERT_TRUE(kv::doc::SendCommand(*frame, TimePlotCommands::kNewWindow));
  QCoreApplication::processEvents();
  std::vector<TimePlotView*> plots;
  // New windows are found through the document's list of views, since SendCommand reports just
  // that the command was handled.
  for (kv::doc::View* v : doc.Views())
    if (auto* p = dynamic_cast<TimePlotView*>(v)) plots.push_back(p);
  ASSERT_EQ(plots.size(), 2u);
  // The order of the views is not relied upon: the second plot is whichever of the two is not the
  // one opened first.
  TimePlotView* second = plots[0] == plot ? plots[1] : plots[0];
  auto* secondFrame = dynamic_cast<TimePlotFrame*>(second->GetParentFrame());
  ASSERT_NE(secondFrame, nullptr);
  EXPECT_NE(secondFrame, frame);
  // The same points with their masks, the same family and curves, and a legend of its own.
  const plots::TimePlotModel& copy = *second->Model();
  ASSERT_EQ(copy.Points().size(), model.Points().size());
  for (std::size_t i = 0; i < model.Points().size(); ++i) {
    EXPECT_EQ(copy.Points()[i].x, model.Points()[i].x);
    EXPECT_EQ(copy.Points()[i].quantityMask, model.Points()[i].quantityMask);
  }
  EXPECT_EQ(copy.CurrentFamily(), gradient);
  EXPECT_EQ(copy.CurveCount(), model.CurveCount());
  // Compares the whole table of layer values for equality, so the copy has to compute exactly what
  // the first plot shows and not merely the same number of curves.
  EXPECT_EQ(copy.Rows(), model.Rows());
  ASSERT_NE(secondFrame->Legend(), nullptr);
  EXPECT_EQ(secondFrame->Legend()->topLevelItemCount(), frame->Legend()->topLevelItemCount());
  // The two are independent; adding a point goes to the first plot.
  EXPECT_EQ(OpenTimePlot(doc, 0, static_cast<float>(10e-3 / unit), y, 0), plot);
  EXPECT_EQ(model.Points().size(), 3u);
  // The copy keeps its two points after a third went to the first plot, so the windows do not
  // share one list.
  EXPECT_EQ(copy.Points().size(), 2u);
}

// A page of 3000 by 2000 dots at 300 dots per inch whose unprintable offset is the inch margin
// itself: the printable width is the page's.
struct PrintedPage {
  // Constructing the object prints the plot into a device context that records its primitives
  // instead of drawing them. The caller then searches the record by colour and position, in page
  // dots from 0 to 3000 across and 0 to 2000 down.
  explicit PrintedPage(kv::ui::CAxesViewAlone& plot) : dc(Caps(), true) {
    kv::gui::PrintInfo info;
    info.rectDraw = {0, 0, 3000, 2000};
    plot.OnPrint(dc, info);
  }
  static kv::gfx::DeviceCaps Caps() {
    kv::gfx::DeviceCaps caps;
    caps.dpiX = caps.dpiY = 300, caps.width = 3000, caps.height = 2000;
    caps.physicalOffsetX = caps.physicalOffsetY = 300;
    return caps;
  }
  // The horizontal extent of the lines drawn in a colour.
  std::pair<double, double> LinesOf(kv::gfx::COLORREF colour) const {
    // The bounds start crossed over, so a colour that was not drawn gives {1e9, -1e9}. A check
    // that the right end lies beyond some position then fails, as it should, instead of passing on
    // nothing.
    double lo = 1e9, hi = -1e9;
    for (const kv::gfx::Primitive* p : dc.OfKind(kv::gfx::Primitive::Kind::Line))
      if (p->state.pen.colour == colour)
        for (const kv::gfx::PointF& q : p->points) lo = std::min(lo, q.x), hi = std::max(hi, q.x);
    return {lo, hi};
  }
  std::vector<std::string> TextsRightOf(double x) const {
    // A text is placed by its first point. One that begins to the left of x and runs past it is
    // therefore not included.
    std::vector<std::string> texts;
    for (const kv::gfx::Primitive* p : dc.OfKind(kv::gfx::Primitive::Kind::Text))
      if (!p->points.empty() && p->points.front().x >= x) texts.push_back(p->text);
    return texts;
  }
  kv::gfx::RecordingDC dc;
};

// Looks for the part anywhere inside a text, since a printed line may hold more than the part
// sought. An empty part is found in every text, so callers must pass at least one character.
bool Holds(const std::vector<std::string>& texts, const std::string& part) {
  return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return t.find(part) != std::string::npos; });
}

// Reads the status texts through a recording bar and compares them in units of screen pixels,
// because the mouse events carry whole pixels and the data under them can be no more exact than
// that.
TEST_F(PlotWindowTest, XYPlotStatusBarShowsTheDataUnderTheCursorAndTheZoomBandsCorners) {
  FieldFrame* field = Open("coaxial_capacitor");
  ASSERT_NE(field, nullptr);
  FieldView* view = field->MainView();
  ResultsDocument& doc = *view->Results();
  const double unit = kv::post::LengthUnitFactor(doc.LengthUnit());
  const double a = kv::examples::CoaxialInnerRadius(), b = 0.99 * kv::examples::CoaxialOuterRadius();
  // The line runs along the x axis, lifted by 0.001 in document units, from the inner radius to
  // just inside the outer one.
  view->AddPartToContour(static_cast<float>(a / unit), 0.001f, static_cast<float>(b / unit), 0.001f, 0);
  XYPlotFrame* frame = OpenXYPlot(*view);
  ASSERT_NE(frame, nullptr);
  frame->resize(720, 480);
  frame->show();
  QCoreApplication::processEvents();
  XYPlotView* plot = frame->View();
  RecordingPaneBar bar;
  const auto previous = SetMainStatusBarFinder([&bar]() -> CoordinatePaneBar* { return &bar; });
  QWidget* vp = plot->viewport();
  const kv::ui::DataRange range = plot->GetDataRange();
  const auto at = [&](double fx, double fy) {
    return plot->PixelOf(range.x0 + fx * (range.x1 - range.x0), range.y0 + fy * (range.y1 - range.y0));
  };
  // One pixel in data units along each axis.
  const QPoint o = at(0.5, 0.5);
  // The data distance between two neighbouring pixels, taken in the middle of the plot, becomes
  // the unit of the tolerances below. fabs is needed because the value axis grows upwards while
  // the pixels grow downwards.
  const double px = std::fabs(plot->DataAt(o + QPoint(1, 0)).x - plot->DataAt(o).x);
  const double py = std::fabs(plot->DataAt(o + QPoint(0, 1)).y - plot->DataAt(o).y);
  // A step of zero would turn the tolerances into demands for exact equality, so both are checked
  // before they are used.
  ASSERT_GT(px, 0);
  ASSERT_GT(py, 0);
  const auto mouse = [&](QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent event(type, p, vp->mapToGlobal(p), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(vp, &event);
  };
  // The cursor over a point of the plot: its distance and value in pane 2.
  const double x = range.x0 + 0.3 * (range.x1 - range.x0), y = range.y0 + 0.6 * (range.y1 - range.y0);
  mouse(QEvent::MouseMove, plot->PixelOf(x, y), Qt::NoButton, Qt::NoButton);
  // The presence of pane 2 is asserted before it is read, since operator[] would create an empty
  // text and hide that nothing was written.
  ASSERT_TRUE(bar.texts.count(2));
  std::vector<double> shown = NumbersIn(bar.texts[2]);
  ASSERT_EQ(shown.size(), 2u) << bar.texts[2];
  EXPECT_NEAR(shown[0], x, 2 * px) << bar.texts[2];
  EXPECT_NEAR(shown[1], y, 2 * py) << bar.texts[2];
  // A zoom band: while it is dragged, its corners in data units.
  plot->OnCmdMsg(32835, kv::doc::kCommandCode, nullptr, nullptr);
  ASSERT_TRUE(plot->PickMode());
  const QPoint from = at(0.25, 0.75), to = at(0.75, 0.25);
  std::string during;
  // As in the time plot's zoom test, the move and release wait in the event queue while the press
  // is delivered. Here the move goes the whole way, so the corners under test are those of the
  // finished band.
  QTimer::singleShot(0, [&] {
    mouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    during = bar.texts[2];
    mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
  });
  mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  QCoreApplication::processEvents();
  SetMainStatusBarFinder(previous);
  // The arrow between the corners is looked for in the raw text, because NumbersIn() removes it
  // and would accept two pairs without it.
  EXPECT_NE(during.find("<-->"), std::string::npos) << during;
  shown = NumbersIn(during);
  ASSERT_EQ(shown.size(), 4u) << during;
  EXPECT_NEAR(shown[0], range.x0 + 0.25 * (range.x1 - range.x0), 2 * px) << during;
  EXPECT_NEAR(shown[1], range.y0 + 0.75 * (range.y1 - range.y0), 2 * py) << during;
  EXPECT_NEAR(shown[2], range.x0 + 0.75 * (range.x1 - range.x0), 2 * px) << during;
  EXPECT_NEAR(shown[3], range.y0 + 0.25 * (range.y1 - range.y0), 2 * py) << during;
  // The band zoomed.
  EXPECT_NEAR(plot->GetDataRange().x0, range.x0 + 0.25 * (range.x1 - range.x0), 0.02 * (range.x1 - range.x0));
}

// Prints both kinds of plot with and without the legend and sorts the recorded lines by where they
// start, so that the pen samples in the legend can be told from the curves although both have the
// same colour.
TEST_F(PlotWindowTest, XYAndTimePlotsPrintTheirLegendBesideThePlot) {
  // The printed lines carry the colours of a set made for the printer, so the screen set used
  // elsewhere would not do. The 300 agrees with the dots per inch of PrintedPage.
  const kv::ui::PenBrushSet printer(false, 300);
  {
    SCOPED_TRACE("XY plot");
    FieldFrame* field = Open("coaxial_capacitor");
    ASSERT_NE(field, nullptr);
    FieldView* view = field->MainView();
    ResultsDocument& doc = *view->Results();
    const double unit = kv::post::LengthUnitFactor(doc.LengthUnit());
    const double a = kv::examples::CoaxialInnerRadius(), b = 0.99 * kv::examples::CoaxialOuterRadius();
    view->AddPartToContour(static_cast<float>(a / unit), 0, static_cast<float>(b / unit), 0, 0);
    XYPlotFrame* frame = OpenXYPlot(*view);
    ASSERT_NE(frame, nullptr);
    frame->resize(900, 500);
    frame->show();
    QCoreApplication::processEvents();
    XYPlotView* plot = frame->View();
    ASSERT_NE(frame->Legend(), nullptr);
    const plots::QuantityGroup& group = plot->Model()->CurrentGroup();
    // The legend gets the same share of the page as it has of the frame. A legend 180 pixels wide
    // in a frame of 900 takes 3000 * 180 / 900 = 600 dots, so it starts at 2400. Multiplying
    // before dividing keeps the whole-number result from falling to 0.
    const int legendLeft = 3000 - 3000 * frame->Legend()->width() / frame->width();
    // The two limits make sure that there is room on both sides of the border; with the border at
    // an edge of the page the checks that follow would prove little.
    ASSERT_GT(legendLeft, 1500);
    ASSERT_LT(legendLeft, 2900);
    // The legend's share of the page on the right: the group's name, each drawn quantity's
    // symbol and a sample of its pen; the plot's curves keep to the left of it.
    PrintedPage page(*plot);
    const kv::gfx::COLORREF pen0 = printer.curvePens[0].colour;
    const std::vector<std::string> texts = page.TextsRightOf(legendLeft);
    std::string name = doc.GetQuantityName(group.Leading()), symbol = doc.GetQuantitySymbol(plot->Model()->ShownQuantities().front().first);
    // Names and symbols are stored with markup that is not printed as such. Just the first letters
    // are compared below, so a text that was drawn in several pieces still matches.
    kv::common::StripLabelMarkup(name);
    kv::common::StripLabelMarkup(symbol);
    EXPECT_TRUE(Holds(texts, name.substr(0, 4))) << name;
    EXPECT_TRUE(Holds(texts, symbol.substr(0, 1))) << symbol;
    // Both start at values that fail their checks, so a curve or a sample that was not drawn at
    // all is reported as well as one in the wrong place.
    double plotRight = -1e9, sample = 1e9;
    for (const kv::gfx::Primitive* p : page.dc.OfKind(kv::gfx::Primitive::Kind::Line)) {
      if (p->state.pen.colour != pen0) continue;
      // A line is assigned by its left end: from legendLeft on it is a sample, before that it is
      // part of the plot and counts with its right end. A curve that ran over into the legend
      // would therefore raise plotRight beyond the border and fail.
      const double x = std::min(p->points.front().x, p->points.back().x);
      if (x >= legendLeft) sample = std::min(sample, x);
      else plotRight = std::max(plotRight, std::max(p->points.front().x, p->points.back().x));
    }
    EXPECT_LT(sample, 3000) << "a pen sample in the legend";
    EXPECT_GT(plotRight, 0.6 * legendLeft);
    EXPECT_LE(plotRight, legendLeft);
    // Without the legend the plot takes the page.
    frame->CloseLegend();
    QCoreApplication::processEvents();
    PrintedPage alone(*plot);
    // The curve must reach at least 100 dots into what was the legend's share, more than rounding
    // of the layout could explain.
    EXPECT_GT(alone.LinesOf(pen0).second, legendLeft + 100);
    EXPECT_TRUE(alone.TextsRightOf(legendLeft).empty() || !Holds(alone.TextsRightOf(legendLeft), name.substr(0, 4)));
  }
  {
    SCOPED_TRACE("time plot");
    FieldFrame* field = Open("slab_heating");
    ASSERT_NE(field, nullptr);
    ResultsDocument& doc = *field->Results();
    const double unit = kv::post::LengthUnitFactor(doc.LengthUnit());
    const float y = static_cast<float>(5e-3 / unit);
    TimePlotView* plot = OpenTimePlot(doc, 0, static_cast<float>(5e-3 / unit), y, 0);
    ASSERT_NE(plot, nullptr);
    OpenTimePlot(doc, 0, static_cast<float>(15e-3 / unit), y, 0);
    auto* frame = dynamic_cast<TimePlotFrame*>(plot->GetParentFrame());
    ASSERT_NE(frame, nullptr);
    frame->resize(900, 500);
    frame->show();
    QCoreApplication::processEvents();
    ASSERT_NE(frame->Legend(), nullptr);
    const int legendLeft = 3000 - 3000 * frame->Legend()->width() / frame->width();
    ASSERT_GT(legendLeft, 1500);
    PrintedPage page(*plot);
    // Both points' rows ("(x, y)") and both curves' samples in the legend, the curves left of it.
    const std::vector<std::string> texts = page.TextsRightOf(legendLeft);
    // Each point's row prints its coordinates in brackets, so two opening brackets among the texts
    // mean two rows. A count other than 2 also catches brackets coming from elsewhere.
    EXPECT_EQ(std::count_if(texts.begin(), texts.end(), [](const std::string& t) { return t.find('(') != std::string::npos; }), 2)
        << ::testing::PrintToString(texts);
    for (std::size_t k = 0; k < 2; ++k) {
      SCOPED_TRACE(k);
      // The second curve is examined like the first, so a legend that printed a sample for one of
      // them alone would fail.
      const kv::gfx::COLORREF pen = printer.curvePens[k].colour;
      double plotRight = -1e9, sample = 1e9;
      for (const kv::gfx::Primitive* p : page.dc.OfKind(kv::gfx::Primitive::Kind::Line)) {
        if (p->state.pen.colour != pen) continue;
        const double x = std::min(p->points.front().x, p->points.back().x);
        if (x >= legendLeft) sample = std::min(sample, x);
        else plotRight = std::max(plotRight, std::max(p->points.front().x, p->points.back().x));
      }
      EXPECT_LT(sample, 3000);
      EXPECT_GT(plotRight, 0.6 * legendLeft);
      EXPECT_LE(plotRight, legendLeft);
    }
    frame->CloseLegend();
    QCoreApplication::processEvents();
    PrintedPage alone(*plot);
    EXPECT_GT(alone.LinesOf(printer.curvePens[0].colour).second, legendLeft + 100);
  }
}

// Goes through the XY legend's menu: the state on opening, the picture it copies, black and white,
// and closing. The copied picture is not asked for until the test reads it, which is what the
// render count checks.
TEST_F(PlotWindowTest, XYLegendMenuCopiesItsPictureTogglesBlackAndWhiteAndCloses) {
  FieldFrame* field = Open("coaxial_capacitor");
  ASSERT_NE(field, nullptr);
  FieldView* view = field->MainView();
  ResultsDocument& doc = *view->Results();
  const double unit = kv::post::LengthUnitFactor(doc.LengthUnit());
  const double a = kv::examples::CoaxialInnerRadius(), b = 0.99 * kv::examples::CoaxialOuterRadius();
  view->AddPartToContour(static_cast<float>(a / unit), 0, static_cast<float>(b / unit), 0, 0);
  XYPlotFrame* frame = OpenXYPlot(*view);
  ASSERT_NE(frame, nullptr);
  frame->resize(900, 500);
  frame->show();
  QCoreApplication::processEvents();
  XYPlotView* plot = frame->View();
  ASSERT_NE(frame->Legend(), nullptr);
  namespace C = XYPlotCommands;
  // Like the helper for the time legend, but it fetches the legend from the frame on each call and
  // sends a press alone. It therefore must not be called after the legend has been closed, when
  // frame->Legend() is null.
  const auto choose = [&](kv::doc::CommandId choice) {
    std::map<kv::doc::CommandId, LegendMenuItem> items;
    kv::gui::PopupMenu::ScriptChoice([&](QMenu& menu) {
      for (QAction* act : menu.actions()) items[kv::gui::CommandOf(act)] = {act->isEnabled(), act->isChecked()};
      return items.count(choice) && items[choice].enabled ? choice : 0;
    });
    QWidget* target = frame->Legend()->viewport();
    const QPoint at(20, 6);
    QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    kv::gui::PopupMenu::ScriptChoice({});
    QCoreApplication::processEvents();
    return items;
  };
  auto items = choose(0);
  ASSERT_TRUE(items.count(C::kMonochrome) && items.count(C::kCopy) && items.count(C::kLegendClose));
  EXPECT_TRUE(items[C::kCopy].enabled);
  EXPECT_FALSE(items[C::kMonochrome].checked);
  // Copy: a picture drawn when asked for, 1.5 times the printed size of its texts, the drawn
  // quantity's pen sample in it.
  QApplication::clipboard()->clear();
  choose(C::kCopy);
  // The clipboard returns the very object that was put on it, so the cast can reach its render
  // count. A plain picture on the clipboard would make the cast fail.
  const auto* data = dynamic_cast<const kv::gui::PictureMimeData*>(QApplication::clipboard()->mimeData());
  ASSERT_NE(data, nullptr);
  // This has to come before data() is called, because asking for the PNG is what makes the picture
  // be drawn.
  EXPECT_EQ(data->RenderCount(QStringLiteral("image/png")), 0);
  QImage picture;
  ASSERT_TRUE(picture.loadFromData(data->data(QStringLiteral("image/png")), "PNG"));
  picture.save(QString::fromStdString(Output("xy-legend-picture.png").string()));
  EXPECT_EQ(picture.height(), 384);
  EXPECT_EQ(picture.width(), 576 * frame->Legend()->width() / frame->width());
  // At 96 dots per inch 1.5 times 8 points is f = 16 and 1.5 times 6 points is h = 12. The sample
  // is therefore looked for around the pixel (5 * 12 + 4, 4 * 16 + 16) = (64, 80), one pixel
  // either way.
  const int f = static_cast<int>(96 / 72.0 * 1.5 * 8), h = static_cast<int>(96 / 72.0 * 1.5 * 6);
  const kv::ui::PenBrushSet copied(false, 192);
  // The pen number that belongs to the shown quantity is taken modulo 15, so number 16 would be
  // looked up as pen 1.
  const QColor pen = ColourOf(copied.curvePens[static_cast<std::size_t>(plot->Model()->ShownQuantities().front().second % 15)].colour);
  EXPECT_TRUE(NearColour(picture, {5 * h + 4, 4 * f + f}, pen));
  // Ctrl+C in the legend does the same.
  QApplication::clipboard()->clear();
  QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
  QApplication::sendEvent(frame->Legend(), &copy);
  EXPECT_NE(dynamic_cast<const kv::gui::PictureMimeData*>(QApplication::clipboard()->mimeData()), nullptr);
  // Black and white goes to the plot, and shows checked.
  choose(C::kMonochrome);
  EXPECT_TRUE(plot->IsMonochrome());
  EXPECT_TRUE(choose(0)[C::kMonochrome].checked);
  // Close Legend takes the pane away; the plot stays.
  choose(C::kLegendClose);
  // Closing takes effect on the frame's side at once or with the next events; after this pass the
  // frame must have let go of the legend but not of its plot.
  QCoreApplication::processEvents();
  EXPECT_EQ(frame->Legend(), nullptr);
  EXPECT_EQ(frame->View(), plot);
  (void)doc;
}

// A closed side pane is deleted only when the event loop comes round; a pane shown again before
// that keeps its place when the old one goes.
TEST_F(PlotWindowTest, APaneShownAgainBeforeTheClosedOneIsDeletedStaysShown) {
  FieldFrame* field = Open("coaxial_capacitor");
  ASSERT_NE(field, nullptr);
  FieldView* view = field->MainView();
  ResultsDocument& doc = *view->Results();
  const double unit = kv::post::LengthUnitFactor(doc.LengthUnit());
  const double a = kv::examples::CoaxialInnerRadius(), b = 0.99 * kv::examples::CoaxialOuterRadius();
  view->AddPartToContour(static_cast<float>(a / unit), 0, static_cast<float>(b / unit), 0, 0);
  XYPlotFrame* frame = OpenXYPlot(*view);
  ASSERT_NE(frame, nullptr);
  frame->show();
  QCoreApplication::processEvents();
  ASSERT_NE(frame->Legend(), nullptr);
  // processEvents() by itself leaves objects given to deleteLater() pending, as Qt deletes those
  // when control returns to the event loop. Sending the DeferredDelete events by hand makes the
  // closed pane go at a moment the test chooses.
  const auto deleteClosed = [] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  };
  // No events are handled between the two calls, so the new legend already exists while the old
  // one still awaits deletion. That is the order in which the late deletion could clear the
  // frame's pointer to the new pane.
  frame->CloseLegend();
  frame->ShowLegend();
  const XYLegend* legend = frame->Legend();
  ASSERT_NE(legend, nullptr);
  deleteClosed();
  EXPECT_EQ(frame->Legend(), legend) << "XY plot legend";

  // The field window's values pane.
  ASSERT_NE(field->CreateSidePane(2), nullptr);
  deleteClosed();
  // The same sequence for pane 2 of the field window, which is the values pane: closed, created
  // again, and then the old one deleted. The pointer to the new pane must still be the one the
  // frame reports.
  field->CloseSidePane(2);
  const QWidget* values = field->CreateSidePane(2);
  ASSERT_NE(values, nullptr);
  deleteClosed();
  EXPECT_EQ(field->ValuesPane(), values) << "values pane";
  // The counterpart of the check above: a pane that is closed and not shown again has to be gone
  // from the frame, so the guard must not keep a stale pointer either.
  field->CloseSidePane(2);
  deleteClosed();
  EXPECT_EQ(field->ValuesPane(), nullptr);
}

// Puts the first plot into a state that differs from a fresh one in group, curves and colours, so
// that a new window which merely opened with the defaults would fail the comparisons.
TEST_F(PlotWindowTest, XYPlotNewWindowCopiesTheGroupShownCurvesAndBlackAndWhite) {
  FieldFrame* field = Open("coaxial_capacitor");
  ASSERT_NE(field, nullptr);
  FieldView* view = field->MainView();
  ResultsDocument& doc = *view->Results();
  const double unit = kv::post::LengthUnitFactor(doc.LengthUnit());
  const double a = kv::examples::CoaxialInnerRadius(), b = 0.99 * kv::examples::CoaxialOuterRadius();
  view->AddPartToContour(static_cast<float>(a / unit), 0, static_cast<float>(b / unit), 0, 0);
  XYPlotFrame* frame = OpenXYPlot(*view);
  ASSERT_NE(frame, nullptr);
  XYPlotView* plot = frame->View();
  ASSERT_NE(plot->Model(), nullptr);
  // The field's group with two of its quantities, drawn black and white.
  const plots::QuantityGroup& g = plot->Model()->Groups()[1];
  ASSERT_GE(g.row->size(), 2u);
  // One bit per quantity number, taken from the first two entries of the group's row. For
  // quantities 1 and 2 this is 2 | 4 = 6.
  const std::uint32_t mask = (1u << (*g.row)[0]) | (1u << (*g.row)[1]);
  plot->SetCurves(g.Leading(), mask);
  plot->ToggleMonochrome();
  ASSERT_TRUE(kv::doc::SendCommand(*frame, XYPlotCommands::kNewWindow));
  QCoreApplication::processEvents();
  XYPlotView* second = nullptr;
  // The loop keeps a plot other than the first one, found by comparing pointers; with two plots in
  // the document that is the new window's.
  for (kv::doc::View* v : doc.Views())
    if (auto* p = dynamic_cast<XYPlotView*>(v); p != nullptr && p != plot) second = p;
  ASSERT_NE(second, nullptr);
  auto* secondFrame = dynamic_cast<XYPlotFrame*>(second->GetParentFrame());
  ASSERT_NE(secondFrame, nullptr);
  EXPECT_NE(secondFrame, frame);
  EXPECT_EQ(second->Source(), view);
  EXPECT_EQ(second->Model()->CurrentGroupIndex(), 1);
  EXPECT_EQ(second->Model()->CurrentGroup().shownMask, mask);
  EXPECT_EQ(second->Model()->ShownCount(), 2);
  EXPECT_TRUE(second->IsMonochrome());
  EXPECT_EQ(second->Model()->Pieces().size(), plot->Model()->Pieces().size());
  ASSERT_NE(secondFrame->Legend(), nullptr);
  // Both legends list the groups of the same results, so their row counts agree although they are
  // separate widgets.
  EXPECT_EQ(secondFrame->Legend()->topLevelItemCount(), frame->Legend()->topLevelItemCount());
  // The field view's command still finds a plot of its frame.
  EXPECT_NE(OpenXYPlot(*view), nullptr);
}

// Works on the dialog's list, where a point is a row and a quantity of the current family a column
// of check boxes. A tick changes the point's mask, and the tests read the effect back from the
// plot's model.
TEST_F(PlotWindowTest, TimePointDialogChoosesTheFamilysCurvesPerPoint) {
  FieldFrame* field = Open("slab_heating");
  ASSERT_NE(field, nullptr);
  ResultsDocument& doc = *field->Results();
  const double unit = kv::post::LengthUnitFactor(doc.LengthUnit());
  const float y = static_cast<float>(5e-3 / unit);
  TimePlotView* plot = OpenTimePlot(doc, 0, static_cast<float>(5e-3 / unit), y, 0);
  ASSERT_NE(plot, nullptr);
  OpenTimePlot(doc, 0, static_cast<float>(15e-3 / unit), y, 0);
  auto* frame = dynamic_cast<TimePlotFrame*>(plot->GetParentFrame());
  frame->resize(720, 480);
  frame->show();
  plot->OnCmdMsg(TimePlotCommands::kPointDialog, kv::doc::kCommandCode, nullptr, nullptr);
  TimePointDialog* dialog = plot->PointDialog();
  ASSERT_NE(dialog, nullptr);
  dialog->resize(520, 480);
  QCoreApplication::processEvents();
  TimePointList* list = dialog->Points();
  // The family of quantity 0 has one column; each point's box is ticked.
  EXPECT_EQ(list->ColumnQuantity(0), 0);
  // Columns 3 and up belong to the family's quantities, so ColumnQuantity(c) goes with list column
  // 3 + c. An unused one gives -1 and is hidden.
  EXPECT_EQ(list->ColumnQuantity(1), -1);
  EXPECT_FALSE(list->isColumnHidden(3));
  EXPECT_TRUE(list->isColumnHidden(4));
  // The "New point" row comes first, so two points make three rows, and point i stands in row i +
  // 1.
  ASSERT_EQ(list->count(), 3);
  EXPECT_EQ(list->topLevelItem(1)->checkState(3), Qt::Checked);
  // The expected text goes through the same formatting function as the list, so the comparison
  // does not depend on how many digits it chooses.
  EXPECT_EQ(list->topLevelItem(1)->text(1), QString::fromStdString(kv::common::FormatNumberOfKind(static_cast<float>(5e-3 / unit), 3, true, false)));

  // The gradient's family: three columns headed by the components' symbols, none ticked.
  const int gradient = plot->Model()->Families().FamilyIndexOfQuantity(2);
  ASSERT_GT(gradient, 0);
  dialog->Families()->setCurrentIndex(gradient);
  QCoreApplication::processEvents();
  ASSERT_EQ(plot->Model()->CurrentFamily(), gradient);
  // Both points carry quantity 0 alone, which is not in the gradient's family, so switching leaves
  // the points but no curves.
  EXPECT_EQ(plot->Model()->CurveCount(), 0u);
  const TimeCurveFamily& f = *plot->Model()->Families().GetItem(static_cast<std::size_t>(gradient));
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(list->ColumnQuantity(c), f.curves[c]);
    EXPECT_FALSE(list->isColumnHidden(3 + c));
    EXPECT_FALSE(list->headerItem()->text(3 + c).isEmpty());
    EXPECT_EQ(list->topLevelItem(2)->checkState(3 + c), Qt::Unchecked);
  }
  // A click on the second point's box of the second component draws that one curve.
  QTreeWidgetItem* second = list->topLevelItem(2);
  const QRect cell = list->visualItemRect(second);
  // List column 4 is the second of the three quantity columns. Its position comes from the header,
  // because the columns before it are as wide as the dialog made them.
  const int left = list->header()->sectionViewportPosition(4);
  bool ticked = false;
  // Where the box sits within the cell depends on the style, so clicks are tried at 4, 8, 12, 16
  // and 20 pixels. The loop stops at the first that ticks it, since one more click would clear it
  // again.
  for (int dx = 4; dx <= 20 && !ticked; dx += 4) {
    Click(list->viewport(), QPoint(left + dx, cell.center().y()));
    QCoreApplication::processEvents();
    ticked = list->topLevelItem(2)->checkState(4) == Qt::Checked;
  }
  ASSERT_TRUE(ticked);
  EXPECT_EQ(plot->Model()->CurveCount(), 1u);
  // The single curve has to be that of the clicked cell: the second component, and point index 1,
  // which is list row 2. A mix-up of rows or columns would show in one of the two.
  EXPECT_EQ(plot->Model()->CurveQuantity(0), f.curves[1]);
  EXPECT_EQ(plot->Model()->CurvePoint(0), 1);
  EXPECT_TRUE(plot->Model()->Points()[1].quantityMask & (1u << f.curves[1]));
  dialog->grab().save(QString::fromStdString(Output("time-point-dialog.png").string()));
  // Choosing a point puts its place in the edits; there it cannot move. Moved elsewhere it
  // keeps its place in the list and its curves; outside the slab it stays and the line says why.
  list->setCurrentRow(1);
  EXPECT_EQ(dialog->XEdit()->text().toDouble(), double(static_cast<float>(5e-3 / unit)));
  // The edits hold the point's own place, so there is nowhere to move it and the button is off.
  // The next change of the text has to switch it on.
  EXPECT_FALSE(dialog->AddButton()->isEnabled());
  EXPECT_EQ(dialog->AddButton()->text(), QStringLiteral("Move"));
  const std::uint32_t mask = plot->Model()->Points()[0].quantityMask;
  dialog->XEdit()->setText(QString::number(8e-3 / unit));
  ASSERT_TRUE(dialog->AddButton()->isEnabled());
  dialog->AddButton()->click();
  QCoreApplication::processEvents();
  ASSERT_EQ(plot->Model()->Points().size(), 2u);
  // The moved point stays at index 0, keeps its mask, and the other point is untouched. Had the
  // point been removed and added again, it would have come last.
  EXPECT_EQ(plot->Model()->Points()[0].x, static_cast<float>(8e-3 / unit));
  EXPECT_EQ(plot->Model()->Points()[0].quantityMask, mask);
  EXPECT_EQ(plot->Model()->Points()[1].x, static_cast<float>(15e-3 / unit));
  list->setCurrentRow(1);
  dialog->XEdit()->setText(QStringLiteral("-50"));
  dialog->AddButton()->click();
  QCoreApplication::processEvents();
  EXPECT_FALSE(dialog->Refusal().isEmpty());
  EXPECT_EQ(dialog->XEdit()->text(), QStringLiteral("-50"));
  // The refused move leaves the point at 8e-3 metres, where the earlier move had put it, and not
  // at the place it was opened with.
  EXPECT_EQ(plot->Model()->Points()[0].x, static_cast<float>(8e-3 / unit));
}


// Opens a second circuit window of the same results and compares what both show. It is closed at
// the end, so the first window is the one left for TearDown to close.
TEST_F(PlotWindowTest, CircuitResultsNewWindowOpensAnotherWindowOfTheDocument) {
  FieldFrame* field = Open("rl_coil");
  ASSERT_NE(field, nullptr);
  ResultsDocument& doc = *field->Results();
  CircuitResultsFrame* frame = OpenCircuitResults(doc);
  ASSERT_NE(frame, nullptr);
  ASSERT_TRUE(kv::doc::SendCommand(*frame, CircuitCommands::kNewWindow));
  QCoreApplication::processEvents();
  std::vector<CircuitResultsFrame*> frames;
  // A circuit window consists of several views, so windows are counted by their schematic view,
  // and its parent frame then stands for the whole window.
  for (kv::doc::View* v : doc.Views())
    if (auto* s = dynamic_cast<CircuitSchematicView*>(v))
      if (auto* f = dynamic_cast<CircuitResultsFrame*>(s->GetParentFrame())) frames.push_back(f);
  ASSERT_EQ(frames.size(), 2u);
  CircuitResultsFrame* second = frames[0] == frame ? frames[1] : frames[0];
  ASSERT_NE(second, frame);
  // The same results: tree rows, table rows and columns, and the layout kept.
  EXPECT_EQ(second->Tree()->topLevelItemCount(), frame->Tree()->topLevelItemCount());
  EXPECT_EQ(second->TimeTable()->GetRowCount(), frame->TimeTable()->GetRowCount());
  EXPECT_EQ(second->TimeTable()->GetColumnCount(), frame->TimeTable()->GetColumnCount());
  EXPECT_EQ(second->Layout().GetArrangement(), frame->Layout().GetArrangement());
  second->close();
  QCoreApplication::processEvents();
}

// Covers the two ways out of the table: copying a cell with its headings and saving the whole
// table. The file name is shared between circuit tables through SharedFileName(), which is cleared
// at the start and at the end so that other tests do not inherit it.
TEST_F(PlotWindowTest, TheCircuitTimeTableCopiesWhatNamesItsCellsAndSavesToOneSharedName) {
  FieldFrame* field = Open("rl_coil");
  ASSERT_NE(field, nullptr);
  ResultsDocument& doc = *field->Results();
  CircuitResultsFrame* frame = OpenCircuitResults(doc);
  ASSERT_NE(frame, nullptr);
  frame->resize(900, 700);
  frame->show();
  QCoreApplication::processEvents();
  CircuitTimeTableGrid* grid = frame->TimeTable();
  ASSERT_NE(grid, nullptr);
  // Rows 0 and 1 are headings, so row 3 is the second layer; a table of four rows is the least
  // that contains it.
  ASSERT_GE(grid->GetRowCount(), 4);
  // One value cell copied: the corner and its column's headers, its time and the value.
  grid->SetSelectedRange({3, 1, 3, 1});
  QApplication::clipboard()->clear();
  QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
  QApplication::sendEvent(grid, &copy);
  const QString text = QApplication::clipboard()->text();
  const QStringList lines = text.split(QStringLiteral("\r\n"));
  // Three lines mean that there is no line break after the last one, as split() would return an
  // empty fourth part for it.
  ASSERT_EQ(lines.size(), 3) << text.toStdString();
  EXPECT_EQ(lines[0], grid->GetItemText(0, 0) + '\t' + grid->GetItemText(0, 1));
  // The second heading row has nothing above the time column, so the line begins with the TAB.
  EXPECT_EQ(lines[1], '\t' + grid->GetItemText(1, 1));
  EXPECT_EQ(lines[2], grid->GetItemText(3, 0) + '\t' + grid->GetItemText(3, 1));
  // The context menu's Save asks for the name once; a cancelled dialog saves nothing.
  CircuitTimeTableGrid::SharedFileName().clear();
  const fs::path file = Output("circuit-table.txt");
  fs::remove(file);
  // Answers for the next two file dialogs in order: the first is cancelled, the second returns the
  // file. A third dialog would find no answer prepared, so the later save without asking matters.
  host_.ScriptFileDialogs({std::nullopt, file});
  const auto save = [&](CircuitTimeTableGrid* g, kv::doc::CommandId id) {
    std::map<kv::doc::CommandId, LegendMenuItem> items;
    kv::gui::PopupMenu::ScriptChoice([&](QMenu& menu) {
      for (QAction* a : menu.actions()) items[kv::gui::CommandOf(a)] = {a->isEnabled(), a->isChecked()};
      return id;
    });
    // The signal is emitted directly instead of clicking, with the cell's row and column as its
    // arguments. The callback returns the command unconditionally here, so the enabled state is
    // checked from the returned map.
    g->rightClick(3, 1, g->mapToGlobal(QPoint(10, 10)));
    kv::gui::PopupMenu::ScriptChoice({});
    return items;
  };
  auto items = save(grid, 57603);
  EXPECT_TRUE(items[57603].enabled && items[57604].enabled && items[57634].enabled);
  ASSERT_TRUE(items.count(CircuitCommands::kViewLast) && items.count(CircuitCommands::kTreePane));
  EXPECT_TRUE(items[CircuitCommands::kViewLast].enabled);
  EXPECT_FALSE(fs::exists(file));
  // The cancelled dialog left no name behind, so this second save asks again and takes the second
  // prepared answer.
  save(grid, 57603);
  ASSERT_TRUE(fs::exists(file));
  // Every cell, a line per row, TAB between cells.
  std::ifstream in(file, std::ios::binary);
  // The file is read in binary, so the carriage return of a line end is still there after
  // getline() and is taken off by hand.
  std::vector<std::string> savedLines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    savedLines.push_back(line);
  }
  ASSERT_EQ(savedLines.size(), static_cast<std::size_t>(grid->GetRowCount()));
  // The two heading rows and the last layer are compared cell by cell; together with the line
  // count this shows that the file starts and ends where the table does.
  for (int r : {0, 1, grid->GetRowCount() - 1}) {
    QStringList cells;
    for (int c = 0; c < grid->GetColumnCount(); ++c) cells << grid->GetItemText(r, c);
    EXPECT_EQ(savedLines[static_cast<std::size_t>(r)], cells.join('\t').toStdString()) << "row " << r;
  }
  // Another circuit table of the run saves to the same name without asking.
  const std::size_t asked = host_.FileDialogs().size();
  fs::remove(file);
  ASSERT_TRUE(kv::doc::SendCommand(*frame, CircuitCommands::kNewWindow));
  QCoreApplication::processEvents();
  CircuitResultsFrame* second = nullptr;
  for (kv::doc::Frame* f : doc.Frames())
    if (auto* c = dynamic_cast<CircuitResultsFrame*>(f); c != nullptr && c != frame) second = c;
  ASSERT_NE(second, nullptr);
  save(second->TimeTable(), 57603);
  EXPECT_EQ(host_.FileDialogs().size(), asked);
  EXPECT_TRUE(fs::exists(file));
  CircuitTimeTableGrid::SharedFileName().clear();
}

// Drives one of the circuit plots through its own context menu. Some commands concern the plot and
// some the frame around it, and the menu opened at the plot has to reach both.
TEST_F(PlotWindowTest, TheCircuitPlotsMenuTogglesBlackAndWhiteTheTreeAndItsOwnPane) {
  FieldFrame* field = Open("rl_coil");
  ASSERT_NE(field, nullptr);
  CircuitResultsFrame* frame = OpenCircuitResults(*field->Results());
  ASSERT_NE(frame, nullptr);
  frame->resize(900, 700);
  frame->show();
  QCoreApplication::processEvents();
  CircuitTimePlotView* plot = frame->CurrentPlot();
  ASSERT_TRUE(plot->isVisible());
  // Axis titles: name and symbol, then the unit in brackets.
  const kv::ui::PlotAxes& axes = plot->GetPlotAxes();
  EXPECT_EQ(axes.axes[0].title + axes.axes[0].unit, "Time t (s)");
  EXPECT_EQ(axes.axes[1].title + axes.axes[1].unit, "Current I (A)");
  EXPECT_EQ(frame->VoltagePlot()->GetPlotAxes().axes[1].title + frame->VoltagePlot()->GetPlotAxes().axes[1].unit, "Voltage U (V)");
  const QPoint inside(plot->viewport()->width() / 2, plot->viewport()->height() / 2);
  auto items = RightClickMenu(plot->viewport(), inside, 0);
  for (kv::doc::CommandId id : {kv::doc::CommandId{35535}, CircuitCommands::kTreePane, kv::doc::CommandId{35610},
                                kv::doc::CommandId{57634}, kv::doc::CommandId{32711}, kv::doc::CommandId{32837}}) {
    ASSERT_TRUE(items.count(id)) << id;
    // The numbered commands show their effect further down: 35535 switches black and white, 35610
    // hides the plot's own pane and 32837 fits the curves.
    EXPECT_TRUE(items[id].enabled) << id;
  }
  EXPECT_TRUE(items[CircuitCommands::kTreePane].checked);
  EXPECT_FALSE(items[35535].checked);
  // A zoom step, then Fit: the whole curves again and nothing to zoom back to.
  const kv::ui::DataRange fitted = plot->GetDataRange();
  // The zoom step is sent straight to the plot and adds one entry to the history. Fitting must
  // both restore the range and empty the history, so that the zoom back, command 32836, is
  // disabled again.
  plot->OnZoomCommand(32839);
  EXPECT_EQ(plot->HistoryCount(), 1);
  EXPECT_NE(plot->GetDataRange(), fitted);
  RightClickMenu(plot->viewport(), inside, 32837);
  EXPECT_EQ(plot->GetDataRange(), fitted);
  EXPECT_EQ(plot->HistoryCount(), 0);
  EXPECT_FALSE(RightClickMenu(plot->viewport(), inside, 0)[32836].enabled);
  // Black and white: the plot's curves in the monochrome pens.
  RightClickMenu(plot->viewport(), inside, 35535);
  EXPECT_TRUE(plot->IsMonochrome());
  EXPECT_TRUE(RightClickMenu(plot->viewport(), inside, 0)[35535].checked);
  // The tree pane goes and comes back.
  RightClickMenu(plot->viewport(), inside, CircuitCommands::kTreePane);
  // The menu was opened at the plot, so the tree hiding shows that the command travelled on to the
  // frame. isHidden() is used because it tells about the pane itself and not about its parents.
  EXPECT_TRUE(frame->Tree()->isHidden());
  RightClickMenu(plot->viewport(), inside, CircuitCommands::kTreePane);
  EXPECT_FALSE(frame->Tree()->isHidden());
  // The plot hides its own pane; the voltage plot stays.
  RightClickMenu(plot->viewport(), inside, 35610);
  EXPECT_FALSE(frame->CurrentPlot()->isVisible());
  EXPECT_TRUE(frame->VoltagePlot()->isVisible());
  // The plot that hid itself cannot offer a menu any more, so it is brought back by the frame's
  // view command; view 1 is the current plot.
  frame->OnCmdMsg(CircuitCommands::kViewFirst + 1, kv::doc::kCommandCode, nullptr, nullptr);
  QCoreApplication::processEvents();
  EXPECT_TRUE(frame->CurrentPlot()->isVisible());
}

// Like Click(), with keys held during both press and release, so that selections can be extended
// with Ctrl.
void ClickWith(QWidget* target, QPoint p, Qt::KeyboardModifiers keys) {
  QMouseEvent press(QEvent::MouseButtonPress, p, target->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton, keys);
  QApplication::sendEvent(target, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, p, target->mapToGlobal(p), Qt::LeftButton, Qt::NoButton, keys);
  QApplication::sendEvent(target, &release);
}

// The item data of a row's children in order.
std::vector<int> ChildData(const CircuitTree& tree, QTreeWidgetItem* row) {
  // Item data is an unsigned number as wide as a pointer. Going through intptr_t keeps the sign,
  // so a stored -2 comes back as -2 and can be compared with the row kinds.
  std::vector<int> out;
  for (int c = 0; c < row->childCount(); ++c) out.push_back(static_cast<int>(static_cast<std::intptr_t>(tree.GetItemData(row->child(c)))));
  return out;
}

// Finds a value row by its kind, not by its place, because passive elements have one more row in
// front. Null when the element has no such row, so callers assert on it.
QTreeWidgetItem* ChildWithData(const CircuitTree& tree, QTreeWidgetItem* row, int data) {
  for (int c = 0; c < row->childCount(); ++c)
    if (static_cast<int>(static_cast<std::intptr_t>(tree.GetItemData(row->child(c)))) == data) return row->child(c);
  return nullptr;
}

// Pixels of a colour in a rectangle of an image.
int PixelsOf(const QImage& image, QRect r, QColor colour) {
  int n = 0;
  // Clipped to the image first, so a row that is partly scrolled out is counted as far as it is
  // visible. QRect's right() and bottom() are the last pixels inside, hence the <= in the loops.
  r = r.intersected(image.rect());
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) n += image.pixelColor(x, y) == colour;
  return n;
}

// Checks the order and the rows of the tree, then copies a row and works the row menu. The menu
// steps rely on the selection prepared before them.
TEST_F(PlotWindowTest, TheCircuitTreeListsElementsByLabelCopiesRowsAsColumnsAndFoldsBranches) {
  FieldFrame* field = Open("rl_coil");
  ASSERT_NE(field, nullptr);
  CircuitResultsFrame* frame = OpenCircuitResults(*field->Results());
  ASSERT_NE(frame, nullptr);
  frame->resize(900, 700);
  frame->show();
  QCoreApplication::processEvents();
  CircuitTree* tree = frame->Tree();
  const CircuitResults& circuit = *field->Results()->Circuit();
  ASSERT_GE(tree->topLevelItemCount(), 2);
  for (int i = 1; i < tree->topLevelItemCount(); ++i)
    EXPECT_LE(QString::compare(tree->topLevelItem(i - 1)->text(0), tree->topLevelItem(i)->text(0), Qt::CaseInsensitive), 0);
  // Passive elements have their parameter row first; every element its current and voltage.
  bool passive = false;
  for (int i = 0; i < tree->topLevelItemCount(); ++i) {
    QTreeWidgetItem* root = tree->topLevelItem(i);
    // Types up to 3 are the passive elements. The rows below an element carry negative data: -1
    // for the parameter, -2 for the current and -3 for the voltage, while the element's own row
    // carries its index.
    const int type = circuit.Element(static_cast<std::size_t>(tree->GetItemData(root))).type;
    passive = passive || type <= 3;
    EXPECT_TRUE(tree->GetItemState(root, kv::gui::TVIS_BOLD));
    EXPECT_EQ(ChildData(*tree, root), (type <= 3 ? std::vector<int>{-1, -2, -3} : std::vector<int>{-2, -3})) << type;
  }
  // Without a passive element in the circuit the parameter row would not have been tested at all,
  // and the loop would still have passed.
  EXPECT_TRUE(passive);
  // A current row copied: its columns TAB-separated, and with the list separator as "Csv".
  QTreeWidgetItem* root = tree->topLevelItem(0);
  QTreeWidgetItem* row = ChildWithData(*tree, root, -2);
  ASSERT_NE(row, nullptr);
  tree->ClearSelectedStates();
  tree->SetItemState(row, kv::gui::TVIS_SELECTED, kv::gui::TVIS_SELECTED);
  // The copied text has no markup, so it is stripped from the row's text before the expected
  // columns are made from it.
  std::string text = row->text(0).toStdString();
  kv::common::StripLabelMarkup(text);
  // Ctrl+X copies just as Ctrl+C does, because the rows of results cannot be cut; the row is
  // therefore still there for the second turn.
  for (const int key : {int(Qt::Key_C), int(Qt::Key_X)}) {
    QApplication::clipboard()->clear();
    QKeyEvent copy(QEvent::KeyPress, key, Qt::ControlModifier);
    QApplication::sendEvent(tree, &copy);
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    // The clipboard data may end in a zero character, which is removed before the comparison with
    // the expected string.
    EXPECT_EQ(QString::fromUtf8(data->data(QStringLiteral("text/plain"))).remove(QChar(0)).toStdString(),
              tables::CircuitTreeRowText(text, 1)) << key;
    EXPECT_EQ(QString::fromUtf8(data->data(kv::ui::CTreeViewFormatted::CsvMime())).remove(QChar(0)).toStdString(),
              tables::CircuitTreeRowText(text, 2, kv::ui::ListSeparator()));
  }
  EXPECT_NE(tables::CircuitTreeRowText(text, 1).find('\t'), std::string::npos) << text;
  // The row menu collapses the branch (its rows take the row's chosen state) and expands it;
  // it also copies the chosen rows.
  tree->SetItemState(root, kv::gui::TVIS_SELECTED, kv::gui::TVIS_SELECTED);
  // The root is selected and its current row is not, so that the row's state after collapsing can
  // have come from nowhere but the root.
  tree->SetItemState(row, 0, kv::gui::TVIS_SELECTED);
  const QPoint at = tree->visualItemRect(root).center();
  // Command 32912 collapses the branch and 32913 expands it again. The recorded items are those of
  // the menu that collapsed it.
  auto items = RightClickMenu(tree->viewport(), at, 32912);
  EXPECT_TRUE(items[32912].enabled && items[32913].enabled && items[57634].enabled && items[CircuitCommands::kTreePaneClose].enabled);
  EXPECT_EQ(tree->MenuRow(), root);
  EXPECT_FALSE(root->isExpanded());
  EXPECT_TRUE(tree->GetItemState(row, kv::gui::TVIS_SELECTED));
  RightClickMenu(tree->viewport(), at, 32913);
  EXPECT_TRUE(root->isExpanded());
  // Outside every row there is no menu and the remembered row stays.
  bool shown = false;
  kv::gui::PopupMenu::ScriptChoice([&](QMenu&) {
    shown = true;
    return kv::doc::CommandId{0};
  });
  // The menu is asked for directly at the lower right corner, where no row lies. The callback sets
  // the flag if a menu opens in spite of that, and the row remembered from the last menu must not
  // change.
  frame->ShowTreeMenu({tree->viewport()->width() - 2, tree->viewport()->height() - 2});
  kv::gui::PopupMenu::ScriptChoice({});
  EXPECT_FALSE(shown);
  EXPECT_EQ(tree->MenuRow(), root);
  // The menu's Close hides the pane.
  RightClickMenu(tree->viewport(), at, CircuitCommands::kTreePaneClose);
  EXPECT_TRUE(tree->isHidden());
}

// Follows a choice of rows from the tree to the plots, the colours, the schematic and the time.
// The circuit's results hold a selected mark per element, and both plots draw the marked elements,
// so the marks and the curve keys are checked side by side.
TEST_F(PlotWindowTest, CircuitTreeRowsChooseThePlottedElementsAndShowTheirCurveColours) {
  FieldFrame* field = Open("rl_coil");
  ASSERT_NE(field, nullptr);
  CircuitResultsFrame* frame = OpenCircuitResults(*field->Results());
  ASSERT_NE(frame, nullptr);
  frame->resize(900, 700);
  frame->show();
  QCoreApplication::processEvents();
  CircuitTree* tree = frame->Tree();
  CircuitResults& circuit = *field->Results()->Circuit();
  ASSERT_GE(tree->topLevelItemCount(), 3);
  // Rows of a collapsed branch have no rectangle to click on, so the branches are opened first.
  for (int i = 0; i < tree->topLevelItemCount(); ++i) tree->topLevelItem(i)->setExpanded(true);
  const auto element = [&](int r) { return static_cast<int>(tree->GetItemData(tree->topLevelItem(r))); };
  // A curve's key is the element and the quantity, where 1 is the current. The current plot holds
  // one curve per element, so the first halves of its keys list the plotted elements.
  const auto plotted = [&] {
    std::vector<int> out;
    for (const auto& key : frame->CurrentPlot()->CurveKeys()) out.push_back(key.first);
    return out;
  };
  // Opened, the first row is chosen: its element is plotted.
  EXPECT_TRUE(tree->GetItemState(tree->topLevelItem(0), kv::gui::TVIS_SELECTED));
  EXPECT_EQ(circuit.Result(static_cast<std::size_t>(element(0))).selected, 1);
  EXPECT_EQ(plotted(), std::vector<int>{element(0)});
  // Choosing only another element's current row: that element alone counts as chosen.
  QTreeWidgetItem* current = ChildWithData(*tree, tree->topLevelItem(1), -2);
  ASSERT_NE(current, nullptr);
  Click(tree->viewport(), tree->visualItemRect(current).center());
  QCoreApplication::processEvents();
  EXPECT_TRUE(tree->GetItemState(current, kv::gui::TVIS_SELECTED));
  EXPECT_FALSE(tree->GetItemState(tree->topLevelItem(0), kv::gui::TVIS_SELECTED));
  // An element counts as chosen when one of its value rows is, even though its own row is not
  // selected.
  EXPECT_EQ(tree->GetSelectionState(element(1)), 1);
  EXPECT_EQ(circuit.Result(static_cast<std::size_t>(element(0))).selected, 0);
  EXPECT_EQ(circuit.Result(static_cast<std::size_t>(element(1))).selected, 1);
  EXPECT_EQ(plotted(), std::vector<int>{element(1)});
  EXPECT_EQ(frame->VoltagePlot()->CurveKeys().size(), 1u);
  // Ctrl adds the first element's row.
  ClickWith(tree->viewport(), tree->visualItemRect(tree->topLevelItem(0)).center(), Qt::ControlModifier);
  QCoreApplication::processEvents();
  EXPECT_TRUE(tree->GetItemState(current, kv::gui::TVIS_SELECTED));
  std::vector<int> both{element(0), element(1)};
  // The curve keys come in the order of the element numbers and not in that of the clicks or of
  // the tree, which is sorted by label. The expected list is sorted to match.
  std::sort(both.begin(), both.end());
  EXPECT_EQ(plotted(), both);
  // Rows not chosen are drawn in the colour of their element's current curve; an element
  // without a curve keeps the window text colour.
  const kv::ui::PenBrushSet& pens = kv::ui::PenBrushSet::ScreenColour();
  const QColor windowText = ColourOf(kv::gfx::GetSysColor(kv::gfx::COLOR_WINDOWTEXT));
  QTreeWidgetItem* voltage = ChildWithData(*tree, tree->topLevelItem(1), -3);
  ASSERT_NE(voltage, nullptr);
  // The key asks for the element's current curve, quantity 1, and its colour is compared with the
  // text of the voltage row. An element's rows thus share one colour, and at() throws if the curve
  // is missing.
  const int colour = circuit.TimeCurves().at({element(1), 1}).colour;
  const QColor curveColour = ColourOf(pens.curvePens[static_cast<std::size_t>(colour)].colour);
  EXPECT_EQ(ColourOf(tree->RowTextColour(voltage)), curveColour);
  EXPECT_EQ(ColourOf(tree->RowTextColour(tree->topLevelItem(2))), windowText);
  // Scrolled into view before the picture is taken, because a row outside the viewport leaves no
  // pixels to count.
  tree->scrollToItem(voltage);
  tree->viewport()->repaint();
  const QImage image = tree->viewport()->grab().toImage();
  image.save(QString::fromStdString(Output("circuit-tree-colours.png").string()));
  // A few pixels are enough, since letters are thin and partly blended. The absence of the window
  // text colour in the same row is the stronger half of the check.
  EXPECT_GT(PixelsOf(image, tree->visualItemRect(voltage), curveColour), 5);
  EXPECT_EQ(PixelsOf(image, tree->visualItemRect(voltage), windowText), 0);
  // In the plot the element's curve has that colour.
  CircuitTimePlotView* plot = frame->CurrentPlot();
  plot->Invalidate();
  plot->RenderNow();
  const QImage picture = plot->BaseImage();
  const auto& points = circuit.TimeCurves().at({element(1), 1}).points;
  int hits = 0, n = 0;
  for (std::size_t i = 1; i < points.size(); ++i, ++n)
    hits += NearColour(picture, plot->PixelOf((points[i - 1].first + points[i].first) / 2.0, (points[i - 1].second + points[i].second) / 2.0), curveColour);
  // Eight tenths are asked for here, not nine, as the plot holds the other element's curve too and
  // it may cover part of this one.
  EXPECT_GE(hits, n * 8 / 10);
  // A click on the schematic's element chooses it in the tree: the element's row, not its
  // value rows.
  frame->SelectElement(element(2), true);
  EXPECT_TRUE(tree->GetItemState(tree->topLevelItem(2), kv::gui::TVIS_SELECTED));
  // The current row was chosen before, and choosing by element replaces it with the row of its
  // element. The element stays chosen, so three curves are plotted.
  EXPECT_FALSE(tree->GetItemState(current, kv::gui::TVIS_SELECTED));
  EXPECT_TRUE(tree->GetItemState(tree->topLevelItem(1), kv::gui::TVIS_SELECTED));
  EXPECT_EQ(frame->CurrentPlot()->CurveKeys().size(), 3u);
  // Another time: the value rows show the values of that layer.
  ResultsDocument& doc = *field->Results();
  const std::vector<float> times = doc.GetLayerTimes();
  ASSERT_GE(times.size(), 2u);
  // Noted while the last layer is shown, so that going to the first layer must change it and
  // returning to the last must bring it back.
  const QString before = ChildWithData(*tree, tree->topLevelItem(1), -2)->text(0);
  doc.OnTimeInput(times.front());
  QCoreApplication::processEvents();
  QTreeWidgetItem* now = ChildWithData(*tree, tree->topLevelItem(1), -2);
  // The row is looked up again, since the tree may have made new rows for the new time and the old
  // pointer might not be valid.
  ASSERT_NE(now, nullptr);
  EXPECT_NE(now->text(0), before);
  EXPECT_EQ(now->text(0).toStdString(), circuit.StringSet(static_cast<std::size_t>(element(1)), 1).front().text);
  // The frame's time box follows, and a time chosen in it is the document's.
  frame->OnIdleUpdateCmdUI();
  // The box is filled and set by the idle update, which does not come by itself in the test and is
  // therefore called before the box is read.
  QComboBox* box = frame->ToolBar()->TimeBox();
  ASSERT_EQ(box->count(), static_cast<int>(times.size()));
  EXPECT_EQ(box->currentIndex(), 0);
  box->setCurrentIndex(box->count() - 1);
  // setCurrentIndex() does not emit activated(), which Qt keeps for a choice by the user, so the
  // signal is sent by hand after the index is set.
  emit box->activated(box->count() - 1);
  QCoreApplication::processEvents();
  EXPECT_FLOAT_EQ(static_cast<float>(doc.CurrentLayerTime()), times.back());
  now = ChildWithData(*tree, tree->topLevelItem(1), -2);
  ASSERT_NE(now, nullptr);
  EXPECT_EQ(now->text(0), before);
  // Its buttons show and toggle the views.
  QAction* tableButton = nullptr;
  for (QAction* action : frame->ToolBar()->Buttons())
    if (action->text() == QStringLiteral("Table")) tableButton = action;
  ASSERT_NE(tableButton, nullptr);
  EXPECT_TRUE(tableButton->isChecked());
  tableButton->trigger();
  QCoreApplication::processEvents();
  // Triggering the button hides the view; its pressed state follows with the next idle update.
  frame->OnIdleUpdateCmdUI();
  EXPECT_FALSE(frame->TimeTable()->isVisible());
  EXPECT_FALSE(tableButton->isChecked());
  QCoreApplication::processEvents();
  frame->grab().save(QString::fromStdString(Output("circuit-frame-tool-bar.png").string()));
}

// The wide test of the circuit window: what it shows on opening, how the curves and the schematic
// are drawn, and how a click in the schematic changes the choice in the tree and in the plots.
TEST_F(PlotWindowTest, CircuitResultsOfTheRlCoilShowSchematicTreePlotAndTable) {
  FieldFrame* field = Open("rl_coil");
  ASSERT_NE(field, nullptr);
  ResultsDocument& doc = *field->Results();
  ASSERT_NE(doc.Circuit(), nullptr);
  CircuitResultsFrame* frame = OpenCircuitResults(doc);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(OpenCircuitResults(doc), frame);
  frame->resize(900, 700);
  frame->show();
  QCoreApplication::processEvents();
  CircuitResults& circuit = *doc.Circuit();
  // F1 gives the window's topic, and a highlighted menu item's command while a menu is open.
  kv::post::gui::testing::CheckMenuItemHelp([&] { return frame->CommandHelpId(0); });
  // The tree: one row per element that is not a wire, with its current and voltage lines.
  int devices = 0;
  // Type 0 is a wire. Wires have no results of their own, so the tree's rows and the table's
  // columns count the remaining elements.
  for (std::size_t i = 0; i < circuit.Count(); ++i) devices += circuit.Element(i).type != 0;
  ASSERT_EQ(frame->Tree()->topLevelItemCount(), devices);
  EXPECT_GE(frame->Tree()->topLevelItem(0)->childCount(), 1);
  // The table: two header rows and one row per layer; a time column and two per device.
  const std::size_t layers = doc.GetLayerTimes().size();
  EXPECT_EQ(frame->TimeTable()->GetRowCount(), static_cast<int>(layers + 2));
  // With three devices this is 2 * 3 + 1 = 7 columns. The two heading rows in front of the layers
  // explain the + 2 in the row count.
  EXPECT_EQ(frame->TimeTable()->GetColumnCount(), 2 * devices + 1);
  EXPECT_EQ(frame->TimeTable()->GetItemText(1, 1).toStdString(), "Current I (A)");

  // The tree's first row is chosen at opening: its device's current and voltage are plotted.
  const int element = static_cast<int>(frame->Tree()->GetItemData(frame->Tree()->topLevelItem(0)));
  EXPECT_EQ(circuit.Result(static_cast<std::size_t>(element)).selected, 1);
  // The current plot and the voltage plot each draw the device's curve in the first pen.
  const auto& curves = circuit.RebuildTimeCurves();
  // Each plot is a separate view of one quantity. With a single element chosen, both start at pen
  // 0, so the same colour is looked for in both pictures.
  for (CircuitTimePlotView* plot : {frame->CurrentPlot(), frame->VoltagePlot()}) {
    ASSERT_EQ(plot->CurveKeys().size(), 1u);
    EXPECT_EQ(plot->CurveKeys()[0].second, plot->Quantity());
    plot->Invalidate();
    plot->RenderNow();
    const QImage image = plot->BaseImage();
    image.save(QString::fromStdString(Output(plot->Quantity() == 1 ? "circuit-current-plot.png" : "circuit-voltage-plot.png").string()));
    const QColor pen = ColourOf(kv::ui::PenBrushSet::ScreenColour().curvePens[0].colour);
    // The points come as pairs of time and value. at() would throw for a key the circuit does not
    // have, so the plots and the circuit must agree on the keys.
    const auto& points = curves.at(plot->CurveKeys()[0]).points;
    int hits = 0, n = 0;
    for (std::size_t i = 1; i < points.size(); ++i, ++n)
      hits += NearColour(image, plot->PixelOf((points[i - 1].first + points[i].first) / 2.0, (points[i - 1].second + points[i].second) / 2.0), pen);
    EXPECT_GE(hits, n * 9 / 10) << "quantity " << plot->Quantity();
  }
  // The schematic draws the chosen element in the selection colour; a click on another
  // device chooses it too.
  CircuitSchematicView* schematic = frame->Schematic();
  ASSERT_NE(schematic, nullptr);
  schematic->RenderNow();
  QImage picture = schematic->BaseImage();
  picture.save(QString::fromStdString(Output("circuit-schematic.png").string()));
  // The editor's zoom: a window dragged around a device, and back.
  kv::post::gui::testing::CheckZoomWindowAndBack(*schematic, Output("circuit-schematic.png").parent_path());
  int red = 0;
  // Counts pure red, the selection colour. The picture was taken before the zoom check, so it
  // still shows the schematic as it was opened.
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) red += picture.pixelColor(x, y) == QColor(255, 0, 0);
  EXPECT_GT(red, 10);
  int other = -1;
  QPoint where;
  const CCircuitDoc& doc2 = *schematic->Circuit();
  // Looks for a device whose centre can be hit and which is not the one chosen already. The hit is
  // taken from ElementAt() and not from the loop's element, because something else may lie on top
  // at that place.
  for (const auto& e : doc2.Elements())
    if (e != nullptr && e->IsDevice()) {
      const CircRectF b = e->GetBounds();
      const QPoint p = schematic->PixelOf((b.left + b.right) / 2, (b.top + b.bottom) / 2);
      const int hit = schematic->ElementAt(p);
      if (hit >= 0 && hit != element) {
        other = hit, where = p;
        break;
      }
    }
  ASSERT_GE(other, 0);
  // Over an element the tool tip gives its results, one per line: the same lines as the tree.
  const QString tip = schematic->TipAt(where);
  ASSERT_FALSE(tip.isEmpty());
  const std::vector<TreeString> current = circuit.StringSet(static_cast<std::size_t>(other), 1);
  ASSERT_FALSE(current.empty());
  // The tool tip is plain text, so the markup is stripped from the line the tree would show before
  // it is looked for among the tip's lines.
  std::string currentLine = current.front().text;
  kv::common::StripLabelMarkup(currentLine);
  EXPECT_TRUE(tip.split(QLatin1Char('\n')).contains(QString::fromStdString(currentLine))) << tip.toStdString();
  EXPECT_GE(tip.count(QLatin1Char('\n')), 1);
  EXPECT_TRUE(schematic->TipAt(QPoint(1, 1)).isEmpty());
  // The event that Qt sends when the mouse rests on a widget is made by hand, and the text then
  // shown must be the one TipAt() gives for that place.
  QHelpEvent help(QEvent::ToolTip, where, schematic->viewport()->mapToGlobal(where));
  QApplication::sendEvent(schematic->viewport(), &help);
  EXPECT_EQ(QToolTip::text(), tip);
  // With Ctrl the element is added to the one chosen at opening, so both plots go from one curve
  // to two.
  ClickWith(schematic->viewport(), where, Qt::ControlModifier);
  QCoreApplication::processEvents();
  EXPECT_EQ(circuit.Result(static_cast<std::size_t>(other)).selected, 1);
  EXPECT_EQ(frame->CurrentPlot()->CurveKeys().size(), 2u);
  EXPECT_EQ(frame->VoltagePlot()->CurveKeys().size(), 2u);
  frame->grab().save(QString::fromStdString(Output("circuit-results-frame.png").string()));
  // Ctrl takes it away again; a plain click chooses the element alone, and one off the
  // elements chooses none.
  ClickWith(schematic->viewport(), where, Qt::ControlModifier);
  EXPECT_EQ(circuit.Result(static_cast<std::size_t>(other)).selected, 0);
  EXPECT_EQ(circuit.Result(static_cast<std::size_t>(element)).selected, 1);
  // Without Ctrl the click replaces the choice: the element under the mouse is marked and the
  // earlier one is cleared, both in the results and in the tree's rows.
  Click(schematic->viewport(), where);
  EXPECT_EQ(circuit.Result(static_cast<std::size_t>(other)).selected, 1);
  EXPECT_EQ(circuit.Result(static_cast<std::size_t>(element)).selected, 0);
  EXPECT_EQ(frame->CurrentPlot()->CurveKeys().size(), 1u);
  EXPECT_TRUE(frame->Tree()->GetItemState(frame->Tree()->ElementRow(other), kv::gui::TVIS_SELECTED));
  EXPECT_FALSE(frame->Tree()->GetItemState(frame->Tree()->ElementRow(element), kv::gui::TVIS_SELECTED));
  // Makes sure that the corner really is empty in this schematic; otherwise the next click would
  // choose something and the check for an empty choice would mislead.
  ASSERT_LT(schematic->ElementAt(QPoint(1, 1)), 0);
  Click(schematic->viewport(), QPoint(1, 1));
  EXPECT_EQ(circuit.Result(static_cast<std::size_t>(other)).selected, 0);
  EXPECT_TRUE(frame->CurrentPlot()->CurveKeys().empty());
  // A right click chooses the element under it and opens the schematic's menu: the tree pane
  // and the views, carried out by the frame.
  auto items = RightClickMenu(schematic->viewport(), where, CircuitCommands::kTreePane);
  EXPECT_EQ(circuit.Result(static_cast<std::size_t>(other)).selected, 1);
  for (kv::doc::CommandId id : {kv::doc::CommandId{32837}, CircuitCommands::kTreePane, kv::doc::CommandId{32917},
                                kv::doc::CommandId{32918}, kv::doc::CommandId{32919}}) {
    ASSERT_TRUE(items.count(id)) << id;
    EXPECT_TRUE(items[id].enabled) << id;
  }
  // Recorded when the menu opened, while the tree was still shown; the same menu then hid it,
  // which the line after next confirms.
  EXPECT_TRUE(items[CircuitCommands::kTreePane].checked);
  EXPECT_TRUE(items[32919].checked);
  EXPECT_TRUE(frame->Tree()->isHidden());
  RightClickMenu(schematic->viewport(), where, 32919);
  EXPECT_FALSE(frame->TimeTable()->isVisible());
}

// Works through the four views, their arrangements and the tree pane by command, then closes the
// window and opens another to see the layout come back. The stored layout goes to a folder of the
// test, so neither the user's settings nor an earlier run can change the result.
TEST_F(PlotWindowTest, CircuitResultsViewsAreShownHiddenAndArrangedAndTheLayoutIsKept) {
  FieldFrame* field = Open("rl_coil");
  ASSERT_NE(field, nullptr);
  ResultsDocument& doc = *field->Results();
  // Settings of the test's own, in a folder of the test output.
  struct Settings {
    explicit Settings(kv::doc::Application& app, const fs::path& folder) : app(app) {
      // The value is copied into a string before the variable is changed, because the pointer from
      // getenv() may no longer be valid after setenv().
      const char* before = std::getenv("XDG_CONFIG_HOME");
      previous = before ? std::optional<std::string>(before) : std::nullopt;
      // Removed and made again, so that a layout stored by an earlier run is not found and the
      // window opens with its defaults.
      fs::remove_all(folder);
      fs::create_directories(folder);
      ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
      // The profile is created after the variable is set, so that it can find its files in the
      // test's folder.
      app.SetProfile(std::make_unique<kv::base::Profile>("Software\\Kelvane Tests\\CircuitLayout"));
    }
    ~Settings() {
      // The profile is released while the variable still points to the test's folder, and the
      // variable is restored afterwards. A variable that did not exist before is removed, not set
      // to an empty text.
      app.SetProfile(nullptr);
      if (previous) ::setenv("XDG_CONFIG_HOME", previous->c_str(), 1);
      else ::unsetenv("XDG_CONFIG_HOME");
    }
    kv::doc::Application& app;
    std::optional<std::string> previous;
  } settings(app_, Output("circuit-settings"));
  kv::base::Profile* profile = app_.GetProfile();
  ASSERT_NE(profile, nullptr);
  CircuitResultsFrame* frame = OpenCircuitResults(doc);
  ASSERT_NE(frame, nullptr);
  frame->resize(1000, 800);
  frame->show();
  QCoreApplication::processEvents();
  using L = kv::post::plots::CircuitLayout;
  // Where a view's widget lies in the frame.
  const auto place = [&](int view) { return frame->ViewWidget(view)->mapTo(frame, QPoint(0, 0)); };
  // The default grid: schematic top left, table top right, current plot below the schematic,
  // voltage plot bottom right.
  for (int v = 0; v < 4; ++v) EXPECT_TRUE(frame->ViewWidget(v)->isVisible()) << v;
  EXPECT_LT(place(L::kSchematic).x(), place(L::kTable).x());
  EXPECT_LT(place(L::kSchematic).y(), place(L::kCurrentPlot).y());
  EXPECT_EQ(place(L::kSchematic).x(), place(L::kCurrentPlot).x());
  EXPECT_LT(place(L::kCurrentPlot).x(), place(L::kVoltagePlot).x());
  EXPECT_EQ(place(L::kTable).y(), place(L::kSchematic).y());
  frame->grab().save(QString::fromStdString(Output("circuit-layout-grid.png").string()));

  // Hiding the table leaves three views in one column.
  const auto command = [&](kv::doc::CommandId id) { frame->OnCmdMsg(id, kv::doc::kCommandCode, nullptr, nullptr); };
  // Asks for the state of a command through the update code and changes nothing, unlike command(),
  // which carries it out. The two together let a step be checked before and after.
  const auto checked = [&](kv::doc::CommandId id) {
    kv::doc::CmdUI ui(id);
    frame->OnCmdMsg(id, kv::doc::kUpdateCode, &ui, nullptr);
    return ui.Check() == 1;
  };
  EXPECT_TRUE(checked(CircuitCommands::kViewFirst + L::kTable));
  command(CircuitCommands::kViewFirst + L::kTable);
  QCoreApplication::processEvents();
  EXPECT_FALSE(checked(CircuitCommands::kViewFirst + L::kTable));
  EXPECT_FALSE(frame->ViewWidget(L::kTable)->isVisible());
  // Positions are taken relative to the frame, so views in different splitters can be compared:
  // the same x for a column, rising y for the order within it.
  EXPECT_EQ(place(L::kSchematic).x(), place(L::kVoltagePlot).x());
  EXPECT_LT(place(L::kSchematic).y(), place(L::kCurrentPlot).y());
  EXPECT_LT(place(L::kCurrentPlot).y(), place(L::kVoltagePlot).y());
  // One row of three.
  command(CircuitCommands::kArrangeFirst + L::kRow);
  QCoreApplication::processEvents();
  EXPECT_TRUE(checked(CircuitCommands::kArrangeFirst + L::kRow));
  EXPECT_FALSE(checked(CircuitCommands::kArrangeFirst + L::kGrid));
  EXPECT_EQ(place(L::kSchematic).y(), place(L::kVoltagePlot).y());
  EXPECT_LT(place(L::kSchematic).x(), place(L::kCurrentPlot).x());
  EXPECT_LT(place(L::kCurrentPlot).x(), place(L::kVoltagePlot).x());
  frame->grab().save(QString::fromStdString(Output("circuit-layout-row.png").string()));
  // The element tree is a pane of its own, shown and closed by its commands.
  EXPECT_TRUE(checked(CircuitCommands::kTreePane));
  command(CircuitCommands::kTreePane);
  EXPECT_FALSE(frame->Tree()->isVisible());
  EXPECT_FALSE(checked(CircuitCommands::kTreePane));
  command(CircuitCommands::kTreePane);
  EXPECT_TRUE(frame->Tree()->isVisible());
  command(CircuitCommands::kTreePaneClose);
  EXPECT_FALSE(frame->Tree()->isVisible());
  command(CircuitCommands::kTreePane);
  // Hiding every view brings the schematic back alone.
  for (int v : {L::kSchematic, L::kCurrentPlot, L::kVoltagePlot}) command(CircuitCommands::kViewFirst + v);
  QCoreApplication::processEvents();
  EXPECT_TRUE(frame->ViewWidget(L::kSchematic)->isVisible());
  // The table was hidden earlier and the three others just now, so nothing would be left. The
  // schematic coming back alone gives exactly one visible view.
  EXPECT_EQ(frame->Layout().VisibleCount(), 1);
  // Another view is shown before closing, so the stored layout has two views in a row and differs
  // from what a new window would open with.
  command(CircuitCommands::kViewFirst + L::kVoltagePlot);
  QCoreApplication::processEvents();

  // Closed, the layout is kept for the next circuit window.
  const std::string views = frame->Layout().ViewsText();
  frame->close();
  QCoreApplication::processEvents();
  // The second arguments name the entries and the third is the value returned when an entry is
  // missing, so a layout that was not stored does not pass unnoticed.
  EXPECT_EQ(profile->GetProfileString("ShowCircuitWindow", "Views", ""), views);
  EXPECT_EQ(profile->GetProfileInt("ShowCircuitWindow", "Layout", 9), static_cast<unsigned>(L::kRow));
  CircuitResultsFrame* again = OpenCircuitResults(doc);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->Layout().ViewsText(), views);
  EXPECT_EQ(again->Layout().GetArrangement(), L::kRow);
  again->close();
  QCoreApplication::processEvents();
}

// Changes the rules of a table directly in its engine and expects the window opened from it to
// start with the same rules and to produce the same rows.
TEST_F(PlotWindowTest, FieldTableNewWindowTakesTheColumnsAndRowRulesOfTheTable) {
  FieldFrame* field = Open("coaxial_capacitor");
  ASSERT_NE(field, nullptr);
  FieldView* view = field->MainView();
  ResultsDocument& doc = *view->Results();
  const double unit = kv::post::LengthUnitFactor(doc.LengthUnit());
  const double a = kv::examples::CoaxialInnerRadius(), b = 0.99 * kv::examples::CoaxialOuterRadius();
  view->AddPartToContour(static_cast<float>(a / unit), 0.001f, static_cast<float>(b / unit), 0.001f, 0);
  FieldTableFrame* frame = OpenFieldTable(*view);
  ASSERT_NE(frame, nullptr);
  FieldTableView* table = frame->View();
  ASSERT_NE(table, nullptr);
  // A reference to the table's own rules: the assignments below act on the open table, but its
  // rows stay as they were until Rebuild() is called.
  tables::FieldTable& rules = *table->Table();
  rules.rowCount = 11;
  rules.flags = tables::TableFlags::kName | tables::TableFlags::kUnit;
  // One bit per column number: bits 2 and 5 give 4 + 32 = 36. Column 5 is the potential, which is
  // compared at the end.
  rules.visibleColumns = (std::uint64_t{1} << 2) | (std::uint64_t{1} << 5);
  ASSERT_TRUE(table->Rebuild());
  ASSERT_EQ(table->GetItemCount(), 11);
  ASSERT_TRUE(kv::doc::SendCommand(*frame, TableCommands::kNewWindow));
  QCoreApplication::processEvents();
  FieldTableView* second = nullptr;
  for (kv::doc::View* v : doc.Views())
    if (auto* t = dynamic_cast<FieldTableView*>(v); t != nullptr && t != table) second = t;
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second->GetParentFrame(), frame);
  EXPECT_EQ(second->Owner(), view);
  EXPECT_EQ(second->Table()->rowCount, 11);
  EXPECT_EQ(second->Table()->flags, rules.flags);
  EXPECT_EQ(second->Table()->visibleColumns, rules.visibleColumns);
  EXPECT_DOUBLE_EQ(second->Table()->rowStep, rules.rowStep);
  ASSERT_EQ(second->GetItemCount(), 11);
  // Column numbers and list positions differ, since the columns stand in the order of the
  // problem's kind. IndexOf() turns number 5 into its position, and a negative result would mean
  // that there is no such column.
  const int potential = rules.Order().IndexOf(5);
  ASSERT_GE(potential, 0);
  EXPECT_EQ(second->GetItemText(5, potential), table->GetItemText(5, potential));
}

// Opens the context menus of both plots and follows some of their commands to the windows they
// open, once for static results with a contour and once for results over time without one.
TEST_F(PlotWindowTest, ThePlotsContextMenusOpenTheirSettingsAndTheOtherWindows) {
  {
    SCOPED_TRACE("XY plot");
    FieldFrame* field = Open("coaxial_capacitor");
    ASSERT_NE(field, nullptr);
    FieldView* view = field->MainView();
    ResultsDocument& doc = *view->Results();
    const double unit = kv::post::LengthUnitFactor(doc.LengthUnit());
    const double a = kv::examples::CoaxialInnerRadius(), b = 0.99 * kv::examples::CoaxialOuterRadius();
    view->AddPartToContour(static_cast<float>(a / unit), 0, static_cast<float>(b / unit), 0, 0);
    XYPlotFrame* frame = OpenXYPlot(*view);
    ASSERT_NE(frame, nullptr);
    frame->resize(800, 500);
    frame->show();
    QCoreApplication::processEvents();
    XYPlotView* plot = frame->View();
    const QPoint inside(plot->viewport()->width() / 2, plot->viewport()->height() / 2);
    auto items = RightClickMenu(plot->viewport(), inside, 0);
    for (kv::doc::CommandId id : {XYPlotCommands::kSettings, XYPlotCommands::kLegend, XYPlotCommands::kMonochrome,
                                  FieldCommands::kFieldTable, XYPlotCommands::kCopy, kv::doc::CommandId{32711},
                                  kv::doc::CommandId{57607}, kv::doc::CommandId{32835}, XYPlotCommands::kRebuild}) {
      ASSERT_TRUE(items.count(id)) << id;
      EXPECT_TRUE(items[id].enabled) << id;
    }
    EXPECT_TRUE(items[XYPlotCommands::kLegend].checked);
    EXPECT_FALSE(items[kv::doc::CommandId{32836}].enabled) << "no zoom to go back to";
    // The table along the same contour, from the plot.
    RightClickMenu(plot->viewport(), inside, FieldCommands::kFieldTable);
    // The loop leaves the pointer at the first table it finds. If there is none, the last cast
    // leaves it null, so the assertion after the loop covers both cases.
    FieldTableView* table = nullptr;
    for (kv::doc::View* v : doc.Views())
      if ((table = dynamic_cast<FieldTableView*>(v)) != nullptr) break;
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->Owner(), view);
    // Black and white from the menu, checked the next time.
    RightClickMenu(plot->viewport(), inside, XYPlotCommands::kMonochrome);
    EXPECT_TRUE(plot->IsMonochrome());
    EXPECT_TRUE(RightClickMenu(plot->viewport(), inside, 0)[XYPlotCommands::kMonochrome].checked);
  }
  {
    SCOPED_TRACE("time plot");
    FieldFrame* field = Open("slab_heating");
    ASSERT_NE(field, nullptr);
    ResultsDocument& doc = *field->Results();
    const double unit = kv::post::LengthUnitFactor(doc.LengthUnit());
    TimePlotView* plot = OpenTimePlot(doc, 0, static_cast<float>(5e-3 / unit), static_cast<float>(5e-3 / unit), 0);
    ASSERT_NE(plot, nullptr);
    auto* frame = dynamic_cast<TimePlotFrame*>(plot->GetParentFrame());
    frame->resize(800, 500);
    frame->show();
    QCoreApplication::processEvents();
    const QPoint inside(plot->viewport()->width() / 2, plot->viewport()->height() / 2);
    auto items = RightClickMenu(plot->viewport(), inside, 0);
    for (kv::doc::CommandId id : {TimePlotCommands::kPointDialog, TimePlotCommands::kMonochrome, TimePlotCommands::kFit,
                                  TimePlotCommands::kTimeTable, TimePlotCommands::kCopy}) {
      ASSERT_TRUE(items.count(id)) << id;
      EXPECT_TRUE(items[id].enabled) << id;
    }
    // No field view has a contour: no XY plot and no table from here.
    ASSERT_TRUE(items.count(FieldCommands::kXYPlot) && items.count(FieldCommands::kFieldTable));
    EXPECT_FALSE(items[FieldCommands::kXYPlot].enabled);
    EXPECT_FALSE(items[FieldCommands::kFieldTable].enabled);
    // The points dialog and the time table.
    RightClickMenu(plot->viewport(), inside, TimePlotCommands::kPointDialog);
    ASSERT_NE(plot->PointDialog(), nullptr);
    EXPECT_TRUE(plot->PointDialog()->isVisible());
    // Hidden again so that the dialog does not stand over the plot while the next menu is opened.
    plot->PointDialog()->hide();
    RightClickMenu(plot->viewport(), inside, TimePlotCommands::kTimeTable);
    // Counts the time tables among the document's views, since a comparison with true adds 1 and
    // one with false adds 0.
    int tables = 0;
    for (kv::doc::View* v : doc.Views()) tables += dynamic_cast<TimeTableView*>(v) != nullptr;
    EXPECT_EQ(tables, 1);
  }
}

// Uses one table throughout, so each step sees what the previous one left: the cut takes a row
// away before the header commands, and the export writes the table as it is by then.
TEST_F(PlotWindowTest, TheFieldTablesMenusCopyCutHideSizeAndExport) {
  FieldFrame* field = Open("coaxial_capacitor");
  ASSERT_NE(field, nullptr);
  FieldView* view = field->MainView();
  ResultsDocument& doc = *view->Results();
  const double unit = kv::post::LengthUnitFactor(doc.LengthUnit());
  const double a = kv::examples::CoaxialInnerRadius(), b = 0.99 * kv::examples::CoaxialOuterRadius();
  view->AddPartToContour(static_cast<float>(a / unit), 0.001f, static_cast<float>(b / unit), 0.001f, 0);
  FieldTableFrame* frame = OpenFieldTable(*view);
  ASSERT_NE(frame, nullptr);
  frame->resize(800, 500);
  frame->show();
  QCoreApplication::processEvents();
  FieldTableView* table = frame->View();
  ASSERT_EQ(table->GetItemCount(), 21);
  namespace C = TableCommands;
  // A right click on a row chooses it; the menu copies it, or only the titles.
  const QRect row3 = table->visualRect(table->model()->index(3, 0));
  auto items = RightClickMenu(table->viewport(), row3.center(), C::kCopy);
  for (kv::doc::CommandId id : {C::kCopy, C::kCut, C::kClear, C::kSelectAll, C::kCopyTitles, C::kInsertRow, C::kRowsDialog,
                                C::kColumnsDialog, C::kExport, FieldCommands::kXYPlot}) {
    ASSERT_TRUE(items.count(id)) << id;
    EXPECT_TRUE(items[id].enabled) << id;
  }
  EXPECT_FALSE(items[FieldCommands::kTimePlot].enabled) << "static results have no time layers";
  EXPECT_EQ(table->SelectedRows(), (std::vector<std::size_t>{3}));
  // The expected text comes from the table's engine for row 3, so it tests that the menu used the
  // row under the mouse and not another one.
  const std::string rowText = table->Table()->SelectionText(table->Contour(), {3}, tables::TextFormat::kText);
  EXPECT_EQ(QApplication::clipboard()->mimeData()->text().toStdString(), rowText);
  // A drag of the row carries the same text and "Csv".
  {
    // DragData() returns an object that the caller owns, which in a real drag is taken over by Qt;
    // here the unique_ptr deletes it.
    const std::unique_ptr<QMimeData> dragged(table->DragData());
    EXPECT_EQ(dragged->text().toStdString(), rowText);
    EXPECT_EQ(dragged->data(QString::fromStdString(kv::gui::MimeTypeForFormatName("Csv"))).toStdString(),
              table->Table()->SelectionText(table->Contour(), {3}, tables::TextFormat::kCsv));
  }
  RightClickMenu(table->viewport(), row3.center(), C::kCopyTitles);
  EXPECT_EQ(QApplication::clipboard()->mimeData()->text().toStdString(), table->Table()->Header(tables::TextFormat::kText));
  // Cut: the row on the clipboard and out of the table.
  RightClickMenu(table->viewport(), row3.center(), C::kCut);
  EXPECT_EQ(QApplication::clipboard()->mimeData()->text().toStdString(), rowText);
  EXPECT_EQ(table->GetItemCount(), 20);
  // The list and the engine behind it hold the rows separately, so both counts are checked after
  // the cut.
  EXPECT_EQ(table->Table()->Rows().size(), 20u);
  // The header's menu acts on the column under the pointer: hidden, or sized to its title.
  QHeaderView* header = table->header();
  const int potential = table->Table()->Order().IndexOf(5);
  ASSERT_GE(potential, 0);
  // The middle of the column in header coordinates. The position is a list position and the point
  // is in the header's viewport, which is where the click is sent.
  const QPoint onPotential(header->sectionViewportPosition(potential) + header->sectionSize(potential) / 2, header->height() / 2);
  items = RightClickMenu(header->viewport(), onPotential, C::kWidthToTitle);
  EXPECT_EQ(table->MenuColumn(), potential);
  ASSERT_TRUE(items.count(C::kHideColumn) && items.count(C::kWidthToContents));
  EXPECT_GT(table->GetColumnWidth(potential), 0);
  RightClickMenu(header->viewport(), onPotential, C::kHideColumn);
  // A hidden column keeps its place in the list with a width of 0, and its bit in the engine's
  // mask is cleared, so positions of the other columns do not shift.
  EXPECT_EQ(table->GetColumnWidth(potential), 0);
  EXPECT_FALSE(table->Table()->visibleColumns & (std::uint64_t{1} << 5));
  // Export through the save dialog; a cancelled dialog writes nothing.
  const fs::path file = Output("field-table-menu.txt");
  fs::remove(file);
  // The first of the two exports is answered with a cancel and must leave no file, and the second
  // gets the name.
  host_.ScriptFileDialogs({std::nullopt, file});
  RightClickMenu(table->viewport(), row3.center(), C::kExport);
  EXPECT_FALSE(fs::exists(file));
  RightClickMenu(table->viewport(), row3.center(), C::kExport);
  ASSERT_TRUE(fs::exists(file));
  ASSERT_FALSE(host_.FileDialogs().empty());
  EXPECT_FALSE(host_.FileDialogs().back().open);
  EXPECT_EQ(host_.FileDialogs().back().defaultExtension, "txt");
  std::ifstream in(file, std::ios::binary);
  std::stringstream saved;
  saved << in.rdbuf();
  // The whole file is compared with the engine's text byte for byte; reading in binary keeps the
  // line ends as they were written.
  EXPECT_EQ(saved.str(), table->Table()->FileText(table->Contour()));
  (void)doc;
}

// Dark pixels (text) in the columns of an image between two x positions.
int DarkPixels(const QImage& image, int x0, int x1) {
  // Counts pixels darker than a grey of 100 over the full height, from x0 up to but not including
  // x1. Both are clipped to the picture, so a range that is partly outside counts what is there.
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = std::max(0, x0); x < std::min(image.width(), x1); ++x) n += qGray(image.pixel(x, y)) < 100;
  return n;
}

// Sets column widths that force the different cases of a title, draws the header once, and checks
// both the text the view reports and where its dark pixels lie.
TEST_F(PlotWindowTest, TheFieldTablesHeaderDrawsItsTitlesInTheirMarkupShortenedToTheColumns) {
  FieldFrame* field = Open("coaxial_capacitor");
  ASSERT_NE(field, nullptr);
  FieldView* view = field->MainView();
  ResultsDocument& doc = *view->Results();
  const double unit = kv::post::LengthUnitFactor(doc.LengthUnit());
  const double a = kv::examples::CoaxialInnerRadius(), b = 0.99 * kv::examples::CoaxialOuterRadius();
  view->AddPartToContour(static_cast<float>(a / unit), 0.001f, static_cast<float>(b / unit), 0.001f, 0);
  FieldTableFrame* frame = OpenFieldTable(*view);
  ASSERT_NE(frame, nullptr);
  frame->resize(1000, 500);
  frame->show();
  QCoreApplication::processEvents();
  FieldTableView* table = frame->View();
  QHeaderView* header = table->header();
  const int first = 0, potential = table->Table()->Order().IndexOf(5);
  ASSERT_GT(potential, 0);
  int narrow = -1, wide = -1;
  // Picks the first two visible columns besides the potential. The conditional expression names
  // the variable to assign, so the first match goes to narrow and the second to wide: with columns
  // 1, 2 and 4 visible and the potential at 2, narrow is 1 and wide is 4.
  for (int p = 1; p < header->count(); ++p)
    if (p != potential && table->GetColumnWidth(p) > 0 && wide < 0) (narrow < 0 ? narrow : wide) = p;
  ASSERT_GT(wide, 0);
  frame->grab().save(QString::fromStdString(Output("field-table-frame.png").string()));
  // The other columns out of the way.
  for (int p = 1; p < header->count(); ++p)
    if (p != potential && p != narrow && p != wide) table->SetColumnWidth(p, 0);
  // Titles with sub- or superscripts keep their markup for the drawing.
  bool marked = false;
  for (int p = 0; p < header->count(); ++p) marked = marked || table->HeaderTitle(p).find('{') != std::string::npos;
  EXPECT_TRUE(marked);
  // The potential's column too narrow for its title, another narrower than "..." and the margin.
  table->SetColumnWidth(first, 200);
  table->SetColumnWidth(potential, 28);
  table->SetColumnWidth(narrow, 14);
  table->SetColumnWidth(wide, 250);
  // The reported titles are those of the last drawing, so the header is repainted with the new
  // widths before they are read.
  header->viewport()->repaint();
  const QImage image = header->viewport()->grab().toImage();
  image.save(QString::fromStdString(Output("field-table-header.png").string()));
  const std::string shortened = table->ShownHeaderTitle(potential);
  ASSERT_GE(shortened.size(), 3u);
  EXPECT_EQ(shortened.substr(shortened.size() - 3), "...") << shortened;
  // At a width of 14 pixels not even the dots fit beside the margin, so nothing is drawn and the
  // reported title is empty, not "...".
  EXPECT_TRUE(table->ShownHeaderTitle(narrow).empty()) << table->ShownHeaderTitle(narrow);
  EXPECT_EQ(table->ShownHeaderTitle(wide), table->HeaderTitle(wide));
  const auto left = [&](int p) { return header->sectionViewportPosition(p); };
  const auto right = [&](int p) { return left(p) + header->sectionSize(p); };
  // No text in the narrow column; the first column's title at its left, the others' at their
  // right.
  EXPECT_EQ(DarkPixels(image, left(narrow) + 2, right(narrow) - 2), 0);
  EXPECT_GT(DarkPixels(image, left(first) + 6, left(first) + 40), 5);
  EXPECT_EQ(DarkPixels(image, right(first) - 60, right(first) - 2), 0);
  // Text near the right edge and none near the left shows the alignment; the 250 pixels are wider
  // than the title, otherwise it would fill both ends. The two pixels left out at the borders keep
  // the separators from being counted.
  EXPECT_GT(DarkPixels(image, right(wide) - 40, right(wide) - 6), 5);
  EXPECT_EQ(DarkPixels(image, left(wide) + 2, left(wide) + 40), 0);
  EXPECT_GT(DarkPixels(image, left(potential) + 2, right(potential) - 2), 5);
}

// Replaces both ends of the add-in connection with its own functions: one adds an item to a menu
// as it is built, the other receives the command chosen. Both refer to local variables, so they
// are put back at the end.
TEST_F(PlotWindowTest, AddinItemsOfThePlotTableAndCircuitMenusRunThroughTheAddinHost) {
  // The add-in host puts one item into every named menu and runs what is chosen.
  std::map<std::string, kv::doc::CommandId> itemOf;
  kv::gui::SetAddinMerger([&](QMenu& menu, unsigned, int, const std::string& name) {
    // A menu name gets its number when it is first met. The right side is evaluated before the new
    // entry is made, so the first name gets 15000 and the second 15001, all within the range
    // reserved for add-ins.
    if (!itemOf.count(name)) itemOf[name] = static_cast<kv::doc::CommandId>(15000 + itemOf.size());
    menu.addAction(QString::fromStdString(name))->setData(itemOf[name]);
  });
  std::vector<std::pair<kv::doc::CommandId, int>> ran;
  // Records the command and the kind of window it came from instead of running something. The
  // earlier runner is restored at the end of the test.
  const auto previous = SetValuesAddinRunner([&](kv::doc::CommandId id, int kind) { ran.push_back({id, kind}); });
  const auto runs = [&](QWidget* target, QPoint at, const std::string& name) {
    ran.clear();
    // The menu is opened once with nothing chosen, so that the function above learns its name and
    // hands out a number. The second opening can then choose that number.
    RightClickMenu(target, at, 0);
    if (!itemOf.count(name)) return ::testing::AssertionFailure() << "no add-in item in the menu " << name;
    const auto items = RightClickMenu(target, at, itemOf[name]);
    if (!items.count(itemOf[name]) || !items.at(itemOf[name]).enabled) return ::testing::AssertionFailure() << name << " disabled";
    // Exactly one call with kind 3 is accepted, so a command that ran twice, or was passed on by
    // two handlers, fails as well.
    if (ran != std::vector<std::pair<kv::doc::CommandId, int>>{{itemOf[name], 3}}) return ::testing::AssertionFailure() << name << " not run";
    return ::testing::AssertionSuccess();
  };
  {
    FieldFrame* field = Open("coaxial_capacitor");
    ASSERT_NE(field, nullptr);
    FieldView* view = field->MainView();
    const double unit = kv::post::LengthUnitFactor(view->Results()->LengthUnit());
    const double a = kv::examples::CoaxialInnerRadius(), b = 0.99 * kv::examples::CoaxialOuterRadius();
    view->AddPartToContour(static_cast<float>(a / unit), 0.001f, static_cast<float>(b / unit), 0.001f, 0);
    XYPlotFrame* plot = OpenXYPlot(*view);
    ASSERT_NE(plot, nullptr);
    plot->resize(700, 400);
    plot->show();
    QCoreApplication::processEvents();
    QWidget* vp = plot->View()->viewport();
    EXPECT_TRUE(runs(vp, {vp->width() / 2, vp->height() / 2}, "XYPlot"));
    FieldTableFrame* table = OpenFieldTable(*view);
    ASSERT_NE(table, nullptr);
    table->resize(700, 400);
    table->show();
    QCoreApplication::processEvents();
    const QRect row = table->View()->visualRect(table->View()->model()->index(2, 0));
    EXPECT_TRUE(runs(table->View()->viewport(), row.center(), "Table"));
  }
  {
    FieldFrame* field = Open("rl_coil");
    ASSERT_NE(field, nullptr);
    CircuitResultsFrame* frame = OpenCircuitResults(*field->Results());
    ASSERT_NE(frame, nullptr);
    frame->resize(900, 700);
    frame->show();
    QCoreApplication::processEvents();
    CircuitTree* tree = frame->Tree();
    EXPECT_TRUE(runs(tree->viewport(), tree->visualItemRect(tree->topLevelItem(0)).center(), "Values"));
    QWidget* vp = frame->CurrentPlot()->viewport();
    EXPECT_TRUE(runs(vp, {vp->width() / 2, vp->height() / 2}, "ShowCircuitPlot"));
    QWidget* schematic = frame->Schematic()->viewport();
    // The point two pixels from the corner lies off the elements, so it is the schematic's own
    // menu that is tested there.
    EXPECT_TRUE(runs(schematic, {2, 2}, "Circuit"));
  }
  SetValuesAddinRunner(previous);
  kv::gui::SetAddinMerger({});
}

// Static results show the bars without a time box, and transient results show that the box and the
// document's time follow each other in both directions.
TEST_F(PlotWindowTest, ThePlotAndTableToolBarsCarryTheirCommandsAndTheTimeBox) {
  {
    SCOPED_TRACE("static results: no time box");
    FieldFrame* field = Open("coaxial_capacitor");
    ASSERT_NE(field, nullptr);
    FieldView* view = field->MainView();
    ResultsDocument& doc = *view->Results();
    const double unit = kv::post::LengthUnitFactor(doc.LengthUnit());
    const double a = kv::examples::CoaxialInnerRadius(), b = 0.99 * kv::examples::CoaxialOuterRadius();
    view->AddPartToContour(static_cast<float>(a / unit), 0, static_cast<float>(b / unit), 0, 0);
    XYPlotFrame* frame = OpenXYPlot(*view);
    ASSERT_NE(frame, nullptr);
    frame->resize(900, 500);
    frame->show();
    // The buttons' states and the time box are brought up to date by the idle update, which is
    // called by hand since the test does not wait for the program to become idle.
    frame->OnIdleUpdateCmdUI();
    QCoreApplication::processEvents();
    ASSERT_NE(frame->ToolBar(), nullptr);
    EXPECT_FALSE(frame->ToolBar()->TimeBox()->isVisible());
    frame->grab().save(QString::fromStdString(Output("xy-plot-frame.png").string()));
    // The legend button shows its state and closes the legend.
    QAction* legend = nullptr;
    // The buttons carry their command as action data, so the legend's is found by number and not
    // by its caption.
    for (QAction* action : frame->ToolBar()->Buttons())
      if (action->data().toUInt() == XYPlotCommands::kLegend) legend = action;
    ASSERT_NE(legend, nullptr);
    EXPECT_TRUE(legend->isChecked());
    legend->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(frame->Legend(), nullptr);
    EXPECT_FALSE(legend->isChecked());
    FieldTableFrame* table = OpenFieldTable(*view);
    ASSERT_NE(table, nullptr);
    table->show();
    table->OnIdleUpdateCmdUI();
    ASSERT_NE(table->ToolBar(), nullptr);
    // Everything but Copy, which waits for a chosen row.
    for (QAction* action : table->ToolBar()->Buttons())
      EXPECT_EQ(action->isEnabled(), action->data().toUInt() != TableCommands::kCopy) << action->text().toStdString();
  }
  {
    SCOPED_TRACE("transient results: the time box sets the document's time");
    FieldFrame* field = Open("slab_heating");
    ASSERT_NE(field, nullptr);
    ResultsDocument& doc = *field->Results();
    const double unit = kv::post::LengthUnitFactor(doc.LengthUnit());
    TimePlotView* plot = OpenTimePlot(doc, 0, static_cast<float>(5e-3 / unit), static_cast<float>(5e-3 / unit), 0);
    ASSERT_NE(plot, nullptr);
    auto* frame = dynamic_cast<TimePlotFrame*>(plot->GetParentFrame());
    ASSERT_NE(frame, nullptr);
    // Wide enough for the bar to show the time box beside its buttons, since a tool bar hides what
    // does not fit.
    frame->resize(1400, 500);
    frame->show();
    frame->OnIdleUpdateCmdUI();
    QCoreApplication::processEvents();
    frame->grab().save(QString::fromStdString(Output("time-plot-frame.png").string()));
    QComboBox* box = frame->ToolBar()->TimeBox();
    EXPECT_TRUE(box->isVisible());
    const std::vector<float> times = doc.GetLayerTimes();
    ASSERT_EQ(box->count(), static_cast<int>(times.size()));
    ASSERT_GE(times.size(), 3u);
    box->setCurrentIndex(2);
    // Emitted by hand, as setting the index in code does not count as a choice by the user.
    emit box->activated(2);
    QCoreApplication::processEvents();
    // The tolerance grows with the last time but does not fall below 1e-6, as the time passes
    // between float and double on the way.
    EXPECT_NEAR(doc.CurrentLayerTime(), times[2], 1e-6 * std::max(1.0f, times.back()));
    // A time chosen elsewhere shows in the box.
    doc.OnTimeInput(times[1]);
    QCoreApplication::processEvents();
    EXPECT_EQ(box->currentIndex(), 1);
  }
}

// Takes one table through its whole use: opening, inserting, copying, exporting and both dialogs.
// The number of rows goes from 21 to 22 and then to 2 and 5, and each stage starts from the one
// before.
TEST_F(PlotWindowTest, FieldTableAlongTheCoaxialRadiusInsertsCopiesAndExports) {
  FieldFrame* field = Open("coaxial_capacitor");
  ASSERT_NE(field, nullptr);
  FieldView* view = field->MainView();
  ResultsDocument& doc = *view->Results();
  const double unit = kv::post::LengthUnitFactor(doc.LengthUnit());
  const double a = kv::examples::CoaxialInnerRadius(), b = 0.99 * kv::examples::CoaxialOuterRadius();
  view->AddPartToContour(static_cast<float>(a / unit), 0.001f, static_cast<float>(b / unit), 0.001f, 0);
  FieldTableFrame* frame = OpenFieldTable(*view);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(OpenFieldTable(*view), frame);
  frame->resize(800, 500);
  frame->show();
  QCoreApplication::processEvents();
  FieldTableView* table = frame->View();
  ASSERT_NE(table, nullptr);
  // The default rule: 21 rows from the start to the end; the columns in the kind's order.
  ASSERT_EQ(table->GetItemCount(), 21);
  // A row's image number is its kind, so the ends of the contour can be recognised without reading
  // the cells.
  EXPECT_EQ(table->GetItemImage(0), static_cast<int>(tables::RowKind::kBranchStart));
  EXPECT_EQ(table->GetItemImage(20), static_cast<int>(tables::RowKind::kBranchEnd));
  const int potential = table->Table()->Order().IndexOf(5);
  ASSERT_GE(potential, 0);
  for (int row : {0, 10, 20}) {
    // Twenty-one rows divide the line into twenty equal steps, so row 10 lies exactly halfway
    // between a and b.
    const double r = a + (b - a) * row / 20.0;
    EXPECT_NEAR(table->GetItemText(row, potential).trimmed().toDouble(), kv::examples::CoaxialPotential(r), 0.01) << row;
  }
  EXPECT_GT(table->GetColumnWidth(potential), 0);
  frame->grab().save(QString::fromStdString(Output("field-table.png").string()));
  // Inserting at a distance, then copying everything: the titles come first.
  std::string why;
  EXPECT_TRUE(table->InsertRowAt(0.05 * (b - a) / unit * 0.5, &why)) << why;
  // The rows are 0.05 of the length apart, and half of that puts the new one between the first
  // two, so it becomes row 1 and the rest move down.
  EXPECT_EQ(table->GetItemCount(), 22);
  EXPECT_EQ(table->GetItemImage(1), static_cast<int>(tables::RowKind::kInserted));
  // A hundred times the outer radius is far beyond the end. The refusal must give a reason and
  // leave the count at 22.
  EXPECT_FALSE(table->InsertRowAt(100 * b / unit, &why));
  EXPECT_FALSE(why.empty());
  EXPECT_EQ(table->GetItemCount(), 22);
  table->OnCmdMsg(TableCommands::kSelectAll, kv::doc::kCommandCode, nullptr, nullptr);
  table->OnCmdMsg(TableCommands::kCopy, kv::doc::kCommandCode, nullptr, nullptr);
  const QMimeData* copied = QApplication::clipboard()->mimeData();
  ASSERT_NE(copied, nullptr);
  const std::string text = copied->text().toStdString();
  EXPECT_EQ(text, table->SelectionText(tables::TextFormat::kText));
  // rfind() with position 0 can match at the start alone, so this tests that the text begins with
  // the title of the distance column.
  EXPECT_EQ(text.rfind("L (mm)\t", 0), 0u) << text.substr(0, 80);
  // One title line and 22 rows are 23 lines; 22 breaks between them mean that none follows the
  // last.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 22);
  // The export file: the titles and every row, saved whole.
  const fs::path file = Output("field-table.txt");
  // An empty return value stands for success; on failure it would hold the reason and the
  // comparison would print it.
  EXPECT_EQ(table->Export(file), "");
  std::ifstream in(file, std::ios::binary);
  std::stringstream saved;
  saved << in.rdbuf();
  EXPECT_EQ(saved.str(), table->Table()->FileText(table->Contour()));

  // The rows dialog: a count of 1 is refused with the typed text kept; 2 shows the whole
  // length as the step and gives the two ends.
  {
    FieldTableRowsDialog rows(table, frame);
    rows.CountEdit()->setText(QStringLiteral("1"));
    // setText() does not emit textEdited(), which Qt sends for typing alone. The signal is emitted
    // by hand so that the dialog treats the count as the value typed last.
    emit rows.CountEdit()->textEdited(rows.CountEdit()->text());
    EXPECT_FALSE(rows.Refusal().isEmpty());
    EXPECT_FALSE(rows.Apply());
    EXPECT_EQ(rows.CountEdit()->text(), QStringLiteral("1"));
    EXPECT_EQ(table->GetItemCount(), 22);
    rows.CountEdit()->setText(QStringLiteral("2"));
    emit rows.CountEdit()->textEdited(rows.CountEdit()->text());
    EXPECT_TRUE(rows.Refusal().isEmpty());
    // Two rows are the two ends, so the step shown is the full length. The tolerance is relative
    // because the edit shows a rounded number.
    EXPECT_NEAR(rows.StepEdit()->text().toDouble(), table->Contour().length, 1e-4 * table->Contour().length);
    ASSERT_TRUE(rows.Apply());
    EXPECT_EQ(table->GetItemCount(), 2);
    // A step of 0 is refused; a step a little above a fifth of the length gives 5 rows, the
    // last short of the end.
    rows.StepEdit()->setText(QStringLiteral("0"));
    emit rows.StepEdit()->textEdited(rows.StepEdit()->text());
    EXPECT_FALSE(rows.Refusal().isEmpty());
    rows.StepEdit()->setText(QString::number(table->Contour().length / 5 * 1.01));
    emit rows.StepEdit()->textEdited(rows.StepEdit()->text());
    // A step of 1.01 / 5 = 0.202 of the length gives rows at 0, 0.202, 0.404, 0.606 and 0.808; the
    // next would be at 1.01, past the end, so there are five.
    EXPECT_EQ(rows.CountEdit()->text(), QStringLiteral("5"));
    ASSERT_TRUE(rows.Apply());
    EXPECT_EQ(table->GetItemCount(), 5);
  }
  // The columns dialog: the potential's column hidden, names added to the titles.
  {
    FieldTableColumnsDialog columns(table, frame);
    // An entry's user data is the number of its column. The loop looks for column 5 by that
    // number, since the list follows the order of the table.
    for (int i = 0; i < columns.Columns()->count(); ++i)
      if (columns.Columns()->item(i)->data(Qt::UserRole).toInt() == 5) columns.Columns()->item(i)->setCheckState(Qt::Unchecked);
    columns.Names()->setChecked(true);
    columns.Apply();
    EXPECT_EQ(table->GetColumnWidth(potential), 0);
    EXPECT_EQ(table->Table()->ColumnTitle(5 + 1).rfind("Electric field", 0), 0u);
    // A hidden column is left out of the copied text as well, so its title no longer appears
    // there.
    EXPECT_EQ(table->SelectionText(tables::TextFormat::kText).find("U (V)"), std::string::npos);
  }
}

// The point is typed into the frame's edits and applied by a call, and the rows are compared with
// the exact temperature at the last layer. Refused inputs come between two accepted ones, so a
// half-applied point would show.
TEST_F(PlotWindowTest, TimeTableOfTheSlabTakesATypedPoint) {
  FieldFrame* field = Open("slab_heating");
  ASSERT_NE(field, nullptr);
  ResultsDocument& doc = *field->Results();
  const double unit = kv::post::LengthUnitFactor(doc.LengthUnit());
  TimeTableView* view = OpenTimeTable(doc, 0, static_cast<float>(10e-3 / unit), static_cast<float>(5e-3 / unit), -1);
  ASSERT_NE(view, nullptr);
  auto* frame = dynamic_cast<TimeTableFrame*>(view->GetParentFrame());
  ASSERT_NE(frame, nullptr);
  frame->resize(800, 500);
  frame->show();
  QCoreApplication::processEvents();
  const std::size_t layers = doc.GetLayerTimes().size();
  ASSERT_EQ(view->GetItemCount(), static_cast<int>(layers));
  const double rise = kv::examples::SlabTemperature(0, 1) - kv::examples::SlabTemperature(1, 1);
  const int last = static_cast<int>(layers) - 1;
  const double t = doc.GetLayerTimes().back();
  // Column 0 is the time and column 1 the first quantity, here the temperature. The comparison is
  // made at the last layer, within two percent of the rise.
  EXPECT_NEAR(view->GetItemText(last, 1).trimmed().toDouble(), TemperatureToDisplay(kv::examples::SlabTemperature(10e-3, t)), 0.02 * rise);
  frame->grab().save(QString::fromStdString(Output("time-table.png").string()));
  // A point outside the slab is refused: the typed text stays, the line says why.
  frame->XEdit()->setText(QStringLiteral("-40"));
  frame->ApplyPoint();
  EXPECT_EQ(frame->XEdit()->text(), QStringLiteral("-40"));
  EXPECT_FALSE(frame->Refusal()->text().isEmpty());
  // The table keeps the point it had, at 10e-3 metres, while the edit still shows the refused
  // text; the two may differ until a valid point is applied.
  EXPECT_NEAR(view->Table()->X(), 10e-3 / unit, 1e-6);
  // A text that is no number likewise.
  frame->XEdit()->setText(QStringLiteral("ten"));
  frame->ApplyPoint();
  EXPECT_EQ(frame->XEdit()->text(), QStringLiteral("ten"));
  // Another depth: the rows follow.
  frame->XEdit()->setText(QString::number(20e-3 / unit));
  frame->ApplyPoint();
  EXPECT_TRUE(frame->Refusal()->text().isEmpty());
  EXPECT_NEAR(view->GetItemText(last, 1).trimmed().toDouble(), TemperatureToDisplay(kv::examples::SlabTemperature(20e-3, t)), 0.02 * rise);
  // Every row copied: the point line, the titles, the rows.
  view->OnCmdMsg(TableCommands::kSelectAll, kv::doc::kCommandCode, nullptr, nullptr);
  const std::string text = view->SelectionText(tables::TextFormat::kCsv);
  EXPECT_EQ(text.rfind("Point: x = ", 0), 0u) << text.substr(0, 60);
  // The point line, the titles and one line per layer are layers + 2 lines, which have layers + 1
  // breaks between them.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), static_cast<long>(layers) + 1);
  // The context menu: copy, the time plot of the point, export through the save dialog.
  const QRect row2 = view->visualRect(view->model()->index(2, 0));
  // The selection of all rows made above is taken off, so that the right click has to choose row 2
  // by itself.
  for (int r = 0; r < view->GetItemCount(); ++r) view->SetItemState(r, 0, kv::gui::LVIS_SELECTED);
  auto items = RightClickMenu(view->viewport(), row2.center(), TableCommands::kCopy);
  for (kv::doc::CommandId id : {TableCommands::kCopy, TableCommands::kSelectAll, FieldCommands::kTimePlot, TableCommands::kExport}) {
    ASSERT_TRUE(items.count(id)) << id;
    EXPECT_TRUE(items[id].enabled) << id;
  }
  ASSERT_TRUE(items.count(FieldCommands::kXYPlot));
  EXPECT_FALSE(items[FieldCommands::kXYPlot].enabled) << "no field view has a contour";
  EXPECT_EQ(view->SelectedRows(), (std::vector<std::size_t>{2}));
  EXPECT_EQ(QApplication::clipboard()->mimeData()->text().toStdString(), view->SelectionText(tables::TextFormat::kText));
  // A drag of the rows carries the same text and "Csv".
  const std::unique_ptr<QMimeData> dragged(view->DragData());
  EXPECT_EQ(dragged->text().toStdString(), view->SelectionText(tables::TextFormat::kText));
  EXPECT_EQ(dragged->data(QString::fromStdString(kv::gui::MimeTypeForFormatName("Csv"))).toStdString(),
            view->SelectionText(tables::TextFormat::kCsv));
  RightClickMenu(view->viewport(), row2.center(), FieldCommands::kTimePlot);
  TimePlotView* plot = nullptr;
  for (kv::doc::View* v : doc.Views())
    if ((plot = dynamic_cast<TimePlotView*>(v)) != nullptr) break;
  ASSERT_NE(plot, nullptr);
  ASSERT_EQ(plot->Model()->Points().size(), 1u);
  // The plot opened from the menu has to use the point applied last, at 20e-3 metres, and not the
  // one the table was opened with.
  EXPECT_NEAR(plot->Model()->Points()[0].x, 20e-3 / unit, 1e-6);
  const fs::path file = Output("time-table-menu.txt");
  fs::remove(file);
  host_.ScriptFileDialogs({file});
  RightClickMenu(view->viewport(), row2.center(), TableCommands::kExport);
  ASSERT_TRUE(fs::exists(file));
  std::ifstream in(file, std::ios::binary);
  std::stringstream saved;
  saved << in.rdbuf();
  EXPECT_EQ(saved.str(), view->Table()->FileText());
}


// The actions of a menu and of its sub-menus by command.
void CollectActions(QMenu& menu, std::map<kv::doc::CommandId, LegendMenuItem>& items) {
  for (QAction* a : menu.actions()) {
    // A sub-menu is entered and its own entry is not recorded. Entries without a command, such as
    // separators, are left out, so they do not all end up under the key 0.
    if (a->menu() != nullptr) CollectActions(*a->menu(), items);
    else if (kv::gui::CommandOf(a) != 0) items[kv::gui::CommandOf(a)] = {a->isEnabled(), a->isChecked()};
  }
}

// Switches the plot between the families of point curves and the integrals over a contour, from
// the plot's menu and from the legend's. The integrals appear once the field view has a contour.
TEST_F(PlotWindowTest, TimePlotMenusChooseTheFamilyOrTheIntegralOverTheContour) {
  FieldFrame* field = Open("slab_heating");
  ASSERT_NE(field, nullptr);
  ResultsDocument& doc = *field->Results();
  const double unit = kv::post::LengthUnitFactor(doc.LengthUnit());
  TimePlotView* plot = OpenTimePlot(doc, 0, static_cast<float>(10e-3 / unit), static_cast<float>(5e-3 / unit), -1);
  ASSERT_NE(plot, nullptr);
  auto* frame = dynamic_cast<TimePlotFrame*>(plot->GetParentFrame());
  frame->resize(720, 480);
  frame->show();
  QCoreApplication::processEvents();
  QWidget* vp = plot->viewport();
  const QPoint inside(vp->width() / 2, vp->height() / 2);
  const auto menu = [&](QWidget* target, QPoint at, kv::doc::CommandId choice) {
    std::map<kv::doc::CommandId, LegendMenuItem> items;
    // Unlike the other helpers this one also collects the sub-menus, where the families and
    // integrals may stand, so a command inside one can be chosen by number.
    kv::gui::PopupMenu::ScriptChoice([&](QMenu& m) {
      CollectActions(m, items);
      return items.count(choice) && items[choice].enabled ? choice : kv::doc::CommandId{0};
    });
    QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    kv::gui::PopupMenu::ScriptChoice({});
    QCoreApplication::processEvents();
    return items;
  };
  // One item per family, the current one checked.
  const plots::TimePlotModel& model = *plot->Model();
  const int families = static_cast<int>(model.Families().families.size());
  ASSERT_GE(families, 2);
  auto items = menu(vp, inside, 0);
  for (int f = 0; f < families; ++f) {
    ASSERT_TRUE(items.count(TimePlotCommands::kFamilyFirst + f)) << f;
    EXPECT_EQ(items[TimePlotCommands::kFamilyFirst + f].checked, f == model.CurrentFamily()) << f;
  }
  // A family that is not the current one, so that the choice has to change something.
  const int other = model.CurrentFamily() == 0 ? 1 : 0;
  menu(vp, inside, TimePlotCommands::kFamilyFirst + other);
  EXPECT_EQ(model.CurrentFamily(), other);
  // Without a contour there are no integrals to choose; with a line across the slab, the
  // integrals it allows, one of which the plot then shows over the layers.
  for (const auto& [id, item] : items) EXPECT_FALSE(id >= TimePlotCommands::kIntegralFirst && id <= TimePlotCommands::kIntegralLast) << id;
  const float x = static_cast<float>(10e-3 / unit), y0 = static_cast<float>(1e-3 / unit), y1 = static_cast<float>(9e-3 / unit);
  // A line straight through the slab at a depth of 10e-3 metres, from 1e-3 to 9e-3 in the other
  // direction. Added to the field view, it becomes the source of the plot's integrals.
  field->MainView()->AddPartToContour(x, y0, x, y1, 0);
  QCoreApplication::processEvents();
  items = menu(vp, inside, 0);
  kv::doc::CommandId integral = 0;
  // The map is ordered by command, so the first match is the integral with the lowest number. The
  // 0 it starts with means that none was found and fails the assertion.
  for (const auto& [id, item] : items)
    if (id >= TimePlotCommands::kIntegralFirst && id <= TimePlotCommands::kIntegralLast && integral == 0) integral = id;
  ASSERT_NE(integral, 0u);
  EXPECT_FALSE(items[integral].checked);
  menu(vp, inside, integral);
  EXPECT_EQ(model.PlotMode(), plots::TimePlotModel::kIntegral);
  // As with the families, the commands are numbered from the first one, and the difference is the
  // integral's id.
  EXPECT_EQ(model.IntegralId(), static_cast<int>(integral - TimePlotCommands::kIntegralFirst));
  EXPECT_GE(model.CurveCount(), 1u);
  EXPECT_EQ(model.Rows().size(), doc.GetLayerTimes().size());
  // The legend's menu offers the same choices and marks the integral.
  ASSERT_NE(frame->Legend(), nullptr);
  items = menu(frame->Legend()->viewport(), {5, 5}, TimePlotCommands::kFamilyFirst);
  // The menu was recorded while the integral was still shown, so it is checked there. The command
  // chosen in the same menu then took the plot back to point curves, which the next two lines
  // confirm.
  EXPECT_TRUE(items[integral].checked);
  EXPECT_EQ(model.PlotMode(), plots::TimePlotModel::kPoints);
  EXPECT_EQ(model.CurrentFamily(), 0);
}

// The frame has a mode box and a list of integrals, and the list depends on the contour of the
// field view. The test goes through point mode, contour mode without a contour, with one, and
// back.
TEST_F(PlotWindowTest, TimeTableIntegralsOverTheContourFromItsList) {
  FieldFrame* field = Open("slab_heating");
  ASSERT_NE(field, nullptr);
  ResultsDocument& doc = *field->Results();
  const double unit = kv::post::LengthUnitFactor(doc.LengthUnit());
  TimeTableView* view = OpenTimeTable(doc, 0, static_cast<float>(10e-3 / unit), static_cast<float>(5e-3 / unit), -1);
  ASSERT_NE(view, nullptr);
  auto* frame = dynamic_cast<TimeTableFrame*>(view->GetParentFrame());
  ASSERT_NE(frame, nullptr);
  frame->resize(900, 500);
  frame->show();
  QCoreApplication::processEvents();
  const int layers = static_cast<int>(doc.GetLayerTimes().size());
  // Without a contour the list has its one entry and is off in point mode.
  ASSERT_EQ(frame->Integrals()->count(), 1);
  EXPECT_FALSE(frame->Integrals()->isEnabled());
  EXPECT_EQ(frame->Mode()->currentIndex(), 0);
  // Contour mode without a contour: one row that says so.
  frame->Mode()->setCurrentIndex(1);
  EXPECT_EQ(view->Table()->TableMode(), tables::TimeTable::kContour);
  // The single row is the message and not a layer, so the row count alone tells the two cases
  // apart only when there is more than one layer.
  EXPECT_EQ(view->GetItemCount(), 1);

  // A line across the slab in the field view: the list offers every integral for it.
  FieldView* source = field->MainView();
  const float x = static_cast<float>(10e-3 / unit), y0 = static_cast<float>(1e-3 / unit), y1 = static_cast<float>(9e-3 / unit);
  source->AddPartToContour(x, y0, x, y1, 0);
  QCoreApplication::processEvents();
  ASSERT_GT(source->ContourOf().BranchCount(), 0u);
  // The expected list is built from the same document and contour as the frame's own, so entries
  // and order can be compared by index. More than one entry is required, or the loop below would
  // test nothing.
  const std::vector<tables::IntegralListEntry> list = tables::MakeIntegralList(doc, &source->ContourOf());
  ASSERT_GT(list.size(), 1u);
  ASSERT_EQ(frame->Integrals()->count(), static_cast<int>(list.size()));
  EXPECT_TRUE(frame->Integrals()->isEnabled());
  // All integrals: a time column and one per integral, a row per layer.
  EXPECT_EQ(view->GetItemCount(), layers);
  // The list's first entry stands for all integrals together. Its place is taken by the time
  // column in the table, so both counts are equal.
  EXPECT_EQ(view->GetColumnCount(), static_cast<int>(list.size()));
  // One integral from the list: its column (three for a vector integral) beside the time.
  for (int i = 1; i < frame->Integrals()->count(); ++i) {
    // Here setting the index is enough, unlike with the time box: the frame reacts to the change
    // itself, and the view's integral follows at once.
    frame->Integrals()->setCurrentIndex(i);
    EXPECT_EQ(view->Integral(), list[static_cast<std::size_t>(i)].id);
    // A vector integral has three columns beside the time, which makes four; a scalar one makes
    // two.
    const bool vector = view->Table()->Columns().size() == 4;
    EXPECT_EQ(view->GetColumnCount(), vector ? 4 : 2) << list[static_cast<std::size_t>(i)].text;
    EXPECT_EQ(view->GetItemCount(), layers);
  }
  frame->grab().save(QString::fromStdString(Output("time-table-integral.png").string()));
  // Back to points: the typed point's values again, the list off.
  frame->Mode()->setCurrentIndex(0);
  EXPECT_EQ(view->Table()->TableMode(), tables::TimeTable::kPoint);
  EXPECT_FALSE(frame->Integrals()->isEnabled());
  EXPECT_GT(view->GetColumnCount(), 2);
}

/// Right-clicks the field view at a client pixel; the context menu's items are recorded
/// (enabled state by command) and the chosen command goes to the view.
std::map<kv::doc::CommandId, bool> ChooseFromFieldMenu(FieldView* view, QPoint at, kv::doc::CommandId choice) {
  // The field view's menu needs just the enabled states, so the map is simpler than that of the
  // other helpers. The place of the click matters, since the view remembers it as the point for
  // the time windows.
  std::map<kv::doc::CommandId, bool> enabled;
  kv::gui::PopupMenu::ScriptChoice([&](QMenu& menu) {
    for (QAction* a : menu.actions()) enabled[kv::gui::CommandOf(a)] = a->isEnabled();
    return enabled.count(choice) && enabled[choice] ? choice : 0;
  });
  QWidget* target = view->viewport();
  QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::RightButton, Qt::RightButton, Qt::NoModifier);
  QApplication::sendEvent(target, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), Qt::RightButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(target, &release);
  kv::gui::PopupMenu::ScriptChoice({});
  QCoreApplication::processEvents();
  return enabled;
}

/// The client pixel of a model point of a field view.
QPoint FieldPixel(const FieldView* view, float x, float y) {
  // Logical coordinates count upwards from the bottom while Qt counts down from the top. In a view
  // 480 pixels high, logical 0 is the last line, 480 - 1 - 0 = 479.
  const kv::gfx::Point l = view->ModelToLogical({x, y});
  return {l.x, view->ClientSize().height() - 1 - l.y};
}

// Returns the first view of the given kind, or null when the document has none, which tests use
// both to find a window and to show that none was opened.
template <class T>
T* ViewOf(ResultsDocument& doc) {
  for (kv::doc::View* v : doc.Views())
    if (auto* t = dynamic_cast<T*>(v)) return t;
  return nullptr;
}

// The same menu is opened before and after the contour exists, and the windows are then found
// through the document's views, not through a return value.
TEST_F(PlotWindowTest, TheFieldMenuOpensThePlotAndTableOfItsContour) {
  FieldFrame* field = Open("coaxial_capacitor");
  ASSERT_NE(field, nullptr);
  FieldView* view = field->MainView();
  ResultsDocument& doc = *view->Results();
  const QPoint middle{view->ClientSize().width() / 2, view->ClientSize().height() / 2};
  // Without a contour the contour's windows are disabled, the time windows of static results
  // and the circuit of a problem without one too; choosing a disabled item opens nothing.
  std::map<kv::doc::CommandId, bool> enabled = ChooseFromFieldMenu(view, middle, FieldCommands::kXYPlot);
  for (kv::doc::CommandId id : {FieldCommands::kXYPlot, FieldCommands::kFieldTable, FieldCommands::kTimePlot,
                                FieldCommands::kTimeTable, FieldCommands::kCircuit}) {
    ASSERT_TRUE(enabled.count(id)) << id;
    EXPECT_FALSE(enabled[id]) << id;
  }
  // The disabled item was asked for in the menu above, and the helper turned that into no choice,
  // so no plot may have been opened.
  EXPECT_EQ(ViewOf<XYPlotView>(doc), nullptr);

  const double unit = kv::post::LengthUnitFactor(doc.LengthUnit());
  const double a = kv::examples::CoaxialInnerRadius(), b = 0.99 * kv::examples::CoaxialOuterRadius();
  view->AddPartToContour(static_cast<float>(a / unit), 0.001f, static_cast<float>(b / unit), 0.001f, 0);
  enabled = ChooseFromFieldMenu(view, middle, FieldCommands::kXYPlot);
  EXPECT_TRUE(enabled[FieldCommands::kXYPlot]);
  EXPECT_TRUE(enabled[FieldCommands::kFieldTable]);
  EXPECT_FALSE(enabled[FieldCommands::kTimePlot]);
  XYPlotView* plot = ViewOf<XYPlotView>(doc);
  ASSERT_NE(plot, nullptr);
  EXPECT_EQ(plot->Source(), view);
  // The plot walks the view's contour: the potential at both ends of the radius.
  const plots::XYPlotModel& model = *plot->Model();
  ASSERT_FALSE(model.Pieces().empty());
  const double tolerance = 0.01;
  // The first piece starts at the inner radius and the last one ends near the outer one, so the
  // values there test the direction of the walk as well as the values.
  EXPECT_NEAR(model.Pieces().front().a[0], kv::examples::CoaxialPotential(a), tolerance);
  EXPECT_NEAR(model.Pieces().back().e[0], kv::examples::CoaxialPotential(b), tolerance);
  // The same item again activates the same window.
  ChooseFromFieldMenu(view, middle, FieldCommands::kXYPlot);
  // Counting shows that the second choice brought the existing window forward; finding a plot
  // alone would not rule out a second one.
  int plots = 0;
  for (kv::doc::View* v : doc.Views()) plots += dynamic_cast<XYPlotView*>(v) != nullptr;
  EXPECT_EQ(plots, 1);

  // The table along the same contour, with the potential's column.
  ChooseFromFieldMenu(view, middle, FieldCommands::kFieldTable);
  FieldTableView* table = ViewOf<FieldTableView>(doc);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->Owner(), view);
  // The table opens with its default rule, and row 20 is therefore the end of the contour at
  // radius b.
  ASSERT_EQ(table->GetItemCount(), 21);
  const int potential = table->Table()->Order().IndexOf(5);
  ASSERT_GE(potential, 0);
  EXPECT_NEAR(table->GetItemText(20, potential).trimmed().toDouble(), kv::examples::CoaxialPotential(b), tolerance);
}

// Takes the point from the mouse: the view turns the clicked pixel into model coordinates, and the
// plot and table must use that very point and not the one the pixel was computed from.
TEST_F(PlotWindowTest, TheFieldMenuOpensTheTimeWindowsAtTheClickedPoint) {
  FieldFrame* field = Open("slab_heating");
  ASSERT_NE(field, nullptr);
  FieldView* view = field->MainView();
  ResultsDocument& doc = *view->Results();
  const double unit = kv::post::LengthUnitFactor(doc.LengthUnit());
  const QPoint at = FieldPixel(view, static_cast<float>(10e-3 / unit), static_cast<float>(5e-3 / unit));
  std::map<kv::doc::CommandId, bool> enabled = ChooseFromFieldMenu(view, at, FieldCommands::kTimePlot);
  EXPECT_TRUE(enabled[FieldCommands::kTimePlot]);
  EXPECT_TRUE(enabled[FieldCommands::kTimeTable]);
  const kv::ui::ModelPoint clicked = view->LastClickPoint();
  // The click is a whole pixel, so the model point may be off by rounding. Two pixels divided by
  // the scale are the allowance in model units.
  EXPECT_NEAR(clicked.x, 10e-3 / unit, 2 / view->Scale());
  TimePlotView* plot = ViewOf<TimePlotView>(doc);
  ASSERT_NE(plot, nullptr);
  ASSERT_EQ(plot->Model()->Points().size(), 1u);
  EXPECT_FLOAT_EQ(plot->Model()->Points()[0].x, clicked.x);
  EXPECT_FLOAT_EQ(plot->Model()->Points()[0].y, clicked.y);
  EXPECT_GE(plot->Model()->CurveCount(), 1u);

  // Without a contour the time table shows the values at the click, one row per layer.
  ChooseFromFieldMenu(view, at, FieldCommands::kTimeTable);
  TimeTableView* table = ViewOf<TimeTableView>(doc);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->Table()->TableMode(), tables::TimeTable::kPoint);
  EXPECT_FLOAT_EQ(table->Table()->X(), clicked.x);
  const std::size_t layers = doc.GetLayerTimes().size();
  ASSERT_EQ(table->GetItemCount(), static_cast<int>(layers));
  const double rise = kv::examples::SlabTemperature(0, 1) - kv::examples::SlabTemperature(1, 1);
  // The exact value is taken at the depth that was clicked, turned back into metres by the factor,
  // and not at the nominal 10e-3.
  EXPECT_NEAR(table->GetItemText(static_cast<int>(layers) - 1, 1).trimmed().toDouble(),
              TemperatureToDisplay(kv::examples::SlabTemperature(clicked.x * unit, doc.GetLayerTimes().back())), 0.02 * rise);
  // With a contour it shows the contour's integrals.
  view->AddPartToContour(static_cast<float>(5e-3 / unit), static_cast<float>(5e-3 / unit), static_cast<float>(20e-3 / unit),
                         static_cast<float>(5e-3 / unit), 0);
  ChooseFromFieldMenu(view, at, FieldCommands::kTimeTable);
  // The table that was open is used again and switched to the contour, so the same pointer is
  // expected.
  EXPECT_EQ(ViewOf<TimeTableView>(doc), table);
  EXPECT_EQ(table->Table()->TableMode(), tables::TimeTable::kContour);
}

// The results are linked to a circuit, so the menu item is enabled here, unlike for the capacitor,
// and opens the window with the schematic.
TEST_F(PlotWindowTest, TheFieldMenuOpensTheCircuitResults) {
  FieldFrame* field = Open("rl_coil");
  ASSERT_NE(field, nullptr);
  FieldView* view = field->MainView();
  const QPoint middle{view->ClientSize().width() / 2, view->ClientSize().height() / 2};
  std::map<kv::doc::CommandId, bool> enabled = ChooseFromFieldMenu(view, middle, FieldCommands::kCircuit);
  EXPECT_TRUE(enabled[FieldCommands::kCircuit]);
  CircuitSchematicView* schematic = ViewOf<CircuitSchematicView>(*view->Results());
  ASSERT_NE(schematic, nullptr);
  EXPECT_NE(dynamic_cast<CircuitResultsFrame*>(schematic->GetParentFrame()), nullptr);
  // The tool bar's button is shown for the circuit-linked results.
  field->OnIdleUpdateCmdUI();
  bool shown = false;
  // The field window's actions are searched by command number. If the circuit button were missing,
  // shown would stay false and the test would fail just as for a hidden one.
  for (QAction* a : field->CommandActions())
    if (a->data().toUInt() == FieldCommands::kCircuit) shown = a->isVisible();
  EXPECT_TRUE(shown);
}


// Runs the dialog through a table of typed texts against one open field table. The table keeps its
// rows from case to case, so the order of the cases is part of the expectations.
TEST_F(PlotWindowTest, TheInsertDialogPutsARowAtATypedDistance) {
  FieldFrame* field = Open("coaxial_capacitor");
  ASSERT_NE(field, nullptr);
  FieldView* view = field->MainView();
  ResultsDocument& doc = *view->Results();
  const double unit = kv::post::LengthUnitFactor(doc.LengthUnit());
  const double a = kv::examples::CoaxialInnerRadius(), b = 0.99 * kv::examples::CoaxialOuterRadius();
  view->AddPartToContour(static_cast<float>(a / unit), 0.001f, static_cast<float>(b / unit), 0.001f, 0);
  FieldTableFrame* frame = OpenFieldTable(*view);
  ASSERT_NE(frame, nullptr);
  FieldTableView* table = frame->View();
  ASSERT_EQ(table->GetItemCount(), 21);
  const double length = table->Contour().Branches()[0].length;
  // The default 21 rows divide the contour into 20 steps, so a whole multiple of the step meets a
  // row that exists and a half multiple falls between two.
  const double step = length / 20;
  // One typed distance and what must follow from it. The refusal is the number of the message's
  // resource text, which is loaded for the comparison.
  struct Case {
    QString typed;
    unsigned refusal;  // 0: taken
    int rows;          // the table's rows after OK
    int selected;      // the row selected after OK (-1: not checked)
  };
  // The insertion at 2.5 steps comes after rows 0, 1 and 2 and gets index 3. From then on the
  // later rows are one further down: the row at 4 steps has index 5 and the end has index 21.
  const Case cases[] = {
      {QStringLiteral("ten"), 61713, 21, -1},
      {QStringLiteral("-1"), 35413, 21, -1},
      {QString::number(length * 1.01), 35414, 21, -1},
      {QString::number(step * 2.5), 0, 22, 3},
      // The distance of a row already there selects that row and adds none.
      {QString::number(step * 4), 0, 22, 5},
      // The end of the contour is taken, also as its rounded length.
      {QString::number(length), 0, 22, 21},
  };
  for (const Case& c : cases) {
    // A new dialog for each case, since a real one closes after it was accepted. The table
    // outlives them and carries the inserted row along.
    FieldTableInsertDialog dialog(table, frame);
    dialog.DistanceEdit()->setText(c.typed);
    const bool taken = dialog.Apply();
    EXPECT_EQ(taken, c.refusal == 0) << c.typed.toStdString();
    if (c.refusal != 0) {
      EXPECT_EQ(dialog.Refusal().toStdString(), kv::common::LoadResString(c.refusal)) << c.typed.toStdString();
      // A refused text has to stay in the edit as it was typed, including one that is no number.
      EXPECT_EQ(dialog.DistanceEdit()->text(), c.typed);
    } else {
      EXPECT_TRUE(dialog.Refusal().isEmpty());
    }
    EXPECT_EQ(table->GetItemCount(), c.rows) << c.typed.toStdString();
    if (c.selected >= 0) {
      const std::vector<std::size_t> rows = table->SelectedRows();
      ASSERT_EQ(rows.size(), 1u) << c.typed.toStdString();
      EXPECT_EQ(rows[0], static_cast<std::size_t>(c.selected)) << c.typed.toStdString();
    }
  }
  EXPECT_EQ(table->GetItemImage(3), static_cast<int>(tables::RowKind::kInserted));
  // The next dialog starts at the distance taken last; the table's command runs it and Cancel
  // changes nothing.
  FieldTableInsertDialog next(table, frame);
  // The length is shown with a limited number of digits, so it is compared with a relative
  // tolerance and not for equality.
  EXPECT_NEAR(next.DistanceEdit()->text().toDouble(), length, 1e-5 * length);
  // The command below runs the dialog and does not return before it closes. The timer is therefore
  // set first; it fires inside the dialog's own event loop, finds the visible dialog by its object
  // name and clicks Cancel.
  QTimer::singleShot(0, [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == QStringLiteral("table-insert-dialog") && w->isVisible())
        if (auto* cancel = w->findChild<QPushButton*>(QStringLiteral("cancel"))) cancel->click();
  });
  table->OnCmdMsg(TableCommands::kInsertRow, kv::doc::kCommandCode, nullptr, nullptr);
  // The cancelled dialog held a valid distance, the one taken last, and still must not have added
  // a row.
  EXPECT_EQ(table->GetItemCount(), 22);
}


}  // namespace
