/*
 * Writes the help file from named streams, reads it back into memory, and looks topics up in it.
 * The writer sizes the directory first so that it knows where each stream's bytes will start. On
 * the reading side, Open loads the file and hands it to OpenBytes, which checks the header and
 * directory before any stream becomes visible. Stream then returns views into the storage's own
 * buffer. LoadTopicMap and FindTopicPath build on an open storage: a topic id leads to an offset
 * in the map, and the offset to a page path.
 */
#include "shell/help/help_file.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <set>
#include <system_error>

#include "platform/base/io/atomic_file.h"

namespace kv::shell {
namespace {

// Shifting out the lowest byte first makes the layout independent of the host's byte order: 1
// becomes 01 00 00 00.
void PutU32(std::string& out, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
}

// Assembles from the highest byte down. The unsigned char cast keeps bytes of 0x80 and above from
// being sign-extended. There is no range check, so the caller must know that four bytes exist at
// that position.
std::uint32_t GetU32(std::string_view bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (int k = 3; k >= 0; --k) v = (v << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(k)]);
  return v;
}

}  // namespace

// ---- writer

void HelpFileWriter::AddStream(const std::string& name, std::string bytes) { streams_[name] = std::move(bytes); }

std::string HelpFileWriter::Bytes() const {
  std::string out(HelpFileLayout::kSignature, sizeof HelpFileLayout::kSignature);
  PutU32(out, HelpFileLayout::kVersion);
  PutU32(out, static_cast<std::uint32_t>(streams_.size()));
  // An entry takes 12 bytes besides its name: name length, offset and size, four each. A single
  // 5-byte stream named "a" gives a 13-byte directory, so its data starts at 16 + 13 = 29 and the
  // file is 34 bytes long.
  std::size_t directory = 0;
  for (const auto& [name, bytes] : streams_) directory += 12 + name.size();
  std::size_t offset = HelpFileLayout::kHeaderSize + directory;
  for (const auto& [name, bytes] : streams_) {
    PutU32(out, static_cast<std::uint32_t>(name.size()));
    out += name;
    PutU32(out, static_cast<std::uint32_t>(offset));
    PutU32(out, static_cast<std::uint32_t>(bytes.size()));
    offset += bytes.size();
  }
  // The data must follow in the same order as the entries above, since the offsets were summed in
  // that order. Both loops walk the same sorted map, which also makes the output independent of
  // the order of the AddStream calls.
  for (const auto& [name, bytes] : streams_) out += bytes;
  return out;
}

bool HelpFileWriter::Save(const std::filesystem::path& path, std::string* error) const {
  // OpenBytes refuses such names, so they are rejected before anything is written.
  for (const auto& [name, bytes] : streams_)
    if (name.empty() || name.size() > HelpFileLayout::kMaxNameLength) {
      if (error) *error = "a stream name is empty or longer than 1024 bytes";
      return false;
    }
  const std::string bytes = Bytes();
  // Besides matching the reader's limit, this guarantees that the offsets and sizes cast to 32
  // bits in Bytes lost nothing.
  if (bytes.size() > HelpFileLayout::kMaxFileSize) {
    if (error) *error = "the help file would be larger than 256 MiB";
    return false;
  }
  try {
    kv::base::AtomicSaveFile out(path);
    out.Write(bytes.data(), bytes.size());
    out.Commit();
  } catch (const std::exception& e) {
    if (error) *error = "cannot write " + path.string() + ": " + e.what();
    return false;
  }
  return true;
}

// ---- storage

HelpResult HelpStorage::Fail(HelpResult code, const std::string& why) {
  // Close leaves path_ alone, which the message needs. The reason is already a complete string
  // here, so callers may build it from views into bytes_, which Close discards.
  Close();
  error_ = path_.string() + ": " + why;
  return code;
}

HelpResult HelpStorage::Open(const std::filesystem::path& path) {
  Close();
  path_ = path;
  std::error_code ec;
  // The size is checked before the buffer is allocated, so an oversized file costs no memory. An
  // empty file passes the read and is refused by the header check in OpenBytes.
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) return Fail(kHelpPathNotFound, "cannot read the help file (" + ec.message() + ")");
  if (size > HelpFileLayout::kMaxFileSize) return Fail(kHelpInvalidHeader, "the help file is larger than 256 MiB");
  std::ifstream in(path, std::ios::binary);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  if (!in || !in.read(bytes.data(), static_cast<std::streamsize>(bytes.size())))
    return Fail(kHelpPathNotFound, "cannot read the help file");
  return OpenBytes(std::move(bytes), path);
}

