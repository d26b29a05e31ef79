// The field window on the examples' results, solved by the programs as a user solves them:
// every general example opens from its results file with the picture its kind starts with; the
// coaxial capacitor's colour bands follow its logarithmic potential through the legend's scale;
// zoom, picking values, contours drawn by the mouse and by the point dialog, the legend's range
// picking, the picture dialog, the animation of the slab's layers, printing and export.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCursor>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFocusEvent>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPrinter>
#include <QPushButton>
#include <QKeyEvent>
#include <QTreeWidget>
#include <QStatusBar>
#include <QToolBar>
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <numbers>
#include <functional>
#include <cstdlib>
#include <map>
#include <memory>
#include <span>

#include "data/kinds/kinds.h"
#include "testing/temp_folder.h"
#include "examples/generator/examples.h"
#include "kit/format/number_format.h"
#include "post/gui/tests/solved_examples.h"
#include "post/gui/tests/grid_export_script.h"
#include "post/valuesview/grid_export.h"
#include "platform/doc/application.h"
#include "platform/doc/doc_template.h"
#include "platform/doc/headless_host.h"
#include "platform/doc/runtime_class.h"
#include "platform/gui/clipboard.h"
#include "platform/gui/frames.h"
#include "platform/gui/painter_dc.h"
#include "platform/gui/picture_export.h"
#include "platform/gui/resource_images.h"
#include "platform/gui/testing/offscreen_application.h"
#include "post/generaldoc/general_document.h"
#include "post/beams/point_source_beam.h"
#include "post/gui/field/beam_sheet.h"
#include "post/gui/field/field_frame.h"
#include "post/gui/field/field_templates.h"
#include "post/gui/field/field_view.h"
#include "post/gui/field/legend_wnd.h"
#include "ui/gui/export/canvas.h"
#include "ui/gui/markup/bitmap_control.h"
#include "post/gui/field/picture_dialog.h"
#include "post/gui/plots/table_window.h"
#include "post/gui/plots/timeplot_window.h"
#include "post/gui/values/values_wnd.h"
#include "post/gui/values/wizard_dialogs.h"
#include "post/values/wizards.h"
#include "post/valuesview/integral_chapter.h"
#include "post/picture/colour_scale.h"
#include "post/picture/field_painter.h"
#include "post/picture/picture_defaults.h"
#include "problem/document/data_labels_library.h"
#include "problem/document/linked_interfaces.h"
#include "problem/document/model_label_names.h"
#include "problem/document/problem_doc.h"

namespace {

using namespace kv::post;
using namespace kv::post::gui;
namespace fs = std::filesystem;

/// The examples written and solved once for the whole program.
const fs::path& SolvedExamples() {
  static const fs::path folder = [] {
    // One folder per test process: CTest runs the tests of this program side by side.
    static kv::test::TempFolder folder("field-window-examples");
    const fs::path f = folder.path();
    kv::post::gui::testing::WriteAndSolveExamples(f);
    return f;
  }();
  return folder;
}

bool IsGeneralKind(int kind) {
  return kind != KindCode(ProblemKind::Stress) && kind != KindCode(ProblemKind::AcMagnetics) &&
         kind != KindCode(ProblemKind::AcConduction);
}

/// The documents' world without the shell: a problem template and the field template.
class FieldWindowTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { SolvedExamples(); }

  void SetUp() override {
    kv::gui::testing::OffscreenApplication();
    app_.SetQuiet(true);
    RegisterFieldPictureClasses();
    kv::post::gui::testing::AddProblemTemplate(app_);
    auto fields = std::make_unique<FieldResultsTemplate>();
    fields_ = fields.get();
    app_.AddDocTemplate(std::move(fields));
    InstallGeneralResultsOpener(fields_);
    previous_ = kv::post::gui::testing::InstallProblemServices();
  }
  void TearDown() override {
    app_.GetDocManager().CloseAllDocuments(true);
    InstallGeneralResultsOpener(nullptr);
    SetProblemDocumentServices(previous_);
  }

  /// Opens an example's results file as the command line does; its frame shown at a size.
  FieldFrame* Open(const std::string& name, QSize size = {640, 480}) {
    kv::doc::Document* doc = app_.OpenDocumentFile(SolvedExamples() / (name + ".res"));
    auto* results = dynamic_cast<ResultsDocument*>(doc);
    if (results == nullptr) {
      std::string prompts;
      for (const kv::base::Prompt& p : host_.Prompts()) prompts += p.text + "; ";
      ADD_FAILURE() << name << ": no results document; " << prompts;
      return nullptr;
    }
    std::vector<kv::doc::Frame*> frames = results->Frames();
    auto* frame = frames.empty() ? nullptr : dynamic_cast<FieldFrame*>(frames.front());
    if (frame == nullptr) {
      ADD_FAILURE() << name << ": no field frame";
      return nullptr;
    }
    frame->resize(size);
    frame->show();
    QCoreApplication::processEvents();
    FieldView* view = frame->MainView();
    view->ZoomToExtents();
    view->RedrawNow();
    return frame;
  }

  static fs::path Output(const std::string& file) {
    const fs::path dir = fs::path(KV_BINARY_DIR) / "test-output" / "field-window";
    fs::create_directories(dir);
    return dir / file;
  }

  kv::doc::HeadlessHost host_;
  kv::doc::Application app_;
  FieldResultsTemplate* fields_ = nullptr;
  ProblemDocumentServices previous_;
};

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

void Click(QWidget* target, QPoint p) {
  Mouse(target, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
  Mouse(target, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
}

/// Ctrl+click on an entry's row: it is selected with the others kept, or cleared again.
void SelectEntry(MultiTree* tree, const QString& name) {
  QTreeWidgetItem* item = CapacitanceWizardDialog::EntryItem(tree, name);
  if (item == nullptr) {
    ADD_FAILURE() << "no entry " << name.toStdString();
    return;
  }
  tree->scrollToItem(item);
  const QPoint at = tree->visualItemRect(item).center();
  QMouseEvent press(QEvent::MouseButtonPress, at, tree->viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::ControlModifier);
  QApplication::sendEvent(tree->viewport(), &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, tree->viewport()->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::ControlModifier);
  QApplication::sendEvent(tree->viewport(), &release);
  QCoreApplication::processEvents();
}

/// The client pixel of a model point.
QPoint PixelOf(const FieldView& view, float x, float y) {
  const kv::gfx::Point l = view.ModelToLogical({x, y});
  return {l.x, view.ClientSize().height() - 1 - l.y};
}

/// The level whose colour is nearest the pixel's (squared RGB distance), and that distance.
std::pair<int, int> NearestLevel(QRgb pixel, int n) {
  int best = -1, distance = 1 << 30;
  for (int i = 0; i < n; ++i) {
    const kv::gfx::COLORREF c = kv::post::picture::LevelColor(i, n);
    const int dr = qRed(pixel) - kv::gfx::GetRValue(c), dg = qGreen(pixel) - kv::gfx::GetGValue(c),
              db = qBlue(pixel) - kv::gfx::GetBValue(c);
    const int d = dr * dr + dg * dg + db * db;
    if (d < distance) best = i, distance = d;
  }
  return {best, distance};
}

int CountNonWhite(const QImage& image) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) count += (image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
  return count;
}

TEST_F(FieldWindowTest, EveryGeneralExampleOpensWithThePictureOfItsKind) {
  int opened = 0;
  for (const kv::examples::Example& e : kv::examples::Examples()) {
    if (!IsGeneralKind(e.kind)) continue;
    SCOPED_TRACE(e.name);
    FieldFrame* frame = Open(e.name);
    ASSERT_NE(frame, nullptr);
    ++opened;
    FieldView* view = frame->MainView();
    const ResultsDocument& doc = *frame->Results();
    kv::post::values::PictureSettings expected = kv::post::values::PictureSettings::General();
    kv::post::picture::SetInitialLayers(expected, doc.Kind(), doc.Family());
    EXPECT_EQ(view->Settings().displayFlags, expected.displayFlags);
    EXPECT_EQ(view->Settings().colourQuantity, expected.colourQuantity);
    const bool colourMap = expected.displayFlags & kv::post::picture::Layers::kColourMap;
    EXPECT_EQ(frame->Legend() != nullptr, colourMap);
    EXPECT_EQ(frame->TimeCombo()->count() > 1, doc.HasTimeLayers());
    // The defaults of the values in view: a colour range around the values and a positive
    // isoline step; the picture has something drawn on it.
    const auto& r = view->Settings().range[static_cast<std::size_t>(view->Settings().colourQuantity)];
    EXPECT_LT(r[0], r[1]);
    EXPECT_GT(view->Settings().isolineStep, 0);
    EXPECT_GT(view->Settings().gridStep, 0);
    EXPECT_GT(CountNonWhite(view->BaseImage()), 1000);
    view->BaseImage().save(QString::fromStdString(Output(e.name + ".png").string()));
    frame->close();
    app_.GetDocManager().CloseAllDocuments(true);
    QCoreApplication::processEvents();
  }
  EXPECT_GE(opened, 6);
}

TEST_F(FieldWindowTest, CoaxialPotentialBandsFollowTheLogarithmThroughTheLegend) {
  FieldFrame* frame = Open("coaxial_capacitor", {760, 640});
  ASSERT_NE(frame, nullptr);
  FieldView* view = frame->MainView();
  const ResultsDocument& doc = *frame->Results();
  const std::array<float, 2> range{0, 1};
  view->SetPictureLayers(1 | 2, 0, &range, -1, -1);  // colour map of the potential, no isolines
  view->OnCmdMsg(FieldCommands::kLegend, 0, nullptr, nullptr);
  ASSERT_NE(frame->Legend(), nullptr);
  const int n = view->Settings().colourCount;
  view->RedrawNow();
  const QImage image = view->BaseImage();
  image.save(QString::fromStdString(Output("coaxial-potential.png").string()));
  QCoreApplication::processEvents();
  frame->Legend()->RenderNow();
  frame->grab().save(QString::fromStdString(Output("coaxial-frame.png").string()));
  const double unit = kv::post::LengthUnitFactor(doc.LengthUnit());
  const double a = kv::examples::CoaxialInnerRadius(), b = kv::examples::CoaxialOuterRadius();
  // Along the diagonal of the first quadrant from the inner conductor to the shield.
  int checked = 0;
  for (int k = 1; k < 40; ++k) {
    const double r = a + (b - a) * k / 40.0;
    const float x = static_cast<float>(r / unit * std::sqrt(0.5)), y = x;
    const QPoint p = PixelOf(*view, x, y);
    if (!image.rect().contains(p)) continue;
    const auto [level, distance] = NearestLevel(image.pixel(p), n);
    if (distance > 30) continue;  // an edge or a line drawn over the band
    const int expected = kv::post::picture::ColourLevel(kv::examples::CoaxialPotential(r), n, 0, 1);
    EXPECT_LE(std::abs(level - expected), 1) << "r = " << r << " m";
    ++checked;
  }
  EXPECT_GE(checked, 30);
  // The legend's scale is the picture's: 0 to 1 in 11 labels, the bar's bands in the picture's colours.
  LegendWnd* legend = frame->Legend();
  legend->RenderNow();
  EXPECT_EQ(legend->Scale().labelCount, 11);
  EXPECT_EQ(legend->Scale().Label(0), "1.0");
  EXPECT_EQ(legend->Scale().Label(10), "0.0");
  const QImage bar = legend->BaseImage();
  bar.save(QString::fromStdString(Output("coaxial-legend.png").string()));
  const int x = legend->ClientSize().width() / 6;
  const auto top = NearestLevel(bar.pixel(x, legend->ScaleTop() - 2), n);
  const auto bottom = NearestLevel(bar.pixel(x, legend->ScaleBottom() + 2), n);
  EXPECT_EQ(top.first, n - 1);
  EXPECT_EQ(bottom.first, 0);
}

/// An image DC that draws batches piece by piece, each with its own painter set-up: the
/// pixels the batched drawing must reproduce.
class PieceByPieceDC : public kv::gui::ImageDC {
public:
  using ImageDC::ImageDC;

protected:
  void DevicePolylines(std::span<const kv::gfx::PointF> points, std::span<const int> counts,
                       const kv::gfx::DeviceState& state) override {
    kv::gfx::DC::DevicePolylines(points, counts, state);
  }
  void DevicePolygons(std::span<const kv::gfx::PointF> points, std::span<const int> counts,
                      const kv::gfx::DeviceState& state) override {
    kv::gfx::DC::DevicePolygons(points, counts, state);
  }
};

QImage PaintedPicture(const ResultsDocument& doc, const kv::post::picture::PictureFrame& f, QSize size, bool batched) {
  QImage image = kv::gui::MakeImage(size.width(), size.height());
  std::unique_ptr<kv::gui::ImageDC> dc = batched ? std::make_unique<kv::gui::ImageDC>(image) : std::make_unique<PieceByPieceDC>(image);
  dc->SetMapMode(kv::gfx::MapMode::Anisotropic);
  dc->SetViewportOrg({0, size.height() - 1});
  dc->SetWindowExt({1000, 1000});
  dc->SetViewportExt({1000, -1000});
  kv::post::picture::DrawPicture(*dc, doc, f);
  dc.reset();
  return image;
}

TEST_F(FieldWindowTest, BatchedPaintingGivesThePixelsOfSingleCalls) {
  namespace layers = kv::post::picture::Layers;
  for (const char* name : {"coaxial_capacitor", "heat_sink_fin"}) {
    SCOPED_TRACE(name);
    FieldFrame* frame = Open(name, {700, 560});
    ASSERT_NE(frame, nullptr);
    FieldView* view = frame->MainView();
    const ResultsDocument& doc = *frame->Results();
    kv::post::picture::PictureFrame f = view->PaintFrame();
    f.settings.displayFlags |= layers::kColourMap | layers::kIsolines | layers::kMesh;
    if (!(f.settings.isolineStep > 0)) f.settings.isolineStep = 0.05, f.settings.firstIsoline = 0;
    const QSize size = view->ClientSize();
    const QImage batched = PaintedPicture(doc, f, size, true), single = PaintedPicture(doc, f, size, false);
    batched.save(QString::fromStdString(Output(std::string(name) + "-batched.png").string()));
    EXPECT_GT(CountNonWhite(single), size.width() * size.height() / 50);
    int differing = 0;
    for (int y = 0; y < size.height(); ++y)
      for (int x = 0; x < size.width(); ++x) differing += batched.pixel(x, y) != single.pixel(x, y);
    EXPECT_EQ(differing, 0);
    frame->close();
    app_.GetDocManager().CloseAllDocuments(true);
  }
}

TEST_F(FieldWindowTest, TheScreensRasteriserPaintsThePaintersPicture) {
  // The view's screen picture (the direct rasteriser) against the painter's, colour bands
  // alone (the lines' pixels are the rasteriser tests'): the same colours apart from pixels
  // beside a polygon's edge, and no pixel left white where the painter's bands cover it and
  // its neighbours.
  namespace layers = kv::post::picture::Layers;
  for (const char* name : {"coaxial_capacitor", "heat_sink_fin"}) {
    SCOPED_TRACE(name);
    FieldFrame* frame = Open(name, {700, 560});
    ASSERT_NE(frame, nullptr);
    FieldView* view = frame->MainView();
    {
      kv::post::values::PictureSettings s = view->Settings();
      s.displayFlags = layers::kColourMap;
      view->ApplyViewSettings(s);
      const QImage screen = view->BaseImage().copy();
      const QImage painted = PaintedPicture(*frame->Results(), view->PaintFrame(), view->ClientSize(), true);
      const std::string stem = std::string(name) + "-bands";
      screen.save(QString::fromStdString(Output(stem + "-screen.png").string()));
      painted.save(QString::fromStdString(Output(stem + "-painter.png").string()));
      ASSERT_EQ(screen.size(), painted.size());
      auto white = [](QRgb c) { return (c & 0xFFFFFF) == 0xFFFFFF; };
      int differing = 0, far = 0, holes = 0;
      for (int y = 1; y + 1 < screen.height(); ++y)
        for (int x = 1; x + 1 < screen.width(); ++x) {
          const QRgb sp = screen.pixel(x, y), pp = painted.pixel(x, y);
          if (sp == pp) continue;
          ++differing;
          bool near = false, covered = true;
          for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
              near = near || painted.pixel(x + dx, y + dy) == sp;
              covered = covered && !white(painted.pixel(x + dx, y + dy));
            }
          far += !near;
          holes += white(sp) && covered;
        }
      EXPECT_EQ(far, 0) << differing << " differ";
      EXPECT_LE(differing, screen.width() * screen.height() / 50);
      EXPECT_EQ(holes, 0);
    }
    frame->close();
    app_.GetDocManager().CloseAllDocuments(true);
  }
}

