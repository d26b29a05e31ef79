#pragma once
// The playback of a recorded field-picture animation on a worker thread: the frames kept in a
// frame store are taken in order, one every delay (read afresh for each frame, so a speed change
// acts at once), and handed to a sink that posts them to the view; the GUI thread never waits
// for a frame. Destroying the player stops the thread at its wait and joins it.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

#include "platform/gfx/types.h"
#include "ui/gui/misc/helpers.h"

namespace kv::post::gui {

class AnimationPlayer {
public:
  /// Called on the worker thread with the frame's number and its bitmap.
  using Sink = std::function<void(std::uint64_t frame, std::shared_ptr<gfx::Bitmap> bitmap)>;

  /// Plays every frame of the store in a loop; the store must outlive the player.
  AnimationPlayer(kv::ui::BitmapFrameStore& store, const std::atomic<int>& delayMs, Sink sink);
  ~AnimationPlayer();
  AnimationPlayer(const AnimationPlayer&) = delete;
  AnimationPlayer& operator=(const AnimationPlayer&) = delete;

  /// A frame of the store, under the lock the playback takes too.
  std::shared_ptr<gfx::Bitmap> Frame(std::uint64_t index);
  /// Frames handed to the sink so far.
  std::uint64_t Shown() const { return shown_; }
  /// The view tells that it showed the frame it was handed; until then no other is handed.
  void Taken() { pending_ = false; }

private:
  void Run(std::stop_token stop);
  kv::ui::BitmapFrameStore& store_;
  const std::atomic<int>& delay_;
  Sink sink_;
  std::mutex storeLock_, waitLock_;
  std::condition_variable_any wake_;
  std::atomic<std::uint64_t> shown_{0};
  std::atomic<bool> pending_{false};
  std::jthread thread_;  // last: started after every other member is made, joined first
};

}  // namespace kv::post::gui
