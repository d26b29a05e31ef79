#pragma once
// Property control groups: the controls of one label property that is a value or formula, or a
// curve over temperature, with the block's temperature. A page lays the controls out, maps
// roles to its control ids, and hands the group its data exchange, edits and clicks.
#include <map>
#include <string>

#include "data/gui/formula_edits.h"

#include "ui/gui/controls/edit_controls.h"

template <class T>
class DataItemSingleRW;
struct BlockDataCF;
struct BlockDataHE;

namespace kv::gui {
class DataExchange;
class Dialog;
}  // namespace kv::gui
namespace kv::datagui {

class CLabelPage;

/// One read-write item as a formula or a curve over temperature, and its temperature item.
/// Roles: 1 formula edit, 2 and 3 its companions, 4 curve check box, 5 curve button,
/// 6 temperature edit, 7 its companion, 8 the temperature's unit label.
class CurveValueGroup {
public:
  CurveValueGroup(kv::gui::Dialog& page, DataItemSingleRW<float>& item, DataItemSingleRW<float>& temperature,
                  std::string labelName);
  void SetRole(int role, int id) { roles_[role] = id; }
  /// The control id of a role, 0 when the map has none.
  int IdOf(int role) const;
  /// The role of a control id, 0 when it has none.
  int RoleOf(int id) const;
  void SubclassControls();
  void Exchange(kv::gui::DataExchange& dx);
  /// The curve button, or the check box when its click set the curve flag: the curve editor.
  void OnClick(int id);
  /// A curve, or an item that is not zero.
  bool HasValue() const;
  /// False for a negative constant (the page reports it).
  bool IsValid() const;
  bool IsCurve() const { return curveFlag_ != 0; }
  CEditFormula& Formula() { return formula_; }
  CEditTemperature& Temperature() { return temperatureEdit_; }
  /// True once the curve editor changed the curve.
  bool curveEdited = false;

private:
  void Show(int role, bool on);
  void ShowMode();
  void SetMode(bool curve);
  kv::gui::Dialog& page_;
  DataItemSingleRW<float>& item_;
  std::string labelName_;
  std::map<int, int> roles_;
  int curveFlag_ = 0;
  CEditFormula formula_;
  CEditTemperature temperatureEdit_;
};

/// The conductivity of a DC conduction block: a pair of values with the polar and anisotropy
/// choices, or a curve over temperature (the record's nonlinear flag).
/// Roles: 1 and 2 the value edits, 3 and 4 their captions, 5 their companion, 6 the first polar
/// radio button, 7 the anisotropy check box, 8 the curve check box, 9 the curve button.
class ConductivityGroup {
public:
  ConductivityGroup(kv::gui::Dialog& page, BlockDataCF& record, std::string labelName, int first, int second);
  void SetRole(int role, int id) { roles_[role] = id; }
  int IdOf(int role) const;
  int RoleOf(int id) const;
  /// The linked edits the page laid out over the pair (roles 1 and 2).
  void SetPair(kv::ui::CEditSync& pair) { pair_ = &pair; }
  /// The anisotropy flag, which the pair's range check reads.
  const int* Anisotropic() const { return &anisotropic_; }
  void Exchange(kv::gui::DataExchange& dx);
  /// The curve button, or the curve check box when the click set the nonlinear flag: the
  /// curve editor.
  void OnClick(int id);
  /// Nonlinear, or a first value above 0.
  bool HasValue() const;
  /// True once the curve editor changed the curve.
  bool curveEdited = false;

private:
  void Show(int role, bool on);
  void EditCurve();
  kv::gui::Dialog& page_;
  BlockDataCF& r_;
  std::string labelName_;
  std::map<int, int> roles_;
  kv::ui::CEditSync* pair_ = nullptr;
  int anisotropic_ = 0;
};

/// The permeability of an AC magnetic block: a pair shown as relative or absolute permeability
/// (the record holds reciprocal absolute permeabilities, 0 for none), with the polar and
/// anisotropy choices, or the B-H curve (the record's nonlinear flag) with its effective curve.
/// Roles: 1 and 2 the value edits, 3 and 4 their captions (each set from the line of its own
/// string), 5 the curve button, 6 the nonlinear check box, 7 the anisotropy check box, 8 and 9
/// the polar radio buttons, 10 and 11 the display-mode radio buttons (11 the first), 12 their
/// companion.
class PermeabilityGroup {
public:
  PermeabilityGroup(CLabelPage& page, BlockDataHE& record, std::string labelName, int first, int second);
  void SetRole(int role, int id) { roles_[role] = id; }
  int IdOf(int role) const;
  int RoleOf(int id) const;
  /// 1: axisymmetric (the captions' lines follow it).
  void SetGeometryClass(int geometryClass) { geometryClass_ = geometryClass; }
  void SubclassControls();
  void Exchange(kv::gui::DataExchange& dx);
  /// A value edit changed (linear only): its own error, then the sign rule (the page's failure
  /// with the permeability message); accepted values go into the record.
  void OnEditChange(int id);
  /// The curve button, or the nonlinear box when the click set the flag: the B-H curve editor.
  void OnClick(int id);
  /// Nonlinear, or a first shown value that is not 0.
  bool HasValue() const;
  /// 0 relative permeability, 1 absolute.
  int DisplayMode() const { return mode_; }
  bool Anisotropic() const { return anisotropic_ != 0; }
  const float* Shown() const { return shown_; }
  /// True once the curve editor changed the B-H curve.
  bool curveEdited = false;

private:
  void Show(int role, bool on);
  void Enable(int role, bool on);
  void SetCaptions();
  void StoreShown();
  void EditCurve();
  CLabelPage& page_;
  BlockDataHE& r_;
  std::string labelName_;
  std::map<int, int> roles_;
  float shown_[2] = {0, 0};
  /// The record's pair and the values shown for it when the page opened: shown again unchanged,
  /// the record keeps its own bits (the round trip through the shown value can move the last).
  float loadedPair_[2] = {0, 0}, loadedShown_[2] = {0, 0};
  kv::ui::CEditSync pair_;
  int geometryClass_ = 0;
  int mode_ = 0;
  int anisotropic_ = 0;
};

}  // namespace kv::datagui
