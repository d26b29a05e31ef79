#include "platform/base/settings/hive_cache.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/io/atomic_file.h"
#include "platform/base/services/trace.h"

namespace fs = std::filesystem;

namespace kv::base {
namespace {

// A file whose modification time is this close to the moment it was read may be replaced again
// within the file system's timestamp granularity without a visible change of its identity, so
// its content is compared on the next read as well.
constexpr long long kRacySeconds = 2;

void Warn(const std::string& text) { TraceLine("settings: " + text); }

std::string ErrorText(int error) { return std::strerror(error); }

bool IsAbsolute(const char* text) { return text && text[0] == '/'; }

fs::path HomeFolder() {
  const char* home = std::getenv("HOME");
  if (IsAbsolute(home)) return home;
  struct passwd entry {};
  struct passwd* found = nullptr;
  char buffer[4096];
  if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && IsAbsolute(found->pw_dir)) {
    return found->pw_dir;
  }
  return "/";
}

fs::path ConfigHome() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (IsAbsolute(xdg)) return xdg;
  return HomeFolder() / ".config";
}

fs::path FirstConfigDir() {
  const char* xdg = std::getenv("XDG_CONFIG_DIRS");
  if (xdg) {
    std::string_view list = xdg;
    while (!list.empty()) {
      const std::size_t colon = list.find(':');
      const std::string_view item = list.substr(0, colon);
      if (!item.empty() && item[0] == '/') return fs::path(std::string(item));
      if (colon == std::string_view::npos) break;
      list.remove_prefix(colon + 1);
    }
  }
  return "/etc/xdg";
}

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  struct timespec modified {};
  struct timespec changed {};

  bool operator==(const FileIdentity& o) const {
    return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
           modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec &&
           changed.tv_nsec == o.changed.tv_nsec;
  }
};

FileIdentity IdentityOf(const struct stat& st) {
  FileIdentity id;
  id.device = st.st_dev;
  id.inode = st.st_ino;
  id.size = st.st_size;
  id.modified = st.st_mtim;
  id.changed = st.st_ctim;
  return id;
}

bool IsRacy(const struct timespec& modified) {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec - modified.tv_sec < kRacySeconds;
}

// The cached state of one scope's file.
struct Hive {
  fs::path path;
  bool loaded = false;   // the fields below describe the file as last seen
  bool present = false;  // the file exists
  int readError = 0;     // errno of a file that exists but cannot be read
  bool tooLarge = false;
  FileIdentity identity;
  bool racy = true;
  std::string bytes;  // the text read (at most the size limit)
  hive::Key root;
  bool damaged = false;       // not all of the file was taken: no header, bad lines, too large, unreadable
  bool damageCopied = false;  // the damaged content has been kept as "<file>.damaged-<date>"
  uid_t owner = 0;
  mode_t mode = 0;
};

struct Store {
  std::mutex mutex;
  Hive user;
  Hive machine;

  Hive& Of(SettingsScope scope) { return scope == SettingsScope::User ? user : machine; }
};

Store& TheStore() {
  static Store store;
  return store;
}

// Reads at most the size limit plus one byte. Returns 0 or an errno value.
int ReadHiveFile(const fs::path& path, std::string& bytes, struct stat& st) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return errno;
  int result = 0;
  if (::fstat(fd, &st) != 0) {
    result = errno;
  } else if (!S_ISREG(st.st_mode)) {
    result = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
  } else {
    const std::size_t wanted = hive::kMaxFileBytes + 1;
    bytes.resize(wanted);
    std::size_t got = 0;
    while (got < wanted) {
      const ssize_t n = ::read(fd, bytes.data() + got, wanted - got);
      if (n < 0) {
        if (errno == EINTR) continue;
        result = errno;
        break;
      }
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    bytes.resize(result ? 0 : got);
  }
  ::close(fd);
  return result;
}

void SetAbsent(Hive& h) {
  const fs::path path = h.path;
  h = Hive{};
  h.path = path;
  h.loaded = true;
}

void SetUnreadable(Hive& h, int error, const FileIdentity& identity) {
  const bool alreadyReported = h.loaded && h.present && h.readError == error;
  if (!alreadyReported) {
    Warn(h.path.string() + ": cannot be read (" + ErrorText(error) +
         "); defaults are used and a copy is kept before the next write replaces it");
  }
  const bool copied = alreadyReported && h.damageCopied;
  const fs::path path = h.path;
  h = Hive{};
  h.path = path;
  h.loaded = true;
  h.present = true;
  h.readError = error;
  h.identity = identity;
  h.racy = false;
  h.damaged = true;
  h.damageCopied = copied;
}

