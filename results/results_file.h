#pragma once
// The frame of the results file (".res"): signature "ER" with its version text, the 38-byte
// header, the layer table of layered final files and the placement of the layer records.
// Every writer and reader of results files (solvers, post-processing, estimators, results
// documents, the dump tool) places its records through these helpers. Little-endian.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/io/file.h"

namespace kv::post {

/// The magic and the newest version text of results files.
inline constexpr char kResultsMagic[] = "ER";
inline constexpr char kResultsVersionText[] = " 310";
/// Bytes of the signature (magic and version text), of the header, and the offset of the body.
inline constexpr std::size_t kResultsSignatureBytes = 6;
inline constexpr std::size_t kResultsHeaderBytes = 38;
inline constexpr std::size_t kResultsBodyOffset = kResultsSignatureBytes + kResultsHeaderBytes;

/// The 38-byte header; every byte not named here is written as 0 and ignored on reading.
struct ResultsFileHeader {
  std::int32_t timeStamp = 0;   ///< offset 0: low 32 bits of seconds since 1970 when written
  std::uint16_t layerCount = 0; ///< offset 6: layer records the solver stored (0: linked input)
  std::int32_t layerSize = 0;   ///< offset 16: bytes of one final layered record, else 0

  /// The header's bytes.
  void Encode(std::uint8_t out[kResultsHeaderBytes]) const;
  static ResultsFileHeader Decode(const std::uint8_t in[kResultsHeaderBytes]);
};

/// The low 32 bits of the current time in seconds since 1970.
std::int32_t CurrentResultsTimeStamp();

/// Reads and checks the signature at offset 0 and the header behind it. A short file raises
/// FileException endOfFile with the file's path; another magic or a version text above " 310"
/// raises ArchiveException badIndex with the path. The file is left at offset 44.
ResultsFileHeader ReadResultsFrame(kv::base::File& file);
/// Writes signature and header as one piece at offset 0; the file is left at offset 44.
void WriteResultsFrame(kv::base::File& file, const ResultsFileHeader& header);

/// Where the records of a results file lie.
struct LayerTable {
  bool layered = false;      ///< final form of layered results: a table of times precedes the records
  std::vector<float> times;  ///< layered: one time per record
  std::int32_t layerSize = 0;

  /// Number of records (1 when not layered).
  std::size_t Count() const { return layered ? times.size() : 1; }
  /// Offset of the first record: 44 + 4n layered, else 44.
  std::uint64_t FirstRecordOffset() const { return kResultsBodyOffset + (layered ? 4 * times.size() : 0); }
  /// Offset of record i: first record + i x layer size.
  std::uint64_t RecordOffset(std::size_t i) const {
    return FirstRecordOffset() + static_cast<std::uint64_t>(i) * static_cast<std::uint64_t>(layered ? layerSize : 0);
  }
  /// The first index whose time is nearest to t (0 when not layered).
  std::size_t NearestLayer(double t) const;
};

/// Reads the layer table of a final file after its frame (file at offset 44). Layered: n
/// floats; the layer size must be positive and the file must hold all n records (else
/// ArchiveException badIndex naming the file); not layered: nothing is read.
LayerTable ReadLayerTable(kv::base::File& file, const ResultsFileHeader& header, bool layered);
/// Writes the frame and, layered, the n times at offset 44 (the writer's last step).
void WriteFrameAndLayerTable(kv::base::File& file, const ResultsFileHeader& header,
                             const std::vector<float>& times);

/// The results path of a problem: its folder and name with the extension ".res".
std::string ResultsPathOf(const std::string& problemPath);

/// Where a solve hands its intermediate files from one step to the next: the linked input,
/// then the raw results, each put there complete (written beside it and renamed). The results
/// path keeps the last complete results until new final results replace them.
std::string StagedResultsPathOf(const std::string& problemPath);

/// Moves the file at path to the first free temporary name "<thread id>_<counter>" (counter
/// from 1, four digits at least) in the same folder with the same extension; the move never
/// replaces a file (a name taken meanwhile is skipped). Returns the new path; raises
/// FileException when the file cannot be moved.
std::filesystem::path MoveToTemporaryName(const std::filesystem::path& path);

}  // namespace kv::post
