#pragma once
// The kind of analysis by name. Files and the clipboard store the kind as its int32 code
// (0-9); KindFromCode and KindCode are the conversions at that boundary.
#include <cstdint>

enum class ProblemKind : std::int32_t {
  Electrostatics = 0,
  Magnetostatics = 1,
  SteadyHeat = 2,          ///< steady-state heat transfer
  TransientHeat = 3,       ///< transient heat transfer (uses the data of SteadyHeat)
  Stress = 4,              ///< stress analysis
  DcConduction = 5,
  AcMagnetics = 6,
  TransientMagnetics = 7,  ///< uses the data of Magnetostatics
  AcConduction = 8,
  TransientElectric = 9,
};

/// The stored code of a kind.
constexpr int KindCode(ProblemKind kind) { return static_cast<int>(kind); }
/// The kind of a stored code; a code outside 0-9 is kept as it stands (readers check
/// IsKnownKindCode where they must refuse it).
constexpr ProblemKind KindFromCode(int code) { return static_cast<ProblemKind>(code); }
/// The stored code of "no kind" (an empty link, an option not given).
inline constexpr int kNoKindCode = -1;
/// True for the codes 0-9.
constexpr bool IsKnownKindCode(int code) {
  return code >= KindCode(ProblemKind::Electrostatics) &&
         code <= KindCode(ProblemKind::TransientElectric);
}

// A kind held as its stored code compares with a named kind.
constexpr bool operator==(int code, ProblemKind kind) { return code == KindCode(kind); }

/// Kind predicates by name.
namespace ProblemKinds {
constexpr bool IsTransient(ProblemKind k) {
  return k == ProblemKind::TransientHeat || k == ProblemKind::TransientMagnetics ||
         k == ProblemKind::TransientElectric;
}
constexpr bool IsHarmonic(ProblemKind k) {
  return k == ProblemKind::AcMagnetics || k == ProblemKind::AcConduction;
}
constexpr bool IsMagnetic(ProblemKind k) {
  return k == ProblemKind::Magnetostatics || k == ProblemKind::AcMagnetics ||
         k == ProblemKind::TransientMagnetics;
}
constexpr bool IsCircuitKind(ProblemKind k) {
  return k == ProblemKind::AcMagnetics || k == ProblemKind::TransientMagnetics;
}
/// Heat transfer, steady or transient.
constexpr bool IsHeat(ProblemKind k) {
  return k == ProblemKind::SteadyHeat || k == ProblemKind::TransientHeat;
}
/// The kind whose data document and label library a kind uses.
constexpr ProblemKind DataKind(ProblemKind k) {
  return k == ProblemKind::TransientMagnetics ? ProblemKind::Magnetostatics
         : k == ProblemKind::TransientHeat    ? ProblemKind::SteadyHeat
                                              : k;
}
}  // namespace ProblemKinds
