#include "platform/com/values/variant_image.h"

#include <bit>
#include <cstring>

namespace kv::com {
namespace {

template <class T>
void Put(std::array<std::uint8_t, 24>& image, std::size_t at, T value) {
  using U = std::conditional_t<sizeof(T) == 1, std::uint8_t,
            std::conditional_t<sizeof(T) == 2, std::uint16_t,
            std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>>;
  const U bits = std::bit_cast<U>(value);
  for (std::size_t i = 0; i < sizeof(T); ++i) image[at + i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

template <class T>
T Get(std::span<const std::uint8_t, 24> image, std::size_t at) {
  using U = std::conditional_t<sizeof(T) == 1, std::uint8_t,
            std::conditional_t<sizeof(T) == 2, std::uint16_t,
            std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>>;
  U bits = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) bits = static_cast<U>(bits | (U{image[at + i]} << (8 * i)));
  return std::bit_cast<T>(bits);
}

}  // namespace

std::array<std::uint8_t, 24> EncodeVariantImage(const Variant& value) {
  std::array<std::uint8_t, 24> image{};
  const Variant v = value.Dereferenced();
  const VarType t = v.Type();
  switch (t) {
    case VT_EMPTY: case VT_NULL: break;
    case VT_I1: Put(image, 8, v.I1()); break;
    case VT_UI1: Put(image, 8, v.UI1()); break;
    case VT_I2: Put(image, 8, v.I2()); break;
    case VT_UI2: Put(image, 8, v.UI2()); break;
    case VT_BOOL: Put(image, 8, v.Bool()); break;
    case VT_I4: Put(image, 8, v.I4()); break;
    case VT_INT: Put(image, 8, v.Int()); break;
    case VT_ERROR: Put(image, 8, v.Error()); break;
    case VT_UI4: Put(image, 8, v.UI4()); break;
    case VT_UINT: Put(image, 8, v.UInt()); break;
    case VT_I8: Put(image, 8, v.I8()); break;
    case VT_UI8: Put(image, 8, v.UI8()); break;
    case VT_CY: Put(image, 8, v.Cy().value); break;
    case VT_R4: Put(image, 8, v.R4()); break;
    case VT_R8: Put(image, 8, v.R8()); break;
    case VT_DATE: Put(image, 8, v.Date()); break;
    case VT_DECIMAL: {
      const Decimal& d = v.Dec();
      image[2] = d.scale;
      image[3] = d.negative ? 0x80 : 0;
      Put(image, 4, d.hi);
      Put(image, 8, d.lo);
      break;
    }
    default:
      return image;  // VT_EMPTY: nothing that carries a pointer is written
  }
  Put(image, 0, t);
  return image;
}

Variant DecodeVariantImage(std::span<const std::uint8_t, 24> image) {
  const auto t = Get<std::uint16_t>(image, 0);
  switch (t) {
    case VT_EMPTY: return {};
    case VT_NULL: return Variant::Null();
    case VT_I1: return Variant::FromI1(Get<std::int8_t>(image, 8));
    case VT_UI1: return Variant::FromUI1(Get<std::uint8_t>(image, 8));
    case VT_I2: return Variant::FromI2(Get<std::int16_t>(image, 8));
    case VT_UI2: return Variant::FromUI2(Get<std::uint16_t>(image, 8));
    case VT_BOOL: return Variant::FromVariantBool(Get<std::int16_t>(image, 8));
    case VT_I4: return Variant::FromI4(Get<std::int32_t>(image, 8));
    case VT_INT: return Variant::FromInt(Get<std::int32_t>(image, 8));
    case VT_ERROR: return Variant::FromError(Get<std::int32_t>(image, 8));
    case VT_UI4: return Variant::FromUI4(Get<std::uint32_t>(image, 8));
    case VT_UINT: return Variant::FromUInt(Get<std::uint32_t>(image, 8));
    case VT_I8: return Variant::FromI8(Get<std::int64_t>(image, 8));
    case VT_UI8: return Variant::FromUI8(Get<std::uint64_t>(image, 8));
    case VT_CY: return Variant::FromCurrency(Currency{Get<std::int64_t>(image, 8)});
    case VT_R4: return Variant::FromR4(Get<float>(image, 8));
    case VT_R8: return Variant::FromR8(Get<double>(image, 8));
    case VT_DATE: return Variant::FromDate(Get<double>(image, 8));
    case VT_DECIMAL: {
      Decimal d;
      d.scale = image[2];
      if (d.scale > 28) return {};
      d.negative = (image[3] & 0x80) != 0;
      d.hi = Get<std::uint32_t>(image, 4);
      d.lo = Get<std::uint64_t>(image, 8);
      return Variant::FromDecimal(d);
    }
    default:
      return {};
  }
}

}  // namespace kv::com
