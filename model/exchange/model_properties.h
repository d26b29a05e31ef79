#pragma once
// What the properties pane shows of a 2D model and how an edit of one of its rows applies:
// the selection (mesh spacing, label, geometry or counts of the selected blocks, edges and
// nodes), statistics of the whole model with its extent, and the two DXF-import settings.
// Every row carries the data id the pane keys it by (its name's string id). Nothing is kept
// between calls: a fill and an apply each recompute what they need from the document, and
// both clear the marks they set.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "model/attributes/level_table.h"
#include "model/document/model_doc.h"
#include "model/edit/statistics_model.h"

namespace ModelSpace {

/// Data ids of the pane's rows and groups.
namespace props {
inline constexpr std::uint32_t kSelection = 33990, kModel = 32992, kDxf = 550, kDxfSettings = 153;
inline constexpr std::uint32_t kBlocks = 32989, kOneBlock = 33993, kEdges = 32990, kOneEdge = 33992;
inline constexpr std::uint32_t kNodes = 32991, kOneNode = 33991;
inline constexpr std::uint32_t kLabel = 33994, kSpacingState = 33979, kSpacing = 33995;
inline constexpr std::uint32_t kCount = 32978, kLabelled = 32980, kMeshed = 32981, kMeshNodes = 32982;
inline constexpr std::uint32_t kOwnSpacing = 32983, kIsolated = 32984, kArea = 32993, kExtent = 32979;
inline constexpr std::uint32_t kExtentX1 = 32985, kExtentY1 = 32988, kExtentX2 = 32986, kExtentY2 = 32987;
inline constexpr std::uint32_t kFirstPoint = 33997, kSecondPoint = 33984, kCentre = 33983, kX = 33998, kY = 33999;
inline constexpr std::uint32_t kRadius = 33989, kArcAngle = 33981, kLength = 33985, kDirection = 33996;
inline constexpr std::uint32_t kCartesian = 33982, kPolar = 33987, kPolarRadius = 33988, kPolarAngle = 33986;
inline constexpr std::uint32_t kIgnoreExtents = 124, kTolerance = 125;
/// The heights sub-group of a kind, its rows (one per height) and its last, empty row.
inline constexpr std::uint32_t kHeights = 121, kHeight = 118, kNewHeight = 117;
/// Texts: the mixed spacing state, the two spacing options, the two extents options.
inline constexpr unsigned kMixedText = 33978, kSpacingOptions = 33980, kExtentsOptions = 35815;
/// The pane's caption ("%1" is the document's title).
inline constexpr unsigned kCaption = 31420;
/// Refusals of a spacing text.
inline constexpr unsigned kNotANumber = 32775, kNegative = 30020;
/// Refusal of a node's polar radius.
inline constexpr unsigned kNegativeRadius = 44400;
/// Refusals of an arc's sweep, of its radius, and of a shape that comes too close to the rest.
inline constexpr unsigned kArcAngleRange = 44401, kArcRadiusTooSmall = 44402, kArcRefused = 44403;
}  // namespace props

/// One row of the pane, or a group of rows.
struct PropertyRow {
  std::uint32_t id = 0;
  std::string name;                  ///< as shown, with its unit
  bool group = false;
  bool number = false;               ///< a read-only number (value); otherwise text
  double value = 0;
  std::string text;                  ///< the value of a text or choice row
  std::vector<std::string> options;  ///< a drop-down's entries
  bool editable = false;             ///< the text may be typed (else a choice only picks)
  std::vector<PropertyRow> rows;     ///< a group's rows
  bool button = false;               ///< a group row with a button and its value text
  bool collapsed = false;            ///< a group added collapsed

