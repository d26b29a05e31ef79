#pragma once
// The edits of the circuit editing view, each one undo entry: take a snapshot, change the
// elements, push the named entry, commit (normalise the wires, rebuild the nodes, extents,
// modified). The trackers' rules are here too: the two segments of a wire being drawn and the
// drag set that follows a moved selection or node. The GUI feeds them points.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "circuit/elements/circuit_element.h"

class CCircuitDoc;
class CircuitEditTarget;
struct CircuitRecord;

/// Names of the undo entries (string ids).
namespace CircuitUndoName {
inline constexpr unsigned kAddDevice = 5119, kDelete = 5120, kProperties = 5121, kRotate = 5122, kWire = 5123,
                          kMove = 5124, kCopyByDrag = 5125, kCut = 5126, kPaste = 5127;
}

/// A pasted or copied device keeps its name when free, else gets the smallest free "(n)":
/// "R(2)" → "R(n)", "Coil 7" → "Coil 7 (n)", "Load(x)" → "Load(x) (n)".
void MakeDeviceNameUnique(CCircDevice& device, const CCircuitDoc& doc);

/// Places a device of the type with terminal 0 at the (snapped) point: the question about a
/// device standing there first; the index of the new device, or −1 (Cancel, bad type).
std::int32_t PlaceDevice(CCircuitDoc& doc, CircuitEditTarget& view, CircPoint point, std::int32_t type);
/// Turns every selected device by the factor; false (nothing done) when no device is selected.
bool RotateSelection(CCircuitDoc& doc, CircuitEditTarget& view, CircPoint factor);
/// Deletes every selected element; false when nothing is selected.
bool DeleteSelection(CCircuitDoc& doc, CircuitEditTarget& view, unsigned entryName = CircuitUndoName::kDelete);
/// New texts of a device from its property sheet; one undo entry.
bool ApplyDeviceProperties(CCircuitDoc& doc, CircuitEditTarget& view, std::int32_t index, const std::string& name,
                           const std::string& value, const std::string& phase);
/// Pastes the record's elements with the reference point moved to target; the pasted
/// elements become the selection. One undo entry, also when the record is empty. False with
/// the reason, and nothing changed, when an element would leave the drawing area.
bool PasteRecord(CCircuitDoc& doc, CircuitEditTarget& view, CircuitRecord record, CircPoint target,
                 std::string* error = nullptr);
/// Adds a block device named after a label at the point; the index or −1.
std::int32_t DropBlockLabel(CCircuitDoc& doc, CircuitEditTarget& view, CircPoint point, const std::string& name);

/// The new wire of two axis-parallel segments from the start to the bend and on to the end.
class WireDrawing {
public:
  void Begin(CircPoint start);
  /// The current point moved by delta.
  void Move(CircPoint delta);
  /// Adds the segments that have length; false (nothing done) when both are empty.
  bool Commit(CCircuitDoc& doc, CircuitEditTarget& view);
  const CCircWire& First() const { return first_; }
  const CCircWire& Second() const { return second_; }
  bool Empty() const { return first_.t0 == first_.t1 && second_.t0 == second_.t1; }

private:
  CircPoint start_, current_;
  CCircWire first_, second_;
};

/// A drag of the selection, or of the node under the start point: 0 move (connected wires
/// follow and stretch), 1 detached move (only the selection), 2 copy.
class CircuitDrag {
public:
  enum Mode { kMove = 0, kDetached = 1, kCopy = 2 };
  static Mode ModeOfKeys(unsigned modifiers);  ///< Alt 0x20 → 1, else Ctrl 8 → 2, else 0
  void Begin(CCircuitDoc& doc, const std::set<std::int32_t>& selection, CircPoint start, Mode mode);
  /// Builds the set again for another mode and applies the current delta.
  void ChangeMode(CCircuitDoc& doc, const std::set<std::int32_t>& selection, Mode mode);
  void Move(CircPoint delta);
  /// Moves or copies the elements; one undo entry.
  void Commit(CCircuitDoc& doc, CircuitEditTarget& view);
  Mode GetMode() const { return mode_; }
  const std::vector<std::unique_ptr<CCircElement>>& Clones() const { return clones_; }
  const std::vector<CircPoint>& Masks() const { return masks_; }

private:
  void Build(CCircuitDoc& doc, const std::set<std::int32_t>& selection);
  bool PropagateStep(const CCircuitDoc& doc);
  CircPoint MaskOf(std::int32_t node) const;

  Mode mode_ = kMove;
  CircPoint start_, delta_;
  std::vector<std::unique_ptr<CCircElement>> clones_;
  std::vector<CircPoint> masks_;
};
