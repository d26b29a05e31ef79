#pragma once
// The texts of the prompts that the calling thread answers without asking anyone (quiet, or
// inside an automation call), kept while a log lives, so that a caller can hand the reason of
// a failure to its client instead of losing it in the trace.

#include <string>
#include <vector>

namespace kv::base {

struct Prompt;
int AskPrompt(const Prompt& prompt);

/// Nestable and per thread: every live log of the thread receives each text.
class QuietPromptLog {
public:
  QuietPromptLog();
  ~QuietPromptLog();
  QuietPromptLog(const QuietPromptLog&) = delete;
  QuietPromptLog& operator=(const QuietPromptLog&) = delete;
  const std::vector<std::string>& Texts() const { return texts_; }

private:
  friend int AskPrompt(const Prompt& prompt);
  QuietPromptLog* outer_;
  std::vector<std::string> texts_;
};

}  // namespace kv::base
