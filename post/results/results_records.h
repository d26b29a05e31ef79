#pragma once
// The records of the general family (kinds 0-3, 5, 7, 9) in their raw and final forms, and
// the sections every family shares (circuit, permeability import), encoded and decoded through
// the layout description. Values are held per node of the layout's numbering (doubles); the
// final form stores them as floats rounded from the doubles. A reader refuses a record whose
// sections do not fit the bytes the record may hold (ArchiveException badIndex naming the
// file) and a file that ends early (FileException endOfFile naming the file).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/base/io/file.h"
#include "post/results/results_layout.h"

namespace kv::post {

struct Vec2d {
  double x = 0, y = 0;
};

/// The circuit section: element count and the element values as stored (8 bytes per element
/// for kind 7, 16 for kind 6), copied byte for byte from the raw into the final form.
struct CircuitSection {
  std::int32_t count = 0;
  std::vector<std::uint8_t> values;
};

/// One block's entry of the permeability-import section.
struct PermeabilityEntry {
  std::int32_t mode = 0;           ///< 1: per-point values; 0: the material pair
  std::vector<double> boundary;    ///< mode 1: one per boundary mesh link of the block
  std::vector<double> inner;       ///< mode 1: one per inner node of the block
  float pair[2] = {0, 0};          ///< mode 0
  std::int32_t polar = 0;          ///< mode 0: 1 when the pair is in polar axes
};

/// The permeability-import section: the flag and, when it is not 0, one entry per block in use.
struct PermeabilitySection {
  std::int32_t flag = 0;
  std::vector<PermeabilityEntry> entries;
};

/// A raw layer of the general family, as the solver writes it.
struct GeneralRawLayer {
  float time = 0;                    ///< layered results only
  CircuitSection circuit;            ///< present when the layout's problem has a circuit
  PermeabilitySection permeability;
  std::vector<double> U, X;          ///< per node of the layout (X: kinds 7 and 9)
  std::vector<double> Q;             ///< per block (kind 7, conducting blocks)

  /// Sizes the arrays for a layout (values 0).
  void Resize(const ResultsLayout& layout);
};

/// A final layer of the general family.
struct GeneralFinalLayer {
  CircuitSection circuit;
  std::vector<double> U, X;          ///< per node
  std::vector<double> Q;             ///< per block
  std::vector<Vec2d> V, W;           ///< per vector slot of the layout (W: kind 9)
  PermeabilitySection permeability;

  void Resize(const ResultsLayout& layout);
};

/// Bytes per circuit element for a kind (16 for kind 6, else 8).
std::size_t CircuitElementBytes(int kind);

/// Writes and reads one raw layer at the file's position. end: the offset the record may not
/// pass (the file's length for raw files).
void WriteGeneralRawLayer(kv::base::File& file, const ResultsLayout& layout, const GeneralRawLayer& layer);
void ReadGeneralRawLayer(kv::base::File& file, const ResultsLayout& layout, GeneralRawLayer& layer, std::uint64_t end);

/// Writes and reads one final record at the file's position. The reader requires the record
/// to end exactly at end (record offset + layer size, or the file's length when not layered).
void WriteGeneralFinalLayer(kv::base::File& file, const ResultsLayout& layout, const GeneralFinalLayer& layer);
void ReadGeneralFinalLayer(kv::base::File& file, const ResultsLayout& layout, GeneralFinalLayer& layer, std::uint64_t end);

/// The shared sections, for the readers and writers of every family.
void WriteCircuitSection(kv::base::File& file, const CircuitSection& section);
void ReadCircuitSection(kv::base::File& file, int kind, CircuitSection& section, std::uint64_t end);
void WritePermeabilitySection(kv::base::File& file, const PermeabilitySection& section);
/// Entries are read when the flag just read is not 0; mode-1 vectors must match the block's
/// boundary and inner node counts.
void ReadPermeabilitySection(kv::base::File& file, const ResultsLayout& layout, PermeabilitySection& section,
                             std::uint64_t end);

}  // namespace kv::post
