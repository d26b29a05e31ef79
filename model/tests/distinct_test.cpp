/*
 * Checks that FormatDistinctValues turns floats into texts ordered by number, with values that
 * print alike listed once.
 */
#include <gtest/gtest.h>

#include "model/edit/distinct_values.h"

namespace {

using ModelSpace::FormatDistinctValues;

TEST(DistinctValues, OneTextPerPrintedValueInOrderOfValue) {
  EXPECT_TRUE(FormatDistinctValues({}).empty());
  EXPECT_EQ(FormatDistinctValues({0.1f, 0.10000001f}), (std::vector<std::string>{"0.1"}));
  // Numeric order, not text order.
  EXPECT_EQ(FormatDistinctValues({10.0f, 2.0f}), (std::vector<std::string>{"2", "10"}));
  // 0.001f and 0.0010000001f print alike, so five values give four texts.
  const auto texts = FormatDistinctValues({0.001f, 0.0010000001f, 0.5f, 0.25f, 100.0f});
  EXPECT_EQ(texts, (std::vector<std::string>{"0.001", "0.25", "0.5", "100"}));
}

}  // namespace
