#pragma once
// The circuit property sheet and its pages: a lumped device's name, value and phase, the block
// label of a field-problem block, and the size of a multiple selection. A page refuses to be
// left while a field is wrong and says why; Cancel changes nothing.

#include <QString>
#include <string>

#include "ui/gui/dialogs/kv_dialog.h"

class CCircuitDoc;
class CCircDevice;

namespace kv::circuit_gui {

class CCircPropSheet : public kv::ui::CKVPropertySheet {
public:
  explicit CCircPropSheet(unsigned captionId, QWidget* parent = nullptr);
};

/// Resistor, inductor, capacitor and the two generators.
class CCircRCLGenProppage : public kv::ui::CKVPropertyPage {
public:
  CCircRCLGenProppage(CCircuitDoc& document, std::int32_t index);
  bool OnKillActive() override;
  bool ShowsPhase() const { return showPhase_; }

  std::string name, value, phase;

protected:
  bool OnInitDialog() override;
  QString GetToolTipText(int id) const override;

private:
  bool Refuse(unsigned message, const std::string& argument, int control);
  CCircuitDoc& document_;
  std::int32_t index_;
  std::int32_t type_;
  bool showPhase_ = false;
};

/// The block of the field problem: a block label of the linked problem's model.
class CCircKVBlockProppage : public kv::ui::CKVPropertyPage {
public:
  CCircKVBlockProppage(CCircuitDoc& document, std::int32_t index);
  bool OnKillActive() override;

  std::string name;

protected:
  bool OnInitDialog() override;

private:
  CCircuitDoc& document_;
  std::int32_t index_;
};

class CCircSelectionProppage : public kv::ui::CKVPropertyPage {
public:
  explicit CCircSelectionProppage(std::int32_t selectedCount);
};

/// The device's sheet, modal; true (texts taken over) unless it was cancelled.
bool EditDeviceProperties(CCircuitDoc& document, CCircDevice& device, std::string& name, std::string& value,
                          std::string& phase, QWidget* parent);

/// Whether the phase of a generator matters: no problem links the circuit, or an AC one does.
bool CircuitShowsPhase(const CCircuitDoc& document, std::int32_t type);

}  // namespace kv::circuit_gui
