// The field window's pictures on an X display, as users run them (with a window manager when
// one runs there): the picture saved through the program's own file dialog (the PNG filter and a
// name without an extension give a PNG file, with the legend beside the picture), the print
// preview with its legend, the tool bars whole at 1280 and 1600 pixels, the legend of a small
// window, and the time plot's point chosen by a click in the picture or typed in its dialog.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDockWidget>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>

#include "platform/doc/application.h"
#include "platform/gui/gui_application.h"
#include "post/generaldoc/general_document.h"
#include "post/gui/field/field_frame.h"
#include "post/gui/field/field_templates.h"
#include "post/gui/field/field_view.h"
#include "post/gui/field/legend_wnd.h"
#include "post/gui/tests/solved_examples.h"
#include "post/gui/plots/timeplot_window.h"
#include "post/picture/colour_scale.h"
#include "post/picture/field_painter.h"
#include "res/kelvane.h"
#include "testing/temp_folder.h"

namespace {

using namespace kv::post;
using namespace kv::post::gui;
namespace fs = std::filesystem;

QApplication& DisplayApplication() {
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return *app;
  qputenv("QT_QPA_PLATFORM", "xcb");
  static int argc = 1;
  static char name[] = "kv-post-gui-pictures-test";
  static char* argv[] = {name, nullptr};
  return *new QApplication(argc, argv);
}

void Pump(int milliseconds = 50) {
  QTest::qWait(milliseconds);
  QApplication::processEvents();
}

const fs::path& SolvedExamples() {
  static const fs::path folder = [] {
    static kv::test::TempFolder folder("field-pictures-examples");
    kv::post::gui::testing::WriteAndSolveExamples(folder.path(), {"heat_sink_fin", "slab_heating"});
    return folder.path();
  }();
  return folder;
}

fs::path Output(const std::string& file) {
  const fs::path dir = fs::path(KV_BINARY_DIR) / "test-output" / "field-pictures-display";
  fs::create_directories(dir);
  return dir / file;
}

/// Runs `step` once a visible top-level widget of type T that `wanted` accepts shows (polled
/// while a modal loop runs).
template <class T>
void WhenShown(std::function<void(T&)> step, std::function<bool(T&)> wanted = nullptr) {
  auto* timer = new QTimer;
  timer->setInterval(50);
  QObject::connect(timer, &QTimer::timeout, [timer, step, wanted] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* t = qobject_cast<T*>(w);
      if (t == nullptr || !t->isVisible() || (wanted && !wanted(*t))) continue;
      timer->stop();
      timer->deleteLater();
      step(*t);
      return;
    }
  });
  timer->start();
}

/// The level whose colour is nearest the pixel's (squared RGB distance), and that distance.
std::pair<int, int> NearestLevel(QRgb pixel, int n) {
  int best = -1, distance = 1 << 30;
  for (int i = 0; i < n; ++i) {
    const kv::gfx::COLORREF c = picture::LevelColor(i, n);
    const int dr = qRed(pixel) - kv::gfx::GetRValue(c), dg = qGreen(pixel) - kv::gfx::GetGValue(c),
              db = qBlue(pixel) - kv::gfx::GetBValue(c);
    const int d = dr * dr + dg * dg + db * db;
    if (d < distance) best = i, distance = d;
  }
  return {best, distance};
}

/// How many pixels of a region show each colour level (within a squared distance).
std::map<int, int> Levels(const QImage& image, const QRect& region, int n, int tolerance = 0) {
  std::map<int, int> levels;
  for (int y = region.top(); y <= region.bottom(); ++y)
    for (int x = region.left(); x <= region.right(); ++x) {
      const auto [level, distance] = NearestLevel(image.pixel(x, y), n);
      if (distance <= tolerance) ++levels[level];
    }
  return levels;
}

