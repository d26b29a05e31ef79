#pragma once
// Formatting of table texts with arguments whose types are checked at run time. A conversion
// whose argument has the wrong kind, or has no argument, prints "?" and writes one trace line;
// the formatter never reads past its arguments. Integer arguments of either signedness serve
// every integer conversion (%d %i %u %o %x %X, and %c). Only texts of the resource table, or
// literals of the program (FormatLiteral), are used as formats: outside texts (names, paths,
// command lines) go in as arguments.

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace kv::base {

/// One argument with its kind kept.
class FormatArg {
public:
  enum class Kind { Signed, Unsigned, Floating, String, Character };

  FormatArg(char c) : kind_(Kind::Character), character_(c) {}
  FormatArg(bool b) : kind_(Kind::Signed), signed_(b ? 1 : 0), bytes_(sizeof(int)) {}
  template <std::signed_integral T>
    requires(!std::same_as<T, char>)
  FormatArg(T v) : kind_(Kind::Signed), signed_(v), bytes_(sizeof(T) < sizeof(int) ? sizeof(int) : sizeof(T)) {}
  template <std::unsigned_integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>)
  FormatArg(T v) : kind_(Kind::Unsigned), unsigned_(v), bytes_(sizeof(T) < sizeof(int) ? sizeof(int) : sizeof(T)) {}
  template <std::floating_point T>
  FormatArg(T v) : kind_(Kind::Floating), floating_(static_cast<double>(v)) {}
  FormatArg(const char* text) : kind_(Kind::String), text_(text ? text : "(null)") {}
  FormatArg(std::string_view text) : kind_(Kind::String), text_(text) {}
  FormatArg(const std::string& text) : kind_(Kind::String), text_(text) {}
  FormatArg(std::string&& text) : kind_(Kind::String), text_(std::move(text)) {}

  Kind GetKind() const { return kind_; }
  bool IsInteger() const { return kind_ == Kind::Signed || kind_ == Kind::Unsigned; }
  std::int64_t Signed() const { return signed_; }
  std::uint64_t Unsigned() const { return unsigned_; }
  /// Size in bytes of the integer's type after promotion (4 for char-sized and short types).
  unsigned Bytes() const { return bytes_; }
  double Floating() const { return floating_; }
  const std::string& Text() const { return text_; }
  char Character() const { return character_; }
  /// A short name of the kind for diagnostics ("integer", "string" …).
  const char* KindName() const;

private:
  Kind kind_;
  std::int64_t signed_ = 0;
  std::uint64_t unsigned_ = 0;
  unsigned bytes_ = 0;
  double floating_ = 0.0;
  std::string text_;
  char character_ = 0;
};

using FormatArgs = std::vector<FormatArg>;

/// A format text that is a constant of the program; the consteval constructor refuses
/// anything that is not known at compile time.
class FormatLiteral {
public:
  consteval FormatLiteral(const char* text) : text_(text) {}
  const char* Text() const { return text_; }

private:
  const char* text_;
};

/// The table text of id formatted with args (missing id: empty text and one trace line).
std::string FormatResStringArgs(unsigned id, const FormatArgs& args);

template <typename... T>
std::string FormatResString(unsigned id, const T&... args) {
  return FormatResStringArgs(id, FormatArgs{FormatArg(args)...});
}

/// A program literal formatted with args, with the same checks.
std::string FormatLiteralArgs(FormatLiteral format, const FormatArgs& args);

template <typename... T>
std::string FormatLiteralText(FormatLiteral format, const T&... args) {
  return FormatLiteralArgs(format, FormatArgs{FormatArg(args)...});
}

/// True when args fit a recorded signature (FormatSignature) exactly in count and kind.
bool ArgsMatchSignature(std::string_view signature, const FormatArgs& args);

}  // namespace kv::base
