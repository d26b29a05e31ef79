/*
 * Describes how a model may vary and turns that into the concrete change of one generated problem.
 * A variation, often made from a serial action, supplies ranges, texts and list rows; a change
 * copies it and gets its applied values from random draws in a tolerance study or from a parameter
 * array in an optimisation study. A move in any direction takes two consecutive parameters and
 * every other variation one, a rule that counting, lookup, reading and writing of parameters must
 * all follow. Tiny displacements are set to exactly 0, because the test for no change compares
 * exactly.
 */
#include "variation/model/variations.h"

#include <cmath>
#include <numbers>
#include <stdexcept>

#include "variation/model/properties.h"
#include "variation/model/tool_texts.h"

namespace tvl {

// Draws points in the square from -1 to 1 until one falls inside the unit circle, then scales its
// u coordinate. The second deviate the method could give from v is dropped, so a call uses two
// numbers per attempt and the count varies with the seed's sequence.
double RandomSource::Normal() {
  double u = 0, v = 0, s = 0;
  do {
    u = 2.0 * Next() / 32767.0 - 1;
    v = 2.0 * Next() / 32767.0 - 1;
    s = u * u + v * v;
  } while (s >= 1 || s == 0);  // s == 0 has no logarithm: drawn again as well
  return u * std::sqrt(-2 * std::log(s) / s);
}

// ---- CLVariation

void CLVariation::GetRange(double& lower, double& upper, const CurrentValueReader& current) const {
  if (kind == kGeometric) {
    if (geometricKind == kMove) {
      // The same range serves both coordinates. A segment move instead runs from 0 at the start
      // displacement to 1 at the end, the fraction SetParameter interpolates with.
      if (anyDirection) lower = -first, upper = first;
      else lower = 0, upper = 1;
    } else {
      lower = sixth, upper = third;
    }
    return;
  }
  lower = minimum, upper = maximum;
  // Limits that are not percentages are returned as stored, even when they are relative to the
  // current value.
  if (!percent) return;
  if (labels.empty()) throw std::invalid_argument("a percent variation without labels");
  const std::optional<double> a = current ? current(labels.front(), propertyId) : std::nullopt;
  if (!a) {
    lower = upper = kNotComputed;
    return;
  }
  // For a current value of 200 and relative limits of -10 and 10 percent this gives 180 and 220.
  // For -200 the limits come out as -180 and -220, which is why they may need swapping.
  lower *= *a * 0.01, upper *= *a * 0.01;
  if (relative) lower += *a, upper += *a;
  if (upper < lower) std::swap(lower, upper);
}

// An unknown property id leaves the name part empty, but the label names are still shown.
std::string CLVariation::GetParameterName(bool secondCoordinate) const {
  std::string name;
  if (kind == kPropertyChange) {
    int component = 0;
    const CLProperty* p = Registry().GetPropertyById(propertyId, component);
    if (p) name = p->GetFullName(component);
  } else if (geometricKind == kMove) {
    name = FormatResString(604, secondCoordinate ? "Y" : "X");
  } else {
    name = LoadResString(geometricKind == kRotate ? 605 : 606);
  }
  const std::string names = JoinLabelNames(labels);
  return FormatResString(607, name.c_str(), names.c_str());
}

// The list row, the column header and the file use these stored texts, so this has to be called
// again after the labels, the kind, the property or the displayed geometry change.
void CLVariation::UpdateDescription(int study) {
  const std::string names = JoinLabelNames(labels);
  if (kind == kPropertyChange) {
    int component = 0;
    const CLProperty* p = Registry().GetPropertyById(propertyId, component);
    const std::string property = p ? p->GetFullName(component) : std::string();
    description = shortText = FormatResString(540, property.c_str(), names.c_str());
    return;
  }
  switch (geometricKind) {
    case kRotate:
      description = FormatResString(544, names.c_str(), first, second);
      shortText = FormatResString(545, names.c_str());
      break;
    case kScale:
      description = FormatResString(546, names.c_str(), first, second);
      shortText = FormatResString(547, names.c_str());
      break;
    default: {
      if (study == kOptimisationStudy)
        description = anyDirection ? FormatResString(541, names.c_str(), LoadResString(599).c_str())
                                   : FormatResString(542, names.c_str());
      else
        description = FormatResString(541, names.c_str(), LoadResString(anyDirection ? 532 : 531).c_str());
      shortText = FormatResString(542, names.c_str());
      break;
    }
  }
}

// Optimisation shows both limits, tolerance only the upper one, and a serial study gives an empty
// text.
std::string CLVariation::GetRangeText(int study) const {
  auto n = [](double v) { return FormatNumber(v, 5); };
  if (study == kOptimisationStudy) {
    if (kind == kGeometric) {
      if (geometricKind == kRotate) return n(sixth) + "\xC2\xB0  --  " + n(third) + "\xC2\xB0";
      if (geometricKind == kScale) return n(sixth) + "  --  " + n(third);
      if (anyDirection) return n(first);
      return "(" + n(fourth) + ", " + n(fifth) + ")  --  (" + n(first) + ", " + n(second) + ")";
    }
    auto limit = [&](double v) {
      std::string text;
      // Only the plus sign is added by hand, since a negative number brings its own minus.
      // Relative percent limits of -5 and 5 therefore end in -5% and +5%.
      if (relative) text = LoadResString(515) + " " + (v >= 0 ? "+" : "");
      text += n(v);
      if (percent) text += "%";
      return text;
    };
    return limit(minimum) + "  --  " + limit(maximum);
  }
  if (study == kToleranceStudy) {
    if (kind == kGeometric) {
      if (geometricKind == kMove) return anyDirection ? n(first) : n(first) + ", " + n(second);
      return n(third);
    }
    return n(maximum) + (percent ? "%" : "");
  }
  return {};
}

// A lower limit of 0 counts as not filled in, so a limit that is already set is kept. Property
// changes and rotations mirror the upper limit, so 5 gives -5, while a scale factor takes the
// reciprocal, so 1.25 gives 0.8. A segment move mirrors each coordinate by itself. A move in any
// direction needs nothing, as GetRange derives both limits from the one distance.
void CLVariation::Normalize() {
  if (kind == kPropertyChange) {
    relative = true;
    if (minimum == 0 && maximum != 0) minimum = -maximum;
    return;
  }
  if (geometricKind == kRotate) {
    if (sixth == 0 && third != 0) sixth = -third;
  } else if (geometricKind == kScale) {
    if (sixth == 0 && third != 0) sixth = 1 / third;
  } else if (!anyDirection) {
    if (fourth == 0 && first != 0) fourth = -first;
    if (fifth == 0 && second != 0) fifth = -second;
  }
}

// Storing uses the current layout whatever fileFormat says; the format matters only on loading.
// The labels come last in both layouts.
void CLVariation::Serialize(Archive& ar, int fileFormat) {
  if (ar.IsStoring()) {
    ar << kind << propertyId << maximum << geometricKind << third << first << second;
    ar << minimum << fourth << fifth << sixth;
    ar.WriteString(description);
    ar.WriteString(shortText);
    SerializeFlag(ar, percent);
    SerializeFlag(ar, anyDirection);
    SerializeFlag(ar, relative);
  } else {
    ar >> kind >> propertyId >> maximum >> geometricKind >> third >> first >> second;
    if (fileFormat == kOldestStudyFormat) {
      description = ar.ReadString();
      shortText = ar.ReadString();
      SerializeFlag(ar, percent);
      SerializeFlag(ar, anyDirection);
      // The oldest records have no lower limits and no relative flag. These members are set here
      // so that nothing is left over from an object that already held a variation.
      relative = true;
      minimum = fourth = fifth = sixth = 0;
    } else {
      ar >> minimum >> fourth >> fifth >> sixth;
      description = ar.ReadString();
      shortText = ar.ReadString();
      SerializeFlag(ar, percent);
      SerializeFlag(ar, anyDirection);
      SerializeFlag(ar, relative);
    }
  }
  SerializeArray(ar, labels);
}

int CLVariation::InsertListItem(ListSink& list, int study) const {
  const int row = list.AppendRow(description, GetImage());
  list.SetCell(row, 1, GetRangeText(study));
  return row;
}

void CLVariation::InsertColumn(ListSink& list, int index) const {
  list.InsertColumn(index + 1, shortText, true, IsAnyDirectionMove() ? 105 : 70, description);
}

bool CLVariationList::Add(const CLVariation& variation, int study) {
  items.push_back(variation);
  const int row = list ? items.back().InsertListItem(*list, study) : -1;
  // The rebuild runs after the item is in the list, so the callback sees the new variation.
  if (refillResults) refillResults();
  if (list) list->EnsureVisible(row);
  return true;
}

int CLVariationList::ParameterCount() const {
  int count = 0;
  for (const CLVariation& v : items) count += v.IsAnyDirectionMove() ? 2 : 1;
  return count;
}

// Walks the variations while adding up their widths. For a rotation, a move in any direction and a
// scaling, the parameters are 0, then 1 and 2, then 3; parameter 2 gives index 1 and true. A
// negative index or one past the end matches nothing and raises the exception.
std::pair<int, bool> CLVariationList::VariationOfParameter(int parameter) const {
  int at = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const int width = items[i].IsAnyDirectionMove() ? 2 : 1;
    if (parameter >= at && parameter < at + width) return {static_cast<int>(i), parameter - at == 1};
    at += width;
  }
  throw std::invalid_argument("no variation has parameter " + std::to_string(parameter));
}

