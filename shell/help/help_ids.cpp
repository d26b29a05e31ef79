/*
 * Maps help ids to band-7 topic ids and tracks the current id, with a stack for modal windows.
 */
#include "shell/help/help_ids.h"

namespace kv::shell {

std::uint32_t TopicIdOf(std::uint32_t helpId) {
  if (helpId >= kTopicBand) return helpId;
  // For 0x20090 the base is 0x20000; the offset 0x90 remains and the result is 0x70090.
  const std::uint32_t base = helpId < kHelpBandStep ? 0 : (helpId & ~(kHelpBandStep - 1));
  return helpId - base + kTopicBand;
}

void CEmbeddedHelpContext::Notify(unsigned long id) {
  const auto value = static_cast<std::uint32_t>(id);
  if (value != 0) {
    if (value == current_ || value == kHelpPaneHelpId) return;
    current_ = value;
  }
  if (show_) show_(GetTopicId());
}

void CEmbeddedHelpContext::Enter() { saved_.push_back(current_); }

unsigned long CEmbeddedHelpContext::Leave() {
  if (saved_.empty()) return current_;
  const std::uint32_t id = saved_.back();
  saved_.pop_back();
  Notify(id);
  return id;
}

}  // namespace kv::shell
