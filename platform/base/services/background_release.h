#pragma once
// Large structures a step no longer needs (a solved mesh, the results mesh and fields of a
// finished post-processing) are freed on a thread of their own while the program goes on.
// Releases run one at a time in the order handed over; WaitForBackgroundReleases() returns
// once every release handed over before it has run. The process waits for them before its
// static objects go. Only while a BackgroundReleases scope is open (a batch run) do they go
// to that thread; otherwise they run at once on the caller's thread, so a program that
// stays up (the desktop, the automation server) frees where it always did.

#include <functional>
#include <memory>

namespace kv::base {

/// While one is open, releases run on the release thread; its end waits for them.
class BackgroundReleases {
public:
  BackgroundReleases();
  ~BackgroundReleases();
  BackgroundReleases(const BackgroundReleases&) = delete;
  BackgroundReleases& operator=(const BackgroundReleases&) = delete;
};

/// Runs `release` on the release thread (at once when no BackgroundReleases scope is open).
/// It must only free what it owns.
void ReleaseInBackground(std::function<void()> release);

/// Frees the object on the release thread.
template <class T>
void ReleaseInBackground(std::unique_ptr<T> object) {
  if (!object) return;
  std::shared_ptr<T> owned(std::move(object));
  ReleaseInBackground(std::function<void()>([owned]() mutable { owned.reset(); }));
}

/// Waits until the releases handed over so far have run.
void WaitForBackgroundReleases();

}  // namespace kv::base
