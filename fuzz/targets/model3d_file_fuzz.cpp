// The 3D model file: any bytes are read into a model or refused with a message; a refused file
// leaves the model empty, and a model that reads is saved and read back again.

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
  std::string message;
  if (!kv::geom3d::loadModelFile(path, model, &message)) {
    if (message.empty()) std::abort();  // a refusal always says why
  } else {
    if (!model.userModel().is_valid()) std::abort();
    const std::string again = path + ".again";
    kv::geom3d::Model reread;
    if (!kv::geom3d::saveModelFile(model, again, &message) || !kv::geom3d::loadModelFile(again, reread, &message))
      std::abort();  // what the writer wrote reads back
    std::filesystem::remove(again);
  }
  (void)kv::geom3d::readModelFileTimeStamp(path);
  std::filesystem::remove(path);
  return 0;
}
