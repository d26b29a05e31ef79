#pragma once
// Undo and redo of label edits in a data document: each edit that changed the labels of a
// library keeps the four lists as they were before and after it, and undo and redo put one
// of them back. At most 100 steps are kept (the program's undo depth).
#include <array>
#include <cstddef>
#include <deque>
#include <functional>
#include <vector>

#include "data/records/label_data.h"

class DataLabels;

namespace kv::data {

class LabelEditHistory {
public:
  explicit LabelEditHistory(std::size_t depth = 100) : depth_(depth) {}
  /// Runs edit on the library; when it changed a list, the change becomes one undo step (and
  /// the redo steps go). True when something changed.
  bool Record(DataLabels& labels, const std::function<void()>& edit);
  bool CanUndo() const { return !undo_.empty(); }
  bool CanRedo() const { return !redo_.empty(); }
  /// Put the labels back as they were before (after) the last step; false when none.
  bool Undo(DataLabels& labels);
  bool Redo(DataLabels& labels);
  void Clear();

private:
  using Lists = std::array<std::deque<LabelData>, 4>;
  struct Step {
    Lists before, after;
  };
  static Lists Take(const DataLabels& labels);
  static void Put(DataLabels& labels, const Lists& lists);
  static bool Same(const Lists& a, const Lists& b);
  std::size_t depth_;
  std::vector<Step> undo_, redo_;
};

}  // namespace kv::data
