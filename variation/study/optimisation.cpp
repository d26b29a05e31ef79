// The optimisation study's runs: one point generated, solved and read (for the optimiser, a
// command line, a command file or another program), the optimiser's run over the variations,
// and the command language.
#include <cctype>
#include <fstream>

#include "variation/model/tool_texts.h"
#include "variation/study/optimiser.h"
#include "variation/study/study_doc.h"

namespace tvl {

namespace {

/// A window that shows nothing and is never cancelled.
class SilentProgress : public Progress {
public:
  void SetText(const std::string&) override {}
};

void Step(Progress* progress, int times = 1) {
  for (int i = 0; i < times && progress; ++i) progress->StepIt();
}

void Text(Progress* progress, const std::string& text) {
  if (progress) progress->SetText(text);
}

/// The optimiser's view of the study: one goal value per point, 1e100 for a failure, the run
/// ended (CCancelException) by a cancel or the limit of problems; the base point's goal kept.
class COptimiserRun : public PointEvaluation {
public:
  explicit COptimiserRun(COPDoc& doc) : doc_(doc) {}
  double EvaluatePoint(const std::vector<double>& x, bool base) override {
    // RunOptimiser asks for the base point more than once. Answering from the kept goal avoids a
    // second base row, which would also count towards the limit of problems.
    if (base && baseKnown_ && !doc_.problems.empty()) return baseGoal_;
    const COPDoc::PointOutcome outcome = doc_.EvaluateOne(base ? nullptr : &x, base, false);
    // The exception unwinds the search from whatever depth it has reached, and RunOptimiser
    // catches it. The rows made so far stay in the document.
    if (outcome.status == kPointCancelled || outcome.status == kPointLimit) throw CCancelException();
    // A point that could not be generated or solved gets the worst score instead of an error, so
    // the search goes on elsewhere.
    const double goal = outcome.status == kPointDone ? outcome.goal : kFailedScore;
    if (base) baseGoal_ = goal, baseKnown_ = true;
    return goal;
  }

private:
  COPDoc& doc_;
  bool baseKnown_ = false;
  double baseGoal_ = kFailedScore;
};

std::vector<std::string> Words(const std::string& line, const char* separators) {
  std::vector<std::string> words;
  std::size_t at = 0;
  // After the last word "at" is npos, and searching from there finds nothing, which ends the loop.
  // Runs of separators yield no empty words.
  while ((at = line.find_first_not_of(separators, at)) != std::string::npos) {
    const std::size_t end = line.find_first_of(separators, at);
    words.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
    at = end;
  }
  return words;
}

bool StartsWithNoCase(const std::string& word, const char* prefix) {
  const std::size_t n = std::char_traits<char>::length(prefix);
  if (word.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(word[i])) != std::tolower(static_cast<unsigned char>(prefix[i]))) return false;
  return true;
}

}  // namespace

bool COPDoc::CheckCancelled() {
  if (!progress || !progress->PumpMessages()) return false;
  // The window may be owned by externalProgress or by someone else, and it is destroyed here just
  // in the first case. The comparison has to come before progress is cleared. Once progress is
  // null, later calls return false, so a caller must act on the first true.
  if (progress == externalProgress.get()) externalProgress.reset();
  progress = nullptr;
  status = kPointCancelled;
  return true;
}

