#pragma once
// Questions about the program's files answered without loading them: the time stamp a file
// stores, whether an archive file can be read, and whether it can be written before a long run.
// None of these functions throws.

#include <cstdint>
#include <string>

namespace kv::archive {

/// The time stamp stored in a file (seconds since 1970, UTC), or 0 when there is none: for an
/// own-format file (two letters, then the version text) the 32-bit value at offset 6, for an
/// archive file the time stamp of its program header.
std::uint32_t ReadArchiveTimeStamp(const char* path);

/// Empty when the file's first item (a 4-byte length and its bytes) can be read, else the
/// text of the error.
std::string CheckArchiveReadable(const std::string& path);

/// Empty when the file can be written, else the text of the error. A readable archive gets its
/// first item written back in place, any other existing file is only opened for writing, and a
/// file that did not exist is removed again: no content changes and nothing is left behind.
std::string CheckArchiveWritable(const std::string& path);

}  // namespace kv::archive
