// A zero-length read may come with a null buffer (the data of an empty vector, as the reader of
// an empty counted text passes): it copies nothing, wherever the file stands. Under the
// undefined-behaviour sanitizer a copy from or to null fails even for zero bytes.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/base/io/file.h"

namespace {

using kv::base::MemFile;

TEST(ZeroLengthRead, CopiesNothingIntoANullBuffer) {
  std::uint8_t bytes[4] = {1, 2, 3, 4};
  MemFile file(bytes, sizeof bytes);
  for (std::uint64_t at : {0u, 2u, 4u}) {
    file.Seek(static_cast<std::int64_t>(at), MemFile::begin);
    EXPECT_EQ(file.Read(nullptr, 0), 0u);
    file.ReadExact(nullptr, 0);
    EXPECT_EQ(file.GetPosition(), at);
  }
  std::vector<std::uint8_t> empty;
  file.SeekToBegin();
  file.ReadExact(empty.data(), empty.size());
  EXPECT_EQ(file.GetPosition(), 0u);
}

}  // namespace
