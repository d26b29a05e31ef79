/*
 * Packs and unpacks the payload of a label item as a run of values without padding. The input side
 * works on its own copy of the bytes and only moves forward; the first missing byte sets a flag
 * that stays set, so reads can be chained and tested once at the end. The output side appends to a
 * growing buffer, which LabelData::AddItem stores.
 */
#include "data/records/item_streams.h"

#include <algorithm>
#include <cstring>

#include "data/records/label_data.h"

ItemDataStreamIn::ItemDataStreamIn(const LabelItemCursor& cursor) {
  if (cursor.HasItem()) bytes_.assign(cursor.Payload(), cursor.Payload() + cursor.PayloadSize());
}

ItemDataStreamIn::ItemDataStreamIn(const void* bytes, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(bytes);
  if (p && size) bytes_.assign(p, p + size);
}

ItemDataStreamIn& ItemDataStreamIn::ReadBytes(void* destination, std::size_t count) {
  auto* out = static_cast<std::uint8_t*>(destination);
  for (std::size_t i = 0; i < count; ++i) {
    // With 3 bytes left, ReadFloat overwrites three bytes of its destination, leaves the fourth
    // and fails.
    if (failed_ || position_ >= bytes_.size()) {
      failed_ = true;
      return *this;
    }
    out[i] = bytes_[position_++];
  }
  return *this;
}

ItemDataStreamIn& ItemDataStreamIn::ReadShort(void* destination2) {
  return ReadBytes(destination2, 2);
}

ItemDataStreamIn& ItemDataStreamIn::ReadFloat(void* destination4) {
  return ReadBytes(destination4, 4);
}

ItemDataStreamIn& ItemDataStreamIn::ReadString(std::string& text) {
  // Cleared even when the stream has already failed, so no old text survives. A text without its
  // closing zero keeps the characters read, and the stream fails.
  text.clear();
  while (!failed_) {
    if (position_ >= bytes_.size()) {
      failed_ = true;
      break;
    }
    const char c = static_cast<char>(bytes_[position_++]);
    if (c == 0) break;
    text.push_back(c);
  }
  return *this;
}

ItemDataStreamIn& ItemDataStreamIn::ReadCurve(CurveTable& table) {
  std::uint16_t n = 0;
  float limits[4];
  ReadShort(n).ReadBytes(limits, sizeof limits);
  if (failed_) return *this;
  // A count of 10 with bytes for only 4 segments gives a table of 4 and a failed stream. The bound
  // also keeps the resize within what the payload holds.
  const std::size_t fits = BytesLeft() / sizeof(CurveSegment);
  table.resize(std::min<std::size_t>(n, fits));
  for (CurveSegment& s : table) ReadBytes(&s, sizeof s);
  if (n > fits) failed_ = true;
  return *this;
}

ItemDataStreamOut& ItemDataStreamOut::WriteBytes(const void* bytes, std::size_t count) {
  const auto* p = static_cast<const std::uint8_t*>(bytes);
  if (count) bytes_.insert(bytes_.end(), p, p + count);
  return *this;
}

ItemDataStreamOut& ItemDataStreamOut::WriteShort(int value) {
  // -1 and 65535 are stored as the same two bytes.
  const std::uint16_t v = static_cast<std::uint16_t>(value);
  return WriteBytes(&v, 2);
}

ItemDataStreamOut& ItemDataStreamOut::WriteFloat(float value) { return WriteBytes(&value, 4); }

ItemDataStreamOut& ItemDataStreamOut::WriteInt32(std::int32_t value) {
  return WriteBytes(&value, 4);
}

ItemDataStreamOut& ItemDataStreamOut::WriteString(const char* text) {
  if (text) WriteBytes(text, std::strlen(text));
  const char zero = 0;
  return WriteBytes(&zero, 1);
}
