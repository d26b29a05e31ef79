#pragma once
// SolverSpaceEddy: the linear time-harmonic solver of AC magnetics (kind 6: eddy currents,
// skin and proximity effect) and AC conduction (kind 8: lossy dielectrics). Every value is a
// phasor; the solver reads the model file and the problem's labels, assembles the complex
// first-order triangle system, solves it with the complex conjugate-gradient method, couples
// conductors with given total currents and the problem's circuit, and writes the raw AC
// results file in one piece at the end.

#include <complex>
#include <cstdint>
#include <vector>

class CProblemDoc;
class SolveDialog;

namespace SolverSpaceEddy {

/// 0 when the raw results file is complete, 0xFFFFFFFF on failure (no results file is left).
std::uint32_t SolveProblem(CProblemDoc& problem, SolveDialog& dialog);

/// Puts the solver into the solve chain's table (solveHarmonic).
void RegisterHarmonicSolver();

/// The angular frequency of a frequency (float): f doubled in single precision, times pi in
/// double, rounded to float.
float AngularFrequency(float frequency);

/// What the last solve of this thread measured, for tests and the benchmark.
struct SolveStatistics {
  std::int32_t unknowns = 0;
  std::int32_t systemSolves = 0;
  std::int32_t iterations = 0;        ///< summed over the system solves
  std::vector<std::complex<double>> conductorCurrents;  ///< per conductor record, A
  std::vector<std::complex<double>> conductorDensities; ///< per conductor record: source density, A/m^2
};
const SolveStatistics& LastSolveStatistics();

}  // namespace SolverSpaceEddy
