#pragma once
// Message numbers of the 2D scalar solver (besides those of the numerical core) and the ways a solve fails: a
// message number (SolverMessage), the user's cancel (kv::lib::Exception::Cancelled, a silent
// stop), a stop keeping the layers written (StopKeepingLayers), or a ready text formatted from a
// message with its arguments.

#include <stdexcept>
#include <string>

#include "platform/base/res/format.h"
#include "solvers/common/mesh/solver_message.h"

namespace SolverSpace {

inline constexpr int kMsgNoUsedBlock = 3019;
inline constexpr int kMsgFixedAndTied = 3020;  ///< + kind of analysis
inline constexpr int kMsgFieldNotFixed = 3041;
inline constexpr int kMsgSourceOnAxis = 3043;
inline constexpr int kMsgConductorWithoutWeight = 3044;  ///< %1 label name
inline constexpr int kMsgStopQuestion = 3052;
inline constexpr int kMsgAssembling = 3053;  ///< %d per cent, %c '%'
inline constexpr int kMsgFactorising = 3054;
inline constexpr int kMsgLoading = 3063;
inline constexpr int kMsgLayerTime = 3072;  ///< %1 time text
inline constexpr int kMsgBlockLabelMissing = 3082;  ///< %1 label name
inline constexpr int kMsgEdgeLabelMissing = 3084;
inline constexpr int kMsgVertexLabelMissing = 3085;
inline constexpr int kMsgBlockNotMeshed = 3100;  ///< %1 label name
inline constexpr int kMsgConductorsNotConverged = 3101;  ///< %1 iterations
inline constexpr int kMsgSolutionNotFinite = 3102;
inline constexpr int kMsgTimeStepNotPositive = 3103;  ///< %1 step
inline constexpr int kMsgInitialValueFormula = 3104;  ///< %1 text, %2 formula message
inline constexpr int kMsgTooManyLayers = 3105;
inline constexpr int kMsgTimeSchedule = 4094;  ///< the schedule cannot be run (the problem's text names why)
inline constexpr int kMsgBadModelReference = 3106;  ///< %1 what
inline constexpr int kMsgCurveNotPhysical = 3107;  ///< %1 label name, %2 the number at fault
inline constexpr int kMsgCircuitUnavailable = 3108;
inline constexpr int kMsgMatchedBranch = 3073;   ///< more than two matched edges meet at a vertex
inline constexpr int kMsgMatchedChains = 3074;   ///< more than two chains in one set
inline constexpr int kMsgMatchedLoop = 3075;     ///< a closed loop of matched edges
inline constexpr int kMsgMatchedSingle = 3076;   ///< a single chain of one edge
inline constexpr int kMsgStopTransientQuestion = 4018;
inline constexpr int kMsgLinkedInputMismatch = 45000;  ///< %1 problem file, %2 model file, %3 what is wrong

/// The user's stop that keeps the layers written: the driver closes the raw results with them.
class StopKeepingLayers : public kv::lib::Exception {
public:
  StopKeepingLayers() : kv::lib::Exception(0, -1, "solve", "stop keeping the layers") {}
};

/// A failure with a ready text.
class SolverMessageText : public std::runtime_error {
public:
  SolverMessageText(int messageId, const std::string& text) : std::runtime_error(text), id_(messageId) {}
  int MessageId() const { return id_; }

private:
  int id_;
};

/// The text of message n formatted with the arguments.
std::string FormatSolverMessage(int messageId, const kv::base::FormatArgs& args);

/// Raises message n formatted with its arguments as a text failure.
template <typename... T>
[[noreturn]] void RaiseMessageText(int messageId, const T&... args) {
  throw SolverMessageText(messageId,
                          FormatSolverMessage(messageId, kv::base::FormatArgs{kv::base::FormatArg(args)...}));
}

/// Raises message n as a SolverMessage (shown by the driver).
[[noreturn]] inline void RaiseMessage(int messageId) { throw SolverMessage(messageId, {}); }

}  // namespace SolverSpace
