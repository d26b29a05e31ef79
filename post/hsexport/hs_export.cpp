/*
 * Turns a results document into an export file, building the whole content in memory as bytes
 * before handing it to an atomic write. Settings start from the document's rectangle and path, and
 * may then be overwritten from automation or kept between runs in one of two static records. The
 * type field then picks the writer: the grid path walks points over the area and asks the document
 * for values at each one, while the mesh path formats a ready-made snapshot. Failures travel back
 * as text, and an empty string means none was reported.
 */
#include "post/hsexport/hs_export.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <span>

#include "common/resource_texts.h"
#include "platform/base/io/atomic_file.h"
#include "platform/base/res/resource_module.h"

namespace kv::post::hs {

namespace {

std::string Line(unsigned id, int n) { return kv::base::GetLine(kv::base::LoadResString(id), n); }

std::string Trim(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.pop_back();
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return s.substr(i);
}

/// printf into a string (the formats here are built by this file).
template <class... A>
std::string Format(const char* format, A... args) {
  // The first pass only measures. Both passes must get the same arguments, or the measured length
  // no longer fits.
  const int n = std::snprintf(nullptr, 0, format, args...);
  if (n <= 0) return {};
  std::string out(static_cast<std::size_t>(n), '\0');
  // The extra byte in the size is for the terminator, which lands on the string's own closing
  // null; without it the last character would be cut.
  std::snprintf(out.data(), out.size() + 1, format, args...);
  return out;
}

void Append(std::vector<std::uint8_t>& out, const std::string& s) { out.insert(out.end(), s.begin(), s.end()); }

// Copies the value's memory as it stands, so binary files carry the byte order of the machine that
// writes them.
template <class T>
void AppendRaw(std::vector<std::uint8_t>& out, T v) {
  std::uint8_t b[sizeof(T)];
  std::memcpy(b, &v, sizeof(T));
  out.insert(out.end(), b, b + sizeof(T));
}

// All four edges count as inside, so points lying exactly on the border are exported. A NaN
// coordinate fails every comparison and counts as outside.
bool Inside(float x, float y, float l, float t, float r, float b) { return x >= l && x <= r && y >= t && y <= b; }

// Builds the heading of one column. A negative quantity selects the coordinate named by column (0
// or 1); otherwise column is ignored and the document supplies the texts.
std::string Heading(const ExportSource& doc, const ExportSettings& s, int column, int quantity) {
  const bool coordinate = quantity < 0;
  std::vector<std::string> parts;
  const int gc = doc.GeometryClass();
  const bool polar = doc.PolarCoordinates();
  const int unitCode = doc.LengthUnit();
  if (s.flags & ExportFlags::kNames)
    parts.push_back(coordinate ? Line(35058, column) : doc.QuantityName(quantity));
  if (s.flags & ExportFlags::kSymbols)
    parts.push_back(coordinate ? kv::common::ExpandCoordinateMarkersFor(Line(35059, column), gc, polar, unitCode)
                               : doc.QuantitySymbol(quantity));
  if (s.flags & ExportFlags::kUnits) {
    std::string unit;
    if (coordinate)
      unit = column == 1 && polar ? kv::base::LoadResString(810)
                                  : kv::common::ExpandCoordinateMarkersFor(Line(35057, column), gc, polar, unitCode);
    else
      unit = doc.QuantityUnit(quantity);
    unit = Trim(unit);
    parts.push_back(unit.empty() ? std::string() : "(" + unit + ")");
  }
  std::string h;
  const char* join = (s.flags & ExportFlags::kUnderscore) ? "_" : " ";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) h += join;
    h += parts[i];
  }
  // Markup goes before the padding below, so that the width counts only the characters that reach
  // the file.
  kv::common::StripLabelMarkup(h);
  // Right-aligns the heading to the width the numbers use, keeping both in line. A longer heading
  // is not cut.
  if (s.separator == 2) h = Format("%*s", s.width, h.c_str());
  return h;
}

}  // namespace