// Takes one point through generating, solving and reading, with a look for a cancel between the
// stages. A point that is solved or fails to solve moves the progress by three steps in this
// function, one that cannot be generated by one. The point may be null only when base is set.
COPDoc::PointOutcome COPDoc::EvaluateOne(const std::vector<double>* point, bool base, bool offsets) {
  PointOutcome out;
  if (CheckCancelled()) return out.status = kPointCancelled, out;
  viewPage = 3;
  const int n = static_cast<int>(problems.size());
  // The base row is part of n but not of the limit: with maxProblems 10, n = 10 still passes and n
  // = 11 stops, which leaves room for the base and ten points.
  if (n > maxProblems) return out.status = kPointLimit, out;
  Text(progress, FormatResString(479, n));
  working.step = static_cast<std::uint32_t>(n);
  working.results.clear();
  working.changes.clear();
  bool generated = false;
  {
    // The collector lives just for this block, so messages of the generation go to the working
    // record and later ones to the new row.
    CPbmErrorProcessor errors(working);
    try {
      if (base) {
        generated = working.PrepareBaseParameters(variations);
      } else {
        working.step = static_cast<std::uint32_t>(n - 1);
        generated = working.GenerateFromParameters(*point, variations, offsets);
      }
    } catch (const ComError& e) {
      ShowComError(e);
      generated = false;
    }
  }
  if (CheckCancelled()) return out.status = kPointCancelled, out;
  // The row is added even when generation failed, so the failure is visible in the table and
  // counts towards the limit. A cancel noticed just before adds no row.
  CLProblem& row = AddProblem(working, list);
  if (!generated) {
    ++failedProblems;
    Step(progress);
    return out.status = kPointNotGenerated, out;
  }
  bool failed = false;
  {
    CPbmErrorProcessor errors(row, list);
    const std::string title = FormatResString(420, row.GetDisplayName(true, 1).c_str());
    Text(progress, title);
    try {
      // Solve answers 0 for a solved problem and 2 for a cancel; other values are failures.
      const int solved = row.Solve(progress, title);
      if (solved == 2) return out.status = kPointCancelled, out;
      failed = solved != 0;
    } catch (const ComError& e) {
      if (ShowComError(e, kBoxOkCancel) == kAnswerCancel) return out.status = kPointCancelled, out;
      failed = true;
    } catch (const CTVLException& e) {
      if (ReportMessage(e.what(), &e.detail, kBoxOkCancel) == kAnswerCancel) return out.status = kPointCancelled, out;
      failed = true;
    }
  }
  Step(progress, 2);
  if (CheckCancelled()) return out.status = kPointCancelled, out;
  if (failed) {
    Step(progress);
    ++failedProblems;
    row.Close();
    return out.status = kPointNotSolved, out;
  }
  {
    CPbmErrorProcessor errors(row, list);
    Text(progress, FormatResString(281, row.GetDisplayName(false, 1).c_str()));
    try {
      row.CollectResults(values);
      if (list) list->UpdateRow(row);
    } catch (const ComError& e) {
      // A failed read is recorded as a message on the row and does not change the outcome: the
      // point still counts as done, and its goal is judged below by the value the row holds.
      ShowComError(e);
    }
  }
  evaluated = true;
  if (CheckCancelled()) return out.status = kPointCancelled, out;
  const int goal = values.FindGoal();
  if (goal >= 0) {
    const double x = row.GetValue(goal);
    CLValDescr& descriptor = values.items[static_cast<std::size_t>(goal)];
    // The base problem's value becomes the nominal one before its distance to the goal is asked
    // for.
    if (base) descriptor.nominal = x;
    // A value that could not be read is no better than a failed point, and no best point.
    out.goal = IsNoValueCode(x) ? kFailedScore : descriptor.GoalDistance(x);
    // The first usable value becomes the best without a comparison. After that the stored
    // bestValue is measured again with GoalDistance, because bestGoal holds GoalValue, a different
    // measure. The test is strict, so an equally good later point does not replace the earlier
    // one.
    if (!IsNoValueCode(x) && (bestGoal == kNotComputed || IsNoValueCode(bestValue) || out.goal < descriptor.GoalDistance(bestValue))) {
      bestGoal = descriptor.GoalValue(x);
      bestValue = x;
      if (list) list->Redraw();
    }
  }
  // The problem is read: it need not stay open in the main program.
  row.Close();
  CloseViewedDocuments();
  Step(progress);
  return out;
}

