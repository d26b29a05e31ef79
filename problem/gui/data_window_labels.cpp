#include "problem/gui/data_window_labels.h"

#include <algorithm>
#include <string>
#include <vector>

#include "data/gui/label_view.h"
#include "data/library/data_labels.h"
#include "problem/document/data_labels_library.h"
#include "problem/document/problem_doc.h"

namespace ProblemGui {

namespace {

/// The names of one list used by the models of the problems whose data file is this library,
/// in the models' order, each once, leaving out those a label file of that problem defines.
std::vector<std::string> UndefinedModelLabels(const DataLabels& labels, int list) {
  std::vector<kv::doc::Document*> documents;
  labels.CollectDocuments(documents);
  std::vector<std::string> out;
  for (kv::doc::Document* document : documents) {
    auto* problem = dynamic_cast<CProblemDoc*>(document);
    if (problem == nullptr || UnwrapDataLabels(problem->GetDataLabels().get()).get() != &labels) continue;
    std::vector<LabelNameRecord> names;
    problem->CollectModelLabelNames(names, list);
    for (const LabelNameRecord& record : names) {
      const std::string name = record.Name();
      if (name.empty() || problem->FindLabel(name, list) != nullptr) continue;
      if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(name);
    }
  }
  return out;
}

}  // namespace

void InstallDataWindowModelLabels() { kv::datagui::SetModelLabelSource(&UndefinedModelLabels); }

}  // namespace ProblemGui
