#include "results/stress_records.h"

#include <bit>
#include <cstring>

#include "platform/base/io/file_exception.h"

namespace kv::post {

using kv::base::ArchiveException;
using kv::base::File;
using kv::base::FileException;

static_assert(std::endian::native == std::endian::little, "results files are little-endian");

namespace {

class Bytes {
public:
  template <class T>
  void Put(T v) {
    const std::size_t at = b_.size();
    b_.resize(at + sizeof(T));
    std::memcpy(b_.data() + at, &v, sizeof(T));
  }
  void WriteTo(File& f) const {
    if (!b_.empty()) f.Write(b_.data(), b_.size());
  }
  std::vector<std::uint8_t> b_;
};

class Reader {
public:
  Reader(File& file, std::uint64_t bytes, std::uint64_t end) {
    const std::uint64_t at = file.GetPosition();
    if (at > end || bytes > end - at) throw ArchiveException(ArchiveException::badIndex, file.PathText());
    if (bytes > file.BytesLeft()) FileException::ThrowEndOfFile(file.PathText());
    b_.resize(static_cast<std::size_t>(bytes));
    if (!b_.empty()) file.ReadExact(b_.data(), b_.size());
  }
  template <class T>
  T Get() {
    T v;
    std::memcpy(&v, b_.data() + at_, sizeof(T));
    at_ += sizeof(T);
    return v;
  }
  double F() { return static_cast<double>(Get<float>()); }

private:
  std::vector<std::uint8_t> b_;
  std::size_t at_ = 0;
};

/// Visits every node in use in record order with its layout index.
template <class Fn>
void ForEachNodeInUse(const ResultsLayout& layout, Fn&& fn) {
  const ResultsMesh& m = layout.Mesh();
  for (std::size_t v = 0; v < m.vertices.size(); ++v)
    if (layout.VertexInUse(v)) fn(v, 0, v);
  for (std::size_t e = 0; e < m.edges.size(); ++e)
    if (layout.EdgeInUse(e))
      for (int k = 0; k < m.edges[e].InnerNodes(); ++k) fn(layout.EdgeNodeBase(e) + static_cast<std::size_t>(k), 1, e);
  for (std::size_t b = 0; b < m.blocks.size(); ++b)
    if (layout.BlockInUse(b))
      for (std::int32_t k = 0; k < m.blocks[b].innerCount; ++k) fn(layout.BlockNodeBase(b) + static_cast<std::size_t>(k), 2, b);
}

void PutTriple(Bytes& out, const StrainTriple& t) {
  out.Put(static_cast<float>(t.xx));
  out.Put(static_cast<float>(t.yy));
  out.Put(static_cast<float>(t.xy));
}

StrainTriple GetTriple(Reader& in) {
  StrainTriple t;
  t.xx = in.F();
  t.yy = in.F();
  t.xy = in.F();
  return t;
}

}  // namespace

void WriteStressRawLayer(File& file, const ResultsLayout& layout, const StressRawLayer& layer) {
  Bytes out;
  out.Put(layer.marker);
  ForEachNodeInUse(layout, [&](std::size_t i, int, std::size_t) {
    const Vec2d d = i < layer.D.size() ? layer.D[i] : Vec2d{};
    out.Put(d.x);
    out.Put(d.y);
  });
  out.WriteTo(file);
}

void ReadStressRawLayer(File& file, const ResultsLayout& layout, StressRawLayer& layer, std::uint64_t end) {
  layer.Resize(layout);
  Reader in(file, 4 + layout.EntityBytes(false), end);
  layer.marker = in.Get<std::int32_t>();
  ForEachNodeInUse(layout, [&](std::size_t i, int, std::size_t) {
    layer.D[i].x = in.Get<double>();
    layer.D[i].y = in.Get<double>();
  });
}

void WriteStressFinalLayer(File& file, const ResultsLayout& layout, const StressFinalLayer& layer) {
  Bytes out;
  const ResultsMesh& m = layout.Mesh();
  auto disp = [&](std::size_t i) {
    out.Put(static_cast<float>(layer.D[i].x));
    out.Put(static_cast<float>(layer.D[i].y));
  };
  for (std::size_t v = 0; v < m.vertices.size(); ++v) {
    if (!layout.VertexInUse(v)) continue;
    disp(v);
    const std::size_t base = layout.VertexVectorBase(v);
    for (int s = 0; s < layout.SectorCount(v); ++s) PutTriple(out, layer.E[base + static_cast<std::size_t>(s)]);
  }
  for (std::size_t e = 0; e < m.edges.size(); ++e) {
    if (!layout.EdgeInUse(e)) continue;
    for (int k = 0; k < m.edges[e].InnerNodes(); ++k) {
      disp(layout.EdgeNodeBase(e) + static_cast<std::size_t>(k));
      const std::size_t slot = layout.EdgeVectorBase(e) + 2 * static_cast<std::size_t>(k);
      PutTriple(out, layer.E[slot]);
      if (layout.IsInterface(e)) PutTriple(out, layer.E[slot + 1]);
    }
  }
  for (std::size_t b = 0; b < m.blocks.size(); ++b) {
    if (!layout.BlockInUse(b)) continue;
    for (std::int32_t k = 0; k < m.blocks[b].innerCount; ++k) {
      disp(layout.BlockNodeBase(b) + static_cast<std::size_t>(k));
      PutTriple(out, layer.E[layout.BlockVectorBase(b) + static_cast<std::size_t>(k)]);
    }
  }
  out.Put(layer.flag);
  out.WriteTo(file);
}

void ReadStressFinalLayer(File& file, const ResultsLayout& layout, StressFinalLayer& layer, std::uint64_t end) {
  layer.Resize(layout);
  const std::uint64_t bytes = layout.EntityBytes(true) + 4;
  if (file.GetPosition() + bytes != end) throw ArchiveException(ArchiveException::badIndex, file.PathText());
  Reader in(file, bytes, end);
  const ResultsMesh& m = layout.Mesh();
  auto disp = [&](std::size_t i) {
    layer.D[i].x = in.F();
    layer.D[i].y = in.F();
  };
  for (std::size_t v = 0; v < m.vertices.size(); ++v) {
    if (!layout.VertexInUse(v)) continue;
    disp(v);
    const std::size_t base = layout.VertexVectorBase(v);
    for (int s = 0; s < layout.SectorCount(v); ++s) layer.E[base + static_cast<std::size_t>(s)] = GetTriple(in);
  }
  for (std::size_t e = 0; e < m.edges.size(); ++e) {
    if (!layout.EdgeInUse(e)) continue;
    for (int k = 0; k < m.edges[e].InnerNodes(); ++k) {
      disp(layout.EdgeNodeBase(e) + static_cast<std::size_t>(k));
      const std::size_t slot = layout.EdgeVectorBase(e) + 2 * static_cast<std::size_t>(k);
      layer.E[slot] = GetTriple(in);
      layer.E[slot + 1] = layout.IsInterface(e) ? GetTriple(in) : layer.E[slot];
    }
  }
  for (std::size_t b = 0; b < m.blocks.size(); ++b) {
    if (!layout.BlockInUse(b)) continue;
    for (std::int32_t k = 0; k < m.blocks[b].innerCount; ++k) {
      disp(layout.BlockNodeBase(b) + static_cast<std::size_t>(k));
      layer.E[layout.BlockVectorBase(b) + static_cast<std::size_t>(k)] = GetTriple(in);
    }
  }
  layer.flag = in.Get<std::int32_t>();
}

}  // namespace kv::post
