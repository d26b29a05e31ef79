/*
 * Turns a binary results file into a readable listing, one line per mesh node with the values
 * stored for it. DumpResults checks the paths, loads the mesh and the data file's summary, settles
 * the kind of analysis and builds a ResultsLayout from the label facts of that kind's family. The
 * layout then rules both the reading of a record and its printing, so the two agree on which
 * entities hold values and at which index. ForEachNode walks the entities and calls back into
 * PrintGeneral, PrintAc or PrintStress for the values. Printer writes a line in pieces: a heading
 * leaves it open, values are appended, and End closes it.
 */
#include "post/processing/results_dump.h"

#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "common/problem_kind.h"
#include "data/library/data_labels.h"
#include "platform/base/io/file.h"
#include "platform/base/io/file_exception.h"
#include "post/processing/general_labels.h"
#include "post/processing/harmonic/ac_labels.h"
#include "post/processing/stress/stress_post.h"
#include "results/results_file.h"
#include "results/results_layout.h"
#include "results/results_records.h"
#include "results/stress_records.h"

namespace kv::post {

namespace {

using kv::base::File;
using kv::base::FileException;

/// What the values of a kind's records are, named with their units (SI; temperatures in
/// kelvin). potential: U of the general family and the complex potential of the AC family;
/// field: the vector of every vector slot; rate and rateField: X and W (kinds 7 and 9).
struct KindQuantities {
  const char* name;
  const char* potential;
  const char* potentialUnit;
  const char* field;
  const char* fieldUnit;
  // The rate names stay null for kinds without such quantities, and PrintGeneral tests rate before
  // it prints X. The first five members are set for every kind.
  const char* rate = nullptr;
  const char* rateUnit = nullptr;
  const char* rateField = nullptr;
  const char* rateFieldUnit = nullptr;
};

// Codes that match no case get neutral names after the switch, so the potential and field strings
// are never null when they reach fprintf.
KindQuantities QuantitiesOf(int kind, bool axisymmetric) {
  switch (KindFromCode(kind)) {
    case ProblemKind::Electrostatics: return {"electrostatics", "V", "V", "E", "V/m"};
    case ProblemKind::Magnetostatics: return {"magnetostatics", "A", "Wb/m", "B", "T"};
    case ProblemKind::SteadyHeat: return {"steady heat transfer", "T", "K", "-grad T", "K/m"};
    case ProblemKind::TransientHeat: return {"transient heat transfer", "T", "K", "-grad T", "K/m"};
    case ProblemKind::Stress: return {"stress analysis", "D", "m", "strain (xx, yy, xy)", "1"};
    case ProblemKind::DcConduction: return {"DC conduction", "V", "V", "E", "V/m"};
    // Around the axis the AC magnetic records hold r times A.
    case ProblemKind::AcMagnetics: return {"AC magnetics", axisymmetric ? "rA" : "A", axisymmetric ? "Wb" : "Wb/m", "B", "T"};
    case ProblemKind::TransientMagnetics: return {"transient magnetics", "A", "Wb/m", "B", "T", "dA/dt", "V/m"};
    case ProblemKind::AcConduction: return {"AC conduction", "V", "V", "E", "V/m"};
    case ProblemKind::TransientElectric: return {"transient electric", "V", "V", "E", "V/m", "dV/dt", "V/s", "-grad dV/dt", "V/(m s)"};
  }
  return {"unknown", "U", "", "F", ""};
}

// Returns the exception instead of throwing it, so that the throw stays visible at the call.
std::runtime_error Refusal(const std::string& path, const char* what) {
  return std::runtime_error("'" + path + "' " + what);
}

/// Refuses a path that exists but is no regular file (a folder, a device); a missing file is
/// left to the reader, whose message says so.
void RequireRegularFile(const std::string& path) {
  // With an error_code the filesystem calls report failure by returning false instead of throwing,
  // so a path that cannot be examined passes here and is judged when it is opened.
  std::error_code error;
  if (std::filesystem::exists(path, error) && !std::filesystem::is_regular_file(path, error))
    throw Refusal(path, "is not a regular file");
}

// The plus flag forces a sign on the imaginary part, which doubles as the separator: (1.5, -2)
// gives 1.5-2j and (3, 0) gives 3+0j.
std::string Complex(double re, double im) {
  char text[64];
  std::snprintf(text, sizeof text, "%.7g%+.7gj", re, im);
  return text;
}

// ---- the pieces every family prints -----------------------------------------------------

class Printer {
public:
  // Neither the stream nor the layout is owned or copied, so both must outlive the printer. The
  // quantities are fixed here from the layout's problem, which must therefore already hold the
  // final kind.
  Printer(std::FILE* out, const ResultsLayout& layout)
      : out_(out), layout_(layout), q_(QuantitiesOf(layout.Problem().kind, layout.Problem().axisymmetric)) {}

