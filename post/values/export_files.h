#pragma once
// The export files of the general results document: the grid file (the values of chosen local
// quantities at the points of a rectangular grid, as text columns or binary numbers) and the
// mesh file (nodes, triangles with their node values, block labels and boundary segments, as
// text). Text lines end in CR LF; numbers are printf-formatted.

#include <array>
#include <functional>
#include <cstdint>
#include <filesystem>
#include <string>

namespace kv::post {
class ResultsDocument;
}

namespace kv::post::values {

/// The export settings record (lengths in the problem's length unit).
struct ExportSettings {
  int mode = 0;  ///< 0 grid file, 1 mesh file, 2 nothing
  double x0 = 0, y0 = 0;
  double dx = static_cast<float>(0.05), dy = static_cast<float>(0.05);
  std::array<float, 4> area{0, 0, 1, 1};  ///< x1, y1, x2, y2
  std::uint32_t quantityMask = 0;         ///< bit i: local quantity i
  int flags = 232;  ///< 1 column order (binary: single precision), 2 skip points without value, 4 binary,
                    ///< 8 symbols, 16 names, 32 units, 64 "_" joiner, 128 counts line
  int separator = 0;  ///< 0 tab, 1 comma, 2 blank
  int width = 16, precision = 6;
  char conversion = 'g';
  std::filesystem::path fileName = "_Export.txt";

  char SeparatorChar() const { return separator == 0 ? '\t' : separator == 1 ? ',' : ' '; }
  /// "%#", "-" for text files unless blank-separated, the width, ".", the precision, the letter.
  std::string GetNumberFormat() const;
  /// Area = the model's extent, start at its corner, steps 5 % of its width and height.
  void InitFromDocument(const ResultsDocument& doc);
};

/// The model's extent rectangle (x1, y1, x2, y2) in the document's length unit.
std::array<float, 4> ModelExtent(const ResultsDocument& doc);

/// Told the share of the grid's rows written (0 to 1) after each row; false stops the export.
using ExportProgress = std::function<bool(double)>;

/// Both return an empty text on success, else why the file could not be written. A grid
/// export stopped by its progress writes nothing (an older file stays as it was).
std::string WriteGridFile(const ResultsDocument& doc, const ExportSettings& settings,
                          const ExportProgress& progress = {});
std::string WriteMeshFile(const ResultsDocument& doc, const ExportSettings& settings);

}  // namespace kv::post::values
