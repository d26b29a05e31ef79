#pragma once
// UTF-8 validation (no overlong forms, no surrogates, nothing above U+10FFFF). Standard
// library only; the resource compiler uses it too.

#include <cstddef>
#include <string_view>

namespace kv::base {

/// Offset of the first byte that does not belong to a valid UTF-8 sequence, or npos.
size_t FindInvalidUtf8(std::string_view text);

inline bool IsValidUtf8(std::string_view text) { return FindInvalidUtf8(text) == std::string_view::npos; }

}  // namespace kv::base
