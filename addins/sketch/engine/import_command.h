#pragma once
// The sketch import command: the model of the main program's active model window, the CAD
// program and its document, the sketch being edited or one the user chooses, the model's mark
// naming the sketch, and the sketch's lines, arcs and circles drawn into the model (the
// automation edits of one import join into one undo entry of the model).

#include <functional>
#include <optional>
#include <string>

#include "addins/sketch/engine/collection.h"
#include "addins/sketch/engine/conversion.h"

namespace sketchport {

/// The dialogs the command opens (the GUI half gives them; without them the command behaves
/// as if the user cancelled).
struct ImportUi {
  /// The open-file dialog for a part or assembly; none when cancelled.
  std::function<std::optional<std::string>()> chooseFile;
  /// The selection dialog over the map; none when cancelled, else the chosen sketch (which
  /// may be null).
  std::function<std::optional<cad::Sketch*>(const SketchMap& map, const std::string& caption)> chooseSketch;
};

/// The whole command inside the host's OnCommand call: S_OK when the import ran to its end,
/// S_FALSE when it stopped with a message, was cancelled or failed.
kv::com::HRESULT RunImportCommand(kv::com::IDispatch* app, const ImportUi& ui);

/// From the CAD program on, into the model: what RunImportCommand does once the model is known.
kv::com::HRESULT ImportIntoModel(Autoplex::IModel* model, const DrawTarget& target, const ImportUi& ui);

}  // namespace sketchport
