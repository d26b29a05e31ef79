// Replays the results-file fuzz target over seeds this test makes: a solved problem's model and
// final results, static and transient, whole, cut at every few bytes and with flipped bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "post/processing/general_post.h"
#include "solvers/common/testing/solver_fixture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using namespace solver_testing;

std::vector<std::uint8_t> Bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::uint8_t> Seed(const std::vector<std::uint8_t>& model, const std::vector<std::uint8_t>& results, std::uint8_t choice) {
  std::vector<std::uint8_t> seed(5);
  const std::uint32_t n = static_cast<std::uint32_t>(model.size());
  std::memcpy(seed.data(), &n, 4);
  seed[4] = choice;
  seed.insert(seed.end(), model.begin(), model.end());
  seed.insert(seed.end(), results.begin(), results.end());
  return seed;
}

bool Near(double a, double b) { return std::fabs(a - b) < 1e-5; }

std::vector<std::vector<std::uint8_t>> SolvedSeeds(int kind) {
  SolverCase c(kind == 3 ? "fuzz-seed-t" : "fuzz-seed", kind);
  c.model.Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 0.34f);
  c.model.Edge({0.5, 0}, {0.5, 1}, 0.34f);
  c.model.LabelArea({0.25, 0.5}, "A");
  c.model.LabelArea({0.75, 0.5}, "B");
  c.model.LabelEdges([](Point a, Point b) { return Near(a.x, 0) && Near(b.x, 0); }, "Left");
  LabelData& a = c.Block("A");
  LabelFile::Floats(a, 0, {1, 1});
  LabelData& b = c.Block("B");
  LabelFile::Floats(b, 0, {2, 2});
  if (kind == 3)
    for (LabelData* l : {&a, &b}) LabelFile::Floats(*l, 31, {1}), LabelFile::Floats(*l, 32, {1});
  LabelFile::Floats(c.Edge("Left"), 100, {1, 0, 0});
  if (kind == 3) {
    c.props.initialTemperature = "0";
    c.props.outputSchedule = {0.01f, 0.03f, 0.01f, 0};
    c.props.computeSchedule = {0, 0.03f, 0.01f, 0};
  }
  c.Prepare();
  OpenProblem problem(c.ProblemPath());
  EXPECT_EQ(problem.Solve(), 0u);
  EXPECT_EQ(kv::post::PostProcessResults(problem.Doc(), problem.Dialog()), 0);
  const std::vector<std::uint8_t> model = Bytes(c.folder / "p.mod"), results = Bytes(c.ResultsPath());
  const std::uint8_t choice = kind == 3 ? static_cast<std::uint8_t>(0x80 | 3) : 0;
  std::vector<std::vector<std::uint8_t>> seeds = {Seed(model, results, choice)};
  for (std::size_t cut = 0; cut < results.size(); cut += 37) seeds.push_back(Seed(model, {results.begin(), results.begin() + static_cast<std::ptrdiff_t>(cut)}, choice));
  for (std::size_t at = 0; at < results.size(); at += 29) {
    std::vector<std::uint8_t> flipped = results;
    flipped[at] ^= 0xA5;
    seeds.push_back(Seed(model, flipped, choice));
  }
  for (std::size_t cut = 0; cut < model.size(); cut += 97) seeds.push_back(Seed({model.begin(), model.begin() + static_cast<std::ptrdiff_t>(cut)}, results, choice));
  return seeds;
}

TEST(ResultsFileFuzzReplay, SeedsOfStaticAndTransientResults) {
  for (int kind : {0, 3}) {
    const auto seeds = SolvedSeeds(kind);
    EXPECT_GT(seeds.size(), 10u);
    for (const auto& s : seeds) EXPECT_EQ(LLVMFuzzerTestOneInput(s.data(), s.size()), 0);
  }
  const std::uint8_t tiny[] = {1, 2, 3};
  EXPECT_EQ(LLVMFuzzerTestOneInput(tiny, sizeof tiny), 0);
}

}  // namespace
