#include "platform/com/values/variant_image.h"

#include <gtest/gtest.h>

#include "platform/com/values/safe_array.h"

namespace kv::com {
namespace {

bool SameValue(const Variant& a, const Variant& b) {
  return a.Type() == b.Type() && EncodeVariantImage(a) == EncodeVariantImage(b);
}

TEST(VariantImage, PlainValuesRoundTrip) {
  const Variant values[] = {
      Variant(),
      Variant::Null(),
      Variant::FromI1(-5),
      Variant::FromUI1(250),
      Variant::FromI2(-30000),
      Variant::FromUI2(65535),
      Variant::FromI4(-123456789),
      Variant::FromUI4(4000000000u),
      Variant::FromI8(INT64_MIN),
      Variant::FromUI8(UINT64_MAX),
      Variant::FromInt(7),
      Variant::FromUInt(8),
      Variant::FromR4(-1.25f),
      Variant::FromR8(6.02214076e23),
      Variant::FromBool(true),
      Variant::FromCurrency(Currency{-12345678}),
      Variant::FromDate(45306.75),
      Variant::FromError(E_FAIL),
      Variant::FromDecimal(Decimal{28, true, 0x12345678u, 0x9ABCDEF012345678ull}),
  };
  for (const Variant& v : values) {
    const auto image = EncodeVariantImage(v);
    const Variant back = DecodeVariantImage(image);
    EXPECT_TRUE(SameValue(v, back)) << "tag " << v.Type();
    EXPECT_EQ(image[0] | (image[1] << 8), v.Type());
  }
}

TEST(VariantImage, LayoutOfTheValue) {
  auto image = EncodeVariantImage(Variant::FromI4(0x01020304));
  const std::array<std::uint8_t, 24> expected{3, 0, 0, 0, 0, 0, 0, 0, 4, 3, 2, 1};
  EXPECT_EQ(image, expected);

  image = EncodeVariantImage(Variant::FromDecimal(Decimal{2, true, 0xAABBCCDDu, 0x1122334455667788ull}));
  const std::array<std::uint8_t, 24> decimal{14,   0,    2,    0x80, 0xDD, 0xCC, 0xBB, 0xAA,
                                             0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11};
  EXPECT_EQ(image, decimal);

  image = EncodeVariantImage(Variant::FromBool(true));
  EXPECT_EQ(image[8], 0xFF);
  EXPECT_EQ(image[9], 0xFF);
  EXPECT_EQ(image[10], 0);
}

TEST(VariantImage, PointerCarryingTagsReadAsEmpty) {
  for (std::uint16_t tag : {VT_BSTR, VT_DISPATCH, VT_VARIANT, VT_UNKNOWN, std::uint16_t{36},
                            std::uint16_t{VT_ARRAY | VT_I4}, std::uint16_t{VT_BYREF | VT_I4},
                            std::uint16_t{0xFFFF}}) {
    std::array<std::uint8_t, 24> image{};
    image[0] = static_cast<std::uint8_t>(tag);
    image[1] = static_cast<std::uint8_t>(tag >> 8);
    for (std::size_t i = 8; i < 24; ++i) image[i] = 0xAB;  // a planted address
    EXPECT_TRUE(DecodeVariantImage(image).IsEmpty()) << tag;
  }
  std::array<std::uint8_t, 24> badScale{14, 0, 29};
  EXPECT_TRUE(DecodeVariantImage(badScale).IsEmpty());

  EXPECT_EQ(EncodeVariantImage(Variant::FromUtf8("text")), (std::array<std::uint8_t, 24>{}));
  EXPECT_EQ(EncodeVariantImage(Variant::FromArray(SafeArray::CreateVector(VT_I4, 0, 1))),
            (std::array<std::uint8_t, 24>{}));
}

}  // namespace
}  // namespace kv::com
