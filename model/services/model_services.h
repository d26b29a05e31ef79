#pragma once
// The model's services: the whole set a 2D model document is given by the program (undo
// re-meshes restored areas, copy-like edits update the extent, replayed entries refresh label
// usage and automatic spacings, editing removes meshes, new documents get their first height
// levels), and the registration of the model documents that hands it to documents made by name.

namespace ModelSpace {

struct ModelServices;
class CModelDocImpl;

/// Every floor's services: the mesher's, the editing code's and the levels'.
ModelServices StandardModelServices();

/// Registers the model documents as runtime classes so that every 2D document the document
/// templates make gets StandardModelServices(). The program calls it at start, before it makes
/// model documents; calling it again is harmless.
void InstallModelServices();

/// Connects a new document's label observer to the label operations.
void InstallDocumentServices(CModelDocImpl& document);

}  // namespace ModelSpace
