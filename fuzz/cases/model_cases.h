#pragma once
// Problems whose model file the solver-model target replaces: the scalar solver reads the
// model file's records, edge mesh and block meshes itself (not through the model document).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kv::fuzz {

/// Number of problems (the input's first byte chooses one, modulo this): a plane problem on two
/// meshed squares, an axisymmetric one on a disc with arcs in a square.
inline constexpr int kSolverModelCaseCount = 2;
/// The problem's model file, which the target overwrites before each solve.
std::filesystem::path SolverModelPath(int which);
/// The model file as the model document saved it.
std::vector<std::uint8_t> SolverModelBytes(int which);
/// Solves the problem with the scalar solver: its result (0 or 0xFFFFFFFF), the failure text of
/// a failed solve, and whether a results file is left.
std::uint32_t SolveModelCase(int which, std::string& failure, bool& resultsLeft);

}  // namespace kv::fuzz
