#include "post/values/picture_settings.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <optional>

#include "platform/base/io/atomic_file.h"
#include "post/generaldoc/general_document.h"

namespace kv::post::values {

// One description of the file's layout: signature, version, prolog, and the tags and payload
// sizes of the records the reader and the writer share.
namespace Layout {
inline constexpr char kSignature[2] = {'E', 'S'};
inline constexpr char kVersion[4] = {' ', '3', '2', '1'};
inline constexpr std::size_t kHeaderBytes = 6, kPrologBytes = 20;
inline constexpr std::uint8_t kViewSettings = 10, kContour = 20, kBranch = 21, kBranchHeader = 22, kPart = 23;
inline constexpr std::uint8_t kFrame = 5, kFrameSquares = 6, kPickStep = 7, kVisible = 8, kDisplayFlags = 50,
                              kColourQuantity = 51, kColourCount = 57, kRange = 60, kGridStep = 70, kVectorScale = 71,
                              kVectorKind = 55, kTensorKind = 56, kIsolineStep = 72, kFirstIsoline = 75,
                              kTensorScale = 73, kDeformationScale = 74;
inline constexpr std::size_t kBranchHeaderPayload = 18, kPartPayload = 30;
}  // namespace Layout

PictureSettings PictureSettings::General() {
  PictureSettings s;
  s.range.assign(27, {0, 0});
  s.vectorScale.assign(4, 0);
  return s;
}

PictureSettings PictureSettings::Stress() {
  PictureSettings s;
  s.stress = true;
  s.range.assign(21, {0, 0});
  s.vectorScale.assign(1, 0);
  return s;
}

namespace {

// Little-endian writer.
class Out {
public:
  std::vector<std::uint8_t> bytes;
  void U8(std::uint8_t v) { bytes.push_back(v); }
  void U16(std::uint16_t v) { U8(static_cast<std::uint8_t>(v)), U8(static_cast<std::uint8_t>(v >> 8)); }
  void I16(std::int16_t v) { U16(static_cast<std::uint16_t>(v)); }
  void U32(std::uint32_t v) { U16(static_cast<std::uint16_t>(v)), U16(static_cast<std::uint16_t>(v >> 16)); }
  void F32(float v) {
    std::uint32_t u;
    std::memcpy(&u, &v, 4);
    U32(u);
  }
  void F64(double v) {
    std::uint64_t u;
    std::memcpy(&u, &v, 8);
    U32(static_cast<std::uint32_t>(u)), U32(static_cast<std::uint32_t>(u >> 32));
  }
  void Raw(const void* p, std::size_t n) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    bytes.insert(bytes.end(), b, b + n);
  }
  /// Starts a record: length placeholder and tag word; returns its position.
  std::size_t Begin(std::uint8_t tag, int high) {
    const std::size_t at = bytes.size();
    I16(2);
    U16(static_cast<std::uint16_t>(tag | ((high & 0x3F) << 8)));
    return at;
  }
  /// Ends the record begun at `at`: false when its payload does not fit the int16 length.
  bool End(std::size_t at) {
    const std::size_t length = bytes.size() - at - 2;
    if (length > 32767) return false;
    bytes[at] = static_cast<std::uint8_t>(length), bytes[at + 1] = static_cast<std::uint8_t>(length >> 8);
    return true;
  }
};

// Bounded little-endian reader over a span of bytes: every read checks the bytes left.
class In {
public:
  In(const std::uint8_t* p, std::size_t n) : p_(p), n_(n) {}
  std::size_t Left() const { return n_ - at_; }
  bool Has(std::size_t k) const { return Left() >= k; }
  std::uint16_t U16() {
    const std::uint16_t v = static_cast<std::uint16_t>(p_[at_] | (p_[at_ + 1] << 8));
    at_ += 2;
    return v;
  }
  std::int16_t I16() { return static_cast<std::int16_t>(U16()); }
  float F32() {
    std::uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(p_[at_ + static_cast<std::size_t>(i)]) << (8 * i);
    at_ += 4;
    float v;
    std::memcpy(&v, &u, 4);
    return v;
  }
  double F64() {
    std::uint64_t u = 0;
    for (int i = 0; i < 8; ++i) u |= static_cast<std::uint64_t>(p_[at_ + static_cast<std::size_t>(i)]) << (8 * i);
    at_ += 8;
    double v;
    std::memcpy(&v, &u, 8);
    return v;
  }
  In Sub(std::size_t n) {
    In s(p_ + at_, n);
    at_ += n;
    return s;
  }
  const std::uint8_t* Here() const { return p_ + at_; }
  void Skip(std::size_t n) { at_ += n; }

private:
  const std::uint8_t* p_;
  std::size_t n_, at_ = 0;
};

struct RecordHeader {
  std::size_t payload = 0;  ///< bytes after the tag word
  std::uint16_t tagWord = 0;
  std::uint8_t Tag() const { return static_cast<std::uint8_t>(tagWord & 0xFF); }
  int High() const { return (tagWord >> 8) & 0x3F; }
};

enum class HeaderRead { kRecord, kEnd, kCut, kTooLong };

/// Reads a record header: the end at a length of 0 or less, kCut when fewer than the four
/// header bytes are left, kTooLong when the payload runs past the bytes left.
HeaderRead ReadHeader(In& in, RecordHeader& h) {
  if (!in.Has(2)) return HeaderRead::kCut;
  const int length = in.I16();
  if (length <= 0) return HeaderRead::kEnd;
  if (!in.Has(2)) return HeaderRead::kCut;
  h.tagWord = in.U16();
  h.payload = static_cast<std::size_t>(length) < 2 ? 0 : static_cast<std::size_t>(length) - 2;
  if (!in.Has(h.payload)) return HeaderRead::kTooLong;
  return HeaderRead::kRecord;
}

double UnitMetres(const ResultsDocument& doc) { return LengthUnitFactor(doc.LengthUnit()); }

/// The square around a rectangle (side the larger of its width and height), in float32.
std::array<float, 4> Square(const std::array<float, 4>& r) {
  const float w = r[2] - r[0], h = r[3] - r[1], s = std::max(w, h);
  const float cx = (r[0] + r[2]) / 2, cy = (r[1] + r[3]) / 2;
  return {cx - s / 2, cy - s / 2, cx + s / 2, cy + s / 2};
}

bool IsDisplacement(int i) { return i == 0 || i == 12 || i == 13; }

void WriteViewSettings(Out& o, const ResultsDocument& doc, const FieldViewState& v) {
  const double m = UnitMetres(doc);  // metres per unit
  const int kind = doc.Kind();
  const PictureSettings& s = v.settings;
  auto metres = [&](const std::array<float, 4>& r) {
    return std::array<float, 4>{static_cast<float>(r[0] * m), static_cast<float>(r[1] * m), static_cast<float>(r[2] * m),
                                static_cast<float>(r[3] * m)};
  };
  const std::size_t frame = o.Begin(Layout::kFrame, kind);
  const std::size_t squares = o.Begin(Layout::kFrameSquares, kind);
  for (float f : Square(metres(v.modelExtent))) o.F32(f);
  for (float f : Square(metres(v.visible))) o.F32(f);
  o.End(squares);
  const std::size_t pick = o.Begin(Layout::kPickStep, kind);
  o.F64(v.pickStep);
  o.End(pick);
  o.End(frame);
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
    o.U16(static_cast<std::uint16_t>(s.displayFlags));
    o.End(at);
  }
  i16(Layout::kColourQuantity, s.colourQuantity);
  i16(Layout::kColourCount, s.colourCount);
  for (std::size_t i = 0; i < s.range.size(); ++i) {
    if (doc.IsQuantityUndefined(static_cast<int>(i), -1)) continue;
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
  if (!s.stress) {
    f64(Layout::kIsolineStep, 0, s.isolineStep);
    f64(Layout::kFirstIsoline, 0, s.firstIsoline);
  } else {
    for (int i = 0; i < 2; ++i) f64(Layout::kTensorScale, i, s.tensorScale[static_cast<std::size_t>(i)]);
    f64(Layout::kDeformationScale, kind, s.deformationScale / m);
  }
}

bool WriteContour(Out& o, const ResultsDocument& doc, const Contour& k) {
  const double m = UnitMetres(doc);
  for (const Branch& b : k.Branches()) {
    const std::size_t branch = o.Begin(Layout::kBranch, 0);
    const std::size_t header = o.Begin(Layout::kBranchHeader, 0);
    o.U16(static_cast<std::uint16_t>(((b.flags & BranchFlags::kHasDrawn) ? 1 : 0) | (b.Closed() ? 2 : 0)));
    o.F64(b.length * m);
    o.F64(b.Closed() ? b.area * m * m : 0.0);
    o.End(header);
    for (std::size_t i = 0; i < b.parts.size(); ++i) {
      const LinePart& p = b.parts[i];
      // An edge chain is stored as one part from its first start to its last end.
      std::size_t last = i;
      if (!p.IsDrawn())
        while (!(b.parts[last].flags & PartFlags::kChainLast) && last + 1 < b.parts.size() && !b.parts[last + 1].IsDrawn())
          ++last;
      const std::size_t at = o.Begin(Layout::kPart, 0);
      o.U16(static_cast<std::uint16_t>((p.IsDrawn() ? 1 : 0) | (p.Clockwise() ? 2 : 0)));
      const Vec2f end = b.parts[last].end;
      for (double f : {p.start.x * m, p.start.y * m, end.x * m, end.y * m, p.centre.x * m, p.centre.y * m, p.radius * m})
        o.F32(static_cast<float>(f));
      o.End(at);
      i = last;
    }
    if (!o.End(branch)) return false;
  }
  return true;
}

// Reading.

struct Loaded {
  FieldViewState view;
  bool hadContour = false;
};

/// A stored number as the view keeps it: nullopt when it is not finite there (a damaged record;
/// the writer never stores one).
std::optional<float> Finite(double value) {
  const float f = static_cast<float>(value);
  if (!std::isfinite(f)) return std::nullopt;
  return f;
}

/// Applies one view-settings record to the state; false on a damaged sub-record. The frame
/// record holds sub-records of its own but never another frame.
bool ReadViewSettings(In in, const ResultsDocument& doc, FieldViewState& v, bool inFrame = false) {
  const double u = 1 / UnitMetres(doc);  // units per metre
  PictureSettings& s = v.settings;
  while (in.Left() > 0) {
    RecordHeader h;
    const HeaderRead r = ReadHeader(in, h);
    if (r == HeaderRead::kEnd) break;
    if (r != HeaderRead::kRecord) return false;
    In p = in.Sub(h.payload);
    auto need = [&](std::size_t n) { return p.Left() >= n; };
    switch (h.Tag()) {
      case Layout::kFrame:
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
          const auto x = Finite(p.F32() * u);
          if (!x) return false;
          f = *x;
        }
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

/// Reads one contour record into the state's contour; false on a damaged sub-record.
bool ReadContour(In in, const ResultsDocument& doc, FieldViewState& v) {
  if (in.Left() == 0) return true;
  const double u = 1 / UnitMetres(doc);
  Contour& k = v.contour;
  k.Clear();
  while (in.Left() > 0) {
    RecordHeader h;
    const HeaderRead r = ReadHeader(in, h);
    if (r == HeaderRead::kEnd) break;
    if (r != HeaderRead::kRecord) return false;
    In branch = in.Sub(h.payload);
    if (h.Tag() != Layout::kBranch) continue;
    Branch* current = nullptr;
    while (branch.Left() > 0) {
      RecordHeader s;
      const HeaderRead rs = ReadHeader(branch, s);
      if (rs == HeaderRead::kEnd) break;
      if (rs != HeaderRead::kRecord) return false;
      In p = branch.Sub(s.payload);
      if (s.Tag() == Layout::kBranchHeader) {
        if (p.Left() < Layout::kBranchHeaderPayload) return false;
        const std::uint16_t f = p.U16();
        const double length = p.F64() * u, area = p.F64() * u * u;
        if (!std::isfinite(length) || !std::isfinite(area)) return false;
        current = &k.AddBranch();
        current->length = length;
        current->area = area;
        if (f & 1) current->flags |= BranchFlags::kHasDrawn;
        if (f & 2) current->flags |= BranchFlags::kClosed;
      } else if (s.Tag() == Layout::kPart) {
        if (p.Left() < Layout::kPartPayload) return false;
        const std::uint16_t f = p.U16();
        float g[7];
        for (float& x : g) {
          const auto c = Finite(p.F32() * u);
          if (!c) return false;
          x = *c;
        }
        if (!current) continue;
        LinePart part;
        part.start = {g[0], g[1]}, part.end = {g[2], g[3]}, part.centre = {g[4], g[5]}, part.radius = g[6];
        if (f & 2) part.flags |= PartFlags::kClockwise;
        const int edge = (f & 1) ? -1 : FindEdgeChain(doc, part);
        if (edge >= 0) {
          if (k.CanAppendEdge(*current, edge, doc)) k.AppendEdgeChain(*current, edge, doc);
        } else {
          part.flags |= PartFlags::kDrawn;
          // The ends snap to the model vertex within the geometric tolerance.
          const double t = doc.PickTolerance();
          for (std::size_t vtx = 0; vtx < doc.Mesh().vertices.size(); ++vtx) {
            const Vec2f q{doc.VertexX(vtx), doc.VertexY(vtx)};
            if (std::fabs(q.x - part.start.x) < t && std::fabs(q.y - part.start.y) < t)
              part.startSnap = {2, static_cast<int>(vtx)};
            if (std::fabs(q.x - part.end.x) < t && std::fabs(q.y - part.end.y) < t) part.endSnap = {2, static_cast<int>(vtx)};
          }
          current->parts.push_back(part);
        }
        k.stepCode = Contour::kStepDrawn;
      }
    }
  }
  k.Recalc();
  return true;
}

std::optional<std::vector<std::uint8_t>> ReadAll(const std::filesystem::path& path, std::string& error) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    error = "cannot open " + path.string();
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (f.bad()) {
    error = "cannot read " + path.string();
    return std::nullopt;
  }
  return bytes;
}

/// Checks signature and version ("ES", a version text not greater than " 321").
bool CheckHeader(const std::vector<std::uint8_t>& b, const std::filesystem::path& path, std::string& error) {
  if (b.size() < Layout::kHeaderBytes) {
    error = "end of file in " + path.string();
    return false;
  }
  if (b[0] != 'E' || b[1] != 'S' ||
      std::lexicographical_compare(Layout::kVersion, Layout::kVersion + 4, b.begin() + 2, b.begin() + 6)) {
    error = "not a picture-settings file of this version: " + path.string();
    return false;
  }
  return true;
}

}  // namespace

int FindEdgeChain(const ResultsDocument& doc, const LinePart& part) {
  const ResultsMesh& m = doc.Mesh();
  const double t = doc.PickTolerance(), u = 1 / UnitMetres(doc);
  auto near = [t](Vec2f a, Vec2f b) { return std::fabs(a.x - b.x) < t && std::fabs(a.y - b.y) < t; };
  for (std::size_t v = 0; v < m.vertices.size(); ++v) {
    if (m.vertices[v].fileFlags & ModelSpace::kFileNodeHidden) continue;
    if (m.vertices[v].firstEnd < 0 || !near({doc.VertexX(v), doc.VertexY(v)}, part.start)) continue;
    for (std::int32_t end : m.Ring(v)) {
      const MeshEdge& e = m.edges[static_cast<std::size_t>(end >> 1)];
      if (e.fileFlags & ModelSpace::kFileEdgeHidden) continue;
      const float radius = static_cast<float>(std::fabs(e.radius) * u);
      if (std::fabs(radius - part.radius) >= t) continue;
      if (part.radius != 0 && (!near({static_cast<float>(e.cx * u), static_cast<float>(e.cy * u)}, part.centre) ||
                               ((end & 1) != 0) != part.Clockwise()))
        continue;
      // Follow the chain through pass-through vertices.
      std::int32_t cur = end;
      for (std::size_t guard = 0; guard < m.edges.size(); ++guard) {
        const int far = m.FarVertex(cur);
        if (!(m.vertices[static_cast<std::size_t>(far)].fileFlags & ModelSpace::kFileNodeHidden)) break;
        std::int32_t next = m.Next(cur ^ 1);
        for (std::size_t g = 0; next >= 0 && next != (cur ^ 1) &&
                                (m.edges[static_cast<std::size_t>(next >> 1)].fileFlags & ModelSpace::kFileEdgeHidden) &&
                                g < m.edges.size();
             ++g)
          next = m.Next(next);
        if (next < 0 || next == (cur ^ 1)) break;
        cur = next;
      }
      const int last = m.FarVertex(cur);
      if (near({doc.VertexX(static_cast<std::size_t>(last)), doc.VertexY(static_cast<std::size_t>(last))}, part.end))
        return end >> 1;
    }
    return -1;
  }
  return -1;
}

std::vector<std::uint8_t> BuildPictureSettingsFile(const ResultsDocument& doc, const FieldViewState& view,
                                                   const std::vector<std::uint8_t>& old, std::vector<std::string>& warnings) {
  Out o;
  o.Raw(Layout::kSignature, 2);
  o.Raw(Layout::kVersion, 4);
  o.U8(view.greyScale ? 'g' : 'c');
  o.U16(0);
  for (int i = 0; i < 17; ++i) o.U8(0);
  const int kind = doc.Kind();
  const std::size_t settings = o.Begin(Layout::kViewSettings, kind);
  WriteViewSettings(o, doc, view);
  o.End(settings);
  const bool contour = view.contour.BranchCount() > 0;
  if (contour) {
    const std::size_t at = o.Begin(Layout::kContour, kind);
    if (!WriteContour(o, doc, view.contour) || !o.End(at)) {
      // The format cannot hold a contour this long: it is left out, the settings are saved.
      o.bytes.resize(at);
      warnings.push_back("the contour is too long for the picture-settings file and was not saved");
    }
  }
  // Records of other kinds from the old file, in their order.
  if (old.size() > Layout::kHeaderBytes + Layout::kPrologBytes) {
    In in(old.data() + Layout::kHeaderBytes + Layout::kPrologBytes, old.size() - Layout::kHeaderBytes - Layout::kPrologBytes);
    for (;;) {
      RecordHeader h;
      const HeaderRead r = ReadHeader(in, h);
      if (r == HeaderRead::kEnd) break;
      if (r != HeaderRead::kRecord) {
        warnings.push_back("the old file is damaged; its records from here on were dropped");
        break;
      }
      const std::uint8_t* payload = in.Here();
      in.Skip(h.payload);
      if (h.High() == kind || (h.Tag() == Layout::kContour && contour)) continue;
      o.I16(static_cast<std::int16_t>(h.payload + 2));
      o.U16(h.tagWord);
      o.Raw(payload, h.payload);
    }
  }
  o.I16(0);
  return std::move(o.bytes);
}

PictureFileResult SavePictureSettings(const std::filesystem::path& path, const ResultsDocument& doc,
                                      const FieldViewState& view) {
  PictureFileResult result;
  std::vector<std::uint8_t> old;
  std::error_code ec;
  if (std::filesystem::exists(path, ec)) {
    auto bytes = ReadAll(path, result.error);
    if (!bytes) return result;
    if (!CheckHeader(*bytes, path, result.error)) return result;  // another file is never replaced
    old = std::move(*bytes);
  }
  const std::vector<std::uint8_t> bytes = BuildPictureSettingsFile(doc, view, old, result.warnings);
  result.error = kv::base::WriteFileAtomically(path, bytes);
  result.ok = result.error.empty();
  return result;
}

PictureFileResult LoadPictureSettings(const std::filesystem::path& path, const ResultsDocument& doc, FieldViewState& view) {
  PictureFileResult result;
  auto bytes = ReadAll(path, result.error);
  if (!bytes) return result;
  if (!CheckHeader(*bytes, path, result.error)) return result;
  if (bytes->size() < Layout::kHeaderBytes + Layout::kPrologBytes) {
    result.error = "end of file in " + path.string();
    return result;
  }
  // Everything is applied to a copy, which replaces the view's state only when the whole file
  // was read.
  FieldViewState copy = view;
  In in(bytes->data() + Layout::kHeaderBytes + Layout::kPrologBytes,
        bytes->size() - Layout::kHeaderBytes - Layout::kPrologBytes);
  for (;;) {
    RecordHeader h;
    const HeaderRead r = ReadHeader(in, h);
    if (r == HeaderRead::kEnd) break;
    if (r != HeaderRead::kRecord) {
      result.error = (r == HeaderRead::kCut ? "a record header is cut short in " : "a record runs past the end of ") +
                     path.string();
      return result;
    }
    In payload = in.Sub(h.payload);
    bool good = true;
    if (h.Tag() == Layout::kViewSettings && h.High() == doc.Kind()) good = ReadViewSettings(payload, doc, copy);
    else if (h.Tag() == Layout::kContour) good = ReadContour(payload, doc, copy);
    if (!good) {
      result.error = "a damaged record in " + path.string();
      return result;
    }
  }
  view = std::move(copy);
  result.ok = true;
  return result;
}

}  // namespace kv::post::values
