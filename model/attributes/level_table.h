#pragma once
// Height levels of model objects: the ordered table of levels an object carries for the
// extension into 3D, and its text form, which is stored in the object's attribute "Heights".

#include <cfloat>
#include <cstdint>
#include <set>
#include <string>

namespace ModelSpace {

/// One height level. Only `height` is the key; the other fields may change inside a table.
struct LevelEntry {
  double height = 0;                 ///< along the direction of extension, metres
  mutable double spacing = 0;        ///< mesh spacing wanted at the level; 0 = none
  mutable std::string levelText;     ///< text at the level's height (UTF-8)
  mutable std::string layerText;     ///< text of the layer up to the next level (UTF-8)
  mutable std::int32_t significant = 0;  ///< 1 when the level carries something of its own
};

/// x comes before y unless the two lie within a relative 100·FLT_EPSILON of each other.
inline bool HeightLess(double x, double y) {
  constexpr double k = 1.0 + 100.0 * FLT_EPSILON;
  return x >= 0 ? x * k < y : x < y * k;
}

struct LevelEntryLess {
  bool operator()(const LevelEntry& a, const LevelEntry& b) const { return HeightLess(a.height, b.height); }
};

/// Levels in height order; heights that HeightLess does not tell apart are one level, and
/// inserting a present level keeps the present entry.
using LevelTable = std::set<LevelEntry, LevelEntryLess>;

/// A level an operation creates: spacing 0, empty texts, significant.
LevelEntry NewLevelEntry(double height);
/// A search key or a merged-in height: as NewLevelEntry but not significant.
LevelEntry LevelKey(double height);

/// The text form: count, then per level its height and its two texts (each as its UTF-16
/// length and that many units), then the spacings, each item followed by a line feed, and a
/// closing NUL.
std::u16string FormatLevelTable(const LevelTable& table);
/// Reads the text form as far as it goes (defaults for what cannot be read). Stops at the end
/// of the text; a count larger than the text could hold gives an empty table.
LevelTable ParseLevelTable(std::u16string_view text);

/// The table as it is written: levels that carry nothing and continue the layer below are
/// left out.
LevelTable NormalisedLevelTable(const LevelTable& table);
/// Adds the heights of `collected` missing from `table` as keys continuing the layer below,
/// then recomputes every level's significance.
void MergeLevelKeys(LevelTable& table, const LevelTable& collected);
/// The levels at a and b (one level when they are the same).
LevelTable MakeTwoLevelTable(double a, double b);
/// The name of the attribute holding an object's levels: "Heights".
std::u16string HeightsAttributeName();
/// The attribute that older models used for spacings (only ever read): "HeightSpacings".
std::u16string HeightSpacingsAttributeName();

}  // namespace ModelSpace
