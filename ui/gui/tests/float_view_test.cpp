// The float view: y-up mapping, fitting, zooming with its history, scrolling, pick records,
// rubber bands, rubber edges, printing and export.

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTimer>
#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "platform/doc/headless_host.h"
#include "platform/gfx/recording_dc.h"
#include "platform/gui/testing/offscreen_application.h"
#include "ui/gui/float/float_view.h"
#include "ui/gui/float/rubber_band.h"

namespace kv::ui {
namespace {

// Paints the model extents red on white.
class RedExtentsView : public CFloatView {
public:
  explicit RedExtentsView(double margin = 0.5) : CFloatView(margin) {}
  void OnDraw(gfx::DC& dc) override {
    ++draws;
    const gfx::Rect r = ModelToDeviceRect(GetExtents());
    // Without an outline the painted area is the fill alone, so the printing and export tests can
    // check its size and colour directly.
    dc.SelectPen(gfx::Pen{gfx::Pen::Null});
    dc.SelectBrush(gfx::Brush{gfx::Brush::Solid, gfx::RGB(255, 0, 0)});
    dc.Rectangle({r.left, r.bottom, r.right, r.top});
  }
  int draws = 0;
};

// Shows a view of the unit-square model and brings it to its fitted state, from which each test
// starts.
class FloatViewTest : public ::testing::Test {
protected:
  void SetUp() override {
    gui::testing::OffscreenApplication();
    view_ = std::make_unique<RedExtentsView>();
    view_->resize(300, 200);
    view_->show();
    // Lets the show and layout events arrive first, so that the client size read next is the
    // settled one.
    QCoreApplication::processEvents();
    // Scroll bars or a frame may take part of the 300 by 200 widget, so the tests calculate from
    // this size instead.
    client_ = view_->ClientSize();
    view_->OnInitialUpdate();
    view_->RenderNow();
  }
  std::unique_ptr<RedExtentsView> view_;
  QSize client_;
};

TEST_F(FloatViewTest, YUpMappingAndFitToExtents) {
  const int W = client_.width(), H = client_.height();
  // Extents (0,0)-(1,1) grown by 10 %: 1.2 model units fill the limiting height.
  const float s = std::min(static_cast<float>((W - 1) / 1.2), static_cast<float>((H - 1) / 1.2));
  EXPECT_FLOAT_EQ(static_cast<float>(view_->Scale()), s);
  // Logical y = client height - 1 - device y.
  gfx::DC& dc = view_->GetDC();
  EXPECT_EQ(dc.LPtoDP(gfx::Point{0, 0}), (gfx::Point{0, H - 1}));
  EXPECT_EQ(dc.LPtoDP(gfx::Point{10, H - 1}), (gfx::Point{10, 0}));
  // The grown bottom edge sits on the window's bottom pixel centre.
  EXPECT_NEAR(view_->OriginY() + -0.1 * view_->Scale(), 0.5, 1e-3);
  // Horizontally centred: the extents' centre at the middle column.
  EXPECT_NEAR(0.5 * view_->Scale() + view_->OriginX(), W / 2, 1.0);
  const ModelRect v = view_->GetVisibleRect();
  EXPECT_NEAR(v.bottom, -0.1, 1e-4);
  EXPECT_NEAR(v.top, 1.1, 1e-4);
  // The direction that does not limit the scale shows more than the 1.2 units asked for.
  EXPECT_NEAR(v.Width(), (W - 1) / view_->Scale(), 1e-4);
  // A model point and back.
  const gfx::Point l = view_->ModelToLogical({0.25f, 0.75f});
  const ModelPoint m = view_->LogicalToModel(l);
  // Logical points are whole pixels, so the way there and back may lose up to one pixel in model
  // units.
  EXPECT_NEAR(m.x, 0.25, 1.0 / view_->Scale());
  EXPECT_NEAR(m.y, 0.75, 1.0 / view_->Scale());
}

TEST_F(FloatViewTest, AWideRectangleFillsTheWidthAndSlidesToTheUnionsEdge) {
  const int W = client_.width(), H = client_.height();
  // 0..1 x 0..0.1: the width limits; centring the thin strip would show more than needed
  // below the extents, so the union's bottom goes on the window's bottom.
  view_->FitModelRect({0, 0, 1, 0.1f}, false, false);
  // The rectangle is one model unit wide, so the scale equals the W - 1 pixel steps between the
  // first and last column centres.
  EXPECT_FLOAT_EQ(static_cast<float>(view_->Scale()), static_cast<float>(W - 1));
  // Both origins at 0.5 put model point (0, 0) on the centre of the bottom left pixel.
  EXPECT_NEAR(view_->OriginX(), 0.5, 1e-4);
  EXPECT_NEAR(view_->OriginY(), 0.5, 1e-4);
  (void)H;
  // A rectangle within the extents and the height limiting: centred horizontally.
  view_->FitModelRect({0.4f, 0.4f, 0.5f, 0.6f}, false, false);
  const float s = static_cast<float>(view_->Scale());
  // The subtraction is done in float before widening, so the expected value carries the same
  // rounding as a height taken from float edges.
  EXPECT_FLOAT_EQ(s, static_cast<float>((H - 1) / static_cast<double>(0.6f - 0.4f)));
  EXPECT_NEAR(0.45 * s + view_->OriginX(), W / 2, 1.0);
}

TEST_F(FloatViewTest, DegenerateRectanglesLeaveTheMappingUsable) {
  const double before = view_->Scale();
  view_->FitModelRect({0.5f, 0.5f, 0.5f, 0.5f}, false, false);  // a point: nothing to fit
  EXPECT_DOUBLE_EQ(view_->Scale(), before);
  view_->FitModelRect({0, 0.5f, 1, 0.5f}, false, false);  // a horizontal line: the width decides
  // The height is 0, so a scale derived from it would be infinite and spoil the later mappings.
  EXPECT_TRUE(std::isfinite(view_->Scale()));
  EXPECT_FLOAT_EQ(static_cast<float>(view_->Scale()), static_cast<float>(client_.width() - 1));
}

TEST_F(FloatViewTest, ZoomInByBandOrClickZoomBackAndTheBoundedHistory) {
  const ModelRect start = view_->GetVisibleRect();
  const float s0 = static_cast<float>(view_->Scale());
  // A click (2 x 2) zooms in by 2 around it.
  const gfx::Point c = view_->ModelToLogical({0.5f, 0.5f});
  // The rectangle is in logical units, like the point it is built from, not in device pixels.
  view_->OnZoom(32835, {c.x, c.y, c.x + 2, c.y + 2});
  EXPECT_NEAR(view_->Scale() / s0, 2.0, 0.02);
  EXPECT_EQ(view_->HistoryCount(), 1);
  // Back restores exactly.
  view_->OnZoom(32836, {});
  // Compared exactly: going back must bring up the stored rectangle, since merely halving the
  // scale would leave rounding differences.
  EXPECT_EQ(view_->GetVisibleRect(), start);
  // Empty history: zoom out by 2.
  view_->OnZoom(32836, {});
  EXPECT_NEAR(s0 / view_->Scale(), 2.0, 0.02);
  // A band wider than 2 zooms to the band.
  view_->ZoomToExtents();
  const gfx::Point a = view_->ModelToLogical({0, 0}), b = view_->ModelToLogical({0.5f, 0.5f});
  view_->OnZoom(32835, {a.x, a.y, b.x, b.y});
  // The band is square and the client area wider than high, so the height limits the fit and the
  // top edge is the one that lands on 0.5.
  EXPECT_NEAR(view_->GetVisibleRect().top, 0.5, 2 / view_->Scale());
  // 101 zoom-ins keep 100 entries.
  view_->ZoomToExtents();
  // Fitting to the extents also empties the history, which gives the count below a known start.
  EXPECT_EQ(view_->HistoryCount(), 0);
  // An empty rectangle counts as a click, so each pass zooms in and adds one history entry until
  // the limit holds.
  for (int k = 0; k < 101; ++k) view_->OnZoom(32835, {c.x, c.y, c.x, c.y});
  EXPECT_EQ(view_->HistoryCount(), 100);
}

TEST_F(FloatViewTest, ScrollingStaysInsideTheExtentsPlusTheMargin) {
  // Zooming in first makes the visible part smaller than the extents, which leaves room to scroll.
  view_->OnZoom(32835, {150, 100, 150, 100});
  const ModelRect v = view_->GetVisibleRect();
  // Far to the right: clamped where the extents' edge is half a window from the edge.
  view_->ScrollByModel({100, 0}, true);
  const ModelRect right = view_->GetVisibleRect();
  // The 0.5 is the margin passed to the view's constructor, as a share of the visible width. With
  // 0.9 units visible, the right edge may pass the extents by 0.45.
  EXPECT_NEAR(right.right, view_->GetExtents().right + 0.5 * v.Width(), 2 / view_->Scale());
  // Whole-pixel moves settle on the limit within a step or two, then nothing moves.
  int moves = 0;
  while (view_->ScrollByModel({100, 0}, true) && moves < 5) ++moves;
  // The loop gives up after five moves, so a view that never settles fails here instead of hanging
  // the test.
  EXPECT_LE(moves, 1);
  EXPECT_NEAR(view_->GetVisibleRect().right, right.right, 1.01 / view_->Scale());
  // A line is 10 pixels.
  view_->ScrollByModel({-100, 0}, true);
  // Measured from the far left, where a line to the right cannot be cut short by the limit.
  const float before = view_->OriginX();
  view_->OnScroll(0xFF01, 0, true);  // line right
  // Scrolling right moves the picture left, so the origin gets smaller.
  EXPECT_NEAR(before - view_->OriginX(), 10, 1.01);
}

TEST(PickRecords, ClicksBandsAndGridsAreRecorded) {
  CMouseTracker tracker;
  const SnapGrid grid{0, 0, 0.5, 0.5};
  EXPECT_FALSE(tracker.records[3].IsSet());
  // The grid takes 1.2 down to 1.0 and 0.7 down to 0.5. The snapped point goes into x1 and y1,
  // while x2 keeps the unsnapped 1.2.
  tracker.RecordClick(1.2, 0.7, 2, &grid, nullptr);
  EXPECT_TRUE(tracker.records[2].IsSet());
  EXPECT_FALSE(tracker.records[1].IsSet());
  EXPECT_DOUBLE_EQ(tracker.records[3].x1, 1.0);
  EXPECT_DOUBLE_EQ(tracker.records[3].y1, 0.5);
  EXPECT_DOUBLE_EQ(tracker.records[3].x2, 1.2);
  // Without a grid the corners are stored as given, the lower left in record 4 and the upper right
  // in record 5. The tolerance covers widening float to double.
  tracker.RecordPick(false, {0.1f, 0.2f, 0.9f, 0.8f}, 1, nullptr, nullptr);
  EXPECT_NEAR(tracker.records[4].x1, 0.1, 1e-6);
  EXPECT_NEAR(tracker.records[5].y1, 0.8, 1e-6);
}

// The event is handled before sendEvent returns, so it may live on the stack. The first button
// argument is the one that changed, the second the set held after the event.
void Send(QWidget* target, QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons) {
  QMouseEvent event(type, p, target->mapToGlobal(p), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(target, &event);
}

void Key(QWidget* target, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QKeyEvent event(type, key, modifiers);
  QApplication::sendEvent(target, &event);
}

TEST_F(FloatViewTest, RubberBandResultsClickBandCancelAndBounds) {
  // Mouse events are sent to the viewport but keys to the view itself.
  QWidget* vp = view_->viewport();
  struct Case {
    const char* name;
    std::function<void()> events;
    bool finished;
    // The corners in device pixels after tracking; a cancelled band is expected to be all zeros.
    gfx::Rect band;
  };
  // All cases start at (50, 60). A release within 2 pixels in both directions collapses to that
  // point, while more than 2 in either direction makes a band.
  const Case cases[] = {
      {"press and release", [&] { Send(vp, QEvent::MouseButtonRelease, {50, 60}, Qt::LeftButton, Qt::NoButton); }, true, {50, 60, 50, 60}},
      {"2 x 2 is a click", [&] { Send(vp, QEvent::MouseButtonRelease, {52, 62}, Qt::LeftButton, Qt::NoButton); }, true, {50, 60, 50, 60}},
      {"3 x 1 is a band", [&] { Send(vp, QEvent::MouseButtonRelease, {53, 61}, Qt::LeftButton, Qt::NoButton); }, true, {50, 60, 53, 61}},
      {"moved band", [&] {
         // A move changes no button, so the left button appears only among those held.
         Send(vp, QEvent::MouseMove, {80, 90}, Qt::NoButton, Qt::LeftButton);
         Send(vp, QEvent::MouseButtonRelease, {100, 110}, Qt::LeftButton, Qt::NoButton);
       }, true, {50, 60, 100, 110}},
      {"escape cancels", [&] {
         Send(vp, QEvent::MouseMove, {80, 90}, Qt::NoButton, Qt::LeftButton);
         Key(view_.get(), QEvent::KeyPress, Qt::Key_Escape);
       }, false, {0, 0, 0, 0}},
      {"second button cancels", [&] { Send(vp, QEvent::MouseButtonPress, {80, 90}, Qt::RightButton, Qt::LeftButton | Qt::RightButton); }, false, {0, 0, 0, 0}},
      {"bounds clamp", [&] { Send(vp, QEvent::MouseButtonRelease, {290, 5}, Qt::LeftButton, Qt::NoButton); }, true, {50, 60, 120, 40}},
      {"shift release accepts", [&] {
         Send(vp, QEvent::MouseMove, {70, 75}, Qt::NoButton, Qt::LeftButton);
         Key(view_.get(), QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier);  // as sent: Shift held before
       }, true, {50, 60, 70, 75}},
  };
  for (const Case& c : cases) {
    // Only this case passes bounds; the empty rectangle of the others means no limit. With bounds
    // 40 to 120 both ways, a release at (290, 5) becomes (120, 40).
    const bool bounded = std::string(c.name) == "bounds clamp";
    CRubberBand band({50, 60}, bounded ? gfx::Rect{40, 40, 120, 120} : gfx::Rect{});
    // Track does not return until the band ends, so the events must be queued beforehand. The
    // timer fires once Track is processing events, and the references it captures are still alive
    // then.
    QTimer::singleShot(0, [&] { c.events(); });
    const bool finished = band.Track(*view_);
    EXPECT_EQ(finished, c.finished) << c.name;
    EXPECT_EQ((gfx::Rect{band.left, band.top, band.right, band.bottom}), c.band) << c.name;
    // A grab left behind would make the next case's band be refused.
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr) << c.name;
    EXPECT_TRUE(view_->Overlays().empty()) << c.name << ": the band is erased";
  }
  // Refused while another band holds the mouse.
  RedExtentsView other;
  other.resize(50, 50);
  other.show();
  CRubberBand first({5, 5});
  // Begin starts the band and returns at once, unlike Track, so the test can try a second band
  // while the first holds the mouse.
  ASSERT_TRUE(first.Begin(other, false, {}));
  CRubberBand refused({1, 1});
  // No events are queued for this band, so it has to be refused straight away rather than wait for
  // input.
  EXPECT_FALSE(refused.Track(*view_));
  // Ends the first band through its own view, which gives the mouse back before the widgets are
  // destroyed.
  Key(&other, QEvent::KeyPress, Qt::Key_Escape);
  EXPECT_FALSE(first.Tracking());
}

TEST_F(FloatViewTest, AFinishedBandRecordsAClickOrABandInModelUnits) {
  // OnTrackRect takes device pixels, so the model point goes through logical units first. Each
  // step rounds, hence the tolerance of 1.5 pixels below.
  const gfx::Point c = view_->GetDC().LPtoDP(view_->ModelToLogical({0.5f, 0.5f}));
  // Both corners are the same, so this is recorded as a click and not as a band.
  view_->OnTrackRect({c.x, c.y, c.x, c.y}, 1, nullptr, nullptr);
  PickAnswer click;
  bool ok = false;
  EXPECT_EQ(view_->GetClickPoint(false, &click, nullptr, &ok), com::S_OK);
  EXPECT_TRUE(ok);
  EXPECT_NEAR(click.x, 0.5, 1.5 / view_->Scale());
  EXPECT_NEAR(click.y, 0.5, 1.5 / view_->Scale());
  PickAnswer a, b;
  // S_FALSE says that the latest pick is of the other kind, which is an answer and not an error.
  EXPECT_EQ(view_->GetBandCorners(false, &a, &b, nullptr, &ok), com::S_FALSE);
  const gfx::Point d = view_->GetDC().LPtoDP(view_->ModelToLogical({1, 1}));
  view_->OnTrackRect({d.x, d.y, c.x, c.y}, 1, nullptr, nullptr);  // corners given in any order
  EXPECT_EQ(view_->GetBandCorners(false, &a, &b, nullptr, &ok), com::S_OK);
  EXPECT_LT(a.x, b.x);
  EXPECT_LT(a.y, b.y);
  // The missing result flag is the error; the null argument before it was accepted in the first
  // call.
  EXPECT_EQ(view_->GetClickPoint(false, &click, nullptr, nullptr), com::E_POINTER);
}

TEST_F(FloatViewTest, KeyboardMovesStepAlongTheGrid) {
  const SnapGrid grid{0, 0, 0.25, 0.25};
  const gfx::Point on = view_->GetDC().LPtoDP(view_->ModelToLogical({0.5f, 0.5f}));
  // The band gets a pointer to the grid, so the grid is declared first and outlives it.
  CRubberBand band(on, {}, &grid);
  // Queued together because Track blocks. Releasing Shift ends the band and accepts the corner
  // reached by the two arrow keys.
  QTimer::singleShot(0, [&] {
    Key(view_.get(), QEvent::KeyPress, Qt::Key_Right);
    Key(view_.get(), QEvent::KeyPress, Qt::Key_Up, Qt::ControlModifier);
    Key(view_.get(), QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier);  // as sent: Shift held before
  });
  ASSERT_TRUE(band.Track(*view_, true));
  const ModelPoint m = view_->LogicalToModel(view_->GetDC().DPtoLP(gfx::Point{band.right, band.bottom}));
  EXPECT_NEAR(m.x, 0.75, 1.5 / view_->Scale());                         // one grid step right
  EXPECT_NEAR(m.y, 0.5 + 1 / view_->Scale(), 1.5 / view_->Scale());     // Ctrl: one pixel up
}

TEST_F(FloatViewTest, ABandNearAnEdgeScrollsTheViewAndItsAnchorFollowsItsModelPoint) {
  view_->OnZoom(32835, {150, 100, 150, 100});  // room to scroll
  QWidget* vp = view_->viewport();
  const gfx::Point anchor{100, 100};
  const ModelPoint anchorModel = view_->LogicalToModel(view_->GetDC().DPtoLP(anchor));
  CRubberBand band(anchor);
  const float originBefore = view_->OriginX();
  // Two pixels inside the right edge is near enough to start scrolling. The single move has to be
  // enough: the view keeps scrolling while the mouse rests there.
  QTimer::singleShot(0, [&] { Send(vp, QEvent::MouseMove, {client_.width() - 2, 100}, Qt::NoButton, Qt::LeftButton); });
  QTimer::singleShot(650, [&] { Send(vp, QEvent::MouseButtonRelease, {client_.width() - 2, 100}, Qt::LeftButton, Qt::NoButton); });
  ASSERT_TRUE(band.Track(*view_));
  // Two or three lines of 10 pixels to the right in 650 ms.
  EXPECT_GE(originBefore - view_->OriginX(), 19);
  EXPECT_LE(originBefore - view_->OriginX(), 31);
  // The band's left and top are device pixels and shift as the view scrolls. Mapped back through
  // the scrolled view, they must still give the model point where the band began.
  const ModelPoint now = view_->LogicalToModel(view_->GetDC().DPtoLP(gfx::Point{band.left, band.top}));
  EXPECT_NEAR(now.x, anchorModel.x, 1.5 / view_->Scale());
}

TEST_F(FloatViewTest, AKeyboardStepPastTheVisibleEdgeScrollsTheView) {
  view_->OnZoom(32835, {150, 100, 150, 100});
  const ModelRect v = view_->GetVisibleRect();
  // The steps are a tenth of the visible size, and the start lies half a step inside the right
  // edge, so the second key press certainly leaves the visible part.
  const SnapGrid grid{0, 0, v.Width() / 10, v.Height() / 10};
  // The corner near the right edge: two grid steps take it out of the view.
  const gfx::Point start = view_->GetDC().LPtoDP(view_->ModelToLogical({v.right - v.Width() / 20, (v.bottom + v.top) / 2}));
  CRubberBand band(start, {}, &grid);
  const float originBefore = view_->OriginX();
  QTimer::singleShot(0, [&] {
    Key(view_.get(), QEvent::KeyPress, Qt::Key_Right);
    Key(view_.get(), QEvent::KeyPress, Qt::Key_Right);
    Key(view_.get(), QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier);
  });
  ASSERT_TRUE(band.Track(*view_, true));
  EXPECT_LT(view_->OriginX(), originBefore) << "scrolled to the right";
  // The anchor moved left with the picture, by as many pixels as the view scrolled.
  EXPECT_NEAR(band.left - start.x, view_->OriginX() - originBefore, 1.01);
  // The view has followed far enough for the moving corner to be inside the window again.
  EXPECT_LT(band.right, client_.width());
}

TEST_F(FloatViewTest, RubberEdgesAreLinesOrArcsThroughBothEnds) {
  gfx::RecordingDC dc({96, 96, client_.width(), client_.height()});
  // Repeats the view's own mapping on the recording context: one logical unit per pixel, y
  // upwards, and logical 0 on the bottom row. The negative y extent does the flipping.
  dc.SetMapMode(gfx::MapMode::Anisotropic);
  dc.SetViewportOrg({0, client_.height() - 1});
  dc.SetWindowExt({1000, 1000});
  dc.SetViewportExt({1000, -1000});
  // The ends are handed over in device pixels, which is how a rubber band holds its corners.
  const gfx::Point ends[2] = {dc.LPtoDP(view_->ModelToLogical({0, 0.5f})), dc.LPtoDP(view_->ModelToLogical({1, 0.5f}))};
  view_->DrawRubberEdge(dc, ends, 0, gfx::Rop2::XorPen);
  ASSERT_EQ(dc.List().size(), 1u);
  EXPECT_EQ(dc.List()[0].kind, gfx::Primitive::Kind::Line);
  EXPECT_EQ(dc.List()[0].state.rop2, gfx::Rop2::XorPen);
  // XOR with white inverts what lies beneath, so drawing the same edge a second time removes it.
  EXPECT_EQ(dc.List()[0].state.pen.colour, gfx::RGB(255, 255, 255));
  dc.Clear();
  view_->DrawRubberEdge(dc, ends, std::numbers::pi, gfx::Rop2::XorPen);
  ASSERT_EQ(dc.List().size(), 1u);
  // Refers into the recorded list, so it must not be used after the Clear below.
  const gfx::Primitive& arc = dc.List()[0];
  EXPECT_EQ(arc.kind, gfx::Primitive::Kind::Arc);
  // A half circle whose diameter is the chord: centre (0.5, 0.5), radius 0.5.
  EXPECT_NEAR((arc.rect.right - arc.rect.left) / view_->Scale(), 1.0, 3 / view_->Scale());
  // Only the size of the sweep is checked; its sign depends on the direction of drawing.
  EXPECT_NEAR(std::abs(arc.logicalSweepDegrees), 180, 1.0);
  dc.Clear();
  // With both ends at one point there is no chord to build an arc on, so nothing is drawn even for
  // a nonzero angle.
  const gfx::Point same[2] = {ends[0], ends[0]};
  view_->DrawRubberEdge(dc, same, 1.0, gfx::Rop2::XorPen);
  EXPECT_TRUE(dc.List().empty());
}

TEST_F(FloatViewTest, PrintingFitsTheExtentsToThePageAndRestoresTheScreen) {
  const ModelRect before = view_->GetVisibleRect();
  const double scaleBefore = view_->Scale();
  gfx::RecordingDC printer({300, 300, 2400, 3300, 24, 50, 50, 2550, 3508}, true);
  gui::PrintInfo info;
  info.rectDraw = {0, 0, 2400, 3300};
  view_->OnPrint(printer, info);
  // The extents fill the printable width less the one-inch border (300 - 50 each side).
  const auto fills = printer.OfKind(gfx::Primitive::Kind::Rectangle);
  ASSERT_EQ(fills.size(), 1u);
  // The one-inch border counts from the paper's edge, of which 50 dots are already unprintable,
  // leaving 250 to take off each side: 2400 - 500 = 1900. The page is taller than wide, so the
  // width limits.
  EXPECT_NEAR(fills[0]->rect.right - fills[0]->rect.left, 2400 - 2 * 250, 3);
  EXPECT_EQ(view_->GetVisibleRect(), before);
  // Printing borrows the view's mapping for the page, so the scale must come back exactly and not
  // just nearly.
  EXPECT_DOUBLE_EQ(view_->Scale(), scaleBefore);
}

TEST_F(FloatViewTest, ExportedAsSvgPdfAndPngAndSavedByTheChosenType) {
  CViewDataSourceImpl source(view_.get());
  // The clipboard format numbers only select the kind of output: this one yields SVG,
  // CF_METAFILEPICT yields PDF and CF_DIB yields PNG.
  const QByteArray svg = source.RenderData(CF_ENHMETAFILE);
  EXPECT_TRUE(svg.contains("<svg"));
  EXPECT_TRUE(svg.contains("#ff0000"));
  const QByteArray pdf = source.RenderData(CF_METAFILEPICT);
  EXPECT_TRUE(pdf.startsWith("%PDF"));
  source.SetBitmapSize({200, 100}, 8);
  // A depth of 8 is raised to 16, the lowest one used for this picture.
  EXPECT_EQ(source.BitmapBits(), 16);
  const QImage png = QImage::fromData(source.RenderData(CF_DIB), "PNG");
  ASSERT_EQ(png.size(), QSize(200, 100));
  // The extents fill the height of the picture, red in the middle, white at the sides.
  EXPECT_EQ(png.pixelColor(100, 50), QColor(255, 0, 0));
  // The square extents cover about 100 of the 200 columns, so roughly 50 on each side stay
  // background.
  EXPECT_EQ(png.pixelColor(2, 50), QColor(255, 255, 255));
  // The view's own state is back.
  EXPECT_EQ(view_->GetClientSize(), (gfx::Size{client_.width(), client_.height()}));

  QTemporaryDir dir;
  kv::doc::HeadlessHost host;
  // The host is a local object, so the previous one is kept and put back before this one goes out
  // of scope.
  kv::doc::Host* previous = kv::doc::SetCurrentHost(&host);
  // Stands in for the options dialog and overrides size and depth. The check on the kind also
  // fails the test if saving as SVG asks for picture options.
  CCanvas::SetOptionsDialog([](gfx::Size& size, int& bits, int&, int kind) {
    EXPECT_EQ(kind, kPng);
    size = {64, 48};
    bits = 24;
    return true;
  });
  // Answers are used up in order, one for each SaveToFile below; the empty one acts as a cancelled
  // dialog.
  host.ScriptFileDialogs({std::filesystem::path(dir.filePath("picture.png").toStdString()),
                          std::filesystem::path(dir.filePath("picture.svg").toStdString()), std::nullopt});
  EXPECT_TRUE(source.SaveToFile());
  EXPECT_EQ(QImage(dir.filePath("picture.png")).size(), QSize(64, 48));
  CViewDataSourceImpl second(view_.get());
  EXPECT_TRUE(second.SaveToFile());
  QFile file(dir.filePath("picture.svg"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(file.readAll().contains("<svg"));
  CViewDataSourceImpl third(view_.get());
  EXPECT_FALSE(third.SaveToFile());  // cancelled
  // The handler is shared by all canvases, so leaving it set would affect later tests.
  CCanvas::SetOptionsDialog({});
  kv::doc::SetCurrentHost(previous);

  // A data source whose view closed renders nothing.
  CViewDataSourceImpl orphan(view_.get());
  // The data source does not keep the view alive; it has to notice the destruction and report a
  // null view.
  view_.reset();
  EXPECT_TRUE(orphan.RenderData(CF_DIB).isEmpty());
  EXPECT_EQ(orphan.View(), nullptr);
}

TEST_F(FloatViewTest, TheCopyCommandOffersThreeFormatsRenderedWhenAsked) {
  ASSERT_TRUE(view_->OnCmdMsg(57634, kv::doc::kCommandCode, nullptr, nullptr));
  const QMimeData* data = QApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->formats(), (QStringList{"image/svg+xml", "application/pdf", "image/png"}));
  // The clipboard hands back the very object the view put there, which makes its render counter
  // readable.
  auto* source = dynamic_cast<const CViewDataSource*>(data);
  ASSERT_NE(source, nullptr);
  // Copying alone renders nothing; the first request for a format does the work, as the count of 1
  // below shows.
  EXPECT_EQ(source->RenderCount(), 0);
  EXPECT_FALSE(data->data("image/png").isEmpty());
  EXPECT_EQ(source->RenderCount(), 1);
  // Closing the view before a paste leaves nothing to paste, and no crash.
  view_.reset();
  EXPECT_TRUE(QApplication::clipboard()->mimeData()->data("image/svg+xml").isEmpty());
  // Removes the data source from the shared clipboard so that later tests do not find it.
  QApplication::clipboard()->clear();
}

TEST(ExportSettings, NumberFormatsAndDocumentDefaults) {
  ExportSettings s;
  EXPECT_EQ(s.GetNumberFormat(), "%#-16.6g");
  // This separator drops the minus sign, so numbers are padded on the left to 16 characters
  // instead of on the right.
  s.separator = 2;
  EXPECT_EQ(s.GetNumberFormat(), "%#16.6g");
  s.flags |= 4;
  EXPECT_EQ(s.GetNumberFormat(), "%#");
  ExportSettings d;
  d.InitFromDocument({0, 0, 0.2f, 0.1f}, "/tmp/motor.pbm");
  // The step is a twentieth of the extents, here 0.2 / 20 = 0.01. It is calculated in float so
  // that the comparison holds exactly.
  EXPECT_DOUBLE_EQ(d.stepX, static_cast<float>(0.2f * 0.05f));
  EXPECT_DOUBLE_EQ(d.stepY, static_cast<float>(0.1f * 0.05f));
  // Searching backwards from position 0 can only match at the start, so this tests the prefix and
  // leaves the new extension open.
  EXPECT_EQ(d.fileName.rfind("/tmp/motor.", 0), 0u);
}

TEST(Canvas, DepthsAndTheStartedCanvas) {
  gui::testing::OffscreenApplication();
  CCanvas canvas;
  EXPECT_TRUE(canvas.Begin({40, 30}, 32, kPng));
  // A request for 32 bits is brought down to 24, while the 8 bits asked for with kBmp further down
  // are raised to 16.
  EXPECT_EQ(canvas.Image().depth(), 24);
  EXPECT_FALSE(canvas.Begin({10, 10}, 24, kBmp)) << "a started canvas refuses";
  // The refused call must leave the running picture as it was, still 40 wide and not 10.
  EXPECT_EQ(canvas.Image().width(), 40);
  canvas.Reset();
  EXPECT_TRUE(canvas.Begin({40, 30}, 8, kBmp));
  EXPECT_EQ(canvas.bits, 16);
  EXPECT_EQ(canvas.Image().depth(), 16);
  canvas.Reset();
  // Works because Reset clears the picture but keeps the kind, here kBmp from the previous start.
  // The fresh canvas below has no kind to keep and refuses.
  EXPECT_TRUE(canvas.Begin({40, 30}, 24, kNoPicture)) << "kind 0 keeps the current kind";
  canvas.Reset();
  CCanvas fresh;
  EXPECT_FALSE(fresh.Begin({40, 30}, 24, kNoPicture));
  EXPECT_EQ(AllowedBits(kGif), (std::vector<int>{8}));
  EXPECT_EQ(AllowedBits(kJpeg), (std::vector<int>{16, 24}));
}

}  // namespace
}  // namespace kv::ui
