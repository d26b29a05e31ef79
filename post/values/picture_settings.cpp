/*
 * Translates one field view's state to and from the tagged records of a picture-settings file,
 * holding lengths in metres on file and in the document's unit in memory. Writing opens and closes
 * nested records in one byte buffer, then appends the records carried over from the old file and a
 * terminator. Reading walks each payload as its own bounded run of sub-records and changes a copy
 * of the view, which replaces the original only when the load succeeded. Contour parts read from a
 * file are matched again to the model's edges, or else kept as drawn parts. The entry points
 * taking a ResultsDocument reduce it to a PictureDocument and call their counterparts.
 */
#include "post/values/picture_settings.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <optional>

#include "platform/base/io/atomic_file.h"
#include "post/generaldoc/general_document.h"

namespace kv::post::values {

using namespace picture_file;

// The vector lengths set here rule both directions: the writer loops over them, and the reader
// ignores a record whose index lies beyond them. A default-constructed PictureSettings has empty
// vectors, so no range would be written or read.
PictureSettings PictureSettings::General() {
  PictureSettings s;
  s.range.assign(27, {0, 0});
  s.vectorScale.assign(4, 0);
  return s;
}

// The stress flag set here later decides which values are scaled as lengths and which optional
// records are written and accepted.
PictureSettings PictureSettings::Stress() {
  PictureSettings s;
  s.stress = true;
  s.range.assign(21, {0, 0});
  s.vectorScale.assign(1, 0);
  return s;
}

namespace {

double UnitMetres(const PictureDocument& doc) { return doc.unitMetres; }

/// The square around a rectangle (side the larger of its width and height), in float32.
std::array<float, 4> Square(const std::array<float, 4>& r) {
  // Example: {0, 0, 4, 2} has width 4, height 2 and centre (2, 1), so the square is {0, -1, 4, 3}.
  const float w = r[2] - r[0], h = r[3] - r[1], s = std::max(w, h);
  const float cx = (r[0] + r[2]) / 2, cy = (r[1] + r[3]) / 2;
  return {cx - s / 2, cy - s / 2, cx + s / 2, cy + s / 2};
}

// Local quantities whose range is a length. The numbers hold for stress views only, so both
// callers test the stress flag first; in a general view the same indices go unscaled.
bool IsDisplacement(int i) { return i == 0 || i == 12 || i == 13; }

// Appends the sub-records of one view-settings record; the caller opens and closes the enclosing
// one. The second argument of Begin is the analysis kind for most single values and the element
// index for arrays, and the reader uses that index to find the element.
void WriteViewSettings(Out& o, const PictureDocument& doc, const FieldViewState& v) {
  const double m = UnitMetres(doc);  // metres per unit
  const int kind = doc.kind;
  const PictureSettings& s = v.settings;
  // The product is formed in double and narrowed to float only at the end. With a millimetre unit
  // (m = 0.001) a coordinate of 250 is stored as 0.25.
  auto metres = [&](const std::array<float, 4>& r) {
    return std::array<float, 4>{static_cast<float>(r[0] * m), static_cast<float>(r[1] * m), static_cast<float>(r[2] * m),
                                static_cast<float>(r[3] * m)};
  };
  // The frame stays open while the two records inside it are written, so the End calls must come
  // in the reverse order of the Begin calls.
  const std::size_t frame = o.Begin(Layout::kFrame, kind);
  const std::size_t squares = o.Begin(Layout::kFrameSquares, kind);
  // The order is fixed: the reader skips the four floats of the model's square and takes the next
  // four as the visible rectangle.
  for (float f : Square(metres(v.modelExtent))) o.F32(f);
  for (float f : Square(metres(v.visible))) o.F32(f);
  o.End(squares);
  const std::size_t pick = o.Begin(Layout::kPickStep, kind);
  o.F64(v.pickStep);
  o.End(pick);
  o.End(frame);
  // Must follow the frame. The reader applies rectangles in file order, so this exact one replaces
  // the squared one that the frame delivered.
  const std::size_t visible = o.Begin(Layout::kVisible, kind);
  for (float f : metres(v.visible)) o.F32(f);
  o.End(visible);
  auto i16 = [&](std::uint8_t tag, int value) {
    const std::size_t at = o.Begin(tag, kind);
    o.I16(static_cast<std::int16_t>(value));
    o.End(at);
  };
  auto f64 = [&](std::uint8_t tag, int high, double value) {
    const std::size_t at = o.Begin(tag, high);
    o.F64(value);
    o.End(at);
  };
  {
    const std::size_t at = o.Begin(Layout::kDisplayFlags, kind);
    // Only the low 16 bits are kept, and they are read back unsigned, unlike the signed values
    // written through i16.
    o.U16(static_cast<std::uint16_t>(s.displayFlags));
    o.End(at);
  }
  i16(Layout::kColourQuantity, s.colourQuantity);
  i16(Layout::kColourCount, s.colourCount);
  for (std::size_t i = 0; i < s.range.size(); ++i) {
    // A quantity the problem lacks gets no record, so a later load leaves that range in the view
    // as it was. Without the callback every range is written.
    if (doc.undefined && doc.undefined(static_cast<int>(i))) continue;
    const double f = s.stress && IsDisplacement(static_cast<int>(i)) ? m : 1.0;
    const std::size_t at = o.Begin(Layout::kRange, static_cast<int>(i));
    o.F64(s.range[i][0] * f);
    o.F64(s.range[i][1] * f);
    o.End(at);
  }
  f64(Layout::kGridStep, kind, s.gridStep * m);
  for (std::size_t i = 0; i < s.vectorScale.size(); ++i)
    f64(Layout::kVectorScale, static_cast<int>(i), s.stress ? s.vectorScale[i] / m : s.vectorScale[i]);
  i16(Layout::kVectorKind, s.vectorKind);
  {
    const std::size_t at = o.Begin(Layout::kTensorKind, kind);
    o.U16(static_cast<std::uint16_t>(s.tensorKind));
    o.End(at);
  }
  // The two families exclude each other; the reader likewise passes over the records that do not
  // belong to the view's own family.
  if (!s.stress) {
    f64(Layout::kIsolineStep, 0, s.isolineStep);
    f64(Layout::kFirstIsoline, 0, s.firstIsoline);
  } else {
    for (int i = 0; i < 2; ++i) f64(Layout::kTensorScale, i, s.tensorScale[static_cast<std::size_t>(i)]);
    f64(Layout::kDeformationScale, kind, s.deformationScale / m);
  }
}

// Reading.

struct Loaded {
  FieldViewState view;
  bool hadContour = false;
};

/// Applies one view-settings record to the state; false on a damaged sub-record. The frame
/// record holds sub-records of its own but never another frame.
bool ReadViewSettings(In in, const PictureDocument& doc, FieldViewState& v, bool inFrame = false) {
  const double u = 1 / UnitMetres(doc);  // units per metre
  PictureSettings& s = v.settings;
  while (in.Left() > 0) {
    RecordHeader h;
    const HeaderRead r = ReadHeader(in, h);
    if (r == HeaderRead::kEnd) break;
    if (r != HeaderRead::kRecord) return false;
    // Each case reads from this sub-cursor, so bytes it leaves unread do not shift the next
    // header. The need test must precede each read: 2 bytes for a 16-bit value, 8 for a double, 16
    // for a pair of doubles or four floats.
    In p = in.Sub(h.payload);
    auto need = [&](std::size_t n) { return p.Left() >= n; };
    switch (h.Tag()) {
      case Layout::kFrame:
        // The flag limits the recursion to one level, whatever the file nests. A frame's
        // sub-records pass through this same switch.
        if (inFrame || !ReadViewSettings(p, doc, v, true)) return false;
        break;
      case Layout::kFrameSquares:
      case Layout::kVisible: {
        // The squares' record holds 16 bytes before the same visible rectangle.
        const std::size_t skip = h.Tag() == Layout::kFrameSquares ? 16 : 0;
        if (!need(skip + 16)) return false;
        p.Skip(skip);
        std::array<float, 4> r;
        for (float& f : r) {
          // One coordinate that Finite rejects fails the whole load, not just this rectangle.
          const auto x = Finite(p.F32() * u);
          if (!x) return false;
          f = *x;
        }
        // For a file written as above, fit runs twice, with the square and then with the exact
        // rectangle, and must cope with that. It has to work on the state it is given, which is
        // the copy during a load. The settings records follow the rectangles, so stored values
        // override what fit changed in them.
        if (v.fit) v.fit(v, r);
        else v.visible = r;
        break;
      }
      case Layout::kPickStep:
        if (!need(8)) return false;
        v.pickStep = p.F64();
        if (!std::isfinite(v.pickStep)) return false;
        break;
      case Layout::kDisplayFlags:
        if (!need(2)) return false;
        s.displayFlags = p.U16();
        break;
      case Layout::kColourQuantity:
        if (!need(2)) return false;
        s.colourQuantity = p.I16();
        break;
      case Layout::kColourCount:
        if (!need(2)) return false;
        s.colourCount = p.I16();
        break;
      case Layout::kVectorKind:
        if (!need(2)) return false;
        s.vectorKind = p.I16();
        break;
      case Layout::kRange: {
        if (!need(16)) return false;
        const std::size_t i = static_cast<std::size_t>(h.High());
        const double lo = p.F64(), hi = p.F64();
        // An index beyond this view's ranges is passed over without an error: index 25 means
        // nothing to a stress view with 21 ranges.
        if (i < s.range.size()) {
          const double f = s.stress && IsDisplacement(static_cast<int>(i)) ? u : 1.0;
          const auto a = Finite(lo * f), b = Finite(hi * f);
          if (!a || !b) return false;
          s.range[i] = {*a, *b};
        }
        break;
      }
      case Layout::kGridStep:
        if (!need(8)) return false;
        if (const auto x = Finite(p.F64() * u)) s.gridStep = *x;
        else return false;
        break;
      case Layout::kVectorScale: {
        if (!need(8)) return false;
        const std::size_t i = static_cast<std::size_t>(h.High());
        const double value = p.F64();
        const auto x = Finite(s.stress ? value * u : value);
        if (!x) return false;
        if (i < s.vectorScale.size()) s.vectorScale[i] = *x;
        break;
      }
      case Layout::kIsolineStep:
        // Tested before the length, so in a stress view this record is ignored even when its
        // payload is too short.
        if (s.stress) break;
        if (!need(8)) return false;
        if (const auto x = Finite(p.F64())) s.isolineStep = *x;
        else return false;
        break;
      case Layout::kFirstIsoline:
        if (s.stress) break;
        if (!need(8)) return false;
        if (const auto x = Finite(p.F64())) s.firstIsoline = *x;
        else return false;
        break;
      case Layout::kTensorScale: {
        if (!s.stress) break;
        if (!need(8)) return false;
        const std::size_t i = static_cast<std::size_t>(h.High());
        const auto x = Finite(p.F64());
        if (!x) return false;
        if (i < 2) s.tensorScale[i] = *x;
        break;
      }
      case Layout::kDeformationScale:
        if (!s.stress) break;
        if (!need(8)) return false;
        if (const auto x = Finite(p.F64() * u)) s.deformationScale = *x;
        else return false;
        break;
      default: break;  // the tensor kind and unknown tags are not applied
    }
  }
  return true;
}

/// Reads one contour record into the state's contour; false on a damaged sub-record. Edge
/// parts follow the model's edge chains; drawn parts snap their ends to model vertices.
bool ReadContourOf(In in, const PictureDocument& doc, FieldViewState& v) {
  // A directed end holds the edge number times two plus a direction bit, so end 7 is edge 3 in its
  // odd direction. Without a mesh the search must not run, because it dereferences the mesh.
  return ReadContour(in, 1 / UnitMetres(doc), v.contour, [&doc](Contour& k, Branch& current, LinePart part, bool drawn) {
    const int end = drawn || doc.model.mesh == nullptr ? -1 : FindEdgeChainEnd(doc.model, doc.pickTolerance, part);
    const int edge = end < 0 ? -1 : end >> 1;
    if (edge >= 0) {
      // A matched edge that the branch cannot take is left out; it does not fall through to become
      // a drawn part.
      if (k.CanAppendEdge(current, edge, doc.model)) k.AppendEdgeChain(current, edge, doc.model);
      return;
    }
    // Also reached by an edge part that no chain of the present model matches: its geometry is
    // kept, but it no longer follows an edge.
    part.flags |= PartFlags::kDrawn;
    // The ends snap to the model vertex within the geometric tolerance.
    const double t = doc.pickTolerance;
    const std::size_t vertices = doc.model.mesh != nullptr && doc.model.vertex ? doc.model.mesh->vertices.size() : 0;
    for (std::size_t vtx = 0; vtx < vertices; ++vtx) {
      const Vec2f q = doc.model.vertex(static_cast<int>(vtx));
      // Each axis is compared on its own with a strict test, so a tolerance of 0 snaps nothing. If
      // several vertices qualify, the last one wins.
      if (std::fabs(q.x - part.start.x) < t && std::fabs(q.y - part.start.y) < t) part.startSnap = {2, static_cast<int>(vtx)};
      if (std::fabs(q.x - part.end.x) < t && std::fabs(q.y - part.end.y) < t) part.endSnap = {2, static_cast<int>(vtx)};
    }
    current.parts.push_back(part);
  });
}

}  // namespace

int FindEdgeChain(const ResultsDocument& doc, const LinePart& part) {
  const int end = FindEdgeChainEnd(ContourModelOf(doc), doc.PickTolerance(), part);
  return end < 0 ? -1 : end >> 1;
}

// Looks for the first visible vertex at the part's start, tries each visible edge leaving it whose
// shape fits, and follows that edge's chain to see whether it finishes at the part's end. The mesh
// pointer must be set. Coordinates and radii are compared in document units.
int FindEdgeChainEnd(const ContourModel& model, double t, const LinePart& part) {
  const ResultsMesh& m = *model.mesh;
  const double u = model.unitsPerMetre;
  auto near = [t](Vec2f a, Vec2f b) { return std::fabs(a.x - b.x) < t && std::fabs(a.y - b.y) < t; };
  for (std::size_t v = 0; v < m.vertices.size(); ++v) {
    // Hidden nodes are the pass-through vertices inside a chain, so none can start one. A negative
    // firstEnd is skipped too, before the ring is walked.
    if (m.vertices[v].fileFlags & ModelSpace::kFileNodeHidden) continue;
    if (m.vertices[v].firstEnd < 0 || !near(model.vertex(static_cast<int>(v)), part.start)) continue;
    for (std::int32_t end : m.Ring(v)) {
      const MeshEdge& e = m.edges[static_cast<std::size_t>(end >> 1)];
      if (e.fileFlags & ModelSpace::kFileEdgeHidden) continue;
      const float radius = static_cast<float>(std::fabs(e.radius) * u);
      if (std::fabs(radius - part.radius) >= t) continue;
      // Arcs must also agree in centre and direction, an odd end standing for a clockwise run. A
      // part of radius 0 is straight and skips both tests.
      if (part.radius != 0 && (!near({static_cast<float>(e.cx * u), static_cast<float>(e.cy * u)}, part.centre) ||
                               ((end & 1) != 0) != part.Clockwise()))
        continue;
      // Follow the chain through pass-through vertices.
      std::int32_t cur = end;
      // The bound on the number of steps ends the walk even if the hidden nodes form a closed
      // loop.
      for (std::size_t guard = 0; guard < m.edges.size(); ++guard) {
        const int far = m.FarVertex(cur);
        if (!(m.vertices[static_cast<std::size_t>(far)].fileFlags & ModelSpace::kFileNodeHidden)) break;
        // Flipping the low bit gives the same edge seen from its far vertex (6 becomes 7). From
        // there the ring is turned past hidden edges; coming back to the starting end means that
        // the chain has no continuation.
        std::int32_t next = m.Next(cur ^ 1);
        for (std::size_t g = 0; next >= 0 && next != (cur ^ 1) &&
                                (m.edges[static_cast<std::size_t>(next >> 1)].fileFlags & ModelSpace::kFileEdgeHidden) &&
                                g < m.edges.size();
             ++g)
          next = m.Next(next);
        if (next < 0 || next == (cur ^ 1)) break;
        cur = next;
      }
      // Returns the end that starts the chain, not the last one reached, since the caller appends
      // the chain from its first edge.
      if (near(model.vertex(m.FarVertex(cur)), part.end)) return end;
    }
    // Only the first vertex matching the start is tried, even if another lies within the
    // tolerance.
    return -1;
  }
  return -1;
}

// The undefined callback keeps a reference to doc, so the result must not outlive the document.
PictureDocument PictureDocumentOf(const ResultsDocument& doc) {
  PictureDocument d;
  d.kind = doc.Kind();
  d.unitMetres = LengthUnitFactor(doc.LengthUnit());
  d.pickTolerance = doc.PickTolerance();
  d.model = ContourModelOf(doc);
  d.undefined = [&doc](int q) { return doc.IsQuantityUndefined(q, -1); };
  return d;
}

// Lays the file out as head, view settings, optional contour, records carried over and terminator.
// A view without contour branches writes no contour record.
std::vector<std::uint8_t> BuildPictureSettingsFile(const PictureDocument& doc, const FieldViewState& view,
                                                   const std::vector<std::uint8_t>& old, std::vector<std::string>& warnings) {
  Out o;
  o.Head(view.greyScale);
  const int kind = doc.kind;
  const std::size_t settings = o.Begin(Layout::kViewSettings, kind);
  WriteViewSettings(o, doc, view);
  o.End(settings);
  const bool contour = view.contour.BranchCount() > 0;
  if (contour) {
    const std::size_t at = o.Begin(Layout::kContour, kind);
    if (!WriteContour(o, view.contour, UnitMetres(doc)) || !o.End(at)) {
      // The format cannot hold a contour this long: it is left out, the settings are saved.
      o.bytes.resize(at);
      warnings.push_back("the contour is too long for the picture-settings file and was not saved");
    }
  }
  CopyOtherRecords(o, old, kind, contour, warnings);
  // A zero 16-bit word closes the list of records, so nothing may be appended after it.
  o.I16(0);
  // A member of a local object is not moved implicitly on return; without the move the whole
  // buffer would be copied.
  return std::move(o.bytes);
}

std::vector<std::uint8_t> BuildPictureSettingsFile(const ResultsDocument& doc, const FieldViewState& view,
                                                   const std::vector<std::uint8_t>& old, std::vector<std::string>& warnings) {
  return BuildPictureSettingsFile(PictureDocumentOf(doc), view, old, warnings);
}

PictureFileResult SavePictureSettings(const std::filesystem::path& path, const PictureDocument& doc,
                                      const FieldViewState& view) {
  // The bytes are built inside the callback because they depend on the old file's contents, which
  // SaveFile supplies.
  return SaveFile(path, [&](const std::vector<std::uint8_t>& old, std::vector<std::string>& warnings) {
    return BuildPictureSettingsFile(doc, view, old, warnings);
  });
}

PictureFileResult SavePictureSettings(const std::filesystem::path& path, const ResultsDocument& doc,
                                      const FieldViewState& view) {
  return SavePictureSettings(path, PictureDocumentOf(doc), view);
}

PictureFileResult LoadPictureSettings(const std::filesystem::path& path, const PictureDocument& doc,
                                      FieldViewState& view) {
  // Everything is applied to a copy, which replaces the view's state only when the whole file
  // was read.
  FieldViewState copy = view;
  PictureFileResult result = LoadFile(path, [&](const RecordHeader& h, In payload) {
    // Settings of another analysis kind fall through to the final return and are skipped without a
    // look at their sub-records. Contour records are taken whatever their kind.
    if (h.Tag() == Layout::kViewSettings && h.High() == doc.kind) return ReadViewSettings(payload, doc, copy);
    if (h.Tag() == Layout::kContour) return ReadContourOf(payload, doc, copy);
    return true;
  });
  if (result.ok) view = std::move(copy);
  return result;
}

PictureFileResult LoadPictureSettings(const std::filesystem::path& path, const ResultsDocument& doc, FieldViewState& view) {
  return LoadPictureSettings(path, PictureDocumentOf(doc), view);
}

}  // namespace kv::post::values
