#pragma once
// Large structures a step no longer needs (a solved mesh, the results mesh and fields of a
// finished post-processing) are freed on a thread of their own while the program goes on.
// Releases run one at a time in the order handed over; WaitForBackgroundReleases() returns
// once every release handed over before it has run. The process waits for them before its
// static objects go.

#include <functional>
#include <memory>

namespace kv::base {

/// Runs `release` on the release thread. It must only free what it owns.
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
