/*
 * Stores a label as a name of up to 16 characters plus a packed run of items, and keeps labels in
 * lists with a saved and a change stamp. AddItem, the cursor and the record reader share one item
 * layout: a 2-byte length that counts the tag, the 2-byte tag, then the payload. Reading rejects a
 * length that would stop the walk, and the cursor bounds an item that overruns its record. Names
 * are matched in the cut form they are stored in, on which renaming and making names unique rely.
 */
#include "data/records/label_data.h"

#include <algorithm>
#include <limits>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "data/records/item_streams.h"
#include "platform/base/io/file.h"
#include "platform/base/io/file_exception.h"
#include "platform/base/res/message_box.h"
#include "res/kelvane.h"
#include "common/problem_kind.h"
#include "data/kinds/item_codes.h"

namespace {

// Copies instead of casting: items are packed, so an odd payload size puts the next length at an
// odd offset.
std::int16_t ReadInt16(const std::uint8_t* p) {
  std::int16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

/// Compares a stored name with a text up to the terminator of either; a text longer than a
/// stored name can hold never matches.
bool NameEquals(const char (&stored)[17], const char* text) {
  if (!text) text = "";
  return std::strlen(text) <= 16 && std::strcmp(stored, text) == 0;
}

}  // namespace

void LabelData::SetName(const char* text) {
  // All 17 bytes are cleared first, so byte 16 stays the terminator and nothing of a longer old
  // name reaches the file. The text must not point into this same name.
  std::memset(name, 0, sizeof name);
  if (text) std::strncpy(name, text, 16);
}

void LabelData::AddItem(const void* payload, std::uint16_t tag, std::size_t size) {
  // Checked before the buffer grows, so a refused item leaves the record unchanged. The item
  // length and the record size are 16-bit fields, in which larger values would wrap.
  if (size > kMaxPayloadBytes || items.size() + size + 4 > kMaxItemBytes)
    throw std::length_error("label item does not fit its record");
  const std::size_t at = items.size();
  items.resize(at + size + 4);
  // A 4-byte payload gets length 6 and takes 8 bytes in all.
  const std::int16_t length = static_cast<std::int16_t>(size + 2);
  std::memcpy(&items[at], &length, 2);
  std::memcpy(&items[at + 2], &tag, 2);
  if (size) std::memcpy(&items[at + 4], payload, size);
}

void LabelData::AddItem(const ItemDataStreamOut& stream, std::uint16_t tag) {
  AddItem(stream.Bytes().data(), tag, stream.Bytes().size());
}

void LabelData::Write(kv::base::File& file) const {
  // The size leaves out its own two bytes: a label without items stores 16 and takes 18.
  const std::uint16_t size = static_cast<std::uint16_t>(16 + items.size());
  file.Write(&size, 2);
  file.Write(name, 16);
  if (!items.empty()) file.Write(items.data(), items.size());
}

bool IsNonlinearItemCode(int kind, int code) {
  // Codes whose curves do not make the problem nonlinear.
  if (kind == ProblemKind::Magnetostatics || kind == ProblemKind::AcMagnetics || kind == ProblemKind::TransientMagnetics) return !(code == ItemCode::kSecondMaterial || code == ItemCode::kSecondMaterialAlt || code == ItemCode::kTemperature);
  if (kind == ProblemKind::DcConduction) return code != ItemCode::kTemperature;
  // For the kinds not named above, a curve under any code counts as nonlinear.
  return true;
}

bool LabelData::HasNonlinearItem(int kind) const {
  for (LabelItemCursor c(*this); c.HasItem(); c.Next())
    if ((c.Tag() & kTagCurve) && IsNonlinearItemCode(kind, c.Code())) return true;
  return false;
}

// The cursor points into the record's items, so the record must outlive it and must not gain items
// during the walk.
LabelItemCursor::LabelItemCursor(const LabelData& record)
    : current_(record.items.empty() ? nullptr : record.items.data()),
      remaining_(static_cast<std::int32_t>(record.items.size())) {
  Settle();
}

void LabelItemCursor::Settle() {
  // An item needs its length and tag; a length below 2 ends the walk.
  if (current_ && (remaining_ < 4 || ReadInt16(current_) < 2)) {
    current_ = nullptr;
    remaining_ = 0;
  }
}

int LabelItemCursor::Length() const { return current_ ? ReadInt16(current_) : 0; }

std::uint16_t LabelItemCursor::Tag() const {
  if (!current_) return 0;
  std::uint16_t tag;
  std::memcpy(&tag, current_ + 2, 2);
  return tag;
}

std::size_t LabelItemCursor::PayloadSize() const {
  if (!current_) return 0;
  // Settle leaves a current item only with a length of at least 2 and 4 bytes remaining, so
  // neither difference is negative. A length of 10 with 8 bytes remaining states 8 payload bytes
  // but yields 4.
  const std::size_t stated = static_cast<std::size_t>(Length() - 2);
  return std::min<std::size_t>(stated, static_cast<std::size_t>(remaining_ - 4));
}

void LabelItemCursor::Next() {
  if (!current_) return;
  // The length does not count its own two bytes, so they are added. An item that overruns the
  // record brings remaining_ to zero or below, and the walk ends before the pointer is moved.
  const int step = Length() + 2;
  remaining_ -= step;
  if (remaining_ <= 0) {
    current_ = nullptr;
    remaining_ = 0;
    return;
  }
  current_ += step;
  Settle();
}

std::size_t LabelItemCursor::CopyPayload(void* destination, std::size_t size) const {
  const std::size_t n = std::min(size, PayloadSize());
  if (n) std::memcpy(destination, Payload(), n);
  return n;
}

std::string StripCopySuffix(const std::string& name) {
  if (name.size() < 3 || name.back() != ')') return name;
  // For "Steel (12)" i goes from 9 back to 7, just behind the opening bracket, and the first 5
  // characters, "Steel", remain. "Steel(2)" has no space before the bracket and stays whole.
  std::size_t i = name.size() - 1;
  while (i > 0 && std::isdigit(static_cast<unsigned char>(name[i - 1]))) --i;
  if (i < 2 || name[i - 1] != '(') return name;
  if (!std::isspace(static_cast<unsigned char>(name[i - 2]))) return name;
  return name.substr(0, i - 2);
}

LabelData* LabelList::Find(const char* name) {
  for (LabelData& r : labels_)
    if (NameEquals(r.name, name)) return &r;
  return nullptr;
}

const LabelData* LabelList::Find(const char* name) const {
  return const_cast<LabelList*>(this)->Find(name);
}

LabelData& LabelList::Add(const char* name) {
  labels_.emplace_back(static_cast<std::uint32_t>(index_), name);
  return labels_.back();
}

void LabelList::Remove(const char* name) {
  auto it = std::find_if(labels_.begin(), labels_.end(),
                         [&](const LabelData& r) { return NameEquals(r.name, name); });
  if (it != labels_.end()) labels_.erase(it);
}

void LabelList::Rename(const char* oldName, const char* newName) {
  const char* text = newName ? newName : "";
  // Tested in the form it would be stored in. Find never matches a text over 16 characters, so a
  // longer name would pass as free and then be cut to one already in use.
  char cut[17] = {};
  std::strncpy(cut, text, 16);
  if (Find(cut)) {
    kv::base::MessageBoxRes(kv::res::kelvane::IDS_LABEL_NAME_TAKEN, kv::base::Buttons::Ok, kv::base::Icon::Error,
                            kv::base::FormatArgs{kv::base::FormatArg(cut)});
    throw LabelNameTaken(cut);
  }
  if (LabelData* r = Find(oldName)) r->SetName(text);
}

namespace {

LabelData ReadRecord(kv::base::File& file, std::uint32_t listIndex) {
  std::uint16_t size = 0;
  file.ReadExact(&size, 2);
  LabelData record;
  record.listIndex = listIndex;
  file.ReadExact(record.name, 16);
  record.name[16] = 0;
  // A size of 24 means 8 bytes of items; 16 or less means none, though the full name field is read
  // all the same.
  const std::size_t itemBytes = size >= 17 ? size - 16u : 0u;
  record.items.resize(itemBytes);
  if (itemBytes) file.ReadExact(record.items.data(), itemBytes);
  // An item states its length with its tag counted; one below 2 leaves every item after it
  // unreachable (the walk ends there): a damaged record.
  for (std::size_t at = 0; at + 4 <= itemBytes;) {
    const std::int16_t length = ReadInt16(&record.items[at]);
    if (length < 2) throw kv::base::ArchiveException(kv::base::ArchiveException::badIndex, file.PathText());
    // Moves on by at least 4 bytes, so the loop ends. A last item that overruns the record is
    // accepted here and shortened by PayloadSize.
    at += static_cast<std::size_t>(length) + 2;
  }
  return record;
}

}  // namespace

void LabelList::ReadLabels(kv::base::File& file, int count) {
  for (int i = 0; i < count; ++i) {
    const std::uint64_t at = file.GetPosition();
    try {
      // A record is appended only once it has been read in full; those before a damaged one stay
      // in the list.
      labels_.push_back(ReadRecord(file, static_cast<std::uint32_t>(index_)));
    } catch (...) {
      kv::base::RethrowWithDetail("label record " + std::to_string(i) + " of list " + std::to_string(index_) +
                                  " (byte " + std::to_string(at) + ")");
    }
  }
}

LabelData& LabelList::ReadOne(kv::base::File& file) {
  labels_.push_back(ReadRecord(file, static_cast<std::uint32_t>(index_)));
  return labels_.back();
}

void LabelList::MakeUniqueName(LabelData& record) {
  const LabelData* holder = Find(record.name);
  // Find returns the first match, so the record has to stand behind the others, where Add and
  // ReadOne put it. Standing before its double, it would be found as the holder and keep its name.
  if (!holder || holder == &record) return;
  // Without this a second "Label (2)" would become "Label (2) (2)"; now it becomes "Label (3)" if
  // that is free.
  const std::string base = StripCopySuffix(record.name);
  // Bounded: more candidates than records in the list cannot all be taken.
  for (std::size_t n = 2; n <= labels_.size() + 2; ++n) {
    char suffix[24];
    const int k = std::snprintf(suffix, sizeof suffix, " (%zu)", n);
    // The base gives way so that the suffix fits into 16 characters: "PermanentMagnet1" becomes
    // "PermanentMag (2)".
    std::string candidate = base.substr(0, 16 - std::min<std::size_t>(16, k)) + suffix;
    candidate.resize(std::min<std::size_t>(candidate.size(), 16));
    if (!Find(candidate.c_str())) {
      record.SetName(candidate.c_str());
      return;
    }
  }
}

void LabelList::CollectNames(std::vector<std::array<char, 17>>& names) const {
  for (const LabelData& r : labels_) {
    // Names already in the vector count too, so calls for several lists merge without repeats.
    const bool known = std::any_of(names.begin(), names.end(), [&](const auto& n) {
      return std::strncmp(n.data(), r.name, 16) == 0;
    });
    if (known) continue;
    std::array<char, 17> entry{};
    std::memcpy(entry.data(), r.name, 17);
    names.push_back(entry);
  }
}

std::int32_t LabelStampNow() {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(std::time(nullptr)));
}

void LabelList::Touch(bool changed) {
  // A change in the same second as the last save must still count as one: the stamps have a
  // resolution of one second.
  // The saved stamp is read from the file and may be any value: at the very top no later stamp
  // exists, so the saved one steps down instead and the change still counts.
  if (changed) {
    // Computed in 64 bits, since saved_ + 1 could overflow. With saved_ at 1000, a change in that
    // same second gets 1001, and one at 1005 gets 1005.
    const std::int64_t next = std::max<std::int64_t>(LabelStampNow(), std::int64_t{saved_} + 1);
    if (next > std::numeric_limits<std::int32_t>::max()) {
      saved_ = std::numeric_limits<std::int32_t>::max() - 1;
      change_ = std::numeric_limits<std::int32_t>::max();
    } else {
      change_ = static_cast<std::int32_t>(next);
    }
  } else
    change_ = saved_ >= 0 ? saved_ : LabelStampNow();
}

// A negative value stands for the current time, which is how SaveStampsNow marks a list as saved
// now.
void LabelList::SetSavedStamp(std::int32_t value) { saved_ = value < 0 ? LabelStampNow() : value; }

void LabelList::SetChangeStamp(std::int32_t value) {
  change_ = value < 0 ? LabelStampNow() : value;
}