// Whether the parameter is the second coordinate does not matter here, because both coordinates of
// a move in any direction share one range.
void CLVariationList::GetParameterRange(int parameter, double& lower, double& upper,
                                        const CurrentValueReader& current) const {
  items.at(static_cast<std::size_t>(VariationOfParameter(parameter).first)).GetRange(lower, upper, current);
}

void CLVariationList::Serialize(Archive& ar, int fileFormat) {
  if (ar.IsStoring()) {
    ar.WriteCount(items.size());
  } else {
    items.clear();
    items.resize(static_cast<std::size_t>(ar.ReadCountWithin(4)));
  }
  for (CLVariation& v : items) v.Serialize(ar, fileFormat);
}

// ---- CLChange

void CLChange::DrawRandom(RandomSource& random, const CurrentValueReader& current) {
  const CLVariation& v = variation;
  if (v.kind == kPropertyChange && v.percent) {
    const std::optional<double> base =
        current && !v.labels.empty() ? current(v.labels.front(), v.propertyId) : std::nullopt;
    // Leaves before any random number is used, so the applied values keep their previous contents
    // and the generator does not advance.
    if (!base) return;
    baseValue = *base;
  }
  // Dividing by 3 places the stated maximum at three standard deviations. About 99.7 % of the
  // draws stay within it; the rest exceed it, as nothing is clipped.
  const double a = random.Normal() / 3;
  if (v.kind == kPropertyChange) {
    // With a base of 200, a maximum of 5 percent and a = 0.5, the change is 200 * 0.01 * 0.5 * 5 =
    // 5.
    propertyValue = v.percent ? baseValue * 0.01 * a * v.maximum : a * v.maximum;
  } else if (v.geometricKind == kMove) {
    if (v.anyDirection) {
      // The distance gets its own normal deviate and the direction a uniform angle. The order of
      // the draws is part of the result: changing it gives other values for the same seed.
      const double b = random.Normal() / 3;
      const double theta = 2 * std::numbers::pi * random.Uniform();
      dx = v.first * b * std::cos(theta);
      dy = v.first * b * std::sin(theta);
    } else {
      dx = a * v.first;
      dy = a * v.second;
    }
  } else if (v.geometricKind == kRotate) {
    angleOrFactor = a * v.third;
  } else {
    // Equals the maximum factor raised to the power a, so enlarging and shrinking are equally
    // likely: for a factor of 2, a = 1 gives 2, a = -1 gives 0.5 and a = 0 gives 1. The logarithm
    // needs a factor above 0.
    angleOrFactor = std::exp(std::log(v.third) * a);
  }
  parameter = a;
}

