#pragma once
// Message boxes through a service: the GUI answers with its own dialogs, tests answer from a
// script and record what was asked, batch and quiet modes answer the default and log the text.

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kv::base {

enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };
enum class Icon { None, Information, Question, Warning, Error };

/// Answers, with the platform's numeric values.
enum Answer : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

struct Prompt {
  std::string text;
  std::string title;
  Buttons buttons = Buttons::Ok;
  Icon icon = Icon::None;
  int defaultAnswer = 0;  ///< 0: the first button of the set
  unsigned helpId = 0;
};

/// The first button of a set (the answer when no default is given).
int FirstButton(Buttons buttons);
/// The answer a prompt gets without a user: its default, else its first button.
int DefaultAnswer(const Prompt& prompt);

class PromptService {
public:
  virtual ~PromptService() = default;
  /// Returns one of the Answer values.
  virtual int Ask(const Prompt& prompt) = 0;
};

/// Answers every prompt with its default and writes its text to the trace (batch, quiet flag).
class DefaultAnswerPromptService final : public PromptService {
public:
  int Ask(const Prompt& prompt) override;
};

/// Tests: answers from a queue (then the default) and records every prompt asked.
class ScriptedPromptService final : public PromptService {
public:
  void Script(std::vector<int> answers);
  int Ask(const Prompt& prompt) override;
  std::vector<Prompt> Asked() const;
  void Clear();

private:
  mutable std::mutex mutex_;
  std::deque<int> answers_;
  std::vector<Prompt> asked_;
};

/// The process-wide service; the default-answer service until one is installed.
PromptService& CurrentPromptService();
/// Installs a service (null restores the default-answer service); returns the previous one.
std::shared_ptr<PromptService> SetPromptService(std::shared_ptr<PromptService> service);

/// Quiet mode (batch, automation, the quiet flag): every prompt gets its default answer and
/// is only logged, whatever service is installed.
void SetPromptsQuiet(bool quiet);
bool PromptsQuiet();

/// Raised by the automation runtime while the calling thread serves a call from another
/// program: prompts asked on that thread get their default answer and are only logged, so no
/// window opens under a remote caller. Nestable; per thread.
class AutomationCallScope {
public:
  AutomationCallScope();
  ~AutomationCallScope();
  AutomationCallScope(const AutomationCallScope&) = delete;
  AutomationCallScope& operator=(const AutomationCallScope&) = delete;
  /// True while the calling thread is inside at least one scope.
  static bool Active();
};

/// Asks the current service, or answers the default (and logs the text) when prompts are
/// quiet or the thread serves an automation call.
int AskPrompt(const Prompt& prompt);

/// Installs a scripted service for the lifetime of the object (tests).
class ScopedScriptedPrompts {
public:
  explicit ScopedScriptedPrompts(std::vector<int> answers = {});
  ~ScopedScriptedPrompts();
  ScopedScriptedPrompts(const ScopedScriptedPrompts&) = delete;
  ScopedScriptedPrompts& operator=(const ScopedScriptedPrompts&) = delete;
  ScriptedPromptService& Service() { return *service_; }
  std::vector<Prompt> Asked() const { return service_->Asked(); }

private:
  std::shared_ptr<ScriptedPromptService> service_;
  std::shared_ptr<PromptService> previous_;
};

}  // namespace kv::base
