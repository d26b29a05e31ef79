/*
 * Keeps the tool bar, DXF and list-order data in constant arrays and answers lookups by linear
 * search. The pointers, spans and list orders it returns refer to static storage and stay valid
 * for the whole run, while the tool bar formats are built as a value the caller owns. To write a
 * DXF group, a caller finds its descriptor by kind and code and passes it to a WriteDxfGroup
 * overload, which appends a code line and a value line.
 */
#include "common/value_tables.h"

#include <algorithm>
#include <cstdio>

namespace kv::common {

ToolbarValueTables MakeToolbarValueTables() {
  // The format braces fill their struct by position: format, width, digits, minimum digits, number
  // formatter, automatic precision. Reordering the struct's integers or flags would swap values
  // here without a compile error.
  ToolbarValueTables t{
      {{{32822, 0.0f}, {32823, 90.0f}, {32824, 180.0f}, {32825, 270.0f}}},
      {"%g\xC2\xB0", 0, 0, 0, false, false},
      {"%f", 9, 5, 5, true, false},
      {"%f", 9, 3, 3, true, true},
      {0.0f},
  };
  return t;
}

namespace {

using F = ToolbarFrame;
using V = ToolbarValues;
using R = ToolbarFormat;

constexpr ToolbarComboUse kUses[] = {
    {F::Model2d, 32821, V::Rotation, R::Angle, 4, 150},
    {F::Field, 35499, V::Rotation, R::Angle, 4, 150},
    {F::Field, 35498, V::Zero, R::Automatic, 10, 100},
    {F::Field, 35519, V::Phases, R::Fixed, 10, 100},
    {F::Table, 35542, V::Zero, R::Automatic, 10, 100},
    {F::Table, 35545, V::FrameOwn, R::Fixed, 10, 100},
    {F::Circuit, 35515, V::Zero, R::Automatic, 10, 100},
    {F::Circuit, 35534, V::FrameOwn, R::Fixed, 10, 100},
    {F::XyPlot, 35538, V::Zero, R::Automatic, 10, 100},
    {F::XyPlot, 35539, V::FrameOwn, R::Fixed, 10, 100},
};

constexpr const char* kText = "%s\r\n";
constexpr const char* kReal = "%lf\r\n";
constexpr const char* kInteger = "%d\r\n";
using K = DxfGroupKind;

// The format must fit the kind, because the numeric writers pass it to snprintf as the format
// string.
constexpr DxfGroupDescriptor kGroups[] = {
    {K::String, 0, kText},   {K::String, 2, kText},   {K::String, 6, kText},   {K::String, 8, kText},
    {K::String, 9, kText},   {K::Floating, 10, kReal}, {K::Floating, 20, kReal}, {K::Floating, 30, kReal},
    {K::Floating, 11, kReal}, {K::Floating, 21, kReal}, {K::Floating, 31, kReal}, {K::Floating, 40, kReal},
    {K::Floating, 41, kReal}, {K::Floating, 42, kReal}, {K::Floating, 42, kReal}, {K::Floating, 50, kReal},
    {K::Floating, 50, kReal}, {K::Floating, 51, kReal}, {K::Integer, 70, kInteger},
};

void WriteCode(std::string& out, std::int32_t code) {
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "%5d\r\n", code);
  out += buffer;
}

constexpr int kKind6Quantities[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21};
constexpr int kKind6Second[] = {0, 1, 2, 3};
// Position and number differ here: positions 1 to 17 hold 2 to 18 and position 18 holds 1.
constexpr int kKind8Quantities[] = {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 1, 19, 20};
constexpr int kKind8Second[] = {0, 1, 2, 3, 4};

}  // namespace

std::span<const ToolbarComboUse> ToolbarComboUses() { return kUses; }

const ToolbarComboUse* FindToolbarCombo(ToolbarFrame frame, unsigned controlId) {
  for (const ToolbarComboUse& u : kUses)
    if (u.frame == frame && u.controlId == controlId) return &u;
  return nullptr;
}

// The result refers into tables and must not outlive them.
const FloatValueFormat& FormatOf(const ToolbarValueTables& tables, ToolbarFormat format) {
  switch (format) {
    case ToolbarFormat::Angle: return tables.angleFormat;
    case ToolbarFormat::Fixed: return tables.fixedFormat;
    case ToolbarFormat::Automatic: break;
  }
  return tables.automaticFormat;
}

std::span<const DxfGroupDescriptor> DxfGroupDescriptors() { return kGroups; }

const DxfGroupDescriptor* FindDxfGroup(DxfGroupKind kind, std::int32_t code) {
  for (const DxfGroupDescriptor& g : kGroups)
    if (g.kind == kind && g.code == code) return &g;
  return nullptr;
}

void WriteDxfGroup(std::string& out, const DxfGroupDescriptor& group, std::string_view text) {
  WriteCode(out, group.code);
  // The value format of a text group is "%s" and its line end; the text goes in as it is.
  out += text;
  out += "\r\n";
}

void WriteDxfGroup(std::string& out, const DxfGroupDescriptor& group, double value) {
  WriteCode(out, group.code);
  // The longest double needs 320 bytes: a sign, 309 digits, the point, six decimals, CR LF and the
  // terminator.
  char buffer[352];
  // A descriptor of another kind is written as a real, since its own format would not match a
  // double argument.
  std::snprintf(buffer, sizeof buffer, group.kind == DxfGroupKind::Floating ? group.valueFormat : kReal, value);
  out += buffer;
}

void WriteDxfGroup(std::string& out, const DxfGroupDescriptor& group, std::int32_t value) {
  WriteCode(out, group.code);
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, group.kind == DxfGroupKind::Integer ? group.valueFormat : kInteger, value);
  out += buffer;
}

int ListOrder::ValueAt(int position) const {
  if (position < 0 || position >= Count()) return fallback_;
  return values_[static_cast<std::size_t>(position)];
}

// The fallback is a position here but a number in ValueAt. With fallback 0, looking up 21 in the
// kind 8 quantities gives position 0, just as looking up 0 does.
int ListOrder::PositionOf(int value) const {
  const auto it = std::find(values_.begin(), values_.end(), value);
  return it == values_.end() ? fallback_ : static_cast<int>(it - values_.begin());
}

const ListOrder& HarmonicQuantityOrder(int kind) {
  static const ListOrder kind6(kKind6Quantities), kind8(kKind8Quantities), none({});
  return kind == 6 ? kind6 : kind == 8 ? kind8 : none;
}

const ListOrder& HarmonicSecondListOrder(int kind) {
  static const ListOrder kind6(kKind6Second), kind8(kKind8Second), none({});
  return kind == 6 ? kind6 : kind == 8 ? kind8 : none;
}

}  // namespace kv::common
