// The electrostatic label data of a 3D problem: lists by dimension, decoding, caching,
// formulas of x, y, z and the failures of missing labels.

#include "solver3d/es/data_es3d.h"

#include "core/progress/exception.h"
#include "data/records/label_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <stdexcept>

namespace kv::solver {
namespace {

// An in-memory label store that counts its lookups. The finder's closure points at this object, so
// it has to outlive the supplier; std::map keeps the returned record pointers valid as more labels
// are added.
struct Labels {
  std::map<std::pair<std::string, int>, LabelData> records;
  std::map<std::pair<std::string, int>, int> lookups;
  LabelData& add(const std::string& name, int list) {
    auto& r = records[{name, list}];
    r = LabelData(static_cast<std::uint32_t>(list), name.c_str());
    return r;
  }
  LabelFinder finder() {
    return [this](const std::string& name, int list) -> const LabelData* {
      // Counted before the search, so failed lookups show too.
      ++lookups[{name, list}];
      auto it = records.find({name, list});
      return it == records.end() ? nullptr : &it->second;
    };
  }
};

void addFloat(LabelData& l, int code, float v) { l.AddItem(&v, static_cast<std::uint16_t>(code), sizeof v); }
void addFormula(LabelData& l, int code, const char* text) {
  // The length includes the terminating zero.
  l.AddItem(text, static_cast<std::uint16_t>(code | kTagFormula), std::strlen(text) + 1);
}

// The list number is 3 minus the dimension: a region is sought in list 0, a face in list 1, an
// edge in list 2.
TEST(DataES3D, ListsByDimensionAndDecodedOnce) {
  Labels labels;
  {
    LabelData& block = labels.add("glass", 0);
    const float perm[2] = {2.5f, 7.0f};
    block.AddItem(perm, 0, sizeof perm);
    addFloat(block, 20, 3.0f);
  }
  {
    // The same name as a face (edge list) with a potential, and as an edge (vertex list)
    // floating; the later potential item replaces the earlier one.
    LabelData& face = labels.add("wall", 1);
    const float linear[3] = {1.0f, 0.0f, 0.0f};
    face.AddItem(linear, 100, sizeof linear);
    addFloat(face, 200, 4.0f);
    LabelData& edge = labels.add("wall", 2);
    // No payload: the item's presence alone makes the edge floating.
    edge.AddItem(nullptr, 140, 0);
  }
  auto data = createDataSupplier3D(labels.finder());
  const auto* region = data->entityData(3, "glass");
  // The first of the two floats is the one read here. 2.5 is exact in binary, so widening it to
  // double allows an exact comparison.
  EXPECT_EQ(region->permittivity(), 2.5);
  ASSERT_NE(region->charge(), nullptr);
  EXPECT_TRUE(region->charge()->isConstant());
  EXPECT_EQ(region->charge()->constant(), 3.0);
  EXPECT_EQ(region->isFloating(), 0);
  EXPECT_THROW(region->potential(), std::logic_error);
  EXPECT_EQ(data->entityData(3, "glass"), region);
  // The repeated request was answered with the same object, without asking the finder again.
  EXPECT_EQ((labels.lookups[{"glass", 0}]), 1);

  const auto* face = data->entityData(2, "wall");
  const auto* edge = data->entityData(1, "wall");
  // A cache has to key on the dimension as well as the name, or the edge would receive the face's
  // data.
  EXPECT_NE(face, edge);
  ASSERT_NE(face->potential(), nullptr);
  EXPECT_EQ(face->potential()->constant(), 4.0);
  EXPECT_EQ(face->isFloating(), 0);
  EXPECT_EQ(edge->isFloating(), 1);
  EXPECT_EQ(edge->potential(), nullptr);
  EXPECT_THROW(face->permittivity(), std::logic_error);
}

TEST(DataES3D, FormulasAreEvaluatedAtThePoint) {
  Labels labels;
  addFormula(labels.add("ramp", 1), 201, "1000*x + 2000*z");
  addFormula(labels.add("ramp", 0), 21, "z");
  auto data = createDataSupplier3D(labels.finder());
  const auto* p = data->entityData(2, "ramp")->potential();
  ASSERT_NE(p, nullptr);
  EXPECT_FALSE(p->isConstant());
  // The coordinates are the last three arguments: 1000 * 0.001 + 2000 * 0.002 = 1 + 4 = 5, and y
  // does not enter.
  EXPECT_DOUBLE_EQ(p->value(0, 0.001, 5, 0.002), 5.0);
  const auto* q = data->entityData(3, "ramp")->charge();
  ASSERT_NE(q, nullptr);
  EXPECT_DOUBLE_EQ(q->value(0, 1, 2, 0.25), 0.25);
}

TEST(DataES3D, MissingLabelsFailByDimensionAndEmptyNamesGetDefaults) {
  Labels labels;
  auto data = createDataSupplier3D(labels.finder());
  for (int d = 0; d < 4; ++d) {
    try {
      data->entityData(d, "nowhere");
      // Reached only when entityData returns instead of throwing.
      ADD_FAILURE() << "dimension " << d;
    } catch (const lib::Exception& e) {
      EXPECT_EQ(e.category, 2);
      // The code tells the dimension, from 1 for a vertex up to 4 for a region.
      EXPECT_EQ(e.code, d + 1);
      EXPECT_EQ(e.place, "nowhere");
    }
  }
  // A later request looks the label up again.
  EXPECT_THROW(data->entityData(3, "nowhere"), lib::Exception);
  // One lookup came from the loop at d = 3 and one from the request above, so a failure is not
  // remembered.
  EXPECT_EQ((labels.lookups[{"nowhere", 0}]), 2);
  EXPECT_EQ(data->entityData(3, "")->permittivity(), 0.0);
  EXPECT_EQ(data->entityData(2, "")->potential(), nullptr);
  EXPECT_EQ(data->entityData(2, "")->isFloating(), 0);
}

}  // namespace
}  // namespace kv::solver
