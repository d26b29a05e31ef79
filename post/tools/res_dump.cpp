// kv-res-dump: prints a final results file of the general kinds entity by entity, decoded with
// the model file and the labels of the problem's data file (which decide what the records hold).
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "data/library/data_labels.h"
#include "platform/base/io/file.h"
#include "post/processing/general_labels.h"
#include "post/results/results_file.h"
#include "post/results/results_layout.h"
#include "post/results/results_records.h"

namespace {

using namespace kv::post;

int Usage(const char* program) {
  std::fprintf(stderr,
               "usage: %s <model file> <data file> <results file> [--kind K] [--circuit] [--layer N]\n"
               "  kind: the problem's kind of analysis (default: the data file's kind)\n",
               program);
  return 2;
}

void PrintVector(const Vec2d& v) { std::printf(" (%.7g, %.7g)", v.x, v.y); }

void PrintLayer(const ResultsLayout& layout, const GeneralFinalLayer& layer) {
  const ResultsMesh& m = layout.Mesh();
  if (layout.Problem().circuit) std::printf("circuit: %d elements\n", layer.circuit.count);
  for (std::size_t v = 0; v < m.vertices.size(); ++v) {
    if (!layout.VertexInUse(v)) continue;
    std::printf("vertex %zu (%.7g, %.7g) U %.7g V", v, m.vertices[v].x, m.vertices[v].y, layer.U[v]);
    for (int s = 0; s < layout.SectorCount(v); ++s) PrintVector(layer.V[layout.VertexVectorBase(v) + static_cast<std::size_t>(s)]);
    if (layout.HasX()) std::printf(" X %.7g", layer.X[v]);
    std::printf("\n");
  }
  for (std::size_t e = 0; e < m.edges.size(); ++e) {
    if (!layout.EdgeInUse(e)) continue;
    std::printf("edge %zu: %d inner nodes%s\n", e, m.edges[e].InnerNodes(), layout.IsInterface(e) ? ", region interface" : "");
    for (std::size_t k = 0; k < static_cast<std::size_t>(m.edges[e].InnerNodes()); ++k) {
      const std::size_t n = layout.EdgeNodeBase(e) + k, s = layout.EdgeVectorBase(e) + 2 * k;
      std::printf("  node %zu (%.7g, %.7g) U %.7g V", k, m.edges[e].inner[2 * k], m.edges[e].inner[2 * k + 1], layer.U[n]);
      PrintVector(layer.V[s]);
      if (layout.IsInterface(e)) PrintVector(layer.V[s + 1]);
      if (layout.EdgeHasX(e)) std::printf(" X %.7g", layer.X[n]);
      std::printf("\n");
    }
  }
  for (std::size_t b = 0; b < m.blocks.size(); ++b) {
    if (!layout.BlockInUse(b)) continue;
    const std::int32_t label = m.blocks[b].label;
    std::printf("block %zu \"%s\": %d inner nodes", b, label >= 0 ? m.labels[static_cast<std::size_t>(label)].name.c_str() : "",
                m.blocks[b].innerCount);
    if (layout.BlockHasQ(b)) std::printf(" Q %.7g", layer.Q[b]);
    std::printf("\n");
    for (std::size_t k = 0; k < static_cast<std::size_t>(m.blocks[b].innerCount); ++k) {
      const std::size_t n = layout.BlockNodeBase(b) + k;
      std::printf("  node %zu (%.7g, %.7g) U %.7g V", k, m.blocks[b].inner[2 * k], m.blocks[b].inner[2 * k + 1], layer.U[n]);
      PrintVector(layer.V[layout.BlockVectorBase(b) + k]);
      if (layout.BlockHasX(b)) std::printf(" X %.7g", layer.X[n]);
      std::printf("\n");
    }
  }
  std::printf("permeability import: %d\n", layer.permeability.flag);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return Usage(argv[0]);
  int kind = -1;
  bool circuit = false;
  long onlyLayer = -1;
  for (int i = 4; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--kind") && i + 1 < argc) {
      kind = std::atoi(argv[++i]);
    } else if (!std::strcmp(argv[i], "--circuit")) {
      circuit = true;
    } else if (!std::strcmp(argv[i], "--layer") && i + 1 < argc) {
      onlyLayer = std::atol(argv[++i]);
    } else {
      return Usage(argv[0]);
    }
  }
  const char* current = argv[1];
  try {
    const ResultsMesh mesh = ResultsMesh::Load(std::string(argv[1]));
    current = argv[2];
    kv::base::File dataFile(argv[2], kv::base::File::modeRead);
    const DataFileSummary summary = ReadDataFileSummary(dataFile);
    if (kind < 0) kind = summary.kind;
    const GeneralLabels labels = LoadGeneralLabels(mesh, kind, [&](const std::string& name, int list) -> const LabelData* {
      return summary.lists[list].Find(name.c_str());
    });
    current = argv[3];
    kv::base::File file(argv[3], kv::base::File::modeRead);
    const ResultsFileHeader header = ReadResultsFrame(file);
    const bool layered = header.layerSize > 0;
    const ResultsLayout layout(mesh, {kind, mesh.Axisymmetric(), layered, circuit}, labels.Facts());
    const LayerTable table = ReadLayerTable(file, header, layered);
    std::printf("results %s: time stamp %d, %d layers, layer size %d, kind %d, %s\n", argv[3], header.timeStamp,
                header.layerCount, header.layerSize, kind, mesh.Axisymmetric() ? "axisymmetric" : "plane");
    GeneralFinalLayer layer;
    for (std::size_t i = 0; i < table.Count(); ++i) {
      if (onlyLayer >= 0 && static_cast<std::size_t>(onlyLayer) != i) continue;
      file.Seek(static_cast<std::int64_t>(table.RecordOffset(i)), kv::base::File::begin);
      ReadGeneralFinalLayer(file, layout, layer, layered ? table.RecordOffset(i + 1) : file.GetLength());
      if (layered) std::printf("layer %zu: time %.7g\n", i, table.times[i]);
      PrintLayer(layout, layer);
    }
  } catch (const MissingLabel& missing) {
    std::fprintf(stderr, "%s: label \"%s\" (kind %u) is missing\n", argv[2], missing.name.c_str(), missing.message - 3011);
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", current, e.what());
    return 1;
  }
  return 0;
}