// The entry for callers outside the optimiser: it leaves the outcome in status and the text for
// the caller in reply. It passes true for offsets, where the optimiser passes false.
bool COPDoc::EvaluatePoint(const std::vector<double>* point, bool base) {
  evaluated = false;
  status = kPointDone;
  const PointOutcome outcome = EvaluateOne(point, base, true);
  status = outcome.status;
  switch (status) {
    case kPointCancelled: reply = LoadResString(836); return false;
    case kPointLimit: reply = LoadResString(837); return false;
    case kPointNotGenerated: reply = LoadResString(838); return false;
    case kPointNotSolved: reply = LoadResString(839); return false;
    default: break;
  }
  reply.clear();
  const CLProblem& row = problems.back();
  // On success the reply is the row's formatted values in the order of the value list, with a
  // space after each, including the last.
  for (std::size_t i = 0; i < values.items.size(); ++i) reply += row.FormatValue(static_cast<int>(i)) + " ";
  return true;
}

void COPDoc::ClearResults() {
  // Clearing an already empty study does not mark the document as modified.
  if (!problems.empty()) modified = true;
  problems.clear();
  CleanGeneratedFiles();
  bestValue = bestGoal = kNotComputed;
  failedProblems = 0;
  if (list) list->Redraw();
}

bool COPDoc::ReadMaxProblems(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  const std::string trimmed = first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(" \t") - first + 1);
  // Either of these two texts stands for no limit; they are compared whole and with their case.
  if (trimmed == LoadResString(588) || trimmed == LoadResString(589)) {
    maxProblems = kUnlimitedProblems;
    return true;
  }
  // The integer at the start of the text.
  long value = 0;
  std::size_t at = 0;
  bool negative = false;
  if (at < trimmed.size() && (trimmed[at] == '-' || trimmed[at] == '+')) negative = trimmed[at++] == '-';
  const std::size_t digits = at;
  // Digits are taken while the value is below 100000000, so it ends at 999999999 at most and fits
  // a 32-bit long. Reading stops at the first other character: "12abc" gives 12.
  while (at < trimmed.size() && std::isdigit(static_cast<unsigned char>(trimmed[at])) && value < 100000000)
    value = value * 10 + (trimmed[at++] - '0');
  // A text without leading digits, a zero or a negative number is refused, and maxProblems keeps
  // its former value.
  if (at == digits || negative || value <= 0) {
    ShowMessage(LoadResString(815));
    return false;
  }
  maxProblems = static_cast<std::int32_t>(std::min<long>(value, kUnlimitedProblems));
  return true;
}

bool COPDoc::RunOptimisation(const std::string& maxText) {
  if (variations.items.empty()) {
    ShowMessage(LoadResString(814));
    return false;
  }
  // Checked before anything is cleared, so a mistyped limit leaves the earlier results in place.
  if (!ReadMaxProblems(maxText)) return false;
  generatedWithoutErrors = true;
  ClearResults();
  viewPage = 3;
  if (values.FindGoal() < 0) {
    viewPage = 1;
    ShowMessage(LoadResString(833));
    return false;
  }
  runStatus = kRunRunning;
  try {
    std::vector<double> lower, upper;
    {
      // Collects what opening the base problem and reading the ranges report; it ends before the
      // search, whose points install their own collectors.
      CPbmErrorProcessor errors(working);
      working.step = 0;
      if (!working.Open(true, true)) {
        generatedWithoutErrors = false;
        runStatus = kRunFinished;
        return false;
      }
      working.CopyChanges(variations);
      const CurrentValueReader reader = working.ValueReader();
      const int n = variations.ParameterCount();
      lower.resize(static_cast<std::size_t>(n));
      upper.resize(static_cast<std::size_t>(n));
      // The ranges are read while the base problem is open, since the reader takes current values
      // from the working record.
      for (int i = 0; i < n; ++i) variations.GetParameterRange(i, lower[static_cast<std::size_t>(i)], upper[static_cast<std::size_t>(i)], reader);
    }
    COptimiserRun run(*this);
    // RunOptimiser calls the start function after it has evaluated the base point. That order
    // matters: problems.front() exists only then, as ClearResults emptied the list.
    RunOptimiser(run, lower, upper,
                 [this] {
                   std::vector<double> x0;
                   bool allValid = true;
                   // The base row's parameters, each inside its range.
                   working.changes = problems.front().changes;
                   working.GetBaseParameters(x0, allValid);
                   return x0;
                 },
                 optimiserRandom);
    // Reaching the limit of problems ends the search in the same way as a cancel but counts as
    // finished.
    runStatus = status == kPointCancelled ? kRunCancelled : kRunFinished;
  } catch (const ComError& e) {
    generatedWithoutErrors = false;
    runStatus = kRunComError;
    ShowComError(e);
  }
  return generatedWithoutErrors;
}