// Brings the cache of scope up to date with its file. force: read the content even when the
// file's identity did not change (under the write lock).
void Refresh(Hive& h, SettingsScope scope, bool force) {
  const fs::path path = SettingsFilePath(scope);
  if (path != h.path) {
    h = Hive{};
    h.path = path;
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) {
      if (!(h.loaded && !h.present)) SetAbsent(h);
      return;
    }
    SetUnreadable(h, error, FileIdentity{});
    return;
  }
  if (!force && h.loaded && h.present && !h.racy && h.identity == IdentityOf(st)) return;

  std::string bytes;
  struct stat opened {};
  const int error = ReadHiveFile(path, bytes, opened);
  if (error != 0) {
    SetUnreadable(h, error, IdentityOf(st));
    return;
  }
  const bool tooLarge = bytes.size() > hive::kMaxFileBytes;
  if (tooLarge) bytes.resize(hive::kMaxFileBytes);

  const bool sameContent = h.loaded && h.present && h.readError == 0 && h.tooLarge == tooLarge && h.bytes == bytes;
  h.loaded = true;
  h.present = true;
  h.readError = 0;
  h.identity = IdentityOf(opened);
  h.racy = IsRacy(opened.st_mtim);
  h.owner = opened.st_uid;
  h.mode = opened.st_mode & 07777;
  if (sameContent) return;

  std::string_view text = bytes;
  if (tooLarge) {
    // The line cut by the limit is not taken: a cut value could still look valid.
    const std::size_t lastEnd = text.rfind('\n');
    text = text.substr(0, lastEnd == std::string_view::npos ? 0 : lastEnd + 1);
  }
  hive::ParseResult parsed = hive::Parse(text, path.string());
  if (!parsed.hasHeader) {
    Warn(path.string() + ": not a settings file (the first line is not \"KVREG 1\"); defaults are used "
                         "and a copy is kept before the next write replaces it");
  } else {
    for (const std::string& warning : parsed.warnings) Warn(warning);
    if (tooLarge) {
      Warn(path.string() + ": larger than " + std::to_string(hive::kMaxFileBytes) + " bytes; the rest is ignored");
    }
  }
  h.tooLarge = tooLarge;
  h.bytes = std::move(bytes);
  h.root = std::move(parsed.root);
  h.damaged = !parsed.hasHeader || parsed.damagedLines > 0 || tooLarge;
  h.damageCopied = false;
}

// Creates the missing folders of folder with the mode. Returns an error text, empty on success.
std::string EnsureFolder(const fs::path& folder, mode_t mode) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) == 0) {
    return S_ISDIR(st.st_mode) ? std::string() : folder.string() + " is not a folder";
  }
  fs::path partial;
  for (const fs::path& part : folder) {
    partial /= part;
    if (::mkdir(partial.c_str(), mode) != 0 && errno != EEXIST) {
      return "cannot create " + partial.string() + ": " + ErrorText(errno);
    }
  }
  return {};
}

// Holds an exclusive advisory lock on "<file>.lock" for its lifetime.
class FileLock {
public:
  explicit FileLock(const fs::path& file) {
    fs::path lockPath = file;
    lockPath += ".lock";
    fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd_ < 0) {
      error_ = "cannot open " + lockPath.string() + ": " + ErrorText(errno);
      return;
    }
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      error_ = "cannot lock " + lockPath.string() + ": " + ErrorText(errno);
      return;
    }
  }
  ~FileLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  const std::string& Error() const { return error_; }

private:
  int fd_ = -1;
  std::string error_;
};

