/*
 * Carries out the edits of the circuit view on the document and keeps the geometry of wires and
 * drags in progress. An edit takes its snapshot before its first change to the elements, so the
 * undo entry pushed later holds the earlier state. WireDrawing and CircuitDrag work on their own
 * wires and clones, and the document's elements stay in place until Commit. What follows a drag is
 * decided by one movement mask per node, which PropagateStep spreads along devices and wires.
 */
#include "circuit/view/circuit_edits.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "circuit/document/circuit_doc.h"
#include "circuit/document/circuit_undo.h"
#include "circuit/view/circuit_clipboard.h"

namespace {

CCircDevice* DeviceAt(CCircuitDoc& doc, std::int32_t index) {
  auto& list = doc.MutableElements();
  if (index < 0 || static_cast<std::size_t>(index) >= list.size()) return nullptr;
  return dynamic_cast<CCircDevice*>(list[static_cast<std::size_t>(index)].get());
}

CircPoint Times(CircPoint a, CircPoint b) { return {a.x * b.x, a.y * b.y}; }

}  // namespace

// Strips a trailing number in brackets and lets the document find a free name. "Coil 7 (3)"
// becomes "Coil 7 ", which already ends in a space; "R(2)" becomes "R", and a single character
// gets no space. The device must not be in the document yet, or its own name would count as taken.
void MakeDeviceNameUnique(CCircDevice& device, const CCircuitDoc& doc) {
  std::string name = device.name;
  std::ptrdiff_t i = static_cast<std::ptrdiff_t>(name.size()) - 1;
  if (!name.empty() && name.back() == ')') {
    std::ptrdiff_t k = i - 1;
    while (k >= 0 && std::isdigit(static_cast<unsigned char>(name[static_cast<std::size_t>(k)]))) --k;
    if (k < 0) {
      device.name = doc.MakeUniqueName(name, device.type == CircuitType::kBlock);
      return;
    }
    if (name[static_cast<std::size_t>(k)] == '(') {
      name.resize(static_cast<std::size_t>(k));
      i = static_cast<std::ptrdiff_t>(name.size()) - 1;
    }
  }
  if (i > 0 && name[static_cast<std::size_t>(i)] != ' ') name += ' ';
  device.name = doc.MakeUniqueName(name, device.type == CircuitType::kBlock);
}

std::int32_t PlaceDevice(CCircuitDoc& doc, CircuitEditTarget& view, CircPoint point, std::int32_t type) {
  if (!GetDeviceShapeTable(type)) return -1;
  // Asked before the snapshot, so a Cancel pushes no undo entry.
  if (!doc.FreePlaceForDevice(point, &view)) return -1;
  const std::int32_t snapshot = doc.Undo().TakeSnapshot(&view);
  CCircDevice* d = doc.AddDevice(point, type);
  if (!d) return -1;
  doc.Undo().PushEntry(CircuitUndoName::kAddDevice, snapshot);
  view.selection = {d->index};
  const std::int32_t index = d->index;
  doc.CommitEdit(&view);
  return index;
}

bool RotateSelection(CCircuitDoc& doc, CircuitEditTarget& view, CircPoint factor) {
  std::vector<CCircDevice*> devices;
  for (std::int32_t i : view.selection)
    if (CCircDevice* d = DeviceAt(doc, i)) devices.push_back(d);
  if (devices.empty()) return false;
  const std::int32_t snapshot = doc.Undo().TakeSnapshot(&view);
  for (CCircDevice* d : devices) {
    d->Rotate(factor);
    // Laid out without a DC here; DrawCircuit repeats it with the real text extents.
    d->LayoutLabels();
  }
  doc.Undo().PushEntry(CircuitUndoName::kRotate, snapshot);
  doc.CommitEdit(&view);
  return true;
}

