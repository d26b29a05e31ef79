// The records of a results file that the post-processing and the linked-input step read: raw
// records of the general, stress and AC families and final records with their circuit section
// (the first byte chooses the record, see fuzz/cases/record_cases.h). A record is refused with
// the reader's file or archive exception, or taken; a record taken, written again, is as long
// as the bytes the reader took (raw records of a layered file follow one another, so a raw
// reader leaves what follows its record to the next read) and reads back to the same bytes.
// (Byte-exact against the input only up to the bits of a not-a-number, which a float that
// passes through a double may change.)

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/cases/record_cases.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kv::fuzz::SetUpProcess();
  if (size == 0) return 0;
  std::vector<std::uint8_t> written;
  std::size_t read = 0;
  if (!kv::fuzz::ReadResultsRecord(data[0], data + 1, size - 1, &written, &read)) return 0;
  if (read > size - 1) kv::fuzz::Broken("a record read past its bytes");
  if (written.size() != read) kv::fuzz::Broken("a record taken writes back to another length");
  std::vector<std::uint8_t> again;
  if (!kv::fuzz::ReadResultsRecord(data[0], written.data(), written.size(), &again) || again != written)
    kv::fuzz::Broken("a record written reads back differently");
  return 0;
}
