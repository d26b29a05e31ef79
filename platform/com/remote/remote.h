#pragma once
// The local server: calls, objects, errors and callbacks between processes of one user over
// Unix-domain sockets in the runtime folder (see runtime_folder.h).
//
// Threads: the apartment thread (the one that called Apartment::Initialize) runs every object
// method, every call through a proxy, every release and disconnect, and writes its own
// messages. One transport thread per process does all socket input, framing and limits, peer
// checks, greetings and pings; it hands complete messages to the apartment's inbox and never
// runs object code.
//
// Dispatch: the apartment drains its inbox from the event loop of its host (DispatchPending)
// and while it waits for the reply of an outgoing call. From the event loop, requests are
// dispatched only while no modal scope is raised; inside a wait, only the calls of the
// causality waited on (callbacks of the call in progress). Releases and the ends of connections
// are processed at top level only; replies and disconnect notices at once. Every dispatched
// call runs inside an AutomationCallScope, so prompts answer their default.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/com/values/unknown.h"
#include "platform/com/values/hresult.h"

namespace kv::com {

struct RemoteOptions {
  /// Name of this program in the socket's name and in the greeting ("KelvaneFennic", "TVL").
  std::string product;
  /// Listen for other processes (a server); a pure client only connects.
  bool serve = true;
};

/// Starts the remote layer on the apartment thread: the transport thread, and with serve a
/// listening socket <folder>/<product>-<pid>.sock (mode 0600). Class objects registered from
/// now on are published for other processes. E_UNEXPECTED off the apartment thread or when
/// already started; E_ACCESSDENIED for an unsafe runtime folder (a client may still start:
/// its remote operations then fail with E_ACCESSDENIED).
HRESULT InitializeRemote(const RemoteOptions& options);
/// Says goodbye on every connection, revokes this process's entries, closes and removes the
/// socket, stops the transport thread. Proxies still held fail with RPC_S_SERVER_UNAVAILABLE.
void ShutdownRemote();
bool RemoteActive();

/// How long a client waits for a started server to register its class (default 60 s).
void SetServerStartTimeout(std::chrono::milliseconds timeout);
/// A timeout for every outgoing call (none by default; then RPC_E_TIMEOUT).
void SetCallTimeout(std::chrono::milliseconds timeout);
/// After how long a waiting call writes one trace line "server busy" (default 5 s).
void SetPendingCallDelay(std::chrono::milliseconds delay);

/// Cuts every external connection of every exported object (Quit); takes effect after the
/// reply of the call being served, if any.
HRESULT DisconnectAll();

/// Processes what arrived (the host's event-loop step): replies and notices, and at top level,
/// unless a modal scope is raised, requests in arrival order, releases and closed connections.
void DispatchPending();
/// An eventfd that becomes readable when the inbox has something (for a host's event loop).
int InboxEventFd();
/// Makes the host's loop look again (from any thread and from signal handlers).
void WakeApartment();

/// A server that a client's activation started watches that client's process: the handler
/// runs on the apartment thread, from the host's loop, once that process has ended (at once
/// when it has ended already). Never for a server started otherwise.
void OnStarterEnded(std::function<void()> handler);
bool StartedByAClient();
/// The handler runs on the apartment thread, from the host's loop, when a client's connection
/// has closed (the client ended it, or its process ended) and no other client is connected.
void OnLastClientClosed(std::function<void()> handler);
/// Open connections of client processes other than the one that started this server.
std::size_t OtherClientCount();

/// Diagnostics and tests: objects this process exports, and requests waiting in its inbox.
std::size_t ExportedObjectCount();
std::size_t QueuedRequestCount();
/// The socket this process listens on (empty for a client).
std::filesystem::path ListeningSocketPath();

/// The event loop of an apartment. The console host (console clients, the test stand-in
/// server, tests) waits on the inbox; a GUI host watches InboxEventFd() from its own loop,
/// calls DispatchPending() when it fires and runs RunUntil as a nested loop.
class ApartmentHost {
public:
  virtual ~ApartmentHost() = default;
  /// Runs the loop until done() is true (checked after every step); false when the timeout
  /// ran out first.
  virtual bool RunUntil(const std::function<bool()>& done,
                        std::chrono::milliseconds timeout = std::chrono::milliseconds::max()) = 0;
};

class ConsoleApartmentHost : public ApartmentHost {
public:
  bool RunUntil(const std::function<bool()>& done,
                std::chrono::milliseconds timeout = std::chrono::milliseconds::max()) override;
};

/// The console host with a generous bound on every run, so that a test fails instead of hanging.
class TestApartmentHost final : public ConsoleApartmentHost {
public:
  explicit TestApartmentHost(std::chrono::milliseconds bound = std::chrono::seconds(120)) : bound_(bound) {}
  bool RunUntil(const std::function<bool()>& done,
                std::chrono::milliseconds timeout = std::chrono::milliseconds::max()) override;

private:
  std::chrono::milliseconds bound_;
};

}  // namespace kv::com
