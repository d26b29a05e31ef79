/*
 * Holds the steps of a study, runs their actions and shows them in a tree. Callers name a step by
 * a number counted from 1, which is turned into index number - 1 in the step list, whereas the
 * root items of the tree are indexed by the number itself. AddAction also updates the tree when
 * one is attached; InsertAction changes the list alone.
 */
#include "variation/model/steps.h"

#include <stdexcept>

#include "variation/model/tool_texts.h"

namespace tvl {

std::string CLStep::Text() const {
  std::string text = FormatResString(273, number);
  // Repeating while possible takes precedence over a count, and a count of 1 or less adds no text.
  if (repeatWhilePossible) text += LoadResString(332);
  else if (repeatCount > 1) text += FormatResString(274, repeatCount);
  return text;
}

bool CLStep::Apply(const std::function<bool(const CLAction&)>& apply) const {
  // Stops at the first action that fails; the actions before it stay applied. A step without
  // actions succeeds.
  for (const CLAction& a : actions)
    if (!apply(a)) return false;
  return true;
}

TreeSink::Item CLStep::InsertTreeItem(TreeSink& tree) const {
  // The item's data is the number times 1000, so step 3 carries 3000.
  return tree.Insert(TreeSink::kRoot, Text(), 5, 5, static_cast<std::int64_t>(number) * 1000);
}

TreeSink::Item CLStep::InsertTreeItems(TreeSink& tree) const {
  const TreeSink::Item item = InsertTreeItem(tree);
  for (std::size_t i = 0; i < actions.size(); ++i) actions[i].InsertTreeItem(tree, item, number, static_cast<int>(i));
  tree.Expand(item);
  return item;
}

void CLStep::UpdateTreeItem(TreeSink& tree, const std::vector<TreeSink::Item>& rootItems) const {
  if (number >= 0 && static_cast<std::size_t>(number) < rootItems.size()) tree.SetText(rootItems[static_cast<std::size_t>(number)], Text());
}

void CLStep::Serialize(Archive& ar) {
  if (ar.IsStoring()) ar << number << repeatCount;
  else ar >> number >> repeatCount;
  SerializeFlag(ar, repeatWhilePossible);
  SerializeArray(ar, actions);
}

namespace {
void CheckStep(const std::vector<CLStep>& steps, int current) {
  if (current < 1 || current > static_cast<int>(steps.size()))
    throw std::invalid_argument("there is no step " + std::to_string(current));
}
}  // namespace

bool CLStepList::AddAction(int& current, const CLAction& action, bool newStep) {
  if (newStep) {
    CLStep step;
    step.number = current + 1;
    // Checked before the insertion, so a bad position leaves the list unchanged; 0 puts the new
    // step first.
    if (current < 0 || current > static_cast<int>(steps.size())) throw std::invalid_argument("no step to follow");
    steps.insert(steps.begin() + current, step);
    if (tree) rootItems.push_back(step.InsertTreeItem(*tree));
    current = step.number;
  }
  CheckStep(steps, current);
  CLStep& step = steps[static_cast<std::size_t>(current - 1)];
  step.actions.push_back(action);
  if (tree && static_cast<std::size_t>(current) < rootItems.size())
    action.InsertTreeItem(*tree, rootItems[static_cast<std::size_t>(current)], step.number,
                          static_cast<int>(step.actions.size() - 1));
  return true;
}

bool CLStepList::InsertAction(int& current, int& currentAction, const CLAction& action, bool newStep) {
  if (newStep) {
    if (current < 0 || current > static_cast<int>(steps.size())) throw std::invalid_argument("no step to follow");
    CLStep step;
    step.number = current + 1;
    // Later steps move up by one: inserting after step 1 of three makes the new step 2, and the
    // old 2 and 3 become 3 and 4.
    for (std::size_t i = static_cast<std::size_t>(current); i < steps.size(); ++i) ++steps[i].number;
    steps.insert(steps.begin() + current, step);
    current = step.number;
  }
  CheckStep(steps, current);
  std::vector<CLAction>& actions = steps[static_cast<std::size_t>(current - 1)].actions;
  if (newStep) {
    actions.push_back(action);
    currentAction = 0;
  } else {
    // The new action goes right after the current one: with three actions and currentAction 0 it
    // lands at index 1, and -1 puts it at the front.
    const std::size_t at = std::min(actions.size(), static_cast<std::size_t>(std::max(0, currentAction + 1)));
    actions.insert(actions.begin() + static_cast<std::ptrdiff_t>(at), action);
    ++currentAction;
  }
  return true;
}

void CLStepList::Serialize(Archive& ar) { SerializeArray(ar, steps); }

}  // namespace tvl
