#pragma once
// Parsing of the two format forms of table texts: positional inserts %1 … %9 and printf-style
// conversions (%d %i %u %o %x %X %c %s %f %F %e %E %g %G %a %A %%, with flags, width,
// precision, * for either, and ignored length modifiers). Shared by the resource compiler,
// which records each text's signature, and the run-time formatter. Standard library only.

#include <string>
#include <string_view>
#include <vector>

namespace kv::base {

/// The argument kind a conversion consumes; the letters are those of a recorded signature.
enum class ArgKind : char { Integer = 'i', Floating = 'f', String = 's', Character = 'c' };

/// One piece of a parsed format text.
struct FormatPiece {
  enum class Type { Literal, Percent, Printf, Positional };
  Type type = Type::Literal;
  std::string_view literal;    ///< Literal: the text itself (a view into the parsed text)
  std::string flags;           ///< Printf: any of "-+ #0"
  int width = -1;              ///< Printf: -1 none
  bool widthFromArgument = false;
  int precision = -1;          ///< Printf: -1 none
  bool precisionFromArgument = false;
  char conversion = 0;         ///< Printf: the conversion letter
  int position = 0;            ///< Positional: 1 … 9
};

struct ParsedFormat {
  std::vector<FormatPiece> pieces;
  std::string error;  ///< empty when the whole text parsed; else what is wrong and where
};

/// Widths and precisions above this are refused by the parser (no huge allocations).
inline constexpr int kMaxFormatField = 1024;

/// Splits a text into literal runs and conversions. A '%' followed by a digit 1-9 starts a
/// printf conversion when a complete one follows ("%10d", "%5.2f"), otherwise it is the
/// positional insert of that one digit ("%1 of %2") unless another digit follows. A '%' that
/// no conversion letter follows is a literal percent sign ("THD, %"). A letter that is not a
/// conversion ("%y", "%n") or an oversized field sets error; the pieces then hold the '%' as
/// literal text.
ParsedFormat ParseFormat(std::string_view text);

/// The kind of argument a printf conversion letter takes.
ArgKind KindOfConversion(char conversion);

/// The recorded signature of a text: one letter per argument the printf conversions consume,
/// in order ('i' also for each *), then "%N" when positional inserts up to %N occur.
/// Empty for a text without conversions.
std::string FormatSignature(const ParsedFormat& parsed);

}  // namespace kv::base
