/*
 * Checks how SafeArray lays out, bounds, converts and limits its elements. Arrays are made with
 * Create from a list of bounds or with CreateVector for one dimension, and both give a null
 * pointer for a shape or type they refuse. Elements are then reached by index through PutElement
 * and GetElement, which check bounds and convert, or directly through the typed view from Data.
 */
#include "platform/com/values/safe_array.h"

#include <array>
#include <vector>

#include <gtest/gtest.h>

namespace kv::com {
namespace {

TEST(SafeArray, ThreeDimensionsWithBoundsFirstIndexFastest) {
  // Each bound is a lower index and a count: 1 to 2, -1 to 1 and 5 to 8, which gives 2 * 3 * 4 =
  // 24 elements.
  const std::array<Bound, 3> bounds{{{1, 2}, {-1, 3}, {5, 4}}};
  auto array = SafeArray::Create(VT_I4, bounds);
  ASSERT_TRUE(array);
  EXPECT_EQ(array->Dimensions(), 3);
  EXPECT_EQ(array->ElementCount(), 24u);
  EXPECT_EQ(array->GetBound(1), (Bound{-1, 3}));
  // Dimensions are numbered from 0, so 3 is one past the last and yields an empty bound.
  EXPECT_EQ(array->GetBound(3), (Bound{0, 0}));
  for (std::int32_t k = 5; k < 9; ++k)
    for (std::int32_t i = -1; i < 2; ++i)
      for (std::int32_t j = 1; j < 3; ++j) {
        const std::array<std::int32_t, 3> index{j, i, k};
        // The value spells out its index: (2, 0, 7) stores 207, so a misplaced element shows where
        // it came from.
        ASSERT_EQ(array->PutElement(index, Variant::FromI4(j * 100 + i * 10 + k)), S_OK);
      }
  const auto data = array->Data<std::int32_t>();
  ASSERT_EQ(data.size(), 24u);
  // Element (j, i, k) lies at (j - 1) + 2 * ((i + 1) + 3 * (k - 5)).
  EXPECT_EQ(data[(2 - 1) + 2 * ((0 + 1) + 3 * (7 - 5))], 200 + 0 + 7);
  EXPECT_EQ(data[0], 100 - 10 + 5);
  // The last index (2, 1, 8) lies at 1 + 2 * (2 + 3 * 3) = 23.
  EXPECT_EQ(data[23], 200 + 10 + 8);
  Variant v;
  const std::array<std::int32_t, 3> last{2, 1, 8};
  ASSERT_EQ(array->GetElement(last, &v), S_OK);
  EXPECT_EQ(v.I4(), 218);
}

TEST(SafeArray, IndicesOutsideTheBoundsAreRefused) {
  const std::array<Bound, 2> bounds{{{0, 2}, {10, 1}}};
  auto array = SafeArray::Create(VT_R8, bounds);
  ASSERT_TRUE(array);
  Variant v = Variant::FromI4(9);
  // Valid indices are 0 to 1 and exactly 10. The pairs miss by one on each side of each dimension,
  // then use the extremes of the type.
  const std::vector<std::vector<std::int32_t>> bad = {{2, 10}, {-1, 10}, {0, 9}, {0, 11}, {INT32_MIN, INT32_MAX}};
  for (const auto& index : bad) {
    EXPECT_EQ(array->GetElement(index, &v), DISP_E_BADINDEX);
    EXPECT_EQ(array->PutElement(index, Variant::FromR8(1)), DISP_E_BADINDEX);
  }
  // None of the refused reads touched the output.
  EXPECT_EQ(v.I4(), 9);
  const std::int32_t one = 0;
  // The array has two dimensions, and a single index is refused by its count before any bound
  // matters.
  EXPECT_EQ(array->GetElement({&one, 1}, &v), DISP_E_BADPARAMCOUNT);
  const std::array<std::int32_t, 2> good{1, 10};
  EXPECT_EQ(array->GetElement(good, nullptr), E_POINTER);
}

TEST(SafeArray, ElementsAreCoercedToTheElementType) {
  auto array = SafeArray::CreateVector(VT_I2, 0, 3);
  ASSERT_TRUE(array);
  const std::int32_t i0 = 0, i1 = 1, i2 = 2;
  EXPECT_EQ(array->PutElement({&i0, 1}, Variant::FromUtf8("12")), S_OK);
  EXPECT_EQ(array->PutElement({&i1, 1}, Variant::FromR8(2.5)), S_OK);
  // 40000 is above 32767, the largest 16-bit value. This failure and the next leave element 2 at
  // its initial 0, as checked below.
  EXPECT_EQ(array->PutElement({&i2, 1}, Variant::FromI4(40000)), DISP_E_OVERFLOW);
  EXPECT_EQ(array->PutElement({&i2, 1}, Variant::FromUtf8("x")), DISP_E_TYPEMISMATCH);
  const auto data = array->Data<std::int16_t>();
  EXPECT_EQ(data[0], 12);
  EXPECT_EQ(data[1], 2);
  EXPECT_EQ(data[2], 0);
  EXPECT_TRUE(array->Data<std::int32_t>().empty());  // no reinterpretation
  Variant v;
  ASSERT_EQ(array->GetElement({&i0, 1}, &v), S_OK);
  EXPECT_EQ(v.Type(), VT_I2);

  auto variants = SafeArray::CreateVector(VT_VARIANT, 1, 1);
  const std::int32_t first = 1;
  ASSERT_EQ(variants->PutElement({&first, 1}, Variant::FromUtf8("kept")), S_OK);
  ASSERT_EQ(variants->GetElement({&first, 1}, &v), S_OK);
  EXPECT_EQ(v.String().ToUtf8(), "kept");
}

TEST(SafeArray, CreationLimits) {
  // A dimension of zero elements is allowed, whereas a list without dimensions is refused below.
  const std::array<Bound, 1> empty{{{0, 0}}};
  auto none = SafeArray::Create(VT_BSTR, empty);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->ElementCount(), 0u);
  EXPECT_EQ(none->GetBound(0), (Bound{0, 0}));

  EXPECT_FALSE(SafeArray::Create(VT_I4, std::span<const Bound>{}));
  const std::array<Bound, 9> tooMany{};
  EXPECT_FALSE(SafeArray::Create(VT_I4, tooMany));
  EXPECT_FALSE(SafeArray::CreateVector(VT_EMPTY, 0, 1));
  EXPECT_FALSE(SafeArray::CreateVector(VT_DECIMAL, 0, 1));
  // The second element would have index INT32_MAX + 1.
  EXPECT_FALSE(SafeArray::CreateVector(VT_I4, INT32_MAX, 2));  // upper index past 32 bits
  // The product is close to 2^96, so it overflows even 64 bits, and multiplying without a check
  // could end in a small size.
  const std::array<Bound, 3> huge{{{0, 0xFFFFFFFFu}, {0, 0xFFFFFFFFu}, {0, 0xFFFFFFFFu}}};
  EXPECT_FALSE(SafeArray::Create(VT_UI1, huge));
}

}  // namespace
}  // namespace kv::com
