/*
 * Plays the user and the event loop for code that runs without a window: prompts and file dialogs
 * take their answers from queues filled beforehand, and the requests are kept for later
 * inspection. Construction swaps this object in as current host and its prompt service as current
 * service; destruction puts the former ones back. Posted commands and idle periods run when asked
 * for, singly or through the bounded loop, which Quit ends.
 */
#include "platform/doc/headless_host.h"

#include "platform/base/services/trace.h"
#include "platform/doc/application.h"

namespace kv::doc {

// prompts_ has to be initialised first, since the next initialiser installs it.
HeadlessHost::HeadlessHost()
    : prompts_(std::make_shared<kv::base::ScriptedPromptService>()),
      previousPrompts_(kv::base::SetPromptService(prompts_)),
      previousHost_(SetCurrentHost(this)) {}

HeadlessHost::~HeadlessHost() {
  SetCurrentHost(previousHost_);
  kv::base::SetPromptService(previousPrompts_);
}

void HeadlessHost::ScriptPrompts(std::vector<int> answers) { prompts_->Script(std::move(answers)); }

std::vector<kv::base::Prompt> HeadlessHost::Prompts() const { return prompts_->Asked(); }

void HeadlessHost::ScriptFileDialogs(std::vector<std::optional<std::filesystem::path>> answers) {
  for (auto& answer : answers) fileAnswers_.push_back(std::move(answer));
}

// The wait counters, the quit flag and the exit code survive a clear.
void HeadlessHost::Clear() {
  prompts_->Clear();
  fileAnswers_.clear();
  fileDialogs_.clear();
}

int HeadlessHost::RunPostedCommands() {
  Application* application = Application::Current();
  return application != nullptr ? application->RunPostedCommands() : 0;
}

int HeadlessHost::RunIdle() {
  Application* application = Application::Current();
  return application != nullptr ? application->RunIdlePeriod() : 0;
}

std::optional<std::filesystem::path> HeadlessHost::PromptFileName(const FileDialogRequest& request) {
  fileDialogs_.push_back(request);
  if (fileAnswers_.empty()) {
    kv::base::TraceLine("file dialog (cancelled, no scripted answer): " + request.title);
    return std::nullopt;
  }
  std::optional<std::filesystem::path> answer = std::move(fileAnswers_.front());
  fileAnswers_.pop_front();
  return answer;
}

void HeadlessHost::BeginWaitCursor() {
  ++waitDepth_;
  ++waitCount_;
}

void HeadlessHost::EndWaitCursor() {
  if (waitDepth_ > 0) --waitDepth_;
}

// A Quit made earlier makes this return its code at once, since quit_ is never reset.
int HeadlessHost::RunEventLoop(Application& application) {
  // Bounded: each round runs the queue and one idle period; a round that does nothing ends.
  for (int round = 0; round < 100000 && !quit_; ++round) {
    const int ran = application.RunPostedCommands();
    if (quit_) break;
    application.RunIdlePeriod();
    if (ran == 0 && !application.HasPostedCommands()) break;
  }
  return exitCode_;
}

void HeadlessHost::Quit(int exitCode) {
  quit_ = true;
  exitCode_ = exitCode;
}

}  // namespace kv::doc
