/*
 * Decides who answers a prompt. AskPrompt gives the default answer itself when the process-wide
 * quiet flag is set or the calling thread is inside an automation call, tracing the text and
 * adding it to that thread's quiet logs; otherwise it passes the prompt to the installed service.
 * The service pointer is guarded by one mutex and is never null.
 */
#include "platform/base/services/prompt.h"

#include <atomic>

#include "platform/base/services/quiet_prompt_log.h"
#include "platform/base/services/trace.h"

namespace kv::base {
namespace {

std::mutex& ServiceMutex() {
  static std::mutex mutex;
  return mutex;
}

std::shared_ptr<PromptService>& InstalledService() {
  static std::shared_ptr<PromptService> service = std::make_shared<DefaultAnswerPromptService>();
  return service;
}

std::atomic<bool> g_quiet{false};
thread_local int t_automationCalls = 0;
thread_local QuietPromptLog* t_quietLog = nullptr;

}  // namespace

int FirstButton(Buttons buttons) {
  switch (buttons) {
    case Buttons::Ok:
    case Buttons::OkCancel: return IDOK;
    case Buttons::YesNo:
    case Buttons::YesNoCancel: return IDYES;
    case Buttons::RetryCancel: return IDRETRY;
    case Buttons::AbortRetryIgnore: return IDABORT;
  }
  return IDOK;
}

int DefaultAnswer(const Prompt& prompt) {
  // A YesNo prompt with defaultAnswer 0 gives IDYES (6); with IDNO set it gives 7.
  return prompt.defaultAnswer != 0 ? prompt.defaultAnswer : FirstButton(prompt.buttons);
}

int DefaultAnswerPromptService::Ask(const Prompt& prompt) {
  TraceLine("prompt (answered by default): " + prompt.text);
  return DefaultAnswer(prompt);
}

void ScriptedPromptService::Script(std::vector<int> answers) {
  std::lock_guard lock(mutex_);
  answers_.insert(answers_.end(), answers.begin(), answers.end());
}

int ScriptedPromptService::Ask(const Prompt& prompt) {
  std::lock_guard lock(mutex_);
  asked_.push_back(prompt);
  // The prompt is recorded before this, so Asked also lists those the script had no answer for.
  if (answers_.empty()) return DefaultAnswer(prompt);
  int answer = answers_.front();
  answers_.pop_front();
  return answer;
}

std::vector<Prompt> ScriptedPromptService::Asked() const {
  std::lock_guard lock(mutex_);
  return asked_;
}

void ScriptedPromptService::Clear() {
  std::lock_guard lock(mutex_);
  answers_.clear();
  asked_.clear();
}

PromptService& CurrentPromptService() {
  std::lock_guard lock(ServiceMutex());
  // The reference does not own the service: it is valid only while the service stays installed or
  // someone else holds it.
  return *InstalledService();
}

std::shared_ptr<PromptService> SetPromptService(std::shared_ptr<PromptService> service) {
  std::lock_guard lock(ServiceMutex());
  std::shared_ptr<PromptService> previous = InstalledService();
  InstalledService() = service ? std::move(service) : std::make_shared<DefaultAnswerPromptService>();
  return previous;
}

void SetPromptsQuiet(bool quiet) { g_quiet.store(quiet); }
bool PromptsQuiet() { return g_quiet.load(); }

AutomationCallScope::AutomationCallScope() { ++t_automationCalls; }
AutomationCallScope::~AutomationCallScope() { --t_automationCalls; }
bool AutomationCallScope::Active() { return t_automationCalls > 0; }

// The logs of a thread form a chain through outer_, so they must end in reverse order on the
// thread that made them.
QuietPromptLog::QuietPromptLog() : outer_(t_quietLog) { t_quietLog = this; }
QuietPromptLog::~QuietPromptLog() { t_quietLog = outer_; }

int AskPrompt(const Prompt& prompt) {
  const bool quiet = PromptsQuiet();
  if (quiet || AutomationCallScope::Active()) {
    TraceLine((quiet ? "prompt (quiet): " : "prompt (automation call): ") + prompt.text);
    // Enclosing logs get the text too, not just the innermost.
    for (QuietPromptLog* log = t_quietLog; log; log = log->outer_) log->texts_.push_back(prompt.text);
    return DefaultAnswer(prompt);
  }
  std::shared_ptr<PromptService> service;
  {
    std::lock_guard lock(ServiceMutex());
    // The copy keeps the service alive if it is replaced during Ask, and the lock is released so
    // that Ask may take its time or install another service.
    service = InstalledService();
  }
  return service->Ask(prompt);
}

ScopedScriptedPrompts::ScopedScriptedPrompts(std::vector<int> answers)
    : service_(std::make_shared<ScriptedPromptService>()) {
  service_->Script(std::move(answers));
  // Installed after the script is filled, so no prompt can find the queue still empty.
  previous_ = SetPromptService(service_);
}

ScopedScriptedPrompts::~ScopedScriptedPrompts() { SetPromptService(previous_); }

}  // namespace kv::base
