#pragma once
// The one UTF-8 and Windows-1252 codec of the program: decoding one sequence, encoding one
// code point, validation. Standard library only, so host tools (the resource compiler) can
// compile it too.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kv::base {

/// Length (1-4) of the well-formed UTF-8 sequence at text[i], with its code point in code;
/// 0 when the bytes there are not well-formed (overlong forms, surrogates and values above
/// U+10FFFF count as not well-formed).
std::size_t DecodeUtf8Sequence(std::string_view text, std::size_t i, char32_t& code);

/// Appends the UTF-8 form of a code point (at most U+10FFFF).
void AppendUtf8(std::string& out, char32_t code);

/// Offset of the first byte that does not belong to a well-formed UTF-8 sequence, or npos.
std::size_t FindInvalidUtf8(std::string_view text);

/// True when the bytes are well-formed UTF-8.
inline bool IsValidUtf8(std::string_view text) { return FindInvalidUtf8(text) == std::string_view::npos; }

/// The code point of one Windows-1252 byte (the five unassigned bytes keep their C1 code points).
char32_t Windows1252CodePoint(std::uint8_t byte);

}  // namespace kv::base
