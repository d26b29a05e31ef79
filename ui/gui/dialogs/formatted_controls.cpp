/*
 * Replaces the captions of dialog controls with pictures drawn from their markup. The pass over a
 * dialog's children picks those with markup and gives each a renderer, which draws the picture,
 * sizes the control around it and keeps the caption in the accessible name. One event filter,
 * shared by the controls, reads the caption back from there to draw it again when a control is
 * enabled or disabled.
 */
#include "ui/gui/dialogs/formatted_controls.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <algorithm>

#include "platform/gui/painter_dc.h"
#include "platform/gui/qt_text.h"
#include "ui/gui/markup/bitmap_control.h"

namespace kv::ui {

QPixmap RenderMarkup(const std::string& text, QColor colour, bool disabled) {
  CBitmapControl renderer;
  gfx::Rect r = renderer.Render(text);
  // The rectangle's edges are counted inclusively, so 0 to 40 gives 41 pixels; at least one pixel
  // remains for empty markup.
  int w = std::max(1, r.right - r.left + 1), h = std::max(1, r.bottom - r.top + 1);
  QImage image = kv::gui::MakeImage(w, h, Qt::transparent, QImage::Format_ARGB32_Premultiplied);
  {
    // The inner scope ends the drawing context before the image is converted to a pixmap.
    kv::gui::ImageDC dc(image);
    dc.SetBkMode(gfx::TRANSPARENT);
    dc.SetTextColor(gfx::RGB(std::uint8_t(colour.red()), std::uint8_t(colour.green()), std::uint8_t(colour.blue())));
    if (disabled) renderer.DrawDisabled(dc, 0, 0);
    else renderer.Draw(dc, 0, 0);
  }
  return QPixmap::fromImage(image);
}

namespace {

/// Draws the caption again when the control is enabled or disabled.
class EnableWatcher : public QObject {
public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::EnabledChange)
      if (auto* w = qobject_cast<QWidget*>(watched)) ShowFormattedCaption(w, w->accessibleName());
    return QObject::eventFilter(watched, event);
  }
};

EnableWatcher* Watcher() {
  static auto* watcher = new EnableWatcher(QCoreApplication::instance());
  return watcher;
}

}  // namespace

void ShowFormattedCaption(QWidget* w, const QString& caption) {
  const bool enabled = w->isEnabled();
  // The active colour is used even for a disabled control, because DrawDisabled() makes the
  // disabled look.
  QColor colour = w->palette().color(QPalette::Active, QPalette::WindowText);
  QPixmap picture = RenderMarkup(kv::gui::FromQString(caption), colour, !enabled);
  const int textW = picture.width() - 1, textH = picture.height() - 1;
  if (auto* label = qobject_cast<QLabel*>(w)) {
    label->setPixmap(picture);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setMinimumSize(picture.size());
  } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
    button->setText(QString());
    button->setIcon(QIcon(picture));
    button->setIconSize(picture.size());
    if (qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button)) {
      const int box = w->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, w);
      const int boxH = w->style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, w);
      // Grows with a longer caption, never narrows; as high as the text or the box.
      w->setMinimumWidth(std::max(w->minimumWidth(), box + textW + 9));
      w->setMinimumHeight(std::max(textH + 1, boxH));
    } else {
      if (auto* push = qobject_cast<QPushButton*>(button)) {
        // Both are cleared, since an auto-default button would become the default again on getting
        // the focus.
        push->setDefault(false);
        push->setAutoDefault(false);
      }
      // A picture of 41 by 13 pixels has a text size of 40 by 12 and asks for at least 54 by 17.
      w->setMinimumSize(std::max(w->minimumWidth(), textW + 14), std::max(w->minimumHeight(), textH + 5));
    }
  }
  // The filter needs this name, as the control's own text is gone by now. Removing the filter
  // before installing it keeps a single one after repeated calls.
  w->setAccessibleName(caption);
  w->removeEventFilter(Watcher());
  w->installEventFilter(Watcher());
}

int FormattedControlPools::SubclassFormattedChildren(kv::gui::Dialog& dialog) {
  int count = 0;
  for (kv::gui::Control* c : dialog.Controls()) {
    // Only the first 127 characters are searched for markup. Children already formatted are
    // skipped, so a second pass does not count them twice.
    if (c->IsFormatted() || !c->Text().left(127).contains('{')) continue;
    auto render = [](QWidget* w, const QString& caption) { ShowFormattedCaption(w, caption); };
    switch (c->Kind()) {
      case kv::gui::ControlKind::Static: ++statics; break;
      case kv::gui::ControlKind::RadioButton: ++radioButtons; break;
      case kv::gui::ControlKind::CheckBox: ++checkBoxes; break;
      case kv::gui::ControlKind::PushButton: ++pushButtons; break;
      default: continue;  // edits and lists stay as they are
    }
    c->SetFormatted(render);
    ++count;
  }
  return count;
}

}  // namespace kv::ui
