#pragma once
// The linked-input steps of the solve chain: before the solver of a problem with links runs,
// the final results of the linked problems (built on the same model and mesh) become per-node
// loads of the problem's own mesh, written as the solver's input under the problem's hand-over
// name (StagedResultsPathOf). PrepareLinkedInput serves every kind but stress analysis: heat sources from the Joule
// losses of DC and AC conduction problems and from the losses of AC and transient magnetic
// problems, an imported nodal scalar (temperatures, initial states) and the permeability of
// blocks from a magnetic problem. PrepareLinkedInputStress turns temperatures and electric and
// magnetic fields into nodal forces of a stress problem.

#include <cstdint>

class CProblemDoc;
class SolveDialog;

namespace kv::post {

/// Bits of the coupling set of PrepareLinkedInput.
namespace LinkedCoupling {
inline constexpr std::uint32_t kDcHeat = 0x01;          ///< tag 30, DC conduction source
inline constexpr std::uint32_t kAcMagneticHeat = 0x08;  ///< tag 30, AC magnetic source
inline constexpr std::uint32_t kScalar = 0x10;          ///< tags 20 and 25: the source's nodal scalar
inline constexpr std::uint32_t kEddyHeat = 0x20;        ///< tag 30, transient magnetic source
inline constexpr std::uint32_t kAcConductionHeat = 0x40;  ///< tag 30, AC conduction source
inline constexpr std::uint32_t kPermeability = 0x80;    ///< tag 35
inline constexpr std::uint32_t kHeat = kDcHeat | kAcMagneticHeat | kEddyHeat | kAcConductionHeat;
}  // namespace LinkedCoupling

/// Bits of the coupling set of PrepareLinkedInputStress.
namespace StressCoupling {
inline constexpr std::uint32_t kTemperature = 0x01;     ///< tag 20
inline constexpr std::uint32_t kElectrostatic = 0x02;   ///< tag 10, kind 0
inline constexpr std::uint32_t kMagnetic = 0x04;        ///< tag 10, kinds 1 and 7
inline constexpr std::uint32_t kAcMagnetic = 0x08;      ///< tag 10, kind 6
inline constexpr std::uint32_t kAcConduction = 0x40;    ///< tag 10, kind 8
}  // namespace StressCoupling

/// The coupling sets of a problem's links (a later link of a coupling replaces an earlier one).
std::uint32_t LinkedCouplings(const CProblemDoc& problem);
std::uint32_t StressCouplings(const CProblemDoc& problem);

/// The solve chain's steps: 0 when the input file is complete, -1 after a failure (recorded
/// in the problem's solve error record; the half-written file is removed).
int PrepareLinkedInput(CProblemDoc& problem, SolveDialog& dialog);
int PrepareLinkedInputStress(CProblemDoc& problem, SolveDialog& dialog);

/// Registers both steps in the solve chain's table.
void InstallLinkedInputSteps();

}  // namespace kv::post