TEST_F(FieldWindowTest, AZoomedPictureLeavesOutOnlyWhatLiesOffTheScreen) {
  // Triangles outside the visible rectangle are skipped: the zoomed picture has the pixels of
  // one painted with the whole model taken as visible.
  namespace layers = kv::post::picture::Layers;
  FieldFrame* frame = Open("coaxial_capacitor", {700, 700});
  ASSERT_NE(frame, nullptr);
  FieldView* view = frame->MainView();
  const QSize c = view->ClientSize();
  view->OnZoom(FieldCommands::kZoomIn, kv::gfx::Rect{c.width() / 2, c.height() / 3, c.width() * 3 / 4, c.height() * 2 / 3});
  kv::post::picture::PictureFrame zoomed = view->PaintFrame();
  zoomed.settings.displayFlags |= layers::kColourMap | layers::kIsolines;
  kv::post::picture::PictureFrame whole = zoomed;
  const float* b = frame->Results()->Bounds();
  whole.visible = {b[0], std::min(b[1], b[3]), b[2], std::max(b[1], b[3])};
  ASSERT_LT(zoomed.visible[2] - zoomed.visible[0], 0.6f * (whole.visible[2] - whole.visible[0]));
  const QImage a = PaintedPicture(*frame->Results(), zoomed, c, true), w = PaintedPicture(*frame->Results(), whole, c, true);
  EXPECT_GT(CountNonWhite(a), c.width() * c.height() / 4);
  EXPECT_EQ(a, w);
}

TEST_F(FieldWindowTest, RedrawsThatChangeNothingThePictureShowsReuseIt) {
  FieldFrame* frame = Open("coaxial_capacitor");
  ASSERT_NE(frame, nullptr);
  FieldView* view = frame->MainView();
  view->RedrawNow();
  const int renders = view->PictureRenders();
  const QImage before = view->BaseImage().copy();
  view->RedrawNow();
  EXPECT_EQ(view->PictureRenders(), renders);
  EXPECT_EQ(view->BaseImage(), before);
  // A contour is drawn over the kept picture.
  view->OnCmdMsg(FieldCommands::kContourMode, 0, nullptr, nullptr);
  const QSize c = view->ClientSize();
  Drag(view->viewport(), {c.width() / 4, c.height() / 2}, {c.width() * 3 / 4, c.height() / 3});
  ASSERT_EQ(view->ContourOf().BranchCount(), 1u);
  EXPECT_EQ(view->PictureRenders(), renders);
  view->BaseImage().save(QString::fromStdString(Output("kept-picture-contour.png").string()));
  EXPECT_NE(view->BaseImage(), before);
  // The contour inverts what lies under it, so it shows on the white ground too.
  EXPECT_GT(CountNonWhite(view->BaseImage()), CountNonWhite(before) + c.width() / 4);
  view->OnCmdMsg(FieldCommands::kDeleteContour, 0, nullptr, nullptr);
  EXPECT_EQ(view->BaseImage(), before);
  // What the picture shows changes: it is painted anew.
  struct Step {
    const char* what;
    std::function<void()> run;
  };
  const Step steps[] = {
      {"zoom", [&] { view->OnCmdMsg(FieldCommands::kZoomCentre, 0, nullptr, nullptr); }},
      {"black and white", [&] { view->OnCmdMsg(FieldCommands::kMonochrome, 0, nullptr, nullptr); }},
      {"settings", [&] {
         auto s = view->Settings();
         s.displayFlags ^= kv::post::picture::Layers::kMesh;
         view->ApplyViewSettings(s);
       }},
      {"document", [&] { frame->Results()->SetDisplayOption(kv::post::ResultsCommands::kDisplayPolar); }},
  };
  for (const Step& step : steps) {
    const int n = view->PictureRenders();
    step.run();
    view->RedrawNow();
    EXPECT_GT(view->PictureRenders(), n) << step.what;
  }
}

TEST_F(FieldWindowTest, RightClickShowsTheFieldMenuWithTheViewsStates) {
  FieldFrame* frame = Open("coaxial_capacitor");
  ASSERT_NE(frame, nullptr);
  FieldView* view = frame->MainView();
  const QSize c = view->ClientSize();
  std::map<kv::doc::CommandId, std::pair<bool, bool>> shown;  // enabled, checked
  std::map<kv::doc::CommandId, QString> texts;
  kv::gui::PopupMenu::ScriptChoice([&](QMenu& menu) {
    for (QAction* a : menu.actions()) {
      shown[kv::gui::CommandOf(a)] = {a->isEnabled(), a->isChecked()};
      texts[kv::gui::CommandOf(a)] = a->text();
    }
    return FieldCommands::kContourMode;
  });
  const QPoint at{c.width() / 3, c.height() / 2};
  Mouse(view->viewport(), QEvent::MouseButtonPress, at, Qt::RightButton, Qt::RightButton);
  Mouse(view->viewport(), QEvent::MouseButtonRelease, at, Qt::RightButton, Qt::NoButton);
  kv::gui::PopupMenu::ScriptChoice({});
  // The chosen command reached the view; the items showed the view's state before it.
  EXPECT_TRUE(view->ContourMode());
  ASSERT_TRUE(shown.count(FieldCommands::kContourMode));
  EXPECT_TRUE(shown[FieldCommands::kContourMode].first);
  EXPECT_FALSE(shown[FieldCommands::kContourMode].second);
  ASSERT_TRUE(shown.count(FieldCommands::kDeleteContour));
  EXPECT_FALSE(shown[FieldCommands::kDeleteContour].first);  // no contour yet
  EXPECT_TRUE(shown.count(FieldCommands::kZoomIn) && shown[FieldCommands::kZoomIn].first);
  EXPECT_TRUE(shown.count(FieldCommands::kLegend));
  // Every item answers for itself: reversing needs a contour, typed points start one, the
  // contour item says what a drag does and undo that there is nothing to take back.
  for (kv::doc::CommandId id : {FieldCommands::kReverseContour, FieldCommands::kContourPoints, FieldCommands::kMonochrome,
                                FieldCommands::kPictureSettings, FieldCommands::kUndoContour})
    ASSERT_TRUE(shown.count(id)) << id;
  EXPECT_FALSE(shown[FieldCommands::kReverseContour].first);
  EXPECT_TRUE(shown[FieldCommands::kContourPoints].first);
  EXPECT_TRUE(shown[FieldCommands::kMonochrome].first);
  EXPECT_FALSE(shown[FieldCommands::kMonochrome].second);
  EXPECT_TRUE(shown[FieldCommands::kPictureSettings].first);
  EXPECT_FALSE(shown[FieldCommands::kUndoContour].first);
  EXPECT_EQ(texts[FieldCommands::kContourMode], "Draw contour");
  EXPECT_EQ(texts[FieldCommands::kUndoContour], "Can't undo");
  // With one drawn part and black-and-white drawing the same items change.
  Drag(view->viewport(), {c.width() / 4, c.height() / 2}, {c.width() * 3 / 4, c.height() / 3});
  ASSERT_EQ(view->ContourOf().BranchCount(), 1u);
  view->OnCmdMsg(FieldCommands::kMonochrome, 0, nullptr, nullptr);
  kv::gui::PopupMenu::ScriptChoice([&](QMenu& menu) {
    for (QAction* a : menu.actions()) {
      shown[kv::gui::CommandOf(a)] = {a->isEnabled(), a->isChecked()};
      texts[kv::gui::CommandOf(a)] = a->text();
    }
    return 0;
  });
  Mouse(view->viewport(), QEvent::MouseButtonPress, at, Qt::RightButton, Qt::RightButton);
  Mouse(view->viewport(), QEvent::MouseButtonRelease, at, Qt::RightButton, Qt::NoButton);
  kv::gui::PopupMenu::ScriptChoice({});
  EXPECT_TRUE(shown[FieldCommands::kReverseContour].first);
  EXPECT_TRUE(shown[FieldCommands::kContourPoints].first);
  EXPECT_TRUE(shown[FieldCommands::kMonochrome].second);
  EXPECT_TRUE(shown[FieldCommands::kUndoContour].first);
  EXPECT_EQ(texts[FieldCommands::kUndoContour], "Undo segment");
  EXPECT_EQ(texts[FieldCommands::kContourMode], "Continue contour");
  // The press is remembered as the last click, in model units.
  const kv::gfx::Point l = view->ModelToLogical({view->LastClickPoint().x, view->LastClickPoint().y});
  EXPECT_LE(std::abs(l.x - at.x()), 1);
  EXPECT_LE(std::abs((c.height() - 1 - l.y) - at.y()), 1);
}

TEST(LegendTitle, WrapsAtBlanksOutsideMarksAndCutsWhatStillDoesNotFit) {
  // Six pixels a character of the text without its marks.
  const auto measure = [](const std::string& t) {
    int n = 0;
    for (unsigned char c : kv::ui::CBitmapControl::GetPlainText(t, kv::gfx::DT_NOPREFIX)) n += (c & 0xC0) != 0x80;
    return 6 * n;
  };
  const std::string ellipsis = "\xE2\x80\xA6";
  EXPECT_EQ(LegendWnd::FitLines("Temperature", 100, 2, measure), std::vector<std::string>{"Temperature"});
  EXPECT_EQ(LegendWnd::FitLines("Electric field", 60, 2, measure), (std::vector<std::string>{"Electric", "field"}));
  // A third line is not made: the second takes the rest and is cut.
  EXPECT_EQ(LegendWnd::FitLines("Electric field strength", 80, 2, measure),
            (std::vector<std::string>{"Electric", "field streng" + ellipsis}));
  EXPECT_EQ(LegendWnd::FitLines("Magnetisation", 40, 2, measure), std::vector<std::string>{"Magne" + ellipsis});
  // No break inside the braces of a mark.
  EXPECT_EQ(LegendWnd::FitLines("E{-a b} (V/m)", 30, 2, measure), (std::vector<std::string>{"E{-a b}", "(V/m)"}));
  EXPECT_TRUE(LegendWnd::FitLines("", 30, 2, measure).empty());
}

TEST(FieldFrameTimes, TheTimeCombosDecimalsFollowTheSpacing) {
  struct Case {
    std::vector<float> times;
    int decimals;
  };
  const Case cases[] = {
      {{}, 3}, {{5}, 3}, {{0, 10, 20}, 3}, {{0, 0.1f, 0.2f}, 3}, {{0, 0.001f, 0.002f, 0.003f}, 3},
      {{0, 0.0005f, 0.001f}, 4}, {{0, 0.01f, 0.01005f}, 5}, {{0, 2e-5f, 4e-5f}, 5}, {{0, 1e-8f}, 6}, {{1, 1}, 3},
  };
  for (const Case& c : cases) {
    std::string listed;
    for (float t : c.times) listed += std::to_string(t) + " ";
    EXPECT_EQ(FieldFrame::TimeDecimals(c.times), c.decimals) << listed;
  }
}

TEST_F(FieldWindowTest, ContourPointDialogTakesPolarPointsAndAsksOnCancelAfterTheStart) {
  FieldFrame* frame = Open("coaxial_capacitor");
  ASSERT_NE(frame, nullptr);
  FieldView* view = frame->MainView();
  frame->Results()->SetDisplayOption(kv::post::ResultsCommands::kDisplayPolar);
  ASSERT_TRUE(frame->Results()->DisplayPolar());
  const double unit = kv::post::LengthUnitFactor(frame->Results()->LengthUnit());
  const float r = static_cast<float>(0.9 * kv::examples::CoaxialOuterRadius() / unit);
  app_.SetQuiet(false);
  {
    ContourPointDialog dialog(*view);
    ASSERT_TRUE(dialog.Polar());
    dialog.show();
    // (r, 90°) is the point (0, r), exact on the axis.
    dialog.x->setText(QString::number(r));
    dialog.y->setText("90");
    dialog.angle->setEditText("0");
    dialog.add->click();
    EXPECT_EQ(view->ContourOf().pendingStart.x, 0.0f);
    EXPECT_FLOAT_EQ(view->ContourOf().pendingStart.y, r);
    // Cancel with only the start point asks; Yes keeps the dialog and the start point.
    host_.ScriptPrompts({kv::base::IDYES, kv::base::IDNO});
    const std::size_t asked = host_.Prompts().size();
    dialog.done->click();
    EXPECT_TRUE(dialog.isVisible());
    ASSERT_EQ(host_.Prompts().size(), asked + 1);
    EXPECT_EQ(host_.Prompts().back().buttons, kv::base::Buttons::YesNo);
    EXPECT_EQ(host_.Prompts().back().icon, kv::base::Icon::Question);
    EXPECT_EQ(view->ContourOf().pendingStart.x, 0.0f);
    // (r, 180°) adds the part from (0, r) to (-r, 0); the edits show the end polar after a reverse.
    dialog.y->setText("180");
    dialog.add->click();
    ASSERT_EQ(view->ContourOf().BranchCount(), 1u);
    const auto& part = view->ContourOf().Branches().front().parts.back();
    EXPECT_FLOAT_EQ(part.end.x, -r);
    EXPECT_EQ(part.end.y, 0.0f);
    dialog.reverse->click();
    EXPECT_NEAR(dialog.x->text().toDouble(), r, 1e-4 * r);
    EXPECT_NEAR(dialog.y->text().toDouble(), 90, 1e-4);
    // With a part entered, closing asks nothing.
    dialog.done->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(host_.Prompts().size(), asked + 1);
  }
  {
    view->OnCmdMsg(FieldCommands::kDeleteContour, 0, nullptr, nullptr);
    ContourPointDialog dialog(*view);
    dialog.show();
    dialog.x->setText(QString::number(r));
    dialog.y->setText("0");
    dialog.add->click();
    ASSERT_NE(view->ContourOf().pendingStart.x, FLT_MAX);
    // No forgets the start point and closes.
    host_.ScriptPrompts({kv::base::IDNO});
    dialog.done->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(view->ContourOf().pendingStart.x, FLT_MAX);
    EXPECT_EQ(view->ContourOf().BranchCount(), 0u);
  }
  app_.SetQuiet(true);
}

