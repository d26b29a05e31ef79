/*
 * Exports results in two forms: local quantities sampled on a regular grid, and the mesh with its
 * nodal values. Both writers assemble the complete output in a memory buffer and hand it over in
 * one atomic write as the last step, so cancelling a grid export leaves the target file untouched.
 * The grid writer is driven by an ExportSettings, whose area, start and steps can be preset from
 * the model's extent and whose number format also sets the text layout. The mesh writer takes just
 * the file name from it and uses fixed column widths.
 */
#include "post/values/export_files.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/resource_texts.h"
#include "core/numerics/physical_constants.h"
#include "platform/base/io/atomic_file.h"
#include "platform/base/res/resource_module.h"
#include "post/generaldoc/general_document.h"

namespace kv::post::values {

namespace {

// The format must consume exactly one double; text beyond 127 characters is cut.
std::string Format(const char* format, double v) {
  char buf[128];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}
// Eight is a minimum width, so numbers of up to seven characters stay apart without a separator.
std::string FormatInt(int v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%8d", v);
  return buf;
}

// Output buffer shared by the text and binary modes; strings go in without a terminating zero.
class Bytes {
public:
  std::vector<std::uint8_t> data;
  void Text(const std::string& s) { data.insert(data.end(), s.begin(), s.end()); }
  // Call sites spell T out, since it alone fixes the number of bytes written.
  template <class T>
  void Binary(T v) {
    std::uint8_t b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));  // little-endian hosts only, as the format is
    data.insert(data.end(), b, b + sizeof(T));
  }
};

std::string Line(unsigned id, int n) { return kv::base::GetLine(kv::base::LoadResString(id), n); }

}  // namespace

// Builds a printf format for one double: width 14, precision 5 and conversion g give "%#-14.5g".
// The # keeps the decimal point and trailing zeros. Separator 2 drops the minus, so numbers are
// right-aligned like the padded header cells.
std::string ExportSettings::GetNumberFormat() const {
  std::string f = "%#";
  if (!(flags & 4) && separator != 2) f += "-";
  f += std::to_string(width) + "." + std::to_string(precision) + conversion;
  return f;
}

// Returns min x, min y, max x, max y over the mesh vertices.
std::array<float, 4> ModelExtent(const ResultsDocument& doc) {
  std::array<float, 4> r{FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX};
  for (std::size_t v = 0; v < doc.Mesh().vertices.size(); ++v) {
    r[0] = std::min(r[0], doc.VertexX(v)), r[1] = std::min(r[1], doc.VertexY(v));
    r[2] = std::max(r[2], doc.VertexX(v)), r[3] = std::max(r[3], doc.VertexY(v));
  }
  // Without vertices the inverted start values survive; they become an empty extent at the origin.
  if (r[0] > r[2]) r = {0, 0, 0, 0};
  return r;
}

// Steps are a twentieth of each side, so a model 2 wide gets dx = 0.1. With the mask cleared, just
// the coordinates are exported until quantities are chosen.
void ExportSettings::InitFromDocument(const ResultsDocument& doc) {
  area = ModelExtent(doc);
  x0 = area[0], y0 = area[1];
  dx = static_cast<float>((area[2] - area[0]) * 0.05), dy = static_cast<float>((area[3] - area[1]) * 0.05);
  quantityMask = 0;
}

