/*
 * Probes archive files by path: fetches the save time and tests whether a file can be read or
 * opened for writing. Failures come back as values, a zero stamp or a message, with an empty
 * string meaning success. The write test builds on the read test and puts back the first item it
 * found, so a readable archive keeps its contents.
 */
#include "geom3d/archive/archive_helpers.h"

#include <exception>
#include <filesystem>
#include <fstream>

#include <boost/archive/archive_exception.hpp>

#include "geom3d/archive/archive.h"

namespace kv::archive {
namespace {

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The first item of an archive: 4-byte length and that many bytes.
std::string ReadFirstItem(std::ifstream& file) {
  // With no_header the constructor consumes nothing, so the load below gets the file's very first
  // item.
  ArchiveI archive(*file.rdbuf(), boost::archive::no_header);
  std::string item;
  archive.load(item);
  return item;
}

bool Exists(const std::string& path) {
  // symlink_status does not follow links, so a dangling link counts as existing.
  std::error_code error;
  return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

}  // namespace

std::uint32_t ReadArchiveTimeStamp(const char* path) {
  if (path == nullptr) return 0;
  try {
    std::ifstream file(path, std::ios::binary);
    if (!file.good()) return 0;
    char head[6] = {};
    file.read(head, sizeof head);
    const std::streamsize got = file.gcount();
    // Two leading letters mark the form with the stamp at offset 6. A Boost archive starts with
    // its signature's length, 22 for "serialization::archive", and byte 22 is no letter.
    if (got >= 2 && IsAsciiLetter(head[0]) && IsAsciiLetter(head[1])) {
      if (got < 6) return 0;
      unsigned char stamp[4] = {};
      file.read(reinterpret_cast<char*>(stamp), sizeof stamp);  // a short file leaves zeros
      return static_cast<std::uint32_t>(stamp[0]) | (static_cast<std::uint32_t>(stamp[1]) << 8) |
             (static_cast<std::uint32_t>(stamp[2]) << 16) | (static_cast<std::uint32_t>(stamp[3]) << 24);
    }
    // A file under six bytes has set the fail bit, and seekg does nothing until it is cleared.
    file.clear();
    file.seekg(0);
    ArchiveI archive(*file.rdbuf());
    Header header;
    ReadHeader(header, archive);
    return header.timeStamp;
  } catch (...) {
    // Callers cannot tell a failure from a stored stamp of 0.
    return 0;
  }
}

std::string CheckArchiveReadable(const std::string& path) {
  try {
    std::ifstream file(path, std::ios::binary);
    ReadFirstItem(file);
    file.close();
    return {};
  } catch (const std::exception& e) {
    return e.what();
  }
}

std::string CheckArchiveWritable(const std::string& path) {
  const bool readable = CheckArchiveReadable(path).empty();
  bool created = false;
  try {
    std::string signature = "serialization::archive";
    if (readable) {
      std::ifstream file(path, std::ios::binary);
      signature = ReadFirstItem(file);
    }
    // Must be asked before opening, which may create the file.
    const bool existed = Exists(path);
    std::fstream file;
    if (existed)
      file.open(path, std::ios::binary | std::ios::in | std::ios::out);
    else
      file.open(path, std::ios::binary | std::ios::out);
    if (!file.is_open())
      throw boost::archive::archive_exception(boost::archive::archive_exception::output_stream_error);
    // Set only after a successful open, so the cleanup never removes a file that was there before.
    created = !existed;
    {
      ArchiveO archive(*file.rdbuf(), boost::archive::no_header);
      // An existing file whose first item cannot be read is opened but not written to.
      if (readable || !existed) {
        file.seekp(0);
        archive.save(signature);
      }
    }
    file.close();
    if (created) std::filesystem::remove(path);
    return {};
  } catch (const std::exception& e) {
    // A file this probe created is not left behind, whatever failed.
    if (created) {
      // The overload with an error code does not throw on a failed removal, so the first error is
      // the one returned.
      std::error_code ignored;
      std::filesystem::remove(path, ignored);
    }
    return e.what();
  }
}

}  // namespace kv::archive
