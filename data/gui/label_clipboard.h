#pragma once
// The label clipboard and drag format: a library's one-label payload under a format named by
// the library's kind, shared by every view that shows labels (the data tree view, the problem
// tree).
#include <QPoint>
#include <QString>
#include <Qt>
#include <memory>
#include <string>

class DataLabels;
class QMimeData;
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

}  // namespace kv::datagui
