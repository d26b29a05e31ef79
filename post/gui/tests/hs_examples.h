#pragma once
// The AC and stress examples written and solved by the programs once per test process, as a
// user solves them before looking at the results, and the documents' world of the problem
// template without the shell.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "post/gui/tests/solved_examples.h"
#include "examples/generator/examples.h"
#include "platform/doc/application.h"
#include "platform/doc/doc_template.h"
#include "platform/doc/headless_host.h"
#include "platform/doc/runtime_class.h"
#include "problem/document/data_labels_library.h"
#include "problem/document/linked_interfaces.h"
#include "problem/document/model_label_names.h"
#include "problem/document/problem_doc.h"
#include "testing/temp_folder.h"

namespace kv::post::gui::testing {

inline const std::filesystem::path& SolvedHsExamples() {
  static const std::filesystem::path folder = [] {
    static kv::test::TempFolder f("hs-examples");
    WriteAndSolveExamples(f.path(), {"skin_effect_wire", "lossy_dielectric", "thick_cylinder", "circuit_wire"});
    return f.path();
  }();
  return folder;
}

/// An application with the problem template and the problem's services.
class ProblemWorld {
public:
  ProblemWorld() {
    app_.SetQuiet(true);
    AddProblemTemplate(app_);
    previous_ = InstallProblemServices();
  }
  ~ProblemWorld() {
    app_.GetDocManager().CloseAllDocuments(true);
    SetProblemDocumentServices(previous_);
  }
  /// The solved example's problem, open.
  CProblemDoc* Problem(const std::string& name) {
    return dynamic_cast<CProblemDoc*>(app_.OpenDocumentFile(SolvedHsExamples() / (name + ".pbm")));
  }
  kv::doc::Application& App() { return app_; }
  kv::doc::HeadlessHost& Host() { return host_; }

private:
  kv::doc::HeadlessHost host_;
  kv::doc::Application app_;
  ProblemDocumentServices previous_;
};

}  // namespace kv::post::gui::testing
