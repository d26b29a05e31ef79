#include "plot3d/context/field_info.h"

#include <array>
#include <map>
#include <stdexcept>

#include "common/resource_texts.h"

namespace kv::plot3d {

namespace {

struct Row {
  int group;
  int component;
  const char* array;
};
// The position in the table is the component index, so rows must not be reordered. The group is
// the index of the quantity's first component: 5 for all of 5 to 8.
constexpr std::array<Row, 15> kRows = {{{0, 0, "U"},
                                        {1, 1, "GradU"},
                                        {1, 2, "GradU"},
                                        {1, 3, "GradU"},
                                        {1, 4, "GradU"},
                                        {5, 1, "KGradU"},
                                        {5, 2, "KGradU"},
                                        {5, 3, "KGradU"},
                                        {5, 4, "KGradU"},
                                        {9, 0, "K"},
                                        {10, 1, "Coord"},
                                        {10, 2, "Geom"},
                                        {10, 3, "Geom"},
                                        {10, 4, "Geom"},
                                        {14, 1, "Length"}}};

// Kind of analysis, then group, to resource number. Groups 10 and 14 have no entry because
// caption() answers them before it looks here.
const std::map<int, std::map<int, unsigned>>& quantityTexts() {
  static const std::map<int, std::map<int, unsigned>> table = {
      {0, {{0, 36050}, {1, 36051}, {5, 36052}, {9, 870}}},
      {2, {{0, 824}, {1, 36081}, {5, 36082}, {9, 36083}}},
      {5, {{0, 36050}, {1, 36051}, {5, 36064}, {9, 36066}}}};
  return table;
}

// A negative index becomes a huge unsigned one, so at() throws std::out_of_range for it as it does
// for 15 and above.
const Row& row(int index) { return kRows.at(static_cast<std::size_t>(index)); }

std::string strip(std::string s, bool plain) {
  if (plain) common::StripLabelMarkup(s);
  return s;
}

}  // namespace

double lengthUnitFactor(int unitCode) {
  static constexpr double factors[] = {1.0, 0.001, 0.01, 1000.0, 0.0254, 0.3048, 1609.0, 1e-6};
  return unitCode >= 0 && unitCode < 8 ? factors[unitCode] : 1.0;
}

FieldInfo::FieldInfo(int kind, int lengthUnit) : kind_(kind), lengthUnit_(lengthUnit) {
  // Checked here so that the lookup by kind_ in caption() cannot fail later.
  if (!quantityTexts().count(kind)) throw std::out_of_range("no field texts for this kind of analysis");
}

std::string FieldInfo::caption(int index) const {
  const int g = row(index).group;
  // The added line breaks leave the symbol and unit lines empty; unit() supplies the length unit
  // instead.
  if (g == 10) return common::GetLine(common::LoadResString(35058), 0) + "\n\n";
  if (g == 14) return common::LoadResString(33985) + "\nL\n";
  return common::ExpandCoordinateMarkers(common::LoadResString(quantityTexts().at(kind_).at(g)),
                                         common::CoordinateNaming{0, 0, false});
}

std::string FieldInfo::name(int index, bool plain) const { return strip(common::GetLine(caption(index), 0), plain); }

std::string FieldInfo::symbol(int index, bool plain) const {
  static const char* subscripts[] = {"", "", "{-x}", "{-y}", "{-z}"};
  std::string s = common::GetLine(caption(index), 1) + subscripts[row(index).component];
  return strip(s, plain);
}

std::string FieldInfo::unit(int index, bool plain) const {
  if (index >= 10) return strip(common::GetLengthUnitName(lengthUnit_), plain);
  return strip(common::GetLine(caption(index), 2), plain);
}

double FieldInfo::unitFactor(int index) const { return index >= 10 && index <= 14 ? lengthUnitFactor(lengthUnit_) : 1.0; }

std::string FieldInfo::describe(int index) const { return name(index, true) + " " + symbol(index, true); }

std::string FieldInfo::describeList(int n) const {
  std::string list;
  for (int i = 0; i < n; ++i) list += (i ? ";" : "") + describe(i);
  return list;
}

// Field units (0 to 9) are stripped of markup, while length unit names keep theirs.
std::string FieldInfo::legendCaption(int index) const { return describe(index) + ", " + unit(index, index <= 9); }

int FieldInfo::component(int index) { return row(index).component; }
std::string FieldInfo::arrayName(int index) { return row(index).array; }
int FieldInfo::group(int index) { return row(index).group; }

}  // namespace kv::plot3d
