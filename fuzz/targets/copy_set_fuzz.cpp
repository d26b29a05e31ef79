// The copy-set stream (clipboard, drag and drop): any bytes are refused whole with the file
// exception, or read, written again byte for byte, and pasted into a small model (a square
// with one arc side) as the paste command does.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <numbers>

#include "fuzz/fuzz_support.h"
#include "model/document/model_doc.h"
#include "model/edit/copy_operator.h"
#include "model/edit/copy_set_stream.h"
#include "model/edit/insert.h"
#include "model/document/edit_operations.h"
#include "platform/base/io/file_exception.h"

namespace {

using namespace ModelSpace;

std::unique_ptr<CModelDocImpl> SmallModel() {
  auto doc = std::make_unique<CModelDocImpl>();
  doc->autoDelete = false;
  maArea* outside = doc->GetAreaPool().Alloc();
  outside->label = -1;
  const SelectionContext& context = AutomationContext();
  doc->DoOperation(std::make_unique<AddEdgeOperation>(), context);
  ModelInsertion insertion(*doc);
  const double tolerance = doc->StoredTolerance();
  const V2D<float> corners[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  maNode* nodes[4];
  for (int i = 0; i < 4; ++i) nodes[i] = insertion.FindOrAddNode(corners[i], tolerance, context);
  for (int i = 0; i < 4; ++i)
    insertion.InsertEdge(nodes[i], nodes[(i + 1) % 4], i == 2 ? std::numbers::pi / 2 : 0.0, tolerance);
  doc->EndOperation();
  return doc;
}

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
