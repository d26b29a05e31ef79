#pragma once
// Grid and mesh export of the harmonic and stress postprocessors: the export settings record
// (its defaults, its form from a results document and from automation, the number format),
// the run-wide settings of each postprocessor, and the two writers: chosen quantities on a
// regular grid of points (text or binary), and the whole mesh with nodal values, labels and
// boundary segments (text). The writers read the document through ExportSource and write
// the whole file atomically.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/problem_kind.h"

namespace kv::post::hs {

namespace ExportFlags {
inline constexpr std::int32_t kByColumns = 0x01;  ///< x in the outer loop; 32-bit floats in binary files
inline constexpr std::int32_t kSkipOutside = 0x02;
inline constexpr std::int32_t kBinary = 0x04;
inline constexpr std::int32_t kSymbols = 0x08;
inline constexpr std::int32_t kNames = 0x10;
inline constexpr std::int32_t kUnits = 0x20;
inline constexpr std::int32_t kUnderscore = 0x40;
inline constexpr std::int32_t kSizeLine = 0x80;
}  // namespace ExportFlags

struct ExportSettings {
  std::int32_t type = 0;  ///< 0 grid, 1 mesh, 2 none
  double originX = 0, originY = 0;
  double stepX = static_cast<double>(0.05f), stepY = static_cast<double>(0.05f);
  float left = 0, top = 0, right = 1, bottom = 1;
  std::uint32_t mask = 0;  ///< bit i: quantity number i
  std::int32_t flags = 0xE8;
  std::int32_t separator = 0;  ///< 0 tab, 1 comma, 2 spaces in fixed width
  std::int32_t width = 16;
  std::int32_t precision = 6;
  char letter = 'g';
  std::string fileName = "_Export.txt";

  /// Area and origin from the document's rectangle (left, top, right, bottom), steps 5 % of its
  /// extents, mask 0, the document path with the extension of the chosen file type.
  void InitFromDocument(const float bounds[4], const std::string& documentPath);
  /// "%#" for binary files; else "%#", "-" unless the separator is 2, width, ".", precision, letter.
  std::string GetNumberFormat() const;
  char SeparatorChar() const { return separator == 0 ? '\t' : separator == 1 ? ',' : ' '; }
};

/// The extension (4 characters from the first '.') of the text or binary line of the file
/// type text 35439, or of the mesh text 35440 when mesh is set.
std::string ExportExtension(bool binary, bool mesh = false);

/// What automation hands an export (the fields of its export-settings object).
struct AutomationExportSettings {
  double left = 0, top = 0, right = 1, bottom = 1, stepX = 0.05, stepY = 0.05;
  std::int32_t type = 0;
  std::string fileName;
  bool binary = false;
  bool complete = true;  ///< every field could be read
};
/// Overwrites the settings from automation: type (0 grid, 1 mesh, else 2), file name, binary
/// flag, and, when the reads succeeded, area, steps and origin (the area's corner of smallest
/// x and y).
void ReadFromAutomation(ExportSettings& s, const AutomationExportSettings& a);

/// The run-wide settings of each postprocessor (created with their defaults on first use).
ExportSettings& HarmonicRunSettings();
ExportSettings& StressRunSettings();

/// The export command's settings: the copy's run-wide record, initialised from the document
/// (its bounds and path) while its quantity mask is 0.
ExportSettings& PrepareRunSettings(ExportSettings& run, const float bounds[4], const std::string& documentPath);

/// The mesh export's view of a document.
struct MeshExportData {
  struct Node {
    float x = 0, y = 0;
  };
  struct Triangle {
    std::int32_t node[3] = {0, 0, 0};
    std::int32_t label = -1;
    std::vector<float> values;  ///< values per vertex, vertex by vertex
  };
  struct Label {
    std::string name;
    bool hasValues = false;
    std::vector<float> values;
  };
  struct Segment {
    std::int32_t a = 0, b = 0, side0 = -1, side1 = -1;
  };
  std::vector<Node> nodes;
  std::vector<Triangle> triangles;
  std::vector<Label> labels;
  std::vector<Segment> segments;
  int valuesPerVertex = 5;
  bool axisymmetric = false;
  int kind = KindCode(ProblemKind::Stress);
  double lengthFactor = 1;
};

/// What the grid writer needs of a document.
class ExportSource {
public:
  virtual ~ExportSource() = default;
  /// The document's bounding rectangle: left, top, right, bottom.
  virtual void Bounds(float out[4]) const = 0;
  /// Quantity numbers 0 .. count - 1 are selectable (22 harmonic, 21 stress).
  virtual int ExportQuantityCount() const = 0;
  /// The values of every selectable quantity at the point; false outside every active block.
  virtual bool EvaluateForExport(float x, float y, std::vector<float>& values) const = 0;
  virtual std::string QuantityName(int number) const = 0;
  virtual std::string QuantitySymbol(int number) const = 0;
  virtual std::string QuantityUnit(int number) const = 0;
  virtual int GeometryClass() const = 0;
  virtual bool PolarCoordinates() const = 0;
  virtual int LengthUnit() const = 0;
  virtual MeshExportData MeshForExport() const = 0;
};

/// The grid file's bytes.
std::vector<std::uint8_t> GridExportBytes(const ExportSource& doc, const ExportSettings& s);
/// The mesh file's bytes.
std::vector<std::uint8_t> MeshExportBytes(const MeshExportData& mesh);

/// Writes the grid (type 0) or the mesh (type 1) file atomically to the settings' file name.
/// Returns an empty text, or the reason the file could not be written (nothing is written then).
std::string WriteGridExport(const ExportSource& doc, const ExportSettings& s);
std::string WriteMeshExport(const ExportSource& doc, const ExportSettings& s);

/// Runs the export the settings name: the mesh writer for type 1, the grid writer for 0, nothing
/// for any other type (empty text).
std::string RunExport(const ExportSource& doc, const ExportSettings& s);

/// The settings an export of the document starts from: InitFromDocument over its bounds.
ExportSettings DocumentExportSettings(const ExportSource& doc, const std::string& documentPath);

/// The export automation asks of a document: its settings overwritten from automation, the
/// quantities of the given codes (each made a quantity number by the document's rule), or with
/// no codes the first quantity alone (answer 1, else 0); then the grid or the mesh writer.
/// Returns the answer and the reason the file could not be written (empty on success).
std::pair<int, std::string> AutomationExport(const ExportSource& doc, ExportSettings s, const AutomationExportSettings& a,
                                             const std::vector<std::int32_t>* codes,
                                             const std::function<std::int32_t(std::int32_t)>& quantityNumber);

/// The grid size: nx = int((right - left) / step x) + 1, ny likewise (0 for a step not above 0).
std::pair<int, int> GridSize(const ExportSettings& s);

}  // namespace kv::post::hs
