#pragma once
// The program's help file: one file of named streams, built from the guide's HTML sources at
// build time. Two streams index it: "#IVB", the topic map (u32 byte count N, then N / 8
// entries {u32 topic id, u32 offset into "#STRINGS"}), and "#STRINGS", zero-terminated page
// paths. Every page, style sheet and picture is a stream named by its path inside the help
// ("analysis/electrostatics.htm").
//
// Layout of the file (little-endian), the one description its writer and reader share:
//   offset 0   8 bytes  signature "KVHELP\r\n"
//   offset 8   u32      format version (1)
//   offset 12  u32      stream count S
//   offset 16  S directory entries: u32 name length L (1..1024), L bytes of name (UTF-8),
//              u32 offset of the stream's bytes from the start of the file, u32 byte count
//   then the streams' bytes, each inside the file and after the directory.
// Names are unique. A reader refuses a file that breaks any of these rules, with the reason.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::shell {

/// Result codes of the help file operations, with the platform's values.
using HelpResult = std::int32_t;
inline constexpr HelpResult kHelpOk = 0;
inline constexpr HelpResult kHelpFail = static_cast<HelpResult>(0x80004005u);            // E_FAIL
inline constexpr HelpResult kHelpOutOfMemory = static_cast<HelpResult>(0x8007000Eu);     // E_OUTOFMEMORY
inline constexpr HelpResult kHelpFileNotFound = static_cast<HelpResult>(0x80030002u);    // STG_E_FILENOTFOUND
inline constexpr HelpResult kHelpPathNotFound = static_cast<HelpResult>(0x80030003u);    // STG_E_PATHNOTFOUND
inline constexpr HelpResult kHelpReadFault = static_cast<HelpResult>(0x8003001Eu);       // STG_E_READFAULT
inline constexpr HelpResult kHelpInvalidHeader = static_cast<HelpResult>(0x800300FBu);   // STG_E_INVALIDHEADER

inline constexpr char kTopicMapStream[] = "#IVB";
inline constexpr char kStringsStream[] = "#STRINGS";

/// The fixed numbers of the layout above.
struct HelpFileLayout {
  static constexpr char kSignature[8] = {'K', 'V', 'H', 'E', 'L', 'P', '\r', '\n'};
  static constexpr std::uint32_t kVersion = 1;
  static constexpr std::size_t kHeaderSize = 16;
  static constexpr std::uint32_t kMaxNameLength = 1024;
  /// The smallest directory entry: a one-byte name.
  static constexpr std::size_t kMinEntrySize = 4 + 1 + 4 + 4;
  /// Larger files are refused before they are read.
  static constexpr std::uintmax_t kMaxFileSize = 256u << 20;
};

/// Collects streams and writes the file (a temporary file renamed over the target).
class HelpFileWriter {
public:
  /// Adds or replaces a stream.
  void AddStream(const std::string& name, std::string bytes);
  const std::map<std::string, std::string>& Streams() const { return streams_; }
  /// The whole file's bytes.
  std::string Bytes() const;
  /// False with the reason when the file cannot be written.
  bool Save(const std::filesystem::path& path, std::string* error) const;

private:
  std::map<std::string, std::string> streams_;
};

/// An opened help file. The file is read whole and checked at Open; streams are then served
/// from memory until Close.
class HelpStorage {
public:
  HelpStorage() = default;
  ~HelpStorage() { Close(); }
  HelpStorage(const HelpStorage&) = delete;
  HelpStorage& operator=(const HelpStorage&) = delete;

  /// kHelpOk; kHelpPathNotFound when the file cannot be read; kHelpInvalidHeader when it is
  /// damaged (Error() says where and how).
  HelpResult Open(const std::filesystem::path& path);
  /// Opens from bytes already in memory (the same checks).
  HelpResult OpenBytes(std::string bytes, const std::filesystem::path& nameForMessages = {});
  void Close();
  bool IsOpen() const { return open_; }
  /// The stream's bytes; none when there is no stream of that name.
  std::optional<std::string_view> Stream(std::string_view name) const;
  bool HasStream(std::string_view name) const { return Stream(name).has_value(); }
  /// The names of the streams in directory order.
  std::vector<std::string> StreamNames() const;
  /// Why the last Open failed (empty after a success).
  const std::string& Error() const { return error_; }

private:
  HelpResult Fail(HelpResult code, const std::string& why);

  bool open_ = false;
  std::filesystem::path path_;
  std::string bytes_;
  std::vector<std::pair<std::string, std::string_view>> streams_;
  std::string error_;
};

struct TopicEntry {
  std::uint32_t topicId = 0;
  std::uint32_t offset = 0;  ///< into "#STRINGS"
};

/// Loads the topic map from "#IVB": kHelpFileNotFound without the stream, kHelpReadFault when
/// the count or the entries it announces are not all there (the map stays empty then).
HelpResult LoadTopicMap(const HelpStorage& storage, std::vector<TopicEntry>& map);

/// Reads page paths from "#STRINGS" in pieces of 64 bytes from the requested offset.
class HelpStringsReader {
public:
  explicit HelpStringsReader(const HelpStorage& storage) : storage_(&storage) {}
  /// The zero-terminated text at the offset into text. False (text empty) when there is no
  /// "#STRINGS" stream, the offset lies outside it, or capacity is 64 or less; false with the
  /// pieces read so far when the stream ends before a terminator or the text would not fit
  /// in capacity bytes with its terminator.
  bool ReadString(std::uint32_t offset, std::string& text, std::size_t capacity);

private:
  const HelpStorage* storage_;
};

/// The page path of a topic: the first entry of the map with that id. kHelpFail when the id
/// is not mapped or its path cannot be read.
HelpResult FindTopicPath(const HelpStorage& storage, const std::vector<TopicEntry>& map, std::uint32_t topicId,
                         std::string& path);

/// Finds the help file: the name as given (relative to the current folder or absolute), then
/// its bare file name (after the last '/' or '\') in the program's folder, then in the current
/// folder. Empty when none exists.
std::filesystem::path LocateHelpFile(const std::string& name, const std::filesystem::path& programFolder);

}  // namespace kv::shell
