/*
 * Checks that Qt paints a widget into an image without a screen, and that text survives the trip
 * from UTF-8 to QString and back.
 */
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

#include "platform/gui/qt_text.h"
#include "platform/gui/testing/offscreen_application.h"

namespace kv::gui {
namespace {

// A widget that paints a white background with a red square in its middle.
class SquareWidget : public QWidget {
protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.fillRect(QRect(width() / 4, height() / 4, width() / 2, height() / 2), QColor(200, 30, 40));
  }
};

TEST(QtToolchain, WidgetPaintsIntoAnImageOffscreen) {
  testing::OffscreenApplication();
  SquareWidget widget;
  widget.resize(80, 60);
  QImage image(widget.size(), QImage::Format_RGB32);
  image.fill(Qt::black);
  widget.render(&image);
  // At 80 by 60 the square covers x 20 to 59 and y 15 to 44, so (19, 15) is the last white pixel
  // to its left.
  EXPECT_EQ(QColor(image.pixel(40, 30)), QColor(200, 30, 40));
  EXPECT_EQ(QColor(image.pixel(2, 2)), QColor(Qt::white));
  EXPECT_EQ(QColor(image.pixel(79, 59)), QColor(Qt::white));
  EXPECT_EQ(QColor(image.pixel(20, 15)), QColor(200, 30, 40));  // the square's corner
  EXPECT_EQ(QColor(image.pixel(19, 15)), QColor(Qt::white));
}

TEST(QtText, Utf8RoundTripAtTheBoundary) {
  // The literal is split because c is a hex digit and would be read as part of the escape before
  // it.
  const std::string text = "Fl\xC3\xA4" "che \xE2\x82\xAC";
  const QString q = ToQString(text);
  // The 11 bytes become 8 UTF-16 units, since the two-byte and the three-byte sequence each turn
  // into one.
  EXPECT_EQ(q.size(), 8);
  EXPECT_EQ(q.at(2), QChar(0x00E4));
  EXPECT_EQ(FromQString(q), text);
}

}  // namespace
}  // namespace kv::gui
