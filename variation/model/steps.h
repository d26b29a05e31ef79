#pragma once
// The steps of a serial study: each a group of actions applied together to the previous
// problem to make the next one, repeated a number of times or while it can be applied.

#include <functional>
#include <string>
#include <vector>

#include "variation/model/actions.h"

namespace tvl {

struct CLStep {
  std::int32_t repeatCount = 1;
  bool repeatWhilePossible = false;
  std::vector<CLAction> actions;
  std::int32_t number = 0;

  /// "Step %d" with the repeat text.
  std::string Text() const;
  /// Applies the actions in order through apply; stops at the first that fails.
  bool Apply(const std::function<bool(const CLAction&)>& apply) const;
  TreeSink::Item InsertTreeItem(TreeSink& tree) const;
  TreeSink::Item InsertTreeItems(TreeSink& tree) const;
  /// Sets the text of the step's root item (root item number + 1 of the list's items).
  void UpdateTreeItem(TreeSink& tree, const std::vector<TreeSink::Item>& rootItems) const;
  void Serialize(Archive& ar);
};

class CLStepList {
public:
  std::vector<CLStep> steps;
  /// The tree that shows the steps (root item n + 1 is step n); may be none.
  TreeSink* tree = nullptr;
  /// The root items of the tree in order (step 0, the base problem, first), kept as they are made.
  std::vector<TreeSink::Item> rootItems;

  /// Recording one step after the other. Raises std::invalid_argument when current names no step.
  bool AddAction(int& current, const CLAction& action, bool newStep);
  /// Inserting into an existing sequence (the caller rebuilds the tree).
  bool InsertAction(int& current, int& currentAction, const CLAction& action, bool newStep);
  void Serialize(Archive& ar);
};

}  // namespace tvl
