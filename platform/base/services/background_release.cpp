#include "platform/base/services/background_release.h"

#include <malloc.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace kv::base {
namespace {

class Releaser {
public:
  ~Releaser() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  void Add(std::function<void()> release, FreedPages pages) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back({std::move(release), pages});
      ++added_;
      if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    }
    wake_.notify_all();
  }

  void Wait() {
    std::unique_lock lock(mutex_);
    const std::uint64_t target = added_;
    done_.wait(lock, [&] { return finished_ >= target; });
  }

private:
  void Run() {
    std::unique_lock lock(mutex_);
    while (true) {
      wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping, nothing left
      std::function<void()> release = std::move(queue_.front().release);
      const FreedPages pages = queue_.front().pages;
      queue_.pop_front();
      lock.unlock();
      try {
        release();
      } catch (...) {
        // A release only frees memory; nothing is left to report to.
      }
      release = nullptr;
      // Returned pages go back to the system here rather than at the end of the process.
      if (pages == FreedPages::returned) malloc_trim(0);
      lock.lock();
      ++finished_;
      done_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_, done_;
  struct Queued {
    std::function<void()> release;
    FreedPages pages;
  };
  std::deque<Queued> queue_;
  std::uint64_t added_ = 0, finished_ = 0;
  bool stopping_ = false;
  std::thread thread_;
};

std::atomic<int> openScopes{0};
// Set while the process is to end after the current problem (LastProblemEndsProcess).
std::atomic<bool> processEnding{false};

// Releases left to the exit: kept reachable and never run or destroyed, so that nothing of
// them runs beside the static destructors either.
void LeaveToExit(std::function<void()> release) {
  static std::mutex mutex;
  static auto* left = new std::vector<std::function<void()>>();
  std::lock_guard lock(mutex);
  left->push_back(std::move(release));
}

Releaser& TheReleaser() {
  static Releaser releaser;
  return releaser;
}

}  // namespace

BackgroundReleases::BackgroundReleases() { openScopes.fetch_add(1); }

BackgroundReleases::~BackgroundReleases() {
  if (openScopes.fetch_sub(1) == 1) processEnding.store(false);
  WaitForBackgroundReleases();
}

void BackgroundReleases::LastProblemEndsProcess() { processEnding.store(true); }

bool ReleasesInBackground() { return openScopes.load() > 0; }

void ReleaseInBackground(std::function<void()> release, FreedPages pages, ReleaseOf of) {
  if (!release) return;
  if (of == ReleaseOf::finishedProblem && processEnding.load() && openScopes.load() > 0) {
    LeaveToExit(std::move(release));
    return;
  }
  if (openScopes.load() > 0) {
    TheReleaser().Add(std::move(release), pages);
    return;
  }
  try {
    release();
  } catch (...) {
    // A release only frees memory; nothing is left to report to.
  }
}

void ReleaseOnReleaseThread(std::function<void()> release, FreedPages pages) {
  if (release) TheReleaser().Add(std::move(release), pages);
}

void RemoveFileInBackground(const std::filesystem::path& path) {
  // An open descriptor keeps the file's inode from being given to a new file meanwhile, so
  // that its number tells whether the name still holds it.
  struct Held {
    explicit Held(int descriptor) : fd(descriptor) {}
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() { ::close(fd); }
    int fd;
  };
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    ::unlink(path.c_str());
    return;
  }
  auto held = std::make_shared<Held>(fd);
  ReleaseInBackground(
      [path, held]() mutable {
        struct stat now {}, named {};
        if (::fstat(held->fd, &now) == 0 && ::lstat(path.c_str(), &named) == 0 && now.st_dev == named.st_dev &&
            now.st_ino == named.st_ino)
          ::unlink(path.c_str());
        held.reset();
      },
      FreedPages::kept, ReleaseOf::work);
}

void WaitForBackgroundReleases() { TheReleaser().Wait(); }

}  // namespace kv::base
