#include "automation/objects/circuit_thunk.h"

#include "circuit/document/circuit_doc.h"

namespace Autoplex {

CCircuitDoc* CCircuitDocThunk::GetCircuit() const { return dynamic_cast<CCircuitDoc*>(Document()); }

}  // namespace Autoplex
