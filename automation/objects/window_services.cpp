/*
 * Keeps the one set of window callbacks shared by the automation objects, and uses it with the
 * application's main frame to tell whether a frame pointer still belongs to a window.
 */
#include "automation/objects/window_services.h"

#include <algorithm>

#include "platform/doc/application.h"

namespace Autoplex {
namespace {
WindowServices& Services() {
  static WindowServices services;
  return services;
}
}  // namespace

void SetWindowServices(WindowServices services) { Services() = std::move(services); }
const WindowServices& GetWindowServices() { return Services(); }

bool HasMainWindow() {
  kv::doc::Application* application = kv::doc::Application::Current();
  return application != nullptr && application->GetMainFrame() != nullptr && static_cast<bool>(Services().childFrames);
}

bool IsLiveFrame(const kv::doc::Frame* frame) {
  // HasMainWindow comes first because the lines below use Current() and childFrames untested.
  if (!frame || !HasMainWindow()) return false;
  if (kv::doc::Application::Current()->GetMainFrame() == frame) return true;
  const std::vector<kv::doc::Frame*> frames = Services().childFrames();
  return std::find(frames.begin(), frames.end(), frame) != frames.end();
}

}  // namespace Autoplex
