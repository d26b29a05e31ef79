#pragma once
// The decoded listing of a final results file of any kind, entity by entity, as the dump tool
// kv-res-dump prints it: the model file and the labels of the problem's data decide what each
// record holds, and every family (general, AC, stress) is read through the results layout.
// Each value is named with its quantity and unit.

#include <cstdio>
#include <string>

namespace kv::post {

struct DumpOptions {
  int kind = -1;          ///< kind of analysis 0-9; -1: the data file's kind
  bool circuit = false;   ///< the records carry a circuit section (kinds 6 and 7)
  long layer = -1;        ///< only this layer; -1: all
};

/// The kind a dump reads: the given one, else the data file's kind, made transient (3 from 2,
/// 7 from 1) when the results file is layered, since transient problems share their data kind
/// with the steady ones.
int DumpKind(const DumpOptions& options, int dataKind, bool layered);

/// Prints the file. Raises std::runtime_error naming the path for a folder or another file
/// that is not a regular file ("is not a regular file"), an empty or truncated results file
/// ("is empty or truncated"), a kind outside 0-9, a circuit for a kind without one or a layer
/// the file does not hold;
/// FileException / ArchiveException naming the file at fault; MissingLabel.
void DumpResults(std::FILE* out, const std::string& modelPath, const std::string& dataPath,
                 const std::string& resultsPath, const DumpOptions& options);

}  // namespace kv::post
