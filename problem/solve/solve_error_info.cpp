#include "problem/solve/solve_error_info.h"

#include "common/resource_texts.h"

void SolveErrorInfo::SetMessage(int messageId) {
  std::lock_guard lock(mutex_);
  code_ = -1;
  messageId_ = messageId;
}

void SolveErrorInfo::SetFromException(const std::exception& error) { SetText(error.what()); }

void SolveErrorInfo::SetText(const std::string& text) {
  std::lock_guard lock(mutex_);
  code_ = -1;
  text_ = text;
}

void SolveErrorInfo::Clear() {
  std::lock_guard lock(mutex_);
  code_ = 0;
  messageId_ = 0;
  text_.clear();
}

bool SolveErrorInfo::IsOk() const {
  std::lock_guard lock(mutex_);
  return code_ == 0;
}

int SolveErrorInfo::GetCode() const {
  std::lock_guard lock(mutex_);
  return code_;
}

int SolveErrorInfo::GetMessageId() const {
  std::lock_guard lock(mutex_);
  return messageId_;
}

std::string SolveErrorInfo::GetMessage() const {
  std::lock_guard lock(mutex_);
  if (code_ == 0) return {};
  if (messageId_ != 0) {
    std::string message = kv::common::LoadResString(static_cast<unsigned>(messageId_));
    if (!message.empty()) return message;
  }
  return text_;
}

std::string SolveErrorInfo::GetText() const {
  std::lock_guard lock(mutex_);
  if (code_ == 0) return {};
  if (!text_.empty() || messageId_ == 0) return text_;
  return kv::common::LoadResString(static_cast<unsigned>(messageId_));
}
