// Fuzz target of the circuit file reader: every input is read as a whole circuit file the way
// the document reads it. A file that reads must write back and read again to the same
// elements; nothing may crash, read past the input or allocate beyond what the bytes allow.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <vector>

#include "circuit/document/circuit_doc.h"
#include "platform/base/io/archive.h"
#include "platform/base/io/file.h"

namespace {

std::vector<std::uint8_t> Write(std::vector<std::unique_ptr<CCircElement>>& elements, std::int32_t stamp) {
  CCircuitDoc doc(true);
  for (auto& e : elements) doc.AppendElement(e->Clone());
  doc.SetTimeStamp(stamp);
  kv::base::MemFile out;
  kv::base::Archive archive(out, kv::base::Archive::store);
  doc.Serialize(archive);
  return out.Detach();
}

bool Read(std::vector<std::uint8_t> bytes, std::vector<std::unique_ptr<CCircElement>>& elements, std::int32_t& stamp) {
  kv::base::MemFile in(bytes.data(), bytes.size());
  kv::base::Archive archive(in, kv::base::Archive::load);
  bool tooOld = false;
  try {
    elements = CCircuitDoc::ReadElements(archive, stamp, tooOld);
    return true;
  } catch (const kv::base::FileException&) {
  } catch (const kv::base::ArchiveException&) {
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::unique_ptr<CCircElement>> elements;
  std::int32_t stamp = 0;
  if (!Read(std::vector<std::uint8_t>(data, data + size), elements, stamp)) return 0;
  const std::vector<std::uint8_t> once = Write(elements, stamp);
  std::vector<std::unique_ptr<CCircElement>> again;
  std::int32_t stampAgain = 0;
  if (!Read(once, again, stampAgain) || again.size() != elements.size() || Write(again, stampAgain) != once) std::abort();
  return 0;
}
