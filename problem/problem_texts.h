#pragma once
// Message numbers of the problem document and solve control, and the formatting of their texts
// from the program's resource tables.

#include <string>

#include "common/resource_texts.h"
#include "platform/base/res/format.h"

inline constexpr unsigned kMsgSaveAllQuestion = 107;       ///< save modified documents before solving?
inline constexpr unsigned kMsgSaveFailed = 108;
inline constexpr unsigned kMsgSaveListQuestion = 113;      ///< %1: the list of modified files
inline constexpr unsigned kMsgProblemFileMissing = 1008;   ///< %1: path
inline constexpr unsigned kMsgShowResults = 1010;
inline constexpr unsigned kStrLinkOptions = 1329;
inline constexpr unsigned kStrKindNames = 3010;            ///< kind names, one a line
inline constexpr unsigned kMsgDisplayNameNonlinear = 3037; ///< %1 title, %2 kind name
inline constexpr unsigned kMsgDisplayNameLinear = 3038;
inline constexpr unsigned kMsgRefineNoResults = 3049;
inline constexpr unsigned kMsgRefineHasResults = 3050;
inline constexpr unsigned kMsgSolveCaption = 3051;         ///< %1 title
inline constexpr unsigned kMsgStopSolving = 3052;
inline constexpr unsigned kMsgElapsedTime = 3060;          ///< %d seconds
inline constexpr unsigned kMsgNoRefine3D = 3090;
inline constexpr unsigned kMsgCannotOpenLinkedProblem = 4001;  ///< %1 path
inline constexpr unsigned kMsgLinkKindDoesNotFit = 4002;   ///< %1 title, %2 kind name
inline constexpr unsigned kMsgLinkOtherClass = 4003;
inline constexpr unsigned kMsgLinkOtherModel = 4004;
inline constexpr unsigned kMsgResultsMissing = 4006;
inline constexpr unsigned kMsgResultsOlderThanProblem = 4007;
inline constexpr unsigned kMsgModelMissing = 4008;
inline constexpr unsigned kMsgResultsOlderThanModel = 4009;
inline constexpr unsigned kMsgDataMissing = 4010;
inline constexpr unsigned kMsgResultsOlderThanData = 4011;
inline constexpr unsigned kMsgLinkedResultsStale = 4012;   ///< %1 linked problem path
inline constexpr unsigned kMsgResultsOlderThanLinked = 4013;  ///< %1 linked results path
inline constexpr unsigned kMsgSolveBeforeAnalysis = 4014;  ///< %1 reason
inline constexpr unsigned kMsgLinkedResultsMissing = 4019; ///< %1 linked results path
inline constexpr unsigned kMsgResultsOlderThanCircuit = 4020;
inline constexpr unsigned kMsgCircuitMissing = 4021;
inline constexpr unsigned kMsgLinkedProblemMissing = 4090; ///< %1 linked problem path
inline constexpr unsigned kMsgStepUnavailable = 4091;      ///< %1 step name
inline constexpr unsigned kMsg3DSolveUnavailable = 4092;
inline constexpr unsigned kMsgSolveFailed = 4093;
inline constexpr unsigned kMsgSolveAgainQuestion = 5152;
inline constexpr unsigned kMsgAutomationSolving = 10006;   ///< already solving
inline constexpr unsigned kMsgAutomationInputMissing = 10004;
inline constexpr unsigned kMsgAutomationCannotSolve = 10005;
inline constexpr unsigned kMsgRefineOperationName = 32149;
inline constexpr unsigned kMsgModel3DVersion = 33075;

/// The text of a message formatted with its arguments (positional or printf style).
template <typename... T>
std::string ProblemText(unsigned id, const T&... args) {
  kv::common::LoadResString(id);  // registers the program's tables on first use
  return kv::base::FormatResString(id, args...);
}
