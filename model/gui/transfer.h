#pragma once
// Moving pieces of the model through the clipboard and by dragging: copy, cut and paste of the
// selection in the model clipboard format (a 24-byte header of three float pairs, the reference
// point and the selection's bounding corners, then the copy set), and the drag of the selection
// inside the window with Alt (plain: move, the connections stretch; Ctrl: copy). A paste lands
// to the right of the model; damaged clipboard data changes nothing and says why.

#include <array>
#include <string>
#include <vector>

#include <QByteArray>
#include <vtkSmartPointer.h>

#include "model/sketch/sketch_rules.h"

class vtkActor;

namespace kv::sketch2d {

class View2d;

/// The clipboard format's MIME type.
const char* ModelClipboardMime();

/// The header of the clipboard data: reference point, lower and upper corner (metres).
struct ClipHeader {
  float refX = 0, refY = 0, minX = 0, minY = 0, maxX = 0, maxY = 0;
};
/// Reads the header; false when the data is shorter than the header.
bool ReadClipHeader(const QByteArray& bytes, ClipHeader& header);

class TransferHandler {
public:
  explicit TransferHandler(View2d& view);
  ~TransferHandler();

  /// The selection's clipboard data (header and copy set); empty when nothing is selected.
  QByteArray copyData();
  void copy();
  void cut();
  /// Pastes the model clipboard data; the reason when it was refused (empty on success).
  std::string paste();
  std::string pasteData(const QByteArray& bytes);
  bool hasClipboardData() const;
  /// The last refusal of a paste, for the status line and tests.
  const std::string& lastError() const { return error_; }

  /// Data from another window dropped at a world point: the copy lands with its reference
  /// point on the snapped point; the reason when it was refused (empty on success).
  std::string dropData(const QByteArray& bytes, Pt p);
  /// The selection leaves the window: the platform's drag with the clipboard data; a move
  /// (the target held Ctrl) deletes the originals here afterwards.
  void dragOutside();

  void startDrag(Pt p);
  /// ctrl and shift: the keys held now (a change shows the status line's hint again).
  void dragOver(Pt p, bool ctrl = false, bool shift = false);
  void drop(Pt p, bool ctrl, bool shift);
  void reset();
  /// The status line's hint for the keys of a drag: from this window (plain move or Ctrl
  /// copy) or from another one (plain copy or Ctrl move).
  void keyFeedback(bool fromHere, bool ctrl, bool shift);
  /// The drag left or ended: the hint goes.
  void endKeyFeedback();

private:
  std::array<float, 4> MarkedBounds() const;
  View2d& view_;
  std::string error_;
  bool dragging_ = false;
  bool outside_ = false;
  int keys_ = -1;  ///< the keys of the last hint (bit 0 Ctrl, bit 1 Shift); -1 none yet
  Pt origin_;
  std::vector<std::vector<std::array<float, 2>>> preview_;
  vtkSmartPointer<vtkActor> dragged_;
};

}  // namespace kv::sketch2d
