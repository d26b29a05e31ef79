// The export wizard's data: settings to fields and back, the file-type rule, the separator
// choice when switching file types, and the checks before the quantities page is left.
#include <gtest/gtest.h>

#include "post/hsexport/hs_export_wizard.h"

namespace {

using namespace kv::post::hs;

TEST(ExportWizard, SettingsRoundTrip) {
  ExportSettings s;
  s.left = 1, s.top = 2, s.right = 5, s.bottom = 6, s.stepX = 0.5, s.stepY = 0.25;
  s.mask = 0b1011;
  s.flags = 0xFF;
  s.separator = 2, s.width = 12, s.precision = 4, s.letter = 'f';
  s.fileName = "/data/out/grid.txt";
  ExportWizardData d = ExportWizardData::FromSettings(s);
  EXPECT_EQ(d.choice, 1);
  EXPECT_EQ(d.folder, "/data/out");
  EXPECT_EQ(d.fileName, "grid.txt");
  EXPECT_EQ(d.format, 2);
  const ExportSettings back = d.ToSettings(ExportSettings{});
  EXPECT_EQ(back.type, 0);
  EXPECT_EQ(back.flags, 0xFF);
  EXPECT_EQ(back.fileName, s.fileName);
  EXPECT_EQ(back.originX, 1);
  EXPECT_EQ(back.letter, 'f');
  EXPECT_EQ(back.mask, s.mask);
  d.choice = 0;
  d.meshFolder = "/m", d.meshName = std::string(300, 'x') + ".txt";
  const ExportSettings mesh = d.ToSettings(ExportSettings{});
  EXPECT_EQ(mesh.type, 1);
  EXPECT_EQ(mesh.fileName.size(), 3u + 300 + 4);  // a long path is never cut
}

TEST(ExportWizard, FileTypesAndSeparators) {
  EXPECT_EQ(WithFileType("grid", ".bin"), "grid.bin");
  EXPECT_EQ(WithFileType("a.b.txt", ".bin"), "a.b.bin");
  // Text to binary with the third separator reduces it to the second; back keeps it.
  EXPECT_EQ(SeparatorIndexFor(2, true), 1);
  EXPECT_EQ(SeparatorIndexFor(1, false), 1);
}

TEST(ExportWizard, QuantitiesPageChecks) {
  const float bounds[4] = {0, 0, 1, 1};
  ExportWizardData d;
  d.left = 0.2f, d.right = 0.8f, d.top = 0.2f, d.bottom = 0.8f, d.stepX = d.stepY = 0.1f;
  EXPECT_EQ(CheckQuantitiesPage(d, bounds), kMsgNoQuantity);  // valid area, nothing chosen
  d.mask = 1;
  EXPECT_EQ(CheckQuantitiesPage(d, bounds), 0u);
  d.stepY = 0;
  EXPECT_EQ(CheckQuantitiesPage(d, bounds), kMsgStepNotPositive);
  d.stepY = 0.1f;
  d.left = 2, d.right = 3;
  EXPECT_EQ(CheckQuantitiesPage(d, bounds), kMsgNoPointInside);
  // Reversed areas are normalised; a grid that steps over the bounds finds no point inside.
  d.left = 0.5f, d.right = -0.5f;
  EXPECT_EQ(CheckQuantitiesPage(d, bounds), 0u);
  d.left = -0.9f, d.right = 1.9f, d.stepX = 2.8f;
  EXPECT_EQ(CheckQuantitiesPage(d, bounds), kMsgNoPointInside);
  ExportWizardData a;
  a.right = 0;
  EXPECT_EQ(CheckGridArea(a), kMsgEmptyWidth);
  a.right = 1, a.bottom = -1;
  EXPECT_EQ(CheckGridArea(a), kMsgEmptyHeight);
}

}  // namespace
