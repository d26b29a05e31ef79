#include "ui/gui/dialogs/formatted_controls.h"

#include <QAbstractButton>
#include <QLabel>

#include "platform/gui/painter_dc.h"
#include "platform/gui/qt_text.h"
#include "ui/gui/markup/bitmap_control.h"

namespace kv::ui {

QPixmap RenderMarkup(const std::string& text, QColor colour) {
  CBitmapControl renderer;
  gfx::Rect r = renderer.Render(text);
  int w = std::max(1, r.right - r.left + 1), h = std::max(1, r.bottom - r.top + 1);
  QImage image = kv::gui::MakeImage(w, h, Qt::transparent, QImage::Format_ARGB32_Premultiplied);
  {
    kv::gui::ImageDC dc(image);
    dc.SetBkMode(gfx::TRANSPARENT);
    dc.SetTextColor(gfx::RGB(std::uint8_t(colour.red()), std::uint8_t(colour.green()), std::uint8_t(colour.blue())));
    renderer.Draw(dc, 0, 0);
  }
  return QPixmap::fromImage(image);
}

int FormattedControlPools::SubclassFormattedChildren(kv::gui::Dialog& dialog) {
  int count = 0;
  for (kv::gui::Control* c : dialog.Controls()) {
    if (c->IsFormatted() || !c->Text().left(127).contains('{')) continue;
    auto render = [](QWidget* w, const QString& caption) {
      QColor colour = w->palette().color(w->isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText);
      QPixmap picture = RenderMarkup(kv::gui::FromQString(caption), colour);
      if (auto* label = qobject_cast<QLabel*>(w)) {
        label->setPixmap(picture);
      } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        button->setText(QString());
        button->setIcon(QIcon(picture));
        button->setIconSize(picture.size());
      }
      w->setAccessibleName(caption);
    };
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
