/*
 * Turns the state of a harmonic field view into the tagged records of a picture-settings file and
 * back. A save goes from SaveAcPictureSettings to the byte builder, which writes the view
 * settings, the contour if there is one, the records carried over from the old file and a closing
 * zero word. A load hands the records to a callback that fills a copy of the view. Both directions
 * convert through the model's factor, the writer dividing lengths by units per metre and the
 * reader multiplying. Stored contour parts are matched to the model again on load, because edge
 * and vertex indices come from the open document.
 */
#include "post/acvaluesview/ac_picture_settings.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "post/harmonicdoc/harmonic_document.h"

namespace DavuZaduzEddy {

namespace values = kv::post::values;
using namespace kv::post::values::picture_file;

namespace {

constexpr int kCodes = 60, kVectors = 5;

/// The payload of each sub-record of the harmonic view-settings record: the writer writes
/// these and the reader asks for them. The frame (5) holds 6 and 7; 60 and 71 repeat with the
/// code or vector index in the kind field, 72 and 75 carry kind field 0.
constexpr std::size_t PayloadOf(std::uint8_t tag) {
  // These sizes are lower bounds: the reader refuses a shorter payload and ignores extra bytes at
  // the end of a longer one. A tag with a wider value needs its own case here, or the default lets
  // a two-byte payload through to a longer read.
  switch (tag) {
    case Layout::kFrameSquares: return Layout::kSquaresPayload;
    case Layout::kPickStep:
    case Layout::kGridStep:
    case Layout::kVectorScale:
    case Layout::kIsolineStep:
    case Layout::kFirstIsoline: return Layout::kDoublePayload;
    case Layout::kVisible: return Layout::kRectPayload;
    case Layout::kRange: return Layout::kRangePayload;
    case Layout::kPhase: return Layout::kDirectionPayload;
    default: return Layout::kWordPayload;  // 50, 51, 55, 56, 57, 81
  }
}

// With a factor of 1000, a stored length of 0.02 m comes back as 20 document units.
double UnitsPerMetre(const ShowDoc& doc) { return doc.Model().Factor(); }

/// The square around a rectangle (side the larger of its width and height).
std::array<float, 4> Square(const std::array<float, 4>& r) {
  // The centre stays and the shorter side grows: {0, 0, 4, 2} has s = 4 and centre (2, 1), which
  // gives {0, -1, 4, 3}.
  const float w = r[2] - r[0], h = r[3] - r[1], s = std::max(w, h);
  const float cx = (r[0] + r[2]) / 2, cy = (r[1] + r[3]) / 2;
  return {cx - s / 2, cy - s / 2, cx + s / 2, cy + s / 2};
}

// The sequence of sub-records does not depend on the state, since missing ranges and scales are
// written as zeros. That keeps the payload at one length. The position returned by each Begin has
// to go back to its own End, inner records before outer ones.
void WriteSettings(Out& o, const ShowDoc& doc, const AcPictureState& v) {
  const double m = 1 / UnitsPerMetre(doc);  // metres per unit
  const int kind = doc.Kind();
  const values::PictureSettings& s = v.settings;
  auto metres = [m](const std::array<float, 4>& r) {
    return std::array<float, 4>{static_cast<float>(r[0] * m), static_cast<float>(r[1] * m), static_cast<float>(r[2] * m),
                                static_cast<float>(r[3] * m)};
  };
  auto word = [&](std::uint8_t tag, std::uint16_t value) {
    const std::size_t at = o.Begin(tag, kind);
    o.U16(value);
    o.End(at);
  };
  auto real = [&](std::uint8_t tag, int high, double value) {
    const std::size_t at = o.Begin(tag, high);
    o.F64(value);
    o.End(at);
  };
  // The squares and the pick step are ended before the frame, so they lie inside its payload,
  // where ReadSettings finds them by calling itself.
  const std::size_t frame = o.Begin(Layout::kFrame, kind);
  const std::size_t squares = o.Begin(Layout::kFrameSquares, kind);
  for (float f : Square(metres(v.modelExtent))) o.F32(f);
  for (float f : Square(metres(v.visible))) o.F32(f);
  o.End(squares);
  real(Layout::kPickStep, kind, v.pickStep);
  o.End(frame);
  // The exact rectangle follows its square. The reader applies both in file order, so the view
  // ends with this one.
  const std::size_t visible = o.Begin(Layout::kVisible, kind);
  for (float f : metres(v.visible)) o.F32(f);
  o.End(visible);
  word(Layout::kDisplayFlags, static_cast<std::uint16_t>(s.displayFlags));
  word(Layout::kColourQuantity, static_cast<std::uint16_t>(s.colourQuantity));
  word(Layout::kColourCount, static_cast<std::uint16_t>(s.colourCount));
  // The phase is stored as a unit direction, not as an angle. Reading it back with atan2 gives a
  // value from -180 to 180, so 270 degrees returns as -90.
  const double phase = v.phase * std::numbers::pi / 180;
  const std::size_t direction = o.Begin(Layout::kPhase, kind);
  o.F32(static_cast<float>(std::cos(phase)));
  o.F32(static_cast<float>(std::sin(phase)));
  o.End(direction);
  // The component is the second half of the split colour code. ReadSettings passes over it, as the
  // colour code already carries it.
  word(Layout::kComponent, static_cast<std::uint16_t>(SplitQuantityCode(s.colourQuantity, kind).second));
  for (int i = 0; i < kCodes; ++i) {
    const std::size_t at = o.Begin(Layout::kRange, i);
    const bool has = static_cast<std::size_t>(i) < s.range.size();
    o.F64(has ? s.range[static_cast<std::size_t>(i)][0] : 0.0);
    o.F64(has ? s.range[static_cast<std::size_t>(i)][1] : 0.0);
    o.End(at);
  }
  real(Layout::kGridStep, kind, s.gridStep * m);
  for (int i = 0; i < kVectors; ++i)
    real(Layout::kVectorScale, i, static_cast<std::size_t>(i) < s.vectorScale.size() ? s.vectorScale[static_cast<std::size_t>(i)] : 0.0);
  word(Layout::kVectorKind, static_cast<std::uint16_t>(s.vectorKind));
  word(Layout::kTensorKind, 0);  // the cross kind's slot of the stress views
  real(Layout::kIsolineStep, 0, s.isolineStep);
  real(Layout::kFirstIsoline, 0, s.firstIsoline);
}

/// Applies one view-settings record (the frame's nested records included) to the state; false
/// on a damaged sub-record: one shorter than its layout, a number that is not finite, or a
/// value the view cannot show.
bool ReadSettings(In in, const ShowDoc& doc, AcPictureState& v, bool inFrame = false) {
  // Records may come in any order, and an absent one leaves its setting as it was. When false is
  // returned the state may already be partly changed, so the caller must pass one it can throw
  // away.
  const double u = UnitsPerMetre(doc);
  values::PictureSettings& s = v.settings;
  while (in.Left() > 0) {
    RecordHeader h;
    const HeaderRead r = ReadHeader(in, h);
    if (r == HeaderRead::kEnd) break;
    if (r != HeaderRead::kRecord) return false;
    // Each record is read through its own range, so unread bytes at its end cannot shift the start
    // of the next record.
    In p = in.Sub(h.payload);
    const std::uint8_t tag = h.Tag();
    if (tag == Layout::kFrame) {
      // A frame inside a frame counts as damage, which limits the recursion to one level.
      if (inFrame || !ReadSettings(p, doc, v, true)) return false;
      continue;
    }
    const bool known = tag == Layout::kFrameSquares || tag == Layout::kPickStep || tag == Layout::kVisible ||
                       tag == Layout::kDisplayFlags || tag == Layout::kColourQuantity || tag == Layout::kColourCount ||
                       tag == Layout::kVectorKind || tag == Layout::kRange || tag == Layout::kGridStep ||
                       tag == Layout::kVectorScale || tag == Layout::kIsolineStep || tag == Layout::kFirstIsoline ||
                       tag == Layout::kPhase;
    // This has to come before the length check, because PayloadOf would measure an unknown tag
    // against the two-byte default.
    if (!known) continue;  // the component, the cross kind's slot and unknown tags
    if (p.Left() < PayloadOf(tag)) return false;
    auto finite = [](double x, float& out) {
      const auto f = Finite(x);
      if (f) out = *f;
      return f.has_value();
    };
    switch (tag) {
      case Layout::kFrameSquares:
      case Layout::kVisible: {
        // The squares' record holds the model's square before the visible one.
        if (tag == Layout::kFrameSquares) p.Skip(Layout::kRectPayload);
        std::array<float, 4> rect;
        for (float& f : rect)
          if (!finite(p.F32() * u, f)) return false;
        // The callback is given the state being filled, which during a load is the copy. With a
        // callback the pick step follows the rectangle, so the visible record, written after the
        // frame, has the last word over the stored pick step.
        if (v.fit) v.fit(v, rect);
        else v.visible = rect;
        break;
      }
      case Layout::kPickStep:
        v.pickStep = p.F64();
        if (!std::isfinite(v.pickStep)) return false;
        break;
      case Layout::kDisplayFlags: s.displayFlags = p.U16(); break;
      case Layout::kColourQuantity: {
        // Read as signed, so a stored 0xFFFF becomes -1 and fails the lower bound.
        const int code = p.I16();
        if (code < 0 || code >= kCodes) return false;
        s.colourQuantity = code;
        break;
      }
      case Layout::kColourCount: {
        const int count = p.I16();
        if (count < 3) return false;
        s.colourCount = count;
        break;
      }
      case Layout::kVectorKind: {
        const int index = p.I16();
        if (index < 0 || index >= kVectors) return false;
        s.vectorKind = index;
        break;
      }
      case Layout::kRange: {
        const double lo = p.F64(), hi = p.F64();
        const std::size_t i = static_cast<std::size_t>(h.High());
        float a = 0, b = 0;
        if (!finite(lo, a) || !finite(hi, b)) return false;
        // An index past the last code is ignored and not treated as damage, though its two numbers
        // have already been checked. The resize fills codes that have no record of their own with
        // {0, 0}.
        if (i < static_cast<std::size_t>(kCodes)) {
          if (s.range.size() < static_cast<std::size_t>(kCodes)) s.range.resize(kCodes, {0, 0});
          s.range[i] = {a, b};
        }
        break;
      }
      case Layout::kGridStep:
        if (!finite(p.F64() * u, s.gridStep)) return false;
        break;
      case Layout::kVectorScale: {
        const std::size_t i = static_cast<std::size_t>(h.High());
        float x = 0;
        if (!finite(p.F64(), x)) return false;
        if (i < static_cast<std::size_t>(kVectors)) {
          if (s.vectorScale.size() < static_cast<std::size_t>(kVectors)) s.vectorScale.resize(kVectors, 0);
          s.vectorScale[i] = x;
        }
        break;
      }
      case Layout::kIsolineStep:
        if (!finite(p.F64(), s.isolineStep)) return false;
        break;
      case Layout::kFirstIsoline:
        if (!finite(p.F64(), s.firstIsoline)) return false;
        break;
      case Layout::kPhase: {
        const float x = p.F32(), y = p.F32();
        if (!std::isfinite(x) || !std::isfinite(y)) return false;
        // Only the direction counts, so (0, 1) and (0, 2) both give 90 degrees. The zero vector
        // has no direction and is taken as phase 0.
        v.phase = x == 0 && y == 0 ? 0.0 : std::atan2(static_cast<double>(y), static_cast<double>(x)) * 57.29577951308232;
        break;
      }
      default: break;
    }
  }
  return true;
}

// The result points into the document: the mesh pointer and the captured model reference are valid
// only while the document lives.
values::ContourModel ModelOf(const ShowDoc& doc) {
  const kv::post::hs::ResultsModel& model = doc.Model();
  values::ContourModel m;
  m.mesh = &model.Mesh();
  m.outerBlock = model.OuterBlock();
  m.unitsPerMetre = model.Factor();
  m.vertex = [&model](int v) {
    return values::Vec2f{model.VertexX(static_cast<std::size_t>(v)), model.VertexY(static_cast<std::size_t>(v))};
  };
  return m;
}

/// A stored part as the harmonic view keeps it: a chain of model edges found again as its
/// edge parts (when it continues the branch); else a drawn part whose ends snap to the model
/// vertices within the geometric tolerance.
void AddStoredPart(const ShowDoc& doc, values::Contour& k, values::Branch& branch, values::LinePart part, bool drawn) {
  const kv::post::hs::ResultsModel& model = doc.Model();
  const double t = GeometricTolerance(doc);
  if (!drawn) {
    if (const int end = FindContourEdge(doc, part); end >= 0) {
      const values::ContourModel m = ModelOf(doc);
      const values::Vec2f from = m.vertex(m.mesh->Origin(end));
      // The ends are compared exactly. This works for an end that was snapped below, because it is
      // then a copy of the vertex coordinates.
      if (branch.parts.empty() || (branch.parts.back().end.x == from.x && branch.parts.back().end.y == from.y)) {
        k.AppendChainFrom(branch, end, m);
        return;
      }
      // Two directed ends share one edge, so ends 6 and 7 both belong to edge 3. The part is kept
      // as drawn here, but takes its arc's centre and unsigned radius from the model.
      const kv::post::MeshEdge& e = model.Mesh().edges[static_cast<std::size_t>(end >> 1)];
      if (e.radius != 0)
        part.centre = {static_cast<float>(e.cx * model.Factor()), static_cast<float>(e.cy * model.Factor())},
        part.radius = static_cast<float>(std::fabs(e.radius) * model.Factor());
    }
  }
  part.flags |= values::PartFlags::kDrawn;
  // The whole vertex list is scanned, so when several vertices match an end the last match stays.
  // An end with no vertex near it keeps its stored position.
  for (std::size_t vtx = 0; vtx < model.Mesh().vertices.size(); ++vtx) {
    const values::Vec2f q{model.VertexX(vtx), model.VertexY(vtx)};
    if (std::fabs(q.x - part.start.x) < t && std::fabs(q.y - part.start.y) < t) part.start = q, part.startSnap = {2, static_cast<int>(vtx)};
    if (std::fabs(q.x - part.end.x) < t && std::fabs(q.y - part.end.y) < t) part.end = q, part.endSnap = {2, static_cast<int>(vtx)};
  }
  branch.flags |= values::BranchFlags::kHasDrawn;
  branch.parts.push_back(part);
}

}  // namespace

double GeometricTolerance(const ShowDoc& doc) {
  const float* b = doc.Model().Bounds();
  // The tolerance follows the distance from the origin, as the spacing of float coordinates does,
  // and not the size of the model. The factor is about 1.19e-5: bounds of (0, 0) to (300, 400)
  // have their far corner at 500 and give about 0.006.
  return std::max(std::hypot(b[0], b[1]), std::hypot(b[2], b[3])) * 25 * std::ldexp(1.0, -21);
}

int FindContourEdge(const ShowDoc& doc, const values::LinePart& part) {
  return values::FindEdgeChainEnd(ModelOf(doc), GeometricTolerance(doc), part);
}

std::vector<std::uint8_t> BuildAcPictureSettingsFile(const ShowDoc& doc, const AcPictureState& view,
                                                     const std::vector<std::uint8_t>& old, std::vector<std::string>& warnings) {
  Out o;
  o.Head(view.greyScale);
  const int kind = doc.Kind();
  const std::size_t settings = o.Begin(Layout::kViewSettings, kind);
  WriteSettings(o, doc, view);
  o.End(settings);
  // This flag also goes to CopyOtherRecords, so a view without a contour leaves the one in the old
  // file in place.
  const bool contour = view.contour.BranchCount() > 0;
  if (contour) {
    const std::size_t at = o.Begin(Layout::kContour, kind);
    if (!WriteContour(o, view.contour, 1 / UnitsPerMetre(doc)) || !o.End(at)) {
      // The format cannot hold a contour this long: it is left out, the settings are saved.
      o.bytes.resize(at);
      warnings.push_back("the contour is too long for the picture-settings file and was not saved");
    }
  }
  CopyOtherRecords(o, old, kind, contour, warnings);
  o.I16(0);
  // A member of a local object is not moved implicitly on return, so the move avoids copying the
  // buffer.
  return std::move(o.bytes);
}

values::PictureFileResult SaveAcPictureSettings(const std::filesystem::path& path, const ShowDoc& doc,
                                                const AcPictureState& view) {
  return SaveFile(path, [&](const std::vector<std::uint8_t>& old, std::vector<std::string>& warnings) {
    return BuildAcPictureSettingsFile(doc, view, old, warnings);
  });
}

values::PictureFileResult LoadAcPictureSettings(const std::filesystem::path& path, const ShowDoc& doc, AcPictureState& view) {
  // Applied to a copy, which replaces the view's state only when the whole file was read.
  AcPictureState copy = view;
  values::PictureFileResult result = LoadFile(path, [&](const RecordHeader& h, In payload) {
    // A settings record of another kind falls through to the final return and counts as read, so
    // one file can serve several kinds of document.
    if (h.Tag() == Layout::kViewSettings && h.High() == doc.Kind()) return ReadSettings(payload, doc, copy);
    if (h.Tag() == Layout::kContour)
      return ReadContour(payload, UnitsPerMetre(doc), copy.contour,
                         [&doc](values::Contour& k, values::Branch& branch, values::LinePart part, bool drawn) {
                           AddStoredPart(doc, k, branch, part, drawn);
                         });
    return true;
  });
  if (result.ok) view = std::move(copy);
  return result;
}

}  // namespace DavuZaduzEddy
