/*
 * Runs each contour command on the panes' contours and notes in a contour's stepCode what was
 * done, so that Undo can later choose how to take it back. Enabled states and menu texts are read
 * from the first pane alone, which stands for the others. Commands that edit contours report
 * through Changed(), while ToggleContourMode only moves the mode flags.
 */
#include "post/valuesview/stress_contour_commands.h"

#include <cmath>
#include <numbers>

#include "common/resource_texts.h"
#include "post/valuesview/values_model.h"

namespace kv::post::valuesview {

using values::Contour;
using values::ContourState::kClosedEdges;
using values::ContourState::kEmpty;
using values::ContourState::kOpen;
using values::ContourState::kOpenAtVertex;

bool StressContourCommands::CanClose() const {
  const int s = First().GetState();
  return s == kOpenAtVertex || s == kOpen;
}

bool StressContourCommands::CanToggleContourMode() const {
  const int s = First().GetState();
  return s >= kEmpty && s <= kClosedEdges;
}

std::string StressContourCommands::ContourModeText() const {
  return kv::common::GetLine(StringOfId(kModeTexts), First().GetState());
}

std::string StressContourCommands::UndoText() const {
  const std::string texts = StringOfId(kUndoTexts);
  if (!CanUndo()) return kv::common::GetLine(texts, 0);
  return kv::common::GetLine(texts, 1) + kv::common::GetLine(StringOfId(kUndoStepTexts), First().stepCode - 3);
}

int StressContourCommands::StepOfLastPart(const Contour& k) {
  if (k.Branches().empty() || k.Branches().front().parts.empty()) return Contour::kStepNone;
  return k.Branches().front().parts.back().IsDrawn() ? Contour::kStepDrawn : Contour::kStepEdges;
}

void StressContourCommands::Reverse() {
  for (Contour* k : panes_) {
    for (values::Branch& b : k->Branches()) Contour::Reverse(b);
    k->Recalc();
    // The reversal can put another part at the end, so the step is derived anew. With no branch or
    // several there is no single last part and undo is switched off.
    k->stepCode = k->BranchCount() == 1 ? StepOfLastPart(*k) : Contour::kStepNone;
  }
  Changed();
}

void StressContourCommands::Clear() {
  for (Contour* k : panes_) k->Clear(), k->stepCode = Contour::kStepNone;
  Changed();
}

void StressContourCommands::Close(double arcDegrees) {
  for (Contour* k : panes_) {
    values::Branch* b = k->LastBranch();
    if (!b || b->parts.empty() || b->Closed()) continue;
    // Copies, because AddPart extends this same branch and could move its stored parts.
    const values::LinePart first = b->parts.front(), last = b->parts.back();
    k->AddPart(*b, last.end, last.endSnap, first.start, first.startSnap, arcDegrees * std::numbers::pi / 180);
    k->Recalc();
    k->stepCode = Contour::kStepClosed;
  }
  contourMode = false;
  Changed();
}

void StressContourCommands::ToggleContourMode() {
  // Zoom mode hides the mode saved on entry. That one is restored first and then flipped: if
  // contour mode was on before zooming, the command ends it.
  if (zoomMode) zoomMode = false, contourMode = savedContourMode;
  contourMode = !contourMode;
  if (contourMode) pointMode = false;
}

void StressContourCommands::Undo() {
  bool changed = false;
  for (Contour* k : panes_) {
    switch (k->stepCode) {
      case Contour::kStepDrawn:
      case Contour::kStepEdges:
      case Contour::kStepClosed:
        if (!k->Branches().empty()) {
          k->RemoveLastStep(0);
          k->Recalc();
          changed = true;
        }
        // Taking the code from the part now at the end makes undo repeatable; an emptied contour
        // yields kStepNone and stops it.
        k->stepCode = StepOfLastPart(*k);
        break;
      case Contour::kStepBlock:
        if (k->BranchCount() == 1 && k->Branches().front().area < 0) Contour::Reverse(k->Branches().front());
        // A second toggle of the same block takes the pick back. Only one block is remembered, so
        // the step code is then cleared.
        if (toggle_ && lastBlock_ >= 0) toggle_(*k, lastBlock_);
        k->Recalc();
        k->stepCode = Contour::kStepNone;
        changed = true;
        break;
      default:
        k->stepCode = Contour::kStepNone;
    }
  }
  if (changed) Changed();
}

void StressContourCommands::PickBlock(int block) {
  if (!toggle_ || block < 0) return;
  for (Contour* k : panes_) {
    toggle_(*k, block);
    k->stepCode = Contour::kStepBlock;
  }
  lastBlock_ = block;
  Changed();
}

}  // namespace kv::post::valuesview
