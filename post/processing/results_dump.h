#pragma once
// The decoded listing of a final results file of the general kinds, entity by entity, as the
// dump tool kv-res-dump prints it: the model file and the labels of the problem's data decide
// what each record holds.

#include <cstdio>
#include <string>

namespace kv::post {

struct DumpOptions {
  int kind = -1;          ///< kind of analysis; -1: the data file's kind
  bool circuit = false;   ///< the records carry a circuit section
  long layer = -1;        ///< only this layer; -1: all
};

/// Prints the file; raises FileException / ArchiveException naming the file at fault, or
/// MissingLabel.
void DumpGeneralResults(std::FILE* out, const std::string& modelPath, const std::string& dataPath,
                        const std::string& resultsPath, const DumpOptions& options);

}  // namespace kv::post