TEST_F(FieldWindowTest, ContourPointDialogsArcAngleComboAndItsWayBackToTheToolBar) {
  FieldFrame* frame = Open("coaxial_capacitor");
  ASSERT_NE(frame, nullptr);
  FieldView* view = frame->MainView();
  frame->SetArcAngle(180);
  EXPECT_EQ(frame->ArcAngle(), 180);
  {
    ContourPointDialog dialog(*view);
    dialog.show();
    // The tool bar's angle is the dialog's first: its item is selected.
    EXPECT_EQ(dialog.ArcAngle(), 180);
    EXPECT_EQ(dialog.angle->currentIndex(), 2);
    struct Case {
      const char* text;
      bool refused;
      double angle;
    };
    const Case cases[] = {{"450", false, 90}, {"-90", false, -90}, {" 45 ", false, 45}, {"45\u00b0", true, 45},
                          {"abc", true, 45}, {"", true, 45}, {"30", false, 30}};
    for (const Case& c : cases) {
      dialog.angle->setEditText(QString::fromUtf8(c.text));
      EXPECT_EQ(dialog.AngleRefused(), c.refused) << c.text;
      EXPECT_EQ(dialog.ArcAngle(), c.angle) << c.text;
    }
    // Choosing an item takes its angle.
    dialog.angle->setCurrentIndex(1);
    emit dialog.angle->activated(1);
    EXPECT_EQ(dialog.ArcAngle(), 90);
    EXPECT_FALSE(dialog.AngleRefused());
    // A refused angle stops the buttons: the text stays and the line says why.
    dialog.angle->setEditText(QString::fromUtf8("45\u00b0"));
    dialog.x->setText("1");
    dialog.y->setText("1");
    EXPECT_FALSE(dialog.AddPoint());
    EXPECT_EQ(view->ContourOf().pendingStart.x, FLT_MAX);
    EXPECT_EQ(dialog.angle->currentText(), QString::fromUtf8("45\u00b0"));
    EXPECT_FALSE(dialog.error->text().isEmpty());
    // Leaving an accepted angle shows it again with the degree sign.
    dialog.angle->setEditText("-90");
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(dialog.angle->lineEdit(), &out);
    EXPECT_EQ(dialog.angle->currentText(), QString::fromUtf8("-90\u00b0"));
    EXPECT_EQ(dialog.ArcAngle(), -90);
    // Cancel writes it back to the tool bar.
    dialog.done->click();
    EXPECT_FALSE(dialog.isVisible());
  }
  EXPECT_EQ(frame->ArcAngle(), -90);
  EXPECT_EQ(frame->AngleCombo()->currentText(), QString::fromUtf8("-90\u00b0"));
  {
    ContourPointDialog dialog(*view);
    dialog.show();
    EXPECT_EQ(dialog.ArcAngle(), -90);
    // The typed angle bends the next part: -90 turns clockwise.
    dialog.angle->setEditText("270");
    const double unit = kv::post::LengthUnitFactor(frame->Results()->LengthUnit());
    const double d = 0.5 * kv::examples::CoaxialOuterRadius() / unit;
    dialog.x->setText(QString::number(d));
    dialog.y->setText(QString::number(d));
    dialog.add->click();
    dialog.x->setText(QString::number(1.2 * d));
    dialog.add->click();
    ASSERT_EQ(view->ContourOf().BranchCount(), 1u);
    EXPECT_TRUE(view->ContourOf().Branches().front().parts.back().IsArc());
    // A refused angle is not written back.
    dialog.angle->setEditText("x");
    dialog.done->click();
    EXPECT_FALSE(dialog.isVisible());
  }
  EXPECT_EQ(frame->ArcAngle(), -90);
  {
    // Typed points that come back to the start close the contour and the dialog, whose
    // straight-line angle goes to the tool bar.
    view->OnCmdMsg(FieldCommands::kDeleteContour, 0, nullptr, nullptr);
    ContourPointDialog dialog(*view);
    dialog.show();
    dialog.angle->setCurrentIndex(0);
    emit dialog.angle->activated(0);
    const double unit = kv::post::LengthUnitFactor(frame->Results()->LengthUnit());
    const double d = 0.5 * kv::examples::CoaxialOuterRadius() / unit;
    const double corners[4][2] = {{d, d}, {1.2 * d, d}, {1.2 * d, 1.2 * d}, {d, d}};
    for (const auto& p : corners) {
      dialog.x->setText(QString::number(p[0]));
      dialog.y->setText(QString::number(p[1]));
      dialog.add->click();
    }
    ASSERT_EQ(view->ContourOf().BranchCount(), 1u);
    EXPECT_TRUE(view->ContourOf().Branches().front().Closed());
    EXPECT_FALSE(dialog.isVisible());
  }
  EXPECT_EQ(frame->ArcAngle(), 0);
}

TEST_F(FieldWindowTest, HalfTurnArcsByTheMouseAndByThePointDialogHaveTheirTrueLength) {
  FieldFrame* frame = Open("coaxial_capacitor");
  ASSERT_NE(frame, nullptr);
  FieldView* view = frame->MainView();
  const ResultsDocument& doc = *frame->Results();
  const double unit = kv::post::LengthUnitFactor(doc.LengthUnit());
  const float r = static_cast<float>(0.5 * (kv::examples::CoaxialInnerRadius() + kv::examples::CoaxialOuterRadius()) / unit);
  // The tool bar's 180 degrees bends a dragged part into a half circle over its chord.
  frame->SetArcAngle(180);
  view->OnCmdMsg(FieldCommands::kContourMode, 0, nullptr, nullptr);
  Drag(view->viewport(), PixelOf(*view, r, 0), PixelOf(*view, -r, 0));
  ASSERT_EQ(view->ContourOf().BranchCount(), 1u);
  {
    const auto& part = view->ContourOf().Branches().front().parts.front();
    ASSERT_TRUE(part.IsArc());
    const double chord = std::hypot(part.end.x - part.start.x, part.end.y - part.start.y);
    EXPECT_NEAR(part.radius, chord / 2, 1e-5 * chord);
    EXPECT_NEAR(view->ContourOf().length, std::numbers::pi * chord / 2, 1e-5 * chord);
  }
  // Closing by the tool bar's angle makes the full circle.
  view->OnCmdMsg(FieldCommands::kCloseContour, 0, nullptr, nullptr);
  ASSERT_TRUE(view->ContourOf().Branches().front().Closed());
  {
    const auto& first = view->ContourOf().Branches().front().parts.front();
    const double radius = first.radius;
    EXPECT_NEAR(view->ContourOf().length, 2 * std::numbers::pi * radius, 1e-5 * radius);
    EXPECT_NEAR(std::fabs(view->ContourOf().area), std::numbers::pi * radius * radius, 1e-5 * radius * radius);
  }
  view->OnCmdMsg(FieldCommands::kDeleteContour, 0, nullptr, nullptr);

  // Typed points with the dialog's 180 degrees: the same circle, exactly on the points.
  ContourPointDialog dialog(*view);
  dialog.show();
  dialog.angle->setEditText("180");
  ASSERT_FALSE(dialog.AngleRefused());
  dialog.x->setText(QString::number(r));
  dialog.y->setText("0");
  dialog.add->click();
  dialog.x->setText(QString::number(-r));
  dialog.add->click();
  ASSERT_EQ(view->ContourOf().BranchCount(), 1u);
  EXPECT_NEAR(view->ContourOf().length, std::numbers::pi * r, 1e-5 * r);
  dialog.close->click();
  ASSERT_TRUE(view->ContourOf().Branches().front().Closed());
  EXPECT_NEAR(view->ContourOf().length, 2 * std::numbers::pi * r, 1e-5 * r);
  EXPECT_NEAR(view->ContourOf().area, std::numbers::pi * r * r, 1e-5 * r * r);
}

TEST_F(FieldWindowTest, ZoomAndPickValuesWithTheMouse) {
  FieldFrame* frame = Open("coaxial_capacitor");
  ASSERT_NE(frame, nullptr);
  FieldView* view = frame->MainView();
  QWidget* vp = view->viewport();
  const kv::ui::ModelRect before = view->GetVisibleRect();
  // The tool bar's Zoom button turns zoom mode on and shows it checked.
  QAction* zoom = nullptr;
  for (QAction* a : frame->CommandActions())
    if (a->data().toUInt() == FieldCommands::kZoomIn) zoom = a;
  ASSERT_NE(zoom, nullptr);
  view->setFocus();
  zoom->trigger();
  ASSERT_TRUE(view->ZoomMode());
  EXPECT_TRUE(zoom->isChecked());
  const QSize c = view->ClientSize();
  Drag(vp, {c.width() / 2, c.height() / 4}, {c.width() * 3 / 4, c.height() / 2});
  const kv::ui::ModelRect after = view->GetVisibleRect();
  EXPECT_LT(after.Width(), before.Width() * 0.6);
  view->OnCmdMsg(FieldCommands::kZoomIn, 0, nullptr, nullptr);
  EXPECT_FALSE(view->ZoomMode());

  view->OnCmdMsg(FieldCommands::kPickValues, 0, nullptr, nullptr);
  ASSERT_TRUE(view->PickMode());
  EXPECT_NE(frame->ValuesPane(), nullptr);
  const ResultsDocument& doc = *frame->Results();
  int picked = 0;
  for (QPoint p : {QPoint{c.width() / 2 + 20, c.height() / 2 - 30}, QPoint{c.width() / 3, c.height() / 3}}) {
    Click(vp, p);
    const std::string status = view->StatusText();
    EXPECT_EQ(frame->StatusText().toStdString(), status);
    const kv::ui::ModelPoint click = view->LastPick();
    const std::optional<double> value = doc.ValueAt(view->Settings().colourQuantity, click.x, click.y);
    if (!value) continue;
    const std::size_t eq = status.find("= ");
    ASSERT_NE(eq, std::string::npos) << status;
    EXPECT_NEAR(std::stod(status.substr(eq + 2)), *value, 1e-5 * std::max(1.0, std::fabs(*value))) << status;
    ++picked;
  }
  EXPECT_GE(picked, 1);
}

// A picture that shows the whole model shows it whole again when its window changes size (a
// side pane opened beside it); a zoomed picture keeps its scale.
TEST_F(FieldWindowTest, AResizedPictureShowsTheWholeModelAgainUntilZoomed) {
  FieldFrame* frame = Open("coaxial_capacitor", {900, 600});
  ASSERT_NE(frame, nullptr);
  FieldView* view = frame->MainView();
  view->OnCmdMsg(FieldCommands::kZoomExtents, 0, nullptr, nullptr);
  // The coaxial model's centre is the origin.
  auto offCentre = [&] {
    const QPoint o = PixelOf(*view, 0, 0);
    const QSize c = view->ClientSize();
    return std::max(std::abs(o.x() - c.width() / 2), std::abs(o.y() - c.height() / 2));
  };
  EXPECT_LE(offCentre(), 2);
  for (QSize size : {QSize(500, 600), QSize(1000, 400)}) {
    frame->resize(size);
    QCoreApplication::processEvents();
    EXPECT_LE(offCentre(), 2) << size.width() << " x " << size.height();
  }
  view->OnCmdMsg(FieldCommands::kZoomCentre, 0, nullptr, nullptr);
  const QPoint unit = PixelOf(*view, 1, 0) - PixelOf(*view, 0, 0);
  frame->resize(700, 600);
  QCoreApplication::processEvents();
  EXPECT_EQ(PixelOf(*view, 1, 0) - PixelOf(*view, 0, 0), unit);
}

TEST_F(FieldWindowTest, ALengthUnitChangeScalesTheViewAndTheContour) {
  FieldFrame* frame = Open("coaxial_capacitor");
  ASSERT_NE(frame, nullptr);
  FieldView* view = frame->MainView();
  ResultsDocument& doc = *frame->Results();
  view->AddPartToContour(1, 1, 2, 1.5f, 0);
  ASSERT_EQ(view->ContourOf().BranchCount(), 1u);
  const kv::ui::ModelRect before = view->GetVisibleRect();
  const int unit = doc.LengthUnit();
  const int other = unit == 1 ? 2 : 1;  // millimetres, or centimetres from millimetres
  const double factor = kv::post::LengthUnitFactor(unit) / kv::post::LengthUnitFactor(other);
  doc.SetLengthUnit(kv::post::ResultsCommands::kLengthUnitFirst + static_cast<unsigned>(other));
  ASSERT_EQ(doc.LengthUnit(), other);
  const kv::ui::ModelRect after = view->GetVisibleRect();
  EXPECT_NEAR(after.Width(), before.Width() * factor, 1e-3 * before.Width() * factor);
  const auto& part = view->ContourOf().Branches().front().parts.front();
  EXPECT_NEAR(part.end.x, 2 * factor, 1e-4 * factor);
  // The picture still fills the view as before.
  view->RedrawNow();
  EXPECT_GT(CountNonWhite(view->BaseImage()), 1000);
}

TEST_F(FieldWindowTest, ContourByTheMouseAndByThePointDialog) {
  FieldFrame* frame = Open("coaxial_capacitor");
  ASSERT_NE(frame, nullptr);
  frame->Split(1, 2);
  ASSERT_EQ(frame->Views().size(), 2u);
  FieldView* view = frame->Views().front();
  FieldView* other = frame->Views().back();
  view->OnCmdMsg(FieldCommands::kContourMode, 0, nullptr, nullptr);
  EXPECT_TRUE(view->ContourMode());
  EXPECT_TRUE(other->ContourMode());
  const QSize c = view->ClientSize();
  // A drag (more than 2 pixels) shorter than the pick tolerance adds nothing.
  const int shortDrag = static_cast<int>(view->PickTolerance() * view->Scale() * 0.9);
  if (shortDrag > 2) {
    Drag(view->viewport(), {c.width() / 2, c.height() / 2}, {c.width() / 2 + shortDrag, c.height() / 2});
    EXPECT_EQ(view->ContourOf().BranchCount(), 0u);
  }
  Drag(view->viewport(), {c.width() / 4, c.height() / 2}, {c.width() * 3 / 4, c.height() / 3});
  ASSERT_EQ(view->ContourOf().BranchCount(), 1u);
  EXPECT_EQ(view->ContourOf().Branches().front().parts.size(), 1u);
  // The other pane keeps the same contour.
  ASSERT_EQ(other->ContourOf().BranchCount(), 1u);
  EXPECT_EQ(other->ContourOf().Branches().front().parts.size(), 1u);
  view->RedrawNow();
  view->BaseImage().save(QString::fromStdString(Output("contour-mouse.png").string()));

  ContourPointDialog dialog(*view);
  const auto& first = view->ContourOf().Branches().front().parts.front();
  dialog.x->setText(QString::number(first.end.x));
  dialog.y->setText("not a number");
  EXPECT_FALSE(dialog.AddPoint());
  EXPECT_EQ(dialog.y->text(), "not a number");  // the refused text stays
  EXPECT_FALSE(dialog.error->text().isEmpty());
  dialog.y->setText(QString::number(first.start.y));
  dialog.angle->setEditText("0");
  dialog.add->click();
  EXPECT_EQ(view->ContourOf().Branches().front().parts.size(), 2u);
  dialog.close->click();
  EXPECT_TRUE(view->ContourOf().Branches().front().Closed());
  EXPECT_TRUE(other->ContourOf().Branches().front().Closed());
  EXPECT_FALSE(view->ContourMode());
  EXPECT_GT(std::fabs(view->ContourOf().Branches().front().area), 0);
  // Undo takes the closing part back; the dialog shows the contour's end again.
  dialog.undo->click();
  ASSERT_EQ(view->ContourOf().Branches().front().parts.size(), 2u);
  EXPECT_NEAR(dialog.x->text().toDouble(), view->ContourOf().Branches().front().parts.back().end.x, 1e-4);
  // Reverse: the first part now starts where the last one ended.
  const auto lastEnd = view->ContourOf().Branches().front().parts.back().end;
  dialog.reverse->click();
  EXPECT_FLOAT_EQ(view->ContourOf().Branches().front().parts.front().start.x, lastEnd.x);
  EXPECT_FLOAT_EQ(other->ContourOf().Branches().front().parts.front().start.x, lastEnd.x);
  view->OnCmdMsg(FieldCommands::kDeleteContour, 0, nullptr, nullptr);
  EXPECT_EQ(view->ContourOf().BranchCount(), 0u);
  // A click inside a block, on no edge, with an empty contour takes the block; undo gives it back.
  if (!view->ContourMode()) view->OnCmdMsg(FieldCommands::kContourMode, 0, nullptr, nullptr);
  const double unit = kv::post::LengthUnitFactor(frame->Results()->LengthUnit());
  const float inside = static_cast<float>(0.93 * kv::examples::CoaxialOuterRadius() / unit * std::sqrt(0.5));
  Click(view->viewport(), PixelOf(*view, inside, inside));
  ASSERT_GE(view->ContourOf().BranchCount(), 1u);
  EXPECT_GE(other->ContourOf().BranchCount(), 1u);
  for (const auto& b : view->ContourOf().Branches()) EXPECT_TRUE(b.Closed());
  view->OnCmdMsg(FieldCommands::kUndoContour, 0, nullptr, nullptr);
  EXPECT_EQ(view->ContourOf().BranchCount(), 0u);
}

