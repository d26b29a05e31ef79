#pragma once
// The label clipboard and drag format: a library's one-label payload under a format named by
// the library's kind, shared by every view that shows labels (the data tree view, the problem
// tree).
#include <QString>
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

}  // namespace kv::datagui
