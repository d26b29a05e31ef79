/*
 * Turns hive text into a tree of keys and back, and holds the lookups and edits on that tree.
 * Parse checks the header, lets each key line choose the current key through EnsurePath, and
 * stores the values that follow through ParseValueLine and SetValue. Serialize walks the tree
 * depth first, and its escapes and fixed hex widths are the ones ReadQuoted and ReadFixedHex
 * accept. The line readers return an error text, empty on success, which Parse turns into a
 * warning before it goes on. Nothing here locks, so threads that share a changing tree need a lock
 * of their own.
 */
#include "platform/base/settings/hive.h"

#include <algorithm>

namespace kv::base::hive {
namespace {

constexpr std::string_view kHeader = "KVREG 1";
constexpr std::string_view kComment = "; written by Kelvane; edit with care";
constexpr char kHexDigits[] = "0123456789abcdef";

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Takes an unsigned byte because a plain char may be negative for bytes from 0x80 up, which would
// then count as control characters and break UTF-8 text.
bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = LowerAscii(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Key lines have no escapes, so a name may not hold the separator '\', the closing ']' or a line
// end.
bool ValidKeyName(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    if (c == '\\' || c == ']' || IsControl(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// Control characters are escaped so that a value always stays on one line: byte 0x1f becomes \x1f.
// Bytes from 0x80 up pass unchanged, which leaves UTF-8 readable. A new escape here needs its
// counterpart in ReadQuoted, which refuses those it does not know.
void AppendQuoted(std::string& out, std::string_view text) {
  out += '"';
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default:
        if (IsControl(byte)) {
          out += "\\x";
          out += kHexDigits[byte >> 4];
          out += kHexDigits[byte & 15];
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

// Writes the highest digit first and pads with zeros: 42 with 8 digits starts at shift 28 and
// gives 0000002a. Bits above the requested digits are dropped.
void AppendHex(std::string& out, std::uint64_t number, int digits) {
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHexDigits[(number >> shift) & 15];
}

// Reads a quoted text at text[pos] (which must be '"'); advances pos past the closing quote.
// Returns an error text, empty on success.
std::string ReadQuoted(std::string_view text, std::size_t& pos, std::string& out) {
  if (pos >= text.size() || text[pos] != '"') return "expected '\"'";
  ++pos;
  while (pos < text.size()) {
    const char c = text[pos++];
    if (c == '"') return {};
    if (IsControl(static_cast<unsigned char>(c)) && c != '\t') return "control character in quoted text";
    if (c != '\\') {
      out += c;
      continue;
    }
    // A backslash as the last character leaves the loop and is reported as unterminated text.
    if (pos >= text.size()) break;
    const char e = text[pos++];
    switch (e) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'x': {
        if (pos + 2 > text.size()) return "incomplete \\x escape";
        const int high = HexValue(text[pos]);
        const int low = HexValue(text[pos + 1]);
        if (high < 0 || low < 0) return "bad \\x escape";
        out += static_cast<char>(high * 16 + low);
        pos += 2;
        break;
      }
      default: return std::string("unknown escape \\") + e;
    }
  }
  return "unterminated quoted text";
}

// The exact length keeps the number from overflowing: 16 digits fill the 64 bits. "0000002a" ends
// as 2 * 16 + 10 = 42.
std::string ReadFixedHex(std::string_view digits, int count, std::uint64_t& number) {
  if (digits.size() != static_cast<std::size_t>(count)) return "expected " + std::to_string(count) + " hex digits";
  number = 0;
  for (char c : digits) {
    const int v = HexValue(c);
    if (v < 0) return "bad hex digit";
    number = number * 16 + static_cast<std::uint64_t>(v);
  }
  return {};
}

// An item may have one or two digits, so "1,0a" gives the bytes 1 and 10. An empty list is a valid
// empty value, but an empty item, as after a trailing comma, is an error.
std::string ReadBytes(std::string_view list, std::vector<std::uint8_t>& bytes) {
  if (list.empty()) return {};
  std::size_t pos = 0;
  while (true) {
    const std::size_t comma = list.find(',', pos);
    const std::string_view item = list.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos);
    if (item.empty() || item.size() > 2) return "bad byte in hex list";
    int value = 0;
    for (char c : item) {
      const int v = HexValue(c);
      if (v < 0) return "bad byte in hex list";
      value = value * 16 + v;
    }
    bytes.push_back(static_cast<std::uint8_t>(value));
    if (comma == std::string_view::npos) return {};
    pos = comma + 1;
  }
}

// Parses one value line into value; returns an error text, empty on success.
std::string ParseValueLine(std::string_view line, Value& value) {
  // The line must not be empty, since its first character is read unchecked; Parse skips empty
  // lines before calling. On an error the value may be partly filled, and Parse then drops it.
  std::size_t pos = 0;
  if (line[0] == '@') {
    pos = 1;
  } else {
    std::string error = ReadQuoted(line, pos, value.name);
    if (!error.empty()) return "value name: " + error;
  }
  if (pos >= line.size() || line[pos] != '=') return "expected '=' after the value name";
  ++pos;
  const std::string_view data = line.substr(pos);
  if (data.substr(0, 6) == "dword:") {
    value.type = ValueType::Dword;
    return ReadFixedHex(data.substr(6), 8, value.number);
  }
  if (data.substr(0, 6) == "qword:") {
    value.type = ValueType::Qword;
    return ReadFixedHex(data.substr(6), 16, value.number);
  }
  if (data.substr(0, 4) == "hex:") {
    value.type = ValueType::Binary;
    return ReadBytes(data.substr(4), value.bytes);
  }
  if (!data.empty() && data[0] == '"') {
    value.type = ValueType::String;
    std::size_t textPos = 0;
    std::string error = ReadQuoted(data, textPos, value.text);
    if (!error.empty()) return error;
    // A quoted text must end the line, so a comment after a value makes the whole line damaged.
    if (textPos != data.size()) return "text after the closing quote";
    return {};
  }
  return "unknown value type";
}

// Dropping a trailing '\r' lets files with CRLF line ends be read. Spaces inside quoted text are
// not touched, because the quotes enclose them.
std::string_view Trim(std::string_view line) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.remove_suffix(1);
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  return line;
}

// The path holds the names from the top-level key down to this one; the push and the pop must stay
// paired, or later siblings would be written under the wrong parent.
void SerializeKey(const Key& key, std::vector<std::string>& path, std::string& out) {
  path.push_back(key.name);
  // A key with sub-keys but no values gets no line of its own, because reading a descendant's line
  // creates it again. With only B below A, and B empty, the output is just [A\B]. An empty key
  // without sub-keys needs its line, or it would be lost.
  if (!key.values.empty() || key.subKeys.empty()) {
    out += FormatKeyLine(path);
    out += '\n';
    for (const Value& value : key.values) {
      out += FormatValueLine(value);
      out += '\n';
    }
  }
  for (const Key& child : key.subKeys) SerializeKey(child, path, out);
  path.pop_back();
}

}  // namespace

// Compares only the field that belongs to the type; names are left out, as SetValue has already
// matched them.
bool Value::SameContent(const Value& other) const {
  if (type != other.type) return false;
  switch (type) {
    case ValueType::Dword:
    case ValueType::Qword: return number == other.number;
    case ValueType::String: return text == other.text;
    case ValueType::Binary: return bytes == other.bytes;
  }
  return false;
}

// Letters outside ASCII must match byte for byte, so accented names that differ in case are
// different names.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

const Value* Key::FindValue(std::string_view valueName) const {
  for (const Value& value : values) {
    if (EqualsIgnoreCase(value.name, valueName)) return &value;
  }
  return nullptr;
}

Value* Key::FindValue(std::string_view valueName) {
  return const_cast<Value*>(static_cast<const Key*>(this)->FindValue(valueName));
}

const Key* Key::FindSubKey(std::string_view keyName) const {
  for (const Key& key : subKeys) {
    if (EqualsIgnoreCase(key.name, keyName)) return &key;
  }
  return nullptr;
}

Key* Key::FindSubKey(std::string_view keyName) {
  return const_cast<Key*>(static_cast<const Key*>(this)->FindSubKey(keyName));
}

// Adding a key may move its siblings in the vector, so pointers and references to them, or to
// anything below them, must not be kept across this call. The name is stored unchecked;
// SplitKeyPath and Parse are where names are validated.
Key& Key::SubKey(std::string_view keyName) {
  if (Key* existing = FindSubKey(keyName)) return *existing;
  Key& added = subKeys.emplace_back();
  added.name = std::string(keyName);
  return added;
}

bool Key::SetValue(Value value) {
  if (Value* existing = FindValue(value.name)) {
    if (existing->SameContent(value)) return false;
    // The old spelling is moved into the new value first, because the assignment that follows
    // replaces the whole entry, name included.
    value.name = std::move(existing->name);
    *existing = std::move(value);
    return true;
  }
  values.push_back(std::move(value));
  return true;
}

bool Key::RemoveValue(std::string_view valueName) {
  auto it = std::find_if(values.begin(), values.end(),
                         [&](const Value& value) { return EqualsIgnoreCase(value.name, valueName); });
  if (it == values.end()) return false;
  values.erase(it);
  return true;
}

bool Key::RemoveSubKey(std::string_view keyName) {
  auto it = std::find_if(subKeys.begin(), subKeys.end(),
                         [&](const Key& key) { return EqualsIgnoreCase(key.name, keyName); });
  if (it == subKeys.end()) return false;
  subKeys.erase(it);
  return true;
}

std::optional<std::vector<std::string>> SplitKeyPath(std::string_view path) {
  std::vector<std::string> names;
  std::size_t pos = 0;
  // The bound includes path.size(), so an empty path or a trailing backslash gives one more empty
  // name, which is skipped. An empty path thus yields an empty list, which FindPath and EnsurePath
  // resolve to the root itself.
  while (pos <= path.size()) {
    std::size_t end = path.find('\\', pos);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view name = path.substr(pos, end - pos);
    if (!name.empty()) {
      if (!ValidKeyName(name) || names.size() >= kMaxKeyDepth) return std::nullopt;
      names.emplace_back(name);
    }
    pos = end + 1;
  }
  return names;
}

const Key* FindPath(const Key& root, const std::vector<std::string>& path) {
  const Key* key = &root;
  for (const std::string& name : path) {
    key = key->FindSubKey(name);
    if (!key) return nullptr;
  }
  return key;
}

Key* FindPath(Key& root, const std::vector<std::string>& path) {
  return const_cast<Key*>(FindPath(static_cast<const Key&>(root), path));
}

// Holding a pointer while keys are added works here because each step adds only below the key
// pointed to, which does not move that key itself.
Key& EnsurePath(Key& root, const std::vector<std::string>& path) {
  Key* key = &root;
  for (const std::string& name : path) key = &key->SubKey(name);
  return *key;
}

std::string FormatValueLine(const Value& value) {
  std::string out;
  // The empty name is written as '@', the form that ParseValueLine reads back as an empty name.
  if (value.name.empty()) {
    out += '@';
  } else {
    AppendQuoted(out, value.name);
  }
  out += '=';
  switch (value.type) {
    case ValueType::Dword:
      out += "dword:";
      AppendHex(out, value.number & 0xffffffffu, 8);
      break;
    case ValueType::Qword:
      out += "qword:";
      AppendHex(out, value.number, 16);
      break;
    case ValueType::String: AppendQuoted(out, value.text); break;
    case ValueType::Binary:
      out += "hex:";
      for (std::size_t i = 0; i < value.bytes.size(); ++i) {
        if (i > 0) out += ',';
        AppendHex(out, value.bytes[i], 2);
      }
      break;
  }
  return out;
}

std::string FormatKeyLine(const std::vector<std::string>& path) {
  std::string out = "[";
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (i > 0) out += '\\';
    out += path[i];
  }
  out += ']';
  return out;
}

ParseResult Parse(std::string_view text, const std::string& fileName) {
  ParseResult result;
  // Each damaged line is counted, but only the first kMaxReportedLines get a text of their own, so
  // a badly broken file cannot flood the warnings.
  auto damaged = [&](std::size_t lineNumber, const std::string& why) {
    ++result.damagedLines;
    if (result.warnings.size() < kMaxReportedLines) {
      result.warnings.push_back(fileName + ":" + std::to_string(lineNumber) + ": " + why + "; line skipped");
    }
  };

  // A byte-order mark in front of the header is tolerated (files saved by other editors).
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);

