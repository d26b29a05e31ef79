#include "post/processing/results_dump.h"

#include "data/library/data_labels.h"
#include "platform/base/io/file.h"
#include "post/processing/general_labels.h"
#include "post/results/results_file.h"
#include "post/results/results_layout.h"
#include "post/results/results_records.h"

namespace kv::post {

namespace {

void PrintVector(std::FILE* out, const Vec2d& v) { std::fprintf(out, " (%.7g, %.7g)", v.x, v.y); }

void PrintLayer(std::FILE* out, const ResultsLayout& layout, const GeneralFinalLayer& layer) {
  const ResultsMesh& m = layout.Mesh();
  if (layout.Problem().circuit) std::fprintf(out, "circuit: %d elements\n", layer.circuit.count);
  for (std::size_t v = 0; v < m.vertices.size(); ++v) {
    if (!layout.VertexInUse(v)) continue;
    std::fprintf(out, "vertex %zu (%.7g, %.7g) U %.7g V", v, m.vertices[v].x, m.vertices[v].y, layer.U[v]);
    for (int s = 0; s < layout.SectorCount(v); ++s) PrintVector(out, layer.V[layout.VertexVectorBase(v) + static_cast<std::size_t>(s)]);
    if (layout.HasX()) std::fprintf(out, " X %.7g", layer.X[v]);
    std::fprintf(out, "\n");
  }
  for (std::size_t e = 0; e < m.edges.size(); ++e) {
    if (!layout.EdgeInUse(e)) continue;
    std::fprintf(out, "edge %zu: %d inner nodes%s\n", e, m.edges[e].InnerNodes(), layout.IsInterface(e) ? ", region interface" : "");
    for (std::size_t k = 0; k < static_cast<std::size_t>(m.edges[e].InnerNodes()); ++k) {
      const std::size_t n = layout.EdgeNodeBase(e) + k, s = layout.EdgeVectorBase(e) + 2 * k;
      std::fprintf(out, "  node %zu (%.7g, %.7g) U %.7g V", k, m.edges[e].inner[2 * k], m.edges[e].inner[2 * k + 1], layer.U[n]);
      PrintVector(out, layer.V[s]);
      if (layout.IsInterface(e)) PrintVector(out, layer.V[s + 1]);
      if (layout.EdgeHasX(e)) std::fprintf(out, " X %.7g", layer.X[n]);
      std::fprintf(out, "\n");
    }
  }
  for (std::size_t b = 0; b < m.blocks.size(); ++b) {
    if (!layout.BlockInUse(b)) continue;
    const std::int32_t label = m.blocks[b].label;
    std::fprintf(out, "block %zu \"%s\": %d inner nodes", b, label >= 0 ? m.labels[static_cast<std::size_t>(label)].name.c_str() : "",
                m.blocks[b].innerCount);
    if (layout.BlockHasQ(b)) std::fprintf(out, " Q %.7g", layer.Q[b]);
    std::fprintf(out, "\n");
    for (std::size_t k = 0; k < static_cast<std::size_t>(m.blocks[b].innerCount); ++k) {
      const std::size_t n = layout.BlockNodeBase(b) + k;
      std::fprintf(out, "  node %zu (%.7g, %.7g) U %.7g V", k, m.blocks[b].inner[2 * k], m.blocks[b].inner[2 * k + 1], layer.U[n]);
      PrintVector(out, layer.V[layout.BlockVectorBase(b) + k]);
      if (layout.BlockHasX(b)) std::fprintf(out, " X %.7g", layer.X[n]);
      std::fprintf(out, "\n");
    }
  }
  std::fprintf(out, "permeability import: %d\n", layer.permeability.flag);
}

}  // namespace

void DumpGeneralResults(std::FILE* out, const std::string& modelPath, const std::string& dataPath,
                        const std::string& resultsPath, const DumpOptions& options) {
  const ResultsMesh mesh = ResultsMesh::Load(modelPath);
  kv::base::File dataFile(dataPath, kv::base::File::modeRead);
  const DataFileSummary summary = ReadDataFileSummary(dataFile);
  const int kind = options.kind >= 0 ? options.kind : summary.kind;
  const GeneralLabels labels = LoadGeneralLabels(mesh, kind, [&](const std::string& name, int list) -> const LabelData* {
    return summary.lists[static_cast<std::size_t>(list)].Find(name.c_str());
  });
  kv::base::File file(resultsPath, kv::base::File::modeRead);
  const ResultsFileHeader header = ReadResultsFrame(file);
  const bool layered = header.layerSize > 0;
  const ResultsLayout layout(mesh, {kind, mesh.Axisymmetric(), layered, options.circuit}, labels.Facts());
  const LayerTable table = ReadLayerTable(file, header, layered);
  std::fprintf(out, "results %s: time stamp %d, %d layers, layer size %d, kind %d, %s\n", resultsPath.c_str(),
               header.timeStamp, header.layerCount, header.layerSize, kind, mesh.Axisymmetric() ? "axisymmetric" : "plane");
  GeneralFinalLayer layer;
  for (std::size_t i = 0; i < table.Count(); ++i) {
    if (options.layer >= 0 && static_cast<std::size_t>(options.layer) != i) continue;
    file.Seek(static_cast<std::int64_t>(table.RecordOffset(i)), kv::base::File::begin);
    ReadGeneralFinalLayer(file, layout, layer, layered ? table.RecordOffset(i + 1) : file.GetLength());
    if (layered) std::fprintf(out, "layer %zu: time %.7g\n", i, table.times[i]);
    PrintLayer(out, layout, layer);
  }
}

}  // namespace kv::post
