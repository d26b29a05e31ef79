// Fuzz target of the automation wire decoder: every input is read as one whole message the way
// the receiving side reads it (header, then the body for its kind, the arguments of a Call
// through the interface table), and its body also as a bare variant. Nothing may read past
// the input, crash or allocate beyond what the bytes allow.

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/com/remote/wire.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kv::com;
  const std::span<const std::uint8_t> bytes(data, size);
  wire::ValidateMessage(bytes);
  wire::Reader r(bytes);
  Variant v;
  wire::DecodeVariant(r, &v, nullptr);
  wire::Reader a(bytes);
  SafeArrayPtr array;
  wire::DecodeArray(a, &array, nullptr);
  return 0;
}
