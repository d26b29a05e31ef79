#include "solvers/common/mesh/solver_mesh.h"

#include <string>

#include "solvers/common/mesh/solver_message.h"

namespace SolverSpace {

void SolverEdge::AllocateInner(std::int32_t count) {
  innerCount = count < 0 ? 0 : count;
  innerStorage = std::make_unique<ChainNode[]>(static_cast<std::size_t>(innerCount) + 2);
  inner = innerStorage.get() + 1;
}

void SparseFactor::Clear() {
  nodes.clear();
  inversePivot.clear();
  rowStart.clear();
  rowTarget.clear();
  rowValue.clear();
  scratch.clear();
}

void SolverMesh::Allocate(std::int32_t nodeN, std::int32_t edgeN, std::int32_t blockN, std::int32_t labelN) {
  nodeCount = nodeN;
  edgeCount = edgeN;
  blockCount = blockN;
  labelCount = labelN;
  nodes = std::vector<SolverNode>(static_cast<std::size_t>(nodeN));
  edges = std::vector<SolverEdge>(static_cast<std::size_t>(edgeN));
  blocks = std::vector<SolverBlock>(static_cast<std::size_t>(blockN));
  labels = std::vector<SolverLabel>(static_cast<std::size_t>(labelN));
  groups.clear();
  vertexFactor.Clear();
  for (SolverEdge& e : edges) {
    for (int s = 0; s < 2; ++s) {
      e.ends[s].side = static_cast<std::uint8_t>(s);
      e.ends[s].edge = &e;
    }
  }
}

void ThrowCorruptMesh(const char* place, const char* detail) {
  throw SolverMessage(kMsgCorruptMesh, place, detail);
}

}  // namespace SolverSpace
