#pragma once
// Problems with links for the linked-input target and its seeds: one model (two blocks side by
// side), source problems, and target problems of the scalar, AC and stress solvers whose links
// make their solver read the linked input left under their results name.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kv::fuzz {

/// Number of target problems (the input's first byte chooses one, modulo this).
inline constexpr int kLinkedCaseCount = 6;
/// What the target problem links ("heat, temperatures of a heat problem", ...).
std::string LinkedCaseName(int which);
/// The results path of the target problem: where its linked input lies before its solve.
std::filesystem::path LinkedInputPath(int which);
/// Runs the target's solver on the linked input at its results path: the solver's result (0
/// or 0xFFFFFFFF) and the failure text of a failed solve.
std::uint32_t SolveLinkedCase(int which, std::string& failure);
/// The linked input the linked-input step writes for the target from its solved source.
std::vector<std::uint8_t> PrepareLinkedCase(int which);

}  // namespace kv::fuzz
