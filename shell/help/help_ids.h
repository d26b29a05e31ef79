#pragma once
// Help ids and the embedded help context. A help id is a band (steps of 0x10000) and an
// offset; windows publish their resource id + 0x20000, and the help file maps the band-7 form
// of an id (0x70000 + offset) to a page. The context holds the id of the window the user
// works in and a stack of the ids that modal windows took over; the help pane shows the
// topic of the current id.

#include <cstdint>
#include <deque>
#include <functional>

#include "kit/observers/observable.h"

namespace kv::shell {

inline constexpr std::uint32_t kHelpBandStep = 0x10000;
inline constexpr std::uint32_t kTopicBand = 0x70000;
/// Windows publish their resource id plus this.
inline constexpr std::uint32_t kResourceHelpBase = 0x20000;
/// The help pane's own id (resource 144): publishing it never changes the context.
inline constexpr std::uint32_t kHelpPaneHelpId = kResourceHelpBase + 144;
/// The home topic of the help: band 7, offset 128.
inline constexpr std::uint32_t kHomeTopicId = kTopicBand + 128;

/// The topic id of a help id: ids of bands 0 to 6 move to band 7 keeping their offset; an id
/// of 0x70000 or more is its own topic id.
std::uint32_t TopicIdOf(std::uint32_t helpId);

/// The main frame's help context. What to do when the current topic is to be shown is the
/// owner's (the main frame shows it in the help pane when the pane follows the context).
class CEmbeddedHelpContext : public Observer<unsigned long> {
public:
  using ShowTopic = std::function<void(std::uint32_t topicId)>;
  explicit CEmbeddedHelpContext(ShowTopic show = {}) : show_(std::move(show)) {}
  virtual ~CEmbeddedHelpContext() = default;

  void SetShowTopic(ShowTopic show) { show_ = std::move(show); }
  /// Publishes an id: the current id again or the pane's own id change nothing; 0 shows the
  /// current id's topic again.
  void Notify(unsigned long id) override;
  /// Saves the current id before a modal window takes the context over.
  void Enter();
  /// Restores and publishes the id saved by the matching Enter and returns it; with nothing
  /// saved returns the current id and changes nothing.
  unsigned long Leave();
  /// The current id in band-7 form.
  std::uint32_t GetTopicId() const { return TopicIdOf(current_); }
  std::uint32_t CurrentId() const { return current_; }
  std::size_t SavedCount() const { return saved_.size(); }

private:
  std::uint32_t current_ = 0;
  std::deque<std::uint32_t> saved_;
  ShowTopic show_;
};

}  // namespace kv::shell