QImage Grab(QWidget& window) {
  return QGuiApplication::primaryScreen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

class FieldPicturesDisplayTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    DisplayApplication();
    SolvedExamples();
  }

  void SetUp() override {
    ASSERT_NE(QGuiApplication::platformName(), "offscreen") << "run under a display (the gl label)";
    kv::res::kelvane::RegisterAsProgram();
    host_ = std::make_unique<kv::gui::GuiApplication>(app_);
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
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    host_.reset();
  }

  FieldFrame* Open(const std::string& name, QSize size) {
    auto* results = dynamic_cast<ResultsDocument*>(app_.OpenDocumentFile(SolvedExamples() / (name + ".res")));
    if (results == nullptr || results->Frames().empty()) {
      ADD_FAILURE() << name << ": no results window";
      return nullptr;
    }
    auto* frame = dynamic_cast<FieldFrame*>(results->Frames().front());
    if (frame == nullptr) return nullptr;
    frame->resize(size);
    frame->show();
    frame->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(frame));
    Pump();
    frame->MainView()->ZoomToExtents();
    frame->MainView()->RedrawNow();
    Pump();
    return frame;
  }

  /// The tool button of a field command.
  static QToolButton* ButtonOf(FieldFrame& frame, kv::doc::CommandId id) {
    for (QAction* a : frame.CommandActions())
      if (a->data().toUInt() == id)
        for (QToolBar* bar : frame.findChildren<QToolBar*>())
          if (auto* b = qobject_cast<QToolButton*>(bar->widgetForAction(a))) return b;
    return nullptr;
  }

  kv::doc::Application app_;
  std::unique_ptr<kv::gui::GuiApplication> host_;
  FieldResultsTemplate* fields_ = nullptr;
  ProblemDocumentServices previous_;
};

TEST_F(FieldPicturesDisplayTest, SavingWithThePngFilterAndABareNameWritesAPngWithTheLegend) {
  FieldFrame* frame = Open("heat_sink_fin", {900, 560});
  ASSERT_NE(frame, nullptr);
  FieldView* view = frame->MainView();
  ASSERT_NE(frame->Legend(), nullptr);
  ASSERT_TRUE(view->Settings().displayFlags & picture::Layers::kColourMap);
  // An empty folder: the name typed is the user's, not a completion of the dialog's.
  kv::test::TempFolder folder("field-picture-saved");
  const fs::path base = folder.path() / "picture";

  // The dialog as the user meets it: the PNG row chosen with the keys, a name without an
  // extension typed, Enter; then Enter in the picture options.
  bool dialogSeen = false, optionsSeen = false;
  QString suffixShown;
  WhenShown<QFileDialog>([&](QFileDialog& dialog) {
    dialogSeen = true;
    auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(types, nullptr);
    ASSERT_NE(name, nullptr);
    const int png = types->findText(QStringLiteral("PNG"), Qt::MatchContains);
    ASSERT_GE(png, 0);
    types->setFocus();
    while (types->currentIndex() != png) {
      QTest::keyClick(types, types->currentIndex() < png ? Qt::Key_Down : Qt::Key_Up);
      Pump(10);
    }
    suffixShown = dialog.defaultSuffix();
    name->setFocus();
    name->selectAll();
    QTest::keyClicks(name, QString::fromStdString(base.string()));
    WhenShown<QDialog>(
        [&](QDialog& options) {
          optionsSeen = true;
          QTest::keyClick(&options, Qt::Key_Return);
        },
        [](QDialog& d) { return qobject_cast<QFileDialog*>(&d) == nullptr && d.findChild<QSpinBox*>() != nullptr; });
    QTest::keyClick(name, Qt::Key_Return);
  });
  view->OnCmdMsg(32711, kv::doc::kCommandCode, nullptr, nullptr);
  Pump();
  EXPECT_TRUE(dialogSeen);
  EXPECT_TRUE(optionsSeen);
  EXPECT_EQ(suffixShown, QStringLiteral("png"));
  EXPECT_FALSE(fs::exists(base.string() + ".pdf"));
  const QString path = QString::fromStdString(base.string() + ".png");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "no " << path.toStdString();
  EXPECT_TRUE(file.read(8) == QByteArray("\x89PNG\r\n\x1a\n", 8));
  file.close();

  // The picture as the window shows it: the field at the left, the legend at the right with
  // its bar's highest and lowest colours.
  const QImage saved(path);
  ASSERT_FALSE(saved.isNull());
  const int viewWidth = view->ClientSize().width(), legendWidth = frame->Legend()->width();
  EXPECT_EQ(saved.width(), viewWidth + legendWidth);
  const int split = saved.width() * viewWidth / (viewWidth + legendWidth);
  const int n = view->Settings().colourCount;
  const std::map<int, int> legend = Levels(saved, QRect(split + 2, 0, saved.width() - split - 4, saved.height()), n);
  EXPECT_GT(legend.count(0) ? legend.at(0) : 0, 20);
  EXPECT_GT(legend.count(n - 1) ? legend.at(n - 1) : 0, 20);
  const std::map<int, int> field = Levels(saved, QRect(0, 0, split - 2, saved.height()), n);
  int fieldPixels = 0;
  for (const auto& [level, count] : field) fieldPixels += count;
  EXPECT_GT(fieldPixels, 5000);
  saved.save(QString::fromStdString(Output("saved-picture.png").string()));
  Grab(*frame).save(QString::fromStdString(Output("saved-picture-window.png").string()));
}

