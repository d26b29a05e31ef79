#pragma once
// The labels of a data file read and written directly (electrostatic labels; another kind's
// label raises ComError E_NOTIMPL), saved atomically. The model itself works on the main
// program's label objects (automation_labels.h); this reader checks a generated problem's
// data file from outside the main program.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "variation/model/seams.h"

class DataLabels;

namespace tvl {

/// Waits until the clock has passed a file's one-second stamp (at once for a stamp more than
/// two seconds ahead), so that a change saved now is stamped no later than the clock.
void WaitForClockToPass(std::uint32_t stamp);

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
