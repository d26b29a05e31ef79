/*
 * Runs a list of problem files one after another and turns each into an outcome with a reason on
 * failure. RunBatch opens a file through OpenProblemQuietly, makes it the current problem, checks
 * its inputs, solves it and closes it if the run opened it. An exception in one problem becomes
 * that problem's outcome, and the loop goes on to the next. RunStartupBatch wires this to the
 * command line, the progress display and the output streams, and returns the number of failures.
 */
#include "shell/batch_solve.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <unistd.h>

#include "platform/base/io/archive.h"
#include "platform/base/io/file.h"
#include "platform/base/io/file_exception.h"
#include "platform/base/io/paths.h"
#include "platform/base/services/background_release.h"
#include "platform/base/services/trace.h"
#include "platform/doc/doc_template.h"
#include "problem/document/problem_doc.h"
#include "problem/solve/policies.h"
#include "problem/status/results_status.h"
#include "shell/batch_progress.h"
#include "shell/command_line.h"
#include "shell/kelvane_app.h"

namespace kv::shell {
namespace {

// Both sides go through NormalPath, so two spellings that normalise to the same text count as one
// file.
bool SamePath(const std::string& a, const std::string& b) {
  return kv::base::NormalPath(a).string() == kv::base::NormalPath(b).string();
}

// Closes a problem that was opened only for the run (it has no view).
void CloseIfOpenedHere(CKelvaneApp& application, CProblemDoc* problem, bool openedHere) {
  // A document that was open before the run, or that has a view, belongs to somebody else and
  // stays open.
  if (problem == nullptr || !openedHere || !problem->Views().empty()) return;
  application.ForgetCurrentProblem(problem);
  problem->autoDelete = true;
  problem->OnCloseDocument();
}

}  // namespace

// Reads the file into a fresh document that is already in the template's list, and takes it out
// again and deletes it if reading throws. openedHere becomes true only on full success, so a
// caller may use it to decide whether to close the document.
CProblemDoc* OpenProblemQuietly(CKelvaneApp& application, const std::string& path, std::string* reason,
                                bool* openedHere) {
  if (openedHere) *openedHere = false;
  auto fail = [&](std::string text) -> CProblemDoc* {
    if (reason) *reason = std::move(text);
    return nullptr;
  };
  if (path.empty()) return fail("no file name");
  // Comes before the checks on disk, so an open document is found even if its file has since gone.
  // openedHere stays false, which keeps CloseIfOpenedHere away from it.
  for (CProblemDoc* open : application.GetProblemDocuments())
    if (SamePath(open->GetPathName().string(), path)) return open;
  std::error_code error;
  // With an error code these calls do not throw on a file system error; they give false, and the
  // file is refused with a reason.
  if (!std::filesystem::exists(path, error)) return fail("the file does not exist");
  if (!std::filesystem::is_regular_file(path, error)) return fail("not a regular file");
  kv::doc::DocTemplate* problems = application.GetProblemTemplate();
  if (problems == nullptr) return fail("no problem template is registered");

  auto* problem = new CProblemDoc();
  problem->embedded = true;  // no window, nothing asked
  problem->autoDelete = true;
  problems->AddDocument(problem);
  // The qualified call runs the base class's version, even if CProblemDoc overrides it.
  problem->Document::SetPathName(path, false);
  problem->pathName = kv::base::NormalPath(path).string();
  problem->title = problem->GetTitle();
  std::string failure;
  try {
    // File and archive live only inside the try block, the archive ending first, so both are gone
    // before a failed document is deleted below.
    kv::base::File file(path, kv::base::File::modeRead | kv::base::File::shareDenyWrite);
    kv::base::Archive archive(file, kv::base::Archive::load);
    problem->Serialize(archive);
    // Set again after reading, so the normalised path holds whatever Serialize left in the field.
    problem->pathName = kv::base::NormalPath(path).string();
  } catch (const kv::base::FileException& e) {
    failure = e.GetErrorMessage();
  } catch (const kv::base::ArchiveException& e) {
    failure = e.GetErrorMessage();
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    failure = "the file could not be read";
  }
  if (!failure.empty()) {
    // The application and the template let go of the document before it is deleted, so neither is
    // left with a pointer to it.
    application.ForgetCurrentProblem(problem);
    problems->RemoveDocument(problem);
    delete problem;
    return fail("cannot be read: " + failure);
  }
  problem->SetModifiedFlag(false);
  problem->AttachOpenDocuments();
  if (openedHere) *openedHere = true;
  return problem;
}

std::vector<BatchOutcome> RunBatch(CKelvaneApp& application, const std::vector<std::string>& files,
                                   const std::vector<std::string>& unmatchedPatterns,
                                   const std::function<void(const BatchOutcome&)>& report,
                                   const std::vector<std::size_t>& unmatchedPositions,
                                   BatchProgress* progress, bool endsProcess) {
  std::vector<BatchOutcome> outcomes;
  // The one way an outcome leaves the run: it is reported first, then moved into the result, so
  // both see the same order.
  auto done = [&](BatchOutcome outcome) {
    if (report) report(outcome);
    outcomes.push_back(std::move(outcome));
  };
  std::size_t nextUnmatched = 0;
  // Merges the unmatched patterns back into command-line order. With files a and b and a pattern
  // at position 1, the call for index 0 stops at the pattern, and the call for index 1 reports it
  // just before b. A pattern without a position never stops the loop, so it comes out at the first
  // call that reaches it.
  auto reportUnmatchedBefore = [&](std::size_t position) {
    for (; nextUnmatched < unmatchedPatterns.size(); ++nextUnmatched) {
      if (nextUnmatched < unmatchedPositions.size() && unmatchedPositions[nextUnmatched] > position) break;
      const std::string& pattern = unmatchedPatterns[nextUnmatched];
      const bool wildcard = pattern.find_first_of("*?[") != std::string::npos;
      done({pattern, false, wildcard ? "no file matches this pattern" : "the file does not exist", 0});
    }
  };

  // As the menu's batch command does: nobody is asked anything while the batch runs.
  const bool oldQuiet = application.SetQuiet(true);
  // Large structures of a finished solve are freed beside the next work; the run waits for
  // them before it reports its end.
  kv::base::BackgroundReleases releases;
  for (std::size_t index = 0; index < files.size(); ++index) {
    reportUnmatchedBefore(index);
    const std::string& path = files[index];
    // Every problem but the last frees before the next one as usual.
    if (endsProcess && index + 1 == files.size()) releases.LastProblemEndsProcess();
    BatchOutcome outcome{path, false, {}, 0};
    if (progress) progress->Begin(std::filesystem::path(path).filename().string());
    bool openedHere = false;
    CProblemDoc* problem = nullptr;
    try {
      problem = OpenProblemQuietly(application, path, &outcome.reason, &openedHere);
      if (problem != nullptr) {
        application.SetCurrentProblem(problem);
        problem->SetSolvingState(nullptr);
        problem->SetNoAnalyse(true);  // no results window afterwards
        problem->LoadDataLabels();
        problem->LoadLibraryLabels();
        std::string inputs;
        // A result other than 0 means the problem is not solved at all; the collected text becomes
        // the reason, with a general one if it is empty.
        if (CheckSolveInputs(*problem, &inputs) != 0) {
          outcome.reason = inputs.empty() ? "the problem cannot be solved" : inputs;
        } else {
          // A solve that never starts (its documents could not be saved) leaves this text.
          problem->GetSolveError().Clear();
          problem->GetSolveError().SetText("the solve did not start");
          ProblemSpace::COneStepController once;
          problem->SolveChecked(false, &once);
          if (problem->GetSolveError().IsOk()) {
            outcome.solved = true;
            const unsigned seconds = problem->GetSolveSeconds();
            // 0xFFFFFFFF is reported as 0 rather than as a huge number of seconds.
            outcome.seconds = seconds == 0xFFFFFFFFu ? 0 : seconds;
          } else {
            outcome.reason = problem->GetSolveError().GetText();
            // Tries the more specific text first and ends with a fixed one, so a failed solve has
            // a reason to print.
            if (outcome.reason.empty()) outcome.reason = problem->GetSolveError().GetMessage();
            if (outcome.reason.empty()) outcome.reason = "the solve failed";
          }
        }
      }
    } catch (const std::exception& e) {
      // The exception may come after solved was set, for instance while the time is read, so the
      // flag is taken back.
      outcome.solved = false;
      outcome.reason = std::string("the solve ended with an error: ") + e.what();
    } catch (...) {
      outcome.solved = false;
      outcome.reason = "the solve ended with an unknown error";
    }
    // Closing has a try block of its own: a failure here is only traced and leaves the outcome of
    // the solve as it was.
    try {
      CloseIfOpenedHere(application, problem, openedHere);
    } catch (...) {
      kv::base::TraceLine("batch: closing " + path + " failed");
    }
    application.SetCurrentProblem(nullptr);
    // Ends the progress line before the outcome is reported, so that on a terminal the two do not
    // run together. It must also precede the move of outcome.
    if (progress) progress->End(outcome.solved);
    done(std::move(outcome));
  }
  // Reports the patterns that stood after the last file, and all of them when there are no files.
  reportUnmatchedBefore(files.size());
  application.SetQuiet(oldQuiet);
  return outcomes;
}

std::string BatchOutcomeLine(const BatchOutcome& outcome) {
  if (outcome.solved) return "solved " + outcome.path;
  return outcome.path + ": " + outcome.reason;
}

int CKelvaneApp::RunStartupBatch(const CKVCommandLineInfo& info) {
  int failures = 0;
  // Progress on standard error: phase lines for a person at a terminal, else a line per
  // finished problem.
  BatchProgress progress(stderr, isatty(STDERR_FILENO) != 0, info.fileList.size());
  // Solved problems go to standard output and failures to the trace, so a script can read the
  // solved list alone. Unmatched patterns arrive here too and count as failures, though the
  // progress total covers only the files.
  RunBatch(*this, info.fileList, info.unmatchedPatterns, [&](const BatchOutcome& outcome) {
    if (outcome.solved) {
      std::printf("%s\n", BatchOutcomeLine(outcome).c_str());
      std::fflush(stdout);
    } else {
      ++failures;
      // The trace goes to standard error and, when it is open, to the log file.
      kv::base::TraceLine("batch: " + BatchOutcomeLine(outcome));
    }
  }, info.unmatchedPositions, &progress, /*endsProcess=*/true);
  return failures;
}

}  // namespace kv::shell
