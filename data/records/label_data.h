#pragma once
// Label records: a label's name and a byte string of tagged items {int16 length, uint16 tag,
// payload}; the cursor that walks the items; label lists with their modification stamps.
// Records come from files and the clipboard, so every walk is bounded by the bytes present.
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/kinds/item_codes.h"

namespace kv::base {
class File;
}

/// Tag word bits of a stored item (the low byte is the item code), as the records name them.
inline constexpr std::uint16_t kTagCurve = ItemTag::kCurve;
inline constexpr std::uint16_t kTagTable = ItemTag::kTable;
inline constexpr std::uint16_t kTagFormula = ItemTag::kFormula;
inline constexpr std::uint16_t kTagMarker = ItemTag::kMarker;
/// Largest number of item bytes a record can store (its stored size is a uint16 of 16 + bytes).
inline constexpr std::size_t kMaxItemBytes = 65519;
/// Largest payload of one item (its int16 length field counts 2 + payload bytes).
inline constexpr std::size_t kMaxPayloadBytes = 32765;

class ItemDataStreamOut;

/// Raised when a label name is already taken in its list (after message 101 was shown).
class LabelNameTaken : public std::runtime_error {
public:
  explicit LabelNameTaken(const std::string& name)
      : std::runtime_error("label name already used: " + name) {}
};

/// One label: list index, name (at most 16 characters, always terminated), item bytes.
struct LabelData {
  std::uint32_t listIndex = 0;  ///< 0-3, the list that owns the record
  char name[17] = {};           ///< up to 16 characters and a terminating zero
  std::vector<std::uint8_t> items;  ///< the items back to back

  LabelData() = default;
  LabelData(std::uint32_t list, const char* labelName) : listIndex(list) { SetName(labelName); }

  /// Takes the first 16 bytes of text (null gives an empty name).
  void SetName(const char* text);
  /// Appends an item; raises std::length_error when the payload or the record would exceed
  /// what the stored form can hold.
  void AddItem(const void* payload, std::uint16_t tag, std::size_t size);
  /// Appends the stream's bytes as one item.
  void AddItem(const ItemDataStreamOut& stream, std::uint16_t tag);
  void ClearItems() { items.clear(); }
  /// Writes the stored form: uint16 size (16 + item bytes), 16 name bytes, item bytes.
  void Write(kv::base::File& file) const;
  /// True when an item carries the curve bit and its code is not exempt for the kind.
  bool HasNonlinearItem(int kind) const;
};

/// True when a curve item of this code makes a label of the kind nonlinear.
bool IsNonlinearItemCode(int kind, int code);

/// Walks the items of one record. The walk ends at an item whose length is below 2 or whose
/// header does not fit the bytes left; an item whose length runs past the record is visited
/// with its payload clamped to the bytes that remain.
class LabelItemCursor {
public:
  LabelItemCursor() = default;
  explicit LabelItemCursor(const LabelData& record);
  /// The current item (its length field first), or null at the end.
  const std::uint8_t* HasItem() const { return current_; }
  const std::uint8_t* Item() const { return current_; }
  /// Bytes from the current item to the end of the record.
  std::int32_t Remaining() const { return remaining_; }
  /// The stored length field of the current item (0 at the end).
  int Length() const;
  /// The tag word of the current item (0 at the end).
  std::uint16_t Tag() const;
  /// Item code: the low byte of the tag.
  int Code() const { return Tag() & ItemTag::kCodeMask; }
  /// The payload of the current item and its size, clamped to the record.
  const std::uint8_t* Payload() const { return current_ ? current_ + 4 : nullptr; }
  std::size_t PayloadSize() const;
  void Next();
  const std::uint8_t* Advance() {
    Next();
    return current_;
  }
  /// Copies at most size payload bytes into destination; returns how many were copied.
  std::size_t CopyPayload(void* destination, std::size_t size) const;

private:
  void Settle();
  const std::uint8_t* current_ = nullptr;
  std::int32_t remaining_ = 0;
};

/// Copies the current item's payload raw into a record, at most its size.
template <class T>
std::size_t CopyPayload(T& destination, const LabelItemCursor& cursor) {
  return cursor.CopyPayload(&destination, sizeof(T));
}

/// The name without a trailing " (digits)" copy suffix.
std::string StripCopySuffix(const std::string& name);

/// The labels of one kind (blocks, edges, vertices) with change and saved stamps (seconds
/// since 1970, UTC, truncated to 32 bits).
class LabelList {
public:
  explicit LabelList(std::int32_t index = 0) : index_(index) {}

  std::int32_t Index() const { return index_; }
  std::deque<LabelData>& Labels() { return labels_; }
  const std::deque<LabelData>& Labels() const { return labels_; }
  std::size_t Count() const { return labels_.size(); }

  LabelData* Find(const char* name);
  const LabelData* Find(const char* name) const;
  /// Appends a record of that name (cut to 16 characters) without checking that it is free.
  LabelData& Add(const char* name);
  void Remove(const char* name);
  /// Shows message 101 and raises LabelNameTaken when newName is in use; otherwise renames.
  void Rename(const char* oldName, const char* newName);
  /// Reads count records in stored form from the file's position and appends them.
  void ReadLabels(kv::base::File& file, int count);
  /// Reads one record from a memory payload, appends it and returns it.
  LabelData& ReadOne(kv::base::File& file);
  /// Gives the record a free name "<base> (n)" when another record holds its name.
  void MakeUniqueName(LabelData& record);
  /// Appends each name (17 bytes) that names does not already hold.
  void CollectNames(std::vector<std::array<char, 17>>& names) const;

  void Touch(bool changed);
  void SetSavedStamp(std::int32_t value);
  void SetChangeStamp(std::int32_t value);
  bool IsModified() const { return saved_ < change_; }
  std::int32_t ChangeStamp() const { return change_; }
  std::int32_t SavedStamp() const { return saved_; }

private:
  std::int32_t index_;
  std::int32_t change_ = 0;
  std::int32_t saved_ = 0;
  std::deque<LabelData> labels_;
};

/// Now in seconds since 1970 (UTC), truncated to 32 bits.
std::int32_t LabelStampNow();