// Returns the cancel text when progress answers false, otherwise the result of the file write.
std::string WriteGridFile(const ResultsDocument& doc, const ExportSettings& s, const ExportProgress& progress) {
  const bool binary = s.flags & 4, columns = s.flags & 1, skip = s.flags & 2;
  const char sep = s.SeparatorChar();
  const std::string fmt = s.GetNumberFormat();
  std::array<float, 4> a = s.area;
  // The area's corners may come in either order; the inside test below needs them sorted.
  if (a[0] > a[2]) std::swap(a[0], a[2]);
  if (a[1] > a[3]) std::swap(a[1], a[3]);
  // Header cells and values both walk this list, which keeps the columns matched.
  std::vector<int> chosen;
  for (int i = 0; i < kLocalQuantityCount; ++i)
    if (s.quantityMask & (1u << i)) chosen.push_back(i);
  const float w = a[2] - a[0], h = a[3] - a[1];
  // Counts both ends: width 1 with step 0.25 gives 5. A step that is not positive counts as 1.
  const int nx = s.dx > 0 ? static_cast<int>(static_cast<double>(w) / s.dx) + 1 : 1;
  const int ny = s.dy > 0 ? static_cast<int>(static_cast<double>(h) / s.dy) + 1 : 1;
  const int ncol = 2 + static_cast<int>(chosen.size());
  Bytes out;
  bool firstLine = true;
  // The break goes before each line except the first, so the file does not end with one.
  auto newLine = [&] {
    if (!firstLine) out.Text("\r\n");
    firstLine = false;
  };
  if (s.flags & 128) {
    if (binary) {
      out.Binary<std::int32_t>(nx), out.Binary<std::int32_t>(ny), out.Binary<std::int32_t>(ncol);
    } else {
      newLine();
      out.Text(std::to_string(nx) + sep + std::to_string(ny) + sep + std::to_string(ncol));
    }
  }
  if (!binary && (s.flags & (8 | 16 | 32))) {
    const std::string joiner = (s.flags & 64) ? "_" : " ";
    // Joins name, symbol and unit in that order. Markup is stripped before padding, because
    // removed characters would otherwise count towards the column width.
    auto cell = [&](std::string name, std::string symbol, std::string unit) {
      std::vector<std::string> parts;
      if (s.flags & 16) parts.push_back(name);
      if (s.flags & 8) parts.push_back(symbol);
      if (s.flags & 32) parts.push_back("(" + unit + ")");
      std::string c;
      for (std::size_t i = 0; i < parts.size(); ++i) c += (i ? joiner : "") + parts[i];
      kv::common::StripLabelMarkup(c);
      if (s.separator == 2) {
        char buf[512];
        std::snprintf(buf, sizeof buf, "%*s", s.width, c.c_str());
        c = buf;
      }
      return c;
    };
    const int cls = doc.Descriptor().geometryClass, unit = doc.LengthUnit();
    const bool polar = doc.DisplayPolar();
    std::vector<std::string> cells;
    for (int k = 0; k < 2; ++k) {
      const std::string symbol = kv::common::ExpandCoordinateMarkersFor(Line(35059, k), cls, polar, unit);
      std::string u = kv::common::ExpandCoordinateMarkersFor(Line(35057, k), cls, polar, unit);
      // The second polar coordinate takes its unit from a separate text, not from the length unit.
      if (k == 1 && polar) u = kv::base::LoadResString(810);
      cells.push_back(cell(Line(35058, k), symbol, u));
    }
    for (int q : chosen) cells.push_back(cell(doc.GetQuantityName(q), doc.GetQuantitySymbol(q), doc.GetQuantityUnit(q)));
    newLine();
    for (std::size_t i = 0; i < cells.size(); ++i) out.Text((i ? std::string(1, sep) : std::string()) + cells[i]);
  }
  const std::array<float, 4> extent = ModelExtent(doc);
  // s steps within a line of points and o steps from line to line. In column mode s = (0, dy) and
  // o = (dx, 0); otherwise the two are exchanged.
  const float sx = columns ? 0.0f : static_cast<float>(s.dx), sy = columns ? static_cast<float>(s.dy) : 0.0f;
  const float ox = columns ? static_cast<float>(s.dx) : 0.0f, oy = columns ? 0.0f : static_cast<float>(s.dy);
  auto inside = [&](float x, float y) { return x >= a[0] && x <= a[2] && y >= a[1] && y <= a[3]; };
  const int rows = columns ? nx : ny;
  int row = 0;
  // Each pair has one component fixed at zero, so the sum is the actual step. A zero step would
  // never leave the area and the loop would not end.
  if (sx + sy > 0 && ox + oy > 0)
    for (float rx = static_cast<float>(s.x0), ry = static_cast<float>(s.y0); inside(rx, ry); rx += ox, ry += oy) {
      if (row > 0 && progress && !progress(std::min(1.0, static_cast<double>(row) / rows)))
        return kv::base::LoadResString(31423);
      ++row;
      for (float x = rx, y = ry; inside(x, y); x += sx, y += sy) {
        LocalValues v;
        // FLT_MAX in the first value marks a point without results, whether it misses the mesh or
        // the computation leaves it so.
        v.fill(FLT_MAX);
        // The bounding box check spares a mesh search for points that cannot hit.
        if (x >= extent[0] && x <= extent[2] && y >= extent[1] && y <= extent[3]) {
          const MeshLocation at = doc.LocateInMesh(x, y);
          if (at.block >= 0) v = doc.ComputePointValues(static_cast<std::size_t>(at.block), doc.RecordAt(at, x, y));
        }
        if (v[0] == FLT_MAX) {
          // Skipping shortens the line; without it the point is written with zeros, which keeps
          // the grid complete.
          if (skip) continue;
          v.fill(0);
        }
        if (binary) {
          // Value size depends on the order: with two quantities a point takes 16 bytes in column
          // mode and 32 in row mode.
          if (columns) {
            out.Binary<float>(x), out.Binary<float>(y);
            for (int q : chosen) out.Binary<float>(v[static_cast<std::size_t>(q)]);
          } else {
            out.Binary<double>(x), out.Binary<double>(y);
            for (int q : chosen) out.Binary<double>(v[static_cast<std::size_t>(q)]);
          }
        } else {
          newLine();
          out.Text(Format(fmt.c_str(), x) + sep + Format(fmt.c_str(), y));
          for (int q : chosen) out.Text(sep + Format(fmt.c_str(), v[static_cast<std::size_t>(q)]));
        }
      }
    }
  // The last chance to cancel, still ahead of the write.
  if (progress && !progress(1.0)) return kv::base::LoadResString(31423);
  return kv::base::WriteFileAtomically(s.fileName, out.data);
}