TEST_F(FieldPicturesDisplayTest, ThePrintPreviewShowsTheLegendBesideThePicture) {
  FieldFrame* frame = Open("heat_sink_fin", {900, 560});
  ASSERT_NE(frame, nullptr);
  ASSERT_NE(frame->Legend(), nullptr);
  const int n = frame->MainView()->Settings().colourCount;
  QImage page;
  WhenShown<QPrintPreviewDialog>([&](QPrintPreviewDialog& dialog) {
    dialog.resize(900, 1000);
    Pump(300);
    if (auto* preview = dialog.findChild<QPrintPreviewWidget*>()) {
      preview->fitInView();
      Pump(300);
      page = preview->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    dialog.reject();
  });
  frame->MainView()->OnCmdMsg(57609, kv::doc::kCommandCode, nullptr, nullptr);
  Pump();
  ASSERT_FALSE(page.isNull());
  page.save(QString::fromStdString(Output("print-preview.png").string()));
  // The page is the white rectangle in the preview's grey; its right fifth holds the legend's
  // bar, whose colours run from the lowest to the highest level.
  QRect white;
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x)
      if ((page.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF) white |= QRect(x, y, 1, 1);
  ASSERT_GT(white.width(), 100);
  const QRect right(white.left() + white.width() * 4 / 5, white.top(), white.width() / 5, white.height());
  const std::map<int, int> legend = Levels(page, right, n, 200);
  EXPECT_GT(legend.count(0) ? legend.at(0) : 0, 10);
  EXPECT_GT(legend.count(n - 1) ? legend.at(n - 1) : 0, 10);
}

TEST_F(FieldPicturesDisplayTest, EveryToolButtonShowsOnTheBarsAt1280And1600Pixels) {
  FieldFrame* frame = Open("slab_heating", {1280, 700});
  ASSERT_NE(frame, nullptr);
  // The frame as wide as main windows of 1600 and 1280 pixels, and as their window areas
  // beside the problem and help panes; two rows of bars do at the first three.
  for (int width : {1600, 1280, 1075, 765}) {
    frame->resize(width, 700);
    Pump(200);
    frame->OnIdleUpdateCmdUI();
    Pump();
    SCOPED_TRACE(width);
    std::set<int> rows;
    for (QToolBar* bar : frame->ToolBars())
      if (bar->isVisible()) rows.insert(bar->mapTo(frame, QPoint(0, 0)).y());
    if (width >= 1075) {
      EXPECT_LE(rows.size(), 2u);
    }
    for (QToolBar* bar : frame->findChildren<QToolBar*>()) {
      // No button left behind the bar's extension arrow.
      for (QToolButton* b : bar->findChildren<QToolButton*>())
        if (b->objectName() == QLatin1String("qt_toolbar_ext_button")) {
          EXPECT_FALSE(b->isVisible()) << bar->objectName().toStdString();
        }
    }
    // The time box of transient results stands on the bar too.
    ASSERT_TRUE(frame->TimeCombo()->isVisible());
    EXPECT_TRUE(frame->rect().contains(QRect(frame->TimeCombo()->mapTo(frame, QPoint(0, 0)), frame->TimeCombo()->size())));
    for (QAction* a : frame->CommandActions()) {
      if (!a->isVisible()) continue;
      QToolButton* button = ButtonOf(*frame, a->data().toUInt());
      ASSERT_NE(button, nullptr) << a->text().toStdString();
      EXPECT_TRUE(button->isVisible()) << a->text().toStdString();
      const QRect inFrame(button->mapTo(frame, QPoint(0, 0)), button->size());
      EXPECT_TRUE(frame->rect().contains(inFrame)) << a->text().toStdString();
    }
    Grab(*frame).save(QString::fromStdString(Output("tool-bars-" + std::to_string(width) + ".png").string()));
  }
}

TEST_F(FieldPicturesDisplayTest, TheLegendOfASmallWindowWritesLabelsThatDoNotOverlapAndATitleThatFits) {
  FieldFrame* frame = Open("heat_sink_fin", {560, 320});
  ASSERT_NE(frame, nullptr);
  LegendWnd* legend = frame->Legend();
  ASSERT_NE(legend, nullptr);
  // The legend's pane dragged narrow: the title does not fit on one line.
  auto* dock = frame->findChild<QDockWidget*>(QStringLiteral("legend-pane"));
  ASSERT_NE(dock, nullptr);
  frame->resizeDocks({dock}, {62}, Qt::Horizontal);
  Pump(200);
  legend->viewport()->repaint();
  Pump();
  EXPECT_LT(legend->width(), 80);
  Grab(*frame).save(QString::fromStdString(Output("small-legend.png").string()));
  const std::vector<kv::gfx::Rect>& labels = legend->LabelRects();
  ASSERT_GE(labels.size(), 2u);
  for (std::size_t i = 0; i < labels.size(); ++i)
    for (std::size_t j = i + 1; j < labels.size(); ++j) {
      const kv::gfx::Rect& a = labels[i];
      const kv::gfx::Rect& b = labels[j];
      EXPECT_FALSE(a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom)
          << "labels " << i << " and " << j << " overlap";
    }
  ASSERT_GE(legend->TitleRects().size(), 2u);  // the name (cut to the pane), the symbol and unit
  for (const kv::gfx::Rect& t : legend->TitleRects()) {
    EXPECT_GE(t.left, 0);
    EXPECT_LE(t.right, legend->ClientSize().width());
  }
  Grab(*frame).save(QString::fromStdString(Output("small-legend.png").string()));
}

TEST_F(FieldPicturesDisplayTest, TheTimePlotTakesThePointClickedOrTypedInItsDialog) {
  FieldFrame* frame = Open("slab_heating", {1000, 600});
  ASSERT_NE(frame, nullptr);
  ResultsDocument& doc = *frame->Results();
  FieldView* view = frame->MainView();
  QToolButton* timePlot = ButtonOf(*frame, FieldCommands::kTimePlot);
  ASSERT_NE(timePlot, nullptr);
  ASSERT_TRUE(timePlot->isVisible());
  ASSERT_TRUE(timePlot->isEnabled());

  // Before any click in the picture: the plot opens with its point dialog, no curve at (0, 0).
  QTest::mouseClick(timePlot, Qt::LeftButton);
  Pump(200);
  TimePlotView* plot = nullptr;
  for (kv::doc::View* v : doc.Views())
    if ((plot = dynamic_cast<TimePlotView*>(v)) != nullptr) break;
  ASSERT_NE(plot, nullptr);
  EXPECT_TRUE(plot->Model()->Points().empty());
  TimePointDialog* dialog = plot->PointDialog();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(dialog->isVisible());
  EXPECT_FALSE(dialog->Refusal().isEmpty());
  Grab(*dialog).save(QString::fromStdString(Output("time-point-dialog.png").string()));
  // The point typed in the dialog and added with its button.
  const double unit = kv::post::LengthUnitFactor(doc.LengthUnit());
  const double x = 20e-3 / unit, y = 5e-3 / unit;
  for (auto [edit, value] : {std::pair{dialog->XEdit(), x}, std::pair{dialog->YEdit(), y}}) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, QString::number(value));
  }
  QTest::mouseClick(dialog->AddButton(), Qt::LeftButton);
  Pump(200);
  ASSERT_EQ(plot->Model()->Points().size(), 1u);
  EXPECT_NEAR(plot->Model()->Points()[0].x, x, 1e-6 * std::max(1.0, x));
  EXPECT_NEAR(plot->Model()->Points()[0].y, y, 1e-6 * std::max(1.0, y));
  Grab(*dynamic_cast<QWidget*>(plot->GetParentFrame())).save(QString::fromStdString(Output("time-plot-typed.png").string()));
  dialog->hide();

  // A click in the picture, then Time plot: the curve at the clicked point.
  frame->activateWindow();
  Pump();
  const double cx = 10e-3 / unit, cy = 5e-3 / unit;
  const kv::gfx::Point l = view->ModelToLogical({static_cast<float>(cx), static_cast<float>(cy)});
  const QPoint at(l.x, view->ClientSize().height() - 1 - l.y);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  Pump();
  QTest::mouseClick(timePlot, Qt::LeftButton);
  Pump(200);
  ASSERT_EQ(plot->Model()->Points().size(), 2u);
  const double tolerance = 3 / view->Scale();
  EXPECT_NEAR(plot->Model()->Points()[1].x, cx, tolerance);
  EXPECT_NEAR(plot->Model()->Points()[1].y, cy, tolerance);
  EXPECT_FALSE(dialog->isVisible());
}

}  // namespace
