// Fuzz target of the circuit file reader: every input is read as a whole circuit file the way
// the document reads it. A file that reads must write back and read again to the same
// elements; nothing may crash, read past the input or allocate beyond what the bytes allow.
// The same input is read as a circuit clipboard record too: a record that reads pastes into a
// circuit, and the pasted elements copied again read back.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <vector>

#include "circuit/document/circuit_doc.h"
#include "circuit/view/circuit_clipboard.h"
#include "circuit/view/circuit_edits.h"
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

static void ClipboardRecord(const std::uint8_t* data, std::size_t size) {
  CircuitRecord record;
  std::string error;
  if (!ReadCircuitRecord(data, size, record, error)) return;
  CCircuitDoc doc(true);
  CircuitEditTarget view;
  if (!PasteRecord(doc, view, std::move(record), {0, 0}, &error)) return;
  const std::vector<std::uint8_t> copied = WriteCircuitRecord(doc, view.selection);
  CircuitRecord again;
  if (!ReadCircuitRecord(copied.data(), copied.size(), again, error)) std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ClipboardRecord(data, size);
  std::vector<std::unique_ptr<CCircElement>> elements;
  std::int32_t stamp = 0;
  if (!Read(std::vector<std::uint8_t>(data, data + size), elements, stamp)) return 0;
  const std::vector<std::uint8_t> once = Write(elements, stamp);
  std::vector<std::unique_ptr<CCircElement>> again;
  std::int32_t stampAgain = 0;
  if (!Read(once, again, stampAgain) || again.size() != elements.size() || Write(again, stampAgain) != once) std::abort();
  return 0;
}