// Reads two numbers for a move in any direction and one otherwise, so changes can be filled in
// turn from one array by passing the returned cursor on. The array must follow the order in which
// GetParameters writes.
const double* CLChange::SetParameter(const double* cursor, bool valuesAreOffsets) {
  const CLVariation& v = variation;
  const double p = *cursor++;
  parameter = p;
  if (v.kind == kPropertyChange) {
    propertyValue = p;
  } else if (v.geometricKind == kMove) {
    if (v.anyDirection) {
      const double q = *cursor++;
      secondParameter = q;
      // A coordinate below a ten-thousandth of the maximum distance becomes 0: for a distance of
      // 10, anything under 0.001. The parameters themselves keep the unrounded numbers.
      const double limit = v.first * v.first * 1e-8;
      dx = p * p < limit ? 0 : p;
      dy = q * q < limit ? 0 : q;
    } else {
      const double sx = v.fourth, sy = v.fifth, ex = v.first, ey = v.second;
      double t = p;
      if (valuesAreOffsets) {
        // Converts a displacement into the fraction along the segment, using X unless both ends
        // have the same X. From -2 to 6, a displacement of 0 gives t = -2 / -8 = 0.25, and the
        // interpolation below returns dx = 0.
        t = sx != ex ? (sx - p) / (sx - ex) : (sy - p) / (sy - ey);
        parameter = t;
      }
      dx = (1 - t) * sx + t * ex;
      dy = (1 - t) * sy + t * ey;
      // Interpolation rarely hits 0 exactly; without this, rounding residue would make IsNoChange
      // report a move.
      if (dx * dx < (ex * ex + sx * sx) * 1e-8) dx = 0;
      if (dy * dy < (ey * ey + sy * sy) * 1e-8) dy = 0;
    }
  } else {
    angleOrFactor = p;
  }
  return cursor;
}

