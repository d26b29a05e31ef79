#include "post/gui/field/animation_player.h"

#include <algorithm>
#include <chrono>

namespace kv::post::gui {

AnimationPlayer::AnimationPlayer(kv::ui::BitmapFrameStore& store, const std::atomic<int>& delayMs, Sink sink)
    : store_(store), delay_(delayMs), sink_(std::move(sink)), thread_([this](std::stop_token stop) { Run(stop); }) {}

AnimationPlayer::~AnimationPlayer() {
  thread_.request_stop();  // wakes the wait at once
  if (thread_.joinable()) thread_.join();
}

std::shared_ptr<gfx::Bitmap> AnimationPlayer::Frame(std::uint64_t index) {
  std::lock_guard lock(storeLock_);
  return store_.Get(index);
}

void AnimationPlayer::Run(std::stop_token stop) {
  const std::uint64_t count = store_.GetCount();
  if (count == 0) return;
  for (std::uint64_t k = 0; !stop.stop_requested(); k = (k + 1) % count) {
    {
      std::unique_lock lock(waitLock_);
      const auto delay = std::chrono::milliseconds(std::max(0, delay_.load(std::memory_order_relaxed)));
      // Returns early only when asked to stop.
      wake_.wait_for(lock, stop, delay, [] { return false; });
      if (stop.stop_requested()) return;
    }
    // The view has not shown the last frame yet: this one waits for the next turn, so a
    // short delay never floods the GUI thread with frames.
    if (pending_.load()) {
      if (delay_.load(std::memory_order_relaxed) <= 0) {
        std::unique_lock lock(waitLock_);
        wake_.wait_for(lock, stop, std::chrono::milliseconds(1), [] { return false; });
      }
      k = (k + count - 1) % count;
      continue;
    }
    std::shared_ptr<gfx::Bitmap> bitmap = Frame(k);
    if (bitmap == nullptr) continue;
    pending_ = true;
    sink_(k, std::move(bitmap));
    ++shown_;
  }
}

}  // namespace kv::post::gui
