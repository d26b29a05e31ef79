/*
 * Turns stress layers into records and back. The layout decides which nodes and vector slots are
 * visited, so a reader stays in step with its writer while both use the same layout and take the
 * values in the same order. Raw displacements stay doubles, final values are narrowed to float.
 */
#include "results/stress_records.h"

#include <bit>

#include "platform/base/io/file_exception.h"

namespace kv::post {

using kv::base::ArchiveException;
using kv::base::File;

static_assert(std::endian::native == std::endian::little, "results files are little-endian");

namespace {

void PutTriple(RecordOut& out, const StrainTriple& t) {
  out.Put(static_cast<float>(t.xx));
  out.Put(static_cast<float>(t.yy));
  out.Put(static_cast<float>(t.xy));
}

StrainTriple GetTriple(RecordIn& in) {
  StrainTriple t;
  t.xx = in.F();
  t.yy = in.F();
  t.xy = in.F();
  return t;
}

}  // namespace

void WriteStressRawLayer(File& file, const ResultsLayout& layout, const StressRawLayer& layer) {
  RecordOut out;
  out.Put(layer.marker);
  ForEachNodeInUse(layout, [&](std::size_t i) {
    // Nodes beyond the end of a short displacement array are written as zeros, so the record keeps
    // the length the layout gives it.
    const Vec2d d = i < layer.D.size() ? layer.D[i] : Vec2d{};
    out.Put(d.x);
    out.Put(d.y);
  });
  out.WriteTo(file);
}

void ReadStressRawLayer(File& file, const ResultsLayout& layout, StressRawLayer& layer, std::uint64_t end) {
  layer.Resize(layout);
  RecordIn in(file, 4 + layout.EntityBytes(false), end);
  layer.marker = in.Get<std::int32_t>();
  ForEachNodeInUse(layout, [&](std::size_t i) {
    layer.D[i].x = in.Get<double>();
    layer.D[i].y = in.Get<double>();
  });
}

void WriteStressFinalLayer(File& file, const ResultsLayout& layout, const StressFinalLayer& layer) {
  RecordOut out;
  ForEachFinalEntity(
      layout,
      [&](std::size_t i) {
        out.Put(static_cast<float>(layer.D[i].x));
        out.Put(static_cast<float>(layer.D[i].y));
      },
      [&](std::size_t slot) { PutTriple(out, layer.E[slot]); }, [](std::size_t, std::size_t) {});
  out.Put(layer.flag);
  out.WriteTo(file);
}

void ReadStressFinalLayer(File& file, const ResultsLayout& layout, StressFinalLayer& layer, std::uint64_t end) {
  layer.Resize(layout);
  const std::uint64_t bytes = layout.EntityBytes(true) + 4;
  // The fit is exact: at position 100 with 496 bytes due, an end of 592 or 600 throws before any
  // value is read.
  if (file.GetPosition() + bytes != end) throw ArchiveException(ArchiveException::badIndex, file.PathText());
  RecordIn in(file, bytes, end);
  // The last callback serves slots without a triple of their own in the record: they take a copy
  // of the first slot's.
  ForEachFinalEntity(
      layout,
      [&](std::size_t i) {
        layer.D[i].x = in.F();
        layer.D[i].y = in.F();
      },
      [&](std::size_t slot) { layer.E[slot] = GetTriple(in); },
      [&](std::size_t second, std::size_t first) { layer.E[second] = layer.E[first]; });
  layer.flag = in.Get<std::int32_t>();
}

}  // namespace kv::post
