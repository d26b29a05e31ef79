#pragma once
// The program's exception for failures of long operations and for a user's cancel request, and
// the failure named by a message number.

#include <exception>
#include <string>
#include <utility>

namespace kv::lib {

class Exception : public std::exception {
public:
  /// Copies the four fields; the std::exception base carries no message of its own.
  Exception(int category, int code, std::string place, std::string message);

  /// Category 0 and code 0 with empty texts: the user cancelled.
  static Exception Cancelled() { return Exception(0, 0, {}, {}); }
  bool IsCancel() const { return category == 0 && code == 0; }
  /// The base's standard text, "Unknown exception"; the fields carry the details.
  const char* what() const noexcept override;

  int category;
  int code;
  /// Where the failure arose (a function or step name); may be empty.
  std::string place;
  /// What went wrong; may be empty.
  std::string message;
};

/// Category of Exception for a failure named by a message number of the resource library.
inline constexpr int kMessageCategory = 3;

/// A failure named by a message number (the code) of the resource library; the place and the
/// detail text are for the log.
class MessageError : public Exception {
public:
  explicit MessageError(int messageId, std::string place = {}, std::string detail = {})
      : Exception(kMessageCategory, messageId, std::move(place), std::move(detail)) {}
  int MessageId() const noexcept { return code; }
};

}  // namespace kv::lib
