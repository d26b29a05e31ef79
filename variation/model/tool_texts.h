#pragma once
// The variation tool's own texts by number, the no-value codes of result cells and the number
// formatting and parsing of its tables and dialogs.

#include <cstdarg>
#include <string>

namespace tvl {

// Codes written into a result cell or value instead of a number.
inline constexpr double kNotComputed = -123456;          ///< not computed or not available
inline constexpr double kCannotCalculate = -654321;      ///< an automation error while evaluating
inline constexpr double kUnknownLabel = -987654;         ///< the label named by the value was not found
inline constexpr double kCannotMakeContour = -765432;    ///< the contour could not be made
inline constexpr double kEmptyContour = -876543;         ///< the contour of the value is empty
inline constexpr double kBlockNotAdded = 1.2345654321e121;  ///< a block could not be added to the contour
inline constexpr double kEdgeNotAdded = 2.3456543211e121;   ///< an edge could not be added to the contour
inline constexpr double kNoSecondValue = 1e40;
/// A time argument that gives no time.
inline constexpr double kNoTime = -1234567;

/// True for every no-value code above (kNotComputed included).
bool IsNoValueCode(double value);

/// The text of the tool's string id; empty for an unknown id.
std::string LoadResString(int id);
/// The template of the id formatted with the arguments (printf rules).
std::string FormatResString(int id, ...);
/// Printf into a string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatV(const char* format, std::va_list args);

/// The value with the given number of significant digits as every computed number is shown:
/// FormatSignificant in at most 14 characters, without leading blanks.
std::string FormatNumber(double value, int digits);
/// The text of a no-value code (strings 304-307, 568, 569); empty for -123456 and any number.
std::string FormatNoValueText(double value);
/// FormatNumber, or the no-value text for a code.
std::string FormatCellNumber(double value, int digits);

/// Result of ParseDouble.
enum class ParseResult { empty = 0, number = 1, notANumber = 255 };
/// Trims the text; empty gives 0 (empty); a number followed only by blanks or tabs is a
/// number; a decimal comma is accepted where the point form stops at it.
ParseResult ParseDouble(double& out, const std::string& text);

/// Upper-cases the first character (ASCII).
std::string Capitalised(std::string text);

}  // namespace tvl
