#pragma once
// The label seam over a data file, for the kinds whose label objects the automation server
// does not serve yet: the tool reads and writes the labels of a generated problem's own data
// file (a copy it made), and saves it atomically. The main program reads the file when it
// next opens the problem, so a changed file is saved only while the problem is closed there
// (CLProblem::SaveChanged does so). Electrostatic labels are supported; another kind's label
// raises ComError E_NOTIMPL.

#include <filesystem>
#include <memory>
#include <string>

#include "variation/model/seams.h"

class DataLabels;

namespace tvl {

class DataFileLabels {
public:
  /// Reads the data file (kind of analysis of the problem, its data file).
  DataFileLabels(int kind, const std::filesystem::path& path);
  ~DataFileLabels();
  /// The label of a type (1 vertex, 2 edge, 3 block) by name, or none.
  std::unique_ptr<LabelObject> Find(int type, const std::string& name);
  bool Modified() const;
  /// Writes the file when changed (atomically); false when it cannot be written.
  bool Save();

private:
  int kind_;
  std::shared_ptr<DataLabels> labels_;
};

}  // namespace tvl
