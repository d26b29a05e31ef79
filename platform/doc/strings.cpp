/*
 * Looks up message texts, fills in their argument and shows failures. A resource entry takes
 * precedence, even with an empty text; the built-in English table answers only when no entry
 * exists, and an unlisted number gives an empty string.
 */
#include "platform/doc/strings.h"

#include "platform/base/res/resource_module.h"
#include "platform/base/services/prompt.h"

namespace kv::doc {

namespace {

std::string BuiltInText(unsigned id) {
  switch (id) {
    case kIdsOpenFile: return "Open";
    case kIdsSaveFile: return "Save As";
    case kIdsAllFilter: return "All Files (*.*)";
    case kIdsUntitled: return "Untitled";
    case kIdsSaveFileCopy: return "Save As";
    case kIdpFailedToOpenDoc: return "Failed to open document.";
    case kIdpFailedToSaveDoc: return "The document could not be saved.";
    case kIdpAskToSave: return "Save changes to %1?";
    case kIdpFailedToCreateDoc: return "The document could not be created.";
    default: return {};
  }
}

}  // namespace

std::string FrameworkText(unsigned id) {
  if (const kv::base::ResString* entry = kv::base::FindResString(id)) return std::string(entry->text);
  return BuiltInText(id);
}

// One pass from left to right: a %1 inside the argument is not expanded again, and "%10" becomes
// the argument followed by 0. A lone % at the end is copied as it is.
std::string FormatText1(std::string_view text, std::string_view argument) {
  std::string result;
  result.reserve(text.size() + argument.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '1') {
      result.append(argument);
      ++i;
    } else {
      result.push_back(text[i]);
    }
  }
  return result;
}

void ReportFailure(const std::string& text, unsigned helpId) {
  kv::base::Prompt prompt;
  prompt.text = text;
  prompt.buttons = kv::base::Buttons::Ok;
  prompt.icon = kv::base::Icon::Warning;
  prompt.helpId = helpId;
  kv::base::AskPrompt(prompt);
}

}  // namespace kv::doc
