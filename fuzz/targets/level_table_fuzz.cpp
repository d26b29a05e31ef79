// The text of an object's height levels (the "Heights" attribute of the model file): the
// input's bytes are UTF-16 units. The reader takes any text; the table it reads has finite
// heights and no more levels than the text could hold, and its written form reads back to a
// table that writes the same text.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "model/attributes/level_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kv::fuzz::SetUpProcess();
  std::u16string text(size / 2, u'\0');
  if (!text.empty()) std::memcpy(text.data(), data, text.size() * 2);
  const ModelSpace::LevelTable table = ModelSpace::ParseLevelTable(text);
  if (table.size() > text.size()) kv::fuzz::Broken("more levels than the text holds");
  for (const ModelSpace::LevelEntry& e : table)
    if (!std::isfinite(e.height) || !std::isfinite(e.spacing)) kv::fuzz::Broken("a level that is not a number");
  const std::u16string written = ModelSpace::FormatLevelTable(table);
  const std::u16string again = ModelSpace::FormatLevelTable(ModelSpace::ParseLevelTable(written));
  if (again != written) kv::fuzz::Broken("a written level table reads back differently");
  return 0;
}
