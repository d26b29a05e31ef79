// A screenshot from the display server (Xvfb under ./build.sh test) of a float view and an axes
// view in one window, checked by regions and colours.

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

#include "res/kelvane.h"
#include "ui/gui/float/float_view.h"
#include "ui/gui/plot/axes_view.h"

namespace kv::ui {
namespace {

QApplication& DisplayApplication() {
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return *app;
  static int argc = 1;
  static char name[] = "kv-ui-gl-test";
  static char* argv[] = {name, nullptr};
  return *new QApplication(argc, argv);
}

class FilledExtents : public CFloatView {
public:
  FilledExtents() : CFloatView(0.5) {}
  void OnDraw(gfx::DC& dc) override {
    const gfx::Rect r = ModelToDeviceRect(GetExtents());
    dc.SelectPen(gfx::Pen{gfx::Pen::Null});
    dc.SelectBrush(gfx::Brush{gfx::Brush::Solid, gfx::RGB(200, 0, 0)});
    dc.Rectangle({r.left, r.bottom, r.right, r.top});
  }
};

int CountNear(const QImage& image, QRect area, QColor colour, int tolerance) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      n += std::abs(c.red() - colour.red()) <= tolerance && std::abs(c.green() - colour.green()) <= tolerance &&
           std::abs(c.blue() - colour.blue()) <= tolerance;
    }
  return n;
}

TEST(Screenshot, FloatViewAndAxesViewAppearOnTheDisplay) {
  QApplication& app = DisplayApplication();
  ASSERT_NE(QGuiApplication::platformName(), "offscreen") << "run under a display (the gl label)";
  kv::res::kelvane::RegisterAsProgram();
  QWidget window;
  auto* layout = new QHBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* floatView = new FilledExtents;
  auto* axesView = new CAxesViewAlone;
  layout->addWidget(floatView);
  layout->addWidget(axesView);
  window.resize(640, 320);
  window.show();
  QElapsedTimer timer;
  timer.start();
  while ((window.windowHandle() == nullptr || !window.windowHandle()->isExposed()) && timer.elapsed() < 5000) app.processEvents();
  floatView->OnInitialUpdate();
  axesView->OnInitialUpdate();
  axesView->SetDataRange(DataRange{0, 0, 1, 1}, true);
  floatView->RenderNow();
  axesView->RenderNow();
  auto grab = [&] {
    return QGuiApplication::primaryScreen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
  };
  auto area = [&](const QImage& image, QWidget* w) {
    const double ratio = image.width() / static_cast<double>(window.width());
    const QPoint at = w->mapTo(&window, QPoint(0, 0));
    return QRect(static_cast<int>(at.x() * ratio), static_cast<int>(at.y() * ratio), static_cast<int>(w->width() * ratio),
                 static_cast<int>(w->height() * ratio));
  };
  auto centreOf = [](QRect r) { return QRect(r.center().x() - 10, r.center().y() - 10, 20, 20); };
  // The display server shows the frames a moment after they are painted: grab until the float
  // view's picture has arrived (a loaded machine may take a while; a grab of a window the server
  // cannot show yet is empty and is no reason to stop waiting), then check.
  QImage shot;
  timer.restart();
  do {
    app.processEvents();
    shot = grab();
  } while ((shot.isNull() || CountNear(shot, centreOf(area(shot, floatView)), QColor(200, 0, 0), 30) < 400) &&
           timer.elapsed() < 10000);
  for (timer.restart(); timer.elapsed() < 200;) app.processEvents();
  shot = grab();
  ASSERT_FALSE(shot.isNull());
  // The float view: its extents fill the middle of the view in red, the border outside is not.
  const QRect f = area(shot, floatView);
  const QRect centre = centreOf(f);
  EXPECT_EQ(CountNear(shot, centre, QColor(200, 0, 0), 30), 400);
  EXPECT_LT(CountNear(shot, QRect(f.left() + 1, f.top() + 1, 4, 4), QColor(200, 0, 0), 30), 4);
  // The axes view: a white plot with a black frame and dark labels.
  const QRect a = area(shot, axesView);
  const QRect inside(a.left() + a.width() / 2 - 5, a.top() + a.height() / 3, 10, 10);
  EXPECT_GT(CountNear(shot, inside, QColor(255, 255, 255), 10), 60);
  EXPECT_GT(CountNear(shot, a, QColor(0, 0, 0), 60), a.width());
}

}  // namespace
}  // namespace kv::ui
