/*
 * Builds and updates the tree of values for a harmonic field picture: local values at a picked
 * point, integrals over the contour and, for magnetics, two wizard chapters. AcValuesModel owns
 * the chapters, which share its one tree, and passes view hints and clicks on to them. The picked
 * point is kept in metres and evaluated again when the phase or the units change. An integral is
 * computed when its subtree is filled and cached in display form until it is marked as not
 * computed. The flags of an integral's table entry decide whether it is offered, how it is
 * evaluated and what each result slot means, so the methods that test them must agree.
 */
#include "post/acvaluesview/ac_values_chapters.h"

#include <cctype>
#include <cmath>
#include <cstdio>

#include "common/geometry_helpers.h"
#include "common/problem_kind.h"
#include "common/resource_texts.h"
#include "post/acvalues/ac_texts.h"
#include "post/values/integrals.h"
#include "problem/props/problem_props.h"

namespace DavuZaduzEddy {

namespace {

constexpr double kDegrees = 57.29577951308232;
constexpr int kMagnetics = KindCode(ProblemKind::AcMagnetics);
constexpr int kConduction = KindCode(ProblemKind::AcConduction);

std::string ResString(int id) { return kv::common::LoadResString(static_cast<unsigned>(id)); }
std::string Line(int id, int n) { return kv::common::GetLine(ResString(id), n); }

bool PolarFlag(const ShowDoc& doc) { return (doc.Props().flags & ProblemFlags::kPolar) != 0; }

std::string CoordinateSymbol(const ShowDoc& doc, int id, bool polar) {
  return kv::common::ExpandCoordinateMarkersFor(ResString(id), doc.Props().geometryClass, polar, doc.LengthUnit());
}

std::string LengthUnitText(const ShowDoc& doc) {
  return kv::common::ExpandCoordinateMarkersFor(Line(35057, 0), 0, false, doc.LengthUnit());
}

}  // namespace

std::optional<std::pair<double, double>> ParseAcPointLabel(const std::string& raw) {
  // Accepts two numbers separated by blanks or by one character, so the "3 : 4" that
  // BeginLabelEdit produces can be read back. Blank text gives no point.
  const std::size_t a = raw.find_first_not_of(" \t");
  if (a == std::string::npos) return std::nullopt;
  const std::string text = raw.substr(a, raw.find_last_not_of(" \t") - a + 1);
  float x = 0, y = 0;
  char c = 0, d = 0;
  // The trailing %c is there to fail: a count of 2 means that nothing followed the second number.
  // This pattern must be tried first, because the next one would read "3 45" as 3, the separator
  // '4', and 5.
  if (std::sscanf(text.c_str(), "%f %f %c", &x, &y, &c) == 2) return std::pair<double, double>{x, y};
  // "3 : 4" converts three items and is accepted, while "3 : 4 m" converts four and is refused.
  if (std::sscanf(text.c_str(), "%f %c %f %c", &x, &c, &y, &d) == 3) return std::pair<double, double>{x, y};
  return std::nullopt;
}

Phasor ComplexValueAt(const AcEvaluator& eval, int q, int block, const AcPoint& p) {
  // The potential is quantity 0 for both kinds, but the other numbers mean different things for
  // each kind. The cases cover the quantities that Fill lists under the complex heading; one added
  // there without a case here would show as zero.
  if (q == 0) return Phasor(p.potential);
  if (eval.Kind() == kMagnetics) {
    switch (q) {
      case 1: return eval.SourceVoltageAt(block);
      case 8: return eval.TotalCurrentDensityAt(block, p);
      case 9: return eval.SourceCurrentDensityAt(block, p);
      case 10: return eval.EddyCurrentDensityAt(block, p);
      default: return 0;
    }
  }
  // 9 and 10 are the components under vector 8 in the tree, 12 and 13 those under vector 11.
  switch (q) {
    case 9: return eval.ConductionCurrentAt(block, p).x;
    case 10: return eval.ConductionCurrentAt(block, p).y;
    case 12: return eval.DisplacementCurrentAt(block, p).x;
    case 13: return eval.DisplacementCurrentAt(block, p).y;
    default: return 0;
  }
}

// ---------------------------------------------------------------------------------------------
// Local values

void AcLocalChapter::CreateRoot() { AddItem(0, AcItems::kLocalRoot, 1); }

// The packed code becomes the item's id, and UpdateValuesAt later uses that id as the index into
// the computed point values.
vv::ValuesItem& AcLocalChapter::Quantity(int level, int q, int c, int image, int selected) {
  return AddItem(level, MakeQuantityCode(q, c, doc_.Kind()), image, selected);
}

void AcLocalChapter::Vector(int q, int c, bool expand) {
  // A vector takes three consecutive quantities: q for the row itself, then q + 1 and q + 2 for
  // its components.
  vv::ValuesItem& v = Quantity(2, q, c, 6, 7);
  Quantity(3, q + 1, c, 8);
  Quantity(3, q + 2, c, 9);
  v.expanded = expand;
}

void AcLocalChapter::AddGroupItems(int c) {
  // Fill calls this with c = 1 for the group under 35113, 2 for the one under 35116 and 0 for the
  // values at the phase. The first group is the one whose vectors start open.
  const bool m = doc_.Kind() == kMagnetics;
  const bool expand = c == 1;
  Quantity(2, 0, c, 4);
  Vector(2, c, expand);
  Vector(5, c, expand);
  if (m) {
    vv::ValuesItem& j = Quantity(2, 8, c, 2, 3);
    Quantity(3, 10, c, 4);
    Quantity(3, 9, c, 4);
    j.expanded = expand;
    // Group 1 leaves these quantities out because Fill lists them, with c = 1, under the separate
    // heading 35114. The other kind does the same below with 17, 18 and 1.
    if (c != 1) {
      Quantity(2, 11, c, 4);
      Quantity(2, 12, c, 4);
    }
    if (c != 2) {
      Vector(13, c, expand);
      Vector(16, c, expand);
    }
  } else {
    Vector(8, c, expand);
    Vector(11, c, expand);
    Vector(14, c, expand);
    if (c != 1) {
      Quantity(2, 17, c, 4);
      Quantity(2, 18, c, 4);
      Quantity(2, 1, c, 4);
    }
  }
}

void AcLocalChapter::Fill() {
  ClearItems();
  // Records what the texts depend on, so that OnUpdate can tell whether a change of axes or units
  // makes a rebuild necessary. The rows have no values until UpdateValuesAt writes them.
  built_ = {PolarFlag(doc_) ? 1 : 0, doc_.LengthUnit()};
  const bool m = doc_.Kind() == kMagnetics;
  vv::ValuesItem& coordinates = AddItem(1, 35112, 2, 3);
  AddItem(2, AcItems::kX, 8);
  AddItem(2, AcItems::kY, 9);
  AddItem(2, AcItems::kRadius, 6);
  AddItem(2, AcItems::kAngle, 19);
  coordinates.expanded = true;
  vv::ValuesItem& rms = AddItem(1, 35113, 10);
  AddGroupItems(1);
  rms.expanded = true;
  vv::ValuesItem& losses = AddItem(1, 35114, 12);
  for (int q : m ? std::vector<int>{11, 12} : std::vector<int>{17, 18, 1}) Quantity(2, q, 1, 4);
  losses.expanded = true;
  vv::ValuesItem& peaks = AddItem(1, 35116, 11);
  AddGroupItems(2);
  peaks.expanded = true;
  vv::ValuesItem& atPhase = AddItem(1, AcItems::kAtPhase, 14);
  atPhase.bold = true;
  AddGroupItems(0);
  vv::ValuesItem& complex = AddItem(1, 35117, 13);
  // Each quantity gets four rows whose ids are a base plus the same quantity code. The bases lie a
  // hundred apart, so the codes must stay below 100 for the ids to be split again.
  for (int q : m ? std::vector<int>{0, 1, 8, 10, 9} : std::vector<int>{0, 9, 10, 12, 13}) {
    const int code = MakeQuantityCode(q, 0, doc_.Kind());
    AddItem(2, AcItems::kModulus + code, 18);
    AddItem(3, AcItems::kArgument + code, 19);
    AddItem(3, AcItems::kReal + code, 8);
    AddItem(3, AcItems::kImaginary + code, 9);
  }
  complex.expanded = true;
  vv::ValuesItem& material = AddItem(1, 35115, 2, 3);
  Quantity(2, 19, 1, 4);
  Quantity(2, 20, 1, 4);
  if (m) Quantity(2, 21, 1, 4);
  material.expanded = true;
  ExpandRoot(true);
}

void AcLocalChapter::SetItemTexts(vv::ValuesItem& item) {
  const int code = item.id;
  // Ids from 10000 up are string resource numbers used for headings, and the base class gives them
  // their text.
  if (code >= 10000) return ValuesChapter::SetItemTexts(item);
  const int kind = doc_.Kind();
  if (code >= AcItems::kX && code <= AcItems::kAngle) {
    const bool polar = code == AcItems::kRadius || code == AcItems::kAngle;
    item.symbol = CoordinateSymbol(doc_, code == AcItems::kX || code == AcItems::kRadius ? 35038 : 35039, polar);
    item.unit = code == AcItems::kAngle ? ResString(810) : LengthUnitText(doc_);
  } else if (code == AcItems::kAtPhase) {
    item.name = ResString(35118);
    item.symbol = ResString(35037);
    item.unit = "\u00b0";
  } else if (code >= 0 && code < kPointValueCount) {
    // Dropping the second half of the code gives the same quantity one name, symbol and unit in
    // all groups.
    const int q = SplitQuantityCode(code, kind).first;
    item.name = GetQuantityName(doc_, q), item.symbol = GetQuantitySymbol(doc_, q), item.unit = GetQuantityUnit(doc_, q);
  } else if (code >= AcItems::kModulus && code < AcItems::kModulus + 400) {
    // Splits the id into its base and quantity code: an offset of 210 from kModulus gives the base
    // kModulus + 200 and the code 10.
    const int base = (code - AcItems::kModulus) / 100 * 100 + AcItems::kModulus;
    const int q = SplitQuantityCode(code - base, kind).first;
    const std::string s = GetQuantitySymbol(doc_, q), u = GetQuantityUnit(doc_, q);
    switch (base) {
      case AcItems::kModulus: item.name = GetQuantityName(doc_, q), item.symbol = s, item.unit = u; break;
      case AcItems::kArgument: item.symbol = ResString(35037), item.unit = "\u00b0"; break;
      case AcItems::kReal: item.symbol = "Re(" + s + ")", item.unit = u; break;
      default: item.symbol = "Im(" + s + ")", item.unit = u; break;
    }
  }
}

void AcLocalChapter::ShowMessage(int id) {
  ResetChapter(id);
  if (vv::ValuesItem* m = FindItem(id)) Tree().SetCaret(m);
}

bool AcLocalChapter::UpdateValuesAt(double x, double y) {
  // Takes document units. Returns false, with point_ unchanged, when the point has no values.
  if (!doc_.IsOpen()) return false;
  const AcEvaluator eval(doc_);
  const kv::post::hs::Location at = doc_.Model().Locate(x, y);
  LocalValues values;
  // FLT_MAX marks a value as absent. A point outside the blocks keeps it in every slot, and slot
  // 0, the potential, decides below whether the point has values at all.
  values.fill(FLT_MAX);
  AcPoint p;
  if (at.block >= 0) {
    p = doc_.PointAt(at, x, y);
    values = eval.ComputePointValues(at.block, p);
  }
  if (values[0] == FLT_MAX) {
    ShowMessage(AcItems::kNoPointValues);
    return false;
  }
  // Kept in metres, so a change of length unit does not move the point; RefreshAtStoredPoint
  // multiplies by the factor of the moment.
  point_ = {eval.Metres(x), eval.Metres(y)};
  // Rows that are already there are reused and just get new values, so the branches the user
  // opened or closed stay as they are.
  if (!IsShowingValues()) Fill();
  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  const double radius = fx == 0 && fy == 0 ? 0.0 : std::sqrt(fx * fx + fy * fy);
  const double angle = fx == 0 && fy == 0 ? 0.0 : static_cast<float>(std::atan2(fy, fx) * kDegrees);
  for (const auto& owned : Items()) {
    vv::ValuesItem& item = *owned;
    const int code = item.id;
    if (code == AcItems::kX) item.value = x;
    else if (code == AcItems::kY) item.value = y;
    else if (code == AcItems::kRadius) item.value = radius;
    else if (code == AcItems::kAngle) item.value = angle;
    else if (code >= 0 && code < kPointValueCount)
      item.value = values[static_cast<std::size_t>(code)] == FLT_MAX ? vv::kNoValue : values[static_cast<std::size_t>(code)];
    else if (code >= AcItems::kModulus && code < AcItems::kModulus + 400 && (code - AcItems::kModulus) % 100 < kPointValueCount) {
      const int base = (code - AcItems::kModulus) / 100 * 100 + AcItems::kModulus;
      const Phasor z = ComplexValueAt(eval, SplitQuantityCode(code - base, doc_.Kind()).first, at.block, p);
      // A zero phasor is given the argument 0 explicitly, since atan2 returns 180 degrees when the
      // real part is a negative zero.
      const bool zero = z.real() == 0 && z.imag() == 0;
      if (base == AcItems::kModulus) item.value = std::abs(z);
      else if (base == AcItems::kArgument) item.value = zero ? 0.0 : std::atan2(z.imag(), z.real()) * kDegrees;
      else if (base == AcItems::kReal) item.value = z.real();
      else item.value = z.imag();
    }
  }
  Tree().Changed();
  return true;
}

void AcLocalChapter::RefreshAtStoredPoint() {
  // With two items or fewer the chapter holds no value rows, so there is nothing to refresh.
  if (ItemCount() <= 2 || !doc_.IsOpen()) return;
  const double f = doc_.Model().Factor();
  UpdateValuesAt(point_.x * f, point_.y * f);
}

std::optional<std::string> AcLocalChapter::BeginLabelEdit(const vv::ValuesItem& item) const {
  // Only the four coordinate rows can be edited, and the range test relies on their ids being
  // consecutive. Whichever row is clicked, the text holds the whole pair: a point stored as
  // (0.003, 0.004) m with a factor of 1000 is offered as 3 and 4 on the x and y rows, and as 5 and
  // about 53.13 degrees on the polar ones.
  if (item.id < AcItems::kX || item.id > AcItems::kAngle || !doc_.IsOpen()) return std::nullopt;
  const double f = doc_.Model().Factor();
  double a = point_.x * f, b = point_.y * f;
  const bool polar = item.id == AcItems::kRadius || item.id == AcItems::kAngle;
  if (polar) {
    const double r = std::hypot(a, b), t = a == 0 && b == 0 ? 0.0 : std::atan2(b, a) * kDegrees;
    a = r, b = t;
  }
  return kv::common::FormatNumberOfKind(a, 0, false, false) + " : " +
         kv::common::FormatNumberOfKind(b, polar ? 2 : 0, false, false);
}

bool AcLocalChapter::EndLabelEdit(const vv::ValuesItem& item, const std::string& text) {
  const auto numbers = ParseAcPointLabel(text);
  if (!numbers) return false;
  double x = numbers->first, y = numbers->second;
  if (item.id == AcItems::kRadius || item.id == AcItems::kAngle)
    x = numbers->first * kv::common::CosDeg(numbers->second), y = numbers->first * kv::common::SinDeg(numbers->second);
  UpdateValuesAt(x, y);
  // True means that the text was understood. If the new point has no values, the chapter shows its
  // message instead.
  return true;
}

// ---------------------------------------------------------------------------------------------
// Integral values

const std::vector<AcIntegralEntry>& GeometryIntegralTable() {
  // These integrals are offered for both kinds. Their ids start at 100, clear of those in the kind
  // tables, so one id is enough to find an entry. The tables are static, so pointers to entries
  // stay valid.
  static const std::vector<AcIntegralEntry> t{{100, 0x0A01}, {103, 0x0A12}, {101, 0x0801}, {102, 0x0812}};
  return t;
}

const std::vector<AcIntegralEntry>& KindIntegralTable(int kind) {
  // As an example of the flags, entry 7 with 0x0452 has 0x10 (needs an enclosed area), 0x40
  // (divided by its measure) and 0x400 without 0x4 (mean, extreme and amplitude). It lacks 0x1, so
  // it is summed over the closed branches.
  static const std::vector<AcIntegralEntry> magnetics{
      {18, 0x0212}, {19, 0x0212}, {20, 0x0212}, {21, 0x0412}, {32, 0x0812}, {22, 0x0401}, {15, 0x040D}, {16, 0x0509},
      {23, 0x0416}, {24, 0x0512}, {31, 0x0812}, {13, 0x0412}, {17, 0x0012}, {4, 0x0201},  {3, 0x0001},  {10, 0x0401},
      {0, 0x0041},  {1, 0x0052},  {6, 0x0056},  {8, 0x0056},  {7, 0x0452},  {9, 0x0452},  {2, 0x0201},  {5, 0x0001}};
  static const std::vector<AcIntegralEntry> conduction{
      {5, 0x0009},  {25, 0x0001}, {26, 0x0001}, {27, 0x0001}, {28, 0x0412}, {29, 0x0412}, {30, 0x0412},
      {15, 0x040D}, {16, 0x0509}, {12, 0x0412}, {10, 0x0401}, {2, 0x0201},  {0, 0x0041},  {1, 0x0052},
      {6, 0x0056},  {8, 0x0056},  {7, 0x0452},  {9, 0x0452},  {4, 0x0201}};
  static const std::vector<AcIntegralEntry> none;
  return kind == kMagnetics ? magnetics : kind == kConduction ? conduction : none;
}

const AcIntegralEntry* FindIntegralEntry(int kind, int id) {
  for (const AcIntegralEntry& e : GeometryIntegralTable())
    if (e.id == id) return &e;
  for (const AcIntegralEntry& e : KindIntegralTable(kind))
    if (e.id == id) return &e;
  return nullptr;
}

std::array<double, 4> PolarizationEllipse(Vec2 re, Vec2 im) {
  // The vector at phase t is re cos t + im sin t. Its squared length varies with cos 2t and sin 2t
  // in the proportions x and e, so it is longest at half of atan2(e, x). For re = (3, 0) and im =
  // (0, 1), t is 0, the major half-axis is (3, 0) and the ratio is -1/3.
  const double a = re.x, b = re.y, c = im.x, d = im.y;
  const double e = 2 * (a * c + b * d), x = a * a + b * b - (c * c + d * d);
  if (e != 0 || x != 0) {
    const double t = std::atan2(e, x) / 2;
    const double mx = a * std::cos(t) + c * std::sin(t), my = b * std::cos(t) + d * std::sin(t);
    // The ratio is minor to major half-axis, and its sign gives the sense of rotation: negative
    // when the vector turns from x towards y. Either component of the major axis can serve as
    // divisor, and both cannot be zero here because the longest vector has a positive length.
    const double ratio = mx != 0 ? (b * std::sin(t) - d * std::cos(t)) / mx : (c * std::cos(t) - a * std::sin(t)) / my;
    return {mx, my, ratio, t * kDegrees};
  }
  // With e and x both zero the length does not change with the phase, so there is no major axis.
  // The real part stands in for it, with ratio 1 or -1 by sense of rotation, or 0 for a zero
  // vector.
  const double s = c * b - a * d;
  return {a, b, s > 0 ? 1.0 : s < 0 ? -1.0 : 0.0, 0};
}

AcIntegralResult FormatIntegralResult(const IntegralValue& s, std::uint16_t flags, double phase) {
  // Slots start at zero. This matters for slot 0, which the cache tests against FLT_MAX and which
  // the second branch never writes.
  AcIntegralResult r{};
  const double co = kv::common::CosDeg(phase), si = kv::common::SinDeg(phase);
  // Cosine and sine of twice the phase, because products of two harmonic quantities swing at
  // double frequency. A phase of 30 degrees gives 0.5 and about 0.866.
  const double co2 = 2 * co * co - 1, si2 = 2 * si * co;
  // Both bits must be tested together first, since either of the next two tests would also catch
  // this case. FillSubtree has to keep the same order.
  if ((flags & 0x404) == 0x404) {
    r[0] = std::hypot(s[7], s[8]) / 2;
    r[1] = s[7] == 0 && s[8] == 0 ? 0.0 : std::atan2(s[8], s[7]) * kDegrees;
    r[2] = std::sqrt(s[9] * s[9] + s[10] * s[10] + s[11] * s[11] + s[12] * s[12]) / 2;
    for (int i = 0; i < 6; ++i) r[static_cast<std::size_t>(3 + i)] = s[static_cast<std::size_t>(7 + i)];
  } else if (flags & 0x400) {
    r[1] = s[4] / 2;
    r[2] = std::hypot(s[5], s[6]) / 2;
    // The extreme lies on the side of the mean. For s[4] = 10, s[5] = 6 and s[6] = 8 the mean is
    // 5, the amplitude 5 and the extreme 10, with 8 at phase 0; a mean of -5 would give -10.
    r[3] = r[1] >= 0 ? r[1] + r[2] : r[1] - r[2];
    r[4] = (s[4] + s[5] * co2 + s[6] * si2) / 2;
  } else if (flags & 0x4) {
    const std::array<double, 4> e = PolarizationEllipse({s[13], s[14]}, {s[15], s[16]});
    r[0] = e[0], r[1] = e[1], r[2] = e[2], r[3] = e[3];
    r[4] = s[13] * co + s[15] * si;
    r[5] = s[14] * co + s[16] * si;
  } else if (flags & 0x800) {
    r[0] = s[0];
  } else {
    // A plain phasor: s[2] = 3 and s[3] = 4 give modulus 5 and argument about 53.13 degrees. The
    // value at the phase is 3 at 0 degrees and 4 at 90.
    r[0] = std::hypot(s[2], s[3]);
    r[1] = s[2] == 0 && s[3] == 0 ? 0.0 : std::atan2(s[3], s[2]) * kDegrees;
    r[2] = s[2], r[3] = s[3];
    r[4] = s[2] * co + s[3] * si;
  }
  return r;
}

AcIntegralChapter::AcIntegralChapter(vv::ValuesTree& tree, const ShowDoc& doc, const AcContour& contour)
    : ValuesChapter(tree), doc_(doc), contour_(contour) {
  // FLT_MAX in slot 0 marks a result as not computed. The document and the contour are held by
  // reference and must outlive the chapter.
  for (AcIntegralResult& r : cache_) r.fill(0), r[0] = FLT_MAX;
}

void AcIntegralChapter::CreateRoot() {
  AddItem(0, AcItems::kIntegralRoot, 22);
  NameRoot();
}

void AcIntegralChapter::NameRoot() {
  // The integrals of a plane problem are for its z length.
  const std::string note = kv::post::values::DepthNote(doc_.Props().geometryClass, doc_.Props().zLength);
  if (Root()) Root()->name = vv::StringOfId(AcItems::kIntegralRoot) + (note.empty() ? std::string() : " (" + note + ")");
}

bool AcIntegralChapter::Available(const AcIntegralEntry& e) const {
  // Each flag bit tested here is a condition, and all those that are set must hold. Entry 16 with
  // 0x0509 has 0x100, so it needs geometry class 0, but it lacks 0x10, so an open contour will do.
  const int g = doc_.Props().geometryClass;
  if ((e.flags & 0x10) && !contour_.EnclosesArea()) return false;
  if ((e.flags & 0x20) && g != 1) return false;
  if ((e.flags & 0x100) && g != 0) return false;
  if ((e.flags & 0x80) && !(doc_.Props().flags & 0x2)) return false;
  return true;
}

std::array<std::string, 3> AcIntegralChapter::Texts(int id) const {
  // The string number follows from the id: 100 gives 35350 for both kinds, while 18 in magnetics
  // gives 35298. The lines of that string are the symbol, the name and the unit.
  const int text = id >= 100 ? 35250 + id : (doc_.Kind() == kMagnetics ? 35280 : 35120) + id;
  const std::string s = ResString(text);
  return {kv::common::GetLine(s, 0), kv::common::GetLine(s, 1),
          kv::common::ExpandCoordinateMarkersFor(kv::common::GetLine(s, 2), 0, false, doc_.LengthUnit())};
}

void AcIntegralChapter::SetItemTexts(vv::ValuesItem& item) {
  if (item.id >= 10000) return ValuesChapter::SetItemTexts(item);
  const int id = item.id - AcItems::kIntegral;
  if ((id >= 100 && id <= 104) || (id >= 0 && id <= 33)) item.name = Texts(id)[1];
}

AcIntegralSubtree* AcIntegralChapter::FindSubtree(int id) const {
  // Result rows carry the id of their subtree, so a search by item id would not be unique. The
  // type, the level and the entry's id settle it.
  for (const auto& p : Items())
    if (auto* s = dynamic_cast<AcIntegralSubtree*>(p.get()); s != nullptr && s->level == 2 && s->entry.id == id) return s;
  return nullptr;
}

void AcIntegralChapter::ClearChildren(AcIntegralSubtree& s) {
  // Drops the cached result too, so that the next filling computes it again. The slot map points
  // at the child rows and must be emptied together with them.
  MarkNotComputed(s.entry.id);
  while (!s.children.empty()) RemoveItem(*s.children.back());
  s.slotItems.clear();
  s.image = 24, s.selectedImage = 24;
}

void AcIntegralChapter::AddSubtrees(int group, const std::vector<AcIntegralEntry>& table) {
  vv::ValuesItem* heading = FindItem(group);
  if (heading == nullptr) heading = &AddItem(1, group, 2, 3);
  for (const AcIntegralEntry& e : table) {
    if (!Available(e)) continue;
    // Done for entries that have no open rows as well, so that no result of the previous contour
    // is shown when one is opened later.
    MarkNotComputed(e.id);
    AcIntegralSubtree* s = FindSubtree(e.id);
    if (s == nullptr) {
      auto item = std::make_unique<AcIntegralSubtree>();
      item->entry = e;
      item->id = AcItems::kIntegral + e.id;
      item->level = 2, item->image = 24, item->selectedImage = 25;
      // Reads the id, so it has to follow the assignment above, and it must come before the
      // insertion, which gives the item away.
      SetItemTexts(*item);
      InsertItem(std::move(item), heading);
    } else if (!s->children.empty()) {
      // Once its rows are gone, Toggle takes the subtree for a closed one, so it computes the
      // integral again and opens it.
      ClearChildren(*s);
      Toggle(*s);
    }
  }
  heading->expanded = true;
}

void AcIntegralChapter::Fill() {
  NameRoot();
  if (contour_.Empty()) {
    ResetChapter(AcItems::kNoContour);
    return;
  }
  if (ItemCount() > 2) {
    // A chapter that is already built keeps its subtrees, apart from those that the new contour or
    // problem no longer allows. They are collected first because removing an item changes the list
    // being walked.
    std::vector<AcIntegralSubtree*> gone;
    for (const auto& p : Items())
      if (auto* s = dynamic_cast<AcIntegralSubtree*>(p.get()); s != nullptr && s->level == 2 && !Available(s->entry))
        gone.push_back(s);
    for (AcIntegralSubtree* s : gone) {
      ClearChildren(*s);
      RemoveItem(*s);
    }
    if (FindItem(AcItems::kNoContour)) ClearItems();
  } else {
    ClearItems();
  }
  AddSubtrees(AcItems::kGeometryGroup, GeometryIntegralTable());
  AddSubtrees(AcItems::kIntegralGroup, KindIntegralTable(doc_.Kind()));
  Tree().Changed();
}

IntegralValue AcIntegralChapter::EvaluateIntegral(const AcIntegralEntry& e) const {
  IntegralValue s;
  const std::vector<ContourPart> parts = contour_.Parts();
  // Line integrals run over all parts, whether or not they close. In a region integral an open
  // branch adds nothing.
  if (e.flags & 0x1) {
    s = EvaluateContourIntegral(doc_, e.id, parts).value;
  } else {
    // Region integrals over the closed branches (the engine walks one polygon at a time).
    for (const AcBranch& b : contour_.Branches())
      if (b.closed) s += IntegrateInsideContour(doc_, e.id, contour_.PartsOf(b)).value;
  }
  // Geometry results are turned from metres into document units: 100 scales with the factor, 101
  // and 103 with its square and 102 with its cube. With a factor of 1000, an area of 0.002 becomes
  // 2000.
  const double L = doc_.IsOpen() ? doc_.Model().Factor() : 1.0;
  if (e.id == 100) s[0] *= L;
  if (e.id == 101 || e.id == 103) s[0] *= L * L;
  if (e.id == 102) s[0] *= L * L * L;
  if (e.flags & 0x40) {
    // Slot 19 holds the measure for line integrals and slot 20 the one for regions. Dividing after
    // the branches are summed weights each by its size: 6 over an area of 2 and 2 over an area of
    // 6 give 8 / 8 = 1. A zero measure is replaced by 1 to avoid dividing by zero. The copy in m
    // is needed because the loop divides that slot too.
    double m = (e.flags & 0x1) ? s[19] : s[20];
    if (m == 0) m = 1;
    for (double& v : s.v) v /= m;
  }
  return s;
}

const AcIntegralResult& AcIntegralChapter::GetIntegralValues(const AcIntegralEntry& e) {
  // The cached result is already formatted for the phase at which it was computed, so a change of
  // phase must mark it as not computed. The returned reference shows the new numbers after a later
  // computation of the same entry.
  AcIntegralResult& r = cache_[static_cast<std::size_t>(CacheIndex(e.id))];
  if (r[0] == FLT_MAX) {
    ++computations_;
    r = FormatIntegralResult(EvaluateIntegral(e), e.flags, doc_.GetPhase());
  }
  return r;
}

vv::ValuesItem& AcIntegralChapter::Heading(AcIntegralSubtree& s, int id) {
  auto item = std::make_unique<vv::ValuesItem>();
  item->id = id, item->image = 2, item->selectedImage = 3;
  item->name = ResString(id);
  return InsertItem(std::move(item), &s);
}

vv::ValuesItem& AcIntegralChapter::Child(AcIntegralSubtree& s, vv::ValuesItem* under, int image, const std::string& symbol,
                                         const std::string& unit, double value, int slot) {
  auto item = std::make_unique<vv::ValuesItem>();
  item->id = s.id, item->image = image, item->symbol = symbol, item->unit = unit, item->value = value;
  vv::ValuesItem& added = InsertItem(std::move(item), under ? under : &s);
  // A row given a slot can later be updated in place by UpdateIntegralValues; the others change
  // only when the subtree is filled again.
  if (slot >= 0) s.slotItems[slot] = &added;
  return added;
}

void AcIntegralChapter::FillSubtree(AcIntegralSubtree& s) {
  while (!s.children.empty()) RemoveItem(*s.children.back());
  s.slotItems.clear();
  const AcIntegralResult r = GetIntegralValues(s.entry);
  const auto texts = Texts(s.entry.id);
  const std::string S = texts[0], U = texts[2];
  const std::string X = CoordinateSymbol(doc_, 35038, false), Y = CoordinateSymbol(doc_, 35039, false);
  const std::string phi = ResString(35037), degree = "\u00b0";
  const std::uint16_t f = s.entry.flags;
  // The tests follow the order in FormatIntegralResult, because the same slot means something else
  // in each form: slot 3 is an extreme in the second branch and an angle in the third.
  if ((f & 0x404) == 0x404) {
    vv::ValuesItem& mean = Heading(s, 35393);
    Child(s, &mean, 6, S, U, r[0]);
    Child(s, &mean, 19, phi, degree, r[1]);
    Child(s, &mean, 8, S + "{-" + X + "}", U, r[0] * kv::common::CosDeg(r[1]));
    Child(s, &mean, 9, S + "{-" + Y + "}", U, r[0] * kv::common::SinDeg(r[1]));
    mean.expanded = true;
    vv::ValuesItem& amplitude = Heading(s, 35395);
    Child(s, &amplitude, 29, S, U, r[2]);
    vv::ValuesItem& parts = Heading(s, 35396);
    const char* sub[] = {"av,", "co,", "si,"};
    for (int i = 0; i < 3; ++i) {
      Child(s, &parts, 8, S + "{-" + sub[i] + X + "}", U, r[static_cast<std::size_t>(3 + 2 * i)], 3 + 2 * i);
      Child(s, &parts, 9, S + "{-" + sub[i] + Y + "}", U, r[static_cast<std::size_t>(4 + 2 * i)], 4 + 2 * i);
    }
  } else if (f & 0x400) {
    // Parallel arrays, one heading per column. The rows appear as mean, extreme, amplitude and
    // value at the phase, which are slots 1, 3, 2 and 4.
    const int headings[] = {35393, 35394, 35395, 35466}, images[] = {12, 11, 29, 14}, slotItems[] = {1, 3, 2, 4};
    for (int i = 0; i < 4; ++i) {
      vv::ValuesItem& h = Heading(s, headings[i]);
      Child(s, &h, images[i], S, U, r[static_cast<std::size_t>(slotItems[i])], slotItems[i]);
      h.expanded = true;
    }
  } else if (f & 0x4) {
    Child(s, nullptr, 8, S + "{-" + X + "}", U, r[0], 0);
    Child(s, nullptr, 9, S + "{-" + Y + "}", U, r[1], 1);
    Child(s, nullptr, 19, phi, degree, r[3], 3);
    vv::ValuesItem& ratio = Child(s, nullptr, 30, ResString(35036), "", r[2], 2);
    ratio.name = ResString(35392);
    vv::ValuesItem& h = Heading(s, 35466);
    Child(s, &h, 8, S + "{-" + X + "}", U, r[4], 4);
    Child(s, &h, 9, S + "{-" + Y + "}", U, r[5], 5);
  } else if (f & 0x800) {
    Child(s, nullptr, 4, S, U, r[0], 0);
  } else {
    Child(s, nullptr, 18, S, U, r[0], 0);
    Child(s, nullptr, 19, phi, degree, r[1], 1);
    Child(s, nullptr, 8, "Re(" + S + ")", U, r[2], 2);
    Child(s, nullptr, 9, "Im(" + S + ")", U, r[3], 3);
    Child(s, nullptr, 14, ResString(35466), U, r[4], 4);
  }
}

void AcIntegralChapter::Toggle(AcIntegralSubtree& s) {
  // Must be worked out before the filling, which gives the subtree children. A closed subtree
  // whose result is still cached opens with its existing rows and computes nothing.
  const bool open = s.children.empty() || !s.expanded;
  if (cache_[static_cast<std::size_t>(CacheIndex(s.entry.id))][0] == FLT_MAX || s.children.empty()) FillSubtree(s);
  s.expanded = open;
  s.image = open ? 25 : 24, s.selectedImage = s.image;
  Tree().Changed();
}

void AcIntegralChapter::UpdateIntegralValues() {
  // Brings the values at the phase up to date. Open or once opened subtrees are computed now, the
  // others when they are opened. The geometry integrals are left out because their results have no
  // slot that depends on the phase.
  for (const AcIntegralEntry& e : KindIntegralTable(doc_.Kind())) {
    if (!Available(e)) continue;
    MarkNotComputed(e.id);
    AcIntegralSubtree* s = FindSubtree(e.id);
    if (s == nullptr || s->children.empty()) continue;
    const std::uint16_t f = e.flags;
    const bool quadVector = (f & 0x404) == 0x404, real = !(f & 0x404) && (f & 0x800);
    // Neither of these forms uses the phase, so their rows stay correct.
    if (quadVector || real) continue;
    const AcIntegralResult& r = GetIntegralValues(e);
    // A vector has two values at the phase, in slots 4 and 5; the remaining forms have one, in
    // slot 4.
    for (int slot : (f & 0x4) && !(f & 0x400) ? std::vector<int>{4, 5} : std::vector<int>{4})
      if (auto it = s->slotItems.find(slot); it != s->slotItems.end()) it->second->value = r[static_cast<std::size_t>(slot)];
  }
  Tree().Changed();
}

// ---------------------------------------------------------------------------------------------
// Wizard chapters and the model

bool AcWizardChapter::OnActivateItem(vv::ValuesItem& item, bool) {
  // The callback receives 0 for the chapter's own root and the item's id for the rows below it.
  // Without a callback the click still counts as handled.
  if (openWizard) openWizard(code_, &item == Root() ? 0 : item.id);
  return true;
}

vv::ValuesItem& AcWizardChapter::SetResult(int code, vv::ValuesItem* parent, const std::string& name,
                                           const std::string& symbol, const std::string& unit, double value, int image) {
  // A repeated call with the same code changes just the value; name, symbol, unit and place stay
  // as first given. Codes from 10000 up are headings, which take their name from the resources and
  // carry no value. Without a parent the row goes under the root, which must exist by then.
  vv::ValuesItem* item = FindItem(code);
  if (item == nullptr) {
    auto made = std::make_unique<vv::ValuesItem>();
    made->id = code, made->image = image;
    if (code >= 10000) {
      made->name = ResString(code);
    } else {
      made->name = name, made->symbol = symbol, made->unit = unit, made->value = value;
    }
    item = &InsertItem(std::move(made), parent ? parent : Root());
  } else if (code < 10000) {
    item->value = value;
  }
  Tree().Changed();
  return *item;
}

AcValuesModel::AcValuesModel(const ShowDoc& doc, const AcContour& contour) : doc_(doc) {
  local_ = std::make_unique<AcLocalChapter>(tree_, doc);
  integral_ = std::make_unique<AcIntegralChapter>(tree_, doc, contour);
  // The local root is created first, and AllowExpand relies on finding it at the front of the top
  // level.
  local_->CreateRoot();
  integral_->CreateRoot();
  // For other kinds the two wizard pointers stay null, so code that loops over the chapters has to
  // test them.
  if (doc.Kind() == kMagnetics) {
    inductance_ = std::make_unique<AcWizardChapter>(tree_, AcItems::kInductanceChapter, 26);
    impedance_ = std::make_unique<AcWizardChapter>(tree_, AcItems::kImpedanceChapter, 28);
    inductance_->CreateRoot();
    impedance_->CreateRoot();
  }
}

bool AcValuesModel::AllowExpand(const vv::ValuesItem& item, bool expand) const {
  const auto& top = tree_.TopLevel();
  if (!expand || item.expanded || top.empty() || top.front() != &item) return true;
  auto lower = [](std::string t) {
    // The cast to unsigned char is needed because tolower is undefined for the negative values
    // that a plain char can hold outside ASCII.
    for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return t;
  };
  return lower(item.name) != lower(kv::common::GetLine(kv::common::LoadResString(35050), 1));
}

vv::ValuesChapter* AcValuesModel::ChapterOf(const vv::ValuesItem& item) const {
  const vv::ValuesItem* top = &item;
  while (top->parent) top = top->parent;
  for (vv::ValuesChapter* c : std::initializer_list<vv::ValuesChapter*>{local_.get(), integral_.get(), inductance_.get(), impedance_.get()})
    if (c && c->Root() == top) return c;
  return nullptr;
}

void AcValuesModel::OnUpdate(int hint) {
  // The low byte of the hint is the code. Hints that carry the first-pass bit are ignored.
  if (hint & AcHints::kFirstPass) return;
  const int code = hint & 0xFF;
  auto refreshIntegrals = [&] {
    // A chapter with nothing but its root has not been opened yet and stays unbuilt, so no
    // integral is computed for it.
    if (integral_->ItemCount() <= 1) return;
    const bool expanded = integral_->Root()->expanded;
    integral_->Fill();
    integral_->ExpandRoot(expanded);
  };
  switch (code) {
    case AcHints::kContour:
      refreshIntegrals();
      break;
    case AcHints::kAxes:
    case AcHints::kLengthUnit:
    case AcHints::kTemperatureUnit:
      // Rebuilt only if the polar flag or the length unit differs from what the rows were built
      // with, so a hint that changes neither leaves them alone.
      if (local_->ItemCount() > 2 && local_->BuiltWith() != std::pair<int, int>{PolarFlag(doc_) ? 1 : 0, doc_.LengthUnit()}) {
        const bool shown = local_->IsShowingValues();
        local_->Fill();
        if (local_->IsShowingValues()) local_->RefreshAtStoredPoint();
        local_->ExpandRoot(shown);
      }
      refreshIntegrals();
      break;
    case AcHints::kTimeLayer:
    case AcHints::kPhase:
      // The integrals rewrite their rows for the new phase and the local values are evaluated
      // again at the stored point, while the wizard chapters drop their results.
      if (integral_->ItemCount() > 1) integral_->UpdateIntegralValues();
      if (local_->ItemCount() > 2) local_->RefreshAtStoredPoint();
      for (AcWizardChapter* w : {inductance_.get(), impedance_.get()})
        if (w && w->ItemCount() > 1) w->DiscardResults();
      break;
    default:
      break;
  }
}

bool AcValuesModel::ActivateItem(vv::ValuesItem& item, bool onIcon) {
  vv::ValuesChapter* chapter = ChapterOf(item);
  if (chapter == integral_.get()) {
    // A click on the text opens or closes the integral. A click on the icon goes on to the id test
    // at the end, which reports it as handled.
    if (auto* s = dynamic_cast<AcIntegralSubtree*>(&item); s != nullptr && !onIcon) {
      integral_->Toggle(*s);
      return true;
    }
    if (&item == integral_->Root()) {
      // The first click builds the chapter, and a click while the values are showing folds it
      // without removing rows.
      if (integral_->IsShowingValues()) integral_->ExpandRoot(false);
      else integral_->Fill(), integral_->ExpandRoot(true);
      return true;
    }
    return item.id >= AcItems::kIntegral && item.id <= AcItems::kIntegral + 103;
  }
  return chapter != nullptr && chapter->OnActivateItem(item, onIcon);
}

int AcValuesModel::VectorOfCode(int code) const {
  // Gives a vector and both its components the same index, or -1 for a scalar. The ranges repeat
  // the triples that AddGroupItems builds, so the two must change together. Quantity 9 is part of
  // vector 2 in conduction but a scalar in magnetics.
  if (code < 0 || code >= kPointValueCount) return -1;
  const int q = SplitQuantityCode(code, doc_.Kind()).first;
  if (q >= 2 && q <= 4) return 0;
  if (q >= 5 && q <= 7) return 1;
  if (doc_.Kind() == kMagnetics) {
    if (q >= 13 && q <= 15) return 2;
    if (q >= 16 && q <= 18) return 3;
  } else {
    if (q >= 8 && q <= 10) return 2;
    if (q >= 11 && q <= 13) return 3;
    if (q >= 14 && q <= 16) return 4;
  }
  return -1;
}

}  // namespace DavuZaduzEddy
