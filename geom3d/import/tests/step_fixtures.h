#pragma once
// Test fixtures: solids made by the kernel, written to a STEP file by our own writer and
// imported into a 3D model.

#include "geom3d/kernel/kernel.h"
#include "geom3d/model/model.h"
#include "testing/bytes.h"
#include "testing/temp_folder.h"

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace kv::geom3d::test {

/// Writes the solids (an assembly of them when more than one) as a STEP file in the folder.
inline std::string writeStepOf(const std::vector<std::shared_ptr<kernel::Solid>>& solids,
                               const kv::test::TempFolder& folder, const std::string& name = "fixture.step") {
  C3dModel container;
  for (const auto& s : solids) container.addItem(s, kernel::kProgramItemName);
  const std::string path = (folder / name).string();
  std::string message;
  EXPECT_TRUE(container.writeStep(path, &message)) << message;
  return path;
}

/// Our own box written as STEP with one entity id changed: a placement's point names the file's
/// first entity (an application protocol definition), which the kernel's reader takes for a
/// point and crashes on (in its own process).
inline std::string writeCrashingStep(const kv::test::TempFolder& folder, const std::string& name = "damaged-box.step") {
  const std::string good = writeStepOf({kernel::makeBox({0, 0, 0}, 10, 20, 30)}, folder, "good-" + name);
  const std::string bytes = kv::test::ReadBytes(good);
  std::smatch m;
  EXPECT_TRUE(std::regex_search(bytes, m, std::regex("AXIS2_PLACEMENT_3D\\('',#([0-9]+),")));
  std::string damaged = bytes;
  damaged.replace(static_cast<std::size_t>(m.position(1)), static_cast<std::size_t>(m.length(1)), "1");
  const std::string path = (folder / name).string();
  kv::test::WriteBytes(path, damaged);
  return path;
}

/// Imports the solids through a STEP file into the model.
inline void importSolids(const std::vector<std::shared_ptr<kernel::Solid>>& solids, Model& model) {
  kv::test::TempFolder folder;
  const std::string path = writeStepOf(solids, folder);
  std::string message;
  ASSERT_TRUE(model.kernel().importStep(path, model, &message)) << message;
}

/// Counts of the user map and its entities.
struct MapCounts {
  std::size_t darts, vertices, edges, faces, regions;
  bool operator==(const MapCounts&) const = default;
};
inline MapCounts countsOf(const UserModel& m) {
  return {m.number_of_darts(), m.vertices().size(), m.edges().size(), m.faces().size(), m.regions().size()};
}
inline std::ostream& operator<<(std::ostream& os, const MapCounts& c) {
  return os << "{darts " << c.darts << ", V " << c.vertices << ", E " << c.edges << ", F " << c.faces << ", R "
            << c.regions << "}";
}

inline std::shared_ptr<kernel::Solid> box(double x, double y, double z, double dx, double dy, double dz) {
  return kernel::makeBox({x, y, z}, dx, dy, dz);
}

}  // namespace kv::geom3d::test