  Key* current = nullptr;  // the key of the last key line; null before the first or after a bad one
  bool inBadKey = false;   // the last key line was damaged: its values are skipped with it
  std::size_t lineNumber = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    ++lineNumber;
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view raw = text.substr(pos, end - pos);
    pos = end + 1;

    if (raw.size() > kMaxLineBytes) {
      // An overlong first line cannot be the header, so reading stops as for a wrong header: an
      // empty tree, hasHeader false and no warning.
      if (lineNumber == 1) break;  // no header
      damaged(lineNumber, "line longer than " + std::to_string(kMaxLineBytes) + " bytes");
      continue;
    }
    const std::string_view line = Trim(raw);
    if (lineNumber == 1) {
      if (line != kHeader) break;
      result.hasHeader = true;
      continue;
    }
    // Comments are not stored in the tree, so those added by hand are gone once the tree is
    // serialized again.
    if (line.empty() || line[0] == ';') continue;

    if (line[0] == '[') {
      // The key line counts as bad until all its names have passed. Otherwise, values after a
      // damaged key line would land in the key before it.
      current = nullptr;
      inBadKey = true;
      if (line.size() < 2 || line.back() != ']') {
        damaged(lineNumber, "key line without closing ']'");
        continue;
      }
      const std::string_view inner = line.substr(1, line.size() - 2);
      std::vector<std::string> names;
      bool good = true;
      std::size_t start = 0;
      while (good) {
        std::size_t sep = inner.find('\\', start);
        if (sep == std::string_view::npos) sep = inner.size();
        const std::string_view name = inner.substr(start, sep - start);
        // Empty names are an error here, unlike in SplitKeyPath: [A\\B] and [] are both reported
        // as damaged.
        if (!ValidKeyName(name)) {
          damaged(lineNumber, "bad key name");
          good = false;
        } else if (names.size() >= kMaxKeyDepth) {
          damaged(lineNumber, "key deeper than " + std::to_string(kMaxKeyDepth) + " levels");
          good = false;
        } else {
          names.emplace_back(name);
        }
        if (sep == inner.size()) break;
        start = sep + 1;
      }
      if (good) {
        // A key line may repeat an earlier path and then continues the same key. The pointer is
        // looked up anew for each key line, since adding keys can move those found before.
        current = &EnsurePath(result.root, names);
        inBadKey = false;
      }
      continue;
    }

