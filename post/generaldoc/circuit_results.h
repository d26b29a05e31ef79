#pragma once
// Circuit results of the general postprocessor: one result record (voltages u0, u1 and the
// current) per circuit element, filled from the circuit section of the current layer; the
// table of every layer's values, the time curves of the selected elements and the texts of
// the element tree.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "results/results_records.h"

class CircuitNetlist;

namespace kv::post {

/// One element of the circuit as the netlist holds it: type 0 wire, 1-3 lumped elements,
/// 4 and 5 sources, 6 a field-problem block.
struct CircuitElement {
  int type = 0;
  std::string label;
  std::string valueText;
  int node0 = 0, node1 = 0;
};

struct CircuitElementResult {
  float u0 = 0, u1 = 0, i = 0;
  int selected = 0;
};

/// The snapshot of an element that the time table and views pass around.
struct CircuitElementRef {
  int index = 0, type = 0;
  float value = 0, u0 = 0, u1 = 0, i = 0;

  bool IsLumpedElement() const { return type < 4; }
  bool IsWire() const { return type == 0; }
  /// 0 value, 1 i, 2 u1 - u0, 3 u0, 4 u1, other 0.
  float ValueOfKind(int kind) const;
};

/// One line of the element tree.
struct TreeString {
  int depth = 0, icon = 0;
  std::string text;
  int valueId = 0;
};

class CircuitResults {
public:
  explicit CircuitResults(std::vector<CircuitElement> elements);
  /// The netlist's elements in its order; own values from its value items.
  static std::unique_ptr<CircuitResults> FromNetlist(const CircuitNetlist& netlist);

  std::size_t Count() const { return elements_.size(); }
  const CircuitElement& Element(std::size_t i) const { return elements_[i]; }
  const CircuitElementResult& Result(std::size_t i) const { return results_[i]; }
  /// The element's own value (the context value of its value item; 0 for wires and blocks).
  float OwnValue(std::size_t i) const { return values_[i]; }
  bool IsLumpedElement(std::size_t i) const { return elements_[i].type < 4; }
  void Select(std::size_t i, int state) { results_[i].selected = state; }

  /// Takes the circuit section of a layer: u0 = 0, then u1 and i of each element in order; a
  /// value that is not finite reads as 0. A section shorter than the element list raises
  /// ArchiveException badIndex naming the file.
  void ReadLayerPart(const CircuitSection& section, const std::string& path);

  CircuitElementRef Snapshot(std::size_t i) const;

  /// The lines of one element for a value kind 0-5 (empty for kinds it does not offer).
  std::vector<TreeString> StringSet(std::size_t i, int valueKind) const;

  struct TableEntry {
    double time = 0;
    std::map<int, CircuitElementRef> elements;  ///< devices only (no wires)
  };
  /// Built on the first call by reading every layer (readLayer(i) gives layer i's time and
  /// circuit section), then the current layer again (current).
  const std::vector<TableEntry>& GetTimeTable(
      const std::function<std::pair<double, CircuitSection>(int)>& readLayer, int layers, int current,
      const std::string& path);

  struct Curve {
    std::vector<std::pair<float, float>> points;
    int colour = 0;
  };
  /// The curves (element, quantity 1-5) of the selected devices from the time table.
  const std::map<std::pair<int, int>, Curve>& RebuildTimeCurves();
  /// The curves of the last rebuild.
  const std::map<std::pair<int, int>, Curve>& TimeCurves() const { return curves_; }

private:
  std::vector<CircuitElement> elements_;
  std::vector<CircuitElementResult> results_;
  std::vector<float> values_;
  std::unique_ptr<std::vector<TableEntry>> table_;
  std::map<std::pair<int, int>, Curve> curves_;
};

}  // namespace kv::post
