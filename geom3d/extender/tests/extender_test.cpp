// The 2D-to-3D extender: a coaxial 2D model extended over two layers, and refused inputs.

#include "geom3d/extender/extender.h"

#include "core/progress/exception.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>

namespace kv::geom3d {
namespace {

using legacy::model2d::ReferringModel2d;

constexpr double kPi = std::numbers::pi;

kernel::Segment2 circle(double r) {
  kernel::Segment2 s;
  s.x0 = s.x1 = r;
  s.sweep = 2 * kPi;
  return s;
}

/// A disc of radius r1 inside a ring out to r2, both about the origin.
ReferringModel2d coaxial(double r1, double r2, std::vector<double> heights) {
  ReferringModel2d m;
  m.heights = std::move(heights);
  m.areas.push_back({{{circle(r1)}}, {"core", "core top"}, {"base", "middle", "lid"}});
  m.areas.push_back({{{circle(r2)}, {circle(r1)}}, {"ring", ""}, {}});
  return m;
}

TEST(Extender, CoaxialModelOverTwoLayers) {
  const double r1 = 0.01, r2 = 0.02, h1 = 0.01, h2 = 0.03;
  Model model;
  ExtendModelTo3D(coaxial(r1, r2, {0, h1, h2}), model);
  const UserModel& m = model.userModel();
  ASSERT_EQ(m.regions().size(), 4u);
  // Volumes of the four regions, from the radii and the layer heights.
  std::vector<double> expected = {kPi * r1 * r1 * h1, kPi * (r2 * r2 - r1 * r1) * h1,
                                  kPi * r1 * r1 * (h2 - h1), kPi * (r2 * r2 - r1 * r1) * (h2 - h1)};
  std::vector<double> volumes;
  for (UserRegion* r : m.regions()) volumes.push_back(solidVolume(*r));
  std::sort(expected.begin(), expected.end());
  std::sort(volumes.begin(), volumes.end());
  for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(volumes[i], expected[i], expected[i] * 1e-9) << i;
  // Per layer: the core's bottom, top and side, the ring's bottom, top, inner and outer side;
  // shared are the core's side with the ring's inner side in each layer, and the tops of the
  // first layer with the bottoms of the second: 2 x 7 - 2 - 2 faces.
  EXPECT_EQ(m.faces().size(), 10u);
  std::size_t glued = 0;
  auto& map = const_cast<UserModel&>(m);
  for (auto it = map.darts().begin(); it != map.darts().end(); ++it) glued += map.is_free<3>(it) ? 0 : 1;
  EXPECT_GT(glued, 0u);
  // Labels from the layer texts; an empty text leaves the region unlabelled.
  std::multiset<std::string> labels;
  for (UserRegion* r : m.regions()) labels.insert(r->label);
  EXPECT_EQ(labels, (std::multiset<std::string>{"core", "core top", "ring", ""}));
  // The core's flat faces take the texts of their levels; the one between the layers is shared.
  std::map<std::string, const UserFace*> flat;
  for (UserFace* f : m.faces())
    if (!f->label.empty()) flat[f->label] = f;
  ASSERT_EQ(flat.size(), 3u);
  EXPECT_EQ(model.adjacentUserEntities(*flat["middle"], 3).size(), 2u);
  EXPECT_EQ(model.adjacentUserEntities(*flat["base"], 3).size(), 1u);
  EXPECT_NEAR(faceArea(*flat["lid"]), kPi * r1 * r1, 1e-12);
  EXPECT_EQ(model.stage(), 1);
  const auto box = model.boundingBox();
  EXPECT_NEAR(box[5] - box[2], h2, 1e-9);
  EXPECT_NEAR(box[3] - box[0], 2 * r2, 1e-7);
}

TEST(Extender, RefusedModelsLeaveTheModelAsItWas) {
  ReferringModel2d open;
  open.heights = {0, 1};
  open.areas.push_back({{{{0, 0, 1, 0, 0}, {1, 0, 1, 1, 0}}}, {}, {}});
  struct Case {
    const char* name;
    ReferringModel2d source;
    int code;
  };
  const Case cases[] = {
      {"one level", coaxial(1, 2, {0}), kExtendNoLevels},
      {"two equal levels", coaxial(1, 2, {1, 1}), kExtendNoLevels},
      {"no area", ReferringModel2d{{0, 1}, {}}, kExtendNoAreas},
      {"open outline", open, kExtendBadArea},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Model model;
    ExtendModelTo3D(coaxial(0.01, 0.02, {0, 0.01}), model);
    const auto regions = model.userModel().regions().size();
    try {
      ExtendModelTo3D(c.source, model);
      ADD_FAILURE() << "not refused";
    } catch (const lib::Exception& e) {
      EXPECT_EQ(e.category, 1);
      EXPECT_EQ(e.code, c.code);
      EXPECT_FALSE(e.message.empty());
    }
    EXPECT_EQ(model.userModel().regions().size(), regions);
    EXPECT_EQ(model.kernel().itemCount(), 2u);
  }
}

}  // namespace
}  // namespace kv::geom3d
