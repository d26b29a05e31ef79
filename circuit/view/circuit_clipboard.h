#pragma once
// The circuit clipboard record ("Kelvane Circuit Clipboard Format"): int32 reference x and y,
// int32 count, then the element records of the circuit file in list order. Reading bounds the
// count by the bytes that remain and refuses what the file reader refuses, so a damaged record
// yields a message and no element.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "circuit/elements/circuit_element.h"

class CCircuitDoc;

inline constexpr const char* kCircuitClipboardFormat = "Kelvane Circuit Clipboard Format";

/// The reference point of a set of elements: over both terminals of each, the smallest x and,
/// among terminals with that x, the largest y; (0, 0) for none.
CircPoint CircuitReferencePoint(const std::vector<const CCircElement*>& elements);

/// The record of the selected elements of the document (list order).
std::vector<std::uint8_t> WriteCircuitRecord(const CCircuitDoc& doc, const std::set<std::int32_t>& selection);

struct CircuitRecord {
  CircPoint reference;
  std::vector<std::unique_ptr<CCircElement>> elements;
};

/// Reads a record; false with the reason in error when it is damaged (out untouched then).
bool ReadCircuitRecord(const std::uint8_t* data, std::size_t size, CircuitRecord& out, std::string& error);

/// Where Paste puts the reference point: 50 to the right of the rightmost terminal (the lowest
/// of those with that x), or (0, 0) in an empty circuit.
CircPoint PasteTargetRightOf(const CCircuitDoc& doc);

/// The block label a dragged label payload carries (int32 list, 2 bytes of record size, the
/// 16-byte name): false with the reason when it is short or names another list.
bool ReadDroppedBlockLabel(const std::uint8_t* data, std::size_t size, std::string& name, std::string& error);
