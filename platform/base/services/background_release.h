#pragma once
// Large structures a step no longer needs (a solved mesh, the results mesh and fields of a
// finished post-processing) are freed on a thread of their own while the program goes on.
// Releases run one at a time in the order handed over; WaitForBackgroundReleases() returns
// once every release handed over before it has run. The process waits for them before its
// static objects go. Only while a BackgroundReleases scope is open (a batch run) do they go
// to that thread; otherwise they run at once on the caller's thread, so a program that
// stays up (the desktop, the automation server) frees where it always did.
// A run that ends its process may say so before its last problem: what that problem held is
// then left to the process's exit, which gives all its pages back at once, instead of being
// freed piece by piece while the process waits to end.

#include <filesystem>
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

  /// The process ends once the problem now starting is done: from here to the scope's end,
  /// releases of a finished problem's holdings are not run. What they own stays allocated
  /// (never destroyed) until the exit.
  void LastProblemEndsProcess();
};

/// What becomes of the pages a release frees: given back to the system after it, or kept by
/// the allocator for the work that follows, which then reuses them instead of faulting in
/// fresh ones (and giving them back would flush the address translations of every thread of
/// that work while it runs).
enum class FreedPages { returned, kept };

/// What a release frees: memory the work under way may need again (always run), or what a
/// finished problem held, which nothing needs freed when the process ends after that problem.
/// Only the latter may be left to the exit, and only when it owns nothing but memory.
enum class ReleaseOf { work, finishedProblem };

/// Whether releases go to the release thread now (a BackgroundReleases scope is open).
bool ReleasesInBackground();

/// Runs `release` on the release thread (at once when no BackgroundReleases scope is open).
/// It must only free what it owns.
void ReleaseInBackground(std::function<void()> release, FreedPages pages = FreedPages::returned,
                         ReleaseOf of = ReleaseOf::work);

/// Frees the object on the release thread.
template <class T>
void ReleaseInBackground(std::unique_ptr<T> object, FreedPages pages = FreedPages::returned,
                         ReleaseOf of = ReleaseOf::work) {
  if (!object) return;
  std::shared_ptr<T> owned(std::move(object));
  ReleaseInBackground(std::function<void()>([owned]() mutable { owned.reset(); }), pages, of);
}

/// Runs `release` on the release thread whether or not a BackgroundReleases scope is open: for
/// work that frees beside its own parallel steps wherever it runs, and waits for its releases
/// (WaitForBackgroundReleases) before it returns.
void ReleaseOnReleaseThread(std::function<void()> release, FreedPages pages = FreedPages::returned);

/// Removes the file at path as a release of the work under way (on the release thread while a
/// scope is open, else at once): its pages go with it. The name is removed only while it still
/// holds the file it holds now, since a name given up may be taken by a new file before the
/// release runs. Errors are ignored.
void RemoveFileInBackground(const std::filesystem::path& path);

/// Waits until the releases handed over so far have run.
void WaitForBackgroundReleases();

}  // namespace kv::base
