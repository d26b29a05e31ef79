/*
 * Shows the field values at one point. An edited label goes through ParsePointLabel and
 * PointOfLabel to EvaluatePoint, which gets a vector of values from the source and writes each
 * into the row whose id is its index there. Fill makes only the rows, chosen by the type of
 * results, and EvaluatePoint calls it when no values are showing. The last point that had values
 * is kept in metres in x_ and y_, from which ReevaluatePoint and BeginLabelEdit work back to the
 * current length unit.
 */
#include "post/valuesview/local_chapter.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>

#include "common/geometry_helpers.h"
#include "common/resource_texts.h"

namespace kv::post::valuesview {

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr int kFirstCoordinateText = 35038, kSecondCoordinateText = 35039, kLengthUnitText = 35057,
              kDegreeUnitText = 810;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

const char* SkipBlanks(const char* p) {
  while (*p && IsBlank(*p)) ++p;
  return p;
}

/// A finite number at p; p moves past it.
bool ReadNumber(const char*& p, double& value) {
  char* end = nullptr;
  value = std::strtod(p, &end);
  // Refuses text that is no number, but also "inf", "nan" and an overflow such as 1e999. On
  // failure p stays where it was, though value has been overwritten.
  if (end == p || !std::isfinite(value)) return false;
  p = end;
  return true;
}

}  // namespace

// Reads two numbers parted by blanks or by one other character: "3 4", "3;4" and "3 : 4" all give
// 3 and 4, while "3 -4" gives 3 and -4. Anything after the second number except blanks makes the
// whole text invalid.
std::optional<std::pair<double, double>> ParsePointLabel(std::string_view text) {
  // The copy supplies the terminating zero that strtod and SkipBlanks need and a string_view need
  // not have.
  const std::string s(text);
  const char* p = SkipBlanks(s.c_str());
  double a = 0, b = 0;
  if (!ReadNumber(p, a)) return std::nullopt;
  p = SkipBlanks(p);
  const char* second = p;
  if (ReadNumber(second, b)) {  // two numbers apart by blanks
    if (*SkipBlanks(second)) return std::nullopt;
    return std::pair{a, b};
  }
  // One separating character; a digit or point there would be a third number's start.
  if (!*p || std::isdigit(static_cast<unsigned char>(*p)) || *p == '.') return std::nullopt;
  // Skips exactly one separator, so "3 :: 4" fails at the second colon.
  p = SkipBlanks(p + 1);
  if (!ReadNumber(p, b) || *SkipBlanks(p)) return std::nullopt;
  return std::pair{a, b};
}

// The row that was edited decides how the numbers are read: 2 and 90 are the point (0, 2) from the
// radius or angle row, but (2, 90) from the others.
std::pair<double, double> PointOfLabel(int itemId, double first, double second) {
  if (itemId == ItemIds::kRadius || itemId == ItemIds::kAngle)
    return {first * kv::common::CosDeg(second), first * kv::common::SinDeg(second)};
  return {first, second};
}

// The angle is in degrees from -180 to 180; (0, 2) gives 2 and 90. The origin has no direction and
// gets angle 0.
std::pair<float, float> PolarOf(float x, float y) {
  if (x == 0 && y == 0) return {0.0f, 0.0f};
  return {std::sqrt(x * x + y * y), static_cast<float>(std::atan2(y, x) * kDegreesPerRadian)};
}

void LocalValuesChapter::CreateRoot() { AddItem(0, LocalTexts::kRoot, 1); }