bool DeleteSelection(CCircuitDoc& doc, CircuitEditTarget& view, unsigned entryName) {
  // Copied because DeleteElement receives the view, whose selection the loop must not depend on.
  // Deleting one element has to leave the other indices valid.
  std::vector<std::int32_t> chosen;
  for (std::int32_t i : view.selection)
    if (i >= 0 && static_cast<std::size_t>(i) < doc.Elements().size() && doc.Elements()[static_cast<std::size_t>(i)])
      chosen.push_back(i);
  if (chosen.empty()) return false;
  const std::int32_t snapshot = doc.Undo().TakeSnapshot(&view);
  for (std::int32_t i : chosen) doc.DeleteElement(i, &view);
  doc.Undo().PushEntry(entryName, snapshot);
  doc.CommitEdit(&view);
  return true;
}

bool ApplyDeviceProperties(CCircuitDoc& doc, CircuitEditTarget& view, std::int32_t index, const std::string& name,
                           const std::string& value, const std::string& phase) {
  CCircDevice* d = DeviceAt(doc, index);
  if (!d) return false;
  const std::int32_t snapshot = doc.Undo().TakeSnapshot(&view);
  d->name = name;
  if (d->type != CircuitType::kBlock) {
    d->value = value;
    d->phase = phase;
  }
  d->LayoutLabels();
  doc.Undo().PushEntry(CircuitUndoName::kProperties, snapshot);
  // Only texts and labels change, no terminal moves, so CommitEdit is not needed.
  doc.SetModifiedFlag(true);
  doc.UpdateAllViews(nullptr, 0);
  return true;
}

bool PasteRecord(CCircuitDoc& doc, CircuitEditTarget& view, CircuitRecord record, CircPoint target,
                 std::string* error) {
  // Widened: the record's points and the target are bounded, their sums need not be.
  const std::int64_t dx = std::int64_t{target.x} - record.reference.x, dy = std::int64_t{target.y} - record.reference.y;
  // Every terminal is checked before the snapshot, so a refusal leaves document and selection
  // untouched.
  for (const auto& e : record.elements)
    for (int t = 0; t < 2; ++t) {
      const CircPoint p = e->GetTerminal(t);
      if (std::abs(p.x + dx) > kCircuitCoordinateLimit || std::abs(p.y + dy) > kCircuitCoordinateLimit) {
        if (error) *error = "The pasted circuit would lie outside the drawing area.";
        return false;
      }
    }
  const std::int32_t snapshot = doc.Undo().TakeSnapshot(&view);
  view.selection.clear();
  const CircPoint delta{static_cast<std::int32_t>(dx), static_cast<std::int32_t>(dy)};
  for (auto& e : record.elements) {
    e->Offset(delta);
    if (auto* d = dynamic_cast<CCircDevice*>(e.get())) {
      // Named before it is appended, so it does not collide with itself. Devices appended earlier
      // in this loop do count: of two equal names in the record, the second gets a new number.
      MakeDeviceNameUnique(*d, doc);
      d->LayoutLabels();
    }
    CCircElement* raw = e.get();
    doc.AppendElement(std::move(e));
    view.selection.insert(raw->index);
  }
  doc.Undo().PushEntry(CircuitUndoName::kPaste, snapshot);
  doc.CommitEdit(&view);
  return true;
}

std::int32_t DropBlockLabel(CCircuitDoc& doc, CircuitEditTarget& view, CircPoint point, const std::string& name) {
  const std::int32_t snapshot = doc.Undo().TakeSnapshot(&view);
  CCircDevice* d = doc.AddDevice(point, CircuitType::kBlock);
  if (!d) return -1;
  // A longer name is cut to 16 bytes, the size of the name in a dragged label.
  d->name = name.substr(0, 16);
  d->LayoutLabels();
  doc.Undo().PushEntry(CircuitUndoName::kAddDevice, snapshot);
  view.selection = {d->index};
  const std::int32_t index = d->index;
  doc.CommitEdit(&view);
  return index;
}

// ---------------------------------------------------------------------------------------------
// Wire drawing

void WireDrawing::Begin(CircPoint start) {
  // Both segments start without length, so Empty() holds and the first Move picks the direction.
  start_ = current_ = start;
  first_ = CCircWire(start, start);
  first_.orientation = {0, 1};
  second_ = CCircWire(start, start);
  second_.orientation = {1, 0};
}

