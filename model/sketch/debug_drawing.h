#pragma once
// The text of a debug drawing: one point or straight segment a line, in model coordinates,
// with an optional colour word, size and label:
//   VERTEX|VERT|V|POINT|P x y z [colour [size [label]]]
//   SEGMENT|SEG|S|LINE|L x1 y1 z1 x2 y2 z2 [colour [size [label]]]
// Keywords and colour words ignore letter case. Empty lines are skipped; a line with another
// first word or a coordinate or size that is not a number is refused with its line number.

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace kv::visual {

struct DebugEntity {
  bool segment = false;
  std::array<double, 6> coords{};   ///< x y z (and x2 y2 z2 of a segment)
  std::array<double, 3> color{0.1, 0.1, 0.1};
  double size = 5.0;                ///< point size or line width
  std::string label;                ///< as written after the size, with its leading blank
};

struct RefusedLine {
  int line = 0;  ///< 1-based
  std::string reason;
};

struct DebugDrawing {
  std::vector<DebugEntity> entities;
  std::vector<RefusedLine> refused;
};

/// The colour of a colour word.
std::array<double, 3> DebugColour(std::string_view word);
DebugDrawing ParseDebugDrawing(std::string_view text);

}  // namespace kv::visual
