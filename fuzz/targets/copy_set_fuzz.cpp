// The copy-set stream (clipboard, drag and drop): any bytes are refused whole with the file
// exception, or read, written again byte for byte, and pasted into a small model (a square
// with one arc side) as the paste command does.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <numbers>

#include "fuzz/fuzz_support.h"
#include "fuzz/small_model.h"
#include "model/document/model_doc.h"
#include "model/edit/copy_operator.h"
#include "model/edit/copy_set_stream.h"
#include "model/edit/insert.h"
#include "model/document/edit_operations.h"
#include "platform/base/io/file_exception.h"

namespace {

using namespace ModelSpace;

std::unique_ptr<CModelDocImpl> SmallModel() { return kv::fuzz::SmallSquareModel(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kv::fuzz::SetUpProcess();
  kv::fuzz::InputFile input(data, size, "/fuzz/input.copyset");
  CopySetData set;
  try {
    ReadCopySet(input.File(), set);
  } catch (const kv::base::FileException&) {
    return 0;
  }
  // What the reader accepts, the writer writes back as the same set.
  kv::base::MemFile again;
  WriteCopySet(again, set);
  again.SeekToBegin();
  CopySetData back;
  ReadCopySet(again, back);
  if (back.nodes.size() != set.nodes.size() || back.edges.size() != set.edges.size())
    kv::fuzz::Broken("a written copy set reads back with other counts");

  auto doc = SmallModel();
  CopyTransform shift;
  shift.vx = 0.5f;
  const SelectionContext& context = AutomationContext();
  CopyOperator paste(shift, 1, *doc, doc->GetTolerance(), context);
  input.File().SeekToBegin();
  paste.Read(input.File());
  doc->DoOperation(std::make_unique<PasteOperation>(doc.get()), context);
  paste.Relink();
  paste.Run();
  doc->EndOperation();
  return 0;
}
