/*
 * Random numbers come from the calling thread's own generator unless a process-wide source,
 * guarded by a mutex, is set.
 */
#include "platform/base/services/crt_random.h"

#include <mutex>

namespace kv::base {
namespace {

thread_local CrtRandom t_random;

std::mutex& SourceMutex() {
  static std::mutex mutex;
  return mutex;
}

std::function<int()>& Source() {
  static std::function<int()> source;
  return source;
}

}  // namespace

int CrtRand() {
  std::function<int()> source;
  {
    std::lock_guard lock(SourceMutex());
    // Copied under the lock and called after it, so a source may itself call SetRandomSource
    // without deadlock.
    source = Source();
  }
  return source ? source() : t_random.Next();
}

void CrtSeed(std::uint32_t seed) { t_random.Seed(seed); }

std::function<int()> SetRandomSource(std::function<int()> source) {
  std::lock_guard lock(SourceMutex());
  std::function<int()> previous = std::move(Source());
  Source() = std::move(source);
  return previous;
}

}  // namespace kv::base
