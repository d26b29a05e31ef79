#pragma once
// The problem's record of the last solve failure: a message number, a ready text, or both.
// Written by the step that fails (on the solve thread), read after the solve.

#include <exception>
#include <mutex>
#include <string>

class SolveErrorInfo {
public:
  /// Code -1 and the message id; the text stays.
  void SetMessage(int messageId);
  /// Code -1 and the exception's text; the message id stays.
  void SetFromException(const std::exception& error);
  /// Code -1 and the text; the message id stays.
  void SetText(const std::string& text);
  /// Code 0, no message, no text (the start of every solve).
  void Clear();

  bool IsOk() const;
  /// Empty when ok; otherwise the message of the id when it has one, else the text.
  std::string GetMessage() const;
  /// Empty when ok; otherwise the text when there is one, else the message of the id.
  std::string GetText() const;
  int GetCode() const;
  int GetMessageId() const;

private:
  mutable std::mutex mutex_;
  int code_ = 0;       ///< 0 no failure, -1 a failure is recorded
  int messageId_ = 0;  ///< 0 none
  std::string text_;
};
