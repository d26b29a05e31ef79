#pragma once
// CCircuitFrame: the MDI child frame of the circuit editor: the editing view with the circuit
// tool bar docked at the top; New Window opens another frame on the same circuit.

#include <functional>

#include "ui/gui/float/float_view.h"

namespace kv::circuit_gui {

class CCircuitFrame : public kv::ui::CFloatFrame {
public:
  CCircuitFrame();
  /// False (no frame) when the tool bar cannot be built.
  bool Create(const kv::doc::CreateContext& context) override;
  kv::gui::ToolBarEx* ToolBar() const { return toolBar_; }
  /// Window / New Window: another frame of the document's template on the same circuit.
  void OnWindowNew();
  /// Puts the add-in buttons of a tool bar id on a bar (the desktop installs the add-in host's).
  using ToolBarAddins = std::function<void(kv::gui::ToolBarEx& bar, unsigned toolBarId)>;
  static void SetToolBarAddins(ToolBarAddins addins);
  /// The add-in buttons again after the add-in host changed them.
  void OnResetToolBar();

protected:
  const kv::doc::CommandMap& GetCommandMap() const override;

private:
  kv::gui::ToolBarEx* toolBar_ = nullptr;
};

/// Registers the circuit document, frame and view under the class names of the template table.
void RegisterCircuitWindows();

}  // namespace kv::circuit_gui
