#pragma once
// Checks both circuit results windows share. The zoom window of the schematic, driven as the
// user drives it: Zoom In from the schematic's menu, a left drag around one device, then Zoom
// Back; checked by what the picture shows in pixel regions: the device's region fills the
// window and holds more of the drawing's ink, and Zoom Back shows the first picture again.
// The help of a highlighted menu item: its command's topic while the menu is open.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <functional>
#include <QMouseEvent>
#include <algorithm>
#include <filesystem>

#include "circuit/document/circuit_doc.h"
#include "platform/doc/command.h"
#include "platform/gui/frames.h"
#include "post/gui/circuit/results_schematic.h"

namespace kv::post::gui::testing {

/// Non-white pixels of the picture inside a rectangle.
inline int InkIn(const QImage& image, QRect r) {
  r = r.intersected(image.rect());
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) n += (image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
  return n;
}

inline void SendMouse(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons) {
  QMouseEvent e(type, p, w->mapToGlobal(p), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

/// The client rectangle of a device of the drawing (the first one whose centre is a device).
inline QRect DeviceRect(ResultsSchematicView& view, int& element) {
  element = -1;
  for (const auto& e : view.Circuit()->Elements()) {
    if (e == nullptr || !e->IsDevice()) continue;
    const CircRectF b = e->GetBounds();
    const QRect r = QRect(view.PixelOf(b.left, b.top), view.PixelOf(b.right, b.bottom)).normalized();
    element = view.ElementAt(r.center());
    if (element >= 0) return r;
  }
  return {};
}

inline void CheckZoomWindowAndBack(ResultsSchematicView& view, const std::filesystem::path& pictures) {
  ASSERT_NE(view.Circuit(), nullptr);
  view.Invalidate();
  view.RenderNow();
  const QImage before = view.BaseImage();
  before.save(QString::fromStdString((pictures / "schematic-before-zoom.png").string()));
  const double scale = view.Scale();
  int element = -1;
  const QRect device = DeviceRect(view, element);
  ASSERT_GE(element, 0);
  const int inkBefore = InkIn(before, device);
  ASSERT_GT(inkBefore, 10);
  const bool selected = view.IsSelected(element);

  // Zoom In as the schematic's menu item sends it: the zoom-window mode.
  ASSERT_TRUE(kv::doc::SendCommand(view, 32835));
  // The band around the device, a few pixels wider.
  const QRect band = device.adjusted(-4, -4, 4, 4);
  QWidget* vp = view.viewport();
  SendMouse(vp, QEvent::MouseButtonPress, band.topLeft(), Qt::LeftButton, Qt::LeftButton);
  SendMouse(vp, QEvent::MouseMove, band.center(), Qt::NoButton, Qt::LeftButton);
  SendMouse(vp, QEvent::MouseMove, band.bottomRight(), Qt::NoButton, Qt::LeftButton);
  SendMouse(vp, QEvent::MouseButtonRelease, band.bottomRight(), Qt::LeftButton, Qt::NoButton);
  QCoreApplication::processEvents();
  view.RenderNow();
  const QImage zoomed = view.BaseImage();
  zoomed.save(QString::fromStdString((pictures / "schematic-zoomed.png").string()));
  EXPECT_GT(view.Scale(), 1.5 * scale);
  // A drag in the zoom window picks nothing.
  EXPECT_EQ(view.IsSelected(element), selected);
  // The device now spans the window about its centre and holds more ink than it did.
  int again = -1;
  const QRect grown = DeviceRect(view, again);
  const QPoint centre(zoomed.width() / 2, zoomed.height() / 2);
  EXPECT_LT((grown.center() - centre).manhattanLength(), std::max(zoomed.width(), zoomed.height()) / 6)
      << "device at " << grown.center().x() << "," << grown.center().y();
  EXPECT_GT(std::max(grown.width(), grown.height()), 2 * std::max(device.width(), device.height()));
  EXPECT_GT(InkIn(zoomed, grown), inkBefore * 3 / 2);

  // Zoom Back: the first picture again.
  ASSERT_TRUE(kv::doc::SendCommand(view, 32836));
  view.RenderNow();
  const QImage back = view.BaseImage();
  back.save(QString::fromStdString((pictures / "schematic-zoomed-back.png").string()));
  EXPECT_NEAR(view.Scale(), scale, 1e-6 * scale);
  EXPECT_EQ(InkIn(back, device), inkBefore);
  EXPECT_EQ(InkIn(back, back.rect()), InkIn(before, before.rect()));
}

/// A menu shown, its second item highlighted with the Down key: the window's help id is that
/// item's command (0x10000 + 32835) while the menu is open, the window's own once it closes.
inline void CheckMenuItemHelp(const std::function<unsigned long()>& helpId) {
  const unsigned long window = helpId();
  EXPECT_EQ(window, 0x20000u + 146);
  QMenu menu;
  menu.addAction(QStringLiteral("Schematic"))->setData(32916u);
  menu.addAction(QStringLiteral("Zoom In"))->setData(32835u);
  menu.popup(QPoint(20, 20));
  QCoreApplication::processEvents();
  ASSERT_EQ(QApplication::activePopupWidget(), &menu);
  for (int k = 0; k < 2; ++k) {
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(&menu, &down);
  }
  ASSERT_EQ(kv::gui::CommandOf(menu.activeAction()), 32835u);
  EXPECT_EQ(helpId(), 0x10000u + 32835);
  menu.close();
  QCoreApplication::processEvents();
  EXPECT_EQ(helpId(), window);
}

}  // namespace kv::post::gui::testing
