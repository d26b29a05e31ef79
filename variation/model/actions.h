#pragma once
// One action of a serial-analysis step: move, rotate or scale the geometry that carries given
// labels, or set, increase or increase by percent a property of a label, a circuit element or
// the problem. Applying it to a generated problem is in generated_problem.h.

#include <cstdint>
#include <string>
#include <vector>

#include "variation/model/records.h"
#include "variation/model/tree_sink.h"

namespace tvl {

enum ActionKind : std::int32_t { kGeometric = 0, kPropertyChange = 1 };
enum PropertyOperation : std::int32_t { kSetTo = 0, kIncreaseBy = 1, kIncreaseByPercent = 2 };
enum GeometricKind : std::int32_t { kMove = 0, kRotate = 1, kScale = 2 };

/// The icon of what a list of labels refers to: 6 none or the problem, 7 + type for a circuit
/// element, else by the label kinds present (3 vertices, 2 edges, 1 blocks, 4 mixed).
int ImageOfLabels(const std::vector<CLLabel>& labels);
/// The label names joined with ", ".
std::string JoinLabelNames(const std::vector<CLLabel>& labels);

struct CLAction {
  std::int32_t kind = kGeometric;
  std::int32_t propertyId = 0;
  std::int32_t operation = kIncreaseBy;
  double value = 0;
  std::int32_t geometricKind = kMove;
  double x = 0, y = 0;
  double angleOrFactor = 0;
  std::vector<CLLabel> labels;
  std::string text;

  /// Builds text from strings 182-187.
  void GetDescription();
  int GetImage() const { return ImageOfLabels(labels); }
  /// The action's item under parent: its text, its image, data group x 1000 + index + 1.
  TreeSink::Item InsertTreeItem(TreeSink& tree, TreeSink::Item parent, int group, int index) const;
  void Serialize(Archive& ar);
};

}  // namespace tvl
