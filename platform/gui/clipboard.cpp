/*
 * Carries the program's formats through QMimeData and reads them back. DataSource keeps two stores
 * in step: the names in delayed_ that are still to be rendered, and the bytes held by QMimeData.
 * CacheData moves a name from the first to the second, and both retrieveData and Flush go through
 * it. SetInProcessIndex writes an index with the pid, token and source pointer, and
 * ReadInProcessIndex checks these through PayloadReader, so the field order and byte order of the
 * two must change together.
 */
#include "platform/gui/clipboard.h"

#include <QApplication>
#include <QClipboard>
#include <QDataStream>
#include <vector>
#include <QDropEvent>
#include <QRandomGenerator>
#include <cctype>
#include <cstring>
#include <unistd.h>

namespace kv::gui {

namespace {

const char kInProcessPrefix[] = "application/x-kelvane-in-process-";

/// A random word per process: an in-process payload carries it with the pid, so data from
/// another process (or a forged copy) is not mistaken for ours.
quint64 ProcessToken() {
  // Drawn once, at the first call, so writer and reader in one process compare the same value.
  static const quint64 token = QRandomGenerator::system()->generate64();
  return token;
}

// Appends the blank-separated words of s to out; runs of blanks and blanks at either end give no
// empty words.
std::string Words(std::string_view s, std::vector<std::string>& out) {
  std::string w;
  for (char c : s) {
    if (c == ' ' || c == '\t') {
      if (!w.empty()) out.push_back(w), w.clear();
    } else {
      w += c;
    }
  }
  if (!w.empty()) out.push_back(w);
  return {};
}

}  // namespace

std::string MimeTypeForFormatName(std::string_view name) {
  std::vector<std::string> words;
  Words(name, words);
  // The size checks keep a name from losing its last word: "Kelvane Format" drops the first word
  // and then stays "Format".
  if (words.size() > 1 && words.front() == "Kelvane") words.erase(words.begin());
  if (words.size() > 1 && words.back() == "Format") words.pop_back();
  std::string rest;
  for (size_t i = 0; i < words.size(); ++i) rest += (i ? " " : "") + words[i];
  std::string out;
  bool run = false;
  // A run of other characters becomes one dash, so "A / B" gives "a-b". The unsigned type matters,
  // since std::isalnum is undefined for negative values.
  for (unsigned char c : rest) {
    if (std::isalnum(c)) {
      out += char(std::tolower(c));
      run = false;
    } else if (!run) {
      out += '-';
      run = true;
    }
  }
  while (!out.empty() && out.back() == '-') out.pop_back();
  while (!out.empty() && out.front() == '-') out.erase(out.begin());
  return "application/x-kelvane-" + out;
}

DataSource::DataSource() = default;
DataSource::~DataSource() = default;

void DataSource::DelayRender(const QString& mime) { delayed_.insert(mime); }

void DataSource::CacheData(const QString& mime, const QByteArray& bytes) {
  delayed_.erase(mime);
  setData(mime, bytes);
}

void DataSource::Flush() {
  flushing_ = true;
  // CacheData erases from delayed_, so the loop walks a copy. The renderer is dropped afterwards,
  // so nothing it captured is used once the owner has gone.
  auto pending = delayed_;
  for (const QString& mime : pending) CacheData(mime, OnRenderData(mime));
  renderer_ = nullptr;
  flushing_ = false;
}

QByteArray DataSource::OnRenderData(const QString& mime) {
  ++renders_;
  return renderer_ ? renderer_(mime) : QByteArray();
}

QStringList DataSource::formats() const {
  QStringList list = QMimeData::formats();
  for (const QString& m : delayed_)
    if (!list.contains(m)) list << m;
  return list;
}

bool DataSource::hasFormat(const QString& mime) const { return delayed_.count(mime) || QMimeData::hasFormat(mime); }

QVariant DataSource::retrieveData(const QString& mime, QVariant::Type type) const {
  if (delayed_.count(mime)) {
    // Qt asks through a const method, yet the first request has to store its result. CacheData
    // also takes the name out of delayed_, so the next request is served by the base class.
    auto* self = const_cast<DataSource*>(this);
    QByteArray bytes = self->OnRenderData(mime);
    self->CacheData(mime, bytes);  // rendered once
    return bytes;
  }
  return QMimeData::retrieveData(mime, type);
}

void DataSource::SetInProcessIndex(const std::string& formatName, std::int32_t index, QObject* source) {
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  // The payload is 28 bytes: pid, token and source pointer of 8 each, then an index of 4.
  // ReadInProcessIndex takes the low word of each pair first and relies on this byte order.
  out.setByteOrder(QDataStream::LittleEndian);
  out << quint64(::getpid()) << ProcessToken() << quint64(reinterpret_cast<quintptr>(source)) << qint32(index);
  // 22 is the length of "application/x-kelvane-"; cutting it leaves the short name to put behind
  // the in-process prefix. The reader builds the same name.
  setData(QString::fromStdString(kInProcessPrefix + MimeTypeForFormatName(formatName).substr(22)), bytes);
}

void DataSource::SetClipboard(DataSource* source) { QApplication::clipboard()->setMimeData(source); }

std::optional<std::int32_t> ReadInProcessIndex(const QMimeData* data, const std::string& formatName,
                                               const QObject* actualSource, const QObject* expectedSource) {
  // Qt reports a null source for a drag from another application, so such a drop ends here before
  // its bytes are looked at.
  if (!data || !actualSource || actualSource != expectedSource) return std::nullopt;
  QString mime = QString::fromStdString(kInProcessPrefix + MimeTypeForFormatName(formatName).substr(22));
  if (!data->hasFormat(mime)) return std::nullopt;
  QByteArray bytes = data->data(mime);
  PayloadReader in(bytes);
  std::uint32_t pidLo, pidHi, tokLo, tokHi, srcLo, srcHi;
  std::int32_t index;
  if (!in.U32(pidLo) || !in.U32(pidHi) || !in.U32(tokLo) || !in.U32(tokHi) || !in.U32(srcLo) || !in.U32(srcHi) ||
      !in.I32(index) || !in.AtEnd())
    return std::nullopt;
  quint64 pid = quint64(pidHi) << 32 | pidLo, token = quint64(tokHi) << 32 | tokLo, src = quint64(srcHi) << 32 | srcLo;
  if (pid != quint64(::getpid()) || token != ProcessToken() || src != quint64(reinterpret_cast<quintptr>(expectedSource)))
    return std::nullopt;
  return index;
}

std::optional<std::int32_t> ReadInProcessIndex(const QDropEvent& drop, const std::string& formatName,
                                               const QObject* expectedSource) {
  return ReadInProcessIndex(drop.mimeData(), formatName, drop.source(), expectedSource);
}

bool PayloadReader::Take(void* out, std::size_t n) {
  // pos_ never passes size_, so the subtraction cannot wrap, whereas pos_ + n could for a huge n.
  // A refused read leaves the position alone.
  if (failed_ || size_ - pos_ < n) {
    failed_ = true;
    return false;
  }
  std::memcpy(out, data_ + pos_, n);
  pos_ += n;
  return true;
}

bool PayloadReader::U8(std::uint8_t& v) { return Take(&v, 1); }
bool PayloadReader::U16(std::uint16_t& v) {
  unsigned char b[2];
  if (!Take(b, 2)) return false;
  v = std::uint16_t(b[0] | b[1] << 8);
  return true;
}
bool PayloadReader::U32(std::uint32_t& v) {
  unsigned char b[4];
  if (!Take(b, 4)) return false;
  // Widened before shifting, because a byte of 0x80 or more shifted by 24 does not fit a signed
  // int.
  v = std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
  return true;
}
bool PayloadReader::I32(std::int32_t& v) {
  std::uint32_t u;
  if (!U32(u)) return false;
  v = std::int32_t(u);
  return true;
}
bool PayloadReader::F64(double& v) {
  std::uint32_t lo, hi;
  if (!U32(lo) || !U32(hi)) return false;
  std::uint64_t bits = std::uint64_t(hi) << 32 | lo;
  std::memcpy(&v, &bits, 8);
  return true;
}
bool PayloadReader::Count(std::uint32_t& n, std::size_t elementSize) {
  if (!U32(n)) return false;
  // Dividing avoids the overflow n * elementSize could have: with 10 bytes left and elements of 4,
  // a count of 2 passes and 3 fails. An elementSize of 0 skips the check.
  if (elementSize && n > Remaining() / elementSize) {
    failed_ = true;
    return false;
  }
  return true;
}
bool PayloadReader::Bytes(std::size_t n, std::string& out) {
  if (failed_ || size_ - pos_ < n) {
    failed_ = true;
    return false;
  }
  out.assign(data_ + pos_, n);
  pos_ += n;
  return true;
}

}  // namespace kv::gui
