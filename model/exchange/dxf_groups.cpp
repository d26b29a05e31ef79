/*
 * Turns DXF text into groups of a code and a value, and appends such groups to an output string.
 * Reader takes two lines per group and keeps a single current Group, which the next read
 * overwrites; KindOf decides from the code how the value is stored, and the number itself is
 * checked later, when a caller asks for it through Real or Integer. Bad input leaves as a
 * FormatError with the line reached. On the way out the Write functions share one descriptor
 * lookup and leave the formatting to WriteDxfGroup.
 */
#include "model/exchange/dxf_groups.h"

#include "common/value_tables.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace ModelSpace::dxf {

namespace {

// The index of a text here is the value of its Name, and LookupName searches by halving, so a new
// text goes in at its sorted place and its enumerator at the same place in the enum.
constexpr std::array<std::string_view, 22> kNames = {
    "$ANGBASE", "$ANGDIR", "$AUNITS", "$EXTMAX", "$EXTMIN", "ARC",      "BLOCK",   "BLOCKS",
    "CIRCLE",   "CONTINUOUS", "ENDBLK", "ENDSEC", "ENTITIES", "EOF",    "HEADER",  "INSERT",
    "LINE",     "POINT",    "POLYLINE", "SECTION", "SEQEND",  "VERTEX"};

// A text that is the beginning of the other sorts first, so "BLOCK" comes before "BLOCKS", as in
// the name table. The casts to unsigned char keep toupper defined for bytes above 127.
int CompareNoCase(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const int ca = std::toupper(static_cast<unsigned char>(a[i]));
    const int cb = std::toupper(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::string_view NameText(Name name) {
  const int i = static_cast<int>(name);
  // kNone (-1) and values past the table give an empty text.
  return i >= 0 && i < static_cast<int>(kNames.size()) ? kNames[static_cast<std::size_t>(i)] : std::string_view();
}

Name LookupName(std::string_view text) {
  auto it = std::lower_bound(kNames.begin(), kNames.end(), text,
                             [](std::string_view a, std::string_view b) { return CompareNoCase(a, b) < 0; });
  // lower_bound gives the first entry not below the text, which may be another name: "CIRCLES"
  // lands on "CONTINUOUS" and is turned down here.
  if (it == kNames.end() || CompareNoCase(*it, text) != 0) return Name::kNone;
  return static_cast<Name>(it - kNames.begin());
}

bool EqualNoCase(std::string_view a, std::string_view b) { return CompareNoCase(a, b) == 0; }

// The exceptions are tested first, since 330 would otherwise end in 30 and be real. By the last
// two digits 230 is real, 70 an integer and 100 a text; -1 becomes 4294967295, ends in 95 and is
// an integer.
ValueKind KindOf(std::int32_t code) {
  const std::uint32_t c = static_cast<std::uint32_t>(code);
  if ((c >= 320 && c <= 369) || (c >= 390 && c <= 399) || c == 480 || c == 481 || c == 1005) return ValueKind::kText;
  const unsigned last = static_cast<std::uint32_t>(code) % 100u;
  if (last < 10) return ValueKind::kText;
  if (last < 60) return ValueKind::kReal;
  return ValueKind::kInteger;
}

std::string_view Reader::ReadLine() {
  if (pos_ >= text_.size()) throw FormatError("the file ends in the middle of the drawing", line_);
  std::size_t end = text_.find('\n', pos_);
  // A last line without a line end still counts as a line.
  if (end == std::string_view::npos) end = text_.size();
  std::string_view line = text_.substr(pos_, end - pos_);
  pos_ = end < text_.size() ? end + 1 : end;
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  ++line_;
  if (line.size() > kMaxLine) throw FormatError("a line is too long", line_);
  return line;
}

const Group& Reader::Next() {
  const std::string_view codeLine = Trim(ReadLine());
  std::int64_t code = 0;
  auto [p, ec] = std::from_chars(codeLine.data(), codeLine.data() + codeLine.size(), code);
  // The number has to fill the whole trimmed line, so "10x" is refused. It is parsed in 64 bits
  // and then held to the 32-bit range.
  if (codeLine.empty() || ec != std::errc() || p != codeLine.data() + codeLine.size() ||
      code < std::numeric_limits<std::int32_t>::min() || code > std::numeric_limits<std::int32_t>::max())
    throw FormatError("a group code is not a number", line_);
  const std::string_view value = ReadLine();
  group_.code = static_cast<std::int32_t>(code);
  group_.line = line_;
  // A number is kept whole (at most kMaxLine characters), so that a long one is not read as
  // its first digits.
  if (KindOf(group_.code) == ValueKind::kText) group_.text.assign(value.substr(0, kMaxText));
  else group_.text.assign(Trim(value));
  return group_;
}

double Group::Real() const {
  // strtod accepts what the writers put out ("1e+20", "-.5", "  3"); the whole text must be
  // the number, and it must be finite.
  char* end = nullptr;
  const double v = text.empty() ? 0.0 : std::strtod(text.c_str(), &end);
  // strtod stops at the first character it cannot use, so "12abc" ends early and is refused;
  // "1e400" becomes infinite and is refused too.
  if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(v))
    throw FormatError("a number is not valid or out of range", line);
  return v;
}

std::int32_t Group::Integer() const {
  std::int64_t v = 0;
  auto [q, e] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || e != std::errc() || q != text.data() + text.size() ||
      v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
    throw FormatError("an integer is not valid or out of range", line);
  return static_cast<std::int32_t>(v);
}

const Group& Reader::NextEntity() {
  do Next();
  while (group_.code != 0);
  return group_;
}

namespace {
/// The program's descriptor of a group, or one of the kind's form for a code it does not list.
kv::common::DxfGroupDescriptor Descriptor(kv::common::DxfGroupKind kind, int code) {
  if (const kv::common::DxfGroupDescriptor* g = kv::common::FindDxfGroup(kind, code)) return *g;
  const char* format = kind == kv::common::DxfGroupKind::String ? "%s\r\n"
                       : kind == kv::common::DxfGroupKind::Floating ? "%lf\r\n"
                                                                     : "%d\r\n";
  return {kind, code, format};
}
}  // namespace

void WriteText(std::string& out, int code, std::string_view text) {
  kv::common::WriteDxfGroup(out, Descriptor(kv::common::DxfGroupKind::String, code), text);
}

void WriteName(std::string& out, int code, Name name) { WriteText(out, code, NameText(name)); }

void WriteReal(std::string& out, int code, double value) {
  kv::common::WriteDxfGroup(out, Descriptor(kv::common::DxfGroupKind::Floating, code), value);
}

void WriteInteger(std::string& out, int code, std::int32_t value) {
  kv::common::WriteDxfGroup(out, Descriptor(kv::common::DxfGroupKind::Integer, code), value);
}

}  // namespace ModelSpace::dxf