std::string UtcStamp() {
  const std::time_t now = std::time(nullptr);
  struct tm parts {};
  ::gmtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &parts);
  return text;
}

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Copies the damaged file to "<file>.damaged-<date>" (mode 0600). Returns an error text.
std::string KeepDamagedCopy(const fs::path& path) {
  const int source = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (source < 0) return "cannot read " + path.string() + " to keep a copy: " + ErrorText(errno);
  struct stat st {};
  if (::fstat(source, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(source);
    return path.string() + " is not a regular file; it is left alone";
  }
  const std::string stamp = UtcStamp();
  fs::path copyPath;
  int target = -1;
  for (int attempt = 0; attempt < 100 && target < 0; ++attempt) {
    copyPath = path;
    copyPath += ".damaged-" + stamp + (attempt ? "-" + std::to_string(attempt) : std::string());
    target = ::open(copyPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
    if (target < 0 && errno != EEXIST) break;
  }
  if (target < 0) {
    const int error = errno;
    ::close(source);
    return "cannot create a copy of " + path.string() + ": " + ErrorText(error);
  }
  std::string error;
  char buffer[65536];
  while (error.empty()) {
    const ssize_t n = ::read(source, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = "cannot read " + path.string() + ": " + ErrorText(errno);
    if (n <= 0) break;
    if (!WriteAll(target, buffer, static_cast<std::size_t>(n))) error = "cannot write " + copyPath.string() + ": " + ErrorText(errno);
  }
  if (error.empty() && ::fsync(target) != 0) error = "cannot flush " + copyPath.string() + ": " + ErrorText(errno);
  ::close(target);
  ::close(source);
  if (!error.empty()) {
    ::unlink(copyPath.c_str());
    return error;
  }
  Warn(path.string() + ": the damaged file is kept as " + copyPath.string());
  return {};
}

// Replaces path with text: temporary file beside it, flush, rename, folder flush. A symbolic
// link stays a link: the file it leads to is replaced.
std::string ReplaceFile(const fs::path& requested, const std::string& text, mode_t mode) {
  const fs::path path = SaveTargetOf(requested);
  TemporaryFile temp = CreateTemporaryBeside(path);
  if (temp.fd < 0) return "cannot create a temporary file beside " + path.string() + ": " + ErrorText(errno);
  std::string error;
  if (::fchmod(temp.fd, mode) != 0) error = "cannot set the mode of " + temp.path.string() + ": " + ErrorText(errno);
  if (error.empty() && !WriteAll(temp.fd, text.data(), text.size())) error = "cannot write " + path.string() + ": " + ErrorText(errno);
  if (error.empty() && ::fsync(temp.fd) != 0) error = "cannot flush " + path.string() + ": " + ErrorText(errno);
  if (::close(temp.fd) != 0 && error.empty()) error = "cannot close " + path.string() + ": " + ErrorText(errno);
  if (error.empty() && ::rename(temp.path.c_str(), path.c_str()) != 0) {
    error = "cannot replace " + path.string() + ": " + ErrorText(errno);
  }
  if (!error.empty()) {
    ::unlink(temp.path.c_str());
    return error;
  }
  SyncFolder(path.parent_path());
  return {};
}

}  // namespace

fs::path SettingsFilePath(SettingsScope scope) {
  if (scope == SettingsScope::User) return ConfigHome() / "kelvane" / "user.kvreg";
  return FirstConfigDir() / "kelvane" / "machine.kvreg";
}

namespace hive_cache {

void Read(SettingsScope scope, const std::function<void(const hive::Key& root)>& reader) {
  Store& store = TheStore();
  std::lock_guard lock(store.mutex);
  Hive& h = store.Of(scope);
  Refresh(h, scope, false);
  reader(h.root);
}

bool Write(SettingsScope scope, const std::function<Change(hive::Key& root)>& mutate) {
  Store& store = TheStore();
  std::lock_guard lock(store.mutex);
  Hive& h = store.Of(scope);
  const fs::path path = SettingsFilePath(scope);
  const bool user = scope == SettingsScope::User;

  std::string error = EnsureFolder(path.parent_path(), user ? 0700 : 0755);
  if (!error.empty()) {
    Warn("write refused: " + error);
    return false;
  }
  FileLock fileLock(path);
  if (!fileLock.Error().empty()) {
    Warn("write refused: " + fileLock.Error());
    return false;
  }
  Refresh(h, scope, true);
  if (h.damaged && h.present && !h.damageCopied) {
    error = KeepDamagedCopy(path);
    if (!error.empty()) {
      Warn("write refused, the damaged file is not replaced: " + error);
      return false;
    }
    h.damageCopied = true;
  }

  const Change change = mutate(h.root);
  if (change == Change::Refused) return false;
  if (change == Change::Unchanged) return true;

  std::string text = hive::Serialize(h.root);
  if (text.size() > hive::kMaxFileBytes) {
    Warn("write refused: " + path.string() + " would grow beyond " + std::to_string(hive::kMaxFileBytes) + " bytes");
    h.loaded = false;  // the tree holds the refused change; read the file again
    return false;
  }
  error = ReplaceFile(path, text, user ? 0600 : 0644);
  if (!error.empty()) {
    Warn("write failed: " + error);
    h.loaded = false;
    return false;
  }
  // The cache now holds what was written; the next read confirms it by content.
  h.loaded = true;
  h.present = true;
  h.readError = 0;
  h.tooLarge = false;
  h.identity = FileIdentity{};
  h.racy = true;
  h.bytes = std::move(text);
  h.damaged = false;
  h.damageCopied = false;
  h.owner = ::geteuid();
  h.mode = user ? 0600 : 0644;
  return true;
}

SettingsTrust Trust(SettingsScope scope) {
  Store& store = TheStore();
  std::lock_guard lock(store.mutex);
  Hive& h = store.Of(scope);
  Refresh(h, scope, false);
  SettingsTrust trust;
  if (!h.present) return trust;
  const std::string file = h.path.string();
  if (h.readError != 0) {
    trust.trusted = false;
    trust.reason = file + " cannot be read";
    return trust;
  }
  const uid_t expectedOwner = scope == SettingsScope::User ? ::geteuid() : 0;
  if (h.owner != expectedOwner) {
    trust.trusted = false;
    trust.reason = file + " is owned by user " + std::to_string(h.owner) + ", not by " +
                   (scope == SettingsScope::User ? "the current user" : "root");
  } else if ((h.mode & 022) != 0) {
    trust.trusted = false;
    trust.reason = file + " is writable by group or others";
  }
  return trust;
}

}  // namespace hive_cache

SettingsTrust HiveTrust(SettingsScope scope) { return hive_cache::Trust(scope); }

}  // namespace kv::base
