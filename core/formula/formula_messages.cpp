// The formula exceptions and their messages. The messages are string 41000 + code of the
// program's tables; where the program's tables do not hold one, the formula library's own
// table below supplies it. Each takes the error's text first and its position second.

#include <cstring>

#include "core/formula/formula.h"
#include "platform/base/res/format.h"
#include "platform/base/res/message_box.h"
#include "platform/base/res/resource_module.h"
#include "res/kelvane.h"

namespace {

constexpr unsigned kMessageBase = kv::res::kelvane::IDS_FORMULA_MESSAGE_BASE;

// Placeholders draw on two arguments, the error's text and then its position. An entry that needs
// only the position writes %2, since a plain %d standing first would meet the text. In 41203 the
// %d is an argument count, so whoever raises code 203 passes that count as the position.
const kv::base::ResString kFormulaMessages[] = {
    {41101, "The formula holds no expression.", ""},
    {41102, "The formula is incomplete.", ""},
    {41103, "Unexpected \"%s\" after %d characters of the formula.", "si"},
    {41104, "The formula is nested too deeply.", ""},
    {41105, "The operator \"%s\" lacks its left operand (after %d characters).", "si"},
    {41106, "An operator is missing between \"%s\" and the parenthesis (after %d characters).", "si"},
    {41107, "A comma outside a function's arguments (after %2 characters).", "%2"},
    {41108, "A closing parenthesis without its opening one, or an empty pair of parentheses (after %2 characters).", "%2"},
    {41109, "An operator is missing before \"%s\" (after %d characters).", "si"},
    {41110, "An operator is missing before the function %s (after %d characters).", "si"},
    {41111, "An operator is missing before \"%s\" (after %d characters).", "si"},
    {41112, "The function %s needs more arguments (after %d characters).", "si"},
    {41113, "The operator \"%s\" lacks its right operand (after %d characters).", "si"},
    {41114, "The function %s takes no further arguments (after %d characters).", "si"},
    {41115, "The function %s must be followed by its arguments in parentheses (after %d characters).", "si"},
    {41116, "\"%s\" is not closed (after %d characters).", "si"},
    {41117, "A malformed number (after %2 characters).", "%2"},
    {41118, "A number with a misplaced decimal point (after %2 characters).", "%2"},
    {41119, "The exponent %s is too large (after %d characters).", "si"},
    {41120, "A quoted name without its closing quotation mark.", ""},
    {41121, "Unknown name \"%s\" (ending after %d characters).", "si"},
    {41122, "The formula is empty.", ""},
    {41201, "The formula has not been compiled.", ""},
    {41203, "The function %s expects %d arguments.", "si"},
    {41205, "Division by zero.", ""},
    {41206, "The value of %s is not a finite number.", "s"},
    {41207, "tan(%s) is infinite.", "s"},
    {41208, "asin(%s): the argument lies outside [-1, 1].", "s"},
    {41209, "acos(%s): the argument lies outside [-1, 1].", "s"},
    {41211, "log(%s): the argument is not greater than 0.", "s"},
    {41212, "sqrt(%s): the argument is negative.", "s"},
    {41213, "pow(%s): a negative base needs a whole exponent, and a zero base a non-negative one.", "s"},
    {41216, "The formula holds \"%s\", which cannot be evaluated.", "s"},
    {41217, "saw(%s): a period or part of a period is negative.", "s"},
    {41218, "saw(%s): the period is 0.", "s"},
};

const kv::base::ResourceModule& FormulaMessages() {
  // Built on the first call; the entry count comes from the array's size, so a new message needs
  // only its row in the table.
  static const kv::base::ResourceModule module("formula", kFormulaMessages,
                                               sizeof kFormulaMessages / sizeof kFormulaMessages[0]);
  return module;
}

// The message of an error; false when no table holds its string.
bool FindMessage(const CFormulaException& error, std::string& message) {
  // Code 205, for instance, gives string 41205. A negative code wraps around in the unsigned sum,
  // but the next line returns before the id is used.
  const unsigned id = kMessageBase + static_cast<unsigned>(error.code);
  if (error.code <= 0) return false;
  const kv::base::FormatArgs args{kv::base::FormatArg(error.text), kv::base::FormatArg(error.position)};
  // The program's own string wins, so its tables can replace any wording below without a change
  // here.
  if (kv::base::FindResString(id)) {
    message = kv::base::FormatResStringArgs(id, args);
    return true;
  }
  if (!FormulaMessages().FindString(id)) return false;
  // The formatting call takes an id but no module, so this scope has to be open around it for the
  // id to be found in the formula library's table.
  kv::base::ModuleScope scope(FormulaMessages());
  message = kv::base::FormatResStringArgs(id, args);
  return true;
}

// At most max - 1 bytes of text, cut before a UTF-8 continuation byte, and the terminator.
void CopyTerminated(const std::string& text, char* buffer, unsigned max) {
  // With max at 0, max - 1 would wrap to a huge unsigned value and the copy would overrun the
  // buffer.
  if (!buffer || max == 0) return;
  // When the text is cut, text[length] is the first byte left out; while it is a continuation byte
  // the cut moves back, so no character is split. Example: "aé" is 61 c3 a9; with max 3 the length
  // starts at 2, a9 is a continuation byte, the length drops to 1, c3 is not one, and only "a" is
  // copied.
  size_t length = text.size() < max - 1 ? text.size() : max - 1;
  if (length < text.size()) {
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xc0) == 0x80) --length;
  }
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
}

}  // namespace

CFormulaException::CFormulaException(int code, int position, const char* text)
    : CFormulaException(code, position, std::string(text ? text : "")) {}

// The parameter text is moved from in the initializer list and hides the member, so the body must
// read this->text. The summary needs no message table: code 205 at position 7 without text gives
// "formula error 205 at 7".
CFormulaException::CFormulaException(int code, int position, std::string text)
    : code(code), position(position), text(std::move(text)) {
  summary_ = "formula error " + std::to_string(code) + " at " + std::to_string(position);
  if (!this->text.empty()) summary_ += ": " + this->text;
}

// The result tells whether the code is positive, not whether a message was found: a positive code
// without a string returns true and leaves message empty.
bool CFormulaException::FormatMessage(std::string& message) const {
  if (!FindMessage(*this, message)) message.clear();
  return code > 0;
}

// Unlike FormatMessage, this returns whether a string was found, and otherwise writes a fixed
// fallback text. A null buffer or a max of 0 writes nothing but leaves the result the same. The
// help context is never set.
bool CFormulaException::GetErrorMessage(char* buffer, unsigned max, unsigned* /*helpContext*/) const {
  std::string message;
  if (FindMessage(*this, message)) {
    CopyTerminated(message, buffer, max);
    return true;
  }
  CopyTerminated("Unknown formula error.", buffer, max);
  return false;
}

int CFormulaException::ReportError(kv::base::Buttons buttons, kv::base::Icon icon, unsigned /*messageId*/) const {
  char buffer[300];
  // The result can be ignored because the buffer holds either the message or the fallback; a
  // message longer than 299 bytes is shortened.
  GetErrorMessage(buffer, sizeof buffer);
  kv::base::Prompt prompt;
  prompt.text = buffer;
  prompt.title = kv::base::MessageBoxTitle();
  prompt.buttons = buttons;
  prompt.icon = icon;
  return kv::base::AskPrompt(prompt);
}
