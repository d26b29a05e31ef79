#pragma once
// Solved problems shared by the fuzz targets of the post-processing readers and the seed
// generator: made once per process in a temporary folder, kept until the process ends.

#include <filesystem>

namespace kv::post {
class ResultsDocument;
}

namespace kv::fuzz {

/// The results of a small problem on the unit square, solved, post-processed and opened by
/// the results document: 0 electrostatics in millimetres, 1 magnetostatics in metres.
kv::post::ResultsDocument& SolvedDocument(int which);
/// A scratch file path in the documents' folder.
std::filesystem::path ScratchPath(const char* name);

}  // namespace kv::fuzz
