#pragma once
// The in-memory tree of one settings file ("hive") and its "KVREG 1" text form.
//
// A hive is a tree of keys; each key holds typed values and sub-keys, both kept in the order
// they were first written. Names are compared ignoring ASCII case and keep the spelling of their
// first writer. The text form is line based:
//   KVREG 1
//   [Full\Key\Path]
//   "name"=dword:0000002a | qword:<16 hex> | "text" | hex:01,02    ("@" names the default value)
// Used by the settings store; the parser never throws and reports each damaged line.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::base::hive {

/// Largest hive file read or written: 4 MiB.
inline constexpr std::size_t kMaxFileBytes = 4u << 20;
/// Largest line of a hive file: 64 KiB (without the line end).
inline constexpr std::size_t kMaxLineBytes = 64u << 10;
/// Deepest key path (number of names from the root).
inline constexpr std::size_t kMaxKeyDepth = 32;
/// Most damaged lines reported one by one per file; the rest are summed up in one line.
inline constexpr std::size_t kMaxReportedLines = 20;

enum class ValueType { Dword, Qword, String, Binary };

/// One named value; the empty name is the key's default value ("@").
struct Value {
  std::string name;
  ValueType type = ValueType::String;
  std::uint64_t number = 0;         // Dword (low 32 bits) and Qword
  std::string text;                 // String (UTF-8, may hold any byte)
  std::vector<std::uint8_t> bytes;  // Binary

  bool SameContent(const Value& other) const;
};

struct Key {
  std::string name;
  std::vector<Value> values;  // first-written order
  std::vector<Key> subKeys;   // first-written order

  const Value* FindValue(std::string_view valueName) const;
  Value* FindValue(std::string_view valueName);
  const Key* FindSubKey(std::string_view keyName) const;
  Key* FindSubKey(std::string_view keyName);
  /// The sub-key of that name, created at the end when missing (keeps an existing spelling).
  Key& SubKey(std::string_view keyName);
  /// Sets a value, keeping the position and spelling of an existing one. False: no change.
  bool SetValue(Value value);
  bool RemoveValue(std::string_view valueName);
  bool RemoveSubKey(std::string_view keyName);
};

/// ASCII-only case-insensitive equality, the comparison of key and value names.
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

/// Splits "A\B\C" into its names; empty names (doubled or outer backslashes) are skipped.
/// nullopt when a name holds ']' or a control character, or the path is deeper than the limit.
std::optional<std::vector<std::string>> SplitKeyPath(std::string_view path);

/// The key at the path below root, or null.
const Key* FindPath(const Key& root, const std::vector<std::string>& path);
Key* FindPath(Key& root, const std::vector<std::string>& path);
/// The key at the path below root, creating missing keys.
Key& EnsurePath(Key& root, const std::vector<std::string>& path);

/// Text of a value line ("name"=...), as written to the file.
std::string FormatValueLine(const Value& value);
/// Text of a key line ([A\B]) for the path.
std::string FormatKeyLine(const std::vector<std::string>& path);

struct ParseResult {
  Key root;                           // nameless root; its sub-keys are the top-level keys
  bool hasHeader = false;             // first line is "KVREG 1"
  std::size_t damagedLines = 0;       // lines skipped as unreadable
  std::vector<std::string> warnings;  // one text per reported damaged line ("<file>:<line>: ...")
};

/// Reads the text of a hive. fileName only names the file in warnings. A text without the
/// header gives an empty tree. Never throws.
ParseResult Parse(std::string_view text, const std::string& fileName);

/// The text of a hive: header, a comment, then every key in first-written order (a key line for
/// each key that holds values or has no sub-keys, followed by its values).
std::string Serialize(const Key& root);

}  // namespace kv::base::hive
