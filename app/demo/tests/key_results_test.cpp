// The key results of the examples, solved in process through the program's solve chain and read
// back from their final results files; and the reasons given for results that cannot be read.
#include "app/demo/key_results.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "platform/doc/doc_manager.h"
#include "platform/doc/headless_host.h"
#include "res/kelvane.h"
#include "shell/batch_solve.h"
#include "shell/engine_steps.h"
#include "shell/kelvane_app.h"
#include "testing/bytes.h"
#include "testing/temp_folder.h"

namespace {

class KeyResults : public ::testing::Test {
protected:
  void SetUp() override {
    setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    kv::res::kelvane::RegisterAsProgram();
    kv::shell::RegisterEngineSteps();
    app.SetDocManager(std::make_unique<kv::doc::DocManager>());
    app.RegisterDocTemplates(false);
    app.InstallDocumentServices();
  }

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
  ASSERT_EQ(written.size(), kv::examples::Examples().size());
  ASSERT_EQ(Solve(written), "");
  for (const kv::examples::WrittenExample& w : written) {
    std::string reason;
    const std::optional<double> value = demo::ReadKeyResult(*w.example, w.problem, &reason);
    ASSERT_TRUE(value.has_value()) << w.example->name << ": " << reason;
    EXPECT_NEAR(*value, w.example->reference, w.example->tolerance * std::fabs(w.example->reference)) << w.example->name;
  }
}

TEST_F(KeyResults, UnreadableResultsGiveAReasonInsteadOfAValue) {
  std::vector<kv::examples::WrittenExample> written;
  ASSERT_EQ(kv::examples::WriteExamples(folder.path(), &written, "slab_heating"), "");
  const kv::examples::Example& example = *written.at(0).example;
  const std::filesystem::path results = kv::examples::ResultsPath(folder.path(), example);
  std::string reason;
  EXPECT_FALSE(demo::ReadKeyResult(example, written[0].problem, &reason));
  EXPECT_NE(reason.find("no results file"), std::string::npos) << reason;

  ASSERT_EQ(Solve(written), "");
  const std::string bytes = kv::test::ReadBytes(results.string());
  struct Case {
    const char* what;
    std::string bytes;
  };
  for (const Case& c : {Case{"cut inside the layer table", bytes.substr(0, 60)},
                        Case{"cut inside the last layer", bytes.substr(0, bytes.size() - 10)},
                        Case{"another signature", "XX" + bytes.substr(2)}}) {
    kv::test::WriteBytes(results.string(), c.bytes);
    reason.clear();
    EXPECT_FALSE(demo::ReadKeyResult(example, written[0].problem, &reason)) << c.what;
    EXPECT_NE(reason.find(results.filename().string()), std::string::npos) << c.what << ": " << reason;
  }
}

}  // namespace
