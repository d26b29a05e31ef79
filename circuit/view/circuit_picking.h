#pragma once
// What the circuit views share about the selection and about finding elements under a point:
// hit tests over the document's list (null slots skipped, list order), selecting at a point or
// in a band, and the node under a point.

#include <cstdint>
#include <set>
#include <vector>

#include "circuit/elements/circuit_element.h"

class CCircuitDoc;

/// Modifier flag of a click that toggles instead of replacing (MK_CONTROL).
inline constexpr unsigned kCircuitToggleFlag = 8;

/// The band of a device that placing and wire drawing treat as occupied: the terminal centres'
/// rectangle inflated by 10 across the device, then shrunk by 4 on every side.
bool HitDeviceBody(const CCircDevice& device, CircPoint p);

std::int32_t HitTestElement(const CCircuitDoc& doc, CircPoint p);
std::int32_t HitTestDevice(const CCircuitDoc& doc, CircPoint p);
/// The terminal (0 or 1) of the first wire whose end lies at the point, else −1.
int HitTestWireEnd(const CCircuitDoc& doc, CircPoint p);
bool IsSelectedAt(const CCircuitDoc& doc, const std::set<std::int32_t>& selection, CircPoint p);
/// The node of a point (truncated) in the document's node map, else −1.
std::int32_t FindNodeAt(const CCircuitDoc& doc, float x, float y);
/// Selected indices that name live elements.
std::int32_t SelectedCount(const CCircuitDoc& doc, const std::set<std::int32_t>& selection);

/// Without the toggle flag: the selection becomes every element hit at the point; with it,
/// every element hit is toggled. Returns the indices whose state changed.
std::vector<std::int32_t> SelectAtPoint(const CCircuitDoc& doc, std::set<std::int32_t>& selection, unsigned flags,
                                        float x, float y);
/// Selects every element whose two terminals lie in the rectangle (normalised, bounds
/// included); without the toggle flag the selection is cleared first.
void SelectInRect(const CCircuitDoc& doc, std::set<std::int32_t>& selection, unsigned flags, const CircRectF& rect);
