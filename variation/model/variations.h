#pragma once
// Variations of the tolerance and optimisation studies (CLVariation and its list) and the
// change applied to one generated problem (CLChange: a copy of the variation with the values
// drawn or chosen for that problem). Applying a change is in generated_problem.h.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "variation/model/actions.h"
#include "variation/model/list_sink.h"
#include "variation/model/records.h"

namespace tvl {

/// The study kind, which decides texts and record layouts: 0 serial, 1 tolerance, 2 optimisation.
enum StudyKind : int { kSerialStudy = 0, kToleranceStudy = 1, kOptimisationStudy = 2 };
/// The format identifier of the oldest study files, whose variation records are shorter.
inline constexpr int kOldestStudyFormat = 2000;

/// Reads the current value of a property of a label of the problem a change works on; none
/// when the label or property cannot be bound (the binder has said why).
using CurrentValueReader = std::function<std::optional<double>(const CLLabel& label, int propertyId)>;

/// The C library's random numbers as the tool's studies draw them: 15-bit numbers of the
/// classic linear congruential generator, so that a seed gives the same draws everywhere.
class RandomSource {
public:
  explicit RandomSource(std::uint32_t seed = 1) : state_(seed) {}
  void Seed(std::uint32_t seed) { state_ = seed; }
  /// 0 .. 32767.
  int Next() {
    state_ = state_ * 214013u + 2531011u;
    return static_cast<int>((state_ >> 16) & 0x7FFF);
  }
  /// A standard normal deviate by the polar method.
  double Normal();
  /// A uniform number in [0, 1].
  double Uniform() { return Next() / 32767.0; }

private:
  std::uint32_t state_;
};

struct CLVariation {
  std::int32_t kind = kPropertyChange;
  std::int32_t propertyId = 0;
  double maximum = 0, minimum = 0;
  std::int32_t geometricKind = kMove;
  bool anyDirection = false;
  /// Moves in any direction: the maximum distance; other moves: the end displacement (first,
  /// second) and the start displacement (fourth, fifth); rotate and scale: the centre (first,
  /// second), the maximum (third) and minimum (sixth) angle or factor.
  double first = 0, second = 0, third = 0, fourth = 0, fifth = 0, sixth = 0;
  bool percent = false;
  bool relative = false;
  std::vector<CLLabel> labels;
  std::string description;
  std::string shortText;

  bool IsAnyDirectionMove() const { return kind == kGeometric && geometricKind == kMove && anyDirection; }
  bool IsSegmentMove() const { return kind == kGeometric && geometricKind == kMove && !anyDirection; }
  /// The range of the variation's parameter; a percent property range is taken from the current
  /// value (both limits -123456 when it cannot be read). Raises std::invalid_argument for a
  /// percent property variation without labels.
  void GetRange(double& lower, double& upper, const CurrentValueReader& current) const;
  std::string GetParameterName(bool secondCoordinate) const;
  void UpdateDescription(int study);
  std::string GetRangeText(int study) const;
  /// Fills an empty lower limit from the upper one (a tolerance study's variation taken over by
  /// an optimisation study).
  void Normalize();
  int GetImage() const { return ImageOfLabels(labels); }
  /// Appends the variation's row to the variations list: its description and image, the range
  /// text in the second column. Returns the row.
  int InsertListItem(ListSink& list, int study) const;
  /// Its column in the results list, at index + 1: the short text as title, right-aligned, 105
  /// pixels wide for a move in any direction (two numbers) and 70 otherwise, the description as
  /// the header's tooltip.
  void InsertColumn(ListSink& list, int index) const;
  /// fileFormat: the format identifier of the file being read (kOldestStudyFormat for the oldest).
  void Serialize(Archive& ar, int fileFormat = 0);
};

class CLVariationList {
public:
  std::vector<CLVariation> items;
  /// The list that shows the variations and what rebuilds the results list; neither owned.
  ListSink* list = nullptr;
  std::function<void()> refillResults;
  /// Appends a copy and its row, has the results list rebuilt and shows the row; true.
  bool Add(const CLVariation& variation, int study);
  /// The number of variations plus the number of moves in any direction.
  int ParameterCount() const;
  /// The variation a parameter belongs to and whether it is its second (Y) parameter; raises
  /// std::invalid_argument for an index outside the parameters.
  std::pair<int, bool> VariationOfParameter(int parameter) const;
  void GetParameterRange(int parameter, double& lower, double& upper, const CurrentValueReader& current) const;
  void Serialize(Archive& ar, int fileFormat = 0);
};

/// A serial study's action as a variation of the same labels: a move's displacement as the
/// end of the segment (the other end no move), a rotation's or scaling's centre with its angle
/// or factor as the maximum, a property's value as the maximum change (relative unless the
/// action sets the value, in percent for an increase by percent). An optimisation study then
/// fills the lower limits (Normalize).
CLVariation VariationFromAction(const CLAction& action, int study);
/// A variation as the action of a serial step: its maximum move, rotation, scaling or property
/// change (an increase for a relative or tolerance variation, else setting the value).
CLAction ActionFromVariation(const CLVariation& variation, int sourceStudy);

struct CLChange {
  CLVariation variation;
  double dx = 0, dy = 0, angleOrFactor = 0, propertyValue = 0;
  double baseValue = -123456;
  double parameter = 0, secondParameter = 0;

  CLChange() = default;
  explicit CLChange(const CLVariation& v) : variation(v) {}

  /// Tolerance analysis: random applied values (a percent variation first reads its base value
  /// and draws nothing when that fails).
  void DrawRandom(RandomSource& random, const CurrentValueReader& current);
  /// Optimisation: the applied values from the parameters at the cursor; returns the advanced cursor.
  const double* SetParameter(const double* cursor, bool valuesAreOffsets);
  /// Optimisation: the parameter that reproduces the base problem.
  void SetBaseParameter(const CurrentValueReader& current);
  /// Applied values that change nothing.
  void Reset();
  bool IsNoChange() const;
  /// The applied value for the results table (part 1 the Y of a move).
  double GetValue(int part) const;
  void GetParameters(std::vector<double>& out) const;
  std::string FormatValue() const;
  /// fileFormat kOldestStudyFormat: only the variation part is stored.
  void Serialize(Archive& ar, int fileFormat = 0);
};

}  // namespace tvl
