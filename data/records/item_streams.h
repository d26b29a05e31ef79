#pragma once
// Payload streams of label items: little-endian shorts and floats, zero-terminated texts and
// curve tables. Reads past the end fail quietly: the destination keeps the bytes not read and
// every later read of the stream reads nothing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "data/curves/curve_table.h"

class LabelItemCursor;

class ItemDataStreamIn {
public:
  /// A stream over a copy of the current item's payload (empty when the cursor has none).
  explicit ItemDataStreamIn(const LabelItemCursor& cursor);
  /// A stream over given bytes (copied).
  ItemDataStreamIn(const void* bytes, std::size_t size);

  ItemDataStreamIn& ReadShort(void* destination2);
  ItemDataStreamIn& ReadShort(std::int16_t& v) { return ReadShort(static_cast<void*>(&v)); }
  ItemDataStreamIn& ReadShort(std::uint16_t& v) { return ReadShort(static_cast<void*>(&v)); }
  ItemDataStreamIn& ReadFloat(void* destination4);
  ItemDataStreamIn& ReadFloat(float& v) { return ReadFloat(static_cast<void*>(&v)); }
  ItemDataStreamIn& ReadFloat(std::int32_t& v) { return ReadFloat(static_cast<void*>(&v)); }
  /// Characters up to a zero byte (consumed) or the end of the payload.
  ItemDataStreamIn& ReadString(std::string& text);
  /// Segment count, four display limits (dropped), then the segments; the table is resized to
  /// the count, bounded by the segments the payload holds.
  ItemDataStreamIn& ReadCurve(CurveTable& table);
  /// Reads count raw bytes (stops at the first missing one).
  ItemDataStreamIn& ReadBytes(void* destination, std::size_t count);

  bool Failed() const { return failed_; }
  bool Good() const { return !failed_; }
  std::size_t Position() const { return position_; }
  std::size_t BytesLeft() const { return bytes_.size() - position_; }

private:
  std::vector<std::uint8_t> bytes_;
  std::size_t position_ = 0;
  bool failed_ = false;
};

class ItemDataStreamOut {
public:
  ItemDataStreamOut() = default;
  /// Appends the low 2 bytes of the value.
  ItemDataStreamOut& WriteShort(int value);
  ItemDataStreamOut& WriteFloat(float value);
  /// Four bytes of an int32 (the float form of whole numbers).
  ItemDataStreamOut& WriteInt32(std::int32_t value);
  /// The characters and a terminating zero byte (null writes just the zero).
  ItemDataStreamOut& WriteString(const char* text);
  ItemDataStreamOut& WriteBytes(const void* bytes, std::size_t count);
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

private:
  std::vector<std::uint8_t> bytes_;
};

/// Reads a stored curve (count, display limits, segments) into a table; the name the
/// read-only items and results readers use for ItemDataStreamIn::ReadCurve.
inline ItemDataStreamIn& ReadCurveFromStream(ItemDataStreamIn& in, CurveTable& table) {
  return in.ReadCurve(table);
}
