/*
 * Leads an export of field values from stored settings to a written file. GridExportWizard unpacks
 * an ExportSettings into its page fields, moves between pages with Next and Back, and packs the
 * fields again in Collect; WriteExportFile then picks the writer by mode. Next checks the grid
 * before the file page opens, and CheckTarget tests the file name, whose confirmation is dropped
 * when the name changes. One settings object is shared for the whole run.
 */
#include "post/valuesview/grid_export.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <system_error>

#include "common/resource_texts.h"
#include "platform/base/res/resource_module.h"
#include "post/generaldoc/general_document.h"
#include "post/valuesview/wizards.h"

namespace kv::post::valuesview {

namespace {
namespace fs = std::filesystem;

// Both limits stay below 32, so each quantity has its own bit in the 32-bit masks.
constexpr int kLastQuantity = 26, kLastQuantityOfOtherFamilies = 8;

/// The name without what follows its last '.' and with the extension.
std::string WithExtension(const std::string& name, const std::string& extension) {
  // Only the last dot counts: "a.b.txt" with ".bin" becomes "a.b.bin". A name without a dot just
  // gets the extension added.
  const std::size_t dot = name.rfind('.');
  return (dot == std::string::npos ? name : name.substr(0, dot)) + extension;
}

/// The first grid coordinate not below `from` (start, start + step, ...), or the start itself.
float FirstAtOrAbove(float start, float step, float from) {
  if (start >= from) return start;
  // With start 0, step 0.5 and from 1.2, the ceiling of 2.4 is 3 and the result 1.5. The step must
  // be positive, which LeaveQuantities makes sure of through ComputeGridSize before calling.
  const double k = std::ceil((static_cast<double>(from) - start) / step);
  return static_cast<float>(start + k * step);
}
}  // namespace

values::ExportSettings& GeneralRunExportSettings() {
  // Created on the first call and handed out by reference, so changes last until the program ends.
  static values::ExportSettings settings;
  return settings;
}

values::ExportSettings& PrepareGeneralExport(const ResultsDocument& doc) {
  values::ExportSettings& s = GeneralRunExportSettings();
  // An empty mask means not filled yet. Once a quantity is set, later calls keep the settings,
  // even for another document.
  if (s.quantityMask == 0) {
    s.InitFromDocument(doc);
    if (!doc.GetPathName().empty()) {
      fs::path p = doc.GetPathName();
      p.replace_extension(GridExportExtension((s.flags & 4) != 0, false));
      s.fileName = p;
    }
  }
  return s;
}

std::string GridExportExtension(bool binary, bool mesh) {
  // The grid text has one line for text files and one for binary files; for the mesh only the
  // first line is used.
  const std::string line = kv::base::GetLine(kv::base::LoadResString(mesh ? 35440u : 35439u), mesh ? 0 : (binary ? 1 : 0));
  const std::size_t dot = line.find('.');
  // Takes the dot and up to three characters after it. The fixed extensions below serve when the
  // text has no dot.
  if (dot != std::string::npos) return line.substr(dot, 4);
  return binary && !mesh ? ".bin" : ".txt";
}

std::vector<OfferedQuantity> OfferedQuantitiesOf(const ResultsDocument& doc) {
  std::vector<OfferedQuantity> out;
  const std::uint32_t defined = doc.DefinedQuantityMask();
  const int last = doc.Family() == 0 ? kLastQuantity : kLastQuantityOfOtherFamilies;
  for (int i = 0; i <= last; ++i) {
    if (!(defined & (1u << i))) continue;
    std::string text = doc.GetQuantityName(i) + " " + doc.GetQuantitySymbol(i);
    kv::common::StripLabelMarkup(text);
    out.push_back({i, text, false});
  }
  return out;
}

GridExportWizard::GridExportWizard(const ResultsDocument& doc, const values::ExportSettings& s)
    : GridExportWizard(OfferedQuantitiesOf(doc), values::ModelExtent(doc), s) {}

GridExportWizard::GridExportWizard(std::vector<OfferedQuantity> offered, const std::array<float, 4>& extent,
                                   const values::ExportSettings& s)
    : quantities(std::move(offered)), extent_(extent) {
  // These bits mirror the ones Collect writes; a change to one side needs the same change on the
  // other.
  countsLine = s.flags & 128;
  withoutValue = (s.flags & 2) ? 1 : 0;
  x1 = s.area[0], y1 = s.area[1], x2 = s.area[2], y2 = s.area[3];
  dx = static_cast<float>(s.dx), dy = static_cast<float>(s.dy);
  // Keeps the value within the three choices, whatever the settings hold.
  separator = std::clamp(s.separator, 0, 2);
  binary = s.flags & 4;
  // Any letter besides 'e' and 'g' is shown as the third choice, which Collect writes back as 'f'.
  letter = s.conversion == 'e' ? 0 : s.conversion == 'g' ? 1 : 2;
  joiner = s.flags & 64, names = s.flags & 16, symbols = s.flags & 8, units = s.flags & 32;
  order = (s.flags & 1) ? 1 : 0;
  width = s.width, precision = s.precision;
  // Name and extension to the name fields, drive and folder to the folder fields.
  fileName = meshName = s.fileName.filename().string();
  folder = meshFolder = s.fileName.parent_path().string();
  // The range is tested before the shift, since shifting a 32-bit value by 32 or more is
  // undefined.
  for (OfferedQuantity& q : quantities) q.checked = q.number >= 0 && q.number < 32 && (s.quantityMask & (1u << q.number)) != 0;
}

unsigned GridExportWizard::Buttons() const {
  switch (page_) {
    case kWelcome: return WizardButtons::kNext;
    case kQuantities: return WizardButtons::kBack | WizardButtons::kNext;
    case kFile: return fileName.empty() ? 0u : WizardButtons::kBack | WizardButtons::kFinish;
    case kMesh: return meshName.empty() ? 0u : WizardButtons::kBack | WizardButtons::kFinish;
  }
  return 0;
}

void GridExportWizard::CheckAll(bool checked) {
  for (OfferedQuantity& q : quantities) q.checked = checked;
}

GridSize GridExportWizard::ComputeGridSize() const {
  GridSize g;
  // Written as a negation so that NaN is refused too. The field number names the input at fault: 0
  // width, 1 height, 2 and 3 the steps.
  if (!(dx > 0)) return g.error = GridExportTexts::kNonPositiveStep, g.field = 2, g;
  if (!(dy > 0)) return g.error = GridExportTexts::kNonPositiveStep, g.field = 3, g;
  // Corners in either order: leaving the page puts them in order.
  const float w = std::fabs(x2 - x1), h = std::fabs(y2 - y1);
  if (!(w > 0)) return g.error = GridExportTexts::kEmptyWidth, g.field = 0, g;
  if (!(h > 0)) return g.error = GridExportTexts::kEmptyHeight, g.field = 1, g;
  // Points are whole steps plus one: width 10 with step 3 gives 4, at 0, 3, 6 and 9. Rounding the
  // quotient to float before truncating lets 1 / 0.1f count as 10 steps instead of 9.
  g.nx = static_cast<long long>(static_cast<float>(w / dx)) + 1;
  g.ny = static_cast<long long>(static_cast<float>(h / dy)) + 1;
  return g;
}

void GridExportWizard::SetBinary(bool on) {
  binary = on;
  fileName = WithExtension(fileName, GridExportExtension(binary, false));
  // The earlier confirmation was for the old name, so the new target has to be checked again.
  fileConfirmed = false;
}

void GridExportWizard::SetFileName(const std::string& name) {
  fileName = name;
  fileConfirmed = false;
}

void GridExportWizard::SetMeshName(const std::string& name) {
  meshName = name;
  meshConfirmed = false;
}

bool GridExportWizard::LeaveQuantities() {
  bool any = false;
  for (const OfferedQuantity& q : quantities) any = any || q.checked;
  if (!any) return failure_ = GridExportTexts::kNoQuantity, false;
  // Must come before the overlap test, which takes x1 and y1 as the lower corner.
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  const GridSize size = ComputeGridSize();
  if (size.error != 0) return failure_ = size.error, failureField_ = size.field, false;
  // Some grid point must lie in both the area and the model's extent.
  const std::array<float, 4>& e = extent_;
  const float left = std::max(x1, e[0]), right = std::min(x2, e[2]);
  const float bottom = std::max(y1, e[1]), top = std::min(y2, e[3]);
  const bool overlaps = left <= right && bottom <= top;
  // Overlapping areas are not enough: a grid from 0 in steps of 10 has no point in a model from 12
  // to 18, since the first one at or above 12 is 20. Each axis can be tested alone because the
  // grid holds every pairing of its x and y positions.
  if (!overlaps || FirstAtOrAbove(x1, dx, left) > right || FirstAtOrAbove(y1, dy, bottom) > top)
    return failure_ = GridExportTexts::kMissesModel, false;
  return true;
}

void GridExportWizard::OnShow(Page page) {
  page_ = page;
  // Only the first showing sets the extension, so a name edited by the user survives going back
  // and forth.
  if (page == kFile && !fileShown_) {
    fileShown_ = true;
    fileName = WithExtension(fileName, GridExportExtension(binary, false));
  }
  if (page == kMesh && !meshShown_) {
    meshShown_ = true;
    meshName = WithExtension(meshName, GridExportExtension(false, true));
  }
}

bool GridExportWizard::Next() {
  // Clears the last error first, so a failure code always belongs to the latest move.
  failure_ = 0, failureField_ = -1;
  switch (page_) {
    case kWelcome:
      OnShow(choice == 1 ? kQuantities : kMesh);
      return true;
    case kQuantities:
      if (!LeaveQuantities()) return false;
      OnShow(kFile);
      return true;
    // The file and mesh pages are the last ones; they are left by finishing or by Back.
    default:
      return false;
  }
}

bool GridExportWizard::Back() {
  failure_ = 0, failureField_ = -1;
  switch (page_) {
    case kQuantities:
    case kMesh:
      OnShow(kWelcome);
      return true;
    case kFile:
      OnShow(kQuantities);
      return true;
    default:
      return false;
  }
}

fs::path GridExportWizard::TargetPath() const {
  return page_ == kMesh ? fs::path(meshFolder) / meshName : fs::path(folder) / fileName;
}

GridExportWizard::Target GridExportWizard::CheckTarget() {
  if (page_ == kMesh ? meshConfirmed : fileConfirmed) return Target::Accept;
  const fs::path path = TargetPath();
  std::error_code ec;
  // An existing file is reported without being touched; the caller has to confirm before this
  // returns Accept.
  if (fs::exists(path, ec)) return Target::Exists;
  {
    // Creating the file is the test for write access. The inner block closes the stream before the
    // removal, as Windows doesn't delete a file that is still open this way.
    std::ofstream test(path, std::ios::binary);
    if (!test) return failure_ = GridExportTexts::kCannotCreate, Target::CannotCreate;
  }
  // Removes the empty trial file, so nothing is left behind if the export is not carried out.
  fs::remove(path, ec);
  ConfirmTarget();
  return Target::Accept;
}

values::ExportSettings GridExportWizard::Collect() const {
  values::ExportSettings s;
  // Choice 0 is the mesh export and becomes mode 1; the grid export is mode 0, as WriteExportFile
  // expects.
  s.mode = choice == 0 ? 1 : 0;
  s.area = {x1, y1, x2, y2};
  s.x0 = x1, s.y0 = y1;
  s.dx = dx, s.dy = dy;
  s.quantityMask = 0;
  for (const OfferedQuantity& q : quantities)
    if (q.checked) s.quantityMask |= 1u << q.number;
  s.flags = (countsLine ? 128 : 0) | (withoutValue == 1 ? 2 : 0) | (binary ? 4 : 0) | (joiner ? 64 : 0) |
            (names ? 16 : 0) | (symbols ? 8 : 0) | (units ? 32 : 0) | (order == 1 ? 1 : 0);
  std::string path = (choice == 0 ? fs::path(meshFolder) / meshName : fs::path(folder) / fileName).string();
  if (path.size() > 259) path.resize(259);
  s.fileName = path;
  s.separator = separator;
  s.width = width, s.precision = precision;
  s.conversion = letter == 0 ? 'e' : letter == 1 ? 'g' : 'f';
  return s;
}

std::string WriteExportFile(const ResultsDocument& doc, const values::ExportSettings& settings,
                            const values::ExportProgress& progress) {
  // Only the grid writer reports progress. An unknown mode writes nothing and returns an empty
  // string.
  switch (settings.mode) {
    case 0: return values::WriteGridFile(doc, settings, progress);
    case 1: return values::WriteMeshFile(doc, settings);
    default: return {};
  }
}

}  // namespace kv::post::valuesview