void CLChange::SetBaseParameter(const CurrentValueReader& current) {
  const CLVariation& v = variation;
  if (v.kind == kPropertyChange) {
    // A relative change leaves the property alone at 0, whereas an absolute one has to repeat the
    // current value. If that value cannot be read, only the parameter receives the code and
    // propertyValue stays as it was.
    if (v.relative) {
      propertyValue = parameter = 0;
      return;
    }
    const std::optional<double> base =
        current && !v.labels.empty() ? current(v.labels.front(), v.propertyId) : std::nullopt;
    if (base) parameter = propertyValue = *base;
    else parameter = kNotComputed;
    return;
  }
  if (v.geometricKind == kRotate) {
    angleOrFactor = parameter = 0;
  } else if (v.geometricKind == kScale) {
    angleOrFactor = parameter = 1;
  } else if (v.anyDirection) {
    dx = dy = parameter = secondParameter = 0;
  } else {
    dx = dy = 0;
    const double sx = v.fourth, sy = v.fifth, ex = v.first, ey = v.second;
    const double s = std::hypot(sx, sy), e = std::hypot(ex, ey);
    // Both ends at zero would make the fraction below 0 / 0.
    if (s + e == 0) {
      parameter = kNotComputed;
      return;
    }
    // If the segment passes through zero displacement, it does so at the fraction given by the
    // distances of its ends from zero. From (-2, 0) to (6, 0), h = 2 / 8 = 0.25 and the point is
    // (0, 0). From (1, 1) to (3, 3), h is also 0.25 but the point is (1.5, 1.5), so no parameter
    // reproduces the base problem and the code is stored.
    const double h = s / (e + s);
    const double px = (1 - h) * sx + h * ex, py = (1 - h) * sy + h * ey;
    parameter = px * px + py * py < (s * s + e * e) * 1e-4 ? h : kNotComputed;
  }
}

