#pragma once
// Names, symbols, units and array names of the field components 0 to 14 of the 3D results:
// 0 "U", 1-4 "GradU" (magnitude, x, y, z), 5-8 "KGradU", 9 "K", 10-13 position, 14 distance
// along a path. Texts are resource strings with name, symbol and unit lines.

#include <string>

namespace kv::plot3d {

/// Metres per display length unit by unit code 0-7 (metre, mm, cm, km, inch, foot, mile, µm);
/// 1 for any other code.
double lengthUnitFactor(int unitCode);

class FieldInfo {
public:
  /// Kinds 0, 2 and 5; any other raises std::out_of_range.
  FieldInfo(int kind, int lengthUnit);
  void setLengthUnit(int unit) { lengthUnit_ = unit; }
  int lengthUnit() const { return lengthUnit_; }

  std::string name(int index, bool plain = false) const;
  /// The symbol line with the component's subscript ("{-x}" ...).
  std::string symbol(int index, bool plain = false) const;
  std::string unit(int index, bool plain = false) const;
  /// Metres per display unit for the geometric components 10-14, else 1.
  double unitFactor(int index) const;
  /// Plain name, a blank, plain symbol.
  std::string describe(int index) const;
  /// Plain name and symbol, ", ", the unit.
  std::string legendCaption(int index) const;
  /// describe(0), then the plain name and symbol of 1 to n - 1, joined by ";": a choice list.
  std::string describeList(int n) const;
  static bool isPermittivity(int index) { return index == 9; }
  static bool isFieldComponent(int index) { return index >= 0 && index < 9; }
  static bool isGeometric(int index) { return index >= 10 && index <= 14; }
  static bool hasFieldArray(int index) { return index >= 0 && index <= 9; }
  /// 0 scalar, 1 magnitude, 2-4 x, y, z.
  static int component(int index);
  static std::string arrayName(int index);
  /// VTK component of a component value: -1 for a magnitude, 0 for a scalar.
  static int vtkComponent(int component) { return component == 0 ? 0 : component - 2; }
  static int group(int index);

private:
  std::string caption(int index) const;
  int kind_;
  int lengthUnit_;
};

}  // namespace kv::plot3d
