#pragma once
// The records of the general family (kinds 0-3, 5, 7, 9) in their raw and final forms, and
// the sections every family shares (circuit, permeability import), encoded and decoded through
// the layout description. Values are held per node of the layout's numbering (doubles); the
// final form stores them as floats rounded from the doubles. A reader refuses a record whose
// sections do not fit the bytes the record may hold (ArchiveException badIndex naming the
// file) and a file that ends early (FileException endOfFile naming the file).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/base/io/file.h"
#include "platform/base/io/file_exception.h"
#include "platform/base/services/unset_allocator.h"
#include "results/results_layout.h"

namespace kv::post {

struct Vec2d {
  double x = 0, y = 0;
};

/// A layer's list of field vectors: sizing it leaves its elements unset, so that the layer's
/// Resize writes its zeros in parallel rather than on one thread.
using VectorList = std::vector<Vec2d, kv::base::UnsetHeapAllocator<Vec2d>>;

/// Sizes a list to `count` zeros. A list that must grow is given its new storage first and
/// that storage written in pieces by all the threads: its pages are first touched there,
/// where one thread alone would wait for each of them.
void AssignZeros(std::vector<double>& list, std::size_t count);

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
  VectorList V, W;                   ///< per vector slot of the layout (W: kind 9)
  PermeabilitySection permeability;

  void Resize(const ResultsLayout& layout);
};

/// A raw record of the AC family (kinds 6, 8), as the AC solver writes it after the header:
/// the circuit section (with a circuit), the block section (the coupling flag and, when it
/// is set, one entry per block in use; the form of the permeability-import section), one
/// complex float value per conductor, and the complex value of every node in use.
struct AcRawLayer {
  CircuitSection circuit;
  PermeabilitySection blocks;
  std::vector<float> conductors;   ///< real and imaginary part per conductor
  std::vector<double> re, im;      ///< per node of the layout

  void Resize(const ResultsLayout& layout, std::size_t conductorCount);
};

/// What the conductor count of the AC records needs of one model label used as a block label.
struct AcConductorFacts {
  bool totalCurrent = false;   ///< item code 60, or an area source with source bit 0
  bool separate = false;       ///< an area source with source bit 1
  bool sourceZero = false;     ///< the area source's value is zero
  bool conducting = false;     ///< its conductivity is non-zero
};

/// The number of conductor values of an AC record: per label in use (label table order) that
/// takes part ((circuit and conducting), total current, or separate blocks; separate blocks
/// with a zero source count only with a circuit), one value per block of the label without a
/// parent block when separate, else one. The solver's writer and every reader use this count.
std::size_t AcConductorCount(const ResultsLayout& layout, const std::vector<AcConductorFacts>& labels);

/// Writes and reads one AC raw record at the file's position. The reader requires the record
/// to end exactly at end (the file's length) and the conductor count the labels give.
void WriteAcRawLayer(kv::base::File& file, const ResultsLayout& layout, const AcRawLayer& layer);
void ReadAcRawLayer(kv::base::File& file, const ResultsLayout& layout, AcRawLayer& layer, std::size_t conductorCount,
                    std::uint64_t end);

/// A final record of the AC family (kinds 6, 8), as the AC post-processing writes it after the
/// header: the circuit section (with a circuit) and the conductor values, both copied from the
/// raw record; per node in use the complex potential (axisymmetric AC magnetics: r times A) and
/// per vector slot the complex field vector (flux density B for kind 6, electric field E for
/// kind 8), all as floats; then the permeability-import section.
struct AcFinalLayer {
  CircuitSection circuit;
  std::vector<float> conductors;   ///< real and imaginary part per conductor
  std::vector<double> re, im;      ///< potential per node of the layout
  VectorList Fre, Fim;             ///< field vector per vector slot: (Fx, Fy) real and imaginary parts
  PermeabilitySection permeability;

  void Resize(const ResultsLayout& layout, std::size_t conductorCount);
};

/// Writes and reads one AC final record at the file's position. conductorCount: AcConductorCount
/// of the problem's labels. The reader requires the record to end exactly at end (the file's
/// length), so a circuit section or conductor count that does not match the labels is refused.
/// A vector of an edge point that is no region interface serves both sides after reading.
void WriteAcFinalLayer(kv::base::File& file, const ResultsLayout& layout, const AcFinalLayer& layer);
void ReadAcFinalLayer(kv::base::File& file, const ResultsLayout& layout, AcFinalLayer& layer, std::size_t conductorCount,
                      std::uint64_t end);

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

/// Bytes of one record section, built in memory and written at once; or, made for a file,
/// written to it in pieces as they fill, each piece started for storage at once when the file
/// is a durable save (AtomicSaveFile::WriteAhead), and the last by Finish.
class RecordOut {
public:
  explicit RecordOut(std::size_t reserve = 0) : bytes_(reserve) {}
  RecordOut(kv::base::File& file, std::size_t piece) : bytes_(piece), file_(&file) {}
  template <class T>
  void Put(T value) {
    if (at_ + sizeof(T) > bytes_.size()) Spill(sizeof(T));
    std::memcpy(bytes_.data() + at_, &value, sizeof(T));
    at_ += sizeof(T);
  }
  void F(double v) { Put(static_cast<float>(v)); }
  void V(const Vec2d& v) {
    F(v.x);
    F(v.y);
  }
  void WriteTo(kv::base::File& file) const {
    if (at_) file.Write(bytes_.data(), at_);
  }
  /// Writes the bytes left of a record made for a file.
  void Finish() {
    if (file_ && at_) file_->Write(bytes_.data(), at_);
    at_ = 0;
  }

private:
  void Spill(std::size_t need);

  std::vector<std::uint8_t> bytes_;
  std::size_t at_ = 0;
  kv::base::File* file_ = nullptr;
};

/// A record section read at once after its size was checked against the record's end
/// (ArchiveException badIndex) and the file's (FileException endOfFile).
class RecordIn {
public:
  RecordIn(kv::base::File& file, std::uint64_t bytes, std::uint64_t end) {
    Require(file, bytes, end);
    // Filled by the read or refused, so the storage is not zeroed first.
    const std::size_t size = static_cast<std::size_t>(bytes);
    bytes_.reset(new std::uint8_t[size > 0 ? size : 1]);
    if (size > 0) file.ReadExact(bytes_.get(), size);
  }
  /// Refuses a section that passes the record's end or the file's.
  static void Require(kv::base::File& file, std::uint64_t bytes, std::uint64_t end) {
    const std::uint64_t at = file.GetPosition();
    if (at > end || bytes > end - at) throw kv::base::ArchiveException(kv::base::ArchiveException::badIndex, file.PathText());
    if (bytes > file.BytesLeft()) kv::base::FileException::ThrowEndOfFile(file.PathText());
  }
  template <class T>
  T Get() {
    T v;
    std::memcpy(&v, bytes_.get() + at_, sizeof(T));
    at_ += sizeof(T);
    return v;
  }
  /// The bytes from the read position on, and moving the read position.
  const std::uint8_t* Here() const { return bytes_.get() + at_; }
  void Skip(std::size_t bytes) { at_ += bytes; }
  double F() { return static_cast<double>(Get<float>()); }
  Vec2d V() {
    Vec2d v;
    v.x = F();
    v.y = F();
    return v;
  }

private:
  std::unique_ptr<std::uint8_t[]> bytes_;
  std::size_t at_ = 0;
};

}  // namespace kv::post
