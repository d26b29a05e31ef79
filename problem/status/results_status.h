#pragma once
// Results status and solve checks: whether a problem's results exist and are newer than every
// input, and whether every input of a solve exists and every link is valid and solved. Both
// compare the 32-bit time stamps of the files' headers; an open document with unsaved changes
// counts as newer than any file.

#include <climits>
#include <cstdint>
#include <string>

class CProblemDoc;

/// Status codes: -1 results missing or stale, -2 an input missing or unreadable, -3 a linked
/// problem not solved or a link invalid.
struct ResultStatusException {
  std::int32_t code;
  std::int32_t reason;
};
struct ResultStatusDetailedException {
  std::int32_t code;
  std::int32_t reason;
  std::string text;
};

/// A stamp newer than every file (an open document with unsaved changes, a solving problem).
inline constexpr std::int32_t kNewerThanAnyFile = INT32_MAX;

/// The message of a plain status exception; empty for a pair the table does not list.
std::string ResultStatusText(int code, int reason);

/// 0 when the results are present and up to date; otherwise the code of the first failing test
/// with its text in *text (empty on success).
int CheckResultsStatus(CProblemDoc& problem, std::string* text);
/// 0 when every input is present and every link is valid and solved; otherwise the first
/// failure's code and text.
int CheckSolveInputs(CProblemDoc& problem, std::string* text);
