// The key results of the examples, solved in process through the program's solve chain and read
// back from their final results files; and the reasons given for results that cannot be read.
#include "app/demo/key_results.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>

#include "platform/doc/doc_manager.h"
#include "platform/doc/headless_host.h"
#include "res/kelvane.h"
#include "shell/batch_solve.h"
#include "shell/engine_steps.h"
#include "shell/kelvane_app.h"
#include "testing/bytes.h"
#include "testing/temp_folder.h"

namespace {

// Members are built in the order declared and destroyed in reverse, so the folder exists before
// SetUp uses it and is removed after the application and its host are gone.
class KeyResults : public ::testing::Test {
protected:
  void SetUp() override {
    // Set before the steps below, so that user settings they look up under XDG_CONFIG_HOME come
    // from the test's own folder and not from the account running the tests.
    setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    kv::res::kelvane::RegisterAsProgram();
    kv::shell::RegisterEngineSteps();
    app.SetDocManager(std::make_unique<kv::doc::DocManager>());
    app.RegisterDocTemplates(false);
    app.InstallDocumentServices();
  }

  // Solves the written problems in one batch and returns one line of path and reason per unsolved
  // problem. An empty string means that no outcome was a failure, so comparing it with "" prints
  // every reason when a test fails.
  std::string Solve(const std::vector<kv::examples::WrittenExample>& written) {
    std::vector<std::string> files;
    for (const kv::examples::WrittenExample& w : written) files.push_back(w.problem.string());
    std::string failures;
    for (const kv::shell::BatchOutcome& o : kv::shell::RunBatch(app, files, {}))
      if (!o.solved) failures += o.path + ": " + o.reason + "\n";
    return failures;
  }

