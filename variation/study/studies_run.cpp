// The runs of the serial and tolerance studies and the batch run of any study.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/base/io/atomic_file.h"
#include "variation/model/tool_texts.h"
#include "variation/study/study_doc.h"

namespace tvl {

namespace {

// Without a progress window the loop condition fails at once, so callers need no null test of
// their own.
void Step(Progress* progress, int times = 1) {
  for (int i = 0; i < times && progress; ++i) progress->StepIt();
}

void Text(Progress* progress, const std::string& text) {
  if (progress) progress->SetText(text);
}

// A run without a progress window can't be cancelled here: a null pointer gives false.
bool Cancelled(Progress* progress) { return progress && progress->PumpMessages(); }

/// Solves the row's problem and reads its values under a collector for the row: 0 done, 1
/// failed, 2 cancelled; ComError passes (the run stops).
int SolveAndCollect(CTVLDoc& doc, CLProblem& row, Progress* progress, ResultsList* list, const std::string& title) {
  // The collector lives until the function returns, so messages from the solve and from the
  // reading of the values both go to this row.
  CPbmErrorProcessor errors(row, list);
  Text(progress, title);
  int solved = 1;
  try {
    solved = row.Solve(progress, title);
  } catch (const CTVLException& e) {
    // A tool error is reported and counted as an ordinary failure of this row, so the caller goes
    // on to the next one.
    ReportMessage(e.what(), &e.detail);
    solved = 1;
  }
  // After a failure or a cancellation no values are read and the list row is left as it was.
  if (solved != 0) return solved;
  Text(progress, FormatResString(281, row.GetDisplayName(false, 1).c_str()));
  row.CollectResults(doc.values);
  if (list) list->UpdateRow(row);
  return 0;
}

}  // namespace

// ---- the serial study

bool CSADoc::GenerateProblems(Progress* progress, ResultsList* list) {
  // The problems form a chain: record is opened on the base problem, a step is applied to it, the
  // result is saved and added as a row, and the next application starts from that result. Old
  // files and rows go first, so that row 0 is the base problem again.
  CleanGeneratedFiles();
  problems.clear();
  generatedMissing = false;
  AddBaseProblemRow();
  CLProblem record(this);
  record.Clear();
  {
    CPbmErrorProcessor errors(record);
    if (!record.Open(true, true)) {
      generatedWithoutErrors = false;
      return false;
    }
    // This stamps the generation time and the base path that GetOutOfDateReason later compares, so
    // it has to happen before the first step changes the record.
    UpdateBaseProblemInfo(record);
  }
  // The last problem that was made completely; a failed application falls back to it.
  CLProblem last = record;
  for (const CLStep& step : steps.steps) {
    // A step that repeats while possible is still bounded by maxRepeats. Otherwise a repeat count
    // of 0 or less counts as one application.
    const int times = step.repeatWhilePossible ? maxRepeats : std::max(1, step.repeatCount);
    for (int application = 0; application < times; ++application) {
      if (Cancelled(progress)) throw CCancelException();
      bool applied = false;
      {
        CPbmErrorProcessor errors(record);
        try {
          // CreateNext has to succeed before an action is applied. Its argument is false for the
          // first application of a step and true for the repeats.
          applied = record.CreateNext(application > 0) &&
                    step.Apply([&](const CLAction& a) { return record.ApplyAction(a); });
          if (applied) {
            // The old flags are cleared before the marks of this step are set, so SaveChanged sees
            // only what this step's actions touched.
            record.ClearChangedFlags();
            for (const CLAction& a : step.actions) record.MarkChanged(a);
            applied = record.SaveChanged();
          }
        } catch (const ComError& e) {
          ShowComError(e);
          applied = false;
        }
      }
      if (!applied) {
        // The step ends here; the next one starts from the last problem made.
        record.Close();
        // The record may be half changed by the failed application, so it is replaced as a whole
        // by the last good problem and opened again.
        record = last;
        record.Open(true, record.step == 0);
        // Only a failed first application of a step with a fixed count ends the generation. If a
        // step with repeat count 3 fails at its third application, its two problems stay and the
        // next step goes on from the second.
        if (application == 0 && !step.repeatWhilePossible) {
          generatedWithoutErrors = false;
          return false;
        }
        break;
      }
      Text(progress, FormatResString(479, static_cast<int>(record.step)));
      AddProblem(record, list);
      last = record;
      // The next application starts from this problem.
      record.Open(true, false);
    }
  }
  record.Close();
  return true;
}

bool CSADoc::GetResults(Progress* progress, ResultsList* list) {
  // Both refusals come before runStatus is touched, so a refused run leaves the earlier status as
  // it was.
  if (basePath.empty()) {
    ShowMessage(LoadResString(174));
    return false;
  }
  if (values.items.empty()) {
    ShowMessage(LoadResString(176));
    return false;
  }
  runStatus = kRunRunning;
  try {
    std::string reason;
    // GetOutOfDateReason answers false for a study that was never generated, so the zero time and
    // the empty list are tested separately.
    if (GetOutOfDateReason(reason) || generationTime == 0 || problems.empty()) {
      // GenerateProblems only ever clears this flag, so it is set here first. Its return value is
      // not used: rows made before a failing step are still solved, and the flag keeps the
      // failure.
      generatedWithoutErrors = true;
      GenerateProblems(progress, list);
    }
    if (threads > 0) {
      // The rows exist already, so only the solving is done in batches, with the base problem
      // alone in the first.
      for (const auto& [first, end] : SolveBatches(static_cast<int>(problems.size()), threads)) {
        SolveBatch(first, end, progress, list);
        CloseViewedDocuments();
      }
      runStatus = kRunFinished;
      modified = true;
      return true;
    }
    for (std::size_t i = 0; i < problems.size(); ++i) {
      if (Cancelled(progress)) throw CCancelException();
      CLProblem& row = problems[i];
      const std::string title = FormatResString(420, row.GetDisplayName(true, 1).c_str());
      const int solved = SolveAndCollect(*this, row, progress, list, title);
      if (solved == 2) throw CCancelException();
      // The last problem stays open for the user to look at.
      if (i + 1 < problems.size()) row.Close();
      CloseViewedDocuments();
    }
    runStatus = kRunFinished;
  } catch (const CCancelException&) {
    runStatus = kRunCancelled;
    return false;
  } catch (const ComError& e) {
    runStatus = kRunComError;
    ShowComError(e);
    return false;
  }
  modified = true;
  return true;
}

// ---- the tolerance study

void CTADoc::GenerateBatch(int first, int end, CLProblem& working, Progress* progress, ResultsList* list) {
  // working is one record used for row after row. The nominal row prepares it from the base
  // problem and the samples build on that, so row 0 has to come before the others.
  for (int i = first; i < end; ++i) {
    Text(progress, FormatResString(479, i));
    working.changes.clear();
    bool generated = false;
    {
      CPbmErrorProcessor errors(working);
      try {
        // The comma expression makes the nominal row count as generated unless PrepareBaseNominal
        // throws.
        generated = i == 0 ? (working.PrepareBaseNominal(variations), true) : working.GenerateSample(variations);
      } catch (const ComError& e) {
        // Without the nominal problem there is nothing to vary, so its failure ends the run by the
        // same way as a cancellation. For a later row the user chooses between ending the run and
        // going on.
        if (i == 0) {
          ShowComError(e);
          throw CCancelException();
        }
        if (ShowComError(e, kBoxOkCancel) == kAnswerCancel) throw CCancelException();
        generated = false;
      }
    }
    if (Cancelled(progress)) throw CCancelException();
    // A row is added even when its generation failed, which keeps run i at problems[i]; SolveBatch
    // finds its rows by that index.
    AddProblem(working, list);
    Step(progress);
    if (!generated) ++failedRuns;
  }
}

// Splits the rows into half-open ranges, with row 0 alone in the first. For 8 rows and 3 threads
// these are [0,1), [1,4), [4,7) and [7,8). A thread count below 1 is taken as 1, so the loop
// always moves on; no rows give no batches.
std::vector<std::pair<int, int>> CTVLDoc::SolveBatches(int rows, int threads) {
  std::vector<std::pair<int, int>> batches;
  for (int i = 0; i < rows;) {
    const int end = i == 0 ? 1 : std::min(i + std::max(threads, 1), rows);
    batches.emplace_back(i, end);
    i = end;
  }
  return batches;
}

// Works in passes over the rows [first, end): meshes, linked problems, the rows' own problems,
// then the results. A cancellation leaves by CCancelException between passes or after a row, so
// callers have to catch it.
void CTVLDoc::SolveBatch(int first, int end, Progress* progress, ResultsList* list) {
  const auto rows = [&](auto&& each) {
    for (int i = first; i < end; ++i) each(problems[static_cast<std::size_t>(i)]);
  };
  const auto check = [&] {
    if (Cancelled(progress)) throw CCancelException();
  };
  // Meshes first; a problem the main program finds solved is only read.
  rows([&](CLProblem& row) {
    // A row with errors is left out here and in the later passes, so it gets no mesh, no solve and
    // no values.
    if (row.hasErrors) return;
    CPbmErrorProcessor errors(row, list);
    try {
      row.PrepareMesh(progress);
    } catch (const ComError& e) {
      if (ShowComError(e, kBoxOkCancel) == kAnswerCancel) throw CCancelException();
    }
  });
  CLSolvingQueue queue(progress);
  rows([&](CLProblem& row) {
    if (row.solved || row.hasErrors || !row.Problem()) return;
    CPbmErrorProcessor errors(row, list);
    queue.AddLinkedProblems(row);
  });
  // The linked problems are solved to the end before the rows' own problems enter the queue. The
  // queue is emptied in between, so the second SolveAll doesn't meet them again.
  check();
  queue.SolveAll();
  queue.CloseAll();
  queue.RemoveAll();
  rows([&](CLProblem& row) {
    if (!row.solved && !row.hasErrors && row.Problem()) queue.AddProblem(row);
    UpdateBaseProblemInfo(row);
  });
  check();
  queue.SolveAll();
  rows([&](CLProblem& row) {
    if (row.hasErrors) return;
    // The solve saved the base problem again: its state is taken once more, or the results
    // would read as made from an older base problem.
    if (row.solved || row.Problem()) UpdateBaseProblemInfo(row);
    {
      // The collector's block ends before the row is closed, so it covers the reading of the
      // values but not the closing.
      CPbmErrorProcessor errors(row, list);
      Text(progress, FormatResString(281, row.GetDisplayName(false, 1).c_str()));
      try {
        row.CollectResults(values);
        if (list) list->UpdateRow(row);
      } catch (const ComError& e) {
        if (ShowComError(e, kBoxOkCancel) == kAnswerCancel) throw CCancelException();
      }
    }
    // The values have been read by now, so a refusal to close is passed over and the batch goes
    // on.
    try {
      row.Close();
    } catch (const ComError&) {
    }
    check();
    Step(progress);
  });
}

void CTADoc::RunProblems(Progress* progress, ResultsList* list) {
  // Four steps a row (generated, meshed, solved, collected), the nominal row included.
  if (progress) progress->SetRange(0, 4 * runs + 4, 1);
  viewPage = 3;
  failedRuns = 0;
  CLProblem working(this);
  working.Clear();
  if (threads > 0) {
    try {
      // The nominal alone first: the random problems are made from the base it recorded.
      for (int i = 0; i <= runs;) {
        // With 10 runs and 4 threads the batches are [0,1), [1,5), [5,9) and [9,11): eleven rows,
        // the nominal one included.
        const int end = i == 0 ? 1 : std::min(i + threads, runs + 1);
        GenerateBatch(i, end, working, progress, list);
        SolveBatch(i, end, progress, list);
        CloseViewedDocuments();
        i = end;
      }
    } catch (const CCancelException&) {
      // The rows made so far stay in the list, and RunTolerance still computes statistics from
      // them.
      runStatus = kRunCancelled;
    }
    return;
  }
  for (int i = 0; i <= runs; ++i) {
    if (Cancelled(progress)) {
      runStatus = kRunCancelled;
      return;
    }
    Text(progress, FormatResString(468, i, i + 1, runs + 1));
    working.changes.clear();
    bool generated = false;
    {
      CPbmErrorProcessor errors(working);
      try {
        generated = i == 0 ? (working.PrepareBaseNominal(variations), true) : working.GenerateSample(variations);
      } catch (const ComError& e) {
        // A failed nominal ends the run here too, but its row is added first, so that the messages
        // collected in working are kept.
        if (i == 0) {
          ShowComError(e);
          AddProblem(working, list);
          return;
        }
        if (ShowComError(e, kBoxOkCancel) == kAnswerCancel) {
          runStatus = kRunCancelled;
          return;
        }
        generated = false;
      }
    }
    if (i > 0 && Cancelled(progress)) {
      runStatus = kRunCancelled;
      return;
    }
    // The reference is used only within this turn of the loop, since adding the next row may move
    // the list.
    CLProblem& row = AddProblem(working, list);
    Step(progress);
    if (!generated) {
      ++failedRuns;
      // A failed row still takes its four progress steps, 1 + 3. A solved one takes 1 + 2 + 1.
      Step(progress, 3);
      continue;
    }
    const std::string title = FormatResString(280, row.GetDisplayName(true, 1).c_str(), i + 1, runs + 1);
    // This stays 1 if the call throws and the user chooses to go on, so the row is counted as
    // failed below.
    int solved = 1;
    try {
      solved = SolveAndCollect(*this, row, progress, list, title);
    } catch (const ComError& e) {
      if (i == 0) {
        ShowComError(e);
        return;
      }
      if (ShowComError(e, kBoxOkCancel) == kAnswerCancel) {
        runStatus = kRunCancelled;
        return;
      }
    }
    if (solved == 2 || Cancelled(progress)) {
      runStatus = kRunCancelled;
      return;
    }
    Step(progress, 2);
    if (solved != 0) ++failedRuns;
    row.Close();
    CloseViewedDocuments();
    Step(progress);
  }
}

void CTADoc::ComputeStatistics() {
  // Row 0 is the nominal problem: it gives the reference value and is left out of the average and
  // the spread. Nominal 10 with samples 9, 11 and 13 gives the average 11, sigma sqrt(8 / 2) = 2,
  // the reaches 11 + 6 - 10 = 7 above and 10 - 5 = 5 below, and so the tolerance 7.
  const std::size_t R = problems.size();
  for (std::size_t v = 0; v < values.items.size(); ++v) {
    CLValDescr& d = values.items[v];
    if (R == 0) continue;
    const int column = static_cast<int>(v);
    const double c = problems[0].GetValue(column);
    d.nominal = c;
    // Without a nominal value there is no reference, so the R - 1 other rows count as failed for
    // this value and its remaining statistics are not touched.
    if (IsNoValueCode(c)) {
      d.failedRuns = static_cast<std::int32_t>(R - 1);
      continue;
    }
    int failed = 0;
    double sum = 0, high = -std::numeric_limits<double>::max(), low = std::numeric_limits<double>::max();
    for (std::size_t r = 1; r < R; ++r) {
      const double x = problems[r].GetValue(column);
      if (IsNoValueCode(x)) {
        ++failed;
        continue;
      }
      sum += x;
      high = std::max(high, x);
      low = std::min(low, x);
    }
    d.failedRuns = failed;
    const int n = static_cast<int>(R) - 1 - failed;
    // With no usable sample only the nominal value and the number of failures are stored; this
    // also keeps the division below from dividing by zero.
    if (n <= 0) continue;
    double m = sum / n;
    double sigma = 0;
    // The divisor is n - 1, so a single sample keeps sigma at 0.
    if (n > 1) {
      double squares = 0;
      for (std::size_t r = 1; r < R; ++r) {
        const double x = problems[r].GetValue(column);
        if (!IsNoValueCode(x)) squares += (x - m) * (x - m);
      }
      sigma = std::sqrt(squares / (n - 1));
    }
    const double upperReach = m + 3 * sigma - c;
    const double lowerReach = c - (m - 3 * sigma);
    double t = std::max(upperReach, lowerReach);
    // Differences around a millionth are taken as rounding: with an average of 11 a sigma under
    // 1.1e-5 becomes 0. A tolerance that small also sets the average to the nominal value.
    if (sigma < m * 1e-6) sigma = 0;
    if (t < c * 1e-6) t = 0, m = c;
    d.average = m;
    d.standardDeviation = sigma;
    d.tolerance = t;
    d.maximum = high;
    d.minimum = low;
    // Both calls take no arguments and work on the fields stored just above, so they come last.
    d.ComputeToleranceLimits();
    d.ComputeDefects();
  }
}

bool CTADoc::RunTolerance(const std::string& runsText, Progress* progress, ResultsList* list) {
  if (variations.items.empty()) {
    ShowMessage(LoadResString(814));
    return false;
  }
  const auto first = runsText.find_first_not_of(" \t");
  long n = 0;
  bool digits = false;
  // Leading blanks are skipped and reading stops at the first character that is no digit: "25
  // runs" gives 25, while "-3" has no digit at its start and is refused. The bound on n is tested
  // before each digit, so the number stays below 1e9 and fits a long of 32 bits.
  for (std::size_t at = first == std::string::npos ? runsText.size() : first; at < runsText.size() && std::isdigit(static_cast<unsigned char>(runsText[at])) && n < 100000000; ++at)
    n = n * 10 + (runsText[at] - '0'), digits = true;
  if (!digits || n < 1) {
    ShowMessage(LoadResString(815));
    return false;
  }
  try {
    runs = static_cast<std::int32_t>(std::min<long>(n, 1000000));
    generatedWithoutErrors = true;
    generatedMissing = false;
    modified = true;
    // The rows, statistics and files of the earlier run are removed only after both inputs were
    // accepted, so a refused start loses nothing.
    problems.clear();
    ResetValueStatistics();
    CleanGeneratedFiles();
    runStatus = kRunRunning;
    RunProblems(progress, list);
    // RunProblems writes the status itself when the user cancels, so only a status that is still
    // running becomes finished.
    if (runStatus == kRunRunning) runStatus = kRunFinished;
    ComputeStatistics();
    viewPage = 5;
  } catch (const ComError& e) {
    generatedWithoutErrors = false;
    ShowComError(e);
    return false;
  }
  return generatedWithoutErrors;
}

// ---- the batch run

void RunBatch(CTVLDoc& document, const std::function<void()>& getResults) {
  // The log and the results share the study's path without its extension, or its title if it was
  // never saved.
  const std::string base = document.GetBaseName();
  // The log is saved like the results: a link another user planted at its name is replaced,
  // never followed. It appears when the run ends.
  std::unique_ptr<kv::base::AtomicSaveFile> log;
  try {
    log = std::make_unique<kv::base::AtomicSaveFile>(base + ".log");
  } catch (const kv::base::FileException& e) {
    ReportMessage(e.GetErrorMessage());
    // Without a log file the run still goes on; the collector then gets a null pointer.
    log.reset();
  }
  {
    CBatchModeErrorProcessor batch(log.get());
    BatchLogRegistration registration(batch);
    try {
      getResults();
    } catch (const ComError& e) {
      ShowComError(e);
    }
    // The study and the results are saved inside the block, while the batch collector is still
    // registered for messages. A study without a file path is not saved.
    if (!document.filePath.empty()) {
      const std::string error = SaveStudyFile(document, document.filePath);
      if (!error.empty()) ReportMessage(error);
    }
    document.WriteResultsFile(base + ".txt");
  }
  if (log) {
    try {
      // The commit comes after the collector and its registration have ended, so nothing more is
      // written to the log once it takes its place.
      log->Commit();
    } catch (const kv::base::FileException& e) {
      ReportMessage(e.GetErrorMessage());
    }
  }
}

}  // namespace tvl
