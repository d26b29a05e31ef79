#pragma once
// Variable properties: every number of a base problem that a study may change (a material or
// load of a block label, a boundary condition of an edge or vertex label, the frequency or
// Z-length of the problem, the value or phase of a circuit element). A property id is
// code + 200 x component; the registry makes one object per code on first use and keeps it.
//
// The concrete properties are rows of one table (name, components, images, and the rule by
// which a read or write walks the label's data object), so the sixty codes share one class.

#include <array>
#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "variation/model/seams.h"
#include "variation/model/tree_sink.h"

namespace tvl {

/// A read that meets a curve, and one that meets a formula text, write these and give false.
inline const double PROP_NONLINEAR = std::bit_cast<double>(std::uint64_t{0x434391d301185000});
inline const double PROP_FORMULA = std::bit_cast<double>(std::uint64_t{0x43547ff7f64b6900});

inline constexpr int kPropertyIdFactor = 200;
inline constexpr int MakePropertyId(int code, int component) { return code + kPropertyIdFactor * component; }

class CLProperty {
public:
  virtual ~CLProperty() = default;
  int Code() const { return code_; }

  virtual int ComponentCount() const { return 0; }
  virtual std::string GetName() const = 0;
  virtual std::string GetComponentName(int component) const;
  virtual int GetImage(int component) const;
  /// The property's item under parent (text GetName, data the code) with one child per component.
  TreeSink::Item InsertIntoTree(TreeSink& tree, TreeSink::Item parent) const;
  /// GetName, then a blank and the component name when there is one.
  std::string GetFullName(int component) const;

  // The value operations; false when the property does not apply to that object or the value
  // is not a plain number (PROP_NONLINEAR or PROP_FORMULA written then).
  virtual bool GetLabelValue(LabelObject& label, double* out, int component) const;
  virtual bool SetLabelValue(LabelObject& label, const double* value, int component) const;
  virtual bool GetProblemValue(ProblemObject& problem, double* out, int component) const;
  virtual bool SetProblemValue(ProblemObject& problem, const double* value, int component) const;
  virtual bool GetCircuitValue(DeviceObject& device, double* out, int component) const;
  virtual bool SetCircuitValue(DeviceObject& device, const double* value, int component) const;

protected:
  friend class PropertyRegistry;
  int code_ = 0;
};

class PropertyRegistry {
public:
  /// The property of a code 1-60, made on first use; none for any other code.
  CLProperty* GetProperty(int code);
  /// component = id / 200, the property of code id mod 200.
  CLProperty* GetPropertyById(int id, int& component);
  /// The kind of analysis of the problem opened last (the name tables follow it).
  int kind = 0;

private:
  std::array<std::unique_ptr<CLProperty>, 200> slots_;
};

/// The one registry of the program.
PropertyRegistry& Registry();

/// The string id of a name table (0 material, 1 load, 2 potential, 3 flux, 4 point load) for a kind.
int NameTableString(int table, int kind);

// The catalogue: what the property trees offer.

/// What the tree fillers know of a label.
struct LabelFacts {
  bool hasData = true;     ///< the data file has the label
  bool isEmpty = false;    ///< the label data reports itself empty
  int conditionType = 0;   ///< edge and vertex labels
  bool convectionOn = false, radiationOn = false;  ///< heat transfer edges
};
/// Fills the tree for a label of a type (1 vertex, 2 edge, 3 block) in a kind of analysis.
void FillLabelPropertyTree(TreeSink& tree, int kind, int labelType, const LabelFacts& facts);
/// The problem's properties: 51 in kinds 6 and 8, 52 on 5.4 or newer for a plane problem.
void FillProblemPropertyTree(TreeSink& tree, int kind, int geometryClass);
/// A circuit element's properties by its type.
void FillCircuitElementTree(TreeSink& tree, int kind, int elementType);

}  // namespace tvl
