/*
 * Turns the state of a problem's inputs, links and results into a status code with an optional
 * message. Both checks run as lambdas inside RunCheck: a failing test throws, which skips the
 * remaining tests, and RunCheck turns the exception into the return code and text. The order of
 * the tests therefore decides which of several failures is reported. Plain failures take their
 * text from the table in ResultStatusText, detailed ones bring their own.
 */
#include "problem/status/results_status.h"

#include <algorithm>
#include <string>

#include "problem/document/problem_doc.h"
#include "problem/problem_texts.h"
#include "kit/format/file_signature.h"

namespace {

std::uint32_t ReadStamp(const std::string& path) {
  const auto& services = GetProblemDocumentServices();
  return services.readTimeStamp(path);
}

// The detailed class is caught before its base; the other way round the base handler would take
// both and the ready-made text would be lost. Other exception types pass through to the caller,
// and a null text drops the message but keeps the code.
template <typename Check>
int RunCheck(std::string* text, Check check) {
  if (text) text->clear();
  try {
    check();
    return 0;
  } catch (const ResultStatusDetailedException& e) {
    if (text) *text = e.text;
    return e.code;
  } catch (const ResultStatusException& e) {
    if (text) *text = ResultStatusText(e.code, e.reason);
    return e.code;
  }
}

}  // namespace

std::string ResultStatusText(int code, int reason) {
  unsigned id = 0;
  if (code == -1) {
    switch (reason) {
      case 11: id = kMsgResultsOlderThanProblem; break;
      case 12: id = kMsgResultsOlderThanModel; break;
      case 13:
      case 14: id = kMsgResultsOlderThanData; break;
      case 15: id = kMsgResultsMissing; break;
      case 40: id = kMsgResultsOlderThanCircuit; break;
      default: break;
    }
  } else if (code == -2) {
    switch (reason) {
      case 20: id = kMsgModelMissing; break;
      case 21: id = kMsgModel3DVersion; break;
      case 23: id = kMsgDataMissing; break;
      case 41: id = kMsgCircuitMissing; break;
      default: break;
    }
  }
  return id ? kv::common::LoadResString(id) : std::string();
}

int CheckResultsStatus(CProblemDoc& problem, std::string* text) {
  return RunCheck(text, [&] {
    // Widening the unsigned stamp keeps a value above INT32_MAX positive in the comparisons below.
    // Equal stamps pass: with results at 2000, a problem at 2000 and a model time of 2500, the
    // check fails with reason 12, not 11.
    const auto t = static_cast<std::int64_t>(ReadStamp(problem.GetResultsPath()));
    if (t == 0) throw ResultStatusException{-1, 15};
    if (t < problem.timeStamp) throw ResultStatusException{-1, 11};
    if (t < problem.ModelTime()) throw ResultStatusException{-1, 12};
    if (t < problem.DataTime()) throw ResultStatusException{-1, 13};
    if (t < problem.LibraryTime()) throw ResultStatusException{-1, 14};
    if (t < problem.CircuitTime()) throw ResultStatusException{-1, 40};
    const int count = std::clamp(problem.linkCount, 0, 3);
    for (int i = 0; i < count; ++i) {
      const std::int32_t b = problem.LinkedResultsTime(i);
      if (t < b) {
        const std::string linkedResults = MergePath(".res", problem.GetLinkPath(i), "pn");
        throw ResultStatusDetailedException{
            -1, 32, ProblemText(kMsgResultsOlderThanLinked, MakeRelativePath(linkedResults, problem.pathName))};
      }
    }
  });
}

int CheckSolveInputs(CProblemDoc& problem, std::string* text) {
  return RunCheck(text, [&] {
    // The returned times are dropped; the calls stand here for the status exception that ends the
    // check.
    problem.ModelTime();
    problem.DataTime();
    problem.LibraryTime();
    problem.CircuitTime();
    if (std::string fault = TimeScheduleFaultText(problem.GetProps()); !fault.empty())
      throw ResultStatusDetailedException{-4, 50, std::move(fault)};
    const int count = std::clamp(problem.linkCount, 0, 3);
    for (int i = 0; i < count; ++i) {
      const std::string linkPath = problem.GetLinkPath(i);
      CProblemDoc* linked = problem.OpenLinkedProblem(i);
      if (!linked)
        throw ResultStatusDetailedException{
            -3, 30, ProblemText(kMsgLinkedProblemMissing, MakeRelativePath(linkPath, problem.pathName))};
      const bool fits = problem.CheckLink(problem.links[static_cast<std::size_t>(i)], linked->GetProps(), nullptr);
      // Closed before the throw below, which would otherwise leave the linked document open.
      CloseUnviewedProblem(linked);
      if (!fits)
        throw ResultStatusDetailedException{-3, 32, kv::common::LoadResString(kMsgLinkOtherClass) + "\n" + linkPath};
      problem.LinkedResultsTime(i);
    }
  });
}
