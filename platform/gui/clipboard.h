#pragma once
// Clipboard and drop payloads: the program's formats under MIME names, delayed rendering with
// a flush before the owner dies, in-process-only formats that name their source, and a bounded
// reader for payloads, which are outside input.

#include <QMimeData>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

class QDropEvent;

namespace kv::gui {

/// "Csv" → application/x-kelvane-csv; "Kelvane Clipboard Format" → application/x-kelvane-clipboard;
/// "Electrostatics Data Item" → application/x-kelvane-electrostatics-data-item.
std::string MimeTypeForFormatName(std::string_view name);

class DataSource : public QMimeData {
public:
  DataSource();
  ~DataSource() override;
  /// Announces a format rendered only when a consumer asks (OnRenderData or the renderer).
  void DelayRender(const QString& mime);
  /// Fills a format now.
  void CacheData(const QString& mime, const QByteArray& bytes);
  /// Renders every announced format and freezes the data (before the owner dies).
  void Flush();
  using Renderer = std::function<QByteArray(const QString& mime)>;
  void SetRenderer(Renderer renderer) { renderer_ = std::move(renderer); }
  int RenderCount() const { return renders_; }

  /// An in-process-only format: the payload is an index, valid only for a drop whose source is
  /// the given widget of this process.
  void SetInProcessIndex(const std::string& formatName, std::int32_t index, QObject* source);

  QStringList formats() const override;
  bool hasFormat(const QString& mime) const override;

  /// Puts a source on the clipboard (the clipboard owns it until the next copy).
  static void SetClipboard(DataSource* source);

protected:
  virtual QByteArray OnRenderData(const QString& mime);
  QVariant retrieveData(const QString& mime, QVariant::Type type) const override;

private:
  std::set<QString> delayed_;
  Renderer renderer_;
  mutable int renders_ = 0;
  bool flushing_ = false;
};

/// The index of an in-process format, or nothing when the data did not come from the expected
/// widget of this process (a foreign source, a copy from another program, or a forged payload).
std::optional<std::int32_t> ReadInProcessIndex(const QMimeData* data, const std::string& formatName,
                                               const QObject* actualSource, const QObject* expectedSource);
std::optional<std::int32_t> ReadInProcessIndex(const QDropEvent& drop, const std::string& formatName,
                                               const QObject* expectedSource);

/// Reads little-endian fields of an outside payload; every read is checked against the bytes
/// that remain, and a failure sticks.
class PayloadReader {
public:
  PayloadReader(const char* data, std::size_t size) : data_(data), size_(size) {}
  explicit PayloadReader(const QByteArray& bytes) : PayloadReader(bytes.constData(), std::size_t(bytes.size())) {}
  bool U8(std::uint8_t& v);
  bool U16(std::uint16_t& v);
  bool U32(std::uint32_t& v);
  bool I32(std::int32_t& v);
  bool F64(double& v);
  /// A count of elements of elementSize bytes each that must fit in what remains.
  bool Count(std::uint32_t& n, std::size_t elementSize);
  bool Bytes(std::size_t n, std::string& out);
  std::size_t Remaining() const { return failed_ ? 0 : size_ - pos_; }
  bool Ok() const { return !failed_; }
  bool AtEnd() const { return !failed_ && pos_ == size_; }

private:
  bool Take(void* out, std::size_t n);
  const char* data_;
  std::size_t size_, pos_ = 0;
  bool failed_ = false;
};

}  // namespace kv::gui
