#pragma once
// The automation object of a circuit document. For now it offers the common document interface
// (name, saving, windows, closing) with the circuit's document kind; the circuit's own members
// (its linked problem and its devices) come with the circuit objects.

#include "automation/objects/document_thunk.h"

class CCircuitDoc;

namespace Autoplex {

class CCircuitDocThunk final : public IDocumentThunk<CCircuitDocThunk, IDocument> {
public:
  /// The circuit document while attached, else null.
  CCircuitDoc* GetCircuit() const;
};

}  // namespace Autoplex
