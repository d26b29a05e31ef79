/*
 * Writes and reads single results records of six families, with the shape of the record set by one
 * choice byte. Decode turns the byte into a family, a problem description and a conductor count,
 * and LayoutOf combines these with a mesh loaded once. WriteResultsRecord fills a layer with
 * made-up values and writes it to memory. ReadResultsRecord reads foreign bytes under the same
 * layout and writes the accepted layer again. Both sides must get the same choice byte, since
 * sizes come from the layout.
 */
#include "fuzz/cases/record_cases.h"

#include <memory>
#include <stdexcept>

#include "common/problem_kind.h"
#include "fuzz/cases/model_cases.h"
#include "platform/base/io/file.h"
#include "platform/base/io/file_exception.h"
#include "results/results_layout.h"
#include "results/results_mesh.h"
#include "results/results_records.h"
#include "results/stress_records.h"

namespace kv::fuzz {

namespace {

using namespace kv::post;

// Names the pairs of reader and writer; both switches below handle all six values.
enum Family { kGeneralRaw, kStressRaw, kAcRaw, kGeneralFinal, kStressFinal, kAcFinal };

// The decoded choice byte. The conductor count is used by the two AC families and ignored by the
// others.
struct Choice {
  Family family;
  ResultsProblem problem;
  std::size_t conductors;
};

// Accepts all 256 values: flags that do not fit the kind are dropped, not refused. For example
// 0x4B is 010 0 1 011 in bits: record 3 (AC raw, kind 6), circuit on, layered off, 2 conductors.
// With 0x1A, record 2 is a stress record, so both of its flags are dropped.
Choice Decode(std::uint8_t c) {
  static const struct {
    Family family;
    int kind;
  } kRecords[8] = {{kGeneralRaw, 0}, {kGeneralRaw, 7}, {kStressRaw, 4}, {kAcRaw, 6},
                   {kAcRaw, 8},      {kGeneralFinal, 7}, {kStressFinal, 4}, {kAcFinal, 6}};
  const auto& r = kRecords[c & 7];
  // The top three bits give a count from 0 to 7.
  Choice out{r.family, {}, static_cast<std::size_t>(c >> 5)};
  out.problem.kind = r.kind;
  out.problem.circuit = (c & 8) && (r.kind == ProblemKind::AcMagnetics || r.kind == ProblemKind::TransientMagnetics);
  // Kind 7 is the only transient kind in the table, so this bit has an effect on records 1 and 5
  // alone.
  out.problem.layered = (c & 16) && (r.kind == ProblemKind::TransientHeat || r.kind == ProblemKind::TransientMagnetics || r.kind == ProblemKind::TransientElectric);
  return out;
}

// Loads the plane case's model file on first use and keeps that mesh for the whole process. The
// first call must come while the file still holds a readable model, because SolverModelPath is
// also the path that gets overwritten.
const ResultsMesh& Mesh() {
  static const ResultsMesh mesh = ResultsMesh::Load(SolverModelPath(0).string());
  return mesh;
}

// Needs one facts entry per mesh label, hence the vector sized by labels. Both facts are set for
// each label.
ResultsLayout LayoutOf(const Choice& c) {
  return ResultsLayout(Mesh(), c.problem, std::vector<BlockLabelFacts>(Mesh().labels.size(), BlockLabelFacts{true, true}));
}

// Makes a section of three elements whose size per element depends on the kind. The bytes run 1,
// 8, 15 and so on, wrapping at 256 (index 37 gives 260, stored as 4), so neighbouring bytes always
// differ and a shifted read shows up.
CircuitSection Circuit(int kind) {
  CircuitSection s;
  s.count = 3;
  s.values.resize(static_cast<std::size_t>(s.count) * CircuitElementBytes(kind));
  for (std::size_t i = 0; i < s.values.size(); ++i) s.values[i] = static_cast<std::uint8_t>(i * 7 + 1);
  return s;
}

// Each branch sizes its layer from the layout first, then fills the arrays by their own size. An
// array that the layout leaves empty is skipped by its loop.
void Write(kv::base::File& out, const Choice& c, const ResultsLayout& layout) {
  const int kind = c.problem.kind;
  switch (c.family) {
    case kGeneralRaw: {
      GeneralRawLayer l;
      l.Resize(layout);
      l.time = 0.25f;
      if (c.problem.circuit) l.circuit = Circuit(kind);
      // U, X and Q follow different sequences (0, 0.5, 1; 0, -1, -2; 3, 4, 5), so arrays that were
      // swapped or shifted would not look alike.
      for (std::size_t i = 0; i < l.U.size(); ++i) l.U[i] = 0.5 * static_cast<double>(i);
      for (std::size_t i = 0; i < l.X.size(); ++i) l.X[i] = -1.0 * static_cast<double>(i);
      for (std::size_t i = 0; i < l.Q.size(); ++i) l.Q[i] = 3.0 + static_cast<double>(i);
      WriteGeneralRawLayer(out, layout, l);
      break;
    }
    case kGeneralFinal: {
      GeneralFinalLayer l;
      l.Resize(layout);
      if (c.problem.circuit) l.circuit = Circuit(kind);
      for (std::size_t i = 0; i < l.U.size(); ++i) l.U[i] = 0.5 * static_cast<double>(i);
      for (std::size_t i = 0; i < l.V.size(); ++i) l.V[i] = {1.0, -static_cast<double>(i)};
      WriteGeneralFinalLayer(out, layout, l);
      break;
    }
    case kStressRaw: {
      StressRawLayer l;
      l.Resize(layout);
      for (std::size_t i = 0; i < l.D.size(); ++i) l.D[i] = {0.1 * static_cast<double>(i), -0.2};
      WriteStressRawLayer(out, layout, l);
      break;
    }
    case kStressFinal: {
      StressFinalLayer l;
      l.Resize(layout);
      for (std::size_t i = 0; i < l.D.size(); ++i) l.D[i] = {0.1 * static_cast<double>(i), -0.2};
      WriteStressFinalLayer(out, layout, l);
      break;
    }
    case kAcRaw: {
      AcRawLayer l;
      l.Resize(layout, c.conductors);
      if (c.problem.circuit) l.circuit = Circuit(kind);
      for (std::size_t i = 0; i < l.conductors.size(); ++i) l.conductors[i] = 1.5f * static_cast<float>(i);
      // The comma joins two assignments into one loop body; im is indexed by the size of re, so
      // both must have equal length.
      for (std::size_t i = 0; i < l.re.size(); ++i) l.re[i] = static_cast<double>(i), l.im[i] = -1;
      WriteAcRawLayer(out, layout, l);
      break;
    }
    case kAcFinal: {
      AcFinalLayer l;
      // Sized with the conductor count like the raw layer, but no conductor values are assigned,
      // so they stay as Resize leaves them.
      l.Resize(layout, c.conductors);
      if (c.problem.circuit) l.circuit = Circuit(kind);
      for (std::size_t i = 0; i < l.re.size(); ++i) l.re[i] = static_cast<double>(i), l.im[i] = -1;
      WriteAcFinalLayer(out, layout, l);
      break;
    }
  }
}

}  // namespace

std::vector<std::uint8_t> WriteResultsRecord(std::uint8_t choice) {
  const Choice c = Decode(choice);
  const ResultsLayout layout = LayoutOf(c);
  kv::base::MemFile out;
  Write(out, c, layout);
  const auto data = out.Data();
  return {data.begin(), data.end()};
}

// Reads with size as the limit, then writes the layer to a second memory file. On refusal *written
// and *read are left untouched, and either pointer may be null. Bytes after the record are no
// reason to refuse it.
bool ReadResultsRecord(std::uint8_t choice, const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>* written,
                       std::size_t* read) {
  const Choice c = Decode(choice);
  const ResultsLayout layout = LayoutOf(c);
  // Declared before the memory file that is given its address, so the buffer outlives it.
  std::vector<std::uint8_t> bytes(data, data + size);
  kv::base::MemFile in(bytes.data(), bytes.size());
  in.SetFilePath("record.res");
  kv::base::MemFile out;
  try {
    switch (c.family) {
      case kGeneralRaw: {
        GeneralRawLayer l;
        ReadGeneralRawLayer(in, layout, l, size);
        WriteGeneralRawLayer(out, layout, l);
        break;
      }
      case kGeneralFinal: {
        GeneralFinalLayer l;
        ReadGeneralFinalLayer(in, layout, l, size);
        WriteGeneralFinalLayer(out, layout, l);
        break;
      }
      case kStressRaw: {
        StressRawLayer l;
        ReadStressRawLayer(in, layout, l, size);
        WriteStressRawLayer(out, layout, l);
        break;
      }
      case kStressFinal: {
        StressFinalLayer l;
        ReadStressFinalLayer(in, layout, l, size);
        WriteStressFinalLayer(out, layout, l);
        break;
      }
      case kAcRaw: {
        AcRawLayer l;
        // The conductor count is passed in from the choice byte, just as Write passes it to
        // Resize.
        ReadAcRawLayer(in, layout, l, c.conductors, size);
        WriteAcRawLayer(out, layout, l);
        break;
      }
      case kAcFinal: {
        AcFinalLayer l;
        ReadAcFinalLayer(in, layout, l, c.conductors, size);
        WriteAcFinalLayer(out, layout, l);
        break;
      }
    }
  } catch (const kv::base::FileException&) {
    // Only file and archive exceptions count as a refusal; anything else leaves the function and
    // reaches the caller. The writer runs inside the same try, so these two types raised by it
    // also end here.
    return false;
  } catch (const kv::base::ArchiveException&) {
    return false;
  }
  // The position after reading tells how much of the input the record took, which can be less than
  // size.
  if (read) *read = static_cast<std::size_t>(in.GetPosition());
  if (written) {
    const auto d = out.Data();
    written->assign(d.begin(), d.end());
  }
  return true;
}

}  // namespace kv::fuzz
