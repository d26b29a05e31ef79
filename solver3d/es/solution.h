#pragma once
// The result of a 3D solve: the nodal potentials U[d][i][k] (dimension, entity, node; vertex
// nodes at U[0][0][vertex]) and the nodal field by region and region-local vertex, with the
// path of the results file, a time stamp and a format version; and its archive file.

#include "solver3d/es/solver_es3d.h"

#include <cstdint>
#include <string>

namespace kv::solver {

struct Solution {
  std::string path;
  std::int32_t timeStamp = 0;
  std::int32_t version = 0;
  math::Vector3 potential;
  FieldVector field;
  /// The fingerprint of the mesh solved on (mesh3d::meshFingerprint); 0 when not known (a file
  /// written before results named their mesh).
  std::uint64_t meshFingerprint = 0;

  Solution() = default;
  explicit Solution(std::string p) : path(std::move(p)) {}
  /// Takes over the solver's results (the solver keeps empty vectors); time stamp now.
  Solution(Solver& solver, std::string p);
};

/// Writes the solution to its path (a temporary file renamed over the old one); the time
/// stamp becomes now, the version 0. The mesh fingerprint follows the sets. False when the
/// file cannot be written.
bool WriteSolutionArchive(Solution& solution);
/// Reads the file at the solution's path: 1 read; 0 missing, older than lowestTime, another
/// version, not an archive of this kind or damaged (the sets then stay empty).
int ReadSolutionArchive(Solution& solution, int lowestTime);

}  // namespace kv::solver
