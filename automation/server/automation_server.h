#pragma once
// The main program as an automation server: registering its classes (at every start), serving
// them to other processes of the same user, the running application object, and the end of
// a server started by a client when its clients let go.

#include <filesystem>
#include <functional>

#include "platform/com/values/hresult.h"

namespace Autoplex {

/// Writes the class entries of Application, Problem, Model and DataDoc (the local server is
/// the program with -Automation) and the interface library, in the user's scope.
kv::com::HRESULT RegisterAutomationClasses(const std::filesystem::path& program);
/// Removes what RegisterAutomationClasses wrote.
kv::com::HRESULT UnregisterAutomationClasses(const std::filesystem::path& program);

struct ServerOptions {
  /// Started by a client (-Automation or -Embedding): registers the running application and
  /// ends through lastRelease when the clients let go and the user has not taken control.
  bool automation = false;
  /// Called (on the apartment thread) when a server started for automation may end.
  std::function<void()> lastRelease;
};

/// Starts serving on the calling thread (the apartment): the remote layer, the four class
/// objects, and for an automation start the active object and the running-object entry.
/// A failure is traced and returned; the program then goes on without serving.
kv::com::HRESULT StartAutomationServer(const ServerOptions& options);
/// Revokes everything StartAutomationServer made and stops the remote layer.
void StopAutomationServer();
bool AutomationServerRunning();

}  // namespace Autoplex
