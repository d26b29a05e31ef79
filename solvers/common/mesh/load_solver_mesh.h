#pragma once
// Loading the solver mesh from the model file that the model document saved: header, edge,
// node and area records and the label table, linked into the half-edge structure of the
// solver records. Everything read is untrusted: indexes are range-checked and ring walks
// bounded. A violation in the model's records is the file's damage (the model's reader refuses
// the file as well); one in a block's mesh raises SolverMessage kMsgCorruptMesh.

#include <cstdint>

#include "platform/base/io/file.h"
#include "solvers/common/mesh/solver_mesh.h"

namespace SolverSpace {

/// Fills mesh from the open model file and leaves the file just after the last area record
/// (where the edge and block mesh data start). axisymmetric: a node with y < 0 raises
/// SolverMessage kMsgBelowAxis. Short reads raise the file's FileException (end of file);
/// records that do not hold together (a count, index, ring or number out of range) raise
/// ArchiveException badIndex with the file's path and what is wrong.
void LoadSolverMesh(SolverMesh& mesh, kv::base::File& file, bool axisymmetric);

/// The half-edge named by a model-file half-edge index of a block (item index >> 1, half
/// index & 1; items in pool order), null for -1; an index outside the block raises
/// kMsgCorruptMesh. `items` lists the block's edge items in pool order.
HalfEdge* HalfEdgeAt(const std::vector<EdgeItem*>& items, std::int32_t index);

/// Checks the rings of a block after its mesh is linked: every ring of a ring entry and of an
/// inner node closes within the block's item count, and every far node is a ring entry or an
/// inner node of the block. Raises kMsgCorruptMesh otherwise.
void ValidateBlockRings(SolverBlock& block);

}  // namespace SolverSpace
