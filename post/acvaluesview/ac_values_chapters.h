#pragma once
// The Values window of the harmonic postprocessor (AC magnetics and AC conduction) over its
// results document: the local values chapter (every local quantity at a picked or typed point,
// RMS, amplitude, at the phase and as complex parts), the integral values chapter (integrals
// along the view's contour and over the region it encloses, each opened on demand into its
// complex, oscillating or real values, cached per phase), and for AC magnetics the chapters in
// which the inductance and impedance wizards leave their results. The item model is the
// Values window's shared tree; the window only mirrors it.

#include <array>
#include <cfloat>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "post/acvalues/ac_evaluator.h"
#include "post/acvalues/ac_integrals.h"
#include "post/acvaluesview/ac_contour.h"
#include "post/valuesview/values_model.h"

namespace DavuZaduzEddy {

namespace vv = kv::post::valuesview;

/// Item codes of the harmonic Values window besides the quantity codes 0 to 59.
namespace AcItems {
inline constexpr int kX = -10, kY = -9, kRadius = -8, kAngle = -7, kAtPhase = -15;
inline constexpr int kModulus = 1000, kArgument = 1100, kReal = 1200, kImaginary = 1300, kIntegral = 2000;
inline constexpr int kLocalRoot = 35049, kNoPointValues = 35052, kPickPoint = 35053, kNoContour = 35054,
                     kIntegralRoot = 35055, kGeometryGroup = 35360, kIntegralGroup = 35361;
inline constexpr int kInductanceChapter = 35452, kImpedanceChapter = 35453;
}  // namespace AcItems

/// "%f %f" or "%f <one character> %f" with nothing after; nullopt otherwise.
std::optional<std::pair<double, double>> ParseAcPointLabel(const std::string& text);

/// The value of a quantity number of the kind as a complex amplitude at a point record.
Phasor ComplexValueAt(const AcEvaluator& eval, int quantity, int block, const AcPoint& p);

class AcLocalChapter : public vv::ValuesChapter {
public:
  AcLocalChapter(vv::ValuesTree& tree, const ShowDoc& doc) : ValuesChapter(tree), doc_(doc) {}
  void CreateRoot() override;
  /// The groups of every quantity of the kind (without values).
  void Fill() override;
  void SetItemTexts(vv::ValuesItem& item) override;

  /// Values at a point in document units; false (message item instead) outside the mesh.
  bool UpdateValuesAt(double x, double y);
  /// Again at the stored point, when the chapter shows values.
  void RefreshAtStoredPoint();
  /// The stored point in metres.
  Vec2 StoredPoint() const { return point_; }
  /// The text a coordinate item's label editor starts with; nullopt for other items.
  std::optional<std::string> BeginLabelEdit(const vv::ValuesItem& item) const;
  /// A typed coordinate label; false when it is not two numbers (nothing changes then).
  bool EndLabelEdit(const vv::ValuesItem& item, const std::string& text);
  void ShowMessage(int id);
  /// The display settings at the last build (polar flag, length unit).
  std::pair<int, int> BuiltWith() const { return built_; }

private:
  void AddGroupItems(int component);
  vv::ValuesItem& Quantity(int level, int q, int c, int image, int selected = -1);
  void Vector(int q, int c, bool expand);
  const ShowDoc& doc_;
  Vec2 point_;
  std::pair<int, int> built_{-1, -1};
};

/// An integral quantity: its id and flags (0x1 along the contour, 0x4 vector, 0x10 needs an
/// enclosed area, 0x20 axisymmetric only, 0x40 average, 0x80 a problem setting, 0x100 plane
/// only, 0x400 oscillating, 0x800 real).
struct AcIntegralEntry {
  int id = -1;
  std::uint16_t flags = 0;
};

/// The nine shown numbers of an integral by its class.
using AcIntegralResult = std::array<double, 9>;

const std::vector<AcIntegralEntry>& GeometryIntegralTable();
/// The kind's table (6 or 8); empty for other kinds.
const std::vector<AcIntegralEntry>& KindIntegralTable(int kind);
const AcIntegralEntry* FindIntegralEntry(int kind, int id);

/// Major semi-axis (x, y), signed axis ratio (negative when the vector turns counter-clockwise
/// with the phase) and the phase of the maximum in degrees of V = re + j im.
std::array<double, 4> PolarizationEllipse(Vec2 re, Vec2 im);
/// The shown numbers of an integral's record at a phase (degrees), by the entry's class.
AcIntegralResult FormatIntegralResult(const IntegralValue& sums, std::uint16_t flags, double phase);

/// A sub-tree item of the integral chapter: one quantity, opened into its values.
struct AcIntegralSubtree : vv::ValuesItem {
  AcIntegralEntry entry;
  std::map<int, vv::ValuesItem*> slotItems;  ///< the children whose values follow the phase
};

class AcIntegralChapter : public vv::ValuesChapter {
public:
  AcIntegralChapter(vv::ValuesTree& tree, const ShowDoc& doc, const AcContour& contour);
  void CreateRoot() override;
  /// The groups of the quantities the contour allows (a message without contour).
  void Fill() override;
  void SetItemTexts(vv::ValuesItem& item) override;

