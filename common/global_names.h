#pragma once
// Fixed texts shared across the program: names of settings values and sections, model
// attribute names, file signatures, the document extensions, line ends and format texts.
// All are constants of the program image; texts are UTF-8.

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace kv::common {

// Settings: value names in the section "Settings", and other section names.
inline constexpr std::string_view kSettingsSection = "Settings";
inline constexpr std::string_view kDxfImportToleranceName = "DXF Import Tolerance";
inline constexpr std::string_view kIgnoreDxfExtentsName = "Ignore DXF Extents";  ///< integer flag
inline constexpr std::string_view kFirstRunName = "FirstRun";                    ///< text, welcome page
inline constexpr std::string_view kShowWelcomeScreenName = "ShowWelcomeScreen";  ///< integer, welcome page
/// Element ids of the welcome page exchanged with the two values above.
inline constexpr std::string_view kWelcomeFirstRunElement = "IdFirstRun";
inline constexpr std::string_view kWelcomeShowAgainElement = "IdShowAgain";
/// The section the welcome page reads and writes its two values in.
inline constexpr std::string_view kWelcomeSettingsSection = kSettingsSection;
/// Section of the circuit results frames' "Layout" and "Views" values.
inline constexpr std::string_view kCircuitWindowSection = "ShowCircuitWindow";
/// Section of the B-H curve editor's size and position.
inline constexpr std::string_view kBHCurveEditorSection = "BHCurveEditorSettings";

// Attribute and entity names.
inline constexpr std::wstring_view kHeightsAttribute = L"Heights";
inline constexpr std::wstring_view kHeightSpacingsAttribute = L"HeightSpacings";
/// Integer attribute that carries the program's entity id on geometric-kernel items.
inline constexpr std::string_view kEntityIdAttribute = "kvEntityID";

// File signatures.
/// Program signature after the archive header of the 3D model and 3D solution archives.
inline constexpr std::string_view kArchiveSignature3d = "KV3D";
inline constexpr std::string_view kDataFileTag = "ED";
/// Version of the newer data files (four label lists); the highest the reader accepts.
inline constexpr std::string_view kDataFileVersion = " 600";
/// Version of the older data files (three label lists).
inline constexpr std::string_view kDataFileOldVersion = " 300";

/// The program's document extensions: problem, model, circuit, then the data files of
/// electrostatics, magnetostatics, DC conduction, heat transfer, AC conduction, stress
/// analysis and AC magnetics.
inline constexpr std::array<std::string_view, 10> kDocumentExtensions = {
    ".pbm", ".mod", ".kcr", ".des", ".dms", ".dcf", ".dht", ".dec", ".dsa", ".dhe"};

/// True when the extension equals one of the document extensions byte for byte (case matters).
bool IsDocumentExtension(std::string_view extension);

// Line ends and format texts (arrays, so that they serve as kv::base::FormatLiteral).
/// Line end of the text exports (mesh text, grid exports).
inline constexpr char kCrLf[] = "\r\n";
/// The brace characters the markup renderer matches.
inline constexpr char kMarkupBraces[] = "{}";
/// Codes that may follow an opening brace: superscript, subscript, Greek.
inline constexpr char kMarkupCodes[] = "+-g";
/// Unit text of a polar angle: the degree sign U+00B0.
inline constexpr char kDegreeSign[] = "\u00B0";
inline constexpr char kDecimalsFormat[] = "%.*f";
inline constexpr char kPointFormat2[] = "%s %s, %s %s";
inline constexpr char kPointFormat3[] = "%s %s, %s %s, %s %s";
inline constexpr char kPairFormat[] = "%s %s : %s %s";
inline constexpr char kRectFormat2[] = "%s %s, %s %s <--> %s %s, %s %s";
inline constexpr char kBoxFormat3[] = "%s %s, %s %s, %s %s <--> %s %s, %s %s, %s %s";

/// The empty texts of the float and length edit controls and of the double edit control;
/// their owners may overwrite them.
std::string& EditFloatEmptyText();
std::string& EditDoubleEmptyText();

// Open data-file images, one shared image per data kind and file.

/// The data kind of a kind of analysis: transient heat transfer (3) shares the data of 2,
/// transient magnetics (7) that of 1.
int DataKindOf(int kindOfAnalysis);

/// Key of an open data-file image: kind first, then the path byte by byte.
struct DataFileKey {
  int kind = 0;
  std::string path;
  friend bool operator<(const DataFileKey& a, const DataFileKey& b) {
    if (a.kind != b.kind) return a.kind < b.kind;
    return a.path < b.path;
  }
};

/// The registry of open data-file images (not owned); the data-file code looks an image up
/// before reading a file and removes it when the image is destroyed.
template <typename Image>
class DataFileImageRegistry {
public:
  /// The image of (kind of analysis, path), or null.
  Image* Find(int kindOfAnalysis, const std::string& path) const {
    auto found = images_.find(DataFileKey{DataKindOf(kindOfAnalysis), path});
    return found == images_.end() ? nullptr : found->second;
  }
  /// Registers an image; false (nothing changed) when one is registered for the key.
  bool Add(int kindOfAnalysis, const std::string& path, Image* image) {
    return images_.emplace(DataFileKey{DataKindOf(kindOfAnalysis), path}, image).second;
  }
  /// Removes the entry of the image, if it is the one registered for the key.
  void Remove(int kindOfAnalysis, const std::string& path, const Image* image) {
    auto found = images_.find(DataFileKey{DataKindOf(kindOfAnalysis), path});
    if (found != images_.end() && found->second == image) images_.erase(found);
  }
  bool Empty() const { return images_.empty(); }
  const std::map<DataFileKey, Image*>& Entries() const { return images_; }

private:
  std::map<DataFileKey, Image*> images_;
};

}  // namespace kv::common