    if (line[0] == '"' || line[0] == '@') {
      if (!current) {
        // Values under a damaged key line are skipped silently and not counted, as that line was
        // already reported. Values before the first key line are reported one by one.
        if (!inBadKey) damaged(lineNumber, "value before the first key line");
        continue;
      }
      Value value;
      const std::string error = ParseValueLine(line, value);
      if (!error.empty()) {
        damaged(lineNumber, error);
        continue;
      }
      // When a name occurs twice in a key, the later content wins, but the position and spelling
      // of the first stay.
      current->SetValue(std::move(value));
      continue;
    }
    damaged(lineNumber, "not a key, value or comment line");
  }
  if (!result.hasHeader) result.root = Key{};
  // With 25 damaged lines there are 20 texts at this point, so the last warning says 5 more.
  if (result.damagedLines > result.warnings.size()) {
    result.warnings.push_back(fileName + ": " + std::to_string(result.damagedLines - result.warnings.size()) +
                              " more damaged lines skipped");
  }
  return result;
}

std::string Serialize(const Key& root) {
  std::string out;
  out += kHeader;
  out += '\n';
  out += kComment;
  out += '\n';
  std::vector<std::string> path;
  // Starts at the sub-keys because the root has no name to write; values set directly on the root
  // are therefore not part of the text.
  for (const Key& key : root.subKeys) SerializeKey(key, path, out);
  return out;
}

}  // namespace kv::base::hive
