// The raw AC results file byte for byte, and records that do not match their labels refused.
#include <gtest/gtest.h>

#include <cstring>

#include "data/records/label_records.h"
#include "platform/base/io/file_exception.h"
#include "solvers/harmonic/tests/eddy_fixture.h"
#include "testing/bytes.h"
#include "common/problem_kind.h"
#include "data/kinds/item_codes.h"

namespace {

using namespace eddy_testing;

/// A triangle whose three edges all have a prescribed potential of amplitude 3, phase 90
/// degrees: every node's value is (0, 3) exactly; one total-current label gives one conductor.
SolverCase& Triangle(SolverCase& c, bool totalCurrent = false) {
  UseEddySolver(c, 50);
  c.model.Polygon({{0, 0}, {1, 0}, {0, 1}}, 4.0f);
  c.model.LabelArea({0.2, 0.2}, "Coil");
  c.model.LabelEdges([](Point, Point) { return true; }, "Fixed");
  LabelData& coil = c.Block("Coil");
  LabelFile::Pair(coil, ItemCode::kMaterial, StoredReluctivityPair(1));
  if (totalCurrent) LabelFile::Floats(coil, ItemCode::kConductorSource, {1, 0});  // a total current: one conductor value
  LabelFile::Floats(c.Edge("Fixed"), ItemCode::kEdgeFixed, {3, 0, 0, 90});
  return c;
}

TEST(AcRawFile, ExactBytesWithoutACircuit) {
  SolverCase c("bytes", 6);
  Triangle(c);
  ASSERT_EQ(c.Run(), 0u) << c.errorText;
  const std::string text = kv::test::ReadBytes(c.StagedPath());
  const std::vector<std::uint8_t> bytes(text.begin(), text.end());
  std::vector<std::uint8_t> expected = {'E', 'R', ' ', '3', '1', '0'};
  std::uint8_t stamp[4];
  ASSERT_GE(bytes.size(), 10u);
  std::memcpy(stamp, bytes.data() + 6, 4);
  expected.insert(expected.end(), stamp, stamp + 4);
  expected.resize(44, 0);                // the rest of the header: no layer count
  expected.resize(48, 0);                // the coupling flag 0: no block section
  const double value[2] = {0, 3};
  for (int n = 0; n < 3; ++n) {          // three vertices, no inner nodes
    const auto* p = reinterpret_cast<const std::uint8_t*>(value);
    expected.insert(expected.end(), p, p + 16);
  }
  EXPECT_EQ(bytes, expected);
}

TEST(AcRawFile, AConductorCountThatDoesNotMatchTheLabelsIsRefused) {
  SolverCase c("count", 6);
  Triangle(c, true);
  ASSERT_EQ(c.Run(), 0u) << c.errorText;
  EXPECT_EQ(kv::test::ReadBytes(c.StagedPath()).size(), 48u + 8u + 48u);
  EXPECT_NO_THROW(ReadAcResults(c));
  // Read as if the problem had a circuit, or with no conductor: refused, never read out of step.
  EXPECT_ANY_THROW(ReadAcResults(c, true));
  const kv::post::ResultsMesh mesh = kv::post::ResultsMesh::Load((c.folder / "p.mod").string());
  std::vector<kv::post::BlockLabelFacts> facts(mesh.labels.size());
  for (auto& f : facts) f.material = true;
  kv::post::ResultsProblem p;
  p.kind = KindCode(ProblemKind::AcMagnetics);
  const kv::post::ResultsLayout layout(mesh, p, facts);
  for (std::size_t count : {0u, 2u}) {
    kv::base::File file(c.StagedPath().string(), kv::base::File::modeRead);
    kv::post::ReadResultsFrame(file);
    kv::post::AcRawLayer layer;
    EXPECT_ANY_THROW(kv::post::ReadAcRawLayer(file, layout, layer, count, file.GetLength())) << count;
  }
}

}  // namespace
