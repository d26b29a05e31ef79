// An entry of the local server's runtime folder (the file a running program publishes its
// socket, process and object under): the reader refuses anything but a complete entry with a
// plain socket name; an entry it reads, published again, reads back the same.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "fuzz/fuzz_support.h"
#include "platform/com/remote/runtime_folder.h"

namespace {

const std::filesystem::path& Folder() {
  static const std::filesystem::path folder = [] {
    auto p = std::filesystem::temp_directory_path() / ("kv-fuzz-entries-" + std::to_string(::getpid()));
    std::filesystem::create_directories(p);
    return p;
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kv::fuzz::SetUpProcess();
  namespace remote = kv::com::remote;
  const std::filesystem::path& folder = Folder();
  {
    std::ofstream f(folder / "entry", std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!f) kv::fuzz::Broken("cannot write the entry");
  }
  const auto entry = remote::ReadEntry(folder, "entry");
  if (!entry) return 0;
  if (entry->socket.empty() || entry->socket.find('/') != std::string::npos) kv::fuzz::Broken("a socket name with a path was taken");
  std::error_code error;
  std::filesystem::remove(folder / "again", error);
  if (remote::WriteEntryExclusive(folder, "again", *entry) != kv::com::S_OK) kv::fuzz::Broken("an entry read cannot be published");
  const auto again = remote::ReadEntry(folder, "again");
  if (!again || !(*again == *entry)) kv::fuzz::Broken("a published entry reads back differently");
  return 0;
}
