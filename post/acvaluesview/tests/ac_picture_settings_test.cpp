// The harmonic views' picture-settings file on two solved squares (AC magnetics and AC
// conduction, in millimetres): the layout of a new file, a round trip of every setting, the
// phase and the contour, the merging with the other kind's records, skipped indices, and
// damaged, cut and foreign files that change nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>

#include "data/kinds/item_codes.h"
#include "data/records/label_records.h"
#include "post/acvalues/tests/ac_fixture.h"
#include "post/acvaluesview/ac_picture_settings.h"

namespace {

using namespace ac_values_testing;
using namespace DavuZaduzEddy;
namespace values = kv::post::values;
namespace pf = kv::post::values::picture_file;

/// A 100 mm square of copper (kind 6) or of a lossy dielectric (kind 8) with fixed sides.
Solved& Square(int kind) {
  auto make = [](int k) {
    SolverCase c(k == 6 ? "acps-square6" : "acps-square8", k);
    c.props.lengthUnit = 1;  // millimetres
    UseEddySolver(c, 50);
    c.model.Polygon({{0, 0}, {0.1, 0}, {0.1, 0.1}, {0, 0.1}}, 0.01f);  // metres; the document shows mm
    c.model.LabelArea({0.05, 0.05}, "Inside");
    c.model.LabelEdges([](Point a, Point b) { return std::fabs(a.x) < 1e-6 && std::fabs(b.x) < 1e-6; }, "Left");
    c.model.LabelEdges([](Point a, Point b) { return std::fabs(a.x - 0.1) < 1e-6 && std::fabs(b.x - 0.1) < 1e-6; }, "Right");
    LabelData& in = c.Block("Inside");
    if (k == 6) {
      LabelFile::Pair(in, ItemCode::kMaterial, StoredReluctivityPair(1));
      LabelFile::Floats(in, ItemCode::kSecondMaterial, {5.8e7f});
    } else {
      LabelFile::Pair(in, ItemCode::kMaterial, StoredPermittivityPair(2));
      LabelFile::Floats(in, ItemCode::kSecondMaterial, {1e-3f, 1e-3f});
    }
    LabelFile::Floats(c.Edge("Left"), ItemCode::kEdgeFixed, {1, 0, 0, 0});
    LabelFile::Floats(c.Edge("Right"), ItemCode::kEdgeFixed, {0, 0, 0, 0});
    auto solved = std::make_unique<Solved>(c);
    return solved;
  };
  // Opening a problem enters its folder, which goes with its case: each solve starts from here.
  static const std::filesystem::path here = std::filesystem::current_path();
  static std::unique_ptr<Solved> six = make(6);
  static std::unique_ptr<Solved> eight = (std::filesystem::current_path(here), make(8));
  std::filesystem::current_path(here);
  return kind == 6 ? *six : *eight;
}

/// A state with every setting away from its default and a contour: a closed branch along the
/// square's left side (a model edge) and two drawn parts, and an open drawn branch.
AcPictureState Busy(bool withContour) {
  AcPictureState v;
  v.settings = values::PictureSettings::General();
  values::PictureSettings& s = v.settings;
  s.range.assign(60, {0, 0});
  for (std::size_t i = 0; i < 60; ++i) s.range[i] = {-0.5f * static_cast<float>(i), 2.0f * static_cast<float>(i) + 1};
  s.vectorScale = {0.5f, 1.5f, 2.5f, 3.5f, 4.5f};
  s.displayFlags = 0x15, s.colourQuantity = 23, s.vectorKind = 3, s.colourCount = 16;
  s.gridStep = 6.25f, s.isolineStep = 0.125f, s.firstIsoline = -0.25f;
  v.visible = {12.5f, 25, 87.5f, 75};
  v.modelExtent = {0, 0, 100, 100};
  v.pickStep = 0.5;
  v.greyScale = true;
  v.phase = 30;
  if (withContour) {
    values::Branch& b = v.contour.AddBranch();
    v.contour.AddPart(b, {0, 100}, {}, {0, 0}, {}, 0);
    v.contour.AddPart(b, {0, 0}, {}, {50, 50}, {}, 0);
    v.contour.AddPart(b, {50, 50}, {}, {0, 100}, {}, std::numbers::pi / 3);
    values::Branch& open = v.contour.AddBranch();
    v.contour.AddPart(open, {75, 25}, {}, {87.5f, 75}, {}, 0);
    v.contour.Recalc();
  }
  return v;
}

std::vector<std::uint8_t> Bytes(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

void Put(const std::filesystem::path& p, const std::vector<std::uint8_t>& b) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

std::filesystem::path Scratch(const char* name) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "kv-ac-picture-settings";
  std::filesystem::create_directories(dir);
  std::filesystem::remove(dir / name);
  return dir / name;
}

/// The top-level records of a file: (tag word, payload).
std::vector<std::pair<std::uint16_t, std::vector<std::uint8_t>>> Records(const std::vector<std::uint8_t>& b) {
  std::vector<std::pair<std::uint16_t, std::vector<std::uint8_t>>> out;
  pf::In in(b.data() + 26, b.size() - 26);
  for (;;) {
    pf::RecordHeader h;
    if (pf::ReadHeader(in, h) != pf::HeaderRead::kRecord) break;
    out.push_back({h.tagWord, std::vector<std::uint8_t>(in.Here(), in.Here() + h.payload)});
    in.Skip(h.payload);
  }
  return out;
}

TEST(AcPictureSettingsFile, ANewFileHoldsTheSettingsAndTheContourAndRoundTripsByteForByte) {
  const ShowDoc& doc = Square(6).doc;
  for (bool withContour : {false, true}) {
    SCOPED_TRACE(withContour ? "with a contour" : "without a contour");
    const auto path = Scratch("new.kps");
    const AcPictureState saved = Busy(withContour);
    ASSERT_TRUE(SaveAcPictureSettings(path, doc, saved).ok);
    const std::vector<std::uint8_t> bytes = Bytes(path);
    // Signature, version, the grey prolog byte, then record 10 of kind 6 with its 1416 bytes.
    ASSERT_GT(bytes.size(), 30u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "ES 321");
    EXPECT_EQ(bytes[6], 'g');
    const auto records = Records(bytes);
    ASSERT_EQ(records.size(), withContour ? 2u : 1u);
    EXPECT_EQ(records[0].first, 10 | (6 << 8));
    EXPECT_EQ(records[0].second.size(), kAcViewSettingsPayload);
    if (withContour) {
      EXPECT_EQ(records[1].first, 20 | (6 << 8));
    }
    EXPECT_EQ(bytes[bytes.size() - 2], 0);
    EXPECT_EQ(bytes[bytes.size() - 1], 0);

    // Both zoom records are applied, the visible rectangle's last.
    AcPictureState loaded;
    loaded.settings = values::PictureSettings::General();
    std::vector<std::array<float, 4>> zooms;
    loaded.fit = [&zooms](AcPictureState& v, const std::array<float, 4>& r) {
      zooms.push_back(r);
      v.visible = r;
    };
    ASSERT_TRUE(LoadAcPictureSettings(path, doc, loaded).ok);
    ASSERT_EQ(zooms.size(), 2u);
    EXPECT_NEAR(zooms[0][0], 12.5, 1e-4);  // the visible rectangle's square: 75 wide, 50 high
    EXPECT_NEAR(zooms[0][1], 12.5, 1e-4);
    EXPECT_NEAR(zooms[0][3], 87.5, 1e-4);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(loaded.visible[i], saved.visible[i], 1e-4) << i;
    const values::PictureSettings &a = saved.settings, &b = loaded.settings;
    EXPECT_EQ(b.displayFlags, a.displayFlags);
    EXPECT_EQ(b.colourQuantity, a.colourQuantity);
    EXPECT_EQ(b.vectorKind, a.vectorKind);
    EXPECT_EQ(b.colourCount, a.colourCount);
    EXPECT_EQ(b.range, a.range);
    EXPECT_EQ(b.vectorScale, a.vectorScale);
    EXPECT_NEAR(b.gridStep, a.gridStep, 1e-5);
    EXPECT_EQ(b.isolineStep, a.isolineStep);
    EXPECT_EQ(b.firstIsoline, a.firstIsoline);
    EXPECT_DOUBLE_EQ(loaded.pickStep, saved.pickStep);
    EXPECT_NEAR(loaded.phase, 30, 1e-5);
    ASSERT_EQ(loaded.contour.BranchCount(), saved.contour.BranchCount());
    if (withContour) {
      const values::Branch& closed = loaded.contour.Branches()[0];
      EXPECT_TRUE(closed.Closed());
      ASSERT_EQ(closed.parts.size(), 3u);
      EXPECT_NEAR(closed.parts[2].radius, saved.contour.Branches()[0].parts[2].radius, 1e-3);
      EXPECT_NEAR(closed.area, saved.contour.Branches()[0].area, 1e-2);
      EXPECT_TRUE(closed.parts[0].startSnap.AtVertex());  // (0, 100) is a model vertex
      EXPECT_FALSE(loaded.contour.Branches()[1].Closed());
    }
    // The prolog is read and not applied; with the view's colour mode what was loaded saves
    // the same bytes.
    EXPECT_FALSE(loaded.greyScale);
    loaded.greyScale = saved.greyScale;
    loaded.modelExtent = saved.modelExtent;  // the model's square is written, never read
    const auto again = Scratch("again.kps");
    ASSERT_TRUE(SaveAcPictureSettings(again, doc, loaded).ok);
    EXPECT_EQ(Bytes(again), bytes);
  }
}

TEST(AcPictureSettingsFile, SavingKeepsTheOtherKindsRecordsAndLoadingThemChangesOnlyTheContour) {
  const ShowDoc& six = Square(6).doc;
  const ShowDoc& eight = Square(8).doc;
  struct Case {
    const char* name;
    bool sixHasContour;
    std::size_t records;  ///< after the kind 6 save over the kind 8 file
  };
  for (const Case& c : {Case{"the kind 6 view has a contour", true, 3}, Case{"it has none", false, 3}}) {
    SCOPED_TRACE(c.name);
    const auto path = Scratch("merged.kps");
    ASSERT_TRUE(SaveAcPictureSettings(path, eight, Busy(true)).ok);
    const auto eightRecords = Records(Bytes(path));
    ASSERT_EQ(eightRecords.size(), 2u);
    ASSERT_TRUE(SaveAcPictureSettings(path, six, Busy(c.sixHasContour)).ok);
    const auto merged = Records(Bytes(path));
    ASSERT_EQ(merged.size(), c.records);
    EXPECT_EQ(merged[0].first, 10 | (6 << 8));
    if (c.sixHasContour) {
      // The kind 8 contour gave way to the kind 6 one; the kind 8 settings follow unchanged.
      EXPECT_EQ(merged[1].first, 20 | (6 << 8));
      EXPECT_EQ(merged[2], eightRecords[0]);
    } else {
      EXPECT_EQ(merged[1], eightRecords[0]);
      EXPECT_EQ(merged[2], eightRecords[1]);
    }
  }
  // A file of kind 8 records only: a kind 6 view takes the contour and nothing else.
  const auto path = Scratch("eight.kps");
  ASSERT_TRUE(SaveAcPictureSettings(path, eight, Busy(true)).ok);
  AcPictureState view = Busy(false);
  view.phase = 10;
  view.settings.colourQuantity = 2;
  ASSERT_TRUE(LoadAcPictureSettings(path, six, view).ok);
  EXPECT_EQ(view.contour.BranchCount(), 2u);
  EXPECT_EQ(view.phase, 10);
  EXPECT_EQ(view.settings.colourQuantity, 2);
}

/// A file of one kind 6 settings record made of the given sub-records.
std::vector<std::uint8_t> Handmade(const std::function<void(pf::Out&)>& records) {
  pf::Out o;
  o.Head(false);
  const std::size_t at = o.Begin(10, 6);
  records(o);
  o.End(at);
  o.I16(0);
  return o.bytes;
}

TEST(AcPictureSettingsFile, IndicesOutsideTheTablesAreSkippedAndAZeroDirectionIsPhaseZero) {
  const ShowDoc& doc = Square(6).doc;
  const auto path = Scratch("hand.kps");
  Put(path, Handmade([](pf::Out& o) {
    auto real = [&o](std::uint8_t tag, int high, double value) {
      const std::size_t at = o.Begin(tag, high);
      o.F64(value);
      o.End(at);
    };
    real(71, 7, 99);  // no vector 7
    real(71, 2, 9);
    std::size_t at = o.Begin(60, 61);  // no code 61
    o.F64(-5), o.F64(5);
    o.End(at);
    at = o.Begin(60, 4);
    o.F64(-1), o.F64(3);
    o.End(at);
    at = o.Begin(80, 6);
    o.F32(0), o.F32(0);
    o.End(at);
    at = o.Begin(99, 6);  // an unknown tag
    o.F64(1);
    o.End(at);
  }));
  AcPictureState view = Busy(false);
  const AcPictureState before = view;
  ASSERT_TRUE(LoadAcPictureSettings(path, doc, view).ok);
  std::vector<float> scales = before.settings.vectorScale;
  scales[2] = 9;
  EXPECT_EQ(view.settings.vectorScale, scales);
  auto ranges = before.settings.range;
  ranges[4] = {-1, 3};
  EXPECT_EQ(view.settings.range, ranges);
  EXPECT_EQ(view.phase, 0);
  // A direction of 120 degrees.
  Put(path, Handmade([](pf::Out& o) {
    const std::size_t at = o.Begin(80, 6);
    o.F32(static_cast<float>(std::cos(2 * std::numbers::pi / 3))), o.F32(static_cast<float>(std::sin(2 * std::numbers::pi / 3)));
    o.End(at);
  }));
  ASSERT_TRUE(LoadAcPictureSettings(path, doc, view).ok);
  EXPECT_NEAR(view.phase, 120, 1e-4);
}

TEST(AcPictureSettingsFile, DamagedCutAndForeignFilesAreRefusedWithAMessageAndChangeNothing) {
  const ShowDoc& doc = Square(6).doc;
  const auto good = Scratch("good.kps");
  ASSERT_TRUE(SaveAcPictureSettings(good, doc, Busy(true)).ok);
  const std::vector<std::uint8_t> bytes = Bytes(good);
  auto unchanged = [](const AcPictureState& v) {
    return v.phase == 5 && v.settings.colourQuantity == 2 && v.contour.BranchCount() == 0;
  };
  auto fresh = [] {
    AcPictureState v = Busy(false);
    v.phase = 5;
    v.settings.colourQuantity = 2;
    return v;
  };
  const auto path = Scratch("bad.kps");
  // Every cut short of the end marker.
  for (std::size_t n = 0; n + 2 < bytes.size(); n += (n < 64 ? 1 : 37)) {
    Put(path, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n)));
    AcPictureState v = fresh();
    const auto r = LoadAcPictureSettings(path, doc, v);
    EXPECT_FALSE(r.ok) << n;
    EXPECT_NE(r.error.find(path.string()), std::string::npos) << n;
    EXPECT_TRUE(unchanged(v)) << n;
  }
  // Values no view can hold, each in an otherwise good file.
  struct Bad {
    const char* name;
    std::function<void(pf::Out&)> records;
  };
  const Bad bad[] = {
      {"a colour-map code past the table", [](pf::Out& o) { auto at = o.Begin(51, 6); o.I16(60); o.End(at); }},
      {"two colours", [](pf::Out& o) { auto at = o.Begin(57, 6); o.I16(2); o.End(at); }},
      {"vector index 5", [](pf::Out& o) { auto at = o.Begin(55, 6); o.I16(5); o.End(at); }},
      {"an infinite range", [](pf::Out& o) { auto at = o.Begin(60, 3); o.F64(0), o.F64(INFINITY); o.End(at); }},
      {"a range cut short", [](pf::Out& o) { auto at = o.Begin(60, 3); o.F64(0); o.End(at); }},
      {"a direction of NaN", [](pf::Out& o) { auto at = o.Begin(80, 6); o.F32(NAN), o.F32(0); o.End(at); }},
      {"a frame in a frame", [](pf::Out& o) { auto f = o.Begin(5, 6); auto g = o.Begin(5, 6); o.End(g); o.End(f); }},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.name);
    Put(path, Handmade(b.records));
    AcPictureState v = fresh();
    const auto r = LoadAcPictureSettings(path, doc, v);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.empty());
    EXPECT_TRUE(unchanged(v));
  }
  // Another file is neither loaded nor replaced by a save.
  const std::vector<std::uint8_t> foreign = {'E', 'S', ' ', '4', '0', '0', 'c'};
  Put(path, foreign);
  AcPictureState v = fresh();
  EXPECT_FALSE(LoadAcPictureSettings(path, doc, v).ok);
  EXPECT_FALSE(SaveAcPictureSettings(path, doc, Busy(true)).ok);
  EXPECT_EQ(Bytes(path), foreign);
}

