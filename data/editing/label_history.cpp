/*
 * Runs label edits between two full copies of the four label lists and keeps the pair as one step
 * when the copies differ. Undo and Redo move that step between two stacks and write its before or
 * after side into the library. Because a step holds whole lists, putting one back also overwrites
 * label changes made outside Record.
 */
#include "data/editing/label_history.h"

#include <cstring>

#include "data/library/data_labels.h"

namespace kv::data {

LabelEditHistory::Lists LabelEditHistory::Take(const DataLabels& labels) {
  Lists lists;
  for (int k = 0; k < 4; ++k) lists[static_cast<std::size_t>(k)] = labels.GetList(k).Labels();
  return lists;
}

void LabelEditHistory::Put(DataLabels& labels, const Lists& lists) {
  for (int k = 0; k < 4; ++k) labels.GetList(k).Labels() = lists[static_cast<std::size_t>(k)];
  // Set on undo and redo as well, even when the lists return to an earlier state.
  labels.SetModified(true);
}

bool LabelEditHistory::Same(const Lists& a, const Lists& b) {
  for (std::size_t k = 0; k < 4; ++k) {
    if (a[k].size() != b[k].size()) return false;
    for (std::size_t i = 0; i < a[k].size(); ++i) {
      const LabelData& x = a[k][i];
      const LabelData& y = b[k][i];
      // Names compare up to their terminator, so leftover bytes behind it do not count as an edit.
      if (x.listIndex != y.listIndex || std::strncmp(x.name, y.name, sizeof x.name) != 0 || x.items != y.items)
        return false;
    }
  }
  return true;
}

bool LabelEditHistory::Record(DataLabels& labels, const std::function<void()>& edit) {
  Step step;
  step.before = Take(labels);
  edit();
  step.after = Take(labels);
  if (Same(step.before, step.after)) return false;
  undo_.push_back(std::move(step));
  // With a depth of 100, the 101st step pushes out the oldest one.
  if (undo_.size() > depth_) undo_.erase(undo_.begin());
  redo_.clear();
  return true;
}

bool LabelEditHistory::Undo(DataLabels& labels) {
  if (undo_.empty()) return false;
  Step step = std::move(undo_.back());
  undo_.pop_back();
  Put(labels, step.before);
  redo_.push_back(std::move(step));
  return true;
}

bool LabelEditHistory::Redo(DataLabels& labels) {
  if (redo_.empty()) return false;
  Step step = std::move(redo_.back());
  redo_.pop_back();
  Put(labels, step.after);
  undo_.push_back(std::move(step));
  return true;
}

void LabelEditHistory::Clear() {
  undo_.clear();
  redo_.clear();
}

}  // namespace kv::data
