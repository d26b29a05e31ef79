#pragma once
// The rules by which a compound contour is assembled action by action in its dialog: labels of
// one kind only, nothing added after the contour was closed, a contour of blocks always
// closed. Each operation answers 0 when it was taken, else the number of the message that
// says why not (the contour is then unchanged).

#include "variation/model/records.h"

namespace tvl {

/// Appends the label (kind 2 edge or 3 block) of a label-tree item of the group; 134, 139, 140.
int AddContourLabel(CLContour& contour, const CLLabel& label, int itemGroup);
/// 141, 142, 143.
int CloseContour(CLContour& contour);
/// 144.
int ChangeContourDirection(CLContour& contour);
/// 164.
int DeleteLastContourAction(CLContour& contour);
/// 165 for a contour without actions.
int CheckContourComplete(const CLContour& contour);

}  // namespace tvl