// A second drag continues the open branch from its end, wherever near it the button went
// down: the branch has no gap and its length is that of its parts.
TEST_F(FieldWindowTest, ASecondDragContinuesTheOpenBranchFromItsEnd) {
  FieldFrame* frame = Open("coaxial_capacitor");
  ASSERT_NE(frame, nullptr);
  FieldView* view = frame->MainView();
  const float mm = static_cast<float>(1e-3 / kv::post::LengthUnitFactor(frame->Results()->LengthUnit()));
  view->OnCmdMsg(FieldCommands::kContourMode, 0, nullptr, nullptr);
  // Both parts in the first dielectric, away from the model's edges and vertices.
  Drag(view->viewport(), PixelOf(*view, 2 * mm, 0.5f * mm), PixelOf(*view, 0.5f * mm, 2 * mm));
  ASSERT_EQ(view->ContourOf().BranchCount(), 1u);
  ASSERT_EQ(view->ContourOf().Branches().front().parts.size(), 1u);
  const values::Vec2f a = view->ContourOf().Branches().front().parts[0].start;
  const values::Vec2f b = view->ContourOf().Branches().front().parts[0].end;
  // Four pixels beside the end lie beyond the pick distance.
  ASSERT_GT(4 / view->Scale(), view->PickTolerance());
  // The band runs from the branch's end while the button is held.
  view->SetPictureLayers(3, view->Settings().colourQuantity, nullptr, -1, -1);
  view->RedrawNow();
  const QPoint press = PixelOf(*view, b.x, b.y) + QPoint(4, 0), release = PixelOf(*view, -2 * mm, 0.5f * mm);
  Mouse(view->viewport(), QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
  Mouse(view->viewport(), QEvent::MouseMove, release, Qt::NoButton, Qt::LeftButton);
  const QRect around =
      QRect(PixelOf(*view, a.x, a.y), release).normalized().united(QRect(press, QSize(1, 1))).adjusted(-30, -30, 30, 30);
  view->viewport()->grab().toImage().copy(around).scaled(around.size() * 3).save(
      QString::fromStdString(Output("contour-second-drag-band.png").string()));
  Mouse(view->viewport(), QEvent::MouseButtonRelease, release, Qt::LeftButton, Qt::NoButton);
  ASSERT_EQ(view->ContourOf().BranchCount(), 1u);
  const auto& parts = view->ContourOf().Branches().front().parts;
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[1].start.x, b.x);
  EXPECT_EQ(parts[1].start.y, b.y);
  const values::Vec2f c = parts[1].end;
  const double expected = std::hypot(b.x - a.x, b.y - a.y) + std::hypot(c.x - b.x, c.y - b.y);
  EXPECT_NEAR(view->ContourOf().length, expected, 1e-5 * expected);
  EXPECT_EQ(view->ContourOf().GetState(), values::ContourState::kOpen);
  // The two parts over the colour bands, magnified.
  view->RedrawNow();
  view->BaseImage().copy(around).scaled(around.size() * 3).save(
      QString::fromStdString(Output("contour-second-drag.png").string()));
}

// After a closed loop of model edges picked by clicks, a click in a block outside it takes that
// block into the contour together with the blocks the loop encloses, whichever way the loop
// runs.
TEST_F(FieldWindowTest, AClickInABlockAfterAClosedLoopOfModelEdgesAddsTheBlock) {
  FieldFrame* frame = Open("coaxial_capacitor");
  ASSERT_NE(frame, nullptr);
  FieldView* view = frame->MainView();
  const ResultsDocument& doc = *frame->Results();
  const float mm = static_cast<float>(1e-3 / kv::post::LengthUnitFactor(doc.LengthUnit()));
  const float x = 2.8f * mm, y = 2.8f * mm;  // beyond the loop, in the second dielectric
  const int inner = doc.FindBlockAt(2 * mm, 0), outer = doc.FindBlockAt(x, y);
  ASSERT_GE(inner, 0);
  ASSERT_GE(outer, 0);
  ASSERT_NE(inner, outer);
  for (const bool reversed : {false, true}) {
    view->OnCmdMsg(FieldCommands::kDeleteContour, 0, nullptr, nullptr);
    if (!view->ContourMode()) view->OnCmdMsg(FieldCommands::kContourMode, 0, nullptr, nullptr);
    // The circle between the two dielectrics, edge by edge, until it closes.
    for (double t = 0.3; t < 6.3 && view->ContourOf().GetState() != values::ContourState::kClosedEdges; t += 0.5)
      Click(view->viewport(), PixelOf(*view, static_cast<float>(3 * mm * std::cos(t)), static_cast<float>(3 * mm * std::sin(t))));
    ASSERT_EQ(view->ContourOf().GetState(), values::ContourState::kClosedEdges);
    if (reversed) view->OnCmdMsg(FieldCommands::kReverseContour, 0, nullptr, nullptr);
    const double loopArea = std::fabs(view->ContourOf().area);
    ASSERT_EQ(view->ContourOf().area < 0, reversed);
    Click(view->viewport(), PixelOf(*view, x, y));
    const values::Contour& c = view->ContourOf();
    EXPECT_EQ(c.stepCode, values::Contour::kStepBlock) << reversed;
    EXPECT_TRUE(c.BlockPicked(outer)) << reversed;
    EXPECT_TRUE(c.BlockPicked(inner)) << reversed;
    EXPECT_GT(c.area, loopArea) << reversed;
    // Undo gives the loop's blocks back without the clicked one.
    view->OnCmdMsg(FieldCommands::kUndoContour, 0, nullptr, nullptr);
    EXPECT_FALSE(c.BlockPicked(outer)) << reversed;
    EXPECT_TRUE(c.BlockPicked(inner)) << reversed;
    EXPECT_NEAR(c.area, loopArea, 1e-4 * loopArea) << reversed;
  }
}