void LocalValuesChapter::SetItemTexts(ValuesItem& item) {
  using namespace ItemIds;
  if (item.id >= kFirstString) return ValuesChapter::SetItemTexts(item);
  if (IsLocalQuantity(item.id, source_.IsStress())) {
    item.name = source_.QuantityName(item.id);
    item.symbol = source_.QuantitySymbol(item.id);
    item.unit = source_.QuantityUnit(item.id);
    return;
  }
  // The range tests here and below need the four coordinate ids to be consecutive, from
  // kCartesianX to kAngle.
  if (item.id < kCartesianX || item.id > kAngle) return;
  const LocalSettings s = source_.Settings();
  const bool first = item.id == kCartesianX || item.id == kRadius;
  const bool polar = item.id == kRadius || item.id == kAngle;
  item.symbol = kv::common::ExpandCoordinateMarkersFor(StringOfId(first ? kFirstCoordinateText : kSecondCoordinateText),
                                                       source_.GeometryClass(), polar, s.lengthUnit);
  item.unit = item.id == kAngle ? StringOfId(kDegreeUnitText)
                                : kv::common::ExpandCoordinateMarkersFor(
                                      kv::common::GetLine(StringOfId(kLengthUnitText), 0), 0, false, s.lengthUnit);
}

void LocalValuesChapter::Fill() {
  using namespace ItemIds;
  ClearItems();
  // Keeps the settings these rows were made with.
  filled_ = source_.Settings();
  ValuesItem& coordinates = Add(1, LocalTexts::kCoordinates, 2, 3);
  Add(2, kCartesianX, 8);
  Add(2, kCartesianY, 9);
  Add(2, kRadius, 6);
  Add(2, kAngle, 19);
  coordinates.expanded = true;
  if (source_.IsStress())
    FillStress();
  else
    FillGeneral();
  Tree().Changed();
}

// Each number is both the row's id and its index in the evaluated values, so a row added here is
// filled without further code. Rows 23 and 24 occur in two branches, but a kind takes at most one
// of them.
void LocalValuesChapter::FillGeneral() {
  const int kind = source_.Kind();
  // Adds a quantity with its two components one level below it.
  const auto vector = [&](int level, int id, int first, int second) {
    ValuesItem& v = Add(level, id, 6, 7);
    Add(level + 1, first, 8);
    Add(level + 1, second, 9);
    v.expanded = true;
  };
  Add(1, 0, 4);
  vector(1, 1, 2, 3);
  if (source_.QuantityFamily() == 0) {
    Add(1, LocalTexts::kGradientHeading, 21);
    for (int q : {9, 10, 11, 12, 13}) Add(2, q, 4);
  }
  vector(1, 4, 5, 6);
  if (kind == 7) {
    Add(1, 25, 4);
    ValuesItem& group = Add(1, 14, 2, 3);
    Add(2, 16, 4);
    Add(2, 15, 4);
    group.expanded = true;
    Add(1, 23, 4);
    Add(1, 24, 4);
  }
  if (kind == 9) {
    ValuesItem& heading = Add(1, LocalTexts::kCurrentHeading, 31);
    vector(2, 17, 18, 19);
    vector(2, 20, 21, 22);
    heading.expanded = true;
    Add(1, 23, 4);
    Add(1, 24, 4);
  }
  Add(1, 7, 4);
  if (source_.HasQuantity26()) Add(1, 26, 4);
  if (source_.Quantity8Defined()) Add(1, 8, 4);
}

// The numbers mean other quantities than in FillGeneral, which is why IsLocalQuantity is told
// about stress. Their order here is only that of display, as values are matched by id.
void LocalValuesChapter::FillStress() {
  Add(1, LocalTexts::kStresses, 15);
  for (int q : {9, 10, 11, 6, 7, 8}) Add(2, q, 4);
  Add(1, LocalTexts::kStrains, 16);
  for (int q : {15, 16, 17, 18, 19, 20}) Add(2, q, 4);
  Add(1, LocalTexts::kOtherStress, 17);
  for (int q : {1, 2, 3, 4, 5}) Add(2, q, 4);
  Add(1, 0, 6, 7);
  Add(2, 12, 8);
  Add(2, 13, 9);
  Add(1, 14, 4);
}

