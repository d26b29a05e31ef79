/*
 * Maps the id of the caret item to changes of a PictureState and to time plot and time table
 * requests. The functions keep no state of their own: the Update functions only read the picture
 * to tell whether a command is enabled and checked, and the Show functions repeat the same id test
 * and leave the picture alone when it fails. The two toggles take no caret id, so they rely on the
 * caller to respect the enabled state.
 */
#include "post/valuesview/values_commands.h"

namespace kv::post::valuesview {

// The lower bound also turns away -1 for no caret and the negative ids of the coordinates, such as
// -10.
bool IsLocalQuantityId(int id, bool stress) { return id >= 0 && id <= (stress ? 20 : 26); }

CommandState UpdateShowColourMap(int caretId, bool stress, const PictureState& p) {
  const bool enabled = IsLocalQuantityId(caretId, stress);
  return {enabled, enabled && p.colourMap && p.colourQuantity == caretId};
}

void ShowColourMap(int caretId, bool stress, PictureState& p) {
  if (!IsLocalQuantityId(caretId, stress)) return;
  // Only a repeated call for the same quantity switches off. With quantity 5 shown and the caret
  // on 3, the map stays on and changes to 3.
  if (p.colourMap && p.colourQuantity == caretId) {
    p.colourMap = false;
  } else {
    p.colourMap = true;
    p.colourQuantity = caretId;
  }
}

namespace {
// Id 0 belongs to no vector and gives -1, like everything above 6.
int GeneralVectorOf(int id) { return id >= 1 && id <= 3 ? 0 : id >= 4 && id <= 6 ? 1 : -1; }
bool IsDisplacementId(int id) { return id == 0 || id == 12 || id == 13; }
// Ids 0, 5 and 12 to 14 lie between the tensor ranges and give -1.
int TensorKindOf(int id) {
  if ((id >= 1 && id <= 4) || (id >= 6 && id <= 11)) return 0;
  if (id >= 15 && id <= 20) return 1;
  return -1;
}
}  // namespace

CommandState UpdateShowVectors(int caretId, bool stress, const PictureState& p) {
  if (stress) {
    const bool enabled = IsDisplacementId(caretId);
    return {enabled, (p.stressLayers & StressLayers::kDisplacement) && p.displacementKind == 0};
  }
  const int v = GeneralVectorOf(caretId);
  return {v >= 0, v >= 0 && p.vectors && p.vectorKind == v};
}

void ShowVectors(int caretId, bool stress, PictureState& p) {
  if (stress) {
    if (!IsDisplacementId(caretId)) return;
    // A displacement layer showing another kind is not switched off but changed to kind 0.
    if ((p.stressLayers & StressLayers::kDisplacement) && p.displacementKind == 0) {
      p.stressLayers &= ~StressLayers::kDisplacement;
    } else {
      p.stressLayers |= StressLayers::kDisplacement;
      p.displacementKind = 0;
    }
    return;
  }
  const int v = GeneralVectorOf(caretId);
  if (v < 0) return;
  if (p.vectors && p.vectorKind == v) {
    p.vectors = false;
  } else {
    p.vectors = true;
    p.vectorKind = v;
  }
}

CommandState UpdateIsolines(int caretId, bool stress, const PictureState& p) {
  return {IsLocalQuantityId(caretId, stress), !stress && p.isolines};
}

void ToggleIsolines(bool stress, PictureState& p) {
  if (!stress) p.isolines = !p.isolines;
}

CommandState UpdateStressLayer(int caretId, unsigned flag, const PictureState& p) {
  return {IsLocalQuantityId(caretId, true), (p.stressLayers & flag) != 0};
}

void ToggleStressLayer(unsigned flag, PictureState& p) { p.stressLayers ^= flag; }

CommandState UpdateShowTensor(int caretId, const PictureState& p) {
  const int kind = TensorKindOf(caretId);
  return {kind >= 0, kind >= 0 && (p.stressLayers & StressLayers::kTensor) && p.tensorKind == kind};
}

void ShowTensor(int caretId, PictureState& p) {
  const int kind = TensorKindOf(caretId);
  if (kind < 0) return;
  if ((p.stressLayers & StressLayers::kTensor) && p.tensorKind == kind) {
    p.stressLayers &= ~StressLayers::kTensor;
  } else {
    p.stressLayers |= StressLayers::kTensor;
    p.tensorKind = kind;
  }
}

TimePlotRequest TimePlotFor(int chapter, int caretId, int shownQuantity) {
  // A caret on a coordinate or heading names no quantity, so the plot falls back to the one the
  // view shows.
  if (chapter == 0) return {0, true, IsLocalQuantityId(caretId, false) ? caretId : shownQuantity};
  if (chapter == 1) {
    // Integral ids are offset by 2000: 2005 asks for quantity 5.
    if (caretId >= 2000 && caretId <= 2032) return {1, false, caretId - 2000};
    return {2, false, caretId - 2000};
  }
  return {2, false, caretId};
}

TimeTableRequest TimeTableFor(int chapter, int caretId, bool hasContour) {
  if (chapter == 0) return {false, true, -1};
  if (chapter == 1) return {true, false, caretId >= 2000 && caretId <= 2032 ? caretId - 2000 : -1};
  return {hasContour, false, caretId};
}

}  // namespace kv::post::valuesview
