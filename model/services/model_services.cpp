#include "model/services/model_services.h"

#include <mutex>

#include "model/document/model_lifecycle.h"
#include "model/edit/auto_spacing.h"
#include "model/edit/extent_spacing.h"
#include "model/edit/labels_ops.h"
#include "model/levels/level_editing.h"
#include "model/mesh/unmesh.h"

namespace ModelSpace {

void InstallModelServices() {
  static std::once_flag once;
  std::call_once(once, [] {
    InstallMeshRoutines();  // the undo re-mesher and the unmesh routine of editing
    InstallModelExtentUpdater();
    InstallEntryReplayWork();
    InstallAutomaticSpacing();
    SetHeightLevelInitialiser([](CModelDocImpl& doc) { InitLevels(doc); });
  });
}

void InstallDocumentServices(CModelDocImpl& document) { InstallLabelEventHandler(document); }

}  // namespace ModelSpace
