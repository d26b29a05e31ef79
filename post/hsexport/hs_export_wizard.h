#pragma once
// The data of the grid export wizard of the harmonic and stress postprocessors, apart from its
// pages: the mapping between the export settings and the wizard's fields, the file-type rule of
// the file name, the separator choice per file type, and the checks before a page is left (the
// grid area, the steps, the chosen quantities, a grid point inside the document).

#include <cstdint>
#include <string>

#include "post/hsexport/hs_export.h"

namespace kv::post::hs {

struct ExportWizardData {
  int choice = 1;  ///< welcome page: 1 grid, 0 mesh (always starts at 1)
  // Quantities page.
  float left = 0, top = 0, right = 1, bottom = 1, stepX = 0.05f, stepY = 0.05f;
  std::uint32_t mask = 0;
  bool skipOutside = false, sizeLine = false;
  // File page.
  int separator = 0, format = 1;  ///< format 0 'e', 1 'g', 2 'f'
  bool binary = false, underscore = false, names = false, symbols = false, byColumns = false, units = false;
  int precision = 6, width = 16;
  std::string folder, fileName;      ///< grid export
  std::string meshFolder, meshName;  ///< mesh export

  static ExportWizardData FromSettings(const ExportSettings& s);
  /// The settings after Finish; the path is folder joined with the name (never cut).
  ExportSettings ToSettings(ExportSettings base) const;
};

/// The name with its part after the last '.' (all of it without a '.') replaced by extension.
std::string WithFileType(const std::string& name, const std::string& extension);
/// The separator index after a change of file type: text offers three, binary two.
int SeparatorIndexFor(int index, bool binary);

/// Message numbers of the checks (0: passes).
inline constexpr unsigned kMsgEmptyWidth = 35417, kMsgEmptyHeight = 35418, kMsgStepNotPositive = 32774,
                          kMsgNoQuantity = 35445, kMsgNoPointInside = 35446;
/// The grid-size line's numbers nx, ny and nx * ny, and the area checks (width then height).
unsigned CheckGridArea(const ExportWizardData& d);
/// Leaving the quantities page: a quantity chosen, steps above 0, and a grid point inside both
/// the area (normalised) and the document's bounds.
unsigned CheckQuantitiesPage(const ExportWizardData& d, const float bounds[4]);

}  // namespace kv::post::hs
