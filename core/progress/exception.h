#pragma once
// The program's exception for failures of long operations and for a user's cancel request.

#include <exception>
#include <string>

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

}  // namespace kv::lib