std::string WriteMeshFile(const ResultsDocument& doc, const ExportSettings& s) {
  const ResultsMesh& m = doc.Mesh();
  const ResultsLayout& layout = doc.Layout();
  const char* real = "%#14.5g";
  // Node numbers: every vertex, the inner nodes of every edge with a node list, the inner nodes
  // of every meshed block, as the layout numbers them.
  std::size_t elements = 0, segments = 0;
  // Totals precede the data in the file, so these filters must match those of the element and
  // segment loops below.
  for (std::size_t b = 0; b < m.blocks.size(); ++b)
    if (doc.BlockMeshed(b)) elements += doc.Table(b).triangles.size();
  for (const MeshEdge& e : m.edges)
    if (!(e.fileFlags & ModelSpace::kFileEdgeHidden) && e.innerCount >= 0) segments += static_cast<std::size_t>(e.InnerNodes()) + 1;
  int blockLabels = 0;
  // Renumbers the labels having kind bit 0x1 consecutively from zero; others keep -1.
  std::vector<int> labelIndex(m.labels.size(), -1);
  for (std::size_t l = 0; l < m.labels.size(); ++l)
    if (m.labels[l].kinds & 0x1) labelIndex[l] = blockLabels++;
  Bytes out;
  auto line = [&](const std::string& t) { out.Text(t + "\r\n"); };
  line(FormatInt(static_cast<int>(layout.NodeCount())) + FormatInt(static_cast<int>(elements)) + FormatInt(3) +
       FormatInt(blockLabels) + FormatInt(static_cast<int>(segments)) + FormatInt(doc.Descriptor().geometryClass == 1) +
       FormatInt(doc.Kind()) + Format(real, LengthUnitFactor(doc.LengthUnit())));
  for (std::size_t n = 0; n < layout.NodeCount(); ++n)
    line(FormatInt(static_cast<int>(n)) + Format(real, doc.NodeX(n)) + Format(real, doc.NodeY(n)));
  for (std::size_t b = 0; b < m.blocks.size(); ++b) {
    if (!doc.BlockMeshed(b)) continue;
    const BlockTable& t = doc.Table(b);
    const int label = m.blocks[b].label >= 0 ? labelIndex[static_cast<std::size_t>(m.blocks[b].label)] : -1;
    // Triangle corners are indices local to the block: t.node turns them into global node numbers,
    // while NodeRecord takes them as they are. Values are written per corner, so a node shared by
    // two blocks can carry different values in each.
    for (const auto& tri : t.triangles) {
      std::string l;
      for (int k = 0; k < 3; ++k) l += FormatInt(t.node[static_cast<std::size_t>(tri[static_cast<std::size_t>(k)])]);
      l += FormatInt(label);
      for (int k = 0; k < 3; ++k) {
        const PointRecord p = doc.NodeRecord(b, static_cast<std::size_t>(tri[static_cast<std::size_t>(k)]));
        l += Format(real, p.U) + Format(real, p.V[0]) + Format(real, p.V[1]);
      }
      line(l);
    }
  }
  for (std::size_t l = 0; l < m.labels.size(); ++l) {
    if (labelIndex[l] < 0) continue;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%16s    ", m.labels[l].name.c_str());
    std::string text = buf;
    for (std::size_t b = 0; b < m.blocks.size(); ++b) {
      // The first block with this label that has data supplies the values, then the search stops.
      // A material with a curve, or none at all, leaves just the name on the line.
      const ResultsBlockData* bd = m.blocks[b].label == static_cast<int>(l) ? doc.BlockData(b) : nullptr;
      if (!bd) continue;
      if ((bd->flags & BlockDataFlags::kMaterial) && bd->material.curve.empty()) {
        // The label's own values, shown relative to vacuum (permittivity, permeability).
        double c[2] = {bd->material.pair[0], bd->material.pair[1]};
        for (double& v : c) {
          if (doc.Family() == 0) v = kv::physics::RelativePermittivity(v);
          else if (doc.Family() == 1) v = kv::physics::RelativePermeability(v);
        }
        text += Format(real, c[0]) + Format(real, c[1]);
      }
      break;
    }
    line(text);
  }
  for (std::size_t e = 0; e < m.edges.size(); ++e) {
    const MeshEdge& edge = m.edges[e];
    if ((edge.fileFlags & ModelSpace::kFileEdgeHidden) || edge.innerCount < 0) continue;
    // Label index of the block on side k, or -1 where there is no block, no mesh or no label.
    auto side = [&](int k) {
      const int b = edge.face[k];
      if (b < 0 || !doc.BlockMeshed(static_cast<std::size_t>(b)) || m.blocks[static_cast<std::size_t>(b)].label < 0) return -1;
      return labelIndex[static_cast<std::size_t>(m.blocks[static_cast<std::size_t>(b)].label)];
    };
    const int n = edge.InnerNodes();
    const std::size_t base = layout.EdgeNodeBase(e);
    // Walks the edge from end to end: with n = 2 and base 100 the nodes are vertex[0], 100, 101,
    // vertex[1], giving three segments. It relies on vertex indices serving directly as node
    // numbers.
    auto node = [&](int i) {
      if (i == 0) return edge.vertex[0];
      if (i == n + 1) return edge.vertex[1];
      return static_cast<int>(base) + i - 1;
    };
    for (int i = 0; i <= n; ++i) line(FormatInt(node(i)) + FormatInt(node(i + 1)) + FormatInt(side(0)) + FormatInt(side(1)));
  }
  return kv::base::WriteFileAtomically(s.fileName, out.data);
}

}  // namespace kv::post::values
