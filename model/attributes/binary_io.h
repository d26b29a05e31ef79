#pragma once
// Little-endian integers and UTF-16 texts in the model's binary blocks. Reads are bounded by
// the bytes left in the file; a short or impossible read raises the end-of-file exception.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/io/file.h"

namespace ModelSpace::bin {

void WriteI16(kv::base::File& file, std::int16_t value);
void WriteI32(kv::base::File& file, std::int32_t value);
/// int32 count of UTF-16 units, then the units.
void WriteText(kv::base::File& file, std::u16string_view text);

std::int16_t ReadI16(kv::base::File& file);
std::int32_t ReadI32(kv::base::File& file);
std::u16string ReadText(kv::base::File& file);
/// Reads an int32 when four bytes are left; false (nothing read) otherwise.
bool TryReadI32(kv::base::File& file, std::int32_t& value);

}  // namespace ModelSpace::bin