void ExportSettings::InitFromDocument(const float bounds[4], const std::string& documentPath) {
  left = bounds[0], top = bounds[1], right = bounds[2], bottom = bounds[3];
  // Taking the smaller value on each axis lets the grid walk upwards whichever way round the
  // rectangle is given.
  originX = std::min(left, right), originY = std::min(top, bottom);
  // A step of 5 % gives about 21 points per axis: an extent of 2 yields a step of 0.1. A zero
  // extent yields a zero step, which WriteGridExport refuses.
  stepX = 0.05 * std::fabs(static_cast<double>(right) - left);
  stepY = 0.05 * std::fabs(static_cast<double>(bottom) - top);
  mask = 0;
  std::filesystem::path p(documentPath);
  // The extension follows the binary flag as it is now, so flags must be set before this call.
  p.replace_extension(ExportExtension((flags & ExportFlags::kBinary) != 0));
  fileName = p.string();
}

// With the defaults (width 16, precision 6, letter g) the result is "%#-16.6g", left-aligned; with
// separator 2 it is "%#16.6g", right-aligned. The # keeps the decimal point and trailing zeros.
std::string ExportSettings::GetNumberFormat() const {
  if (flags & ExportFlags::kBinary) return "%#";
  std::string f = "%#";
  if (separator != 2) f += "-";
  f += std::to_string(width) + "." + std::to_string(precision) + letter;
  return f;
}

std::string ExportExtension(bool binary, bool mesh) {
  const std::string line = Line(mesh ? 35440u : 35439u, mesh ? 0 : (binary ? 1 : 0));
  const std::size_t dot = line.find('.');
  if (dot != std::string::npos) return line.substr(dot, 4);
  // Fallback for when the resource line contains no dot.
  return mesh ? ".txt" : binary ? ".bin" : ".txt";
}

void ReadFromAutomation(ExportSettings& s, const AutomationExportSettings& a) {
  s.type = a.type == 1 ? 1 : a.type == 0 ? 0 : 2;
  s.fileName = a.fileName;
  if (a.binary) s.flags |= ExportFlags::kBinary;
  else s.flags &= ~ExportFlags::kBinary;
  // With incomplete input, the type, file name and binary flag are already taken over, while area,
  // steps and origin keep their earlier values.
  if (!a.complete) return;
  s.left = static_cast<float>(a.left), s.top = static_cast<float>(a.top);
  s.right = static_cast<float>(a.right), s.bottom = static_cast<float>(a.bottom);
  s.stepX = a.stepX, s.stepY = a.stepY;
  s.originX = std::min(a.left, a.right), s.originY = std::min(a.top, a.bottom);
}

// The default flags 0xE8 leave the binary bit 0x04 clear, so the file name gets the text
// extension.
ExportSettings DocumentExportSettings(const ExportSource& doc, const std::string& documentPath) {
  ExportSettings s;
  float b[4];
  doc.Bounds(b);
  s.InitFromDocument(b, documentPath);
  return s;
}

// Works on its own copy of the settings, so the caller's record stays unchanged. The first member
// of the answer only tells whether codes were absent; success is read from the second.
std::pair<int, std::string> AutomationExport(const ExportSource& doc, ExportSettings s, const AutomationExportSettings& a,
                                             const std::vector<std::int32_t>* codes,
                                             const std::function<std::int32_t(std::int32_t)>& quantityNumber) {
  ReadFromAutomation(s, a);
  int result = 0;
  if (!codes) {
    s.mask = 1;
    result = 1;
  } else {
    // The remainder keeps the shift within the 32 bits of the mask: number 33 sets bit 1. Repeated
    // codes set the same bit, and bits already in the incoming mask stay set.
    for (std::int32_t code : *codes) s.mask |= 1u << (static_cast<std::uint32_t>(quantityNumber(code)) % 32);
  }
  std::string failure;
  if (s.type == 0) failure = WriteGridExport(doc, s);
  else if (s.type == 1) failure = WriteMeshExport(doc, s);
  return {result, failure};
}

// One object lives for the whole run, so changes made through the reference are seen by later
// callers. The stress record below is a separate object.
ExportSettings& HarmonicRunSettings() {
  static ExportSettings s;
  return s;
}

ExportSettings& StressRunSettings() {
  static ExportSettings s;
  return s;
}

ExportSettings& PrepareRunSettings(ExportSettings& run, const float bounds[4], const std::string& documentPath) {
  // A zero mask serves as the mark for "not set up yet". Once a quantity is chosen, the area,
  // steps and file name are left alone, even for another document.
  if (run.mask == 0) run.InitFromDocument(bounds, documentPath);
  return run;
}

