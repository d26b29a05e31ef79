#pragma once
// The framework's own texts and command numbers that the document core uses.

#include <string>
#include <string_view>

#include "platform/doc/command.h"

namespace kv::doc {

/// String numbers of the framework's texts.
enum FrameworkString : unsigned {
  kIdsOpenFile = 61440,          ///< "Open"
  kIdsSaveFile = 61441,          ///< "Save As"
  kIdsAllFilter = 61442,         ///< "All Files (*.*)"
  kIdsUntitled = 61443,          ///< "Untitled"
  kIdsSaveFileCopy = 61444,      ///< "Save As"
  kIdpFailedToOpenDoc = 61697,   ///< "Failed to open document."
  kIdpFailedToSaveDoc = 61734,   ///< "The document could not be saved."
  kIdpAskToSave = 61699,         ///< "Save changes to %1?"
  kIdpFailedToCreateDoc = 61700, ///< "The document could not be created."
};

/// Command numbers the core handles or routes itself.
namespace cmd {
constexpr CommandId FileNew = 57600;
constexpr CommandId FileOpen = 57601;
constexpr CommandId FileClose = 57602;
constexpr CommandId FileSave = 57603;
constexpr CommandId FileSaveAs = 57604;
constexpr CommandId FileMruFirst = 57616;  ///< recent file 1
constexpr CommandId FileMruLast = 57631;   ///< recent file 16
constexpr CommandId AppExit = 57665;
}  // namespace cmd

/// The text of a string: from the resource tables (current module, program, platform), else
/// the framework's built-in text for the numbers above, else empty.
std::string FrameworkText(unsigned id);
/// The text with "%1" replaced by the argument.
std::string FormatText1(std::string_view text, std::string_view argument);

/// Reports a failure to the user through the prompt service (OK, warning icon).
void ReportFailure(const std::string& text, unsigned helpId = 0);

}  // namespace kv::doc
