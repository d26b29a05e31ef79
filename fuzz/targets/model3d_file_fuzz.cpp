// The 3D model file: any bytes are read into a model or refused with a message; a refused file
// leaves the model empty, and a model that reads is saved and read back again, with its mesh
// when it held one (a mesh section that does not read leaves the model unmeshed, with a note).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "fuzz/fuzz_support.h"
#include "geom3d/model/model.h"
#include "geom3d/model/model_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kv::fuzz::SetUpProcess();
  const std::filesystem::path folder = std::filesystem::temp_directory_path();
  const std::string path = (folder / ("kv-fuzz-model3d-" + std::to_string(::getpid()) + ".m3d")).string();
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  kv::geom3d::Model model;
  std::string message, note;
  if (!kv::geom3d::loadModelFile(path, model, &message, &note)) {
    if (message.empty()) std::abort();  // a refusal always says why
  } else {
    if (!model.userModel().is_valid()) std::abort();
    if (!note.empty() && model.stage() >= 0) std::abort();  // a mesh not taken is no mesh at all
    const std::string again = path + ".again";
    kv::geom3d::Model reread;
    if (!kv::geom3d::saveModelFile(model, again, &message) || !kv::geom3d::loadModelFile(again, reread, &message, &note) ||
        !note.empty())
      std::abort();  // what the writer wrote reads back
    if (reread.stage() != model.stage() || reread.elementCount() != model.elementCount()) std::abort();  // with its mesh
    std::filesystem::remove(again);
  }
  (void)kv::geom3d::readModelFileTimeStamp(path);
  std::filesystem::remove(path);
  return 0;
}