  kv::test::TempFolder folder;
  kv::doc::HeadlessHost host;
  kv::shell::CKelvaneApp app;
};

TEST_F(KeyResults, EveryExampleSolvedByTheChainMeetsItsAnalyticValue) {
  std::vector<kv::examples::WrittenExample> written;
  ASSERT_EQ(kv::examples::WriteExamples(folder.path(), &written), "");
  // Without this check an example that was not written would go unnoticed, because the loop below
  // visits just the written ones.
  ASSERT_EQ(written.size(), kv::examples::Examples().size());
  ASSERT_EQ(Solve(written), "");
  for (const kv::examples::WrittenExample& w : written) {
    std::string reason;
    const std::optional<double> value = demo::ReadKeyResult(*w.example, w.problem, &reason);
    ASSERT_TRUE(value.has_value()) << w.example->name << ": " << reason;
    // The tolerance is relative: a reference of -50 with a tolerance of 0.01 allows an error of
    // 0.5. The absolute value keeps the bound positive for negative references.
    EXPECT_NEAR(*value, w.example->reference, w.example->tolerance * std::fabs(w.example->reference)) << w.example->name;
  }
}

TEST_F(KeyResults, TheThreeDimensionalExamplesSolvedFromTheirStepFilesMeetTheirAnalyticValues) {
  std::vector<kv::examples::WrittenExample> written;
  ASSERT_EQ(kv::examples::WriteExamples3D(folder.path(), &written), "");
  ASSERT_EQ(written.size(), kv::examples::Examples3D().size());
  for (const kv::examples::WrittenExample& w : written) {
    EXPECT_EQ(w.example->geometryClass, 3);
    // The geometry must lie beside the problem as a STEP file named after the example; this is
    // checked before the solve, so a missing file shows up as such and not as a solver failure.
    EXPECT_TRUE(std::filesystem::exists(folder / (w.example->name + ".step"))) << w.example->name;
    EXPECT_NE(w.example->name.find("3d"), std::string::npos);
  }
  ASSERT_EQ(Solve(written), "");
  for (const kv::examples::WrittenExample& w : written) {
    std::string reason;
    const std::optional<double> value = demo::ReadKeyResult(*w.example, w.problem, &reason);
    ASSERT_TRUE(value.has_value()) << w.example->name << ": " << reason;
    EXPECT_NEAR(*value, w.example->reference, w.example->tolerance * std::fabs(w.example->reference)) << w.example->name;
    // Keeps the computed value in the test report, where it can be read even when the test passes.
    RecordProperty(w.example->name, std::to_string(*value));
  }
}

// The user guide quotes the examples' results; each quoted number is the program's, to the digits
// the guide prints: <span class="computed" data-example="..."> for the computed key results
// (data-quantity="nodes" for the mesh size) and class="reference" for the formulas' values.
TEST_F(KeyResults, TheGuideQuotesTheNumbersTheProgramComputes) {
  std::vector<kv::examples::WrittenExample> written;
  ASSERT_EQ(kv::examples::WriteExamples(folder.path(), &written), "");
  ASSERT_EQ(kv::examples::WriteExamples3D(folder.path(), &written), "");
  ASSERT_EQ(Solve(written), "");
  std::map<std::string, const kv::examples::WrittenExample*> byName;
  // The map points into the vector, so nothing may be added to it from here on; growth would move
  // the elements and leave the pointers dangling.
  for (const kv::examples::WrittenExample& w : written) byName[w.example->name] = &w;
  // Group 1 is the kind of number, 2 the example's name, 3 the optional node-count mark and 4 the
  // number. The attributes must stand in this order, and the number is digits and points without
  // sign or exponent; a span written otherwise is not matched.
  const std::regex quoted(
      "<span class=\"(computed|reference)\" data-example=\"([a-z0-9_]+)\"( data-quantity=\"nodes\")?>([0-9.]+)</span>");
  int count = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(std::filesystem::path(KV_SOURCE_DIR) / "docs/guide")) {
    if (entry.path().extension() != ".htm") continue;
    // The page needs a name of its own: the regex iterator and its matches refer to this string
    // while the loop runs.
    const std::string page = kv::test::ReadBytes(entry.path().string());
    for (auto it = std::sregex_iterator(page.begin(), page.end(), quoted); it != std::sregex_iterator(); ++it) {
      const std::smatch& m = *it;
      const std::string where = entry.path().filename().string() + ": " + m.str(0);
      ++count;
      // Stops at an unknown name before the lookup below, where operator[] would insert a null
      // pointer that is then dereferenced.
      ASSERT_TRUE(byName.contains(m.str(2))) << where;
      const kv::examples::WrittenExample& w = *byName[m.str(2)];
      const std::string text = m.str(4);
      const double printed = std::stod(text);
      // A node count is a whole number and must agree exactly, so the rounding rule below does not
      // apply to it.
      if (m[3].matched) {
        EXPECT_EQ(printed, w.meshNodes) << where;
        continue;
      }
      double value = w.example->reference;
      if (m.str(1) == "computed") {
        std::string reason;
        const std::optional<double> computed = demo::ReadKeyResult(*w.example, w.problem, &reason);
        ASSERT_TRUE(computed.has_value()) << where << ": " << reason;
        value = *computed;
      }
      // Within six tenths of the last digit printed.
      const std::size_t dot = text.find('.');
      // "12.50" has its point at index 2 and size 5, which gives 2 decimals and a bound of 0.006;
      // "340" has no point, which gives 0 decimals and a bound of 0.6.
      const int decimals = dot == std::string::npos ? 0 : static_cast<int>(text.size() - dot - 1);
      EXPECT_NEAR(printed, value, 0.6 * std::pow(10.0, -decimals)) << where;
    }
  }
  // Guards against an empty pass: if the pages moved or their markup changed, nothing would match
  // and no comparison above would run.
  EXPECT_GT(count, 20);
}

TEST_F(KeyResults, UnreadableResultsGiveAReasonInsteadOfAValue) {
  std::vector<kv::examples::WrittenExample> written;
  ASSERT_EQ(kv::examples::WriteExamples(folder.path(), &written, "slab_heating"), "");
  const kv::examples::Example& example = *written.at(0).example;
  const std::filesystem::path results = kv::examples::ResultsPath(folder.path(), example);
  std::string reason;
  // Nothing has been solved yet, so the results file does not exist at this point.
  EXPECT_FALSE(demo::ReadKeyResult(example, written[0].problem, &reason));
  EXPECT_NE(reason.find("no results file"), std::string::npos) << reason;

  ASSERT_EQ(Solve(written), "");
  // The intact results are the base of the three damaged copies, each of which replaces the file
  // in turn.
  const std::string bytes = kv::test::ReadBytes(results.string());
  struct Case {
    const char* what;
    std::string bytes;
  };
  for (const Case& c : {Case{"cut inside the layer table", bytes.substr(0, 60)},
                        Case{"cut inside the last layer", bytes.substr(0, bytes.size() - 10)},
                        Case{"another signature", "XX" + bytes.substr(2)}}) {
    kv::test::WriteBytes(results.string(), c.bytes);
    // Cleared so that the text left by the previous case cannot satisfy the check on the file
    // name.
    reason.clear();
    EXPECT_FALSE(demo::ReadKeyResult(example, written[0].problem, &reason)) << c.what;
    EXPECT_NE(reason.find(results.filename().string()), std::string::npos) << c.what << ": " << reason;
  }
}

}  // namespace