std::pair<int, int> GridSize(const ExportSettings& s) {
  const float l = std::min(s.left, s.right), r = std::max(s.left, s.right);
  const float t = std::min(s.top, s.bottom), b = std::max(s.top, s.bottom);
  // The negated comparison also catches a NaN step, which would otherwise reach the division and
  // the cast to int.
  if (!(s.stepX > 0) || !(s.stepY > 0)) return {0, 0};
  return {static_cast<int>((r - l) / s.stepX) + 1, static_cast<int>((b - t) / s.stepY) + 1};
}

std::vector<std::uint8_t> GridExportBytes(const ExportSource& doc, const ExportSettings& s) {
  std::vector<std::uint8_t> out;
  const float l = std::min(s.left, s.right), r = std::max(s.left, s.right);
  const float t = std::min(s.top, s.bottom), b = std::max(s.top, s.bottom);
  const auto [nx, ny] = GridSize(s);
  const int count = doc.ExportQuantityCount();
  std::vector<int> selected;
  // The mask has 32 bits, so higher quantity numbers cannot be selected; the bound also keeps the
  // shift defined.
  for (int i = 0; i < count && i < 32; ++i)
    if (s.mask & (1u << i)) selected.push_back(i);
  // The 2 stands for the x and y columns ahead of the quantities.
  const int nq = 2 + static_cast<int>(selected.size());
  const bool binary = s.flags & ExportFlags::kBinary;
  const bool byColumns = s.flags & ExportFlags::kByColumns;
  const std::string number = s.GetNumberFormat();
  const char sep = s.SeparatorChar();
  // Line breaks are written before each text line except the first, so the file does not end with
  // one.
  bool firstLine = true;

  if (s.flags & ExportFlags::kSizeLine) {
    if (binary) {
      AppendRaw<std::int32_t>(out, nx), AppendRaw<std::int32_t>(out, ny), AppendRaw<std::int32_t>(out, nq);
    } else {
      Append(out, Format("%d%c%d%c%d", nx, sep, ny, sep, nq));
      firstLine = false;
    }
  }
  if (!binary && (s.flags & (ExportFlags::kSymbols | ExportFlags::kNames | ExportFlags::kUnits))) {
    if (!firstLine) Append(out, "\r\n");
    std::string line;
    for (int c = 0; c < 2; ++c) {
      if (c) line += sep;
      line += Heading(doc, s, c, -1);
    }
    for (int q : selected) line += sep + Heading(doc, s, 0, q);
    Append(out, line);
    firstLine = false;
  }

  float bounds[4];
  doc.Bounds(bounds);
  const float dx = static_cast<float>(s.stepX), dy = static_cast<float>(s.stepY);
  // One pair of loops serves both orders: by columns, the inner loop moves y and the outer x;
  // otherwise the roles swap.
  const float innerX = byColumns ? 0 : dx, innerY = byColumns ? dy : 0;
  const float outerX = byColumns ? dx : 0, outerY = byColumns ? 0 : dy;
  std::vector<float> values(static_cast<std::size_t>(count));
  float lineX = static_cast<float>(s.originX), lineY = static_cast<float>(s.originY);
  // The walk starts at the origin, not at the area's corner, so an origin outside the area yields
  // no points.
  while (Inside(lineX, lineY, l, t, r, b)) {
    float x = lineX, y = lineY;
    while (Inside(x, y, l, t, r, b)) {
      bool outside = true;
      if (Inside(x, y, bounds[0], bounds[1], bounds[2], bounds[3])) outside = !doc.EvaluateForExport(x, y, values);
      // A first value of FLT_MAX or NaN marks the point as having no field, even though the
      // evaluation succeeded.
      if (!outside && !values.empty() && (values[0] == FLT_MAX || std::isnan(values[0]))) outside = true;
      if (!(outside && (s.flags & ExportFlags::kSkipOutside))) {
        // Clears what the evaluation or an earlier point left in the shared buffer, so outside
        // points are written as zeros.
        if (outside) std::fill(values.begin(), values.end(), 0.0f);
        if (binary) {
          // The order flag also sets the number size: with three quantities a point takes 20 bytes
          // by columns and 40 by rows.
          if (byColumns) {
            AppendRaw(out, x), AppendRaw(out, y);
            for (int q : selected) AppendRaw(out, values[static_cast<std::size_t>(q)]);
          } else {
            AppendRaw(out, static_cast<double>(x)), AppendRaw(out, static_cast<double>(y));
            for (int q : selected) AppendRaw(out, static_cast<double>(values[static_cast<std::size_t>(q)]));
          }
        } else {
          std::string text;
          if (!firstLine) text += "\r\n";
          text += Format(number.c_str(), static_cast<double>(x));
          text += sep;
          text += Format(number.c_str(), static_cast<double>(y));
          for (int q : selected) {
            text += sep;
            text += Format(number.c_str(), static_cast<double>(values[static_cast<std::size_t>(q)]));
          }
          Append(out, text);
          firstLine = false;
        }
      }
      const float nxp = x + innerX, nyp = y + innerY;
      if (nxp == x && nyp == y) break;  // a step lost in rounding would never end the row
      x = nxp, y = nyp;
    }
    const float lx = lineX + outerX, ly = lineY + outerY;
    // Same guard for the outer loop: near 1000000 neighbouring floats lie 0.0625 apart, so adding
    // 0.01 changes nothing.
    if (lx == lineX && ly == lineY) break;
    lineX = lx, lineY = ly;
  }
  return out;
}

