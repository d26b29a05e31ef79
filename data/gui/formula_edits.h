#pragma once
// Edit controls for a value that is a number or a formula of the coordinates and time: a number
// goes into the bound float, any other text is checked as a formula as the user types and kept
// as the bound formula text. The temperature edit also reads a unit suffix (",K", ",C", ",F")
// and shows the unit in a companion label.
#include <string>

#include "ui/gui/controls/edit_controls.h"

template <class T>
class DataItemSingleRW;
template <class T>
class DataItemTemperatureRW;

namespace kv::datagui {

class CEditFormula : public kv::ui::CEditFloat {
public:
  CEditFormula(std::string* text, float* value, int zeroMode = 0);
  /// Binds the item's constant, formula text and formula bit (null: the control's own float).
  explicit CEditFormula(DataItemSingleRW<float>* item, int zeroMode = 0);
  /// The error flag; with text, the formula compiler's message or the number message.
  int GetError(std::string* text) override;
  /// The formula text when there is one, else the number.
  void ShowValue() override;
  bool numberOnly = false;

protected:
  void OnChange() override;
  /// The part of the text checked as a formula, and the formula bit's owner.
  virtual std::string FormulaPart(const std::string& text) const { return text; }
  virtual void AfterChange() {}
  void SetFormulaBit(bool on);

  std::string* boundText_;
  std::string ownText_;
  DataItemSingleRW<float>* item_ = nullptr;
  std::string message_;
  bool formulaError_ = false;
};

class CEditTemperature : public CEditFormula {
public:
  CEditTemperature(std::string* text, float* value, int zeroMode, int companionId);
  /// The item form: any temperature item (plain or linear).
  CEditTemperature(DataItemSingleRW<float>* item, int zeroMode, int companionId);
  /// Sets the companion label and shows the unit of the current text in it.
  void SetCompanion(int id, kv::gui::Dialog* dialog);
  /// The unit code found in the text (0 K, 1 C, 2 F), the display unit when it has none.
  int UnitOfText() const;

protected:
  std::string FormulaPart(const std::string& text) const override;
  void AfterChange() override;
  void PreSubclassWindow() override;

private:
  void UpdateCompanion();
  int companionId_ = 0;
  kv::gui::Dialog* dialog_ = nullptr;
};

}  // namespace kv::datagui
