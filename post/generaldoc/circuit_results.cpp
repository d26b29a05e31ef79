/*
 * Keeps one layer's voltages and currents for the elements of a circuit and derives tree texts, a
 * table over time and curves from them. ReadLayerPart overwrites the shared result records, so
 * Snapshot and StringSet show whichever layer was read last. GetTimeTable passes every layer
 * through those same records and keeps the snapshots; RebuildTimeCurves draws on that table and
 * yields no curves until it exists.
 */
#include "post/generaldoc/circuit_results.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "circuit/netlist/circuit_netlist.h"
#include "platform/base/io/file_exception.h"
#include "platform/base/res/resource_module.h"

namespace kv::post {

namespace {

unsigned OwnValueText(int type) {
  switch (type) {
    case 2: return 35801;
    case 3: return 35802;
    case 4: return 35804;
    case 5: return 35803;
    default: return 35800;
  }
}

std::string Caption(unsigned id) {
  const std::string text = kv::base::LoadResString(id);
  std::string a = kv::base::GetLine(text, 0), b = kv::base::GetLine(text, 1);
  return b.empty() ? a : a + " " + b;
}

std::string UnitOf(unsigned id) { return kv::base::GetLine(kv::base::LoadResString(id), 2); }

std::string Line(const std::string& name, double value, const std::string& unit) {
  char number[64];
  std::snprintf(number, sizeof number, "%g", value);
  std::string text = name + " = " + number;
  if (!unit.empty()) text += " " + unit;
  return text;
}

// strtod reads the leading number and ignores the rest, so "4.7 k" gives 4.7; text without a
// number, inf and nan give 0.
float ParseValue(const std::string& text) {
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  return end && end != text.c_str() && std::isfinite(v) ? static_cast<float>(v) : 0.0f;
}

}  // namespace

float CircuitElementRef::ValueOfKind(int kind) const {
  switch (kind) {
    case 0: return value;
    case 1: return i;
    case 2: return u1 - u0;
    case 3: return u0;
    case 4: return u1;
    default: return 0;
  }
}

// The other two vectors take their size from elements_ after the move, which relies on elements_
// being declared first in the class.
CircuitResults::CircuitResults(std::vector<CircuitElement> elements)
    : elements_(std::move(elements)), results_(elements_.size()), values_(elements_.size(), 0.0f) {
  for (std::size_t i = 0; i < elements_.size(); ++i)
    if (elements_[i].type != 0 && elements_[i].type != 6) values_[i] = ParseValue(elements_[i].valueText);
}

std::unique_ptr<CircuitResults> CircuitResults::FromNetlist(const CircuitNetlist& netlist) {
  std::vector<CircuitElement> elements;
  for (const CircuitElementTexts& r : netlist.records) elements.push_back({r.type, r.label, r.value, r.node0, r.node1});
  auto out = std::make_unique<CircuitResults>(std::move(elements));
  // Value items replace what the constructor parsed from the text; elements beyond the end of
  // netlist.values keep the parsed number.
  for (std::size_t i = 0; i < out->elements_.size() && i < netlist.values.size(); ++i) {
    const int type = out->elements_[i].type;
    out->values_[i] = type == 0 || type == 6 ? 0.0f : netlist.values[i].ContextValue();
  }
  return out;
}

void CircuitResults::ReadLayerPart(const CircuitSection& section, const std::string& path) {
  // Each element takes 8 bytes, two floats: 3 elements need 24, the third pair starting at offset
  // 16. Checking before the loop leaves the records untouched when the section is too short.
  const std::size_t need = 8 * elements_.size();
  if (section.values.size() < need)
    throw kv::base::ArchiveException(kv::base::ArchiveException::badIndex, path);
  for (std::size_t k = 0; k < elements_.size(); ++k) {
    float pair[2];
    std::memcpy(pair, section.values.data() + 8 * k, 8);
    results_[k].u0 = 0;
    results_[k].u1 = std::isfinite(pair[0]) ? pair[0] : 0.0f;
    results_[k].i = std::isfinite(pair[1]) ? pair[1] : 0.0f;
  }
}

CircuitElementRef CircuitResults::Snapshot(std::size_t i) const {
  CircuitElementRef r;
  r.index = static_cast<int>(i);
  r.type = elements_[i].type;
  // The value column comes from the element's value item, so the table and the curves of
  // quantities 3-5 show the element's own value.
  r.value = values_[i];
  r.u0 = results_[i].u0;
  r.u1 = results_[i].u1;
  r.i = results_[i].i;
  return r;
}

std::vector<TreeString> CircuitResults::StringSet(std::size_t k, int valueKind) const {
  std::vector<TreeString> out;
  const CircuitElementResult& r = results_[k];
  const int type = elements_[k].type;
  auto head = [&](int icon, unsigned text, double value, int id) {
    out.push_back({0, icon, Line(Caption(text), value, UnitOf(text)), id});
  };
  switch (valueKind) {
    case 0:
      if (type <= 3) head(0, OwnValueText(type), type == 0 ? 0.0 : values_[k], -1);
      break;
    case 1: head(12, 35803, r.i, -2); break;
    case 2: head(13, 35804, r.u1 - r.u0, -3); break;
    case 3: head(13, 35804, r.u0, -3); break;
    case 4: head(13, 35804, r.u1, -3); break;
    // Voltage over current, or 0 when the current is 0, which avoids the division: u1 = 12 and i =
    // 3 give 4.
    case 5: head(21, 35805, r.i == 0 ? 0.0 : (r.u1 - r.u0) / r.i, -4); break;
    default: break;
  }
  return out;
}

const std::vector<CircuitResults::TableEntry>& CircuitResults::GetTimeTable(
    const std::function<std::pair<double, CircuitSection>(int)>& readLayer, int layers, int current,
    const std::string& path) {
  if (table_) return *table_;
  auto table = std::make_unique<std::vector<TableEntry>>();
  for (int l = 0; l < layers; ++l) {
    auto [time, section] = readLayer(l);
    ReadLayerPart(section, path);
    TableEntry entry;
    entry.time = time;
    for (std::size_t k = 0; k < elements_.size(); ++k)
      if (elements_[k].type != 0) entry.elements[static_cast<int>(k)] = Snapshot(k);
    table->push_back(std::move(entry));
  }
  // The loop has left the last layer in results_, so the current one is read again; if current is
  // out of range, the last layer stays.
  if (current >= 0 && current < layers) ReadLayerPart(readLayer(current).second, path);
  // Stored only after all reads have succeeded: if one throws, the next call builds the table
  // afresh.
  table_ = std::move(table);
  return *table_;
}

const std::map<std::pair<int, int>, CircuitResults::Curve>& CircuitResults::RebuildTimeCurves() {
  curves_.clear();
  if (!table_) return curves_;
  int colour = 0;
  for (std::size_t k = 0; k < elements_.size(); ++k) {
    const int type = elements_[k].type;
    if (type == 0 || !results_[k].selected) continue;
    for (int q = 1; q <= 5; ++q) {
      // Quantities 3, 4 and 5 are the own value of types 1, 2 and 3, so a selected type 2 element
      // gets curves 1, 2 and 4.
      const bool offered = (q <= 2 && type >= 1 && type <= 6) || (q == 3 && type == 1) || (q == 4 && type == 2) ||
                           (q == 5 && type == 3);
      if (!offered) continue;
      Curve c;
      c.colour = colour;
      for (const TableEntry& e : *table_) {
        const CircuitElementRef& ref = e.elements.at(static_cast<int>(k));
        const float v = q == 1 ? ref.i : q == 2 ? ref.u1 - ref.u0 : ref.value;
        c.points.emplace_back(static_cast<float>(e.time), v);
      }
      curves_[{static_cast<int>(k), q}] = std::move(c);
    }
    // The colour advances per selected element, so the curves of one element share it; the
    // fifteenth element gets colour 0 again.
    colour = (colour + 1) % 14;
  }
  return curves_;
}

}  // namespace kv::post
