#pragma once
// The elements of a circuit: axis-parallel wires and devices (resistor, inductor, capacitor,
// voltage and current generator, block of the field problem). Every element has two
// terminals; the document joins terminals that share a grid point into one node.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kv::base {
class Archive;
}

struct CircPoint {
  std::int32_t x = 0, y = 0;
  friend bool operator==(CircPoint a, CircPoint b) { return a.x == b.x && a.y == b.y; }
  friend bool operator<(CircPoint a, CircPoint b) { return a.x != b.x ? a.x < b.x : a.y < b.y; }
};

struct CircRect {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
  friend bool operator==(const CircRect&, const CircRect&) = default;
};

struct CircRectF {
  float left = 0, top = 0, right = 0, bottom = 0;
  /// Union; an all-zero rectangle counts as a rectangle like any other.
  CircRectF United(const CircRectF& o) const;
};

/// Element types of the netlist.
namespace CircuitType {
inline constexpr std::int32_t kWire = 0, kResistor = 1, kInductor = 2, kCapacitor = 3, kVoltageSource = 4,
                              kCurrentSource = 5, kBlock = 6;
}

/// One element as the netlist sees it.
struct CircuitElementTexts {
  std::int32_t type = 0;
  std::string label;
  std::string value;
  std::string phase;
  std::int32_t node0 = 0;
  std::int32_t node1 = 0;
};

class CCircuitDoc;

class CCircElement {
public:
  virtual ~CCircElement() = default;
  virtual bool IsDevice() const = 0;
  virtual std::unique_ptr<CCircElement> Clone() const = 0;
  virtual CircRectF GetBounds() const = 0;
  virtual bool HitTest(CircPoint p) const = 0;
  virtual int HitTerminal(CircPoint p) const = 0;
  virtual void Offset(CircPoint delta) = 0;
  virtual CircPoint MoveTerminal(CircPoint delta, int terminal) = 0;
  virtual CircPoint GetTerminal(int terminal) const = 0;
  virtual void Serialize(kv::base::Archive& archive) = 0;
  virtual void GetDeviceData(CircuitElementTexts& record) const = 0;
  /// Lays out the label rectangles without a device context (8 units a character, 16 high).
  virtual void LayoutLabels() {}

  std::int32_t index = 0;
  std::int32_t node[2] = {0, 0};
  bool free[2] = {false, false};
};

class CCircWire final : public CCircElement {
public:
  CCircWire() = default;
  CCircWire(CircPoint a, CircPoint b);
  bool IsDevice() const override { return false; }
  std::unique_ptr<CCircElement> Clone() const override { return std::make_unique<CCircWire>(*this); }
  CircRectF GetBounds() const override;
  bool HitTest(CircPoint p) const override;
  int HitTerminal(CircPoint p) const override;
  void Offset(CircPoint delta) override;
  CircPoint MoveTerminal(CircPoint delta, int terminal) override;
  CircPoint GetTerminal(int terminal) const override { return terminal == 0 ? t0 : t1; }
  void Serialize(kv::base::Archive& archive) override;
  void GetDeviceData(CircuitElementTexts& record) const override;
  /// The point lies strictly inside the wire (not at a terminal).
  bool ContainsInnerPoint(CircPoint p) const;

  CircPoint t0, t1;
  CircPoint orientation{1, 0};  ///< (1, 0) horizontal, (0, 1) vertical
};

/// The static geometry of a device type.
struct DeviceShapeTable {
  std::vector<CircPoint> points;
  std::vector<CircRect> rectangles;
  int terminalRect[2] = {0, 1};
  int bodyRect = 2;
  int labelAnchor[2] = {0, 0};
  bool showValue = true;
};

/// The table of a type 1 to 6, or null.
const DeviceShapeTable* GetDeviceShapeTable(std::int32_t type);

class CCircDevice final : public CCircElement {
public:
  CCircDevice() = default;
  bool IsDevice() const override { return true; }
  std::unique_ptr<CCircElement> Clone() const override { return std::make_unique<CCircDevice>(*this); }
  CircRectF GetBounds() const override;
  bool HitTest(CircPoint p) const override;
  int HitTerminal(CircPoint p) const override;
  void Offset(CircPoint delta) override;
  CircPoint MoveTerminal(CircPoint delta, int) override {
    Offset(delta);
    return delta;
  }
  CircPoint GetTerminal(int terminal) const override;
  void Serialize(kv::base::Archive& archive) override;
  void GetDeviceData(CircuitElementTexts& record) const override;
  void LayoutLabels() override;
  /// Lays out the labels with the size (circuit units) that a text takes on a device.
  void LayoutLabels(const std::function<CircPoint(const std::string&)>& textSize);
  /// Turns the device a quarter turn (factor (0, 1), (-1, 0) or (0, -1)) about its centre.
  void Rotate(CircPoint factor);
  /// Midpoint of the two terminal centres (integer division).
  CircPoint Centre() const;
  /// Takes type, geometry and texts of the type's prototype.
  void TakePrototype(std::int32_t type);

  std::int32_t type = 0;
  std::string name;
  std::string value = "1";
  std::string phase = "0";
  const DeviceShapeTable* table = nullptr;
  std::vector<CircPoint> points;
  std::vector<CircRect> rectangles;
  CircPoint orientation{1, 0};
  CircRect nameRect, valueRect;
  bool showValue = true;
};

/// A copy of the prototype of a type 1 to 6 (terminal 0 at (0, 0)); null for other types.
std::unique_ptr<CCircDevice> CloneDevicePrototype(std::int32_t type);
/// The default device name of a type (the last line of its kind text).
std::string DefaultDeviceName(std::int32_t type);
/// Grid coordinates a file may hold; beyond them a circuit is refused (no overflow on moves).
inline constexpr std::int32_t kCircuitCoordinateLimit = 100000000;

/// Writes the kind byte and the body; reads them into a new element (null slot on failure is
/// never left: a bad record raises the archive exception).
void SerializeElement(kv::base::Archive& archive, std::unique_ptr<CCircElement>& slot);
