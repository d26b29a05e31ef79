// The kernel blob of the 3D model archive and the user model's record around it: any bytes are
// read or refused with a message; a blob that reads converts into a user map, is numbered and
// written again, and what it wrote reads back; a record that reads gives a valid map.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "geom3d/import/convert.h"
#include "geom3d/import/item_ids.h"
#include "geom3d/model/user_model.h"
#include "geom3d/model/user_model_archive.h"

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/basic_archive.hpp>

#include <sstream>

namespace {
void ReadUserModelRecord(const std::uint8_t* data, std::size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size), std::ios::binary);
  kv::archive::ArchiveI archive(in, boost::archive::no_header);
  kv::geom3d::UserModel user;
  std::string message;
  if (kv::geom3d::loadUserModel(archive, user, &message)) {
    if (!user.is_valid()) std::abort();
  } else if (message.empty()) {
    std::abort();
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kv::fuzz::SetUpProcess();
  ReadUserModelRecord(data, size);
  const std::vector<std::uint8_t> bytes(data, data + size);
  kv::geom3d::UserModel user;
  kv::geom3d::C3dModel& container = user.kernelModel();
  std::string message;
  if (!kv::import::readKernelBlob(container, bytes, &message)) {
    if (message.empty()) std::abort();  // a refusal always says why
    return 0;
  }
  kv::import::convertModel(container, user);
  kv::import::assignItemIds(container);
  const auto again = kv::import::writeKernelBlob(container);
  kv::geom3d::C3dModel reread;
  if (!kv::import::readKernelBlob(reread, again, &message)) std::abort();  // the writer's own blob
  return 0;
}
