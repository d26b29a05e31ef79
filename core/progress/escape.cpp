/*
 * Polls for Esc: a press first brings up the cancellation message and then answers true, while no
 * press answers false without a window.
 */
#include "core/progress/escape.h"

#include "platform/base/res/message_box.h"
#include "platform/base/services/key_state.h"
#include "res/kelvane.h"

namespace kv::lib {

bool IsEscapePressed() {
  if (!kv::base::KeyState::EscapePressedSinceLastQuery()) return false;
  kv::base::MessageBoxRes(kv::res::kelvane::IDS_OPERATION_CANCELLED, kv::base::Buttons::Ok,
                          kv::base::Icon::Information);
  return true;
}

}  // namespace kv::lib
