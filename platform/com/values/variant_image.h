#pragma once
// The 24-byte raw image of a variant that files store (the 64-bit layout of the platform):
// tag (uint16) at byte 0, three reserved uint16, the value from byte 8, little-endian; a
// decimal overlays bytes 0..15 (scale at 2, sign at 3, high 32 bits at 4, low 64 bits at 8).

#include <array>
#include <cstdint>
#include <span>

#include "platform/com/values/variant.h"

namespace kv::com {

/// Only plain values are written; strings, objects, arrays and references give the image of
/// VT_EMPTY, since an image cannot carry them.
std::array<std::uint8_t, 24> EncodeVariantImage(const Variant& value);

/// Accepts the plain tags (0..7, 10, 11, 14, 16..23); any other tag, or a decimal with a scale
/// above 28, reads as VT_EMPTY, so a file can never plant a pointer.
Variant DecodeVariantImage(std::span<const std::uint8_t, 24> image);

}  // namespace kv::com
