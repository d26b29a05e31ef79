#include "post/gui/hsfield/ac_animation.h"

#include <algorithm>
#include <cmath>

#include "platform/gui/painter_dc.h"
#include "post/gui/field/animation_player.h"
#include "post/harmonicdoc/harmonic_document.h"

namespace kv::post::gui {


AcPhaseAnimation::AcPhaseAnimation(DavuZaduzEddy::ShowDoc& doc, Render render, QObject* parent)
    : QObject(parent), doc_(doc), render_(std::move(render)) {
  QObject::connect(&timer_, &QTimer::timeout, this, [this] { Step(); });
}

AcPhaseAnimation::~AcPhaseAnimation() { Stop(); }

std::vector<double> AcPhaseAnimation::PhaseSteps(double step) {
  std::vector<double> out;
  if (!(step > 0)) return out;
  // Counted, not summed, so that rounding does not add or lose the last phase.
  for (int i = 0;; ++i) {
    const double phase = i * step;
    if (!(phase < 360)) break;
    out.push_back(phase);
  }
  return out;
}

void AcPhaseAnimation::Start(double phaseStep, int intervalMs) {
  Stop();
  phases_ = PhaseSteps(phaseStep);
  if (phases_.empty()) return;
  startPhase_ = doc_.GetPhase();
  store_ = std::make_unique<kv::ui::BitmapFrameStore>();
  framePhases_.clear();
  next_ = 0, played_ = 0;
  timer_.start(std::max(1, intervalMs));
}

void AcPhaseAnimation::Step() {
  if (next_ >= phases_.size()) return;
  const double phase = phases_[next_++];
  doc_.SetPhase(phase);
  if (onPhase) onPhase(phase);
  const QImage frame = render_ ? render_() : QImage();
  // A frame that cannot be rendered or kept is left out; the next phase is still recorded.
  if (!frame.isNull() && store_->Add(kv::gui::FromQImage(frame))) {
    framePhases_.push_back(phase);
    shown_ = frame;
    if (onFrame) onFrame(frame);
  }
  if (next_ < phases_.size()) return;
  timer_.stop();
  if (store_->GetCount() == 0) {
    Stop();
    return;
  }
  Play();
}

void AcPhaseAnimation::Play() {
  store_->Get(0);  // maps the file here, so the worker only reads
  delay_ = speed_.Delay();
  player_ = std::make_unique<AnimationPlayer>(*store_, delay_, [this](std::uint64_t frame, std::shared_ptr<gfx::Bitmap> bitmap) {
    // Posted to the GUI thread: dropped by Qt when the animation is gone first.
    QMetaObject::invokeMethod(
        this,
        [this, frame, bitmap] {
          if (player_ == nullptr || frame >= framePhases_.size()) return;
          player_->Taken();
          shown_ = kv::gui::ToQImage(*bitmap);
          ++played_;
          if (onPhase) onPhase(framePhases_[static_cast<std::size_t>(frame)]);
          if (onFrame) onFrame(shown_);
        },
        Qt::QueuedConnection);
  });
}

void AcPhaseAnimation::Stop() {
  const bool active = timer_.isActive() || player_ != nullptr || store_ != nullptr;
  timer_.stop();
  player_.reset();  // stops the worker at its wait and joins it
  store_.reset();   // the frames' file goes with it
  if (active) {
    doc_.SetPhase(startPhase_);
    if (onPhase) onPhase(startPhase_);
  }
}

int AcPhaseAnimation::FrameCount() const { return store_ ? static_cast<int>(store_->GetCount()) : 0; }

QImage AcPhaseAnimation::Frame(int index) {
  if (store_ == nullptr || index < 0) return {};
  const std::shared_ptr<gfx::Bitmap> b = player_ ? player_->Frame(static_cast<std::uint64_t>(index))
                                                 : store_->Get(static_cast<std::uint64_t>(index));
  return b ? kv::gui::ToQImage(*b) : QImage();
}

bool AcPhaseAnimation::Faster() {
  const bool changed = speed_.Faster();
  delay_ = speed_.Delay();
  return changed;
}

bool AcPhaseAnimation::Slower() {
  const bool changed = speed_.Slower();
  delay_ = speed_.Delay();
  return changed;
}

}  // namespace kv::post::gui
