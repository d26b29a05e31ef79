// A sandbox for tests that drive the automation server in another process: a private folder
// for the runtime's socket and the program's settings, and the remote runtime started and shut
// down around the test, with the environment put back afterwards.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kv::automation::testing {

class RemoteSandbox {
public:
  /// Makes /tmp/<prefix>-XXXXXX (short: socket paths are limited to 107 bytes) with run/ (the
  /// owner's only) and work/, points the XDG folders into it and Qt at its offscreen platform,
  /// registers the automation classes served by `server` and starts the remote runtime as
  /// `client`. Empty when all went well, else what failed.
  std::string Start(const std::string& prefix, const std::string& client, const std::string& server);

  /// The process serving "Kelvane.Application" in this sandbox, while one is registered.
  std::optional<pid_t> ServerPid() const;

  /// Shuts the runtime down, waits up to 20 s for `server` to end (then kills it), puts the
  /// environment back and removes the folder.
  void Stop(std::optional<pid_t> server);

  /// Sets an environment variable until Stop, keeping its old value.
  void Set(const std::string& name, const std::string& value);

  const std::filesystem::path& root() const { return root_; }

private:
  std::filesystem::path root_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace kv::automation::testing
