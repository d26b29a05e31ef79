#pragma once
// The tests of this program edit with the mesher's services, as the program's documents have
// them: editing reaches the unmeshing, undo the re-mesher and the document its mesh commands
// only through the document's services.

#include "model/document/model_doc.h"
#include "model/mesh/unmesh.h"

namespace model_test {

inline ModelSpace::ModelServices MeshServices() {
  ModelSpace::ModelServices services;
  ModelSpace::AddMeshServices(services);
  return services;
}

}  // namespace model_test
