#pragma once
// The contour commands of the stress field view as an engine: reverse, clear, close, contour
// mode, undo by step and the picking of blocks, applied to the contour of every pane of the
// view, with their enabled states, check marks and menu texts. The view calls these and
// redraws when onContourChanged fires.

#include <functional>
#include <string>
#include <vector>

#include "post/values/contour.h"

namespace kv::post::valuesview {

class StressContourCommands {
public:
  /// Toggles a block in the region of picked blocks of one contour (the document's rule).
  using BlockToggle = std::function<void(values::Contour&, int block)>;
  static constexpr int kModeTexts = 35500, kUndoTexts = 35501, kUndoStepTexts = 35502;

  StressContourCommands(std::vector<values::Contour*> panes, BlockToggle toggle)
      : panes_(std::move(panes)), toggle_(std::move(toggle)) {}

  /// After every editing command: the integrals are dropped, the picture recomputed.
  std::function<void()> onContourChanged;
  bool contourMode = false, zoomMode = false, savedContourMode = false, pointMode = false;

  // Update rules (on the first pane's contour).
  bool CanReverse() const { return First().BranchCount() == 1; }
  bool CanClear() const { return First().BranchCount() >= 1; }
  bool CanClose() const;
  bool CanToggleContourMode() const;
  bool ContourModeChecked() const { return contourMode && !zoomMode; }
  std::string ContourModeText() const;
  bool CanUndo() const { return First().stepCode >= 3; }
  std::string UndoText() const;

  // The commands.
  void Reverse();
  void Clear();
  /// A part from the end of the last part back to the start of the first (angle in degrees, 0
  /// straight); ends contour mode.
  void Close(double arcDegrees);
  /// Leaves zoom mode and toggles contour mode; entering it turns point picking off.
  void ToggleContourMode();
  /// Steps back: one drawn part or one edge chain (repeatable), or the last picked block (once).
  void Undo();
  /// Toggles a block (and its group) in the region of picked blocks.
  void PickBlock(int block);

private:
  const values::Contour& First() const { return *panes_.front(); }
  static int StepOfLastPart(const values::Contour& k);
  void Changed() {
    if (onContourChanged) onContourChanged();
  }
  std::vector<values::Contour*> panes_;
  BlockToggle toggle_;
  int lastBlock_ = -1;
};

}  // namespace kv::post::valuesview
