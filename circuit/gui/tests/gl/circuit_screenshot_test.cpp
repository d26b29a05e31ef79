// A screenshot from the display server (Xvfb under ./build.sh test) of the circuit editor's
// view of an RL circuit with its block selected, checked by regions and colours.

#include <QApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <QWindow>
#include <filesystem>

#include <gtest/gtest.h>

#include "circuit/gui/circuit_view.h"
#include "res/kelvane.h"

namespace kv::circuit_gui {
namespace {

// Reuses the application that already exists, since Qt allows one per process. One created here is
// never deleted, and argc and argv are static because QApplication keeps referring to them for its
// whole life.
QApplication& DisplayApplication() {
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return *app;
  static int argc = 1;
  static char name[] = "kv-circuit-gl-test";
  static char* argv[] = {name, nullptr};
  return *new QApplication(argc, argv);
}

// Counts the pixels whose three channels each lie within the tolerance: for (255, 0, 0) and 40,
// red from 215 up and green and blue up to 40. QRect's bottom and right are inclusive, hence <=.
// Points outside the image are skipped, so an area off the picture counts 0.
int CountNear(const QImage& image, QRect area, QColor colour, int tolerance) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      if (!image.rect().contains(x, y)) continue;
      const QColor c = image.pixelColor(x, y);
      n += std::abs(c.red() - colour.red()) <= tolerance && std::abs(c.green() - colour.green()) <= tolerance &&
           std::abs(c.blue() - colour.blue()) <= tolerance;
    }
  return n;
}

TEST(CircuitScreenshot, TheRLCircuitAppearsOnTheDisplay) {
  QApplication& app = DisplayApplication();
  ASSERT_NE(QGuiApplication::platformName(), "offscreen") << "run under a display (the gl label)";
  kv::res::kelvane::RegisterAsProgram();
  CCircuitDoc doc;
  doc.autoDelete = false;
  doc.OnNewDocument();
  doc.AddDevice({0, 0}, CircuitType::kVoltageSource);
  doc.AddDevice({100, 0}, CircuitType::kResistor);
  doc.AddDevice({200, 0}, CircuitType::kBlock)->name = "Rod";
  // The wires close the loop: two bridge the gaps between the devices along y = 0, the other three
  // return from x = 260 along y = 100.
  for (const auto& [a, b] : std::vector<std::pair<CircPoint, CircPoint>>{
           {{60, 0}, {100, 0}}, {{160, 0}, {200, 0}}, {{260, 0}, {260, 100}}, {{260, 100}, {0, 100}}, {{0, 100}, {0, 0}}})
    doc.AddWire(CCircWire(a, b));
  doc.CommitEdit(nullptr);

  CCircuitView view;
  doc.AddView(&view);
  view.resize(640, 360);
  view.show();
  QElapsedTimer timer;
  timer.start();
  // The native window handle is null until the window is created. After five seconds the test goes
  // on even if the window was never exposed.
  while ((view.windowHandle() == nullptr || !view.windowHandle()->isExposed()) && timer.elapsed() < 5000)
    app.processEvents();
  view.OnInitialUpdate();
  // Indices start at 0 in the order of adding, so 2 is the block.
  view.SelectElement(2);
  view.RenderNow();

  const auto grab = [&] {
    return QGuiApplication::primaryScreen()->grabWindow(view.winId()).toImage().convertToFormat(QImage::Format_RGB32);
  };
  // Maps a rectangle in circuit coordinates to pixels of the shot. The viewport's offset is added
  // because the grab covers the whole view, and the ratio allows for display scaling: a shot 1280
  // wide of a 640 view doubles every coordinate.
  const auto region = [&](const QImage& shot, float x0, float y0, float x1, float y1) {
    const double ratio = shot.width() / static_cast<double>(view.width());
    const QPoint offset = view.viewport()->mapTo(&view, QPoint(0, 0));
    QRect r = QRect(view.CircuitToDevice(x0, y0) + offset, view.CircuitToDevice(x1, y1) + offset).normalized();
    return QRect(static_cast<int>(r.left() * ratio), static_cast<int>(r.top() * ratio),
                 static_cast<int>(r.width() * ratio), static_cast<int>(r.height() * ratio));
  };
  // The display server shows the picture a moment after it is painted: grab until the selected
  // block's red has arrived.
  QImage shot;
  timer.restart();
  do {
    app.processEvents();
    shot = grab();
  } while (!shot.isNull() && CountNear(shot, region(shot, 210, -13, 250, 13), QColor(255, 0, 0), 40) < 40 &&
           timer.elapsed() < 10000);
  // The loop can stop at exactly 40 red pixels while the check below needs more, so the rest of
  // the painting gets another 200 ms before the final grab.
  for (timer.restart(); timer.elapsed() < 200;) app.processEvents();
  shot = grab();
  ASSERT_FALSE(shot.isNull());
  std::filesystem::create_directories(std::filesystem::path(KV_BINARY_DIR) / "screenshots");
  // Saved before the colour checks, so the picture is there to look at when one fails.
  shot.save(QString::fromStdString((std::filesystem::path(KV_BINARY_DIR) / "screenshots" / "circuit-rl.png").string()));

  // The selected block in red, the resistor's box and the wires in black, the grid's grey dots
  // inside the loop and nothing else there.
  EXPECT_GT(CountNear(shot, region(shot, 210, -13, 250, 13), QColor(255, 0, 0), 40), 40);
  EXPECT_EQ(CountNear(shot, region(shot, 110, -8, 150, 8), QColor(255, 0, 0), 40), 0);
  EXPECT_GT(CountNear(shot, region(shot, 110, -8, 150, 8), QColor(0, 0, 0), 40), 40);
  EXPECT_GT(CountNear(shot, region(shot, 20, 98, 240, 102), QColor(0, 0, 0), 40), 100);
  const QImage& shotRef = shot;
  // Keeps clear of the wires at y = 100 and x = 0 and 260, and of the devices along y = 0.
  const QRect inside = region(shotRef, 40, 40, 220, 80);
  EXPECT_GT(CountNear(shot, inside, QColor(128, 128, 128), 8), 10);
  EXPECT_EQ(CountNear(shot, inside, QColor(0, 0, 0), 40) + CountNear(shot, inside, QColor(255, 0, 0), 40), 0);
  doc.RemoveView(&view);
}

}  // namespace
}  // namespace kv::circuit_gui
