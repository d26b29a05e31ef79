/*
 * Implements the geometry, hit tests, label layout and file records of wires and devices. A wire
 * is just two end points and a direction, while a device copies points and rectangles from the
 * static table of its type and then moves and turns its own copy. Terminals, centre and label
 * anchors are derived from that copy, so they follow every move. SerializeElement picks the class
 * by a kind byte and hands over to its Serialize, which for a device rebuilds the geometry from
 * type, centre and orientation. Labels are placed separately by LayoutLabels, which has to run
 * after a device is read, moved, turned or given new texts.
 */
#include "circuit/elements/circuit_element.h"

#include <algorithm>
#include <cstdlib>

#include "common/resource_texts.h"
#include "platform/base/io/archive.h"
#include "platform/base/io/file_exception.h"
#include "res/kelvane.h"

namespace {

using kv::base::ArchiveException;

CircRect Normalised(CircRect r) {
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  return r;
}

// Left and top belong to the rectangle, right and bottom do not: {-3, -3, 3, 3} holds -3 to 2 on
// both axes. An all-zero rectangle holds no point, and neither does one whose sides are swapped,
// hence Normalised.
bool Holds(const CircRect& r, CircPoint p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

CircRectF ToFloat(const CircRect& r) {
  return {static_cast<float>(r.left), static_cast<float>(r.top), static_cast<float>(r.right), static_cast<float>(r.bottom)};
}

DeviceShapeTable Table(std::vector<CircPoint> points, std::vector<CircRect> rects, int body, int anchor0, int anchor1,
                       bool showValue) {
  DeviceShapeTable t;
  t.points = std::move(points);
  t.rectangles = std::move(rects);
  t.bodyRect = body;
  t.labelAnchor[0] = anchor0;
  t.labelAnchor[1] = anchor1;
  t.showValue = showValue;
  return t;
}

const std::vector<DeviceShapeTable>& Tables() {
  // The empty first table lets a type serve directly as its index. Each shape lies horizontally
  // with terminal 0 at (0, 0), and its first two rectangles are squares centred on the terminals:
  // {57, -3, 63, 3} puts terminal 1 at (60, 0). Label anchors are indexes into the point list, so
  // reordering points means changing them too. The tables live until the program ends, so devices
  // and their clones can share a plain pointer.
  static const std::vector<DeviceShapeTable> tables = {
      {},
      Table({{0, 0}, {10, 0}, {50, 0}, {60, 0}, {30, -7}, {30, 7}, {57, 0}, {52, 4}, {52, -4}},
            {{-3, -3, 3, 3}, {57, -3, 63, 3}, {-3, -8, 63, 8}, {10, -7, 50, 7}}, 2, 4, 5, true),
      Table({{0, 0}, {10, 0}, {30, 0}, {50, 0}, {70, 0}, {90, 0}, {100, 0}, {50, -10}, {50, 10}, {97, 0}, {92, 4},
             {92, -4}},
            {{-3, -3, 3, 3}, {97, -3, 103, 3}, {10, -10, 30, 10}, {30, -10, 50, 10}, {50, -10, 70, 10},
             {70, -10, 90, 10}, {-3, -11, 103, 11}},
            6, 7, 8, true),
      Table({{0, 0}, {16, 0}, {16, 16}, {16, -16}, {24, 16}, {24, -16}, {24, 0}, {40, 0}, {20, -16}, {20, 16}, {35, 0},
             {30, 4}, {30, -4}},
            {{-3, -3, 3, 3}, {37, -3, 43, 3}, {-3, -17, 43, 17}}, 2, 8, 9, true),
      Table({{0, 0}, {18, 0}, {30, -10}, {30, 0}, {30, 10}, {42, 0}, {60, 0}, {30, -12}, {30, 12}, {32, 0}, {39, 0},
             {35, 3}, {35, -4}, {22, 0}, {29, 0}},
            {{-3, -3, 3, 3}, {57, -3, 63, 3}, {-3, -13, 63, 13}, {18, -12, 42, 12}, {25, -10, 35, 0}, {25, 0, 35, 10}},
            2, 7, 8, true),
      Table({{0, 0}, {18, 0}, {30, -10}, {30, 0}, {30, 10}, {42, 0}, {60, 0}, {22, 0}, {39, 0}, {35, -3}, {35, 3},
             {30, -12}, {30, 12}},
            {{-3, -3, 3, 3}, {57, -3, 63, 3}, {-3, -19, 63, 13}, {18, -12, 42, 12}, {25, -10, 35, 0}, {25, 0, 35, 10}},
            2, 11, 12, true),
      Table({{0, 0}, {16, 0}, {42, 0}, {60, 0}, {21, -2}, {36, -2}, {29, -7}, {29, 3}, {30, -12}, {30, 12}, {20, 12},
             {44, 12}, {44, -8}, {16, 8}, {40, 8}, {40, -12}},
            {{-3, -3, 3, 3}, {57, -3, 63, 3}, {-3, -13, 63, 13}, {16, -12, 40, 8}}, 2, 8, 9, false),
  };
  return tables;
}

void ReadPoint(kv::base::Archive& ar, CircPoint& p) { ar >> p.x >> p.y; }
void WritePoint(kv::base::Archive& ar, CircPoint p) { ar << p.x << p.y; }

[[noreturn]] void Refuse(kv::base::Archive& ar, const std::string& what) {
  throw ArchiveException(ArchiveException::badSchema, ar.PathText(), what);
}

void CheckCoordinate(kv::base::Archive& ar, CircPoint p) {
  // Widened first, since the absolute value of the smallest 32-bit number does not fit in 32 bits.
  if (std::abs(static_cast<std::int64_t>(p.x)) > kCircuitCoordinateLimit ||
      std::abs(static_cast<std::int64_t>(p.y)) > kCircuitCoordinateLimit)
    Refuse(ar, "A circuit element lies outside the drawing area.");
}

bool IsQuarterTurn(CircPoint o) {
  // Read from files: widen first, so no value can overflow.
  return std::abs(static_cast<std::int64_t>(o.x)) + std::abs(static_cast<std::int64_t>(o.y)) == 1;
}

}  // namespace

CircRectF CircRectF::United(const CircRectF& o) const {
  return {std::min(left, o.left), std::min(top, o.top), std::max(right, o.right), std::max(bottom, o.bottom)};
}

// ---------------------------------------------------------------------------------------------
// Wires

CCircWire::CCircWire(CircPoint a, CircPoint b) : t0(a), t1(b) {
  // Two equal points count as horizontal.
  orientation = (a.y == b.y) ? CircPoint{1, 0} : CircPoint{0, 1};
}

CircRectF CCircWire::GetBounds() const {
  CircRect r = Normalised({t0.x, t0.y, t1.x, t1.y});
  return ToFloat({r.left - 4, r.top - 4, r.right + 4, r.bottom + 4});
}

bool CCircWire::HitTest(CircPoint p) const {
  CircRect r = Normalised({t0.x, t0.y, t1.x, t1.y});
  // A wire has no thickness, so without the margin Holds would find nothing. A horizontal wire at
  // y = 10 is hit from y = 7 to 12.
  return Holds({r.left - 3, r.top - 3, r.right + 3, r.bottom + 3}, p);
}

int CCircWire::HitTerminal(CircPoint p) const {
  for (int t = 0; t < 2; ++t) {
    const CircPoint c = GetTerminal(t);
    if (Holds({c.x - 3, c.y - 3, c.x + 3, c.y + 3}, p)) return t;
  }
  return -1;
}

void CCircWire::Offset(CircPoint d) {
  t0 = {t0.x + d.x, t0.y + d.y};
  t1 = {t1.x + d.x, t1.y + d.y};
}

// Moves one end freely and shifts the other only across the wire, which keeps it parallel to its
// axis. For the wire (0, 0) to (50, 0), moving terminal 1 by (10, 5) gives (0, 5) to (60, 5). The
// result, here (0, 5), is the shift of the other end.
CircPoint CCircWire::MoveTerminal(CircPoint d, int terminal) {
  CircPoint& moved = terminal == 0 ? t0 : t1;
  CircPoint& other = terminal == 0 ? t1 : t0;
  moved = {moved.x + d.x, moved.y + d.y};
  const CircPoint across = orientation.x != 0 ? CircPoint{0, d.y} : CircPoint{d.x, 0};
  other = {other.x + across.x, other.y + across.y};
  return across;
}

bool CCircWire::ContainsInnerPoint(CircPoint p) const {
  // The strict comparisons exclude both ends, and a wire of zero length therefore has no inner
  // point.
  if (p.x == t0.x && p.x == t1.x) return p.y > std::min(t0.y, t1.y) && p.y < std::max(t0.y, t1.y);
  if (p.y == t0.y && p.y == t1.y) return p.x > std::min(t0.x, t1.x) && p.x < std::max(t0.x, t1.x);
  return false;
}

// Node numbers are not part of a wire's record, so a newly read wire has 0 at both terminals until
// its nodes are numbered.
void CCircWire::Serialize(kv::base::Archive& ar) {
  if (ar.IsStoring()) {
    WritePoint(ar, t0);
    WritePoint(ar, t1);
    WritePoint(ar, orientation);
    return;
  }
  ReadPoint(ar, t0);
  ReadPoint(ar, t1);
  ReadPoint(ar, orientation);
  CheckCoordinate(ar, t0);
  CheckCoordinate(ar, t1);
}

void CCircWire::GetDeviceData(CircuitElementTexts& r) const {
  // The reset also sets type 0, the wire type, and clears texts left in a reused record.
  r = CircuitElementTexts{};
  r.node0 = node[0];
  r.node1 = node[1];
}

// ---------------------------------------------------------------------------------------------
// Devices

const DeviceShapeTable* GetDeviceShapeTable(std::int32_t type) {
  if (type < 1 || type > 6) return nullptr;
  return &Tables()[static_cast<std::size_t>(type)];
}

std::string DefaultDeviceName(std::int32_t type) {
  using namespace kv::res::kelvane;
  unsigned text = 0;
  switch (type) {
    case CircuitType::kResistor: text = IDS_ELEMENT_RESISTOR; break;
    case CircuitType::kInductor: text = IDS_ELEMENT_INDUCTOR; break;
    case CircuitType::kCapacitor: text = IDS_ELEMENT_CAPACITOR; break;
    case CircuitType::kVoltageSource: text = IDS_ELEMENT_VOLTAGE_SOURCE; break;
    case CircuitType::kCurrentSource: text = IDS_ELEMENT_CURRENT_SOURCE; break;
    case CircuitType::kBlock: text = IDS_ELEMENT_BLOCK; break;
    default: return {};  // no text for any other type
  }
  return kv::common::GetLine(kv::common::LoadResString(text), 3);
}

// Resets everything but name and nodes. An unknown type leaves table null, which the geometry
// methods test before they index the rectangles.
void CCircDevice::TakePrototype(std::int32_t t) {
  type = t;
  table = GetDeviceShapeTable(t);
  points = table ? table->points : std::vector<CircPoint>{};
  rectangles = table ? table->rectangles : std::vector<CircRect>{};
  orientation = {1, 0};
  showValue = table ? table->showValue : true;
  value = "1";
  phase = "0";
  nameRect = valueRect = {};
}

std::unique_ptr<CCircDevice> CloneDevicePrototype(std::int32_t type) {
  if (!GetDeviceShapeTable(type)) return nullptr;
  auto d = std::make_unique<CCircDevice>();
  d->TakePrototype(type);
  d->name = DefaultDeviceName(type);
  return d;
}

CircPoint CCircDevice::GetTerminal(int terminal) const {
  if (!table) return {};
  const CircRect& r = rectangles[static_cast<std::size_t>(table->terminalRect[terminal])];
  // The square reaches 3 units to each side of the terminal, so the sum is twice the centre and
  // the division is exact, for negative coordinates too.
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

CircPoint CCircDevice::Centre() const {
  const CircPoint a = GetTerminal(0), b = GetTerminal(1);
  return {(a.x + b.x) / 2, (a.y + b.y) / 2};
}

CircRectF CCircDevice::GetBounds() const {
  if (!table) return {};
  CircRectF r = ToFloat(rectangles[static_cast<std::size_t>(table->bodyRect)]).United(ToFloat(nameRect));
  if (showValue) r = r.United(ToFloat(valueRect));
  return r;
}

bool CCircDevice::HitTest(CircPoint p) const {
  if (!table) return false;
  return Holds(rectangles[static_cast<std::size_t>(table->bodyRect)], p) || Holds(nameRect, p) ||
         Holds(valueRect, p);
}

int CCircDevice::HitTerminal(CircPoint p) const {
  if (!table) return -1;
  for (int t = 0; t < 2; ++t)
    if (Holds(rectangles[static_cast<std::size_t>(table->terminalRect[t])], p)) return t;
  return -1;
}

// The label rectangles stay where they are; LayoutLabels places them anew from the moved points.
void CCircDevice::Offset(CircPoint d) {
  for (CircPoint& p : points) p = {p.x + d.x, p.y + d.y};
  for (CircRect& r : rectangles) r = {r.left + d.x, r.top + d.y, r.right + d.x, r.bottom + d.y};
}

// Multiplies orientation and offsets from the centre by the factor as complex numbers, so turns
// add up: (0, 1) applied twice gives (-1, 0). A resistor from (0, 0) to (60, 0) turned by (0, 1)
// about (30, 0) runs from (30, -30) to (30, 30).
void CCircDevice::Rotate(CircPoint f) {
  const CircPoint o = Centre();
  orientation = {orientation.x * f.x - orientation.y * f.y, orientation.x * f.y + orientation.y * f.x};
  const auto turn = [&](CircPoint p) {
    const std::int32_t dx = p.x - o.x, dy = p.y - o.y;
    return CircPoint{o.x + f.x * dx - f.y * dy, o.y + f.y * dx + f.x * dy};
  };
  for (CircPoint& p : points) p = turn(p);
  for (CircRect& r : rectangles) {
    const CircPoint a = turn({r.left, r.top}), b = turn({r.right, r.bottom});
    // Turning two opposite corners can swap the sides, and Holds needs them in order.
    r = Normalised({a.x, a.y, b.x, b.y});
  }
}

void CCircDevice::LayoutLabels() {
  LayoutLabels([](const std::string& text) { return CircPoint{8 * static_cast<std::int32_t>(text.size()), 16}; });
}

void CCircDevice::LayoutLabels(const std::function<CircPoint(const std::string&)>& textSize) {
  if (!table) return;
  // The anchors turn with the device, so the choice keeps the labels above or to the left of it.
  // On a resistor centred at (30, 0), anchor 0 is (30, -7) unturned; after a half turn it would
  // lie below, but anchor 1 has then come to (30, -7).
  const bool first = (orientation == CircPoint{1, 0}) || (orientation == CircPoint{0, -1});
  const CircPoint anchor = points[static_cast<std::size_t>(table->labelAnchor[first ? 0 : 1])];
  const bool vertical = orientation.y != 0;
  const auto place = [&](const std::string& text) {
    const CircPoint size = textSize(text);
    const std::int32_t w = size.x + 10, h = size.y + 5;
    CircRect r{anchor.x, anchor.y, anchor.x + w, anchor.y + h};
    // Beside a vertical device the text ends at the anchor, centred in height; otherwise it sits
    // above the anchor, centred in width.
    const CircPoint d = vertical ? CircPoint{-w, -(h / 2)} : CircPoint{-(w / 2), -h};
    return CircRect{r.left + d.x, r.top + d.y, r.right + d.x, r.bottom + d.y};
  };
  const auto move = [](CircRect r, std::int32_t dy) { return CircRect{r.left, r.top + dy, r.right, r.bottom + dy}; };
  if (!showValue) {
    valueRect = {};
    nameRect = place(name);
    return;
  }
  valueRect = place(value);
  nameRect = place(name);
  if (!vertical) {
    // The value stays next to the body and the name goes above it. With texts 16 high each
    // rectangle is 21 high, so the name moves up 16 and the two overlap by 5. On a vertical device
    // they move 8 up and 8 down instead.
    nameRect = move(nameRect, valueRect.top - valueRect.bottom + 5);
  } else {
    nameRect = move(nameRect, 2 - (nameRect.bottom - nameRect.top) / 2);
    valueRect = move(valueRect, (valueRect.bottom - valueRect.top) / 2 - 2);
  }
}

void CCircDevice::Serialize(kv::base::Archive& ar) {
  if (ar.IsStoring()) {
    ar << type;
    ar << name << value << phase;
    ar << node[0] << node[1];
    WritePoint(ar, Centre());
    WritePoint(ar, orientation);
    return;
  }
  std::int32_t t = 0;
  ar >> t;
  if (!GetDeviceShapeTable(t)) Refuse(ar, "A circuit device has the unknown type " + std::to_string(t) + ".");
  // Comes before the texts are read, because it resets value and phase to their defaults.
  TakePrototype(t);
  ar >> name >> value >> phase;
  ar >> node[0] >> node[1];
  CircPoint centre, turn;
  ReadPoint(ar, centre);
  ReadPoint(ar, turn);
  CheckCoordinate(ar, centre);
  // Any other factor would stretch or collapse the geometry in Rotate.
  if (!IsQuarterTurn(turn)) Refuse(ar, "A circuit device has an orientation that is not a quarter turn.");
  const CircPoint c0 = Centre();
  // The prototype starts at orientation (1, 0), so turning it by the stored orientation yields
  // exactly that one. Rotate keeps the centre, so the position set by Offset holds.
  Offset({centre.x - c0.x, centre.y - c0.y});
  Rotate(turn);
}

void CCircDevice::GetDeviceData(CircuitElementTexts& r) const {
  r.type = type;
  r.label = name;
  r.value = value;
  r.phase = phase;
  r.node0 = node[0];
  r.node1 = node[1];
}

// Storing needs a filled slot. When reading, any kind byte other than 0 means a device.
void SerializeElement(kv::base::Archive& ar, std::unique_ptr<CCircElement>& slot) {
  if (ar.IsStoring()) {
    ar << static_cast<std::uint8_t>(slot->IsDevice() ? 1 : 0);
    slot->Serialize(ar);
    return;
  }
  std::uint8_t kind = 0;
  ar >> kind;
  std::unique_ptr<CCircElement> e;
  if (kind != 0)
    e = std::make_unique<CCircDevice>();
  else
    e = std::make_unique<CCircWire>();
  e->Serialize(ar);
  // Reached only once the whole record has been read; if Serialize throws, the slot keeps what it
  // held.
  slot = std::move(e);
}