// Example from (0, 0): Move(30, 0) makes the first segment horizontal to (30, 0), with the second
// empty there. Move(10, 20) then takes the end to (40, 20) and the bend to (40, 0). Back at the
// start both are empty, and the next Move chooses anew.
void WireDrawing::Move(CircPoint delta) {
  current_ = {current_.x + delta.x, current_.y + delta.y};
  const CircPoint s = start_, c = current_;
  if (Empty()) {
    // The first movement decides which way the wire leaves its start.
    if (c.x == s.x) {
      first_ = CCircWire(s, {s.x, c.y});
      first_.orientation = {0, 1};
      second_ = CCircWire({s.x, c.y}, c);
      second_.orientation = {1, 0};
    } else {
      first_ = CCircWire(s, {c.x, s.y});
      first_.orientation = {1, 0};
      second_ = CCircWire({c.x, s.y}, c);
      second_.orientation = {0, 1};
    }
    return;
  }
  // The end follows the cursor, the bend follows across the second segment, the start stays.
  second_.t1 = {second_.t1.x + delta.x, second_.t1.y + delta.y};
  const CircPoint bend = second_.orientation.x != 0 ? CircPoint{0, delta.y} : CircPoint{delta.x, 0};
  second_.t0 = {second_.t0.x + bend.x, second_.t0.y + bend.y};
  first_.t1 = {first_.t1.x + bend.x, first_.t1.y + bend.y};
}