// Picked points and the coordinates shown under the pointer are rounded to the view's grid.
TEST_F(FieldWindowTest, PickedPointsAndShownCoordinatesLieOnTheSnapGrid) {
  FieldFrame* frame = Open("coaxial_capacitor");
  ASSERT_NE(frame, nullptr);
  FieldView* view = frame->MainView();
  QWidget* vp = view->viewport();
  const double step = view->Grid().stepX;
  EXPECT_DOUBLE_EQ(step, ::NiceNumber(1 / view->Scale()));
  EXPECT_DOUBLE_EQ(view->Grid().stepY, step);
  const auto onGrid = [&](float v) { return std::fabs(v / step - std::round(v / step)) < 1e-3; };
  const QSize c = view->ClientSize();
  const QPoint at{c.width() / 2 + 37, c.height() / 2 - 23};
  const kv::ui::ModelPoint exact = view->LogicalToModel({at.x(), c.height() - 1 - at.y()});
  ASSERT_FALSE(onGrid(exact.x) && onGrid(exact.y));
  Mouse(vp, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
  const QStringList shown = frame->StatusText().split(", ");
  ASSERT_EQ(shown.size(), 2) << frame->StatusText().toStdString();
  EXPECT_TRUE(onGrid(shown[0].toFloat()) && onGrid(shown[1].toFloat())) << frame->StatusText().toStdString();
  view->OnCmdMsg(FieldCommands::kPickValues, 0, nullptr, nullptr);
  ASSERT_TRUE(view->PickMode());
  Click(vp, at);
  const kv::ui::ModelPoint pick = view->LastPick();
  EXPECT_TRUE(onGrid(pick.x) && onGrid(pick.y)) << pick.x << ", " << pick.y;
  EXPECT_LE(std::fabs(pick.x - exact.x), step / 2 + 1e-6);
  EXPECT_LE(std::fabs(pick.y - exact.y), step / 2 + 1e-6);
  EXPECT_FLOAT_EQ(shown[0].toFloat(), pick.x);
  EXPECT_FLOAT_EQ(shown[1].toFloat(), pick.y);
}

// A typed point is taken as typed unless it lies within a hundredth of the pick distance of a
// model vertex: 0.3 pick distances beside a vertex it stays beside it.
TEST_F(FieldWindowTest, TypedContourPointsGoOntoAModelVertexOnlyWhenAlmostOnIt) {
  FieldFrame* frame = Open("coaxial_capacitor");
  ASSERT_NE(frame, nullptr);
  FieldView* view = frame->MainView();
  const ResultsDocument& doc = *frame->Results();
  const float mm = static_cast<float>(1e-3 / kv::post::LengthUnitFactor(doc.LengthUnit()));
  // The model vertex nearest (1 mm, 0), on the inner conductor.
  int vertex = -1;
  double best = DBL_MAX;
  for (std::size_t v = 0; v < doc.Mesh().vertices.size(); ++v) {
    if (doc.Mesh().vertices[v].firstEnd < 0) continue;
    const double d = std::hypot(doc.VertexX(v) - mm, doc.VertexY(v));
    if (d < best) best = d, vertex = static_cast<int>(v);
  }
  ASSERT_GE(vertex, 0);
  const float vx = doc.VertexX(static_cast<std::size_t>(vertex)), vy = doc.VertexY(static_cast<std::size_t>(vertex));
  ASSERT_LT(best, 0.1 * mm);
  const double tolerance = view->PickTolerance();
  ContourPointDialog dialog(*view);
  const auto type = [&](double x, double y) {
    dialog.x->setText(QString::number(x, 'g', 9));
    dialog.y->setText(QString::number(y, 'g', 9));
    dialog.add->click();
  };
  type(-2 * mm, 0.5 * mm);
  const struct {
    double offset;
    bool onVertex;
  } cases[] = {{0.3, false}, {0.005, true}};
  std::size_t parts = 0;
  for (const auto& k : cases) {
    const float x = static_cast<float>(vx + k.offset * tolerance);
    type(x, vy);
    ASSERT_EQ(view->ContourOf().Branches().front().parts.size(), ++parts) << k.offset;
    const values::LinePart& last = view->ContourOf().Branches().front().parts.back();
    EXPECT_EQ(last.endSnap.AtVertex(), k.onVertex) << k.offset;
    EXPECT_EQ(last.end.x, k.onVertex ? vx : x) << k.offset;
    EXPECT_EQ(last.end.y, vy) << k.offset;
  }
}

TEST_F(FieldWindowTest, LegendRangePickingAndAutomaticRange) {
  FieldFrame* frame = Open("heat_sink_fin", {700, 500});
  ASSERT_NE(frame, nullptr);
  FieldView* view = frame->MainView();
  LegendWnd* legend = frame->Legend();
  ASSERT_NE(legend, nullptr);
  legend->RenderNow();
  const int q = view->Settings().colourQuantity;
  const auto automatic = view->Settings().range[static_cast<std::size_t>(q)];
  const int top = legend->ScaleTop(), bottom = legend->ScaleBottom();
  ASSERT_GT(bottom - top, 40);
  QWidget* lv = legend->viewport();
  // A band of 3 pixels or less changes nothing.
  Drag(lv, {10, top + 10}, {10, top + 12});
  EXPECT_EQ(view->Settings().range[static_cast<std::size_t>(q)], automatic);
  Drag(lv, {10, top + (bottom - top) / 4}, {10, top + (bottom - top) * 3 / 4});
  const auto picked = view->Settings().range[static_cast<std::size_t>(q)];
  const double span = automatic[1] - automatic[0];
  EXPECT_NEAR(picked[0], automatic[0] + 0.25 * span, 0.02 * span);
  EXPECT_NEAR(picked[1], automatic[0] + 0.75 * span, 0.02 * span);
  // Copy: the legend's picture on the clipboard, rendered when asked for.
  legend->OnCmdMsg(57634, 0, nullptr, nullptr);
  const QMimeData* copied = QApplication::clipboard()->mimeData();
  ASSERT_NE(copied, nullptr);
  EXPECT_TRUE(copied->hasFormat("image/svg+xml"));
  EXPECT_TRUE(copied->data("image/svg+xml").contains("<svg"));
  Mouse(lv, QEvent::MouseButtonDblClick, {10, top + 5}, Qt::LeftButton, Qt::LeftButton);
  const auto restored = view->Settings().range[static_cast<std::size_t>(q)];
  EXPECT_NEAR(restored[0], automatic[0], 1e-6 * std::max(1.0f, std::fabs(automatic[0])));
  EXPECT_NEAR(restored[1], automatic[1], 1e-6 * std::max(1.0f, std::fabs(automatic[1])));
}

TEST_F(FieldWindowTest, PictureDialogApplyCancelAndDefaults) {
  FieldFrame* frame = Open("coaxial_capacitor");
  ASSERT_NE(frame, nullptr);
  FieldView* view = frame->MainView();
  const auto opening = view->Settings();
  PictureDialog dialog(*view);
  dialog.colourMap->setChecked(true);
  dialog.colours->setText("2");
  EXPECT_FALSE(dialog.Apply());
  EXPECT_EQ(dialog.colours->text(), "2");
  EXPECT_FALSE(dialog.error->text().isEmpty());
  dialog.colours->setText("12");
  dialog.isolineStep->setText("0");
  EXPECT_FALSE(dialog.Apply());
  dialog.isolineStep->setText("0.1");
  dialog.minimum->setText("1");
  dialog.maximum->setText("0");
  ASSERT_TRUE(dialog.Apply());
  EXPECT_EQ(view->Settings().colourCount, 12);
  EXPECT_TRUE(view->Settings().displayFlags & kv::post::picture::Layers::kColourMap);
  const auto& r = view->Settings().range[static_cast<std::size_t>(view->Settings().colourQuantity)];
  EXPECT_LT(r[0], r[1]);  // an inverted range is swapped
  EXPECT_NE(frame->Legend(), nullptr);
  // Default fills the edit with the default of the values in view.
  dialog.FillDefault(dialog.isolineStep);
  const kv::ui::ModelRect v = view->GetVisibleRect();
  const auto defaults = kv::post::picture::ComputeVisibleDefaults(*frame->Results(), {v.left, v.bottom, v.right, v.top}, 20);
  EXPECT_FLOAT_EQ(dialog.isolineStep->text().toFloat(), defaults.isolineStep);
  dialog.reject();
  EXPECT_EQ(view->Settings().displayFlags, opening.displayFlags);
  EXPECT_EQ(view->Settings().colourCount, opening.colourCount);
  EXPECT_EQ(frame->Legend() != nullptr, (opening.displayFlags & 1) != 0);
}

TEST_F(FieldWindowTest, AnimationOfTheSlabLayers) {
  FieldFrame* frame = Open("slab_heating");
  ASSERT_NE(frame, nullptr);
  FieldView* view = frame->MainView();
  const ResultsDocument& doc = *frame->Results();
  const std::vector<float> times = doc.GetLayerTimes();
  ASSERT_GE(times.size(), 3u);
  const double before = doc.CurrentLayerTime();
  view->StartAnimation(5);
  ASSERT_TRUE(view->Animating());
  QElapsedTimer clock;
  clock.start();
  // The recording shows its progress in the status bar.
  bool progressShown = false;
  while (!view->Playing() && clock.elapsed() < 20000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    progressShown = progressShown || frame->StatusText().contains("Recording");
  }
  EXPECT_TRUE(progressShown);
  ASSERT_TRUE(view->Playing());
  ASSERT_EQ(view->AnimationFrameCount(), static_cast<int>(times.size()));
  // The frames, read back from the store, show the heating: not all the same picture.
  const QImage first = view->AnimationFrame(0);
  ASSERT_FALSE(first.isNull());
  int differing = 0;
  for (int i = 1; i < view->AnimationFrameCount(); ++i) differing += view->AnimationFrame(i) != first;
  EXPECT_GT(differing, 0);
  view->AnimationFrame(view->AnimationFrameCount() - 1).save(QString::fromStdString(Output("slab-last-frame.png").string()));
  // The worker posts the frames; the view shows them and the time combo follows the frame on screen.
  clock.restart();
  while (view->FramesPlayed() < 2 * view->AnimationFrameCount() && clock.elapsed() < 10000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_GE(view->FramesPlayed(), 2 * view->AnimationFrameCount());
  EXPECT_NEAR(frame->TimeCombo()->currentData().toDouble(), times[static_cast<std::size_t>(view->ShownLayer())], 1e-6);
  // The speed commands change the frame delay while it plays.
  const int delay = view->Speed().Delay();
  view->OnCmdMsg(FieldCommands::kSlower, 0, nullptr, nullptr);
  EXPECT_GT(view->Speed().Delay(), delay);
  // A zoom ends it; the document and the time combo are back at the layer shown before.
  view->OnCmdMsg(FieldCommands::kZoomCentre, 0, nullptr, nullptr);
  EXPECT_FALSE(view->Animating());
  EXPECT_FALSE(view->Playing());
  EXPECT_NEAR(doc.CurrentLayerTime(), before, 1e-6);
  const double combo = frame->TimeCombo()->currentData().toDouble();
  EXPECT_NEAR(combo, doc.CurrentLayerTime(), 1e-4 * std::max(1.0, std::fabs(combo)));
  // Choosing a time in the combo moves the document to that layer.
  frame->TimeCombo()->setCurrentIndex(0);
  emit frame->TimeCombo()->activated(0);
  EXPECT_NEAR(doc.CurrentLayerTime(), times[0], 1e-6);

  // Esc during the recording cancels it after the frame in hand: no playback.
  const double start = doc.CurrentLayerTime();
  view->StartAnimation(5);
  clock.restart();
  while (view->AnimationFrameCount() < 1 && clock.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  ASSERT_GE(view->AnimationFrameCount(), 1);
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(view, &esc);
  EXPECT_FALSE(view->Animating());
  EXPECT_FALSE(view->Playing());
  EXPECT_TRUE(frame->StatusText().isEmpty());
  EXPECT_NEAR(doc.CurrentLayerTime(), start, 1e-6);
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_FALSE(view->Playing());

  // Closing the window while it plays stops and joins the worker first.
  view->StartAnimation(1);
  clock.restart();
  while (view->FramesPlayed() < 2 && clock.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  ASSERT_TRUE(view->Playing());
  frame->close();
  app_.GetDocManager().CloseAllDocuments(true);
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

TEST_F(FieldWindowTest, PrintToPdfAndExportWithTheLegend) {
  FieldFrame* frame = Open("heat_sink_fin", {700, 500});
  ASSERT_NE(frame, nullptr);
  FieldView* view = frame->MainView();
  ASSERT_NE(frame->Legend(), nullptr);
  // Saved by the picture command (32711) and copied (57634): the picture as the window shows
  // it, the legend at the right as wide beside the field as on the screen, its bar with the
  // picture's highest and lowest colours.
  const int n = view->Settings().colourCount;
  const int viewWidth = view->ClientSize().width(), legendWidth = frame->Legend()->width();
  auto checkLegendBeside = [&](const QImage& picture) {
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.width(), viewWidth + legendWidth);
    const int split = viewWidth;
    std::map<int, int> levels;
    for (int y = 0; y < picture.height(); ++y)
      for (int x = split + 2; x < picture.width(); ++x) {
        const auto [level, distance] = NearestLevel(picture.pixel(x, y), n);
        if (distance == 0) ++levels[level];
      }
    EXPECT_GT(levels[0], 0);
    EXPECT_GT(levels[n - 1], 0);
    // The picture at the left has its bands.
    EXPECT_GT(CountNonWhite(picture.copy(0, 0, split - 2, picture.height())), 10000);
  };
  const fs::path saved = Output("export.png");
  fs::remove(saved);
  kv::ui::CCanvas::SetOptionsDialog([](kv::gfx::Size&, int&, int&, int) { return true; });
  host_.ScriptFileDialogs({saved});
  view->OnCmdMsg(32711, kv::doc::kCommandCode, nullptr, nullptr);
  kv::ui::CCanvas::SetOptionsDialog(nullptr);
  checkLegendBeside(QImage(QString::fromStdString(saved.string())));
  view->OnCmdMsg(57634, kv::doc::kCommandCode, nullptr, nullptr);
  const QMimeData* copied = QApplication::clipboard()->mimeData();
  ASSERT_NE(copied, nullptr);
  checkLegendBeside(QImage::fromData(copied->data(QStringLiteral("image/png")), "PNG"));
  // The legend pane in the window keeps its own range-picking span after the exports.
  frame->Legend()->viewport()->repaint();
  EXPECT_GT(frame->Legend()->ScaleTop(), 0);
  EXPECT_LT(frame->Legend()->ScaleBottom(), frame->Legend()->ClientSize().height());

  const QSize size{800, 500};
  auto draw = [view](kv::gfx::DC& dc, QSize s) { view->DrawForExport(dc, s, true); };

  const QByteArray svg = kv::gui::RenderSvg(size, draw);
  const QString svgPath = QString::fromStdString(Output("export.svg").string());
  ASSERT_TRUE(kv::gui::WriteFileAtomically(svgPath, svg));
  QFile svgFile(svgPath);
  ASSERT_TRUE(svgFile.open(QIODevice::ReadOnly));
  const QByteArray svgBack = svgFile.readAll();
  EXPECT_TRUE(svgBack.contains("<svg"));
  EXPECT_TRUE(svgBack.contains("polygon") || svgBack.contains("path"));

  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  const QString pdf = QString::fromStdString(Output("print.pdf").string());
  QFile::remove(pdf);
  printer.setOutputFileName(pdf);
  ASSERT_TRUE(view->DoPrint(printer));
  QFile pdfFile(pdf);
  ASSERT_TRUE(pdfFile.open(QIODevice::ReadOnly));
  const QByteArray pdfBytes = pdfFile.readAll();
  EXPECT_TRUE(pdfBytes.startsWith("%PDF"));
  EXPECT_GT(pdfBytes.size(), 2000);
}

TEST_F(FieldWindowTest, BeamOfElectronsFromAClickWithItsSheet) {
  FieldFrame* frame = Open("coaxial_capacitor", {700, 600});
  ASSERT_NE(frame, nullptr);
  FieldView* view = frame->MainView();
  kv::doc::CmdUI update(FieldCommands::kBeamMode);
  view->OnCmdMsg(FieldCommands::kBeamMode, kv::doc::kUpdateCode, &update, nullptr);
  EXPECT_TRUE(update.Enabled());
  view->OnCmdMsg(FieldCommands::kBeamMode, 0, nullptr, nullptr);
  ASSERT_TRUE(view->BeamMode());
  BeamSheet* sheet = view->Sheet();
  ASSERT_NE(sheet, nullptr);
  EXPECT_TRUE(sheet->isVisible());
  // A refused entry keeps its text and says why; a click in the picture then changes nothing.
  sheet->mass->setText("0");
  EXPECT_FALSE(sheet->Save());
  EXPECT_EQ(sheet->mass->text(), "0");
  EXPECT_FALSE(sheet->error->text().isEmpty());
  const ResultsDocument& doc = *frame->Results();
  const double unit = kv::post::LengthUnitFactor(doc.LengthUnit());
  const double r = (kv::examples::CoaxialInnerRadius() + kv::examples::CoaxialOuterRadius()) / 2 / unit;
  const QPoint at = PixelOf(*view, static_cast<float>(r * 0.6), static_cast<float>(r * 0.8 + 0.01 * r));
  Click(view->viewport(), at);
  EXPECT_FALSE(view->Beam()->Computed());
  // Energy typed: the speed follows (1 keV electron).
  sheet->preset->setCurrentIndex(0);
  emit sheet->preset->activated(0);
  sheet->energyUnit->setCurrentIndex(1);
  emit sheet->energyUnit->activated(1);
  sheet->energy->setText("1");
  emit sheet->energy->textEdited("1");
  EXPECT_NEAR(sheet->speed->text().toDouble(), kv::post::beams::SpeedFromEnergy(1000 * kv::post::beams::kElementaryCharge,
                                                                                 kv::post::beams::kElectronMass), 1e5);
  Click(view->viewport(), at);
  ASSERT_TRUE(view->Beam()->Computed());
  EXPECT_EQ(view->Beam()->Trajectories().size(), 11u);
  for (const auto& t : view->Beam()->Trajectories()) EXPECT_FALSE(t.pieces.empty());
  // The trajectories are drawn in the beam's colour.
  view->RedrawNow();
  const QImage image = view->BaseImage();
  image.save(QString::fromStdString(Output("beam.png").string()));
  int green = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) green += (image.pixel(x, y) & 0xFFFFFF) == 0x008000;
  EXPECT_GT(green, 100);
  // Moving over a trajectory picks it; the sheet shows its values.
  const auto& piece = view->Beam()->Trajectories()[5].pieces[3];
  const QPoint over = PixelOf(*view, static_cast<float>(piece.endPos[0] / unit), static_cast<float>(piece.endPos[1] / unit));
  Mouse(view->viewport(), QEvent::MouseMove, over, Qt::NoButton, Qt::NoButton);
  EXPECT_GE(view->PickedTrajectory(), 0);
  EXPECT_FALSE(sheet->timeToPoint->text().isEmpty());
  EXPECT_GT(sheet->pathToPoint->text().toDouble(), 0);
  view->OnCmdMsg(FieldCommands::kBeamMode, 0, nullptr, nullptr);
  EXPECT_FALSE(view->BeamMode());
  EXPECT_FALSE(sheet->isVisible());
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The Values window

namespace vv = kv::post::valuesview;

void DoubleClick(QWidget* target, QPoint p) {
  Click(target, p);
  Mouse(target, QEvent::MouseButtonDblClick, p, Qt::LeftButton, Qt::LeftButton);
  Mouse(target, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
  QCoreApplication::processEvents();
}

/// A double click on the row of a Values item, as the user makes it.
void DoubleClickItem(ValuesWnd& values, int id) {
  values.Sync();
  vv::ValuesItem* item = values.FindItem(id);
  ASSERT_NE(item, nullptr) << id;
  QTreeWidgetItem* w = values.WidgetItemOf(*item);
  ASSERT_NE(w, nullptr) << id;
  values.Tree()->scrollToItem(w);
  // On the name, right of the indentation and inside the viewport.
  QTreeWidget* tree = values.Tree();
  const int nameEnd = std::min(tree->columnWidth(0), tree->viewport()->width()) - 4;
  const QPoint at(nameEnd, tree->visualItemRect(w).center().y());
  ASSERT_EQ(values.Tree()->itemAt(at), w) << id << " at " << at.x() << "," << at.y();
  DoubleClick(values.Tree()->viewport(), at);
  values.Sync();
}

void PressReturn(QWidget* target) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(target, &release);
  QCoreApplication::processEvents();
}

/// The value an item's row shows ("name symbol = value unit").
double ShownValue(const ValuesWnd& values, const vv::ValuesItem& item) {
  const QTreeWidgetItem* w = values.WidgetItemOf(item);
  if (w == nullptr) return std::nan("");
  const QString text = w->text(0);
  const int eq = text.indexOf(QStringLiteral(" = "));
  return eq < 0 ? std::nan("") : text.mid(eq + 3).section(' ', 0, 0).toDouble();
}

TEST_F(FieldWindowTest, ValuesWindowShowsTheLocalValuesOfAPickedOrTypedPoint) {
  FieldFrame* frame = Open("coaxial_capacitor", {900, 640});
  ASSERT_NE(frame, nullptr);
  FieldView* view = frame->MainView();
  const ResultsDocument& doc = *frame->Results();
  view->OnCmdMsg(FieldCommands::kPickValues, 0, nullptr, nullptr);
  ValuesWnd* values = frame->Values();
  ASSERT_NE(values, nullptr);
  ASSERT_EQ(frame->ValuesPane(), values);
  QCoreApplication::processEvents();
  view->RedrawNow();
  const double unit = kv::post::LengthUnitFactor(doc.LengthUnit());
  const int q = view->Settings().colourQuantity;
  const auto expectPoint = [&](float x, float y) {
    const vv::ValuesItem* item = values->FindItem(q);
    ASSERT_NE(item, nullptr);
    const std::optional<double> engine = doc.ValueAt(q, x, y);
    ASSERT_TRUE(engine.has_value());
    EXPECT_NEAR(item->value, *engine, 1e-5 * std::max(1.0, std::fabs(*engine)));
    EXPECT_NEAR(ShownValue(*values, *item), *engine, 1e-5 * std::max(1.0, std::fabs(*engine)));
    EXPECT_NEAR(values->FindItem(vv::ItemIds::kCartesianX)->value, x, 1e-5 * std::fabs(x) + 1e-9);
    EXPECT_NEAR(values->FindItem(vv::ItemIds::kCartesianY)->value, y, 1e-5 * std::fabs(y) + 1e-9);
  };

  // A click in the dielectric: the chapter opens with the point and its values.
  const float r = static_cast<float>(2e-3 / unit);
  Click(view->viewport(), PixelOf(*view, r * 0.8f, r * 0.6f));
  values->Sync();
  const kv::ui::ModelPoint click = view->LastPick();
  EXPECT_TRUE(values->Model().Local().Root()->expanded);
  expectPoint(click.x, click.y);

  // The point typed into the x row: a refused text stays in the editor and says why.
  DoubleClickItem(*values, vv::ItemIds::kCartesianX);
  QLineEdit* editor = values->LabelEditor();
  ASSERT_NE(editor, nullptr);
  for (const char* refused : {"1 2 3", "abc", ""}) {
    editor->setText(refused);
    PressReturn(editor);
    ASSERT_EQ(values->LabelEditor(), editor) << refused;
    EXPECT_EQ(editor->text(), refused);
    EXPECT_FALSE(values->Message()->text().isEmpty()) << refused;
  }
  const float tx = static_cast<float>(-3.5e-3 / unit), ty = static_cast<float>(1e-3 / unit);
  editor->setText(QString("%1; %2").arg(tx).arg(ty));
  PressReturn(editor);
  values->Sync();
  EXPECT_EQ(values->LabelEditor(), nullptr);
  EXPECT_TRUE(values->Message()->text().isEmpty());
  expectPoint(tx, ty);
  // The cursor went onto the typed point, which the active view shows.
  ASSERT_EQ(frame->GetActiveView(), view);
  const float sx = static_cast<float>(values->FindItem(vv::ItemIds::kCartesianX)->value);
  const float sy = static_cast<float>(values->FindItem(vv::ItemIds::kCartesianY)->value);
  EXPECT_EQ(QCursor::pos(), view->viewport()->mapToGlobal(PixelOf(*view, sx, sy)));

  // Inside the inner conductor's hole there is no field: a message instead of the values.
  if (!doc.ValueAt(q, 0, 0)) {
    Click(view->viewport(), PixelOf(*view, 0, 0));
    values->Sync();
    EXPECT_EQ(values->FindItem(q), nullptr);
  }
}

TEST_F(FieldWindowTest, ValuesWindowIntegralsFollowTheContourDrawnByTheMouse) {
  FieldFrame* frame = Open("coaxial_capacitor", {900, 640});
  ASSERT_NE(frame, nullptr);
  FieldView* view = frame->MainView();
  const ResultsDocument& doc = *frame->Results();
  frame->CreateSidePane(0);
  ValuesWnd* values = frame->Values();
  ASSERT_NE(values, nullptr);
  QCoreApplication::processEvents();
  view->RedrawNow();
  view->OnCmdMsg(FieldCommands::kContourMode, 0, nullptr, nullptr);
  const QSize c = view->ClientSize();
  Drag(view->viewport(), {c.width() / 4, c.height() / 2}, {c.width() * 3 / 4, c.height() / 3});
  ASSERT_EQ(view->ContourOf().BranchCount(), 1u);

  // The root lists the quantities; each opens on a double click with the engine's value.
  DoubleClickItem(*values, vv::IntegralTexts::kRoot);
  vv::IntegralValuesChapter& integral = values->Model().Integral();
  ASSERT_TRUE(integral.Root()->expanded);
  std::vector<vv::QuantitySubtree*> subtrees;
  for (const auto& item : integral.Items())
    if (auto* s = dynamic_cast<vv::QuantitySubtree*>(item.get()); s != nullptr && !s->IsVector()) subtrees.push_back(s);
  ASSERT_GE(subtrees.size(), 2u);
  const auto expectEngineValues = [&] {
    vv::DocumentIntegralSource engine(doc, view->ContourOf());
    for (vv::QuantitySubtree* s : subtrees) {
      SCOPED_TRACE(s->name);
      ASSERT_TRUE(s->expanded);
      ASSERT_EQ(s->children.size(), 1u);
      const double expected = engine.Compute(s->entry.Code())[0];
      EXPECT_NEAR(s->children.front()->value, expected, 1e-9 * std::max(1.0, std::fabs(expected)));
      EXPECT_NEAR(ShownValue(*values, *s->children.front()), expected, 1e-5 * std::fabs(expected) + 1e-30);
    }
  };
  for (vv::QuantitySubtree* s : subtrees) DoubleClickItem(*values, s->id);
  expectEngineValues();
  // A longer contour: the opened quantities are computed again and stay open.
  const auto& end = view->ContourOf().Branches().front().parts.back().end;
  view->AddPartToContour(end.x, end.y, end.x, end.y + (view->GetVisibleRect().Height() / 4), 0);
  values->Sync();
  subtrees.clear();
  for (const auto& item : integral.Items())
    if (auto* s = dynamic_cast<vv::QuantitySubtree*>(item.get()); s != nullptr && s->expanded && !s->IsVector()) subtrees.push_back(s);
  ASSERT_GE(subtrees.size(), 2u);
  expectEngineValues();
}

TEST_F(FieldWindowTest, CapacitanceWizardPageByPageGivesTheEnginesCapacitance) {
  FieldFrame* frame = Open("coaxial_capacitor", {1000, 640});
  ASSERT_NE(frame, nullptr);
  FieldView* view = frame->MainView();
  const ResultsDocument& doc = *frame->Results();
  // A circle between the conductors, typed as two half-turn arcs.
  const double unit = kv::post::LengthUnitFactor(doc.LengthUnit());
  const float r = static_cast<float>(2e-3 / unit);
  view->AddPartToContour(r, 0, -r, 0, std::numbers::pi);
  view->CloseContour(std::numbers::pi);
  ASSERT_TRUE(view->ContourOf().Branches().front().Closed());
  view->OnCmdMsg(FieldCommands::kPickValues, 0, nullptr, nullptr);
  ValuesWnd* values = frame->Values();
  ASSERT_NE(values, nullptr);
  ASSERT_NE(values->WizardChapter(), nullptr);
  QCoreApplication::processEvents();

  DoubleClickItem(*values, vv::WizardIds::kCapacitance);
  CapacitanceWizardDialog* wizard = values->Wizard();
  ASSERT_NE(wizard, nullptr);
  EXPECT_EQ(wizard->Pages()->currentIndex(), 0);
  EXPECT_FALSE(wizard->back->isEnabled());
  EXPECT_FALSE(wizard->finish->isEnabled());
  wizard->next->click();
  ASSERT_EQ(wizard->Pages()->currentIndex(), 1);
  // The inner conductor's potential is the voltage: both conductors under the edge group,
  // each with its potential in its text.
  MultiTree* electrodes = wizard->ElectrodeTree();
  ASSERT_EQ(electrodes->topLevelItemCount(), 1);
  QTreeWidgetItem* edges = electrodes->topLevelItem(0);
  EXPECT_EQ(edges->text(0), QStringLiteral("Edge electrodes"));
  EXPECT_TRUE(edges->isExpanded());
  ASSERT_EQ(edges->childCount(), 2);
  QTreeWidgetItem* inner = CapacitanceWizardDialog::EntryItem(electrodes, QStringLiteral("Inner conductor"));
  ASSERT_NE(inner, nullptr);
  EXPECT_TRUE(inner->text(0).startsWith(QStringLiteral("Inner conductor, U = 1"))) << inner->text(0).toStdString();
  EXPECT_TRUE(inner->text(0).endsWith(QStringLiteral(" V")));
  EXPECT_EQ(electrodes->ItemImage(inner), 6);  // a given potential, not 0
  SelectEntry(electrodes, QStringLiteral("Inner conductor"));
  EXPECT_NEAR(wizard->Sheet().electrodesPage.value, 1, 1e-6);
  wizard->grab().save(QString::fromStdString(Output("capacitance-wizard-electrodes.png").string()));
  wizard->next->click();
  ASSERT_EQ(wizard->Pages()->currentIndex(), 2);
  MultiTree* charges = wizard->ChargeTree();
  ASSERT_EQ(charges->topLevelItemCount(), 1);  // the contour's charge
  EXPECT_TRUE(charges->topLevelItem(0)->text(0).contains(QStringLiteral(", Q = ")));
  EXPECT_EQ(charges->ItemImage(charges->topLevelItem(0)), 11);
  SelectEntry(charges, charges->topLevelItem(0)->data(0, Qt::UserRole + 1).toString());
  wizard->computeEnergy->click();
  EXPECT_FALSE(wizard->EnergyText()->text().isEmpty());
  wizard->next->click();
  ASSERT_EQ(wizard->Pages()->currentIndex(), 3);
  EXPECT_TRUE(wizard->finish->isEnabled());
  EXPECT_FALSE(wizard->next->isEnabled());
  QCoreApplication::processEvents();
  frame->grab().save(QString::fromStdString(Output("values-wizard-frame.png").string()));
  wizard->grab().save(QString::fromStdString(Output("capacitance-wizard.png").string()));

  const double Q = values::ContourChargeEntry(doc, view->ContourOf()).charge;
  const double W = values::ModelFieldEnergy(doc, 12);
  const values::Capacitance engine = values::CapacitanceOf(Q, 1, W);
  EXPECT_NEAR(wizard->Sheet().CByCharge(), engine.byCharge, 1e-6 * engine.byCharge);
  EXPECT_NEAR(wizard->Sheet().CByEnergy(), engine.byEnergy, 1e-6 * engine.byEnergy);
  const kv::examples::Example& example = kv::examples::Examples().front();
  ASSERT_EQ(example.name, "coaxial_capacitor");
  EXPECT_NEAR(wizard->Sheet().CByEnergy() * 1e12 / example.reference, 1, example.tolerance);
  EXPECT_NEAR(wizard->Sheet().CByCharge() * 1e12 / example.reference, 1, example.tolerance);
  const float shownByCharge = wizard->Sheet().CByCharge();
  wizard->finish->click();
  QCoreApplication::processEvents();
  values->Sync();
  // The results stay in the wizard chapter.
  const vv::ValuesItem* byCharge = values->FindItem(vv::CapacitanceWizard::kByChargeItem);
  ASSERT_NE(byCharge, nullptr);
  EXPECT_FLOAT_EQ(static_cast<float>(byCharge->value), shownByCharge);
}

/// A left click in the middle of a button, as the user makes it.
void ClickButton(QPushButton* button) {
  Click(button, button->rect().center());
  QCoreApplication::processEvents();
}

QStringList Chosen(const MultiTree* tree) { return CapacitanceWizardDialog::SelectedEntries(tree); }

// With no electrode selected U is 0: the result page says so, gives no C = Q / U and names the
// formula the energy capacitance is taken by (Q^2 / 2W); the values are said to be per 1 m of
// depth. A run started by the command starts with nothing selected; one reopened from the
// voltage's Values item shows the selection it recorded.
TEST_F(FieldWindowTest, CapacitanceWizardWithoutElectrodesNamesItsFormulaAndANewRunStartsFresh) {
  FieldFrame* frame = Open("coaxial_capacitor", {1000, 640});
  ASSERT_NE(frame, nullptr);
  FieldView* view = frame->MainView();
  const ResultsDocument& doc = *frame->Results();
  const double unit = kv::post::LengthUnitFactor(doc.LengthUnit());
  const float r = static_cast<float>(2e-3 / unit);
  view->AddPartToContour(r, 0, -r, 0, std::numbers::pi);
  view->CloseContour(std::numbers::pi);
  const auto openByCommand = [&]() -> CapacitanceWizardDialog* {
    view->OnCmdMsg(FieldCommands::kResultWizard, 0, nullptr, nullptr);
    QCoreApplication::processEvents();
    return frame->Values() != nullptr ? frame->Values()->Wizard() : nullptr;
  };
  CapacitanceWizardDialog* wizard = openByCommand();
  ASSERT_NE(wizard, nullptr);
  ValuesWnd* values = frame->Values();
  // The integrals of this plane problem are for its z length of 1 m.
  values->Sync();
  const QTreeWidgetItem* root = values->WidgetItemOf(*values->FindItem(vv::IntegralTexts::kRoot));
  ASSERT_NE(root, nullptr);
  EXPECT_TRUE(root->text(0).contains(QStringLiteral("for a depth of 1 m"))) << root->text(0).toStdString();

  ClickButton(wizard->next);
  ASSERT_EQ(wizard->Pages()->currentIndex(), 1);
  EXPECT_TRUE(Chosen(wizard->ElectrodeTree()).isEmpty());
  EXPECT_TRUE(wizard->VoltageText()->text().contains(QStringLiteral("no electrode is selected")));
  ClickButton(wizard->next);
  ASSERT_EQ(wizard->Pages()->currentIndex(), 2);
  ASSERT_EQ(wizard->ChargeTree()->topLevelItemCount(), 1);
  SelectEntry(wizard->ChargeTree(), wizard->ChargeTree()->topLevelItem(0)->data(0, Qt::UserRole + 1).toString());
  ASSERT_EQ(Chosen(wizard->ChargeTree()).size(), 1);
  ClickButton(wizard->computeEnergy);
  ClickButton(wizard->next);
  ASSERT_EQ(wizard->Pages()->currentIndex(), 3);
  const double Q = wizard->Sheet().Q(), W = wizard->Sheet().W();
  ASSERT_NE(Q, 0);
  ASSERT_GT(W, 0);
  EXPECT_EQ(wizard->Sheet().U(), 0);
  EXPECT_NEAR(wizard->Sheet().CByEnergy(), Q * Q / (2 * W), 1e-6 * Q * Q / (2 * W));
  const QString text = wizard->ResultText()->text();
  EXPECT_TRUE(text.contains(QStringLiteral("C = Q\u00b2 / 2W = "))) << text.toStdString();
  EXPECT_FALSE(text.contains(QStringLiteral("2W / U"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("C = Q / U = None"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("No electrode is selected"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("for a depth of 1 m"))) << text.toStdString();
  wizard->grab().save(QString::fromStdString(Output("capacitance-wizard-no-electrode.png").string()));

  // Back to the electrodes: with the inner conductor selected the energy formula is 2W / U^2.
  ClickButton(wizard->back);
  ClickButton(wizard->back);
  ASSERT_EQ(wizard->Pages()->currentIndex(), 1);
  SelectEntry(wizard->ElectrodeTree(), QStringLiteral("Inner conductor"));
  EXPECT_EQ(Chosen(wizard->ElectrodeTree()), QStringList{QStringLiteral("Inner conductor")});
  ClickButton(wizard->next);
  ClickButton(wizard->next);
  ASSERT_EQ(wizard->Pages()->currentIndex(), 3);
  EXPECT_TRUE(wizard->ResultText()->text().contains(QStringLiteral("C = 2W / U\u00b2 = ")));
  EXPECT_FALSE(wizard->ResultText()->text().contains(QStringLiteral("None")));
  ClickButton(wizard->finish);
  QCoreApplication::processEvents();

  // Reopened from its voltage item: the electrodes page with the selection of that run.
  DoubleClickItem(*values, vv::CapacitanceWizard::kVoltageItem);
  wizard = values->Wizard();
  ASSERT_NE(wizard, nullptr);
  ASSERT_EQ(wizard->Pages()->currentIndex(), 1);
  EXPECT_EQ(Chosen(wizard->ElectrodeTree()), QStringList{QStringLiteral("Inner conductor")});
  ClickButton(wizard->cancel);
  QCoreApplication::processEvents();
  // A new run by the command: nothing selected on either page.
  wizard = openByCommand();
  ASSERT_NE(wizard, nullptr);
  ClickButton(wizard->next);
  EXPECT_TRUE(Chosen(wizard->ElectrodeTree()).isEmpty());
  ClickButton(wizard->next);
  EXPECT_TRUE(Chosen(wizard->ChargeTree()).isEmpty());
  EXPECT_EQ(wizard->Sheet().chargePage.value, 0);
  ClickButton(wizard->cancel);
}

// Without a contour no entry carries a charge: the charge tree's one item says there is nothing
// to offer, and choosing it adds nothing to Q.
TEST_F(FieldWindowTest, CapacitanceWizardWithNothingToOfferSaysSo) {
  FieldFrame* frame = Open("coaxial_capacitor", {1000, 640});
  ASSERT_NE(frame, nullptr);
  FieldView* view = frame->MainView();
  view->OnCmdMsg(FieldCommands::kResultWizard, 0, nullptr, nullptr);
  QCoreApplication::processEvents();
  CapacitanceWizardDialog* wizard = frame->Values() != nullptr ? frame->Values()->Wizard() : nullptr;
  ASSERT_NE(wizard, nullptr);
  ClickButton(wizard->next);
  ClickButton(wizard->next);
  ASSERT_EQ(wizard->Pages()->currentIndex(), 2);
  MultiTree* charges = wizard->ChargeTree();
  ASSERT_EQ(charges->topLevelItemCount(), 1);
  QTreeWidgetItem* nothing = charges->topLevelItem(0);
  EXPECT_EQ(nothing->text(0), QStringLiteral("Nothing to offer"));
  EXPECT_EQ(charges->ItemImage(nothing), 0);
  Click(charges->viewport(), charges->visualItemRect(nothing).center());
  QCoreApplication::processEvents();
  EXPECT_TRUE(nothing->isSelected());
  EXPECT_TRUE(Chosen(charges).isEmpty());
  EXPECT_EQ(wizard->Sheet().chargePage.value, 0);
  wizard->grab().save(QString::fromStdString(Output("capacitance-wizard-nothing.png").string()));
  ClickButton(wizard->cancel);
}

// Every page of both general wizards shows the wizard's title and the page's subtitle in the
// fonts the resource strings describe.
TEST_F(FieldWindowTest, WizardPagesShowTheirTitleAndSubtitleInTheFontsOfTheirStrings) {
  const auto title = vv::FontSpecOfString(vv::kWizardTitleFont), subtitle = vv::FontSpecOfString(vv::kWizardSubtitleFont);
  ASSERT_TRUE(title && subtitle);
  auto check = [&](QWidget* page, const QString& wizardTitle, const std::string& where) {
    SCOPED_TRACE(where);
    for (auto [name, spec] : {std::pair{"page-title", &*title}, {"page-subtitle", &*subtitle}}) {
      const auto labels = page->findChildren<QLabel*>(QString::fromUtf8(name));
      ASSERT_EQ(labels.size(), 1) << name;
      const QFont f = labels[0]->font();
      EXPECT_EQ(f.family(), QString::fromStdString(spec->face)) << name;
      EXPECT_EQ(f.pointSize(), spec->points) << name;
      EXPECT_EQ(f.bold(), spec->bold) << name;
      EXPECT_EQ(f.italic(), spec->italic) << name;
      EXPECT_FALSE(labels[0]->text().isEmpty()) << name;
      if (std::string(name) == "page-title") {
        EXPECT_EQ(labels[0]->text(), wizardTitle);
      }
    }
  };
  for (const char* name : {"coaxial_capacitor", "iron_sleeve"}) {
    FieldFrame* frame = Open(name, {1000, 640});
    ASSERT_NE(frame, nullptr) << name;
    frame->MainView()->OnCmdMsg(FieldCommands::kPickValues, 0, nullptr, nullptr);
    ValuesWnd* values = frame->Values();
    ASSERT_NE(values, nullptr);
    ASSERT_NE(values->WizardChapter(), nullptr);
    const int id = values->WizardChapter()->TitleId();
    DoubleClickItem(*values, id);
    QDialog* wizard = values->Wizard() != nullptr ? static_cast<QDialog*>(values->Wizard())
                                                  : static_cast<QDialog*>(values->Inductance());
    ASSERT_NE(wizard, nullptr) << name;
    const QString wizardTitle = QString::fromStdString(vv::StringOfId(id));
    EXPECT_EQ(wizard->windowTitle(), wizardTitle);
    QStackedWidget* pages = values->Wizard() != nullptr ? values->Wizard()->Pages() : values->Inductance()->Pages();
    ASSERT_GT(pages->count(), 1);
    for (int i = 0; i < pages->count(); ++i) check(pages->widget(i), wizardTitle, std::string(name) + " page " + std::to_string(i));
    wizard->reject();
    QCoreApplication::processEvents();
    app_.GetDocManager().CloseAllDocuments(true);
  }
}

// The wizard command by the results' quantity family: its wizard's name and "...", or disabled.
TEST_F(FieldWindowTest, TheWizardCommandNamesTheWizardOfTheResultsFamily) {
  struct Case {
    const char* example;
    const char* text;  ///< null: disabled
  };
  for (const Case& c : {Case{"coaxial_capacitor", "Capacitance wizard..."}, Case{"iron_sleeve", "Inductance wizard..."},
                        Case{"slab_heating", nullptr}}) {
    SCOPED_TRACE(c.example);
    FieldFrame* frame = Open(c.example, {900, 600});
    ASSERT_NE(frame, nullptr);
    kv::doc::CmdUI wizard(FieldCommands::kResultWizard), second(FieldCommands::kSecondWizard);
    frame->MainView()->OnCmdMsg(FieldCommands::kResultWizard, kv::doc::kUpdateCode, &wizard, nullptr);
    frame->MainView()->OnCmdMsg(FieldCommands::kSecondWizard, kv::doc::kUpdateCode, &second, nullptr);
    EXPECT_EQ(wizard.Enabled(), c.text != nullptr);
    if (c.text != nullptr) {
      EXPECT_EQ(wizard.Text(), c.text);
    }
    EXPECT_TRUE(second.EnableWasSet());
    EXPECT_FALSE(second.Enabled());
    app_.GetDocManager().CloseAllDocuments(true);
  }
}

TEST_F(FieldWindowTest, ScreenshotOfTheValuesWindowBesideTheFieldPicture) {
  FieldFrame* frame = Open("coaxial_capacitor", {1000, 640});
  ASSERT_NE(frame, nullptr);
  FieldView* view = frame->MainView();
  view->OnCmdMsg(FieldCommands::kPickValues, 0, nullptr, nullptr);
  ValuesWnd* values = frame->Values();
  ASSERT_NE(values, nullptr);
  QCoreApplication::processEvents();
  view->RedrawNow();
  const double unit = kv::post::LengthUnitFactor(frame->Results()->LengthUnit());
  const float r = static_cast<float>(2.5e-3 / unit);
  Click(view->viewport(), PixelOf(*view, r * 0.6f, r * 0.8f));
  values->Sync();
  QCoreApplication::processEvents();
  const QImage shot = frame->grab().toImage();
  shot.save(QString::fromStdString(Output("values-beside-picture.png").string()));
  // The tree shows rows (the chapters and the point's values) at the left of the picture.
  EXPECT_GE(values->Tree()->topLevelItemCount(), 3);
  EXPECT_GT(values->Tree()->topLevelItem(0)->childCount(), 4);
  const QPoint treeAt = values->Tree()->mapTo(frame, QPoint(0, 0));
  EXPECT_LT(treeAt.x(), view->mapTo(frame, QPoint(0, 0)).x());
  const QImage tree = shot.copy(QRect(treeAt, values->Tree()->size()));
  EXPECT_GT(CountNonWhite(tree), 200);
}

/// The Values menu of an item (or below the rows) as a right click opens it; the chosen
/// command runs (0 only looks). The menu's items: enabled and checked.
struct MenuSeen {
  bool shown = false;
  std::map<kv::doc::CommandId, std::pair<bool, bool>> state;
};
MenuSeen ValuesMenu(ValuesTreePane& values, int id, kv::doc::CommandId choose) {
  MenuSeen seen;
  values.Sync();
  kv::gui::PopupMenu::ScriptChoice([&](QMenu& menu) {
    seen.shown = true;
    for (QAction* a : menu.actions()) seen.state[kv::gui::CommandOf(a)] = {a->isEnabled(), a->isChecked()};
    return choose;
  });
  QTreeWidget* tree = values.Tree();
  QPoint at(2, tree->viewport()->height() - 2);
  if (const vv::ValuesItem* item = values.FindItem(id))
    if (QTreeWidgetItem* w = values.WidgetItemOf(*item)) {
      tree->scrollToItem(w);
      at = tree->visualItemRect(w).center();
    }
  QContextMenuEvent event(QContextMenuEvent::Mouse, at, tree->viewport()->mapToGlobal(at));
  QApplication::sendEvent(tree->viewport(), &event);
  kv::gui::PopupMenu::ScriptChoice({});
  QCoreApplication::processEvents();
  values.Sync();
  return seen;
}

TEST_F(FieldWindowTest, ValuesMenuShowsTheCaretsQuantityCopiesRowsAndClosesThePane) {
  FieldFrame* frame = Open("coaxial_capacitor", {1000, 640});
  ASSERT_NE(frame, nullptr);
  FieldView* view = frame->MainView();
  view->OnCmdMsg(FieldCommands::kPickValues, 0, nullptr, nullptr);
  ValuesWnd* values = frame->Values();
  ASSERT_NE(values, nullptr);
  const double unit = kv::post::LengthUnitFactor(frame->Results()->LengthUnit());
  const float r = static_cast<float>(2e-3 / unit);
  Click(view->viewport(), PixelOf(*view, r * 0.8f, r * 0.6f));
  values->Sync();
  namespace C = ValuesCommands;
  // No row under the click: no menu.
  EXPECT_FALSE(ValuesMenu(*values, 999999, 0).shown);
  auto colourMap = [&] { return (view->Settings().displayFlags & picture::Layers::kColourMap) != 0; };

  // Colours: the potential shown, its row blue, the same command again switches it off.
  ASSERT_NE(values->FindItem(0), nullptr);
  MenuSeen seen = ValuesMenu(*values, 0, C::kColourMap);
  ASSERT_TRUE(seen.shown);
  EXPECT_TRUE(seen.state[C::kColourMap].first);
  EXPECT_TRUE(seen.state[C::kEnterPoint].first);
  EXPECT_FALSE(seen.state[C::kTimePlot].first);  // no time layers
  EXPECT_TRUE(colourMap());
  EXPECT_EQ(view->Settings().colourQuantity, 0);
  EXPECT_EQ(values->WidgetItemOf(*values->FindItem(0))->foreground(0).color(), QColor(0, 0, 255));
  seen = ValuesMenu(*values, 0, C::kColourMap);
  EXPECT_TRUE(seen.state[C::kColourMap].second);
  EXPECT_FALSE(colourMap());
  EXPECT_NE(values->WidgetItemOf(*values->FindItem(0))->foreground(0).color(), QColor(0, 0, 255));

  // Vectors of the field strength (ids 1 to 3 vector 0): on, checked, off; none for the potential.
  ASSERT_NE(values->FindItem(1), nullptr);
  EXPECT_FALSE(ValuesMenu(*values, 0, 0).state[C::kVectors].first);
  ValuesMenu(*values, 1, C::kVectors);
  EXPECT_TRUE(view->Settings().displayFlags & picture::Layers::kVectors);
  EXPECT_EQ(view->Settings().vectorKind, 0);
  seen = ValuesMenu(*values, 1, C::kVectors);
  EXPECT_TRUE(seen.state[C::kVectors].second);
  EXPECT_FALSE(view->Settings().displayFlags & picture::Layers::kVectors);
  // Isolines: a switch whatever the row.
  const bool lines = view->Settings().displayFlags & picture::Layers::kIsolines;
  ValuesMenu(*values, 0, C::kIsolines);
  EXPECT_NE(static_cast<bool>(view->Settings().displayFlags & picture::Layers::kIsolines), lines);
  ValuesMenu(*values, 0, C::kIsolines);
  EXPECT_EQ(static_cast<bool>(view->Settings().displayFlags & picture::Layers::kIsolines), lines);

  // Copy: three selected rows in tree order, one a line, as text and as "Csv".
  values->Tree()->clearSelection();
  const int rows[] = {vv::ItemIds::kCartesianY, 0, vv::ItemIds::kCartesianX};
  for (int id : rows) values->WidgetItemOf(*values->FindItem(id))->setSelected(true);
  QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
  QApplication::sendEvent(values->Tree(), &copy);
  const QString text = QApplication::clipboard()->text();
  const QStringList lines3 = text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  ASSERT_EQ(lines3.size(), 3);
  EXPECT_EQ(lines3[0], values->WidgetItemOf(*values->FindItem(vv::ItemIds::kCartesianX))->text(0));
  EXPECT_EQ(lines3[1], values->WidgetItemOf(*values->FindItem(vv::ItemIds::kCartesianY))->text(0));
  EXPECT_EQ(lines3[2], values->WidgetItemOf(*values->FindItem(0))->text(0));
  const QMimeData* data = QApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  const QString csv = QString::fromUtf8(data->data(QString::fromStdString(kv::gui::MimeTypeForFormatName("Csv"))));
  EXPECT_EQ(csv.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts).size(), 3);
  EXPECT_TRUE(csv.startsWith(QString::fromStdString(ValuesShownText(values->FindItem(vv::ItemIds::kCartesianX)->name))));

  // Enter Point: picking stays on and the label editor of x opens with the point's text.
  ValuesMenu(*values, 0, C::kEnterPoint);
  EXPECT_TRUE(view->PickMode());
  ASSERT_NE(values->LabelEditor(), nullptr);
  EXPECT_EQ(values->Tree()->currentItem(), values->WidgetItemOf(*values->FindItem(vv::ItemIds::kCartesianX)));
  EXPECT_TRUE(values->LabelEditor()->text().contains(QStringLiteral(" : ")));

  // Close: posted, the pane still there when the command returns; picking goes with it.
  ValuesMenu(*values, 0, C::kClose);
  QCoreApplication::processEvents();
  EXPECT_EQ(frame->Values(), nullptr);
  EXPECT_FALSE(view->PickMode());
}

TEST_F(FieldWindowTest, ValuesMenuOpensTheTimePlotAtThePointAndTheTimeTable) {
  FieldFrame* frame = Open("slab_heating", {900, 640});
  ASSERT_NE(frame, nullptr);
  FieldView* view = frame->MainView();
  ResultsDocument& doc = *frame->Results();
  view->OnCmdMsg(FieldCommands::kPickValues, 0, nullptr, nullptr);
  ValuesWnd* values = frame->Values();
  ASSERT_NE(values, nullptr);
  const kv::ui::ModelRect v = view->GetVisibleRect();
  Click(view->viewport(), PixelOf(*view, v.left + v.Width() * 0.4f, v.bottom + v.Height() * 0.5f));
  values->Sync();
  ASSERT_NE(values->FindItem(0), nullptr);
  const float x = static_cast<float>(values->FindItem(vv::ItemIds::kCartesianX)->value);
  const float y = static_cast<float>(values->FindItem(vv::ItemIds::kCartesianY)->value);
  MenuSeen seen = ValuesMenu(*values, 0, ValuesCommands::kTimePlot);
  EXPECT_TRUE(seen.state[ValuesCommands::kTimePlot].first);
  TimePlotView* plot = nullptr;
  for (kv::doc::View* w : doc.Views())
    if ((plot = dynamic_cast<TimePlotView*>(w)) != nullptr) break;
  ASSERT_NE(plot, nullptr);
  ASSERT_EQ(plot->Model()->Points().size(), 1u);
  EXPECT_NEAR(plot->Model()->Points().front().x, x, 1e-4 * std::max(1.0f, std::fabs(x)));
  EXPECT_NEAR(plot->Model()->Points().front().y, y, 1e-4 * std::max(1.0f, std::fabs(y)));
  EXPECT_EQ(plot->Model()->Points().front().quantityMask, 1u);  // the row's quantity
  // The time table of a local row: point mode at the local point.
  ValuesMenu(*values, 0, ValuesCommands::kTimeTable);
  TimeTableView* table = nullptr;
  for (kv::doc::View* w : doc.Views())
    if ((table = dynamic_cast<TimeTableView*>(w)) != nullptr) break;
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->Table()->TableMode(), tables::TimeTable::kPoint);
  EXPECT_NEAR(table->Table()->X(), x, 1e-4 * std::max(1.0f, std::fabs(x)));
}

TEST_F(FieldWindowTest, ValuesPaneIntegralsAndPickingCommandsOfTheFieldView) {
  FieldFrame* frame = Open("coaxial_capacitor", {1000, 640});
  ASSERT_NE(frame, nullptr);
  FieldView* view = frame->MainView();
  auto run = [&](kv::doc::CommandId id) {
    view->OnCmdMsg(id, 0, nullptr, nullptr);
    QCoreApplication::processEvents();
  };
  // The Values command opens and closes the pane; it starts at twelve tree indents.
  run(FieldCommands::kValuesPane);
  ASSERT_NE(frame->Values(), nullptr);
  const int preferred = frame->Values()->GetInitialPaneWidth(frame->width());
  EXPECT_EQ(preferred, std::min(12 * frame->Values()->Tree()->indentation(), frame->width() / 3));
  EXPECT_NEAR(frame->Values()->width(), preferred, 12);
  run(FieldCommands::kValuesPane);
  EXPECT_EQ(frame->Values(), nullptr);
  // Picking on: the pane opens and its local chapter asks for a point; off: the chapter empties.
  run(FieldCommands::kPickValues);
  ValuesWnd* values = frame->Values();
  ASSERT_NE(values, nullptr);
  values->Sync();
  EXPECT_NE(values->FindItem(vv::LocalTexts::kPickPoint), nullptr);
  // The rows show the images of the window's strip: the message's, and a heading's open image
  // while it is expanded.
  const QPixmap strip = kv::gui::LoadBitmap(192);
  ASSERT_FALSE(strip.isNull());
  auto image = [&](int id) { return values->WidgetItemOf(*values->FindItem(id))->icon(0).pixmap(16, 16).toImage(); };
  auto stripImage = [&](int index) { return kv::gui::StripImage(strip, index, 16).toImage(); };
  EXPECT_EQ(image(vv::LocalTexts::kPickPoint), stripImage(0));
  EXPECT_EQ(image(vv::LocalTexts::kRoot), stripImage(1));
  Click(view->viewport(), PixelOf(*view, static_cast<float>(2e-3 / kv::post::LengthUnitFactor(frame->Results()->LengthUnit())), 0));
  values->Sync();
  ASSERT_NE(values->FindItem(vv::LocalTexts::kCoordinates), nullptr);
  ASSERT_TRUE(values->FindItem(vv::LocalTexts::kCoordinates)->expanded);
  EXPECT_EQ(image(vv::LocalTexts::kCoordinates), stripImage(3));
  EXPECT_EQ(image(vv::ItemIds::kAngle), stripImage(19));
  run(FieldCommands::kPickValues);
  values->Sync();
  EXPECT_EQ(values->FindItem(vv::LocalTexts::kPickPoint), nullptr);
  EXPECT_EQ(values->Model().Local().ItemCount(), 1u);
  // The integrals command fills the integral chapter over the contour; again collapses it.
  const double unit = kv::post::LengthUnitFactor(frame->Results()->LengthUnit());
  const float r = static_cast<float>(2e-3 / unit);
  view->AddPartToContour(r, 0, -r, 0, std::numbers::pi);
  view->CloseContour(std::numbers::pi);
  run(FieldCommands::kIntegralValues);
  values->Sync();
  EXPECT_TRUE(values->Model().Integral().IsShowingValues());
  EXPECT_NE(values->FindItem(vv::ItemIds::kIntegralBase + 103), nullptr);
  kv::doc::CmdUI state(FieldCommands::kIntegralValues);
  view->OnCmdMsg(FieldCommands::kIntegralValues, kv::doc::kUpdateCode, &state, nullptr);
  EXPECT_EQ(state.Check(), 1);
  run(FieldCommands::kIntegralValues);
  values->Sync();
  EXPECT_FALSE(values->Model().Integral().IsShowingValues());
  // Closing the pane ends picking.
  run(FieldCommands::kPickValues);
  EXPECT_TRUE(view->PickMode());
  run(FieldCommands::kValuesClose);
  EXPECT_EQ(frame->Values(), nullptr);
  EXPECT_FALSE(view->PickMode());
}

TEST_F(FieldWindowTest, ValuesWindowIntegralsFollowTheTimeLayer) {
  FieldFrame* frame = Open("slab_heating", {900, 640});
  ASSERT_NE(frame, nullptr);
  FieldView* view = frame->MainView();
  const ResultsDocument& doc = *frame->Results();
  const std::vector<float> times = doc.GetLayerTimes();
  ASSERT_GE(times.size(), 3u);
  frame->TimeCombo()->setCurrentIndex(static_cast<int>(times.size()) - 1);
  emit frame->TimeCombo()->activated(static_cast<int>(times.size()) - 1);
  frame->CreateSidePane(0);
  ValuesWnd* values = frame->Values();
  ASSERT_NE(values, nullptr);
  QCoreApplication::processEvents();
  const kv::ui::ModelRect r = view->GetVisibleRect();
  view->AddPartToContour(r.left + r.Width() * 0.3f, r.bottom + r.Height() * 0.5f, r.left + r.Width() * 0.7f,
                         r.bottom + r.Height() * 0.5f, 0);
  DoubleClickItem(*values, vv::IntegralTexts::kRoot);
  vv::IntegralValuesChapter& integral = values->Model().Integral();
  std::vector<int> opened;
  for (const auto& item : integral.Items())
    if (auto* s = dynamic_cast<vv::QuantitySubtree*>(item.get()); s != nullptr && !s->IsVector()) opened.push_back(s->id);
  ASSERT_FALSE(opened.empty());
  for (int id : opened) DoubleClickItem(*values, id);
  // Another layer chosen in the time combo: the opened integrals show that layer's values.
  int changed = 0;
  for (int layer : {0, static_cast<int>(times.size()) / 2}) {
    frame->TimeCombo()->setCurrentIndex(layer);
    emit frame->TimeCombo()->activated(layer);
    QCoreApplication::processEvents();
    values->Sync();
    ASSERT_NEAR(doc.CurrentLayerTime(), times[static_cast<std::size_t>(layer)], 1e-6);
    vv::DocumentIntegralSource engine(doc, view->ContourOf());
    for (int id : opened) {
      auto* s = dynamic_cast<vv::QuantitySubtree*>(values->FindItem(id));
      ASSERT_NE(s, nullptr);
      SCOPED_TRACE(s->name);
      ASSERT_TRUE(s->expanded);
      ASSERT_EQ(s->children.size(), 1u);
      const double expected = engine.Compute(s->entry.Code())[0];
      EXPECT_NEAR(s->children.front()->value, expected, 1e-9 * std::max(1.0, std::fabs(expected)));
      EXPECT_NEAR(ShownValue(*values, *s->children.front()), expected, 1e-5 * std::fabs(expected) + 1e-30);
      changed += layer == 0 && std::fabs(expected) > 0;
    }
  }
  EXPECT_GT(changed, 0);
}

namespace {

/// The frame's tool-bar button of a command, and its bar.
std::pair<QToolBar*, QAction*> ToolButtonOf(QWidget& frame, kv::doc::CommandId id) {
  for (QToolBar* bar : frame.findChildren<QToolBar*>())
    for (QAction* a : bar->actions())
      if (a->data().toUInt() == id) return {bar, a};
  return {nullptr, nullptr};
}

/// A click on a tool-bar button, as the mouse gives it.
void ClickToolButton(QToolBar* bar, QAction* action) {
  QWidget* button = bar->widgetForAction(action);
  ASSERT_NE(button, nullptr);
  Click(button, button->rect().center());
}

/// The written rows against the document's own values at their points.
void ExpectRowsOfTheDocument(const ResultsDocument& doc, const kv::post::gui::testing::GridExportScript& script) {
  ASSERT_TRUE(script.seen) << "no wizard came up";
  ASSERT_EQ(script.failure, "");
  const auto rows = kv::post::gui::testing::ReadGridRows(script.file);
  ASSERT_GE(rows.size(), 6u);
  for (const auto& r : rows) {
    const float x = kv::post::gui::testing::NearestGridCoordinate(r.x, script.area[0], script.step, script.area[2]);
    const float y = kv::post::gui::testing::NearestGridCoordinate(r.y, script.area[1], script.step, script.area[3]);
    EXPECT_NEAR(r.x, x, 1e-5 * std::max(1.0, std::fabs(r.x)));
    EXPECT_NEAR(r.y, y, 1e-5 * std::max(1.0, std::fabs(r.y)));
    const MeshLocation at = doc.LocateInMesh(x, y);
    ASSERT_GE(at.block, 0) << x << ", " << y;
    const double expected = doc.ComputePointValues(static_cast<std::size_t>(at.block), doc.RecordAt(at, x, y))[static_cast<std::size_t>(script.quantity)];
    EXPECT_NEAR(r.value, expected, 1e-5 * std::max(1.0, std::fabs(expected))) << x << ", " << y;
  }
}

}  // namespace

TEST_F(FieldWindowTest, ExportValuesFromTheFieldMenuWritesTheDocumentsValues) {
  FieldFrame* frame = Open("coaxial_capacitor");
  ASSERT_NE(frame, nullptr);
  FieldView* view = frame->MainView();
  const ResultsDocument& doc = *frame->Results();
  kv::post::valuesview::GeneralRunExportSettings() = values::ExportSettings{};
  kv::test::TempFolder out("field-export-values");
  const std::array<float, 4> e = values::ModelExtent(doc);
  const float w = e[2] - e[0], h = e[3] - e[1];
  const std::array<float, 4> area{e[0] + 0.1f * w, e[1] + 0.1f * h, e[2] - 0.1f * w, e[3] - 0.1f * h};

  // The field menu of a right click (the tool bars have no room left for it at the widths
  // where two rows of bars must do).
  std::map<kv::doc::CommandId, bool> enabled;
  kv::gui::PopupMenu::ScriptChoice([&](QMenu& menu) {
    for (QAction* a : menu.actions()) enabled[kv::gui::CommandOf(a)] = a->isEnabled();
    // The lower part of the menu, where the export stands (the whole is taller than the
    // offscreen screen, which breaks it into columns).
    QMenu lower;
    bool from = false;
    for (QAction* a : menu.actions()) {
      from = from || kv::gui::CommandOf(a) == FieldCommands::kPictureSettings;
      if (from) lower.addAction(a);
    }
    lower.adjustSize();
    lower.grab().save(QString::fromStdString(Output("field-menu-export-values.png").string()));
    return FieldCommands::kExportGrid;
  });
  kv::post::gui::testing::GridExportScript byMenu{0, area, w / 7, out.path() / "menu.txt"};
  kv::post::gui::testing::AnswerGridExport(byMenu);
  const QSize c = view->ClientSize();
  Mouse(view->viewport(), QEvent::MouseButtonPress, {c.width() / 2, c.height() / 2}, Qt::RightButton, Qt::RightButton);
  Mouse(view->viewport(), QEvent::MouseButtonRelease, {c.width() / 2, c.height() / 2}, Qt::RightButton, Qt::NoButton);
  kv::gui::PopupMenu::ScriptChoice({});
  EXPECT_TRUE(enabled[FieldCommands::kExportGrid]);
  ExpectRowsOfTheDocument(doc, byMenu);

  // Again, another quantity, the choices of the first export kept.
  kv::post::gui::testing::GridExportScript again{1, area, w / 5, out.path() / "again.txt"};
  kv::post::gui::testing::AnswerGridExport(again);
  kv::gui::PopupMenu::ScriptChoice([&](QMenu&) { return FieldCommands::kExportGrid; });
  Mouse(view->viewport(), QEvent::MouseButtonPress, {c.width() / 3, c.height() / 2}, Qt::RightButton, Qt::RightButton);
  Mouse(view->viewport(), QEvent::MouseButtonRelease, {c.width() / 3, c.height() / 2}, Qt::RightButton, Qt::NoButton);
  kv::gui::PopupMenu::ScriptChoice({});
  ExpectRowsOfTheDocument(doc, again);
  EXPECT_NE(again.quantity, byMenu.quantity);
  kv::post::valuesview::GeneralRunExportSettings() = values::ExportSettings{};
}

TEST_F(FieldWindowTest, FasterAndSlowerStandBesideTheTimeOfTransientResultsAndChangeTheAnimationsInterval) {
  // Stationary results have no animation speed to set.
  FieldFrame* still = Open("coaxial_capacitor");
  ASSERT_NE(still, nullptr);
  for (kv::doc::CommandId id : {FieldCommands::kFaster, FieldCommands::kSlower}) {
    const auto [bar, action] = ToolButtonOf(*still, id);
    ASSERT_NE(action, nullptr) << id;
    EXPECT_FALSE(bar->isVisible() && action->isVisible()) << id;
  }
  still->close();
  app_.GetDocManager().CloseAllDocuments(true);

  FieldFrame* frame = Open("slab_heating", {900, 640});
  ASSERT_NE(frame, nullptr);
  FieldView* view = frame->MainView();
  const auto [fasterBar, faster] = ToolButtonOf(*frame, FieldCommands::kFaster);
  const auto [slowerBar, slower] = ToolButtonOf(*frame, FieldCommands::kSlower);
  ASSERT_NE(faster, nullptr);
  ASSERT_NE(slower, nullptr);
  frame->OnIdleUpdateCmdUI();
  EXPECT_TRUE(fasterBar->isVisible() && faster->isVisible());
  EXPECT_TRUE(slowerBar->isVisible() && slower->isVisible());
  EXPECT_FALSE(faster->isEnabled()) << "no animation runs";
  // The Animate button starts the animation; once it plays, the buttons set its interval.
  const auto [animateBar, animate] = ToolButtonOf(*frame, FieldCommands::kAnimate);
  ASSERT_NE(animate, nullptr);
  ClickToolButton(animateBar, animate);
  QElapsedTimer clock;
  clock.start();
  while (!view->Playing() && clock.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_TRUE(view->Playing());
  frame->OnIdleUpdateCmdUI();
  EXPECT_TRUE(faster->isEnabled());
  EXPECT_TRUE(slower->isEnabled());
  frame->grab().save(QString::fromStdString(Output("field-toolbar-speed.png").string()));
  const int delay = view->Speed().Delay();
  ClickToolButton(slowerBar, slower);
  EXPECT_GT(view->Speed().Delay(), delay);
  ClickToolButton(fasterBar, faster);
  ClickToolButton(fasterBar, faster);
  EXPECT_LT(view->Speed().Delay(), delay);
  ClickToolButton(animateBar, animate);
  EXPECT_FALSE(view->Animating());
  frame->OnIdleUpdateCmdUI();
  EXPECT_FALSE(slower->isEnabled());
}

