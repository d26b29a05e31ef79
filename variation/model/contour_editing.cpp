/*
 * Applies the dialog's editing steps to a contour's action list; each function tests its refusals
 * in order and touches the list after the last of them has passed. The kind of the first action's
 * label stands for the whole contour and decides what may be added or closed later.
 */
#include "variation/model/contour_editing.h"

namespace tvl {

namespace {
/// The last action or the one before it closes the contour.
bool RecentlyClosed(const CLContour& contour) {
  // Two entries back are examined so that a close followed by one reversal still counts: in add,
  // close, reverse the close sits at n - 2.
  const std::size_t n = contour.actions.size();
  return n >= 2 && (contour.actions[n - 1].action == kContourClose || contour.actions[n - 2].action == kContourClose);
}
}  // namespace

int AddContourLabel(CLContour& contour, const CLLabel& label, int itemGroup) {
  if (itemGroup != 2 || (label.kind != 2 && label.kind != 3)) return 134;
  if (!contour.actions.empty() && contour.actions.front().label.kind != label.kind) return 139;
  if (RecentlyClosed(contour)) return 140;
  contour.actions.emplace_back(kContourAdd, CLLabel(label.name, label.kind, kDataLabel));
  return 0;
}

int CloseContour(CLContour& contour) {
  if (contour.actions.empty()) return 141;
  if (contour.actions.front().label.kind == 3) return 142;
  if (RecentlyClosed(contour)) return 143;
  contour.actions.emplace_back(kContourClose, CLLabel());
  return 0;
}

int ChangeContourDirection(CLContour& contour) {
  if (contour.actions.empty()) return 144;
  contour.actions.emplace_back(kContourReverse, CLLabel());
  return 0;
}

int DeleteLastContourAction(CLContour& contour) {
  if (contour.actions.empty()) return 164;
  contour.actions.pop_back();
  return 0;
}

int CheckContourComplete(const CLContour& contour) { return contour.actions.empty() ? 165 : 0; }

}  // namespace tvl
