/*
 * Gathers the mesher's, the editing code's and the height level services into one set, which the
 * class registration and directly built documents both use.
 */
#include "model/services/model_services.h"

#include "model/document/model_doc.h"
#include "model/document/model_lifecycle.h"
#include "model/edit/extent_spacing.h"
#include "model/edit/labels_ops.h"
#include "model/levels/level_editing.h"
#include "model/mesh/unmesh.h"

namespace ModelSpace {

// Returned by value: each caller gets its own set.
ModelServices StandardModelServices() {
  ModelServices services;
  AddMeshServices(services);
  AddEditingServices(services);
  services.initialiseHeightLevels = [](CModelDocImpl& doc) { InitLevels(doc); };
  return services;
}

void InstallModelServices() { RegisterModelDocumentClasses(StandardModelServices()); }

void InstallDocumentServices(CModelDocImpl& document) { InstallLabelEventHandler(document); }

}  // namespace ModelSpace
