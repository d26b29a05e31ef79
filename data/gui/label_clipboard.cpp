/*
 * Carries one label of a library through the clipboard or a drag, and decides when a mouse press
 * becomes a drag and what its drop does. The kind number in the format name ties both sides
 * together, so data from a library of another kind are refused. LabelDragGesture keeps the press
 * between mouse events: Press sets it, and a drag begun in Move or any Release ends it.
 */
#include "data/gui/label_clipboard.h"

#include <QApplication>
#include <QByteArray>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <span>
#include <stdexcept>

#include "data/library/data_labels.h"
#include "platform/gui/frames.h"

namespace kv::datagui {

QString LabelMimeType(const DataLabels& labels) {
  return QStringLiteral("application/x-kelvane-label-kind-%1").arg(labels.Kind());
}

std::unique_ptr<QMimeData> LabelMimeData(const DataLabels& labels, const std::string& name, int list) {
  const std::vector<std::uint8_t> payload = labels.CopyLabelPayload(name.c_str(), list);
  if (payload.empty()) return nullptr;
  auto data = std::make_unique<QMimeData>();
  // The byte array copies the payload, so the vector may go at return.
  data->setData(LabelMimeType(labels), QByteArray(reinterpret_cast<const char*>(payload.data()), int(payload.size())));
  return data;
}

bool OffersLabel(const DataLabels& labels, const QMimeData* data) {
  return data != nullptr && data->hasFormat(LabelMimeType(labels));
}

LabelData& PasteLabelData(DataLabels& labels, const QMimeData& data) {
  if (!OffersLabel(labels, &data)) throw std::invalid_argument("no label of this kind");
  // The named array keeps the bytes alive while PasteLabel reads them through the span.
  const QByteArray bytes = data.data(LabelMimeType(labels));
  return labels.PasteLabel(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                                         static_cast<std::size_t>(bytes.size())));
}

Qt::DropAction LabelDropEffect(Qt::KeyboardModifiers keys) {
  return (keys & (Qt::ShiftModifier | Qt::AltModifier)) ? Qt::MoveAction : Qt::CopyAction;
}

Qt::DropAction ChooseDropEffect(Qt::DropAction proposed, const QPoint& globalPos) {
  kv::gui::PopupMenu menu(202, nullptr);
  // Without a prepared menu no default is marked, but Track still runs and its answer decides.
  if (QMenu* shown = menu.Prepared())
    for (QAction* action : shown->actions())
      if (kv::gui::CommandOf(action) == (proposed == Qt::MoveAction ? ID_DROP_MOVE : ID_DROP_COPY))
        shown->setDefaultAction(action);
  switch (menu.Track(globalPos, true)) {
    case ID_DROP_COPY: return Qt::CopyAction;
    case ID_DROP_MOVE: return Qt::MoveAction;
    default: return Qt::IgnoreAction;  // dismissed or Cancel: nothing is dropped
  }
}

bool LabelDragGesture::Press(const QMouseEvent& event, bool overItem) {
  pressed_ = overItem;
  pressPos_ = event.pos();
  right_ = event.button() == Qt::RightButton;
  // A right press anywhere waits for its release: the menu then comes for the press point.
  return right_;
}

bool LabelDragGesture::Move(const QMouseEvent& event) {
  // The length is the sum of both offsets: with a drag distance of 10, a move by 6 and 3 waits,
  // while 6 and 4 starts the drag.
  if (!pressed_ || !(event.buttons() & (Qt::LeftButton | Qt::RightButton)) ||
      (event.pos() - pressPos_).manhattanLength() < QApplication::startDragDistance())
    return false;
  // Clearing right_ as well makes the release after a right-button drag answer false; pressPos_
  // stays for the caller.
  pressed_ = right_ = false;
  return true;
}

bool LabelDragGesture::Release(const QMouseEvent& event) {
  const bool click = event.button() == Qt::RightButton && right_;
  pressed_ = right_ = false;
  return click;
}

}  // namespace kv::datagui
