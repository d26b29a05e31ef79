#pragma once
// Small constant tables other parts of the program read: the value lists and number formats of
// the float combo boxes on the frames' tool bars, the group descriptors the DXF writer puts its
// groups out by, and the list orders of the harmonic postprocessor's view settings. They are
// made once and never change; each frame takes its own copy of the tool-bar tables.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kv::common {

// ---- tool-bar value tables --------------------------------------------------------------------

/// How a float combo box shows its values: through the number formatter (width, digits) or
/// through the printf format; with automatic precision the digits rise to what the smallest
/// difference between neighbouring values needs, from the minimum digits up to 6.
struct FloatValueFormat {
  std::string format;
  std::int32_t width = 0;
  std::int32_t digits = 0;
  std::int32_t minimumDigits = 0;
  bool numberFormatter = false;
  bool automaticPrecision = false;
};

/// A combo box entry shown by its string's text and standing for its value.
struct ToolbarItem {
  unsigned textId;
  float value;
};

struct ToolbarValueTables {
  std::array<ToolbarItem, 4> rotationItems;  ///< 0, 90, 180, 270 degrees
  FloatValueFormat angleFormat;               ///< "%g°"
  FloatValueFormat fixedFormat;               ///< formatter, width 9, 5 digits
  FloatValueFormat automaticFormat;           ///< formatter, width 9, 3 digits, automatic
  std::vector<float> zeroList;                ///< the one value 0
};

/// A frame's own copy of the tables.
ToolbarValueTables MakeToolbarValueTables();

enum class ToolbarFrame { Model2d, Field, Table, Circuit, XyPlot };
enum class ToolbarValues { Rotation, Zero, Phases, FrameOwn };
enum class ToolbarFormat { Angle, Fixed, Automatic };

/// Which values and format a frame's float combo (by its command id) shows, and its size.
struct ToolbarComboUse {
  ToolbarFrame frame;
  unsigned controlId;
  ToolbarValues values;
  ToolbarFormat format;
  int visibleItems;
  int width;
};
std::span<const ToolbarComboUse> ToolbarComboUses();
/// The use of a frame's combo; null when the frame has no such combo.
const ToolbarComboUse* FindToolbarCombo(ToolbarFrame frame, unsigned controlId);
/// The format a use names, from a frame's tables.
const FloatValueFormat& FormatOf(const ToolbarValueTables& tables, ToolbarFormat format);

// ---- DXF group descriptors --------------------------------------------------------------------

enum class DxfGroupKind { String, Floating, Integer };

struct DxfGroupDescriptor {
  DxfGroupKind kind;
  std::int32_t code;
  const char* valueFormat;  ///< printf format of the value line, with its CR LF
};

/// The writer's groups in their order; codes 42 and 50 each have two records of their own.
std::span<const DxfGroupDescriptor> DxfGroupDescriptors();
/// The first descriptor of a kind and code; null when the table has none.
const DxfGroupDescriptor* FindDxfGroup(DxfGroupKind kind, std::int32_t code);
/// Appends a group: its code by "%5d\r\n", then its value by the descriptor's format.
void WriteDxfGroup(std::string& out, const DxfGroupDescriptor& group, std::string_view text);
void WriteDxfGroup(std::string& out, const DxfGroupDescriptor& group, double value);
void WriteDxfGroup(std::string& out, const DxfGroupDescriptor& group, std::int32_t value);

// ---- list orders ------------------------------------------------------------------------------

/// A list whose positions stand for numbers: position to number and number to position; a
/// position or number not in the list gives the fallback.
class ListOrder {
public:
  constexpr ListOrder(std::span<const int> values, int fallback = 0) : values_(values), fallback_(fallback) {}
  int ValueAt(int position) const;
  int PositionOf(int value) const;
  int Count() const { return static_cast<int>(values_.size()); }

private:
  std::span<const int> values_;
  int fallback_;
};

/// The harmonic view settings' quantity list and second list for a kind of analysis (6 and 8;
/// any other kind has empty lists).
const ListOrder& HarmonicQuantityOrder(int kind);
const ListOrder& HarmonicSecondListOrder(int kind);

}  // namespace kv::common
