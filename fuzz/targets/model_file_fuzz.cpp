// The model file reader: any bytes load or are refused with the file exceptions; what loads is
// written again and that file must load (read, write, read again).

#include <cstddef>
#include <cstdint>
#include <memory>

#include "fuzz/fuzz_support.h"
#include "model/document/model_doc.h"
#include "model/file/model_file.h"
#include "platform/base/io/file_exception.h"

namespace {

using namespace ModelSpace;

std::unique_ptr<CModelDocImpl> NewDocument() {
  auto doc = std::make_unique<CModelDocImpl>();
  doc->autoDelete = false;
  return doc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kv::fuzz::SetUpProcess();
  kv::fuzz::InputFile input(data, size, "/fuzz/input.mod");
  auto doc = NewDocument();
  try {
    ModelOwnFormatReader(*doc, input.File()).Read();
  } catch (const kv::base::FileException&) {
    return 0;
  } catch (const kv::base::ArchiveException&) {
    return 0;
  }

  kv::base::MemFile saved;
  saved.SetFilePath("/fuzz/saved.mod");
  try {
    ModelOwnFormatWriter(*doc, saved, 1).Write();
  } catch (const ModelFileLimitError&) {
    return 0;  // a model the file cannot hold is refused before anything is written
  }
  saved.SeekToBegin();
  auto again = NewDocument();
  try {
    ModelOwnFormatReader(*again, saved).Read();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    kv::fuzz::Broken("the reader refuses a file the writer made of what it loaded");
  }
  if (again->GetNodePool().GetCount() != doc->GetNodePool().GetCount() ||
      again->GetEdgePool().GetCount() != doc->GetEdgePool().GetCount() ||
      again->GetAreaPool().GetCount() != doc->GetAreaPool().GetCount())
    kv::fuzz::Broken("the saved model loads with other record counts");
  return 0;
}