bool COPDoc::LoadStepsFromFile(const std::string& path, bool fromBase) {
  std::ifstream in(path);
  if (!in) {
    ShowMessage(FormatResString(195, path.c_str()));
    return false;
  }
  bool made = false;
  if (!progress) {
    // One more than the limit, for the base problem. Without a factory a silent window stands in,
    // so progress is not null during the run.
    externalProgress = makeProgress ? makeProgress(LoadResString(556), maxProblems + 1) : std::make_unique<SilentProgress>();
    progress = externalProgress.get();
    made = true;
  }
  bool result = true;
  if (fromBase) {
    ClearResults();
    // Without a base result no line of the file is carried out.
    if (!EvaluatePoint(nullptr, true)) {
      ShowMessage(LoadResString(834));
      result = false;
    }
  }
  if (result) {
    std::string line;
    while (std::getline(in, line)) {
      // An overlong line ends the reading, and the lines after it are not carried out either.
      if (line.size() > 999) break;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // The result is ignored on purpose of the loop below: a line that cannot be understood shows
      // its message and the next one is tried, while a cancel stops the file.
      ExecuteCommandLine(line);
      if (status == kPointCancelled) break;
    }
  }
  if (made || externalProgress) {
    externalProgress.reset();
    progress = nullptr;
  }
  return result;
}

int COPDoc::BeginExternalRun(int range, bool keepResults) {
  if (range != 0) {
    // A range below the limit sets the window's length, anything else falls back to the limit:
    // with maxProblems 100, a range of 20 gives 21 steps, and 500 or -1 gives 101. A range of 0
    // makes no window.
    const int top = range > 0 && range < maxProblems ? range : maxProblems;
    externalProgress = makeProgress ? makeProgress(LoadResString(556), top + 1) : std::make_unique<SilentProgress>();
    progress = externalProgress.get();
  }
  status = kPointDone;
  if (!keepResults) {
    ClearResults();
    // The base point's outcome is left in status and so becomes the return value; with keepResults
    // the answer is kPointDone.
    EvaluatePoint(nullptr, true);
  }
  return status;
}

void COPDoc::EndExternalRun() {
  // Cleared before the window is destroyed, so progress does not point at a dead object. A window
  // owned by someone else stays in use.
  if (progress == externalProgress.get()) progress = nullptr;
  externalProgress.reset();
}

bool COPDoc::ExecuteCommandLine(const std::string& line) {
  const std::vector<std::string> words = Words(line, " \t");
  if (words.empty()) return true;
  // A prefix is enough, so "CLEAR" and "clearall" both start over with a fresh base point.
  if (words[0].size() >= 5 && StartsWithNoCase(words[0], "Clear")) {
    ClearResults();
    EvaluatePoint(nullptr, true);
    return true;
  }
  std::vector<double> point;
  for (const std::string& word : words) {
    double value = 0;
    // Numbers are checked for the whole line before anything is evaluated, so a bad word adds no
    // row.
    if (ParseDouble(value, word) != ParseResult::number) {
      reply = FormatResString(162, word.c_str());
      ShowMessage(reply);
      return false;
    }
    point.push_back(value);
  }
  if (point.size() > 100 || static_cast<int>(point.size()) != variations.ParameterCount()) {
    reply = LoadResString(835) + ": " + line;
    ShowMessage(reply);
    return false;
  }
  // The true returned below says that the line was understood; whether the point was solved is
  // told by status and reply.
  EvaluatePoint(&point, false);
  return true;
}

}  // namespace tvl
