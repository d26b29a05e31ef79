#pragma once
// The problem file (".pbm"): signature "EP", version " 300" (64-byte names) or " 400"
// (261-byte names), the header fields, then tagged records up to an int16 0 terminator.
// Integers and floats little-endian.

#include <optional>
#include <string>

#include "platform/base/io/file.h"
#include "problem/props/problem_props.h"

/// The magic that every problem file starts with (its version text follows).
inline constexpr char kProblemFileMagic[] = "EP";

/// Widths of the stored names of the two versions.
inline constexpr std::size_t kProblemShortName = 64;
inline constexpr std::size_t kProblemLongName = 261;
/// Offsets of the first record in the two versions.
inline constexpr std::uint64_t kProblemRecordsShort = 40 + 3 * kProblemShortName;
inline constexpr std::uint64_t kProblemRecordsLong = 40 + 3 * kProblemLongName;

/// The version the writer chooses for props written to file: 300 when every header name and
/// every used link's name, relative to the file, is shorter than 64 bytes; otherwise 400.
int ChooseProblemFileVersion(const ProblemProps& props, const kv::base::File& file);

/// Writes the problem file at the file's position; names are written relative to the file's
/// path, the header and circuit names relative to nameBase instead when it is not empty (a
/// copy written for sending by e-mail). Raises FileException when a name does not fit.
void WriteProblemFile(kv::base::File& file, const ProblemProps& props, const std::string& nameBase = {});

/// Reads a problem file at the file's position into props, which should hold the defaults of a
/// new problem. Names come back absolute, resolved against the file's path. Raises
/// ArchiveException badIndex for another signature or a newer version, FileException endOfFile
/// for a file that ends early (no terminator) and invalidFile for a malformed record.
void ReadProblemFile(kv::base::File& file, ProblemProps& props);

/// Reads the properties of the problem file at path (path name and title set from it); none
/// with the failure text in *error when it is missing or cannot be read.
std::optional<ProblemProps> ReadProblemPropsFromFile(const std::string& path, std::string* error);
