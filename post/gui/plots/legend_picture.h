#pragma once
// A plot legend's picture on the clipboard, drawn when an application asks for it.

#include <QApplication>
#include <QClipboard>
#include <QPointer>
#include <QSize>
#include <algorithm>

#include "platform/gui/picture_export.h"
#include "ui/gui/plot/pen_brush_set.h"

namespace kv::post::gui {

/// Offers the legend's picture: 152.4 mm by 101.6 mm at 96 pixels per inch, the width the
/// legend's share of that of the Frame it lies in; drawn by the legend's DrawInto at scale 1.5
/// with the pens of its plot (black and white or in colour), nothing once legend or plot is gone.
template <class Frame, class Legend>
void CopyLegendPicture(const Legend& legend) {
  const QWidget* frame = &legend;
  while (frame != nullptr && dynamic_cast<const Frame*>(frame) == nullptr) frame = frame->parentWidget();
  const int frameWidth = frame != nullptr ? std::max(1, frame->width()) : std::max(1, legend.width());
  const QSize size(std::max(1, 576 * std::max(1, legend.width()) / frameWidth), 384);
  auto* data = new kv::gui::PictureMimeData;
  QPointer<const Legend> self(&legend);
  data->OfferPicture(size, [self](gfx::DC& dc, QSize s) {
    if (self == nullptr || self->Plot() == nullptr) return;
    kv::ui::PenBrushSet pens(self->Plot()->IsMonochrome(), 2 * dc.GetDeviceCaps(gfx::LOGPIXELSX));
    kv::ui::CurrentPenBrushSet current(pens);
    self->DrawInto(dc, {0, 0, s.width(), s.height()}, 1.5);
  });
  QApplication::clipboard()->setMimeData(data);
}

}  // namespace kv::post::gui