TEST(AcPictureSettingsFile, APartStoredAlongAModelEdgeIsFoundAgainOnTheEdge) {
  const ShowDoc& doc = Square(6).doc;
  // The square's bottom side runs from (0, 0) to (100, 0) through mesh vertices only at its
  // corners; a stored part a little off them is matched within the geometric tolerance.
  values::LinePart p;
  const double t = GeometricTolerance(doc);
  ASSERT_GT(t, 0);
  p.start = {static_cast<float>(0.4 * t), 0}, p.end = {100, static_cast<float>(-0.4 * t)};
  const int end = FindContourEdge(doc, p);
  ASSERT_GE(end, 0);
  // Backwards it is the other end of a chain, and a part across the square is no edge.
  std::swap(p.start, p.end);
  EXPECT_GE(FindContourEdge(doc, p), 0);
  p.end = {0, 100};
  EXPECT_EQ(FindContourEdge(doc, p), -1);
}

TEST(AcPictureSettingsFile, AChainOfModelEdgesLoadsAsItsEdgeParts) {
  const ShowDoc& doc = Square(6).doc;
  const kv::post::hs::ResultsModel& model = doc.Model();
  values::ContourModel m;
  m.mesh = &model.Mesh();
  m.outerBlock = model.OuterBlock();
  m.unitsPerMetre = model.Factor();
  m.vertex = [&model](int v) {
    return values::Vec2f{model.VertexX(static_cast<std::size_t>(v)), model.VertexY(static_cast<std::size_t>(v))};
  };
  // The square's bottom side as its chain of model edges, then a drawn part up to its middle.
  values::LinePart bottom;
  bottom.start = {0, 0}, bottom.end = {100, 0};
  const int end = FindContourEdge(doc, bottom);
  ASSERT_GE(end, 0);
  AcPictureState saved = Busy(false);
  values::Branch& b = saved.contour.AddBranch();
  saved.contour.AppendChainFrom(b, end, m);
  const std::size_t chain = b.parts.size();
  saved.contour.AddPart(b, {100, 0}, {}, {50, 50}, {}, 0);
  saved.contour.Recalc();
  const auto path = Scratch("chain.kps");
  ASSERT_TRUE(SaveAcPictureSettings(path, doc, saved).ok);
  AcPictureState loaded = Busy(false);
  ASSERT_TRUE(LoadAcPictureSettings(path, doc, loaded).ok);
  ASSERT_EQ(loaded.contour.BranchCount(), 1u);
  const values::Branch& l = loaded.contour.Branches().front();
  ASSERT_EQ(l.parts.size(), chain + 1);
  for (std::size_t i = 0; i < chain; ++i) {
    EXPECT_FALSE(l.parts[i].IsDrawn()) << i;
    EXPECT_EQ(l.parts[i].edgeEnd, b.parts[i].edgeEnd) << i;
  }
  EXPECT_TRUE(l.parts.back().IsDrawn());
  // Saved again, the file is the same.
  const auto again = Scratch("chain-again.kps");
  ASSERT_TRUE(SaveAcPictureSettings(again, doc, loaded).ok);
  EXPECT_EQ(Bytes(again), Bytes(path));
}

}  // namespace