  bool Available(const AcIntegralEntry& e) const;
  /// Opens (computing when not cached) or closes a quantity.
  void Toggle(AcIntegralSubtree& subtree);
  AcIntegralSubtree* FindSubtree(int id) const;
  /// The phase changed: the open quantities of the kind show their new values at the phase.
  void UpdateIntegralValues();
  /// The integral of an entry (cached).
  const AcIntegralResult& GetIntegralValues(const AcIntegralEntry& e);
  /// The integration record of an entry, averaged when the entry asks.
  IntegralValue EvaluateIntegral(const AcIntegralEntry& e) const;
  int Computations() const { return computations_; }

private:
  void NameRoot();
  static int CacheIndex(int id) { return id >= 100 ? id - 67 : id; }
  void MarkNotComputed(int id) { cache_[static_cast<std::size_t>(CacheIndex(id))][0] = FLT_MAX; }
  void AddSubtrees(int group, const std::vector<AcIntegralEntry>& table);
  void FillSubtree(AcIntegralSubtree& s);
  void ClearChildren(AcIntegralSubtree& s);
  vv::ValuesItem& Child(AcIntegralSubtree& s, vv::ValuesItem* under, int image, const std::string& symbol,
                        const std::string& unit, double value, int slot = -1);
  vv::ValuesItem& Heading(AcIntegralSubtree& s, int id);
  std::array<std::string, 3> Texts(int id) const;

  const ShowDoc& doc_;
  const AcContour& contour_;
  std::array<AcIntegralResult, 37> cache_{};
  int computations_ = 0;
};

/// A chapter that keeps the results of a wizard; activating one of its items reopens the
/// wizard at the page that made it.
class AcWizardChapter : public vv::ValuesChapter {
public:
  AcWizardChapter(vv::ValuesTree& tree, int code, int image) : ValuesChapter(tree), code_(code), image_(image) {}
  void CreateRoot() override { AddItem(0, code_, image_); }
  bool OnActivateItem(vv::ValuesItem& item, bool onIcon) override;
  void DiscardResults() override { ClearItems(); }
  int Code() const { return code_; }
  /// The wizard to open: (chapter code, item code or 0 for its first page).
  std::function<void(int, int)> openWizard;
  /// Sets (creating when missing, under parent or the root) an item's value and texts.
  vv::ValuesItem& SetResult(int code, vv::ValuesItem* parent, const std::string& name, const std::string& symbol,
                            const std::string& unit, double value, int image);

  // What the pages restore when the wizard opens again.
  unsigned fluxTurns = 0, currentTurns = 0;
  std::vector<std::string> sideA, sideB, selected;

private:
  int code_, image_;
};

/// Update hints of the results document as the Values window acts on them.
namespace AcHints {
inline constexpr int kContour = 2, kAxes = 3, kLengthUnit = 4, kTimeLayer = 5, kPhase = 7, kTemperatureUnit = 9;
inline constexpr int kFirstPass = 256, kSecondPass = 512;
}  // namespace AcHints

class AcValuesModel {
public:
  AcValuesModel(const ShowDoc& doc, const AcContour& contour);
  vv::ValuesTree& Tree() { return tree_; }
  AcLocalChapter& Local() { return *local_; }
  AcIntegralChapter& Integral() { return *integral_; }
  /// Null for AC conduction.
  AcWizardChapter* Inductance() { return inductance_.get(); }
  AcWizardChapter* Impedance() { return impedance_.get(); }
  /// The chapter whose root is the item's top-level ancestor.
  vv::ValuesChapter* ChapterOf(const vv::ValuesItem& item) const;
  /// A document hint (with its pass mark).
  void OnUpdate(int hint);
  /// False for expanding the first chapter while its heading reads as an empty chapter (the
  /// second line of 35050).
  bool AllowExpand(const vv::ValuesItem& item, bool expand) const;
  /// Double click or Return; true when handled.
  bool ActivateItem(vv::ValuesItem& item, bool onIcon);
  /// The vector (0 to 4) of a quantity code for the vector command, -1 for none.
  int VectorOfCode(int code) const;

private:
  const ShowDoc& doc_;
  vv::ValuesTree tree_;
  std::unique_ptr<AcLocalChapter> local_;
  std::unique_ptr<AcIntegralChapter> integral_;
  std::unique_ptr<AcWizardChapter> inductance_, impedance_;
};

}  // namespace DavuZaduzEddy
