#pragma once
// Building the label records of a solve and binding them to the mesh: one record per label the
// model uses, the condition flags of blocks, edges and nodes, the conductor records, and the
// refusal of inconsistent models.

class CProblemDoc;
struct LabelData;

namespace SolverSpace {

/// The label data of a name and label kind (0 block, 1 edge, 2 vertex): the problem's own
/// labels first, then its label library; null when neither holds it.
const LabelData* FindProblemLabel(const CProblemDoc& problem, const char* name, int labelKind);


struct SolveContext;

/// Builds the block, edge and vertex records of the labels in use; a missing label raises
/// message 3082, 3084 or 3085 with its name.
void LoadLabels(SolveContext& ctx);
/// Binds the records to blocks, edges and nodes and builds the conductor records.
void BindLabels(SolveContext& ctx);
/// Clears conditions outside the used region and refuses inconsistent models.
void DropStrayConditions(SolveContext& ctx);

}  // namespace SolverSpace
