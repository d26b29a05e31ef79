#include "platform/com/remote/runtime_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/base/services/trace.h"

namespace kv::com::remote {
namespace fs = std::filesystem;
namespace {

bool ValidSocketName(const std::string& name) {
  if (name.empty() || name.size() > 100 || name.front() == '.') return false;
  if (name.size() < 6 || name.compare(name.size() - 5, 5, ".sock") != 0) return false;
  for (char c : name)
    if (c == '/' || c == '\0' || c == '\n') return false;
  return true;
}

bool ParseNumber(const std::string& text, std::uint64_t* out) {
  if (text.empty() || text.size() > 20) return false;
  std::uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    const std::uint64_t next = v * 10 + static_cast<std::uint64_t>(c - '0');
    if (next / 10 != v) return false;
    v = next;
  }
  *out = v;
  return true;
}

}  // namespace

fs::path RuntimeFolderPath() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') return fs::path(runtime) / "kelvane";
  return fs::path("/tmp") / ("kelvane-" + std::to_string(::geteuid()));
}

HRESULT PrepareRuntimeFolder(fs::path* folder) {
  const fs::path path = RuntimeFolderPath();
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    kv::base::TraceLine("automation: cannot create the runtime folder " + path.string() + ": " + std::strerror(errno));
    return E_ACCESSDENIED;
  }
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    kv::base::TraceLine("automation: cannot read the runtime folder " + path.string() + ": " + std::strerror(errno));
    return E_ACCESSDENIED;
  }
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
    kv::base::TraceLine("automation: the runtime folder " + path.string() +
                        " is not a private folder of this user (a link, another owner, or group or other "
                        "permissions); remote calls are refused");
    return E_ACCESSDENIED;
  }
  if (folder) *folder = path;
  return S_OK;
}

std::optional<std::uint64_t> ProcessStartTime(pid_t pid) {
  if (pid <= 0) return std::nullopt;
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), {});
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(text.substr(close + 1));
  std::string field;
  // Fields after the name start with the state (field 3); the start time is field 22.
  for (int index = 3; index <= 22; ++index) {
    if (!(fields >> field)) return std::nullopt;
    if (index == 3 && (field == "Z" || field == "X" || field == "x")) return std::nullopt;
  }
  std::uint64_t start = 0;
  if (!ParseNumber(field, &start)) return std::nullopt;
  return start;
}

bool EntryOwnerAlive(const EntryFile& entry) {
  const auto start = ProcessStartTime(entry.pid);
  return start && *start == entry.startTime;
}

HRESULT WriteEntryExclusive(const fs::path& folder, const std::string& name, const EntryFile& entry) {
  std::ostringstream text;
  text << "socket=" << entry.socket << "\npid=" << entry.pid << "\nstart=" << entry.startTime
       << "\nobject=" << entry.objectId << "\n";
  const std::string body = text.str();
  const fs::path temporary = folder / ("." + name + "." + std::to_string(::getpid()) + ".tmp");
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return E_FAIL;
  const bool written = ::write(fd, body.data(), body.size()) == static_cast<ssize_t>(body.size());
  ::close(fd);
  if (!written) {
    ::unlink(temporary.c_str());
    return E_FAIL;
  }
  // link() never replaces an existing name: two publishers cannot both win.
  const int linked = ::link(temporary.c_str(), (folder / name).c_str());
  const int error = errno;
  ::unlink(temporary.c_str());
  if (linked == 0) return S_OK;
  return error == EEXIST ? CO_E_OBJISREG : E_FAIL;
}

std::optional<EntryFile> ReadEntry(const fs::path& folder, const std::string& name) {
  const int fd = ::open((folder / name).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  char buffer[1024];
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  ::close(fd);
  if (n <= 0 || n == static_cast<ssize_t>(sizeof buffer)) return std::nullopt;
  std::istringstream lines(std::string(buffer, static_cast<std::size_t>(n)));
  EntryFile entry;
  std::string line;
  int seen = 0;
  while (std::getline(lines, line)) {
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) return std::nullopt;
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    std::uint64_t number = 0;
    if (key == "socket") {
      if (!ValidSocketName(value)) return std::nullopt;
      entry.socket = value;
      seen |= 1;
    } else if (key == "pid") {
      if (!ParseNumber(value, &number) || number == 0 || number > 0x7FFFFFFF) return std::nullopt;
      entry.pid = static_cast<pid_t>(number);
      seen |= 2;
    } else if (key == "start") {
      if (!ParseNumber(value, &entry.startTime)) return std::nullopt;
      seen |= 4;
    } else if (key == "object") {
      if (!ParseNumber(value, &entry.objectId)) return std::nullopt;
      seen |= 8;
    } else {
      return std::nullopt;
    }
  }
  if (seen != 15) return std::nullopt;
  return entry;
}

void RemoveEntryIf(const fs::path& folder, const std::string& name, const EntryFile& expected) {
  const auto now = ReadEntry(folder, name);
  if (now && *now == expected) ::unlink((folder / name).c_str());
}

namespace {

// The pid in "<text>-<pid><suffix>" (sockets) or "<text>.<pid><suffix>" (temporary entries).
std::optional<pid_t> PidBefore(const std::string& name, const std::string& suffix, char separator) {
  if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
    return std::nullopt;
  const std::string stem = name.substr(0, name.size() - suffix.size());
  const std::size_t at = stem.rfind(separator);
  std::uint64_t pid = 0;
  if (at == std::string::npos || at == 0 || !ParseNumber(stem.substr(at + 1), &pid) || pid == 0 || pid > 0x7FFFFFFF)
    return std::nullopt;
  return static_cast<pid_t>(pid);
}

}  // namespace

void RemoveStaleFiles(const fs::path& folder) {
  std::error_code error;
  std::vector<std::string> names;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    names.push_back(it->path().filename().string());
  for (const std::string& name : names) {
    const fs::path path = folder / name;
    std::optional<pid_t> owner;
    if (name.front() == '.') {
      owner = PidBefore(name, ".tmp", '.');
    } else if (ValidSocketName(name)) {
      owner = PidBefore(name, ".sock", '-');
      struct stat st {};
      if (::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) owner.reset();
    } else if (name.rfind("class-", 0) == 0 || name.rfind("active-", 0) == 0 || name.rfind("rot-", 0) == 0) {
      if (const auto entry = ReadEntry(folder, name); entry && !EntryOwnerAlive(*entry)) {
        kv::base::TraceLine("automation: removed the stale entry " + name + " of process " + std::to_string(entry->pid));
        RemoveEntryIf(folder, name, *entry);
      }
      continue;
    }
    if (!owner || ProcessStartTime(*owner)) continue;
    if (::unlink(path.c_str()) == 0)
      kv::base::TraceLine("automation: removed " + name + " of process " + std::to_string(*owner) + ", which has ended");
  }
}

}  // namespace kv::com::remote
