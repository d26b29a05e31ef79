#pragma once
// The examples the results windows' tests look at, written and solved by the programs as a user
// solves them, and the documents' world of the problem template without the shell.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "examples/generator/examples.h"
#include "platform/doc/application.h"
#include "platform/doc/doc_template.h"
#include "platform/doc/runtime_class.h"
#include "problem/document/data_labels_library.h"
#include "problem/document/linked_interfaces.h"
#include "problem/document/model_label_names.h"
#include "problem/document/problem_doc.h"

namespace kv::post::gui::testing {

/// Writes the named examples (all of them when none is named) into `folder` and solves them
/// with the batch program; what fails is added to the running test.
inline void WriteAndSolveExamples(const std::filesystem::path& folder, std::initializer_list<const char*> names = {}) {
  if (names.size() == 0) {
    const std::string written = kv::examples::WriteExamples(folder);
    if (!written.empty()) ADD_FAILURE() << written;
  }
  for (const char* name : names) {
    const std::string written = kv::examples::WriteExamples(folder, nullptr, name);
    if (!written.empty()) ADD_FAILURE() << written;
  }
  const std::string command = "env -u DISPLAY '" + (std::filesystem::path(KV_BINARY_DIR) / "bin" / "KelvaneFennic").string() +
                              "' -batch '" + (folder / "*.pbm").string() + "' > '" + (folder / "batch.log").string() +
                              "' 2>&1";
  if (const int status = std::system(command.c_str()); status != 0) ADD_FAILURE() << "the batch solve ended with " << status;
}

/// Adds the problem documents' template (129) to `app`.
inline void AddProblemTemplate(kv::doc::Application& app) {
  kv::doc::RuntimeClass::Register<CProblemDoc>("CProblemDoc");
  auto problems = std::make_unique<kv::doc::DocTemplate>(129, "CProblemDoc", "", "");
  problems->SetDocStrings("\nProblem\nProblem\nProblem Files (*.pbm)\n.pbm\nKelvane.Problem\nKelvane Problem");
  app.AddDocTemplate(std::move(problems));
}

/// Gives problem documents their label libraries and model readers; returns the services replaced.
inline ProblemDocumentServices InstallProblemServices() {
  ProblemDocumentServices services;
  services.openLabels = [](int dataKind, const std::string& file) { return OpenDataLabelLibrary(dataKind, file); };
  services.readMeshNodeCount = [](const std::string& model) { return ReadModelMeshNodeCount(model); };
  services.readModelLabelNames = [](const std::string& model, int kind, bool levels, std::vector<LabelNameRecord>& names) {
    ReadModelLabelNames(model.c_str(), kind, levels, names);
  };
  return SetProblemDocumentServices(services);
}

}  // namespace kv::post::gui::testing
