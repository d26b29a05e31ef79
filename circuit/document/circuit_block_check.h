#pragma once
// Whether a block label of the linked problem suits a block device of the circuit: 0 it does,
// 1 not in the model, 2 has data but is not in the model, 3 no data, 4 linear with no
// permeability, 5 not conducting. Its text (empty for 0) is what tips, marks and refusals say.

#include <string>

class CProblemDoc;

int CheckCircuitBlockLabel(CProblemDoc& problem, const std::string& name, bool checkModel);
std::string GetBlockLabelReason(int reason);