  /// The row or group of the id below this one (depth first); null when there is none.
  const PropertyRow* Find(std::uint32_t rowId) const;
};

/// One height the selected objects of a kind carry, merged over all of them.
struct MergedHeight {
  double height = 0;  ///< metres
  double spacing = 0;
  std::string levelText, layerText;
  bool editable = false;          ///< a level of the group carries something of its own
  bool levelTextDiffers = false;  ///< a later level of the group has another level text
  bool layerTextDiffers = false;  ///< ... or another layer text
};
/// The levels of several objects as one ascending list: levels sorted by height form one
/// group while a level lies within the relative 100·FLT_EPSILON of the group's first (the
/// factor multiplies the later height when the first is negative); a group gives its first
/// level, flagged where a later one's texts differ. With `dropSpacings` the spacings are 0.
std::vector<MergedHeight> MergeHeights(std::vector<LevelEntry> levels, bool dropSpacings);
/// The merged heights of the selected objects of a kind (0 blocks, 1 edges, 2 nodes).
std::vector<MergedHeight> MergeSelectionHeights(CModelDocImpl& doc, const SelectionContext& context, int kind);
/// Every height a visible object of the model carries, in the length unit, ascending, as the
/// height rows' choices (formatted, repeats dropped).
std::vector<std::string> CollectModelHeights(CModelDocImpl& doc);

/// Label names the model's own records do not hold (those of the open problems that use the
/// model): kind 0 blocks, 1 edges, 2 nodes; names are appended.
using ExtraLabelNames = std::function<void(int kind, std::vector<std::string>& names)>;

/// What the pane and the property sheet start from: the statistics of the selection (its
/// nodes marked while they are counted), the label choices of blocks, edges and nodes (the
/// no-label entry first), the distinct own spacings of the model in the length unit, and the
/// label text each kind's row shows (the common label, the no-label entry when all are
/// unlabelled, empty when they differ or the model is extended level by level).
struct SelectionSummary {
  ModelStatistics stats;
  CoordinateFormat format;
  double unit = 1;
  std::string unitName;
  std::vector<std::string> labels[3];
  std::vector<std::string> spacings;
  std::string labelText[3];
  /// The common spacing as the lists show it (empty when not above 0).
  std::string spacingText;
};
SelectionSummary SummariseSelection(CModelDocImpl& doc, const SelectionContext& context, const ExtraLabelNames& extra = {});
/// A number as the sheet's and pane's texts show it (width -8, 6 digits, trimmed).
std::string PropertyNumberText(double value);

/// The pane's top-level groups: the selection's (only when something is selected), the
/// model's and the DXF import's.
std::vector<PropertyRow> BuildModelPropertyRows(CModelDocImpl& doc, const SelectionContext& context,
                                                const ExtraLabelNames& extra = {});
/// The pane's caption for the document.
std::string ModelPropertiesCaption(const CModelDocImpl& doc);
/// 1403 for a model extended level by level, else 1402.
unsigned ModelPropertiesHelpId(const CModelDocImpl& doc);

/// An edit the user made in one row.
struct PropertyEdit {
  std::uint32_t id = 0;
  std::uint32_t groupId = 0;         ///< data id of the row's group
  std::string newText;
  std::vector<std::string> options;  ///< the row's options
  int position = -1;                  ///< the row's place among its group's rows (height rows)
};

struct PropertyEditOutcome {
  bool modelChanged = false;  ///< one property operation ran
  bool settingWritten = false;
  unsigned messageId = 0;     ///< a refusal's message (0: refused silently or accepted)
  /// A refused text stays in its row while the message says why (else the row goes back).
  bool keepText = false;
  /// The refused step went through the model, which posted a refill of the pane.
  bool refillPosted = false;
  /// Nothing was taken: the row goes back to what it showed.
  bool Refused() const { return !modelChanged && !settingWritten; }
};

/// Applies the edit to the context's selection as one property operation (label, spacing or
/// height rows; a height edit changes the selected objects of the kind whose heights the pane
/// shows: blocks, else edges, else nodes) or writes the DXF setting; a single node's typed
/// position (Cartesian or polar) moves it as one move operation, refused where the move would
/// bring it too close to the rest; a single arc's typed radius or sweep reshapes it between its
/// nodes likewise. Anything else, and a text that does not read, is refused
/// without opening an operation.
PropertyEditOutcome ApplyModelPropertyEdit(CModelDocImpl& doc, const SelectionContext& context, const PropertyEdit& edit);

/// The spacing text of the sheet and pane: empty gives -1; else exactly one finite number.
/// Returns 0 when read, else the refusal's message (32775 not one number, 30020 negative).
unsigned ParseSpacingText(const std::string& text, double& value);

}  // namespace ModelSpace
