/*
 * Turns selected circuit elements into a block of bytes and back, and works out where a paste
 * belongs. A record starts with a reference point and an element count, followed by the elements
 * as SerializeElement writes them; a paste moves the reference point onto its target. The reading
 * functions take their bytes as unreliable and answer false with an error text.
 */
#include "circuit/view/circuit_clipboard.h"

#include <exception>

#include "circuit/document/circuit_doc.h"
#include "platform/base/io/archive.h"
#include "platform/base/io/file.h"
#include "platform/base/io/file_exception.h"

namespace {
/// Smallest element record: kind byte and a wire's 24 bytes.
constexpr std::uint64_t kMinElementBytes = 25;
}  // namespace

CircPoint CircuitReferencePoint(const std::vector<const CCircElement*>& elements) {
  bool any = false;
  CircPoint best;
  for (const CCircElement* e : elements)
    for (int t = 0; t < 2; ++t) {
      const CircPoint p = e->GetTerminal(t);
      // The flag lets the first terminal win outright; otherwise the initial value of best would
      // compete as if it were a terminal.
      if (!any || p.x < best.x || (p.x == best.x && p.y > best.y)) best = p;
      any = true;
    }
  return any ? best : CircPoint{};
}

std::vector<std::uint8_t> WriteCircuitRecord(const CCircuitDoc& doc, const std::set<std::int32_t>& selection) {
  std::vector<const CCircElement*> chosen;
  for (const auto& e : doc.Elements())
    if (e && selection.count(e->index)) chosen.push_back(e.get());
  const CircPoint ref = CircuitReferencePoint(chosen);
  kv::base::MemFile file(4096);
  {
    kv::base::Archive ar(file, kv::base::Archive::store);
    ar << ref.x << ref.y << static_cast<std::int32_t>(chosen.size());
    for (const CCircElement* e : chosen) {
      // SerializeElement works on a unique_ptr it can also fill when loading, so the document's
      // constant element is written through a copy.
      std::unique_ptr<CCircElement> copy = e->Clone();
      SerializeElement(ar, copy);
    }
  }
  return file.Detach();
}

bool ReadCircuitRecord(const std::uint8_t* data, std::size_t size, CircuitRecord& out, std::string& error) {
  std::vector<std::uint8_t> bytes(data, data + size);
  kv::base::MemFile file(bytes.data(), bytes.size());
  CircuitRecord read;
  try {
    kv::base::Archive ar(file, kv::base::Archive::load);
    std::int32_t count = 0;
    ar >> read.reference.x >> read.reference.y >> count;
    // Checked before the loop, so a false count cannot start a long read: 60 bytes left allow 60 /
    // 25 = 2 elements. The sign is tested first because the cast would turn a negative count into
    // a huge one.
    if (count < 0 || static_cast<std::uint64_t>(count) > ar.BytesLeft() / kMinElementBytes) {
      error = "The circuit on the clipboard gives " + std::to_string(count) + " elements, more than its bytes can hold.";
      return false;
    }
    // Widened to 64 bits because the absolute value of the smallest 32-bit number does not fit in
    // 32 bits.
    if (std::abs(static_cast<std::int64_t>(read.reference.x)) > kCircuitCoordinateLimit ||
        std::abs(static_cast<std::int64_t>(read.reference.y)) > kCircuitCoordinateLimit) {
      error = "The circuit on the clipboard lies outside the drawing area.";
      return false;
    }
    for (std::int32_t i = 0; i < count; ++i) {
      std::unique_ptr<CCircElement> e;
      SerializeElement(ar, e);
      read.elements.push_back(std::move(e));
    }
  } catch (const std::exception& e) {
    error = std::string("The circuit on the clipboard cannot be read: ") + e.what();
    return false;
  }
  out = std::move(read);
  return true;
}

CircPoint PasteTargetRightOf(const CCircuitDoc& doc) {
  bool any = false;
  CircPoint best;
  for (const auto& e : doc.Elements()) {
    if (!e) continue;
    for (int t = 0; t < 2; ++t) {
      const CircPoint p = e->GetTerminal(t);
      if (!any || p.x > best.x || (p.x == best.x && p.y > best.y)) best = p;
      any = true;
    }
  }
  return any ? CircPoint{best.x + 50, best.y} : CircPoint{};
}

bool ReadDroppedBlockLabel(const std::uint8_t* data, std::size_t size, std::string& name, std::string& error) {
  if (size < 4) {
    error = "The dragged label ends before its list.";
    return false;
  }
  const std::int32_t list = kv::base::Archive::Decode<std::int32_t>(data);
  if (list != 0) {
    error = "The dragged label is not a block label.";
    return false;
  }
  // The two bytes after the list number are required but not interpreted, and anything after the
  // name is ignored.
  if (size < 4 + 2 + 16) {
    error = "The dragged label ends before its name.";
    return false;
  }
  const char* text = reinterpret_cast<const char*>(data + 6);
  // A name filling all 16 bytes has no terminator, so the length is limited here.
  std::size_t n = 0;
  while (n < 16 && text[n] != '\0') ++n;
  name.assign(text, n);
  return true;
}
