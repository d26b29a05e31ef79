#include "data/gui/label_clipboard.h"

#include <QByteArray>
#include <QMimeData>
#include <span>
#include <stdexcept>

#include "data/library/data_labels.h"

namespace kv::datagui {

QString LabelMimeType(const DataLabels& labels) {
  return QStringLiteral("application/x-kelvane-label-kind-%1").arg(labels.Kind());
}

std::unique_ptr<QMimeData> LabelMimeData(const DataLabels& labels, const std::string& name, int list) {
  const std::vector<std::uint8_t> payload = labels.CopyLabelPayload(name.c_str(), list);
  if (payload.empty()) return nullptr;
  auto data = std::make_unique<QMimeData>();
  data->setData(LabelMimeType(labels), QByteArray(reinterpret_cast<const char*>(payload.data()), int(payload.size())));
  return data;
}

bool OffersLabel(const DataLabels& labels, const QMimeData* data) {
  return data != nullptr && data->hasFormat(LabelMimeType(labels));
}

LabelData& PasteLabelData(DataLabels& labels, const QMimeData& data) {
  if (!OffersLabel(labels, &data)) throw std::invalid_argument("no label of this kind");
  const QByteArray bytes = data.data(LabelMimeType(labels));
  return labels.PasteLabel(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                                         static_cast<std::size_t>(bytes.size())));
}

}  // namespace kv::datagui