// The first line carries the record counts, followed by nodes, triangles, labels and segments in
// that order. Here every line, the last included, ends with a line break.
std::vector<std::uint8_t> MeshExportBytes(const MeshExportData& m) {
  std::vector<std::uint8_t> out;
  Append(out, Format("%8d%8d%8d%8d%8d%8d%8d%#14.5g\r\n", static_cast<int>(m.nodes.size()),
                     static_cast<int>(m.triangles.size()), m.valuesPerVertex, static_cast<int>(m.labels.size()),
                     static_cast<int>(m.segments.size()), m.axisymmetric ? 1 : 0, m.kind, m.lengthFactor));
  for (std::size_t i = 0; i < m.nodes.size(); ++i)
    Append(out, Format("%8d%#14.5g%#14.5g\r\n", static_cast<int>(i), static_cast<double>(m.nodes[i].x),
                       static_cast<double>(m.nodes[i].y)));
  for (const MeshExportData::Triangle& tri : m.triangles) {
    std::string line = Format("%8d%8d%8d%8d", tri.node[0], tri.node[1], tri.node[2], tri.label);
    // Writes as many values as the triangle holds; the count is not compared with valuesPerVertex.
    for (float v : tri.values) line += Format("%#14.5g", static_cast<double>(v));
    Append(out, line + "\r\n");
  }
  for (const MeshExportData::Label& label : m.labels) {
    // The name is right-aligned in 16 characters and followed by four spaces, so values start at
    // column 21 unless the name is longer.
    std::string line = Format("%16s    ", label.name.c_str());
    if (label.hasValues)
      for (float v : label.values) line += Format("%#14.5g", static_cast<double>(v));
    Append(out, line + "\r\n");
  }
  for (const MeshExportData::Segment& s : m.segments) Append(out, Format("%8d%8d%8d%8d\r\n", s.a, s.b, s.side0, s.side1));
  return out;
}

namespace {

std::string Save(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  if (path.empty()) return "The export has no file name.";
  return kv::base::WriteFileAtomically(path, std::span<const std::uint8_t>(bytes.data(), bytes.size()));
}

}  // namespace

std::string WriteGridExport(const ExportSource& doc, const ExportSettings& s) {
  // Checked before any bytes are built, so a zero, negative or NaN step leaves an existing file
  // untouched.
  if (!(s.stepX > 0) || !(s.stepY > 0)) return "The grid steps must be greater than 0.";
  return Save(s.fileName, GridExportBytes(doc, s));
}

std::string WriteMeshExport(const ExportSource& doc, const ExportSettings& s) {
  return Save(s.fileName, MeshExportBytes(doc.MeshForExport()));
}

std::string RunExport(const ExportSource& doc, const ExportSettings& s) {
  if (s.type == 1) return WriteMeshExport(doc, s);
  if (s.type == 0) return WriteGridExport(doc, s);
  return {};
}

}  // namespace kv::post::hs
