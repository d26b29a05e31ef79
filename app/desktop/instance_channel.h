#pragma once
// One desktop program per user: the first start listens on a local socket in the user's own
// runtime folder; a second start with files hands their paths to it and ends. The socket is
// reachable only by its owner (folder 0700), and every connection's peer is checked to be the
// same user before anything it sends is read.

#include <QObject>
#include <QSocketNotifier>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/open_request.h"

namespace kv::desktop {

using kv::shell::kMaxRequestBytes;
using kv::shell::kMaxRequestPaths;


/// The socket of this user's desktop program: $XDG_RUNTIME_DIR/kelvane/desktop.sock, or
/// /tmp/kelvane-<uid>/desktop.sock without a runtime folder.
std::filesystem::path DefaultInstanceSocket();

/// Sends the paths (made absolute) to the program listening on the socket; true when it took
/// them. False when nobody listens, or refused; also when the socket's folder is not this user's
/// private folder (a link, another owner, group or other permissions) or the listener is
/// another user: nothing is sent then.
bool SendToRunningInstance(const std::filesystem::path& socket, const std::vector<std::string>& paths);

/// The listening side, served on the Qt event loop.
class InstanceServer : public QObject {
public:
  using OpenRequest = std::function<void(const std::vector<std::string>& paths)>;
  explicit InstanceServer(OpenRequest open, QObject* parent = nullptr);
  ~InstanceServer() override;
  /// Binds the socket (making its folder 0700 when missing); false with a reason when another
  /// instance listens there already or the socket cannot be made.
  bool Listen(const std::filesystem::path& socket, std::string* reason = nullptr);
  /// Requests refused because their peer was another user (tests).
  int RefusedPeers() const { return refused_; }

private:
  void Accept();
  int listener_ = -1;
  std::filesystem::path path_;
  std::unique_ptr<QSocketNotifier> notifier_;
  OpenRequest open_;
  int refused_ = 0;
};

}  // namespace kv::desktop
