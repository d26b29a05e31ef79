#pragma once
// Results status and solve checks: whether a problem's results exist and are newer than every
// input, and whether every input of a solve exists and every link is valid and solved. Both
// compare the 32-bit time stamps of the files' headers; an open document with unsaved changes
// counts as newer than any file.

#include <climits>
#include <cstdint>
#include <string>
#include <utility>

#include "core/progress/exception.h"

class CProblemDoc;

/// Category of the results-status failures in kv::lib::Exception.
inline constexpr int kResultStatusCategory = 3;

/// A failed status test. Status codes (the exception's code): -1 results missing or stale, -2
/// an input missing or unreadable, -3 a linked problem not solved or a link invalid, -4 the
/// problem's own settings cannot be run (its time schedule); the reason picks the message (see
/// ResultStatusText).
class ResultStatusException : public kv::lib::Exception {
public:
  ResultStatusException(std::int32_t status, std::int32_t why)
      : kv::lib::Exception(kResultStatusCategory, status, "results status", {}), reason(why) {}
  std::int32_t reason;

protected:
  ResultStatusException(std::int32_t status, std::int32_t why, std::string text)
      : kv::lib::Exception(kResultStatusCategory, status, "results status", std::move(text)), reason(why) {}
};
/// A failed status test with its text made on the spot (a path or a linked problem's name in
/// it); `text` is the message.
class ResultStatusDetailedException : public ResultStatusException {
public:
  ResultStatusDetailedException(std::int32_t status, std::int32_t why, std::string what)
      : ResultStatusException(status, why, what), text(std::move(what)) {}
  std::string text;
};

/// A stamp newer than every file (an open document with unsaved changes, a solving problem).
inline constexpr std::int32_t kNewerThanAnyFile = INT32_MAX;

/// The message of a plain status exception; empty for a pair the table does not list.
std::string ResultStatusText(int code, int reason);

/// 0 when the results are present and up to date; otherwise the code of the first failing test
/// with its text in *text (empty on success).
int CheckResultsStatus(CProblemDoc& problem, std::string* text);
/// 0 when every input is present, the time schedule can be run and every link is valid and
/// solved; otherwise the first failure's code and text.
int CheckSolveInputs(CProblemDoc& problem, std::string* text);
