#pragma once
// The model's process-wide services: the hooks through which undo re-meshes restored areas,
// copy-like edits update the extent, replayed entries refresh label usage and automatic
// spacings, editing removes meshes, and new documents get their first height levels.

namespace ModelSpace {

/// Installs every hook once per process; later calls do nothing. The program calls it at start,
/// before it makes model documents (tests install only the hooks they exercise).
void InstallModelServices();

class CModelDocImpl;
/// Connects a new document's label observer to the label operations.
void InstallDocumentServices(CModelDocImpl& document);

}  // namespace ModelSpace
