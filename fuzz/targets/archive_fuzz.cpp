// The archives: the framework's binary archive (counts with their escapes, 8-bit and wide
// strings, numbers) and the program's Boost-based 3D archive (library header, program header,
// strings, collections). Any bytes read or raise the archives' own errors; no count allocates
// beyond the bytes present.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <boost/archive/archive_exception.hpp>
#include <boost/serialization/map.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/vector.hpp>

#include "fuzz/fuzz_support.h"
#include "geom3d/archive/archive.h"
#include "platform/base/io/archive.h"
#include "platform/base/io/file_exception.h"

namespace {

// The framework archive: the first byte of the input chooses the order of the reads.
void ReadFrameworkArchive(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return;
  const unsigned plan = data[0];
  kv::fuzz::InputFile input(data + 1, size - 1, "/fuzz/input.bin");
  kv::base::Archive archive(input.File(), kv::base::Archive::load);
  try {
    for (unsigned step = 0; step < 64 && archive.BytesLeft() > 0; ++step) {
      switch ((plan >> (step % 4 * 2)) & 3u) {
        case 0: (void)archive.ReadString(); break;
        case 1: (void)archive.ReadWideString(); break;
        case 2: {
          const std::uint64_t count = archive.ReadCountWithin(4);
          std::vector<std::int32_t> values(static_cast<std::size_t>(count));
          for (auto& v : values) archive >> v;
          break;
        }
        default: {
          double d;
          std::uint16_t u;
          archive >> d >> u;
          (void)archive.ReadCount();
          break;
        }
      }
    }
  } catch (const kv::base::FileException&) {
  } catch (const kv::base::ArchiveException&) {
  }
}

// The 3D archive as the program's files hold it.
void ReadProgramArchive(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::istringstream stream(bytes);
  try {
    kv::archive::ArchiveI archive(stream);
    kv::archive::Header header;
    kv::archive::ReadHeader(header, archive);
    std::string name;
    std::vector<double> values;
    std::map<std::string, std::vector<std::int32_t>> table;
    archive >> name >> values >> table;
  } catch (const boost::archive::archive_exception&) {
  } catch (const KelvaneFileException&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kv::fuzz::SetUpProcess();
  ReadFrameworkArchive(data, size);
  ReadProgramArchive(data, size);
  return 0;
}
