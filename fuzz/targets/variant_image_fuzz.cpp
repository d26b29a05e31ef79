// The 24-byte variant image that model files store: any image decodes to a plain value (never
// a pointer), whose image decodes to the same value; conversions of it to text and number
// succeed or give an error code.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "fuzz/fuzz_support.h"
#include "platform/com/values/variant.h"
#include "platform/com/values/variant_image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kv::com;
  std::uint8_t image[24] = {};
  if (size > 0) std::memcpy(image, data, size < sizeof image ? size : sizeof image);
  const Variant value = DecodeVariantImage(std::span<const std::uint8_t, 24>(image));
  const VarType type = value.Type();
  if (type == VT_BSTR || type == VT_DISPATCH || type == VT_UNKNOWN || (type & (VT_ARRAY | VT_BYREF)))
    kv::fuzz::Broken("a variant image decoded to something that is not a plain value");
  const auto again = EncodeVariantImage(value);
  const Variant back = DecodeVariantImage(std::span<const std::uint8_t, 24>(again));
  if (back.Type() != type) kv::fuzz::Broken("a variant image does not keep its type");
  if (EncodeVariantImage(back) != again) kv::fuzz::Broken("a variant image does not keep its value");
  for (VarType to : {VT_BSTR, VT_R8, VT_I4, VT_BOOL, VT_DECIMAL, VT_CY, VT_DATE, VT_UI8}) {
    Variant out;
    (void)ChangeType(value, to, &out);
  }
  return 0;
}
