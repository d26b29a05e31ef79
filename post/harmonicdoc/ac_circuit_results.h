#pragma once
// Circuit results of the harmonic postprocessor: one record per circuit element with the
// complex values the current layer's circuit section carries (voltage and current), the
// element values asked by automation, and the text lines of an element's results (effective
// value, amplitude, phase in degrees, real and imaginary parts, the value at the document's
// phase).

#include <complex>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "results/results_records.h"

namespace DavuZaduzEddy {

using Complex = std::complex<float>;

/// One element of the problem's circuit as the circuit results need it.
struct CircuitDevice {
  std::int32_t type = 0;  ///< 1 resistor, 2 inductor, 3 capacitor, 4 voltage source, 5 current source, 6 field element
  std::string label, value, phase;
  float valueAt = 0;  ///< the value item evaluated
};

struct CircuitElementRecord {
  CircuitDevice device;
  Complex A{0, 0};  ///< cleared whenever results are read
  Complex B{0, 0};  ///< the element's voltage as the file stores it
  Complex C{0, 0};  ///< the element's current
  std::int32_t state = 0;

  Complex Voltage() const { return B - A; }
  /// (B - A) / C; 0 when both parts of C are exactly 0.
  Complex Impedance() const;
};

class CShowCircuitDoc {
public:
  explicit CShowCircuitDoc(std::vector<CircuitDevice> devices);

  /// Reads a layer's circuit section: one element pair (voltage, current) per device in device
  /// order; a pair with a number that is not finite reads (0, 0). A section whose size does
  /// not fit the devices is refused (std::runtime_error naming the path) and nothing changes.
  void ReadResults(const kv::post::CircuitSection& section, const std::string& path);

  std::size_t Count() const { return elements_.size(); }
  CircuitElementRecord GetElementRecord(std::size_t index) const;
  bool IsLumpedElement(std::size_t index) const;
  /// The element's value by type (1 C, 2 A - B, 3 A, 4 B, else 0); (0, 0) outside the list.
  std::pair<double, double> GetCircuitValue(int index, int valueType) const;
  /// The colour of the display style (index, 1), or the window-text colour given.
  std::uint32_t GetElementColor(std::size_t index, std::uint32_t windowText) const;
  void SetDisplayColor(std::size_t index, std::uint32_t colour) { styles_[{index, 1}] = colour; }
  /// For every device the provider gives a state for, the element takes it.
  template <class Provider>
  void SetElementStates(Provider&& provider) {
    for (std::size_t i = 0; i < elements_.size(); ++i)
      if (auto s = provider(i)) elements_[i].state = *s;
  }

private:
  std::vector<CircuitElementRecord> elements_;
  std::map<std::pair<std::size_t, int>, std::uint32_t> styles_;
};

struct CircuitElementRef {
  CircuitElementRef(const CShowCircuitDoc* doc, std::size_t index);
  bool IsLumpedElement() const { return type < 4; }
  bool HasNoResults() const { return type == 0; }
  std::size_t index = 0;
  std::int32_t type = 0;
  float value = 0;
  Complex A{0, 0}, B{0, 0}, C{0, 0};
  const CShowCircuitDoc* doc = nullptr;
};

/// The text lines of one result of an element.
class CCircuitStringSet {
public:
  struct Line {
    std::int32_t group = 0, code = 0;
    std::string text;
    std::int32_t kind = 0;
  };
  /// textKind 0 the element's own value (types 0-3 only), 1 current, 2 voltage B - A, 3 A,
  /// 4 B, 5 impedance; the phase (degrees) gives the value at the document's phase.
  CCircuitStringSet(const CircuitElementRef& element, int textKind, double phaseDegrees);
  void AddLine(std::int32_t group, std::int32_t code, const std::string& name, double value, const std::string& unit,
               std::int32_t kind);
  void AddComplexLines(double phaseDegrees, std::int32_t code, const std::string& name, Complex value,
                       const std::string& unit, std::int32_t kind);
  std::vector<Line> lines;
};

}  // namespace DavuZaduzEddy
