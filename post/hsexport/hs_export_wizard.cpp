/*
 * Maps an export settings record to the wizard's page fields and back, and decides whether the
 * wizard's area and quantities may stand. FromSettings seeds the fields; ToSettings writes them
 * over a base record from the caller, so members it does not assign keep the base's values. The
 * checks return at the first failure, and nothing here keeps state between calls.
 */
#include "post/hsexport/hs_export_wizard.h"

#include <algorithm>
#include <filesystem>

namespace kv::post::hs {

namespace {

void Split(const std::string& path, std::string& folder, std::string& name) {
  const std::filesystem::path p(path);
  folder = p.parent_path().string();
  name = p.filename().string();
}

std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return (std::filesystem::path(folder) / name).string();
}

}  // namespace

ExportWizardData ExportWizardData::FromSettings(const ExportSettings& s) {
  ExportWizardData d;
  d.choice = 1;
  d.left = s.left, d.top = s.top, d.right = s.right, d.bottom = s.bottom;
  d.stepX = static_cast<float>(s.stepX), d.stepY = static_cast<float>(s.stepY);
  d.mask = s.mask;
  d.skipOutside = s.flags & ExportFlags::kSkipOutside;
  d.sizeLine = s.flags & ExportFlags::kSizeLine;
  d.separator = s.separator;
  d.precision = s.precision, d.width = s.width;
  // Letters other than 'e' and 'g' fall to index 2, which ToSettings writes back as 'f'.
  d.format = s.letter == 'e' ? 0 : s.letter == 'g' ? 1 : 2;
  d.binary = s.flags & ExportFlags::kBinary;
  d.underscore = s.flags & ExportFlags::kUnderscore;
  d.names = s.flags & ExportFlags::kNames;
  d.symbols = s.flags & ExportFlags::kSymbols;
  d.units = s.flags & ExportFlags::kUnits;
  d.byColumns = s.flags & ExportFlags::kByColumns;
  Split(s.fileName, d.folder, d.fileName);
  // Both exports start from the same path; ToSettings reads only the pair that fits the choice.
  d.meshFolder = d.folder, d.meshName = d.fileName;
  return d;
}

ExportSettings ExportWizardData::ToSettings(ExportSettings s) const {
  s.type = choice == 1 ? 0 : 1;
  s.left = left, s.top = top, s.right = right, s.bottom = bottom;
  s.originX = left, s.originY = top;
  s.stepX = stepX, s.stepY = stepY;
  s.mask = mask;
  // Built from zero, so a bit in the base outside these eight is dropped.
  s.flags = (sizeLine ? ExportFlags::kSizeLine : 0) | (skipOutside ? ExportFlags::kSkipOutside : 0) |
            (binary ? ExportFlags::kBinary : 0) | (underscore ? ExportFlags::kUnderscore : 0) |
            (names ? ExportFlags::kNames : 0) | (symbols ? ExportFlags::kSymbols : 0) | (units ? ExportFlags::kUnits : 0) |
            (byColumns ? ExportFlags::kByColumns : 0);
  s.fileName = choice == 1 ? Join(folder, fileName) : Join(meshFolder, meshName);
  s.separator = separator;
  s.width = width, s.precision = precision;
  s.letter = format == 0 ? 'e' : format == 1 ? 'g' : 'f';
  return s;
}

std::string WithFileType(const std::string& name, const std::string& extension) {
  const std::size_t dot = name.rfind('.');
  return (dot == std::string::npos ? name : name.substr(0, dot)) + extension;
}

int SeparatorIndexFor(int index, bool binary) {
  const int last = binary ? 1 : 2;
  return std::clamp(index, 0, last);
}

unsigned CheckGridArea(const ExportWizardData& d) {
  // The negated comparison makes a NaN extent fail as well.
  if (!(d.right - d.left > 0)) return kMsgEmptyWidth;
  if (!(d.bottom - d.top > 0)) return kMsgEmptyHeight;
  return 0;
}

unsigned CheckQuantitiesPage(const ExportWizardData& d, const float b[4]) {
  if (d.mask == 0) return kMsgNoQuantity;
  if (!(d.stepX > 0) || !(d.stepY > 0)) return kMsgStepNotPositive;
  const float l = std::min(d.left, d.right), r = std::max(d.left, d.right);
  const float t = std::min(d.top, d.bottom), btm = std::max(d.top, d.bottom);
  // Disjoint rectangles are refused before the walk; b holds the smaller corner first, then the
  // larger.
  if (!(r >= b[0] && l <= b[2] && btm >= b[1] && t <= b[3])) return kMsgNoPointInside;
  for (float x = l; x <= r; x += d.stepX) {
    for (float y = t; y <= btm; y += d.stepY) {
      if (x >= b[0] && x <= b[2] && y >= b[1] && y <= b[3]) return 0;
      // In float a small step can vanish: 16777216 + 1 stays 16777216. Without this exit the loop
      // would not end.
      if (y + d.stepY == y) break;
    }
    if (x + d.stepX == x) break;
  }
  return kMsgNoPointInside;
}

}  // namespace kv::post::hs
