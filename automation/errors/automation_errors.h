#pragma once
// The three ways an automation object reports a failure to its client: by message number (the
// text loaded from the string table), by message number with a ready text, and by a text alone.
// Each sets the calling thread's error information (interface, source, description and, for
// message numbers, help) and returns the failure code the client receives.

#include <cstdint>
#include <exception>
#include <string>

#include "platform/com/values/guid.h"
#include "platform/com/values/hresult.h"

namespace Autoplex {

/// Message numbers passed on rather than written in place.
inline constexpr std::int32_t ErrorIdInvalidArgument() { return 10000; }
inline constexpr std::int32_t ErrorIdIndexOutOfRange() { return 10001; }
inline constexpr std::int32_t ErrorIdBadValueText() { return 10027; }
inline constexpr std::int32_t ErrorIdBadArgumentValue() { return 10036; }
/// The document behind an automation object has been closed.
inline constexpr std::int32_t kErrorDocumentClosed = 10032;

/// Help topics of automation messages are numbered this far above their message numbers.
inline constexpr std::uint32_t kHelpContextOffset = 0x30000;

/// 0x80040000 | number: the failure code that carries a message number.
kv::com::HRESULT AutomationFailureCode(std::int32_t id);

/// Loads the text of message id ("Unknown Error" when the table has none) and reports it.
kv::com::HRESULT ReportAutomationError(std::int32_t id, const kv::com::IID& iid);
/// Reports message id with the given text (the message's own text when the text is empty).
kv::com::HRESULT AutomationErrorInfo(std::int32_t id, const kv::com::IID& iid, const std::string& text);
/// Reports a text that has no message number (null: no description); DISP_E_EXCEPTION.
kv::com::HRESULT ReportAutomationErrorText(const char* text, const kv::com::IID& iid);

/// The help file that error information names; empty: no help is set.
void SetAutomationHelpFile(std::string path);
const std::string& AutomationHelpFile();

/// A failure of a model operation run for an automation call: a message number and its text.
class CComException : public std::exception {
public:
  CComException(std::int32_t id, std::string text) : id(id), text(std::move(text)) {}
  const char* what() const noexcept override { return text.c_str(); }
  std::int32_t id;
  std::string text;
};

}  // namespace Autoplex
