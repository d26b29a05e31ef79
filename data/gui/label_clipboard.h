#pragma once
// The label clipboard and drag format: a library's one-label payload under a format named by
// the library's kind, shared by every view that shows labels (the data tree view, the problem
// tree).
#include <QPoint>
#include <QString>
#include <QtGlobal>
#include <Qt>
#include <memory>
#include <string>

class DataLabels;
class QMimeData;
class QMouseEvent;
struct LabelData;

namespace kv::datagui {

/// "application/x-kelvane-label-kind-N" for a library of kind N.
QString LabelMimeType(const DataLabels& labels);
/// The label's payload as mime data; null when the library has no such label.
std::unique_ptr<QMimeData> LabelMimeData(const DataLabels& labels, const std::string& name, int list);
/// Whether the data carry a label of the library's kind.
bool OffersLabel(const DataLabels& labels, const QMimeData* data);
/// Appends the label the data carry to its list (made unique) and returns it; the library's
/// file exception for a payload that cannot be read, std::invalid_argument for data without a
/// label of the library's kind.
LabelData& PasteLabelData(DataLabels& labels, const QMimeData& data);

/// The drop menu's effects (its command ids).
inline constexpr unsigned ID_DROP_COPY = 1, ID_DROP_MOVE = 2;
/// The effect a label drag proposes: move with Shift or Alt held, else copy.
Qt::DropAction LabelDropEffect(Qt::KeyboardModifiers keys);
/// The effect of a right-button drop: the choice of the drop menu shown at the global point
/// (the proposed effect its default item); no effect when it is dismissed or cancelled.
Qt::DropAction ChooseDropEffect(Qt::DropAction proposed, const QPoint& globalPos);

/// The mouse of a tree that shows labels: a label is dragged with either button once the
/// pointer has gone the drag distance from the press, and the right button's context menu
/// comes at its release when no drag started, so that a right-button drag can end in the drop
/// menu. The tree passes its viewport's mouse events and acts on the answers.
class LabelDragGesture {
public:
  /// A button went down (over an item or not); true for the right button, which the tree then
  /// keeps from its own handling: its release or a drag ends it.
  bool Press(const QMouseEvent& event, bool overItem);
  /// The pointer moved: true when the drag is to start now from the press point (the gesture
  /// then ends).
  bool Move(const QMouseEvent& event);
  /// A button came up: true when it ends a right press that started no drag (the tree then
  /// shows its context menu for the press point).
  bool Release(const QMouseEvent& event);
  /// Where the button went down, in the viewport.
  QPoint PressPoint() const { return pressPos_; }

private:
  bool pressed_ = false;  ///< a button went down over an item, no drag yet
  bool right_ = false;    ///< and it was the right button
  QPoint pressPos_;
};

}  // namespace kv::datagui
