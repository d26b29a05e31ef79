/*
 * Keeps one record per circuit element and turns its complex results into numbers and text.
 * ReadResults fills the records by position, so the devices given to the constructor must stand in
 * the order of the file's section. GetCircuitValue answers automation directly, while a
 * CircuitElementRef copies one record for CCircuitStringSet to format. The text code treats the
 * stored complex values as amplitudes and derives the effective value, the phase and the value at
 * a given phase from them.
 */
#include "post/harmonicdoc/ac_circuit_results.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "common/resource_texts.h"
#include "platform/base/res/resource_module.h"

namespace DavuZaduzEddy {

namespace {

// 180 / pi, from radians to degrees.
constexpr double kDegrees = 57.29577951308232;
// 1 / sqrt(2), from the amplitude of a sine to its effective value: 10 becomes 7.07.
constexpr double kEffective = 0.7071067811865475;

// One bad part drops the pair, so (NaN, 5) reads (0, 0) and cannot spread into magnitudes, phases
// or impedances.
Complex Finite(float re, float im) {
  if (!std::isfinite(re) || !std::isfinite(im)) return {0, 0};
  return {re, im};
}

std::string TextLine(unsigned id, int n) { return kv::base::GetLine(kv::base::LoadResString(id), n); }

/// Lines 0 and 1 of a quantity text form its name, line 2 its unit.
std::pair<std::string, std::string> NameAndUnit(unsigned id) {
  const std::string a = TextLine(id, 0), b = TextLine(id, 1);
  return {a + " " + b, TextLine(id, 2)};
}

std::string DegreeUnit() {
  const std::string d = kv::base::LoadResString(810);
  return d.empty() ? "Deg" : d;
}

}  // namespace

// Guards the division for an element without current. The test is exact, so a tiny current still
// divides.
Complex CircuitElementRecord::Impedance() const {
  if (C.real() == 0 && C.imag() == 0) return {0, 0};
  return Voltage() / C;
}

CShowCircuitDoc::CShowCircuitDoc(std::vector<CircuitDevice> devices) {
  elements_.resize(devices.size());
  for (std::size_t i = 0; i < devices.size(); ++i) elements_[i].device = std::move(devices[i]);
}

// Both sizes are checked before the first write, which is what leaves the old results intact on a
// refusal. An element takes four floats, 16 bytes, so three elements need a section of exactly 48
// bytes.
void CShowCircuitDoc::ReadResults(const kv::post::CircuitSection& section, const std::string& path) {
  constexpr std::size_t kPair = 4 * sizeof(float);
  if (section.count < 0 || static_cast<std::size_t>(section.count) != elements_.size() ||
      section.values.size() != elements_.size() * kPair)
    throw std::runtime_error(path + ": the circuit section does not fit the problem's circuit.");
  for (std::size_t i = 0; i < elements_.size(); ++i) {
    float v[4];
    // The section is a byte buffer; copying avoids reading floats through a pointer that may not
    // be aligned for them.
    std::memcpy(v, section.values.data() + i * kPair, kPair);
    // With A at zero, B - A is the voltage as the file stores it.
    elements_[i].A = {0, 0};
    elements_[i].B = Finite(v[0], v[1]);
    elements_[i].C = Finite(v[2], v[3]);
  }
}

// An index past the end gives a default record, whose type is 0 and whose results are zero.
CircuitElementRecord CShowCircuitDoc::GetElementRecord(std::size_t index) const {
  return index < elements_.size() ? elements_[index] : CircuitElementRecord{};
}

bool CShowCircuitDoc::IsLumpedElement(std::size_t index) const {
  return index < elements_.size() && elements_[index].device.type < 4;
}

std::pair<double, double> CShowCircuitDoc::GetCircuitValue(int index, int valueType) const {
  // The sign is tested before the cast, which would turn -1 into a huge index.
  if (index < 0 || static_cast<std::size_t>(index) >= elements_.size()) return {0.0, 0.0};
  const CircuitElementRecord& r = elements_[static_cast<std::size_t>(index)];
  Complex v{0, 0};
  switch (valueType) {
    case 1: v = r.C; break;
    case 2: v = r.A - r.B; break;
    case 3: v = r.A; break;
    case 4: v = r.B; break;
    default: break;
  }
  return {v.real(), v.imag()};
}

std::uint32_t CShowCircuitDoc::GetElementColor(std::size_t index, std::uint32_t windowText) const {
  const auto it = styles_.find({index, 1});
  return it == styles_.end() ? windowText : it->second;
}

// Copies the values, so results read later do not change an existing reference. A null document
// leaves type 0, which HasNoResults reports.
CircuitElementRef::CircuitElementRef(const CShowCircuitDoc* d, std::size_t i) : doc(d) {
  if (!d) return;
  const CircuitElementRecord r = d->GetElementRecord(i);
  index = i, type = r.device.type, value = r.device.valueAt;
  A = r.A, B = r.B, C = r.C;
}

void CCircuitStringSet::AddLine(std::int32_t group, std::int32_t code, const std::string& name, double value,
                                const std::string& unit, std::int32_t kind) {
  const std::string number = kv::common::FormatNumberOfKind(value, 0, true, false);
  const std::string text = name + " = " + number + " " + unit;
  if (!text.empty()) lines.push_back({group, code, text, kind});
}

// Replaces the lines held so far. Group 0 gets the headline value and group 1 the details below
// it.
void CCircuitStringSet::AddComplexLines(double phaseDegrees, std::int32_t code, const std::string& name, Complex value,
                                        const std::string& unit, std::int32_t kind) {
  lines.clear();
  const double x = value.real(), y = value.imag();
  const bool zero = x == 0 && y == 0;
  const double m = zero ? 0 : std::sqrt(x * x + y * y);
  // atan2 keeps the quadrant: x = -1, y = 1 gives 135 degrees. A zero value has no direction and
  // reports 0.
  const double phi = zero ? 0 : std::atan2(y, x) * kDegrees;
  const std::string deg = DegreeUnit();
  // The constructor passes this kind for an impedance, which does not oscillate: its headline is
  // the modulus, and it has neither an effective value nor a value at the phase.
  if (kind == -4) {
    AddLine(0, code, name, m, unit, kind);
    AddLine(1, 18, "Phi", phi, deg, kind);
    AddLine(1, 16, "Re", x, unit, kind);
    AddLine(1, 17, "Im", y, unit, kind);
    return;
  }
  AddLine(0, code, name, m * kEffective, unit, kind);
  if (code != 21) {
    std::string format = TextLine(35090, 0);
    if (format.empty()) format = "%s";
    std::string phase = kv::common::FormatNumberOfKind(phaseDegrees, 0, true, false);
    // The label's one placeholder takes the phase (no other conversion is interpreted).
    std::string label = format;
    const std::size_t at = label.find("%s");
    if (at != std::string::npos) label.replace(at, 2, phase);
    // x cos + y sin equals m cos(phi - phase). For 3 + 4i a phase of 0 gives 3 and a phase of 90
    // degrees gives 4.
    const double rad = phaseDegrees / kDegrees;
    AddLine(1, 20, label, x * std::cos(rad) + y * std::sin(rad), unit, kind);
  }
  AddLine(1, 16, "Re", x, unit, kind);
  AddLine(1, 17, "Im", y, unit, kind);
  AddLine(1, 15, "Abs", m, unit, kind);
  AddLine(1, 18, "Phi", phi, deg, kind);
}

// An unknown textKind, or an own-value request for a type outside 0 to 3, leaves the set without
// lines.
CCircuitStringSet::CCircuitStringSet(const CircuitElementRef& e, int textKind, double phaseDegrees) {
  switch (textKind) {
    case 0: {
      if (e.type < 0 || e.type > 3) return;
      const unsigned id = e.type <= 1 ? 35800u : e.type == 2 ? 35801u : 35802u;
      const auto [name, unit] = NameAndUnit(id);
      AddLine(0, 0, name, e.value, unit, -1);
      return;
    }
    case 1: {
      const auto [name, unit] = NameAndUnit(35803);
      AddComplexLines(phaseDegrees, 12, name, e.C, unit, -2);
      return;
    }
    case 2:
    case 3:
    case 4: {
      const auto [name, unit] = NameAndUnit(35804);
      const Complex v = textKind == 2 ? e.B - e.A : textKind == 3 ? e.A : e.B;
      AddComplexLines(phaseDegrees, 13, name, v, unit, -3);
      return;
    }
    case 5: {
      const auto [name, unit] = NameAndUnit(35805);
      // Goes through a temporary record so that the zero-current rule of Impedance() holds here
      // too.
      CircuitElementRecord r;
      r.A = e.A, r.B = e.B, r.C = e.C;
      AddComplexLines(phaseDegrees, 21, name, r.Impedance(), unit, -4);
      return;
    }
    default: return;
  }
}

}  // namespace DavuZaduzEddy
