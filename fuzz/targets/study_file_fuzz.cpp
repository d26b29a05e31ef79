// The variation tool's study files (.tvl, .kta, .kva): the first byte picks the study kind,
// the rest is the file. The reader refuses or accepts any bytes without crashing, and a study
// it accepted is written as the same bytes it read.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "variation/study/study_doc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kv::fuzz::SetUpProcess();
  if (size < 1 || size > (1u << 20)) return 0;
  const int kind = data[0] % 3;
  const std::span<const std::uint8_t> file(data + 1, size - 1);
  std::unique_ptr<tvl::CTVLDoc> document = tvl::NewStudyDocument(kind);
  if (!tvl::ReadStudyBytes(*document, file, "/studies/").empty()) return 0;
  const std::vector<std::uint8_t> written = tvl::StudyBytes(*document, "/studies/");
  std::unique_ptr<tvl::CTVLDoc> again = tvl::NewStudyDocument(kind);
  if (!tvl::ReadStudyBytes(*again, written, "/studies/").empty()) kv::fuzz::Broken("a written study is refused by its reader");
  if (tvl::StudyBytes(*again, "/studies/") != written) kv::fuzz::Broken("a study changes on its second round trip");
  return 0;
}
