// The stand-alone axes view and the axes control: zoom by band and click with history, pick
// mode, printing and export brackets, and the control's notifications.

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>

#include <gtest/gtest.h>

#include "platform/gfx/recording_dc.h"
#include "platform/gui/testing/offscreen_application.h"
#include "ui/gui/plot/axes_view.h"

namespace kv::ui {
namespace {

// Delivers the event directly, so the call returns only when the handler has finished, including
// any event loop the handler runs.
void Mouse(QWidget* target, QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons) {
  QMouseEvent event(type, p, target->mapToGlobal(p), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(target, &event);
}

// Gives each test a shown view of 400 by 300 pixels with data from 0 to 1 on both axes.
class AxesViewTest : public ::testing::Test {
protected:
  static QApplication& App() { return gui::testing::OffscreenApplication(); }
  AxesViewTest() { App(); }
  void SetUp() override {
    view_.resize(400, 300);
    view_.show();
    // Lets the pending show and resize events arrive before the view does its first layout.
    QCoreApplication::processEvents();
    view_.OnInitialUpdate();
    view_.SetDataRange(DataRange{0, 0, 1, 1}, true);
  }
  // Must stay declared before the view: members are built in this order, and a widget needs the
  // application object to exist. The constructor body would run too late for that.
  QApplication& app_ = App();
  CAxesViewAlone view_;
};

// Drives the view through its commands: 32835 switches pick mode on, 32836 takes back the last
// zoom. The update code only asks for the state of a command, here its check mark and whether it
// is enabled.
TEST_F(AxesViewTest, PickModeZoomsByClickAndZoomBackRestoresTheExactRange) {
  EXPECT_FALSE(view_.PickMode());
  view_.OnCmdMsg(32835, kv::doc::kCommandCode, nullptr, nullptr);
  EXPECT_TRUE(view_.PickMode());
  kv::doc::CmdUI check(32835);
  view_.OnCmdMsg(32835, kv::doc::kUpdateCode, &check, nullptr);
  EXPECT_EQ(check.Check(), 1);
  kv::doc::CmdUI back(32836);
  view_.OnCmdMsg(32836, kv::doc::kUpdateCode, &back, nullptr);
  EXPECT_FALSE(back.Enabled());

  const DataRange before = view_.GetDataRange();
  // The visible range can be wider than the data range, because the axes end on whole ticks. The
  // click halves the visible one, so both are kept.
  const DataRange viewBefore = view_.GetViewRange();
  // A click in the plot: zoom in by 2 about the clicked point.
  const gfx::Point centre = view_.PlotToLogical({0.5f, 0.5f});
  // A rectangle of a single pixel counts as a click, not as a band.
  view_.OnZoom(32835, {centre.x, centre.y, centre.x + 1, centre.y + 1});
  const DataRange zoomed = view_.GetDataRange();
  // The tolerances allow for the clicked point being rounded to a pixel.
  EXPECT_NEAR(zoomed.x1 - zoomed.x0, (viewBefore.x1 - viewBefore.x0) / 2, 0.02);
  EXPECT_NEAR((zoomed.x0 + zoomed.x1) / 2, 0.5, 0.01);
  EXPECT_EQ(view_.HistoryCount(), 1);
  view_.OnZoomCommand(32836);
  // Compared exactly: the range must come back from the history, not be computed backwards from
  // the zoomed one.
  EXPECT_EQ(view_.GetDataRange(), before);
  EXPECT_FALSE(view_.PickMode());
  view_.OnZoomCommand(32836);  // empty history: nothing happens
  EXPECT_EQ(view_.GetDataRange(), before);
  // A band zooms to the band, sorted.
  const gfx::Point a = view_.PlotToLogical({0.2f, 0.3f}), b = view_.PlotToLogical({0.6f, 0.7f});
  view_.OnZoom(32835, {a.x, a.y, b.x, b.y});
  EXPECT_NEAR(view_.GetDataRange().x0, 0.2, 0.01);
  EXPECT_NEAR(view_.GetDataRange().y1, 0.7, 0.01);
  // With the band above this makes 121 zooms, but the history keeps no more than 100.
  for (int k = 0; k < 120; ++k) view_.OnZoom(32835, {centre.x, centre.y, centre.x, centre.y});
  EXPECT_EQ(view_.HistoryCount(), 100);
}

// Follows the whole mouse path: press, move and release on the viewport, with the press not
// returning until the release has come.
TEST_F(AxesViewTest, ABandDrawnWithTheMouseInPickModeZooms) {
  view_.OnZoomCommand(32835);
  const DataRange before = view_.GetDataRange();
  QWidget* vp = view_.viewport();
  const gfx::Rect plot = view_.PlotRectToLogical({0.25f, 0.25f, 0.75f, 0.75f});
  (void)plot;
  // Queued before the press, because the press handler waits for the mouse in its own event loop;
  // events sent after it would come too late.
  QTimer::singleShot(0, [&] {
    Mouse(vp, QEvent::MouseMove, {150, 100}, Qt::NoButton, Qt::LeftButton);
    Mouse(vp, QEvent::MouseButtonRelease, {250, 180}, Qt::LeftButton, Qt::NoButton);
  });
  Mouse(vp, QEvent::MouseButtonPress, {100, 60}, Qt::LeftButton, Qt::LeftButton);
  const DataRange after = view_.GetDataRange();
  // The band lies inside the plot, so both ends must move inwards. Exact values would depend on
  // the margins.
  EXPECT_GT(after.x0, before.x0);
  EXPECT_LT(after.x1, before.x1);
  EXPECT_EQ(view_.HistoryCount(), 1);
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(&view_, &esc);
  EXPECT_FALSE(view_.PickMode());
}

// Checks that a print run borrows the view's axes for the page and gives them back unchanged.
TEST_F(AxesViewTest, PrintingLaysOutForThePageAndRestoresTheScreenLayout) {
  // A real copy, taken before printing, so later changes to the view's axes do not reach it.
  const PlotAxes screen = view_.GetPlotAxes();
  gfx::RecordingDC printer({600, 600, 4800, 6600, 24, 100, 100, 5100, 7016}, true);
  gui::PrintInfo info;
  info.rectDraw = {0, 0, 4800, 6600};
  view_.OnPrint(printer, info);
  // The frame of the printed plot is far larger than on the screen.
  int longest = 0;
  // Takes the longest horizontal extent of the recorded lines. The view is only 400 pixels wide,
  // so more than 3000 can only come from a layout for the page.
  for (const auto* l : printer.OfKind(gfx::Primitive::Kind::Line))
    longest = std::max(longest, static_cast<int>(std::abs(l->points.back().x - l->points.front().x)));
  EXPECT_GT(longest, 3000);
  EXPECT_EQ(view_.GetPlotAxes().axes[0].length, screen.axes[0].length);
  EXPECT_EQ(view_.GetPlotAxes().axes[1].length, screen.axes[1].length);
  // The text scale is checked as well as the lengths, since printing measures text for the
  // printer.
  EXPECT_FLOAT_EQ(view_.GetPlotAxes().textScaleY, screen.textScaleY);
}

TEST_F(AxesViewTest, TheRenderedPlotShowsAFrameOnTheWindowColour) {
  view_.RenderNow();
  const QImage image = view_.BaseImage();
  const PlotAxes& axes = view_.GetPlotAxes();
  // The plot's bottom-left corner in device pixels.
  const int x0 = 4 + axes.axes[0].nearMargin, y0 = 4 + axes.size.cy - axes.axes[1].nearMargin;
  EXPECT_EQ(image.pixelColor(x0 + axes.axes[0].length / 2, y0), QColor(0, 0, 0));  // bottom side
  // A tick may meet the frame at this height, so only darkness is tested.
  EXPECT_EQ(image.pixelColor(x0, y0 - axes.axes[1].length / 2 - 1).lightness() < 80, true);  // left side or a tick
  // Seven pixels in is just past the long ticks of 6 pixels, inside the plot where neither frame
  // nor tick is drawn.
  EXPECT_EQ(image.pixelColor(x0 + 7, y0 - 7 - (axes.axes[1].tickSpacing / 2)), QColor(255, 255, 255));
}

// Exports at a size with quite another shape from the view, so a picture merely copied from the
// screen layout would not fit.
TEST_F(AxesViewTest, ExportLaysOutForTheBitmapAndComesBack) {
  CViewDataSourceImpl source(&view_);
  source.SetBitmapSize({800, 200}, 24);
  // The bitmap format is delivered as PNG data, the metafile format further down as SVG.
  const QImage png = QImage::fromData(source.RenderData(CF_DIB), "PNG");
  ASSERT_EQ(png.size(), QSize(800, 200));
  int dark = 0;
  for (int x = 0; x < 800; ++x)
    for (int y = 0; y < 200; ++y) dark += png.pixelColor(x, y).lightness() < 80;
  // The bottom side of the frame alone has fewer than 800 pixels, so more must have been drawn.
  EXPECT_GT(dark, 800);  // frame, ticks and labels
  // The drawing area follows the client size again, less one pixel on each side.
  EXPECT_EQ(view_.DrawingArea(), (gfx::Size{view_.ClientSize().width() - 2, view_.ClientSize().height() - 2}));
  const QByteArray svg = source.RenderData(CF_ENHMETAFILE);
  // Labels are exported as text elements, not only as outlines.
  EXPECT_TRUE(svg.contains("<text"));
}

// Sets up a control with range 0 to 10 by 0 to 5 that records its notifications.
class CtrlTest : public ::testing::Test {
protected:
  void SetUp() override {
    gui::testing::OffscreenApplication();
    ctrl_ = std::make_unique<CAxesCtrl>(3, "x", "m", "y", "T", 1234);
    ctrl_->resize(304, 244);
    ctrl_->show();
    QCoreApplication::processEvents();
    ctrl_->SetRangeAndSize(DataRange{0, 0, 10, 5}, ctrl_->Size());
    // Attached last, so that nothing sent during the set-up gets into the notes.
    ctrl_->notify = [this](const AxesNotify& n) { notes.push_back(n); };
  }
  std::unique_ptr<CAxesCtrl> ctrl_;
  std::vector<AxesNotify> notes;
};

// Press and release at the same point must give one notification whose band has equal corners.
TEST_F(CtrlTest, AClickSendsAOnePointBandInPlotLogicalPixels) {
  const gfx::Rect plot = ctrl_->PlotRect();
  const QPoint p(plot.left + 30, plot.bottom - 20);
  QWidget* vp = ctrl_->viewport();
  // The release has to be waiting already when the press starts its own event loop.
  QTimer::singleShot(0, [&] { Mouse(vp, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton); });
  Mouse(vp, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].code, NM_CLICK);
  EXPECT_EQ(notes[0].idFrom, 1234);
  const gfx::Point logical = ctrl_->ClientToPlotLogical({p.x(), p.y()});
  EXPECT_EQ(notes[0].band, (gfx::Rect{logical.x, logical.y, logical.x, logical.y}));
  EXPECT_EQ(logical.x, 30);  // the plot rectangle starts at plot-logical 0
  EXPECT_GT(logical.y, 0);  // y up from the plot's bottom edge
  // Outside the plot nothing happens.
  Mouse(vp, QEvent::MouseButtonPress, {1, 1}, Qt::LeftButton, Qt::LeftButton);
  // No release was queued for the press outside, so its return also shows that no tracking was
  // started.
  EXPECT_EQ(notes.size(), 1u);
}

// Covers two ways a drag can end unusually: by Escape and far outside the plot.
TEST_F(CtrlTest, EscapeStillNotifiesAndTheBandStaysInThePlot) {
  const gfx::Rect plot = ctrl_->PlotRect();
  QWidget* vp = ctrl_->viewport();
  const QPoint p(plot.left + 10, plot.top + 10);
  QTimer::singleShot(0, [&] {
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(ctrl_.get(), &esc);
  });
  Mouse(vp, QEvent::MouseButtonPress, p, Qt::RightButton, Qt::RightButton);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].code, NM_RCLICK);
  // After Escape the band is the client point (0, 0) in plot pixels, not the point that was
  // pressed.
  const gfx::Point zero = ctrl_->ClientToPlotLogical({0, 0});
  EXPECT_EQ(notes[0].band, (gfx::Rect{zero.x, zero.y, zero.x, zero.y}));
  // A band dragged far outside ends on the plot's edge.
  QTimer::singleShot(0, [&] { Mouse(vp, QEvent::MouseButtonRelease, {2000, -500}, Qt::LeftButton, Qt::NoButton); });
  Mouse(vp, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
  ASSERT_EQ(notes.size(), 2u);
  // The band keeps the order of the drag, so its second corner is where the mouse ended: right and
  // above the plot, held to the plot's top-right corner.
  const gfx::Point corner = ctrl_->PlotLogicalToClient({notes[1].band.right, notes[1].band.bottom});
  EXPECT_EQ(corner.x, plot.right);
  EXPECT_EQ(corner.y, plot.top);
}

// The export leaves out the control's edge and must not disturb its size or layout on the screen.
TEST_F(CtrlTest, ABitmapOfAnotherSizeIsLaidOutForItWithoutTheEdge) {
  const gfx::Size screen = ctrl_->Size();
  const int lengthBefore = ctrl_->GetPlotAxes().axes[0].length;
  CViewDataSourceImpl source(ctrl_.get());
  source.SetBitmapSize({600, 300}, 24);
  const QImage png = QImage::fromData(source.RenderData(CF_DIB), "PNG");
  ASSERT_EQ(png.size(), QSize(600, 300));
  EXPECT_EQ(png.pixelColor(0, 0), QColor(255, 255, 255)) << "no sunken edge";
  EXPECT_EQ(ctrl_->Size(), screen);
  EXPECT_EQ(ctrl_->GetPlotAxes().axes[0].length, lengthBefore);
  // The screen picture has its edge.
  ctrl_->RenderNow();
  // Column 0 belongs to the edge, so it must differ from the white that the exported picture has
  // at its border.
  EXPECT_NE(ctrl_->BaseImage().pixelColor(0, 10), QColor(255, 255, 255));
}

}  // namespace
}  // namespace kv::ui