  const KindQuantities& Q() const { return q_; }

  /// The head of an entity line: "vertex 3 at (x, y) m:".
  void Vertex(std::size_t v) {
    const MeshVertex& p = layout_.Mesh().vertices[v];
    std::fprintf(out_, "vertex %zu at (%.7g, %.7g) m:", v, p.x, p.y);
  }
  void EdgeHead(std::size_t e) {
    const MeshEdge& edge = layout_.Mesh().edges[e];
    std::fprintf(out_, "edge %zu: %d inner nodes%s\n", e, edge.InnerNodes(), layout_.IsInterface(e) ? ", region interface (vectors of both sides)" : "");
  }
  void EdgeNode(std::size_t e, std::size_t k) {
    const MeshEdge& edge = layout_.Mesh().edges[e];
    // Inner coordinates are stored flat as x, y pairs: node 3 reads entries 6 and 7.
    std::fprintf(out_, "  node %zu at (%.7g, %.7g) m:", k, edge.inner[2 * k], edge.inner[2 * k + 1]);
  }
  /// The block line without its end: "block 2 "Iron": 14 inner nodes".
  void BlockHead(std::size_t b) {
    const MeshBlock& block = layout_.Mesh().blocks[b];
    // A negative label marks a block without one. It must be tested before the cast to size_t,
    // which would turn it into a huge index; such a block prints an empty name.
    const std::int32_t label = block.label;
    std::fprintf(out_, "block %zu \"%s\": %d inner nodes", b,
                 label >= 0 ? layout_.Mesh().labels[static_cast<std::size_t>(label)].name.c_str() : "", block.innerCount);
  }
  void BlockNode(std::size_t b, std::size_t k) {
    const MeshBlock& block = layout_.Mesh().blocks[b];
    std::fprintf(out_, "  node %zu at (%.7g, %.7g) m:", k, block.inner[2 * k], block.inner[2 * k + 1]);
  }

  // Pass first for the value right after a heading's colon, to drop the comma: " V 12 V" against
  // ", dA/dt 0.5 V/m".
  void Scalar(const char* name, double value, const char* unit, bool first = false) {
    std::fprintf(out_, "%s %s %.7g %s", first ? "" : ",", name, value, unit);
  }
  // Writes no leading comma, so it has to be the first value on its line.
  void ComplexScalar(const char* name, double re, double im, const char* unit) {
    std::fprintf(out_, " %s %s %s", name, Complex(re, im).c_str(), unit);
  }
  /// ", E (x, y) (x, y) V/m": one vector per slot given.
  template <class Each>
  void Vectors(const char* name, const char* unit, std::size_t count, Each&& each) {
    std::fprintf(out_, ", %s", name);
    // The string returned by each(i) is a temporary that lives until the end of this statement, so
    // its c_str() is valid for the whole fprintf call.
    for (std::size_t i = 0; i < count; ++i) std::fprintf(out_, " %s", each(i).c_str());
    std::fprintf(out_, " %s", unit);
  }
  void End() { std::fprintf(out_, "\n"); }

  void Circuit(const CircuitSection& circuit) {
    const int kind = layout_.Problem().kind;
    std::fprintf(out_, "circuit: %d elements\n", circuit.count);
    // The element size depends on the kind and is the stride through the raw values. It must not
    // exceed the 16 bytes of v, the target of the copy below.
    const std::size_t bytes = CircuitElementBytes(kind);
    for (std::size_t i = 0; i < static_cast<std::size_t>(circuit.count); ++i) {
      // Four floats cover the AC case, with real and imaginary parts of voltage and current; the
      // other kinds use the first two.
      float v[4] = {0, 0, 0, 0};
      std::memcpy(v, circuit.values.data() + i * bytes, bytes);
      // Each element's voltage (terminal 0 minus terminal 1) and current; complex for AC.
      if (kind == ProblemKind::AcMagnetics)
        std::fprintf(out_, "  element %zu: voltage %s V, current %s A\n", i, Complex(v[0], v[1]).c_str(),
                     Complex(v[2], v[3]).c_str());
      else
        std::fprintf(out_, "  element %zu: voltage %.7g V, current %.7g A\n", i, v[0], v[1]);
    }
  }
  void Permeability(const PermeabilitySection& section) {
    std::fprintf(out_, "permeability import: %d\n", section.flag);
  }