// The neutral scale factor is 1, not 0. The parameters are left as they are, so they may no longer
// match the applied values.
void CLChange::Reset() {
  propertyValue = 0;
  dx = dy = 0;
  if (variation.kind == kGeometric) angleOrFactor = variation.geometricKind == kScale ? 1 : 0;
}

bool CLChange::IsNoChange() const {
  // A property change always counts as a change, even with a value of 0, which can be the value to
  // set.
  if (variation.kind != kGeometric) return false;
  if (variation.geometricKind == kMove) return dx == 0 && dy == 0;
  if (variation.geometricKind == kRotate) return angleOrFactor == 0;
  return angleOrFactor == 1;
}

double CLChange::GetValue(int part) const {
  if (variation.kind == kPropertyChange) return propertyValue;
  if (variation.geometricKind == kMove) return part == 1 ? dy : dx;
  return angleOrFactor;
}

void CLChange::GetParameters(std::vector<double>& out) const {
  out.push_back(parameter);
  if (variation.IsAnyDirectionMove()) out.push_back(secondParameter);
}

std::string CLChange::FormatValue() const {
  if (variation.kind == kGeometric && variation.geometricKind == kMove)
    return FormatNumber(dx, 5) + ", " + FormatNumber(dy, 5);
  return FormatNumber(GetValue(0), 5);
}

void CLChange::Serialize(Archive& ar, int fileFormat) {
  // In the oldest files the variation record itself carries the applied values, so they are copied
  // out of its fields after it is read. Later formats store them in front of the variation and the
  // parameters behind it.
  if (ar.IsLoading() && fileFormat == kOldestStudyFormat) {
    variation.Serialize(ar, fileFormat);
    dx = variation.first;
    dy = variation.second;
    angleOrFactor = variation.third;
    propertyValue = variation.maximum;
    parameter = secondParameter = 0;
    return;
  }
  if (ar.IsStoring()) ar << dx << dy << angleOrFactor << propertyValue;
  else ar >> dx >> dy >> angleOrFactor >> propertyValue;
  variation.Serialize(ar, fileFormat);
  if (ar.IsStoring()) ar << parameter << secondParameter;
  else ar >> parameter >> secondParameter;
}

CLVariation VariationFromAction(const CLAction& action, int study) {
  CLVariation v;
  v.kind = action.kind;
  v.labels = action.labels;
  if (action.kind == kPropertyChange) {
    v.propertyId = action.propertyId;
    v.maximum = action.value;
    v.percent = action.operation == kIncreaseByPercent;
    v.relative = action.operation != kSetTo;
  } else {
    v.geometricKind = action.geometricKind;
    v.first = action.x, v.second = action.y;
    // For a move the third number stays 0. The start displacement also stays 0 unless Normalize
    // fills it in.
    if (action.geometricKind != kMove) v.third = action.angleOrFactor;
  }
  if (study == kOptimisationStudy) v.Normalize();
  v.UpdateDescription(study);
  return v;
}

CLAction ActionFromVariation(const CLVariation& variation, int sourceStudy) {
  CLAction a;
  a.kind = variation.kind;
  a.labels = variation.labels;
  if (variation.kind == kPropertyChange) {
    a.propertyId = variation.propertyId;
    a.value = variation.maximum;
    // Percent is tested first, then relative. A tolerance variation becomes an increase even when
    // its relative flag is off, because its maximum is a deviation and not a value to set.
    a.operation = variation.percent ? kIncreaseByPercent
                  : (variation.relative || sourceStudy == kToleranceStudy) ? kIncreaseBy
                                                                           : kSetTo;
  } else {
    a.geometricKind = variation.geometricKind;
    if (variation.IsAnyDirectionMove()) {
      a.x = variation.first;  // the largest distance, along X
    } else {
      a.x = variation.first, a.y = variation.second;
      if (variation.geometricKind != kMove) a.angleOrFactor = variation.third;
    }
  }
  a.GetDescription();
  return a;
}

}  // namespace tvl