HelpResult HelpStorage::OpenBytes(std::string bytes, const std::filesystem::path& nameForMessages) {
  Close();
  path_ = nameForMessages;
  // The bytes must reach their final place before views are taken: moving a short string can
  // change the address of its characters. From here until Close, bytes_ must not be modified.
  bytes_ = std::move(bytes);
  const std::string_view all(bytes_);
  if (all.size() < HelpFileLayout::kHeaderSize ||
      std::memcmp(all.data(), HelpFileLayout::kSignature, sizeof HelpFileLayout::kSignature) != 0)
    return Fail(kHelpInvalidHeader, "not a help file of this program (the signature is missing)");
  if (const std::uint32_t version = GetU32(all, 8); version != HelpFileLayout::kVersion)
    return Fail(kHelpInvalidHeader, "help file version " + std::to_string(version) + " is not known");
  // With 29 bytes in the file, 13 follow the header, so at most 13 / 13 = 1 entry can be
  // announced.
  const std::uint32_t count = GetU32(all, 12);
  // Each entry takes some bytes, so the count is bounded by what follows the header.
  if (count > (all.size() - HelpFileLayout::kHeaderSize) / HelpFileLayout::kMinEntrySize)
    return Fail(kHelpInvalidHeader, "the directory announces " + std::to_string(count) +
                                        " streams, more than the file can hold");
  std::size_t at = HelpFileLayout::kHeaderSize;
  std::set<std::string_view> seen;
  // Results are gathered in locals and handed to the members only after the last check, so a
  // refused file exposes no streams.
  std::vector<std::pair<std::string, std::string_view>> streams;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> extents;
  for (std::uint32_t k = 0; k < count; ++k) {
    const std::string where = "directory entry " + std::to_string(k) + " at offset " + std::to_string(at);
    if (all.size() - at < 4) return Fail(kHelpInvalidHeader, where + " is cut off");
    const std::uint32_t length = GetU32(all, at);
    if (length == 0 || length > HelpFileLayout::kMaxNameLength)
      return Fail(kHelpInvalidHeader, where + " has a name length of " + std::to_string(length));
    // The checks subtract from the file size instead of adding to the position. This cannot wrap
    // because the position never passes the end.
    if (all.size() - at - 4 < std::size_t{length} + 8) return Fail(kHelpInvalidHeader, where + " is cut off");
    const std::string_view name = all.substr(at + 4, length);
    const std::uint32_t offset = GetU32(all, at + 4 + length);
    const std::uint32_t size = GetU32(all, at + 8 + length);
    at += 12 + length;
    if (!seen.insert(name).second) return Fail(kHelpInvalidHeader, where + " repeats the stream name " + std::string(name));
    // The offset is tested first so that the subtraction stays non-negative. Adding the two 32-bit
    // values could wrap: 0xFFFFFFF0 + 0x20 gives 0x10 and would look valid.
    if (offset > all.size() || size > all.size() - offset)
      return Fail(kHelpInvalidHeader, "stream " + std::string(name) + " (offset " + std::to_string(offset) + ", " +
                                          std::to_string(size) + " bytes) lies past the end of the file (" +
                                          std::to_string(all.size()) + " bytes)");
    streams.emplace_back(std::string(name), all.substr(offset, size));
    extents.emplace_back(offset, size);
  }
  // Only after the loop does the position mark the end of the directory, hence the second pass.
  // Empty streams are exempt because they cover no bytes.
  for (std::size_t k = 0; k < extents.size(); ++k)
    if (extents[k].second > 0 && extents[k].first < at)
      return Fail(kHelpInvalidHeader, "stream " + streams[k].first + " overlaps the directory");
  streams_ = std::move(streams);
  error_.clear();
  open_ = true;
  return kHelpOk;
}

// Views obtained from Stream die here, as they point into bytes_. The error text is kept, so Error
// still works after a failed Open.
void HelpStorage::Close() {
  open_ = false;
  streams_.clear();
  bytes_.clear();
  bytes_.shrink_to_fit();
}