  std::FILE* Out() const { return out_; }

private:
  std::FILE* out_;
  const ResultsLayout& layout_;
  KindQuantities q_;
};

// Formats both components in one text, for example (0.5, -2), so that several vectors on a line
// stay apart.
std::string Pair(const Vec2d& v) {
  char text[64];
  std::snprintf(text, sizeof text, "(%.7g, %.7g)", v.x, v.y);
  return text;
}

// Visits every node of a final layer in the file's order (vertices, the inner nodes of edges,
// the inner nodes of blocks) under its entity's heading. node(n, slot, slots, hasX) prints the
// values of node n, whose vectors start at slot, and ends its line; block(b) prints what a
// block itself carries.
template <class Node, class Block>
void ForEachNode(Printer& p, const ResultsLayout& layout, Node node, Block block) {
  const ResultsMesh& m = layout.Mesh();
  for (std::size_t v = 0; v < m.vertices.size(); ++v) {
    // A vertex's node number is its own index, so skipping an unused one shifts nothing for those
    // that follow.
    if (!layout.VertexInUse(v)) continue;
    p.Vertex(v);
    // A vertex has one vector per sector around it, stored in consecutive slots from its base.
    node(v, layout.VertexVectorBase(v), static_cast<std::size_t>(layout.SectorCount(v)), layout.HasX());
  }
  for (std::size_t e = 0; e < m.edges.size(); ++e) {
    if (!layout.EdgeInUse(e)) continue;
    p.EdgeHead(e);
    // An interface edge shows a vector for both of its sides, since the field may differ across
    // it.
    const std::size_t sides = layout.IsInterface(e) ? 2 : 1;
    for (std::size_t k = 0; k < static_cast<std::size_t>(m.edges[e].InnerNodes()); ++k) {
      p.EdgeNode(e, k);
      // Slots advance by two per inner node even when the edge is no interface. Node 3 starts at
      // base + 6; an interface also shows base + 7, another edge leaves it out.
      node(layout.EdgeNodeBase(e) + k, layout.EdgeVectorBase(e) + 2 * k, sides, layout.EdgeHasX(e));
    }
  }
  for (std::size_t b = 0; b < m.blocks.size(); ++b) {
    if (!layout.BlockInUse(b)) continue;
    p.BlockHead(b);
    // Has to run between BlockHead and End, because what it prints is appended to the block's
    // heading line.
    block(b);
    p.End();
    for (std::size_t k = 0; k < static_cast<std::size_t>(m.blocks[b].innerCount); ++k) {
      p.BlockNode(b, k);
      // Inside a block the field has a single value per node, so the vector slot advances by one,
      // unlike on edges.
      node(layout.BlockNodeBase(b) + k, layout.BlockVectorBase(b) + k, 1, layout.BlockHasX(b));
    }
  }
}

// ---- general family ------------------------------------------------------------------------

void PrintGeneral(Printer& p, const ResultsLayout& layout, const GeneralFinalLayer& layer) {
  const KindQuantities& q = p.Q();
  if (layout.Problem().circuit) p.Circuit(layer.circuit);
  const auto node = [&](std::size_t n, std::size_t slot, std::size_t slots, bool hasX) {
    p.Scalar(q.potential, layer.U[n], q.potentialUnit, true);
    p.Vectors(q.field, q.fieldUnit, slots, [&](std::size_t i) { return Pair(layer.V[slot + i]); });
    // Both tests are needed: hasX says whether this entity stores X, and q.rate whether the kind
    // has a name for it. Kind 3, for one, has none.
    if (hasX && q.rate) p.Scalar(q.rate, layer.X[n], q.rateUnit);
    // W uses the same slot numbers as V, so each rate vector belongs to the field vector at the
    // same position in the line.
    if (layout.HasW()) p.Vectors(q.rateField, q.rateFieldUnit, slots, [&](std::size_t i) { return Pair(layer.W[slot + i]); });
    p.End();
  };
  // The source current density of a conducting block of a transient magnetic problem.
  ForEachNode(p, layout, node, [&](std::size_t b) {
    if (layout.BlockHasQ(b)) p.Scalar("source J", layer.Q[b], "A/m2");
  });
  p.Permeability(layer.permeability);
}

// ---- AC family -----------------------------------------------------------------------------

void PrintAc(Printer& p, const ResultsLayout& layout, const AcFinalLayer& layer) {
  const KindQuantities& q = p.Q();
  if (layout.Problem().circuit) p.Circuit(layer.circuit);
  // Conductor values lie flat as real, imaginary pairs: six entries make three conductors, and
  // conductor 2 reads entries 4 and 5.
  const std::size_t conductors = layer.conductors.size() / 2;
  std::fprintf(p.Out(), "conductors: %zu\n", conductors);
  for (std::size_t c = 0; c < conductors; ++c)
    std::fprintf(p.Out(), "  conductor %zu: source J %s A/m2\n", c,
                 Complex(layer.conductors[2 * c], layer.conductors[2 * c + 1]).c_str());
  // Real and imaginary vectors are stored apart and regrouped by component: real (1, 2) with
  // imaginary (3, 4) prints as (1+3j, 2+4j).
  const auto vector = [&](std::size_t s) {
    return "(" + Complex(layer.Fre[s].x, layer.Fim[s].x) + ", " + Complex(layer.Fre[s].y, layer.Fim[s].y) + ")";
  };
  // The unnamed argument is ForEachNode's hasX, which has no use here because no rate is printed
  // for this family.
  const auto node = [&](std::size_t n, std::size_t slot, std::size_t slots, bool) {
    p.ComplexScalar(q.potential, layer.re[n], layer.im[n], q.potentialUnit);
    p.Vectors(q.field, q.fieldUnit, slots, [&](std::size_t i) { return vector(slot + i); });
    p.End();
  };
  // Blocks add nothing to their heading here, but ForEachNode still needs something to call.
  ForEachNode(p, layout, node, [](std::size_t) {});
  p.Permeability(layer.permeability);
}

// ---- stress family -------------------------------------------------------------------------

void PrintStress(Printer& p, const ResultsLayout& layout, const StressFinalLayer& layer) {
  const KindQuantities& q = p.Q();
  const auto triple = [&](std::size_t s) {
    char text[96];
    std::snprintf(text, sizeof text, "(%.7g, %.7g, %.7g)", layer.E[s].xx, layer.E[s].yy, layer.E[s].xy);
    // The text buffer is local to the lambda, so its content is copied into a string before it
    // goes away.
    return std::string(text);
  };
  const auto node = [&](std::size_t n, std::size_t slot, std::size_t slots, bool) {
    // The displacement has two components, so it is written as a pair instead of through Scalar,
    // and without a comma because it comes first.
    std::fprintf(p.Out(), " %s %s %s", q.potential, Pair(layer.D[n]).c_str(), q.potentialUnit);
    p.Vectors(q.field, q.fieldUnit, slots, [&](std::size_t i) { return triple(slot + i); });
    p.End();
  };
  ForEachNode(p, layout, node, [](std::size_t) {});
  std::fprintf(p.Out(), "import flag: %d\n", layer.flag);
}

}  // namespace

int DumpKind(const DumpOptions& options, int dataKind, bool layered) {
  // A given kind wins unchanged, even over a layered file: 2 stays 2 and is not made 3. Data kinds
  // other than the two below also pass through as they are.
  if (options.kind > kNoKindCode) return options.kind;
  if (layered && dataKind == ProblemKind::SteadyHeat) return KindCode(ProblemKind::TransientHeat);
  if (layered && dataKind == ProblemKind::Magnetostatics) return KindCode(ProblemKind::TransientMagnetics);
  return dataKind;
}

void DumpResults(std::FILE* out, const std::string& modelPath, const std::string& dataPath,
                 const std::string& resultsPath, const DumpOptions& options) {
  // Checked before any of the three is opened, so a folder gets the same wording whichever
  // argument it was.
  for (const std::string* path : {&modelPath, &dataPath, &resultsPath}) RequireRegularFile(*path);
  const ResultsMesh mesh = ResultsMesh::Load(modelPath);
  File dataFile(dataPath, File::modeRead);
  const DataFileSummary summary = ReadDataFileSummary(dataFile);
  // Captures summary by reference, so it may be called only while summary is alive. The list
  // number indexes summary.lists without a range check.
  const LabelFinder find = [&](const std::string& name, int list) -> const LabelData* {
    return summary.lists[static_cast<std::size_t>(list)].Find(name.c_str());
  };

  File file(resultsPath, File::modeRead);
  ResultsFileHeader header;
  try {
    // Tested ahead of the frame so that an empty file gets the same message as one that ends
    // early.
    if (file.GetLength() == 0) throw Refusal(resultsPath, "is empty or truncated");
    header = ReadResultsFrame(file);
  } catch (const FileException& e) {
    // Only a premature end is reworded; other file errors go on with their own cause.
    if (e.cause == FileException::endOfFile) throw Refusal(resultsPath, "is empty or truncated");
    throw;
  }
  const bool layered = header.layerSize > 0;
  const int kind = DumpKind(options, summary.kind, layered);
  // The number may come from the caller or from the data file, so it is tested after DumpKind has
  // merged them and before it selects a family.
  if (!IsKnownKindCode(kind)) throw std::runtime_error("kind " + std::to_string(kind) + " is no kind of analysis (0-9)");
  if (options.circuit && kind != ProblemKind::AcMagnetics && kind != ProblemKind::TransientMagnetics)
    throw std::runtime_error("kind " + std::to_string(kind) + " has no circuit section (only kinds 6 and 7)");
  const ResultsProblem problem{kind, mesh.Axisymmetric(), layered, options.circuit};
  const ResultsFamily family = FamilyOfKind(kind);

  // Each family's label facts decide which entities the records hold.
  GeneralLabels general;
  // Declared outside the branches because the conductor count is asked of it again when the AC
  // record is read.
  AcLabels ac;
  std::vector<BlockLabelFacts> facts;
  if (family == ResultsFamily::ac) {
    ac = LoadAcLabels(mesh, kind, find);
    facts = ac.Facts();
  } else if (family == ResultsFamily::stress) {
    facts = StressLabelFacts(mesh, find);
  } else {
    general = LoadGeneralLabels(mesh, kind, find);
    facts = general.Facts();
  }
  // The facts are moved into the layout, so the local vector must not be used after this.
  const ResultsLayout layout(mesh, problem, std::move(facts));
  Printer printer(out, layout);

  try {
    // Only the general family has layered records.
    const LayerTable table = ReadLayerTable(file, header, layered && family == ResultsFamily::general);
    // Layers count from zero: with four layers, 3 is the last one accepted and 4 is refused. The
    // test comes before the first print, so a refused layer leaves no output.
    if (options.layer >= 0 && static_cast<std::size_t>(options.layer) >= table.Count())
      throw std::runtime_error("'" + resultsPath + "' has no layer " + std::to_string(options.layer) + " (it holds " +
                               std::to_string(table.Count()) + ")");
    std::fprintf(out, "results %s: time stamp %d, %d layers, layer size %d, kind %d (%s), %s\n", resultsPath.c_str(),
                 header.timeStamp, header.layerCount, header.layerSize, kind, printer.Q().name,
                 mesh.Axisymmetric() ? "axisymmetric" : "plane");
    if (family == ResultsFamily::ac) {
      AcFinalLayer layer;
      ReadAcFinalLayer(file, layout, layer, ac.ConductorCount(layout), file.GetLength());
      PrintAc(printer, layout, layer);
      return;
    }
    if (family == ResultsFamily::stress) {
      StressFinalLayer layer;
      ReadStressFinalLayer(file, layout, layer, file.GetLength());
      PrintStress(printer, layout, layer);
      return;
    }
    GeneralFinalLayer layer;
    for (std::size_t i = 0; i < table.Count(); ++i) {
      // Skipped layers are neither read nor printed.
      if (options.layer >= 0 && static_cast<std::size_t>(options.layer) != i) continue;
      // The seek is needed because skipped layers leave the file position short of the wanted
      // record.
      file.Seek(static_cast<std::int64_t>(table.RecordOffset(i)), File::begin);
      // The last argument is where the record ends: the start of the next one in a layered file,
      // so layer 2 ends at RecordOffset(3), or else the end of the file.
      ReadGeneralFinalLayer(file, layout, layer, table.layered ? table.RecordOffset(i + 1) : file.GetLength());
      if (table.layered) std::fprintf(out, "layer %zu: time %.7g s\n", i, table.times[i]);
      PrintGeneral(printer, layout, layer);
    }
  } catch (const FileException& e) {
    // When a later layer turns out to be cut short, the text of the layers before it has already
    // gone to out and stays there.
    if (e.cause == FileException::endOfFile) throw Refusal(resultsPath, "is empty or truncated");
    throw;
  }
}

}  // namespace kv::post
