#pragma once
// The Values window's commands on its caret item: show a local quantity as colour map or as
// vectors, switch the isolines and the stress view's layers, and the requests of the time plot
// and time table. The window applies the picture state through its field view.

namespace kv::post::valuesview {

/// What these commands read and change of the field view's picture.
struct PictureState {
  bool colourMap = false;
  int colourQuantity = 0;
  bool vectors = false;
  int vectorKind = 0;  ///< general: vector 0 or 1
  bool isolines = false;
  unsigned stressLayers = 0;  ///< stress view: flags 2, 4, 8 (displacement vectors), 16 (tensors)
  int displacementKind = 0, tensorKind = 0;
};

namespace StressLayers {
inline constexpr unsigned kSecond = 2, kThird = 4, kDisplacement = 8, kTensor = 16;
}

struct CommandState {
  bool enabled = false, checked = false;
  bool operator==(const CommandState&) const = default;
};

/// Local quantity numbers: 0 to 26 (stress 0 to 20); caret -1 when there is none.
bool IsLocalQuantityId(int id, bool stress);

CommandState UpdateShowColourMap(int caretId, bool stress, const PictureState& p);
/// Shows the caret's quantity as colour map, or switches the colour map off when it shows it.
void ShowColourMap(int caretId, bool stress, PictureState& p);
CommandState UpdateShowVectors(int caretId, bool stress, const PictureState& p);
/// General: ids 1-3 vector 0, ids 4-6 vector 1; stress: ids 0, 12, 13 the displacement.
void ShowVectors(int caretId, bool stress, PictureState& p);
CommandState UpdateIsolines(int caretId, bool stress, const PictureState& p);
void ToggleIsolines(bool stress, PictureState& p);
CommandState UpdateStressLayer(int caretId, unsigned flag, const PictureState& p);
void ToggleStressLayer(unsigned flag, PictureState& p);
/// Stress: ids 1-4 and 6-11 stresses (kind 0), 15-20 strains (kind 1).
CommandState UpdateShowTensor(int caretId, const PictureState& p);
void ShowTensor(int caretId, PictureState& p);

/// Time plot of the caret item: mode 0 at the local point, 1 an integral quantity, 2 other.
struct TimePlotRequest {
  int mode = 2;
  bool atLocalPoint = false;
  int quantity = -1;
  bool operator==(const TimePlotRequest&) const = default;
};
/// chapter: 0 local, 1 integral, other any other; shownQuantity: the view's shown quantity.
TimePlotRequest TimePlotFor(int chapter, int caretId, int shownQuantity);
struct TimeTableRequest {
  bool contourTable = false;
  bool atLocalPoint = false;
  int quantity = -1;
  bool operator==(const TimeTableRequest&) const = default;
};
TimeTableRequest TimeTableFor(int chapter, int caretId, bool hasContour);

}  // namespace kv::post::valuesview
