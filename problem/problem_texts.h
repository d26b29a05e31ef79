#pragma once
// Message numbers of the problem document and solve control, and the formatting of their texts
// from the program's resource tables.

#include <string>

#include "common/resource_texts.h"
#include "platform/base/res/format.h"
#include "res/kelvane.h"

inline constexpr unsigned kMsgSaveAllQuestion = kv::res::kelvane::IDS_SAVE_ALL_QUESTION;       ///< save modified documents before solving?
inline constexpr unsigned kMsgSaveFailed = kv::res::kelvane::IDS_SAVE_FAILED;
inline constexpr unsigned kMsgSaveListQuestion = kv::res::kelvane::IDS_SAVE_LIST_QUESTION;      ///< %1: the list of modified files
inline constexpr unsigned kMsgProblemFileMissing = kv::res::kelvane::IDS_PROBLEM_FILE_MISSING;   ///< %1: path
inline constexpr unsigned kMsgShowResults = kv::res::kelvane::IDS_SHOW_RESULTS;
inline constexpr unsigned kStrLinkOptions = kv::res::kelvane::IDS_LINK_OPTIONS;
inline constexpr unsigned kStrKindNames = kv::res::kelvane::IDS_KIND_NAMES;            ///< kind names, one a line
inline constexpr unsigned kMsgDisplayNameNonlinear = kv::res::kelvane::IDS_DISPLAY_NAME_NONLINEAR; ///< %1 title, %2 kind name
inline constexpr unsigned kMsgDisplayNameLinear = kv::res::kelvane::IDS_DISPLAY_NAME_LINEAR;
inline constexpr unsigned kMsgRefineNoResults = kv::res::kelvane::IDS_REFINE_NO_RESULTS;
inline constexpr unsigned kMsgRefineHasResults = kv::res::kelvane::IDS_REFINE_HAS_RESULTS;
inline constexpr unsigned kMsgSolveCaption = kv::res::kelvane::IDS_SOLVE_CAPTION;         ///< %1 title
inline constexpr unsigned kMsgStopSolving = kv::res::kelvane::IDS_STOP_SOLVING;
inline constexpr unsigned kMsgElapsedTime = kv::res::kelvane::IDS_ELAPSED_TIME;          ///< %d seconds
inline constexpr unsigned kMsgNoRefine3D = kv::res::kelvane::IDS_NO_REFINE_3D;
inline constexpr unsigned kMsgCannotOpenLinkedProblem = kv::res::kelvane::IDS_CANNOT_OPEN_LINKED_PROBLEM;  ///< %1 path
inline constexpr unsigned kMsgLinkKindDoesNotFit = kv::res::kelvane::IDS_LINK_KIND_DOES_NOT_FIT;   ///< %1 title, %2 kind name
inline constexpr unsigned kMsgLinkOtherClass = kv::res::kelvane::IDS_LINK_OTHER_CLASS;
inline constexpr unsigned kMsgLinkOtherModel = kv::res::kelvane::IDS_LINK_OTHER_MODEL;
inline constexpr unsigned kMsgResultsMissing = kv::res::kelvane::IDS_RESULTS_MISSING;
inline constexpr unsigned kMsgResultsOlderThanProblem = kv::res::kelvane::IDS_RESULTS_OLDER_THAN_PROBLEM;
inline constexpr unsigned kMsgModelMissing = kv::res::kelvane::IDS_MODEL_MISSING;
inline constexpr unsigned kMsgResultsOlderThanModel = kv::res::kelvane::IDS_RESULTS_OLDER_THAN_MODEL;
inline constexpr unsigned kMsgDataMissing = kv::res::kelvane::IDS_DATA_MISSING;
inline constexpr unsigned kMsgResultsOlderThanData = kv::res::kelvane::IDS_RESULTS_OLDER_THAN_DATA;
inline constexpr unsigned kMsgLinkedResultsStale = kv::res::kelvane::IDS_LINKED_RESULTS_STALE;   ///< %1 linked problem path
inline constexpr unsigned kMsgResultsOlderThanLinked = kv::res::kelvane::IDS_RESULTS_OLDER_THAN_LINKED;  ///< %1 linked results path
inline constexpr unsigned kMsgSolveBeforeAnalysis = kv::res::kelvane::IDS_SOLVE_BEFORE_ANALYSIS;  ///< %1 reason
inline constexpr unsigned kMsgLinkedResultsMissing = kv::res::kelvane::IDS_LINKED_RESULTS_MISSING; ///< %1 linked results path
inline constexpr unsigned kMsgResultsOlderThanCircuit = kv::res::kelvane::IDS_RESULTS_OLDER_THAN_CIRCUIT;
inline constexpr unsigned kMsgCircuitMissing = kv::res::kelvane::IDS_CIRCUIT_MISSING;
inline constexpr unsigned kMsgLinkedProblemMissing = kv::res::kelvane::IDS_LINKED_PROBLEM_MISSING; ///< %1 linked problem path
inline constexpr unsigned kMsgStepUnavailable = kv::res::kelvane::IDS_STEP_UNAVAILABLE;      ///< %1 step name
inline constexpr unsigned kMsg3DSolveUnavailable = kv::res::kelvane::IDS_3D_SOLVE_UNAVAILABLE;
inline constexpr unsigned kMsgSolveFailed = kv::res::kelvane::IDS_SOLVE_FAILED;
inline constexpr unsigned kMsgSolveFailedStatus = 44100;  ///< the status bar's text of a failed solve: %1 title, %2 text
inline constexpr unsigned kMsgScheduleNotFinite = kv::res::kelvane::IDS_SCHEDULE_NOT_FINITE;  ///< %1 value name, %2 value
inline constexpr unsigned kMsgScheduleTooSmall = kv::res::kelvane::IDS_SCHEDULE_TOO_SMALL;    ///< %1 value name, %2 value
inline constexpr unsigned kMsgScheduleTooManyLayers = kv::res::kelvane::IDS_SCHEDULE_TOO_MANY_LAYERS;  ///< %1 layers
inline constexpr unsigned kMsgSolveAgainQuestion = kv::res::kelvane::IDS_SOLVE_AGAIN_QUESTION;
inline constexpr unsigned kMsgAutomationSolving = kv::res::kelvane::IDS_AUTOMATION_SOLVING;   ///< already solving
inline constexpr unsigned kMsgAutomationInputMissing = kv::res::kelvane::IDS_AUTOMATION_INPUT_MISSING;
inline constexpr unsigned kMsgAutomationCannotSolve = kv::res::kelvane::IDS_AUTOMATION_CANNOT_SOLVE;
inline constexpr unsigned kMsgRefineOperationName = kv::res::kelvane::IDS_OP_REFINE_MESH;
inline constexpr unsigned kMsgModel3DVersion = kv::res::kelvane::IDS_MODEL_3D_LOAD_FAILED;

/// The text of a message formatted with its arguments (positional or printf style).
template <typename... T>
std::string ProblemText(unsigned id, const T&... args) {
  kv::common::LoadResString(id);  // registers the program's tables on first use
  return kv::base::FormatResString(id, args...);
}
