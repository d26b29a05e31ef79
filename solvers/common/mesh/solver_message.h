#pragma once
// The failure every part of the scalar solvers raises when a solve must stop with a message of
// the resource library: the message number plus the place and a detail text for the log.

#include <string>

#include "core/progress/exception.h"

namespace SolverSpace {

/// Category of kv::lib::Exception used by solver messages; `code` is the message number.
inline constexpr int kSolverMessageCategory = kv::lib::kMessageCategory;

/// Message numbers raised by the numerical core.
inline constexpr int kMsgBelowAxis = 3017;            ///< axisymmetric model with a node below the axis
inline constexpr int kMsgDegenerateTriangle = 3110;   ///< a triangle of zero area (or non-finite corners)
inline constexpr int kMsgBadPivot = 3111;             ///< zero, negative or non-finite pivot in a factorisation
inline constexpr int kMsgNotConverged = 3112;         ///< interface iteration hit its limit or stagnated
inline constexpr int kMsgNonFinite = 3113;            ///< NaN or infinity in a solution vector
inline constexpr int kMsgCorruptMesh = 3114;          ///< model file mesh data out of range or rings that do not close

class SolverMessage : public kv::lib::MessageError {
public:
  /// messageId: positive message number; place: the routine; detail: what was found (log only).
  SolverMessage(int messageId, std::string place, std::string detail = {})
      : kv::lib::MessageError(messageId, std::move(place), std::move(detail)) {}
};

}  // namespace SolverSpace
