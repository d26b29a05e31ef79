/*
 * Builds a prompt from a resource text and the program's title, and returns AskPrompt's answer
 * unchanged.
 */
#include "platform/base/res/message_box.h"

#include "platform/base/res/resource_module.h"
#include "platform/base/services/trace.h"

namespace kv::base {
namespace {
constexpr unsigned kAppTitleString = 57344;
}

std::string MessageBoxTitle() {
  if (const ResString* title = FindResString(kAppTitleString)) return std::string(title->text);
  return TraceProgramName();
}

int MessageBoxRes(unsigned stringId, Buttons buttons, Icon icon, const FormatArgs& args) {
  Prompt prompt;
  // Without arguments the formatter is bypassed, so "%%" stays two signs; with arguments it
  // becomes one.
  prompt.text = args.empty() ? LoadResString(stringId) : FormatResStringArgs(stringId, args);
  prompt.title = MessageBoxTitle();
  prompt.buttons = buttons;
  prompt.icon = icon;
  return AskPrompt(prompt);
}

}  // namespace kv::base
