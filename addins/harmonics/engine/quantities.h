#pragma once
// The field quantities of the harmonic analysis: their names, components, value ids and the
// main program's public codes (what Contour.GetValuesArray and the windows understand), the
// lookup of a public code, and the quantity tree each kind of analysis offers.

#include <string>
#include <vector>

namespace ondrel {

/// The kind of analysis (0..9) and the geometry class (0 plane, 1 axisymmetric) of the
/// problem of the last command or quantity tree.
int& CurrentProblemKind();
int& CurrentProblemClass();

/// One quantity the add-in offers: an index of its table with its components.
struct AddinQuantity {
  int index = 0;
  int image = 4;
  /// Component names (component 1 first); empty for a scalar.
  std::vector<std::string> components;
  /// Public codes for component 0, 1, ...; -1 beyond the list or for a component without one.
  std::vector<int> codes;
  /// Tree images of the components (component 1 first).
  std::vector<int> componentImages;
  /// The reading of a time-harmonic quantity: 0 momentary, 1 RMS (average for the losses and
  /// the energy density), 2 peak; -1 for a quantity without one.
  int mode = -1;

  int ComponentCount() const { return static_cast<int>(components.size()); }
  int GetPlotCode(int component) const;
  int MakeValueId(int component) const { return component * 1000 + index; }
  /// The quantity's name in the current kind (no component).
  std::string BaseName() const;
  /// The name of a component: the base name, followed by the component's name for c > 0.
  std::string DisplayName(int component) const;
  /// The reading that goes before the name ("RMS ", "Peak ", ...); empty without a mode.
  std::string ModeName() const;
};

/// The quantity of a table index (1..53), else null.
const AddinQuantity* GetFieldQuantity(int index);
/// The quantity and component of a value id (component * 1000 + index), else null.
const AddinQuantity* QuantityFromValueId(int id, int* component);
/// The quantity and component that give a public code, else null.
const AddinQuantity* QuantityFromPublicCode(int code, int* component);

/// The name of local entry e of kind k from the kind's name list (Permeability for entry 7
/// of AC magnetics, the flux function for entry 0 of plane-parallel magnetics with a = 1).
std::string QuantityNameFromList(int entry, int kind, int flag);

/// The record of the chosen quantity.
struct QuantityChoice {
  int valueId = 0;
  int code = 0;
  std::string name;
  int image = 0;
  /// Decodes the id; false (nothing changed) for an id of no quantity.
  bool Set(int id);
  int Index() const { return valueId % 1000; }
  bool operator==(const QuantityChoice&) const = default;
};

/// One item of the quantity tree: text, image, item data (value id; 0 for a group) and its
/// children in order.
struct QuantityTreeItem {
  std::string text;
  int image = 0;
  int data = 0;
  std::vector<QuantityTreeItem> children;
};
/// The root items of the kind's quantity tree.
std::vector<QuantityTreeItem> QuantityTree(int kind);

}  // namespace ondrel
