#pragma once
// The local values chapter: one point of the model in Cartesian and polar form and the local
// quantities of the results there. The point is kept in metres so that it stays in place when
// the length unit changes; it is evaluated again when the shown time changes.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "post/valuesview/values_model.h"

namespace kv::post::valuesview {

/// String ids of the chapter's texts.
namespace LocalTexts {
inline constexpr int kRoot = 35049, kNoValueHere = 35052, kPickPoint = 35053, kCoordinates = 35112,
                     kGradientHeading = 34023, kCurrentHeading = 34039, kStresses = 35119, kStrains = 34021,
                     kOtherStress = 34022;
}

/// The display settings the chapter's texts depend on.
struct LocalSettings {
  int polar = 0, lengthUnit = 0, temperatureUnit = 0;
  bool operator==(const LocalSettings&) const = default;
};

/// What the chapter needs of a results document.
class LocalValueSource {
public:
  virtual ~LocalValueSource() = default;
  /// True for the stress postprocessor (21 local quantities and its own item table).
  virtual bool IsStress() const { return false; }
  virtual int Kind() const = 0;
  virtual int QuantityFamily() const = 0;
  virtual int GeometryClass() const = 0;
  virtual LocalSettings Settings() const = 0;
  virtual double UnitsPerMetre() const = 0;
  virtual bool HasQuantity26() const { return false; }
  virtual bool Quantity8Defined() const { return false; }
  virtual std::string QuantityName(int q) const = 0;
  virtual std::string QuantitySymbol(int q) const = 0;
  virtual std::string QuantityUnit(int q) const = 0;
  /// Every local value at a point in length units; entry 0 kNoValue when the point has none.
  virtual std::vector<float> Evaluate(double x, double y) = 0;
};

/// Two numbers separated by blanks or by one other character (with or without blanks around
/// it); nullopt for anything else.
std::optional<std::pair<double, double>> ParsePointLabel(std::string_view text);
/// The point of a label typed into a coordinate item: radius and angle in degrees on the polar
/// items, x and y on the Cartesian ones.
std::pair<double, double> PointOfLabel(int itemId, double first, double second);
/// Radius and angle in degrees, both 0 at the origin.
std::pair<float, float> PolarOf(float x, float y);

class LocalValuesChapter : public ValuesChapter {
public:
  LocalValuesChapter(ValuesTree& tree, LocalValueSource& source) : ValuesChapter(tree), source_(source) {}

  void CreateRoot() override;
  void Fill() override;
  void SetItemTexts(ValuesItem& item) override;

  /// Evaluates and shows a point given in length units; false (and a message instead of
  /// values, the stored point kept) when the results have no value there.
  bool EvaluatePoint(double x, double y);
  void ReevaluatePoint();
  /// The text the label editor of a coordinate item starts with; nullopt for other items
  /// (their labels are not edited).
  std::optional<std::string> BeginLabelEdit(const ValuesItem& item) const;
  /// A typed label: false when it is refused (the editor stays open with the text).
  bool EndLabelEdit(const ValuesItem& item, std::string_view text);

  /// What a double click or Return on an item asks of the view.
  enum class Activation { None, TogglePointPicking, EditLabel, ShowColourMap };
  Activation ActivationOf(const ValuesItem& item) const;
  /// Command "enter a point": the item whose label editor opens (radius when the problem shows
  /// polar coordinates, else x); fills the chapter first when it shows no items.
  ValuesItem* StartPointEntry();

  /// The stored point in metres.
  float X() const { return x_; }
  float Y() const { return y_; }
  /// The settings the chapter was last filled with.
  const LocalSettings& FilledSettings() const { return filled_; }
  static bool IsLocalQuantity(int id, bool stress) { return id >= 0 && id <= (stress ? 20 : 26); }

private:
  void FillGeneral();
  void FillStress();
  ValuesItem& Add(int level, int id, int image, int selected = -1) { return AddItem(level, id, image, selected); }
  LocalValueSource& source_;
  float x_ = 0, y_ = 0;
  LocalSettings filled_{-1, 0, 0};
};

}  // namespace kv::post::valuesview
