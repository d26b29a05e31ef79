// The 3D extension of a 2D model: the model the extender reads, built from the document's
// areas, holes, arcs and height levels, and the 2D/3D switch giving the 3D model.

#include "shell/model_extension.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <filesystem>
#include <numbers>
#include <set>
#include <string>

#include "core/progress/exception.h"
#include "geom3d/model/model.h"
#include "geom3d/model/model_file.h"
#include "model/document/model_lifecycle.h"
#include "model/document/selection_state.h"
#include "model/tests/level_fixture.h"
#include "platform/base/services/prompt.h"

namespace {

using kv::legacy::model2d::ReferringModel2d;
constexpr double kPi = std::numbers::pi;

class ModelExtensionTest : public model_test::LevelTest {
protected:
  ModelExtensionTest() {
    ModelSpace::ModelDocumentServices s = ModelSpace::GetModelDocumentServices();
    s.buildExtension = [](ModelSpace::CModelDocImpl& d) { return kv::shell::BuildModelExtension(d); };
    previous = ModelSpace::SetModelDocumentServices(s);
    // Refusals are read from the prompts asked, which a quiet run would only log.
    wasQuiet = kv::base::PromptsQuiet();
    kv::base::SetPromptsQuiet(false);
  }
  ~ModelExtensionTest() override {
    kv::base::SetPromptsQuiet(wasQuiet);
    ModelSpace::SetModelDocumentServices(previous);
  }

  /// Iron: a unit square with a square hole, levels 0 and 0.5. Air: the unit square beside it
  /// with an arc of 90 degrees for its top, levels 0, 0.25 and 0.5. The hole has no levels.
  void TwoAreas() {
    Square(0, 0, 1, 1);
    Square(0.25f, 0.25f, 0.75f, 0.75f);
    Edge(1, 0, 2, 0);
    Edge(2, 0, 2, 1);
    Edge(2, 1, 1, 1, kPi / 2);
    iron = RegionAt(0.1f, 0.1f);
    air = RegionAt(1.5f, 0.5f);
    ASSERT_NE(iron, nullptr);
    ASSERT_NE(air, nullptr);
    ASSERT_NE(RegionAt(0.5f, 0.5f), nullptr);
    SetLevels(iron, {{0, "floor", "iron", 0}, {0.5, "", "", 0}});
    SetLevels(air, {{0, "", "air", 0}, {0.25, "middle", "upper air", 0}, {0.5, "lid", "", 0}});
  }

