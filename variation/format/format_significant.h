// The one routine that formats every computed number the variation tool shows: a given number
// of significant digits, fixed notation when the number is of moderate size and fits, else a
// compact exponent form, never wider than the field.
#pragma once

namespace tvl {

/// Writes value into buffer (at least |width| + 1 bytes) as a zero-terminated text of at most
/// |width| characters and returns buffer. A positive width right-aligns the text with blanks
/// to exactly width characters; a negative one gives it without blanks. digits 0 means 6
/// significant digits and n > 0 n digits, trailing zeros removed; -n means exactly n digits,
/// zeros kept and a point after the integer digits. What fits in no form (also a value that
/// is not a number or infinite) is |width| characters '*'.
char* FormatSignificant(char* buffer, double value, int width, int digits);

}  // namespace tvl