// The comparison is exact, including letter case. A stream of zero bytes yields an empty view,
// which differs from no value.
std::optional<std::string_view> HelpStorage::Stream(std::string_view name) const {
  for (const auto& [n, bytes] : streams_)
    if (n == name) return bytes;
  return std::nullopt;
}

std::vector<std::string> HelpStorage::StreamNames() const {
  std::vector<std::string> names;
  for (const auto& [n, bytes] : streams_) names.push_back(n);
  return names;
}

// ---- topic map and page paths

HelpResult LoadTopicMap(const HelpStorage& storage, std::vector<TopicEntry>& map) {
  map.clear();
  if (!storage.IsOpen()) return kHelpPathNotFound;
  const std::optional<std::string_view> stream = storage.Stream(kTopicMapStream);
  if (!stream) return kHelpFileNotFound;
  if (stream->size() < 4) return kHelpReadFault;
  const std::uint32_t n = GetU32(*stream, 0);
  if (n > stream->size() - 4) return kHelpReadFault;
  // The leading number counts bytes, not entries: 16 means two entries, at positions 4 and 12. A
  // remainder below eight bytes is ignored.
  const std::size_t entries = n / 8;
  map.reserve(entries);
  for (std::size_t k = 0; k < entries; ++k)
    map.push_back({GetU32(*stream, 4 + 8 * k), GetU32(*stream, 8 + 8 * k)});
  return kHelpOk;
}

bool HelpStringsReader::ReadString(std::uint32_t offset, std::string& text, std::size_t capacity) {
  text.clear();
  const std::optional<std::string_view> stream = storage_->Stream(kStringsStream);
  if (!stream || offset > stream->size() || capacity <= 64) return false;
  constexpr std::size_t kPiece = 64;
  std::size_t at = offset;
  while (true) {
    // An offset equal to the stream's size passes the check above and ends here with empty text.
    if (at >= stream->size()) return false;  // the stream ended before a terminator
    const std::string_view piece = stream->substr(at, kPiece);
    const std::size_t zero = piece.find('\0');
    const std::size_t take = zero == std::string_view::npos ? piece.size() : zero;
    // The text and its terminator must fit in the capacity.
    if (text.size() + take + 1 > capacity) {
      // Fills the text up to capacity - 1 characters before failing.
      text.append(piece.substr(0, capacity - 1 - std::min(text.size(), capacity - 1)));
      return false;
    }
    text.append(piece.substr(0, take));
    if (zero != std::string_view::npos) return true;
    // A 70-character path takes two rounds: 64 bytes without a zero, then 6 more before the
    // terminator.
    at += piece.size();
  }
}

HelpResult FindTopicPath(const HelpStorage& storage, const std::vector<TopicEntry>& map, std::uint32_t topicId,
                         std::string& path) {
  path.clear();
  const auto it = std::find_if(map.begin(), map.end(), [&](const TopicEntry& e) { return e.topicId == topicId; });
  if (it == map.end()) return kHelpFail;
  HelpStringsReader reader(storage);
  // The URL buffer of the browser holds 1040 bytes of which the prefix takes some; a page
  // path is bounded well inside it.
  if (!reader.ReadString(it->offset, path, 1024) || path.empty()) {
    // ReadString may leave a partial path behind; clearing it means a failure never returns one.
    path.clear();
    return kHelpFail;
  }
  return kHelpOk;
}

std::filesystem::path LocateHelpFile(const std::string& name, const std::filesystem::path& programFolder) {
  if (name.empty()) return {};
  std::error_code ec;
  // Errors from the existence test count as "not there", so the search moves on.
  if (std::filesystem::exists(name, ec)) return std::filesystem::absolute(name, ec).lexically_normal();
  std::string copy = name;
  // Treating both separators alike lets a path written with backslashes yield its file name on
  // systems where '\' is an ordinary character.
  std::replace(copy.begin(), copy.end(), '\\', '/');
  const std::size_t slash = copy.rfind('/');
  const std::string bare = slash == std::string::npos ? copy : copy.substr(slash + 1);
  if (bare.empty()) return {};
  if (!programFolder.empty()) {
    const std::filesystem::path beside = programFolder / bare;
    if (std::filesystem::exists(beside, ec)) return beside.lexically_normal();
  }
  if (std::filesystem::exists(bare, ec)) return std::filesystem::absolute(bare, ec).lexically_normal();
  return {};
}

}  // namespace kv::shell
