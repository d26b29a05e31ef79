#pragma once
// The animation of a harmonic field picture over one period: the picture is rendered once for
// every phase of the phase list (0, step, 2 step, ... below 360 degrees), on the GUI thread one
// phase per timer tick so that the window stays responsive, each frame kept in a frame store;
// then a worker plays the frames in a loop, posting each one to the GUI thread. Stopping (or
// destroying the animation) joins the worker and gives the document back its phase.

#include <QImage>
#include <QObject>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "post/picture/animation_speed.h"
#include "ui/gui/misc/helpers.h"

namespace DavuZaduzEddy {
class ShowDoc;
}

namespace kv::post::gui {

class AnimationPlayer;

class AcPhaseAnimation : public QObject {
public:
  /// The picture of the document at its current phase; a null image is not recorded.
  using Render = std::function<QImage()>;
  AcPhaseAnimation(DavuZaduzEddy::ShowDoc& doc, Render render, QObject* parent = nullptr);
  ~AcPhaseAnimation() override;

  /// The phases of one period, degrees: from 0 in steps of `step` while below 360.
  static std::vector<double> PhaseSteps(double step);

  /// Records one frame per phase of the step (every intervalMs), then plays them.
  void Start(double phaseStep, int intervalMs = 1);
  /// Ends recording or playback; the document's phase returns to that at the start.
  void Stop();
  bool Recording() const { return timer_.isActive(); }
  bool Playing() const { return player_ != nullptr; }
  double StartPhase() const { return startPhase_; }

  int FrameCount() const;
  /// The phase each recorded frame shows.
  const std::vector<double>& FramePhases() const { return framePhases_; }
  QImage Frame(int index);
  /// Frames shown by the playback so far.
  int FramesPlayed() const { return played_; }
  const QImage& ShownFrame() const { return shown_; }

  /// The frame delay: faster by 2/3, slower by 3/2 (the playback takes it at its next frame).
  bool Faster();
  bool Slower();
  const picture::AnimationSpeed& Speed() const { return speed_; }

  /// The phase box of the frame: told the phase of each recorded or played frame.
  std::function<void(double phase)> onPhase;
  /// Each frame as it is recorded or played.
  std::function<void(const QImage& frame)> onFrame;

private:
  void Step();
  void Play();

  DavuZaduzEddy::ShowDoc& doc_;
  Render render_;
  QTimer timer_;
  std::vector<double> phases_, framePhases_;
  std::size_t next_ = 0;
  double startPhase_ = 0;
  std::unique_ptr<kv::ui::BitmapFrameStore> store_;
  std::unique_ptr<AnimationPlayer> player_;
  picture::AnimationSpeed speed_;
  std::atomic<int> delay_{100};
  QImage shown_;
  int played_ = 0;
};

}  // namespace kv::post::gui
