#pragma once
// The host of tests and batch runs: prompts answered from a script and recorded, file dialogs
// answered from a script and recorded, posted commands and idle run on request, the wait
// cursor counted. Installs itself (and its prompt responder) for its lifetime.

#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "platform/base/services/prompt.h"
#include "platform/doc/host.h"

namespace kv::doc {

class HeadlessHost final : public Host {
public:
  HeadlessHost();
  ~HeadlessHost() override;
  HeadlessHost(const HeadlessHost&) = delete;
  HeadlessHost& operator=(const HeadlessHost&) = delete;

  /// Answers for the next prompts (IDYES, IDNO, IDCANCEL …); then each prompt's default.
  void ScriptPrompts(std::vector<int> answers);
  /// Every prompt asked so far, in order.
  std::vector<kv::base::Prompt> Prompts() const;
  /// Answers for the next file dialogs; nothing is a cancel. Unscripted dialogs are cancelled.
  void ScriptFileDialogs(std::vector<std::optional<std::filesystem::path>> answers);
  const std::vector<FileDialogRequest>& FileDialogs() const { return fileDialogs_; }
  /// Clears scripts and records.
  void Clear();

  /// The current application's posted commands; returns how many ran.
  int RunPostedCommands();
  /// One idle period of the current application; returns the number of OnIdle calls.
  int RunIdle();

  /// Wait cursors begun and not yet ended.
  int WaitCursorDepth() const { return waitDepth_; }
  /// Wait cursors begun in all.
  int WaitCursorCount() const { return waitCount_; }
  bool QuitRequested() const { return quit_; }
  int ExitCode() const { return exitCode_; }

  std::optional<std::filesystem::path> PromptFileName(const FileDialogRequest& request) override;
  void BeginWaitCursor() override;
  void EndWaitCursor() override;
  /// Runs posted commands and idle periods until Quit, or until nothing is left to do.
  int RunEventLoop(Application& application) override;
  void Quit(int exitCode) override;

private:
  std::shared_ptr<kv::base::ScriptedPromptService> prompts_;
  std::shared_ptr<kv::base::PromptService> previousPrompts_;
  Host* previousHost_;
  std::deque<std::optional<std::filesystem::path>> fileAnswers_;
  std::vector<FileDialogRequest> fileDialogs_;
  int waitDepth_ = 0;
  int waitCount_ = 0;
  bool quit_ = false;
  int exitCode_ = 0;
};

}  // namespace kv::doc
