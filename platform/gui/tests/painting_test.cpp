// Drawing through the device context on Qt: one routine on two back ends, the overlay set of
// picture views, printing to PDF, export and the clipboard's delayed rendering.

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "platform/gfx/recording_dc.h"
#include "platform/gui/painter_dc.h"
#include "platform/gui/picture_export.h"
#include "platform/gui/picture_view.h"
#include "platform/gui/tests/gui_fixture.h"

namespace kv::gui {
namespace {

using testing::GuiTest;
using testing::Pump;

// One drawing in the float views' y-up mapping: a red filled box, a blue line, a label.
void DrawScene(gfx::DC& dc, int height) {
  // Equal extents with opposite signs give one pixel per unit and flip y: device y = height - 1 -
  // y. With height 60 the box's edges at 50 and 20 land on rows 9 and 39, and the label's baseline
  // at 40 lands on row 19.
  dc.SetMapMode(gfx::MapMode::Anisotropic);
  dc.SetWindowExt({1000, 1000});
  dc.SetViewportExt({1000, -1000});
  dc.SetViewportOrg({0, height - 1});
  dc.SelectPen(gfx::Pen{gfx::Pen::Solid, 1, gfx::RGB(0, 0, 0)});
  dc.SelectBrush(gfx::Brush{gfx::Brush::Solid, gfx::RGB(255, 0, 0)});
  dc.Rectangle({10, 50, 40, 20});
  dc.SelectPen(gfx::Pen{gfx::Pen::Solid, 3, gfx::RGB(0, 0, 255)});
  dc.MoveTo({50, 10});
  dc.LineTo({90, 10});
  dc.SetBkMode(gfx::TRANSPARENT);
  dc.SelectFont(gfx::Font{-14, 0, 0, 400, false, false, false, 0, "Arial"});
  // With this alignment the y given to TextOut is the baseline, not the top of the letters; the
  // pixel counts in the first test rely on it.
  dc.SetTextAlign(gfx::TA_BASELINE);
  dc.TextOut({50, 40}, "Ab");
}

TEST_F(GuiTest, OneDrawingRecordedAndPaintedGivesTheSameGeometry) {
  gfx::RecordingDC recording({96, 96, 100, 60});
  DrawScene(recording, 60);
  const auto& list = recording.List();
  // Only the three drawing calls make entries. Mapping calls and selections make none: their
  // effect shows in the device coordinates and in the state kept with each primitive.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].kind, gfx::Primitive::Kind::Rectangle);
  EXPECT_EQ(list[0].rect, (gfx::RectF{10, 9, 40, 39}));
  EXPECT_EQ(list[1].kind, gfx::Primitive::Kind::Line);
  EXPECT_EQ(list[1].points[0], (gfx::PointF{50, 49}));
  EXPECT_EQ(list[1].state.pen.width, 3);
  EXPECT_EQ(list[2].kind, gfx::Primitive::Kind::Text);
  EXPECT_EQ(list[2].points[0], (gfx::PointF{50, 19}));

  QImage image = MakeImage(100, 60);
  {
    // The inner scope destroys the DC before the image is read, so nothing is still drawing on it.
    ImageDC dc(image);
    DrawScene(dc, 60);
  }
  EXPECT_EQ(image.pixelColor(25, 25), QColor(255, 0, 0));   // inside the box
  EXPECT_EQ(image.pixelColor(10, 20), QColor(0, 0, 0));     // its outline
  EXPECT_EQ(image.pixelColor(5, 5), QColor(255, 255, 255)); // outside
  EXPECT_EQ(image.pixelColor(70, 49), QColor(0, 0, 255));   // the line
  // Text: some dark pixels above the baseline in the label's box, none far below it.
  int above = 0, below = 0;
  // Row 19 is the baseline, and neither letter of the label reaches below it. Each comparison adds
  // 1 for a dark pixel; the second count starts at row 24 to leave a margin for smoothed edges.
  for (int y = 5; y <= 19; ++y)
    for (int x = 50; x < 70; ++x) above += image.pixelColor(x, y).lightness() < 128;
  for (int y = 24; y < 30; ++y)
    for (int x = 50; x < 70; ++x) below += image.pixelColor(x, y).lightness() < 128;
  EXPECT_GT(above, 10);
  EXPECT_EQ(below, 0);
  // Replaying the recording gives the same pixels as drawing directly.
  QImage replayed = MakeImage(100, 60);
  {
    ImageDC dc(replayed);
    // The list already holds device coordinates, so no mapping is set up on this DC.
    gfx::Replay(list, dc);
  }
  EXPECT_EQ(replayed, image);
}

TEST_F(GuiTest, RasterOperationsArePixelOperationsOnImagesAndCopiesWhenPrinting) {
  for (bool printing : {false, true}) {
    QImage image = MakeImage(20, 20, Qt::black);
    {
      ImageDC dc(image, printing);
      dc.SetROP2(gfx::Rop2::XorPen);
      // Black on black changes nothing, whether combined by XOR or copied, so the result depends
      // on the lines alone.
      dc.FillRect({0, 0, 20, 20}, gfx::Brush{gfx::Brush::Solid, gfx::RGB(0, 0, 0)});
      dc.SelectPen(gfx::Pen{gfx::Pen::Solid, 0, gfx::RGB(255, 255, 0)});
      dc.MoveTo({0, 5});
      dc.LineTo({20, 5});
      // The same line again: on an image, red and green go 0 ^ 255 = 255 and then 255 ^ 255 = 0.
      dc.MoveTo({0, 5});
      dc.LineTo({20, 5});
    }
    // XOR twice restores black; drawn as copy it stays yellow.
    EXPECT_EQ(image.pixelColor(10, 5), printing ? QColor(255, 255, 0) : QColor(0, 0, 0)) << printing;
  }
}

// Counts its draws and records the page number and rectangle of each print call. OnPrint goes
// through OnDraw, so printed pages raise the draw count too.
class SceneView : public PictureView {
public:
  void OnDraw(gfx::DC& dc) override {
    ++draws;
    if (invalidateDuringDraw > 0) {
      // Counting down before asking again keeps this finite: with 1, the first draw makes two
      // requests and the draw that answers them makes none.
      --invalidateDuringDraw;
      Invalidate();
      Invalidate();
    }
    dc.FillSolidRect({0, 0, ClientSize().width(), ClientSize().height()}, gfx::RGB(255, 255, 255));
    DrawScene(dc, ClientSize().height());
  }
  void OnPrint(gfx::DC& dc, PrintInfo& info) override {
    printed.push_back(info.currentPage);
    rects.push_back(info.rectDraw);
    OnDraw(dc);
  }
  bool OnPreparePrinting(PrintInfo& info) override {
    info.maxPage = pages;
    return true;
  }
  int draws = 0;
  int invalidateDuringDraw = 0;
  int pages = 2;
  std::vector<int> printed;
  std::vector<gfx::Rect> rects;
};

// Captures the viewport as painted, overlays included. The fixed format matters because comparing
// QImages with == looks at the format as well as the pixels.
QImage Grab(PictureView& view) { return view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

TEST_F(GuiTest, OverlaysToggleLikeXorDrawingAndSurviveExposes) {
  SceneView view;
  view.resize(120, 80);
  view.show();
  view.RenderNow();
  const QImage base = Grab(view);
  gfx::DC& dc = view.GetDC();
  const int saved = dc.SaveDC();
  dc.SetMapMode(gfx::MapMode::Text);
  dc.SetViewportOrg({0, 0});
  dc.SetROP2(gfx::Rop2::XorPen);
  dc.SelectPen(gfx::Pen{gfx::Pen::Solid, 0, gfx::RGB(0, 160, 0)});
  dc.SelectBrush(gfx::Brush{gfx::Brush::Null});
  // Drawn in XOR mode outside a render, the rectangle is kept as an overlay above the base image.
  // Drawing the identical rectangle again removes it, which the second half of the test relies on.
  dc.Rectangle({60, 10, 100, 40});
  EXPECT_EQ(view.Overlays().size(), 1u);
  QImage once = Grab(view);
  // The overlay shows the pen's own colour; a true XOR with the white below would give (255, 95,
  // 255).
  EXPECT_EQ(once.pixelColor(60, 20), QColor(0, 160, 0));
  EXPECT_EQ(Grab(view).pixelColor(60, 20), QColor(0, 160, 0)) << "survives an expose";
  dc.RestoreDC(saved);
  view.Invalidate();
  view.RenderNow();
  EXPECT_EQ(Grab(view).pixelColor(60, 20), QColor(0, 160, 0)) << "survives a render";
  // The render left its own mapping in the persistent DC (the private DC); back to pixels.
  dc.SetMapMode(gfx::MapMode::Text);
  dc.SetViewportOrg({0, 0});
  dc.SetROP2(gfx::Rop2::XorPen);
  dc.SelectPen(gfx::Pen{gfx::Pen::Solid, 0, gfx::RGB(0, 160, 0)});
  dc.SelectBrush(gfx::Brush{gfx::Brush::Null});
  dc.Rectangle({60, 10, 100, 40});
  EXPECT_TRUE(view.Overlays().empty());
  EXPECT_EQ(Grab(view), base);
  // Focus rectangles toggle the same way.
  dc.DrawFocusRect({5, 5, 30, 30});
  EXPECT_EQ(view.Overlays().size(), 1u);
  dc.DrawFocusRect({5, 5, 30, 30});
  EXPECT_TRUE(view.Overlays().empty());
  EXPECT_EQ(Grab(view), base);
  // Copy-mode drawing outside a render goes into the base image.
  dc.SetROP2(gfx::Rop2::CopyPen);
  dc.FillSolidRect({0, 70, 10, 80}, gfx::RGB(0, 0, 0));
  EXPECT_EQ(view.BaseImage().pixelColor(5, 75), QColor(0, 0, 0));
}

TEST_F(GuiTest, RendersAreQueuedCoalescedAndNeverRunInPaintEvents) {
  SceneView view;
  view.resize(100, 60);
  view.show();
  Pump();
  // Showing the view causes renders of its own, so the count is taken after they have run and
  // later checks are relative to it.
  const int before = view.draws;
  EXPECT_GE(before, 1);
  view.invalidateDuringDraw = 1;
  view.Invalidate();
  view.Invalidate();
  Pump();
  EXPECT_EQ(view.draws, before + 2) << "one render, and one more for the requests made during it";
  // repaint() delivers a paint event at once; an unchanged count shows that painting does not call
  // OnDraw.
  view.viewport()->repaint();
  EXPECT_EQ(view.draws, before + 2);
}

TEST_F(GuiTest, PrintingToPdfRunsTheSequenceForEachPage) {
  QTemporaryDir dir;
  SceneView view;
  view.resize(100, 60);
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(dir.filePath("out.pdf"));
  printer.setPageSize(QPageSize(QPageSize::A4));
  printer.setResolution(300);
  ASSERT_TRUE(view.DoPrint(printer));
  EXPECT_EQ(view.printed, (std::vector<int>{1, 2}));
  // The print rectangle is in device pixels, so the expected page size is computed at the same 300
  // dpi that was set on the printer.
  const QRect page = printer.pageLayout().paintRectPixels(300);
  ASSERT_EQ(view.rects.size(), 2u);
  EXPECT_EQ(view.rects[0], (gfx::Rect{0, 0, page.width(), page.height()}));
  QFile file(dir.filePath("out.pdf"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  // Latin-1 turns each byte into one character, so binary streams in the file do not disturb the
  // text searches.
  const QString pdf = QString::fromLatin1(bytes.constData(), bytes.size());
  // The trailing [^s] keeps the page tree node, /Type /Pages, out of the count.
  EXPECT_EQ(pdf.count(QRegularExpression("/Type\\s*/Page[^s]")), 2);
  // A4 in points: 595 x 842.
  EXPECT_EQ(pdf.count("/MediaBox [0 0 595.000000 842.000000]"), 2);
}

TEST_F(GuiTest, ExportWritesSvgAndPngAndTheClipboardRendersOnlyWhenAsked) {
  const QSize size(100, 60);
  // The size is passed in because DrawScene needs the height to flip its y axis.
  const DrawFunction draw = [](gfx::DC& dc, QSize s) { DrawScene(dc, s.height()); };
  const QString svg = QString::fromUtf8(RenderSvg(size, draw));
  EXPECT_TRUE(svg.startsWith("<?xml")) << svg.left(200).toStdString();
  EXPECT_EQ(svg.count("<text"), 1);
  // The box and the line may come out as different SVG elements, so several shapes are accepted.
  EXPECT_GE(svg.count(QRegularExpression("<(polyline|path|rect|polygon)")), 2);
  const QImage image = RenderImage(size, draw);
  EXPECT_EQ(image.pixelColor(25, 25), QColor(255, 0, 0));

  QTemporaryDir dir;
  ASSERT_TRUE(WriteImageFile(image, dir.filePath("p.png"), "png"));
  QImage back(dir.filePath("p.png"));
  EXPECT_EQ(back.pixelColor(25, 25), QColor(255, 0, 0));
  // GIF through giflib: 256 colours, read back by Qt's reader.
  ASSERT_TRUE(WriteImageFile(image, dir.filePath("p.gif"), "gif"));
  QImage gif(dir.filePath("p.gif"));
  ASSERT_FALSE(gif.isNull());
  EXPECT_EQ(gif.size(), size);
  // Plain red and white must come through the reduction to a palette unchanged.
  EXPECT_EQ(gif.pixelColor(25, 25), QColor(255, 0, 0));
  EXPECT_EQ(gif.pixelColor(5, 5), QColor(255, 255, 255));
  QString error;
  // The folder does not exist, so the write has to fail and leave a message in error.
  EXPECT_FALSE(WriteImageFile(image, dir.filePath("missing/p.png"), "png", 75, &error));
  EXPECT_FALSE(error.isEmpty());

  auto* data = new PictureMimeData;
  data->OfferPicture(size, draw);
  // The clipboard takes ownership: data is not deleted here and must not be used after clear().
  QApplication::clipboard()->setMimeData(data);
  EXPECT_EQ(data->RenderCount("image/svg+xml"), 0);
  EXPECT_EQ(data->RenderCount("image/png"), 0);
  // Asking for one format renders that one alone, so the SVG count becomes 1 while PNG stays at 0.
  const QByteArray pasted = QApplication::clipboard()->mimeData()->data("image/svg+xml");
  EXPECT_TRUE(pasted.contains("<svg"));
  EXPECT_EQ(data->RenderCount("image/svg+xml"), 1);
  EXPECT_EQ(data->RenderCount("image/png"), 0);
  QApplication::clipboard()->clear();
}

TEST(GuiFonts, FacesMapToMetricCompatibleFontsAndSymbolToGreek) {
  // This test does not use the fixture, so it has to bring up the application itself before
  // working with fonts.
  testing::OffscreenApplication();
  EXPECT_EQ(MapFaceName("Arial"), "Liberation Sans");
  EXPECT_EQ(MapFaceName("Courier"), "Liberation Mono");
  gfx::Font symbol{-12};
  symbol.face = "Symbol";
  // In the Symbol face the codes of W and m show capital omega and small mu, so the text is
  // translated to those Unicode letters.
  EXPECT_EQ(TextForFace(symbol, "Wm"), QString::fromUtf8("\u03A9\u03BC"));
  // A negative height becomes a pixel size, -20 giving 20, and weight 700 counts as bold.
  const QFont f = ToQFont(gfx::Font{-20, 0, 0, 700, true});
  EXPECT_EQ(f.pixelSize(), 20);
  EXPECT_TRUE(f.bold());
  EXPECT_TRUE(f.italic());
}

}  // namespace
}  // namespace kv::gui