bool WireDrawing::Commit(CCircuitDoc& doc, CircuitEditTarget& view) {
  if (Empty()) return false;
  const std::int32_t snapshot = doc.Undo().TakeSnapshot(&view);
  for (const CCircWire* w : {&first_, &second_})
    if (!(w->t0 == w->t1)) doc.AddWire(*w);
  doc.CommitEdit(&view);
  doc.Undo().PushEntry(CircuitUndoName::kWire, snapshot);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Dragging

CircuitDrag::Mode CircuitDrag::ModeOfKeys(unsigned modifiers) {
  // Alt wins: both keys, 0x28, give kDetached.
  if (modifiers & 0x20) return kDetached;
  if (modifiers & 8) return kCopy;
  return kMove;
}

void CircuitDrag::Begin(CCircuitDoc& doc, const std::set<std::int32_t>& selection, CircPoint start, Mode mode) {
  // Build reads node numbers, node map and node count, so they have to be current.
  doc.RebuildNodes();
  start_ = start;
  delta_ = {};
  mode_ = mode;
  Build(doc, selection);
}

void CircuitDrag::ChangeMode(CCircuitDoc& doc, const std::set<std::int32_t>& selection, Mode mode) {
  // Move adds to delta_, so it is zeroed and the whole way replayed on fresh clones. The nodes are
  // not rebuilt, so the document must be unchanged since Begin.
  const CircPoint delta = delta_;
  mode_ = mode;
  delta_ = {};
  Build(doc, selection);
  Move(delta);
}

CircPoint CircuitDrag::MaskOf(std::int32_t node) const {
  if (node < 0 || static_cast<std::size_t>(node) >= masks_.size()) return {};
  return masks_[static_cast<std::size_t>(node)];
}

// clones_ is indexed like the element list, masks_ by node; a mask component of 1 lets the node
// move along that axis. A start exactly on a node drags that node and ignores the selection.
// Otherwise the selected elements are cloned, and their unselected neighbours join only in kMove.
void CircuitDrag::Build(CCircuitDoc& doc, const std::set<std::int32_t>& selection) {
  const auto& list = doc.Elements();
  clones_.clear();
  clones_.resize(list.size());
  masks_.assign(doc.NodeCount(), CircPoint{});
  const auto set = [&](std::int32_t node) {
    if (node >= 0 && static_cast<std::size_t>(node) < masks_.size()) masks_[static_cast<std::size_t>(node)] = {1, 1};
  };
  const auto at = doc.NodeMap().find(start_);
  if (at != doc.NodeMap().end()) {
    set(static_cast<std::int32_t>(at->second.node));
    // In the detached and copy modes this is the only step, so the set stops growing at the first
    // element that passes its mask on.
    PropagateStep(doc);
  } else {
    for (const auto& e : list)
      if (e && selection.count(e->index)) {
        clones_[static_cast<std::size_t>(e->index)] = e->Clone();
        set(e->node[0]);
        set(e->node[1]);
      }
  }
  if (mode_ == kMove) {
    // Every step sets at least one mask component, so the steps end after 2 × nodes.
    for (std::size_t k = 0; k <= 2 * masks_.size() && PropagateStep(doc); ++k) {
    }
  }
}

// Clones the elements it meets on moving nodes and returns at the first mask that grows; false
// means nothing is left to spread. A device passes its mask whole. A horizontal wire passes only
// y: from {1, 1} its far node gets {0, 1}, and a vertical wire there passes {0, 0}, which ends the
// chain.
bool CircuitDrag::PropagateStep(const CCircuitDoc& doc) {
  for (const auto& e : doc.Elements()) {
    if (!e) continue;
    for (int t = 0; t < 2; ++t) {
      const CircPoint mask = MaskOf(e->node[t]);
      if (mask.x == 0 && mask.y == 0) continue;
      auto& clone = clones_[static_cast<std::size_t>(e->index)];
      if (!clone) clone = e->Clone();
      CircPoint passed = mask;
      if (!e->IsDevice()) {
        const auto* w = static_cast<const CCircWire*>(e.get());
        passed = w->orientation.x != 0 ? CircPoint{0, mask.y} : CircPoint{mask.x, 0};
      }
      const std::int32_t other = e->node[1 - t];
      if (other < 0 || static_cast<std::size_t>(other) >= masks_.size()) continue;
      CircPoint& target = masks_[static_cast<std::size_t>(other)];
      const CircPoint merged{std::max(target.x, passed.x), std::max(target.y, passed.y)};
      if (!(merged == target)) {
        target = merged;
        return true;
      }
    }
  }
  return false;
}

void CircuitDrag::Move(CircPoint delta) {
  delta_ = {delta_.x + delta.x, delta_.y + delta.y};
  for (auto& c : clones_) {
    if (!c) continue;
    if (auto* w = dynamic_cast<CCircWire*>(c.get())) {
      // Each end follows its own node, so the wire stretches: with delta (10, 5) and masks {1, 1}
      // and {0, 1}, t0 moves by (10, 5), t1 by (0, 5), and the wire stays horizontal.
      const CircPoint d0 = Times(delta, MaskOf(w->node[0])), d1 = Times(delta, MaskOf(w->node[1]));
      w->t0 = {w->t0.x + d0.x, w->t0.y + d0.y};
      w->t1 = {w->t1.x + d1.x, w->t1.y + d1.y};
    } else {
      // A device is rigid: PropagateStep passes its mask whole, so both its nodes carry the same
      // one and terminal 0 stands for both.
      c->Offset(Times(delta, MaskOf(c->node[0])));
    }
  }
}

void CircuitDrag::Commit(CCircuitDoc& doc, CircuitEditTarget& view) {
  bool any = false;
  const std::int32_t snapshot = doc.Undo().TakeSnapshot(&view);
  if (mode_ == kCopy) {
    view.selection.clear();
    for (auto& c : clones_) {
      if (!c) continue;
      any = true;
      if (auto* d = dynamic_cast<CCircDevice*>(c.get())) {
        MakeDeviceNameUnique(*d, doc);
        d->LayoutLabels();
      }
      CCircElement* raw = c.get();
      doc.AppendElement(std::move(c));
      view.selection.insert(raw->index);
    }
    doc.Undo().PushEntry(CircuitUndoName::kCopyByDrag, snapshot);
  } else {
    auto& list = doc.MutableElements();
    for (auto& c : clones_) {
      if (!c) continue;
      any = true;
      const auto i = static_cast<std::size_t>(c->index);
      if (auto* d = dynamic_cast<CCircDevice*>(c.get())) d->LayoutLabels();
      // The clone carries its original's index and takes over that slot. The original is
      // destroyed, so pointers to it must not be kept.
      if (i < list.size()) list[i] = std::move(c);
    }
    doc.Undo().PushEntry(CircuitUndoName::kMove, snapshot);
  }
  clones_.clear();
  if (any) doc.CommitEdit(&view);
}
