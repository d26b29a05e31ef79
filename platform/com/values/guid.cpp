#include "platform/com/values/guid.h"

namespace kv::com {

std::string Guid::ToString() const {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out = "{";
  auto put = [&](std::uint64_t value, int digits) {
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += hex[(value >> shift) & 0xF];
  };
  put(data1, 8);
  out += '-';
  put(data2, 4);
  out += '-';
  put(data3, 4);
  out += '-';
  put(data4[0], 2);
  put(data4[1], 2);
  out += '-';
  for (std::size_t i = 2; i < 8; ++i) put(data4[i], 2);
  out += '}';
  return out;
}

}  // namespace kv::com