// Takes the point in the current length unit. Without a value there, the rows give way to a
// message and x_ and y_ keep the previous point.
bool LocalValuesChapter::EvaluatePoint(double x, double y) {
  const std::vector<float> values = source_.Evaluate(x, y);
  // The values are floats, so kNoValue is narrowed as well; compared as a double it might never be
  // equal.
  if (values.empty() || values[0] == static_cast<float>(kNoValue)) {
    ResetChapter(LocalTexts::kNoValueHere);
    return false;
  }
  // With 1000 units per metre, x = 250 is kept as 0.25, so a later change of unit does not move
  // the point.
  const double perMetre = source_.UnitsPerMetre();
  x_ = static_cast<float>(x / perMetre);
  y_ = static_cast<float>(y / perMetre);
  // After a message the value rows are gone and have to be made before they can be filled.
  if (!IsShowingValues()) Fill();
  const auto [radius, angle] = PolarOf(static_cast<float>(x), static_cast<float>(y));
  const bool stress = source_.IsStress();
  for (const auto& item : Items()) {
    switch (item->id) {
      case ItemIds::kCartesianX: item->value = static_cast<float>(x); break;
      case ItemIds::kCartesianY: item->value = static_cast<float>(y); break;
      case ItemIds::kRadius: item->value = radius; break;
      case ItemIds::kAngle: item->value = angle; break;
      default:
        // The size test leaves a row unchanged when the source returned fewer values than its id
        // needs.
        if (IsLocalQuantity(item->id, stress) && static_cast<std::size_t>(item->id) < values.size())
          item->value = values[static_cast<std::size_t>(item->id)];
    }
  }
  Tree().Changed();
  return true;
}

void LocalValuesChapter::ReevaluatePoint() {
  const double perMetre = source_.UnitsPerMetre();
  EvaluatePoint(x_ * perMetre, y_ * perMetre);
}

std::optional<std::string> LocalValuesChapter::BeginLabelEdit(const ValuesItem& item) const {
  if (item.id < ItemIds::kCartesianX || item.id > ItemIds::kAngle) return std::nullopt;
  const double perMetre = source_.UnitsPerMetre();
  const float x = static_cast<float>(x_ * perMetre), y = static_cast<float>(y_ * perMetre);
  const bool polar = item.id == ItemIds::kRadius || item.id == ItemIds::kAngle;
  const auto [radius, angle] = PolarOf(x, y);
  // Either row of a pair offers both numbers, joined by a colon that ParsePointLabel accepts as
  // the separator.
  return kv::common::FormatNumberOfKind(polar ? radius : x, 0, true, false) + " : " +
         kv::common::FormatNumberOfKind(polar ? angle : y, polar ? 2 : 0, true, false);
}

// False means only that the text was no point, and then nothing changes. A valid point without a
// value still gives true, with the message in place of the rows.
bool LocalValuesChapter::EndLabelEdit(const ValuesItem& item, std::string_view text) {
  const auto numbers = ParsePointLabel(text);
  if (!numbers) return false;
  const auto [x, y] = PointOfLabel(item.id, numbers->first, numbers->second);
  EvaluatePoint(x, y);
  return true;
}

LocalValuesChapter::Activation LocalValuesChapter::ActivationOf(const ValuesItem& item) const {
  if (&item == Root()) return Activation::TogglePointPicking;
  if (item.id >= ItemIds::kCartesianX && item.id <= ItemIds::kAngle) return Activation::EditLabel;
  if (IsLocalQuantity(item.id, source_.IsStress())) return Activation::ShowColourMap;
  return Activation::None;
}

ValuesItem* LocalValuesChapter::StartPointEntry() {
  // Two rows or fewer cannot include the coordinates, so they are made first for the search below
  // to find.
  if (ItemCount() <= 2) Fill();
  return FindItem(source_.Settings().polar ? ItemIds::kRadius : ItemIds::kCartesianX);
}

}  // namespace kv::post::valuesview
