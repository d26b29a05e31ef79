#pragma once
// The group layer of DXF text files, shared by the reader and the writer: the names both use,
// the kind of value a group code carries, one group read from outside input with every field
// bounded, and the two-line form the writer puts out.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ModelSpace::dxf {

/// The names of sections, entities and header variables the exchange knows, in
/// case-insensitive ascending order.
enum class Name : int {
  kAngBase, kAngDir, kAUnits, kExtMax, kExtMin, kArc, kBlock, kBlocks, kCircle, kContinuous,
  kEndBlk, kEndSec, kEntities, kEof, kHeader, kInsert, kLine, kPoint, kPolyline, kSection,
  kSeqEnd, kVertex,
  kNone = -1,
};
/// The text of a name.
std::string_view NameText(Name name);
/// The name of a text (case-insensitive binary search); kNone when the table lacks it.
Name LookupName(std::string_view text);
/// Case-insensitive comparison of ASCII texts.
bool EqualNoCase(std::string_view a, std::string_view b);

/// The kind of value of a group code: the code's last two digits decide (the code taken as an
/// unsigned 32-bit number): 0-9 text, 10-59 real, 60-99 integer; except the handles and
/// references to them (320-369, 390-399, 480-481, 1005), which are hexadecimal texts.
enum class ValueKind { kText, kReal, kInteger };
ValueKind KindOf(std::int32_t code);

/// Longest text value kept (longer ones are cut).
inline constexpr std::size_t kMaxText = 255;
/// Longest line accepted at all; a longer one makes the file corrupt.
inline constexpr std::size_t kMaxLine = 4096;
/// A file that cannot be read as DXF: the reason and the line reached.
struct FormatError : std::runtime_error {
  FormatError(const std::string& why, std::int64_t line) : std::runtime_error(why), line(line) {}
  std::int64_t line;
};

/// One group. Its value is kept as text and read as a number only where the reader uses it,
/// so a group it skips may hold anything.
struct Group {
  std::int32_t code = 0;
  std::string text;      ///< the value as written (texts cut at kMaxText; numbers without blanks)
  std::int64_t line = 0;  ///< the line of the value
  /// The group's value is the text of name (case-insensitive).
  bool Is(Name name) const { return EqualNoCase(text, NameText(name)); }
  /// The value as a finite real; FormatError when it is none.
  double Real() const;
  /// The value as a 32-bit integer; FormatError when it is none.
  std::int32_t Integer() const;
};

/// Reads groups from the text of a whole file (LF or CR LF line ends; blanks around codes and
/// numbers allowed). Positions are offsets into the text, so a block can be read again.
class Reader {
public:
  explicit Reader(std::string_view text) : text_(text) {}

  /// The next group; FormatError at the end of the text, for a code that is no integer or a
  /// line too long.
  const Group& Next();
  const Group& Current() const { return group_; }
  /// Reads until a group of code 0 (possibly the current one is skipped).
  const Group& NextEntity();
  bool AtEnd() const { return pos_ >= text_.size(); }

  struct Mark {
    std::size_t pos = 0;
    std::int64_t line = 0;
  };
  Mark Tell() const { return {pos_, line_}; }
  void Seek(Mark m) {
    pos_ = m.pos;
    line_ = m.line;
  }
  std::int64_t Line() const { return line_; }

private:
  std::string_view ReadLine();

  std::string_view text_;
  std::size_t pos_ = 0;
  std::int64_t line_ = 0;
  Group group_;
};

/// Appends one group in the writer's form: the code right-aligned in five characters, then
/// the value ("%lf" for reals), each line ended by CR LF.
void WriteText(std::string& out, int code, std::string_view text);
void WriteName(std::string& out, int code, Name name);
void WriteReal(std::string& out, int code, double value);
void WriteInteger(std::string& out, int code, std::int32_t value);

}  // namespace ModelSpace::dxf