  ModelSpace::ModelDocumentServices previous;
  bool wasQuiet = false;
  ModelSpace::maArea* iron = nullptr;
  ModelSpace::maArea* air = nullptr;
};

/// The area of an outline's loops, counting arcs by their segments; holes subtract.
double OutlineArea(const kv::kernel::Outline& outline) {
  double total = 0;
  for (std::size_t i = 0; i < outline.size(); ++i) {
    double sum = 0;
    for (const auto& s : outline[i]) {
      sum += s.x0 * s.y1 - s.x1 * s.y0;
      if (s.sweep != 0) {
        const double r2 = (s.x0 - s.cx) * (s.x0 - s.cx) + (s.y0 - s.cy) * (s.y0 - s.cy);
        sum += r2 * (s.sweep - std::sin(s.sweep));
      }
    }
    total += i == 0 ? std::abs(sum / 2) : -std::abs(sum / 2);
  }
  return total;
}

TEST_F(ModelExtensionTest, TheExtenderReadsTheAreasWithTheirLoopsAndLevels) {
  TwoAreas();
  const ReferringModel2d m = kv::shell::ReferringModelOf(*doc);
  EXPECT_EQ(m.heights, (std::vector<double>{0, 0.25, 0.5}));
  ASSERT_EQ(m.areas.size(), 2u);
  const double segment = 0.5 / 2 * (kPi / 2 - 1);  // the arc's cap over the chord, r^2 = 0.5
  int seen = 0;
  for (const auto& a : m.areas) {
    if (a.layerTexts.at(0) == "iron") {
      ++seen;
      ASSERT_EQ(a.outline.size(), 2u);
      EXPECT_NEAR(OutlineArea(a.outline), 0.75, 1e-6);
      // The iron's one layer runs through the air's level at 0.25.
      EXPECT_EQ(a.layerTexts, (std::vector<std::string>{"iron", "iron"}));
      EXPECT_EQ(a.levelTexts, (std::vector<std::string>{"floor", "", ""}));
    } else {
      ++seen;
      ASSERT_EQ(a.outline.size(), 1u);
      EXPECT_NEAR(OutlineArea(a.outline), 1 + segment, 1e-6);
      EXPECT_EQ(a.layerTexts, (std::vector<std::string>{"air", "upper air"}));
      EXPECT_EQ(a.levelTexts, (std::vector<std::string>{"", "middle", "lid"}));
    }
  }
  EXPECT_EQ(seen, 2);
}

TEST_F(ModelExtensionTest, SwitchingTo3dGivesTheExtendedModel) {
  TwoAreas();
  doc->OnSwitch2d3d();
  ASSERT_TRUE(doc->mode3d);
  const auto model = doc->GetModel3d();
  ASSERT_NE(model, nullptr);
  const auto& regions = model->userModel().regions();
  ASSERT_EQ(regions.size(), 4u);
  std::multiset<std::string> labels;
  double volume = 0;
  for (const auto* r : regions) {
    labels.insert(r->label);
    volume += kv::geom3d::solidVolume(*r);
  }
  EXPECT_EQ(labels, (std::multiset<std::string>{"air", "iron", "iron", "upper air"}));
  const double segment = 0.5 / 2 * (kPi / 2 - 1);
  EXPECT_NEAR(volume, 0.75 * 0.5 + (1 + segment) * 0.5, 1e-3);
  std::set<std::string> faceLabels;
  for (const auto* f : model->userModel().faces())
    if (!f->label.empty()) faceLabels.insert(f->label);
  EXPECT_EQ(faceLabels, (std::set<std::string>{"floor", "middle", "lid"}));
}

TEST_F(ModelExtensionTest, RefusedModelsAreReportedAndTheirAreasSelected) {
  struct Case {
    const char* name;
    std::vector<model_test::LevelSpec> levels;  // of the left square; the right one has 0 and 1
    unsigned message;
    bool leftSelected;
  };
  const Case cases[] = {
      // The left square at one height only: it is selected, the right one is not.
      {"single level", {{0.1, "", "core", 0}}, ModelSpace::model_msg::kSingleLevel, true},
      // No square with levels: no heights to extend between.
      {"no levels", {}, ModelSpace::model_msg::kLevelsIncomplete, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Release();
    MakeDocument();
    outer = doc->GetAreaPool().Alloc();
    outer->label = -1;
    Square(0, 0, 1, 1);
    Square(1, 0, 2, 1);
    ModelSpace::maArea* left = RegionAt(0.5f, 0.5f);
    ModelSpace::maArea* right = RegionAt(1.5f, 0.5f);
    ASSERT_TRUE(left && right);
    if (!c.levels.empty()) {
      SetLevels(left, c.levels);
      SetLevels(right, {{0, "", "", 0}, {1, "", "", 0}});
    }
    kv::base::ScopedScriptedPrompts prompts;
    doc->OnSwitch2d3d();
    EXPECT_FALSE(doc->mode3d);
    ASSERT_EQ(prompts.Asked().size(), 1u);
    EXPECT_EQ(prompts.Asked()[0].helpId, c.message);
    EXPECT_EQ(doc->GetModel3d(), nullptr);
    const ModelSpace::SelectionContext& context = doc->GetSelectionContext();
    EXPECT_EQ(ModelSpace::IsSelectedIn(*left, context), c.leftSelected);
    EXPECT_FALSE(ModelSpace::IsSelectedIn(*right, context));
  }
}

TEST_F(ModelExtensionTest, ACurrentCompanionArchiveIsReadInsteadOfExtending) {
  TwoAreas();
  // The model file, and a companion archive holding a different 3D model (the air alone).
  const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "model-extension";
  std::filesystem::create_directories(dir);
  const std::filesystem::path path = dir / "two-areas.fmd";
  { std::ofstream(path) << "model"; }
  doc->SetPathName(path, false);
  doc->kv::doc::Document::SetModifiedFlag(false);
  const std::filesystem::path archive = ModelSpace::Model3dCompanionPath(path);
  {
    ReferringModel2d alone = kv::shell::ReferringModelOf(*doc);
    alone.areas.resize(1);
    kv::geom3d::Model stored;
    kv::geom3d::ExtendModelTo3D(alone, stored);
    ASSERT_TRUE(kv::geom3d::saveModelFile(stored, archive.string()));
  }
  struct Case {
    const char* name;
    bool modified;      // the 2D model changed since it was saved
    bool damaged;       // the archive does not read
    std::size_t regions;
  };
  for (const Case& c : {Case{"current", false, false, 2}, Case{"2D model modified", true, false, 4},
                        Case{"archive damaged", false, true, 4}}) {
    SCOPED_TRACE(c.name);
    doc->kv::doc::Document::SetModifiedFlag(c.modified);
    if (c.damaged) {
      std::filesystem::resize_file(archive, std::filesystem::file_size(archive) / 2);
      std::filesystem::last_write_time(archive, std::filesystem::last_write_time(path) + std::chrono::seconds(1));
    }
    const auto model = kv::shell::BuildModelExtension(*doc);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->userModel().regions().size(), c.regions);
    EXPECT_EQ(model->fileName, archive.string());
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
