// The picture-settings file: byte-exact round trips, the record layout, records of several
// kinds in one file with the merge on saving, contour records, unit conversion, old and new
// versions, and damaged files (refused at every cut, nothing applied, another file never
// replaced).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <numbers>

#include "data/records/label_records.h"
#include "post/generaldoc/tests/solved_problem.h"
#include "post/values/picture_settings.h"
#include "testing/temp_folder.h"
#include "common/problem_kind.h"
#include "data/kinds/item_codes.h"

namespace {

using namespace solver_testing;
using namespace kv::post;
using namespace kv::post::values;
using post_test::SolvedProblem;

// Saves sample views of small solved problems, loads them back and inspects the file bytes in
// between. Well-formed files come from SavePictureSettings; the damaged ones are made by editing
// or cutting those bytes and are then given to LoadPictureSettings. The byte-level helpers rely on
// one layout: records start at offset 26, each with a two-byte little-endian length, a tag and a
// kind, and a zero length ends the list. Every test works in its own temporary folder, and a
// failed load is checked against a view prepared beforehand.
std::vector<std::uint8_t> Bytes(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}
// Opening the stream truncates an existing file, so a shorter variant leaves no tail of the one
// written before it under the same name.
void Write(const std::filesystem::path& p, const std::vector<std::uint8_t>& b) {
  std::ofstream f(p, std::ios::binary);
  f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

/// A small solved problem of the kind (0 or 1) on the unit square, length unit given.
struct Square {
  // Declared before the solved problem, which is built from it, so that it is also destroyed after
  // it.
  SolverCase c;
  // Held by pointer because the problem can be built only after the constructor body has set the
  // unit, geometry and labels.
  std::unique_ptr<SolvedProblem> solved;
  Square(int kind, int unit) : c(kind == ProblemKind::Electrostatics ? "pic-es" : "pic-ms", kind) {
    c.props.lengthUnit = unit;
    c.model.Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 0.25f);
    c.model.LabelArea({0.5, 0.5}, "Body");
    c.model.LabelEdges([](Point p, Point q) { return p.x == 0 && q.x == 0; }, "Left");
    LabelFile::Pair(c.Block("Body"), ItemCode::kMaterial, kind == ProblemKind::Electrostatics ? StoredPermittivityPair(1) : StoredReluctivityPair(1));
    LabelFile::Floats(c.Edge("Left"), ItemCode::kEdgeFixed, {kind == ProblemKind::Electrostatics ? 1.0f : 0.0f, 0, 0});
    solved = std::make_unique<SolvedProblem>(c);
  }
  // The first star opens the pointer and the second asks the solved problem for its document. The
  // reference lasts only as long as this Square.
  ResultsDocument& Doc() { return **solved; }
};

// Builds a view whose fields mostly differ from one another, so that swapped or skipped fields
// show after loading. The lengths in the settings, the visible window and the contour grow with
// the scale; the isoline values and the pick step do not.
FieldViewState SampleState(float scale) {
  FieldViewState v;
  v.settings = PictureSettings::General();
  v.settings.displayFlags = 0x5, v.settings.colourQuantity = 2, v.settings.vectorKind = 1, v.settings.colourCount = 16;
  // Every quantity gets its own pair: index 2 holds -2 and 5, and the round-trip test looks for
  // that 5.
  for (std::size_t i = 0; i < v.settings.range.size(); ++i) v.settings.range[i] = {-static_cast<float>(i), 2.5f * i};
  v.settings.gridStep = 0.05f * scale, v.settings.vectorScale = {1, 2, 3, 4};
  v.settings.isolineStep = 0.125f, v.settings.firstIsoline = -0.5f;
  v.visible = {0.1f * scale, 0.2f * scale, 0.9f * scale, 0.7f * scale};
  v.modelExtent = {0, 0, scale, scale};
  v.pickStep = 0.01;
  // The branch goes from (0.2, 0.2) to (0.8, 0.2) and back, the way back with a non-zero last
  // argument. It is therefore closed, and the two parts do not simply retrace each other.
  Branch& b = v.contour.AddBranch();
  v.contour.AddPart(b, {0.2f * scale, 0.2f * scale}, {}, {0.8f * scale, 0.2f * scale}, {}, 0);
  v.contour.AddPart(b, {0.8f * scale, 0.2f * scale}, {}, {0.2f * scale, 0.2f * scale}, {}, std::numbers::pi / 2);
  // Runs after the last part is in place, so that derived values such as the area, compared after
  // loading, cover the whole branch.
  v.contour.Recalc();
  return v;
}

TEST(PictureSettingsFile, RoundTripIsByteExactAndRestoresTheView) {
  kv::test::TempFolder folder;
  Square es(0, 1);  // millimetres: the file holds metres
  const FieldViewState saved = SampleState(1);
  const auto a = folder.path() / "view.kps", b = folder.path() / "again.kps";
  ASSERT_TRUE(SavePictureSettings(a, es.Doc(), saved).ok);
  FieldViewState loaded;
  loaded.settings = PictureSettings::General();
  const PictureFileResult r = LoadPictureSettings(a, es.Doc(), loaded);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(loaded.settings.displayFlags, 5);
  EXPECT_EQ(loaded.settings.colourQuantity, 2);
  EXPECT_EQ(loaded.settings.colourCount, 16);
  EXPECT_EQ(loaded.settings.vectorScale[3], 4);
  EXPECT_FLOAT_EQ(loaded.settings.gridStep, 0.05f);
  EXPECT_FLOAT_EQ(loaded.visible[2], 0.9f);
  EXPECT_EQ(loaded.settings.range[2][1], 5);
  ASSERT_EQ(loaded.contour.BranchCount(), 1u);
  ASSERT_EQ(loaded.contour.Branches()[0].parts.size(), 2u);
  EXPECT_FLOAT_EQ(loaded.contour.Branches()[0].parts[1].radius, saved.contour.Branches()[0].parts[1].radius);
  EXPECT_NEAR(loaded.contour.area, saved.contour.area, 1e-6);
  // Copied by hand so that both saves start from the same extent; a difference in the bytes then
  // has to come from the settings or the contour.
  loaded.modelExtent = saved.modelExtent;
  ASSERT_TRUE(SavePictureSettings(b, es.Doc(), loaded).ok);
  // Equal bytes show that loading lost nothing the writer stores, including fields not compared
  // one by one above.
  EXPECT_EQ(Bytes(a), Bytes(b));
  // Layout: header, prolog, record 10 of kind 0 with 188 + 20 n in its length field.
  const auto bytes = Bytes(a);
  // The fixed offsets read below go up to 29, so the test stops here if the file is too short for
  // them.
  ASSERT_GT(bytes.size(), 30u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "ES 321");
  EXPECT_EQ(bytes[6], 'c');
  int defined = 0;
  // Each quantity the document defines adds 20 bytes. With 10 of the 27 defined the length would
  // be 188 + 200 = 388, stored as the bytes 0x84 0x01.
  for (int i = 0; i < 27; ++i) defined += !es.Doc().IsQuantityUndefined(i, -1);
  EXPECT_EQ(bytes[26] | (bytes[27] << 8), 188 + 20 * defined);
  EXPECT_EQ(bytes[28], 10);
  EXPECT_EQ(bytes[29], 0);
  EXPECT_EQ(bytes[bytes.size() - 2], 0);  // the terminator
  EXPECT_EQ(bytes[bytes.size() - 1], 0);
}

/// The tag and kind of every top-level record of a file.
std::vector<std::pair<int, int>> Records(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::pair<int, int>> records;
  // Starts behind the header and prolog, and goes on only while a full four-byte record header is
  // left.
  for (std::size_t at = 26; at + 4 <= bytes.size();) {
    const int length = bytes[at] | (bytes[at + 1] << 8);
    if (length == 0) break;
    // Only the low six bits of the fourth byte are taken as the kind; the top two are masked off.
    records.push_back({bytes[at + 2], bytes[at + 3] & 0x3F});
    // The length counts the tag and kind bytes but not its own two: a record with length 6 is
    // followed by the next one 8 bytes further on.
    at += 2 + static_cast<std::size_t>(length);
  }
  return records;
}

TEST(PictureSettingsFile, RecordsOfSeveralKindsAreMergedOnSaving) {
  kv::test::TempFolder folder;
  const auto path = folder.path() / "both.kps";
  FieldViewState e = SampleState(1), m = SampleState(1);
  // Differs from the 2 in the electrostatic view, so a load that picked the record of the wrong
  // kind would show.
  m.settings.colourQuantity = 7;
  m.contour.Clear();  // a magnetic picture without a contour keeps the electrostatic contour
  {
    // Each problem lives in its own block and is closed before the next one opens; only the file
    // carries state from one block to the next.
    Square es(0, 0);
    ASSERT_TRUE(SavePictureSettings(path, es.Doc(), e).ok);
  }
  {
    Square ms(1, 0);
    ASSERT_TRUE(SavePictureSettings(path, ms.Doc(), m).ok);
    FieldViewState lm;
    lm.settings = PictureSettings::General();
    ASSERT_TRUE(LoadPictureSettings(path, ms.Doc(), lm).ok);
    EXPECT_EQ(lm.settings.colourQuantity, 7);
    EXPECT_EQ(lm.contour.BranchCount(), 1u);  // the electrostatic contour, applied whatever its kind
  }
  // The kind just saved comes first, and the records kept from the old file follow in their old
  // order.
  EXPECT_EQ(Records(Bytes(path)), (std::vector<std::pair<int, int>>{{10, 1}, {10, 0}, {20, 0}}));
  {
    Square es(0, 0);
    FieldViewState le;
    le.settings = PictureSettings::General();
    ASSERT_TRUE(LoadPictureSettings(path, es.Doc(), le).ok);
    EXPECT_EQ(le.settings.colourQuantity, 2);
    // Saving the electrostatic picture again replaces its records; the magnetic one follows.
    e.settings.colourQuantity = 4;
    ASSERT_TRUE(SavePictureSettings(path, es.Doc(), e).ok);
    EXPECT_EQ(Records(Bytes(path)), (std::vector<std::pair<int, int>>{{10, 0}, {20, 0}, {10, 1}}));
    ASSERT_TRUE(LoadPictureSettings(path, es.Doc(), le).ok);
    EXPECT_EQ(le.settings.colourQuantity, 4);
  }
  {
    // A magnetic picture with a contour drops every old contour record.
    Square ms(1, 0);
    // The contour was cleared above, so a fresh sample supplies one.
    m.contour = SampleState(1).contour;
    ASSERT_TRUE(SavePictureSettings(path, ms.Doc(), m).ok);
    // The electrostatic settings {10, 0} stay, but their contour {20, 0} is gone: a file holds the
    // contour of the last picture saved with one.
    EXPECT_EQ(Records(Bytes(path)), (std::vector<std::pair<int, int>>{{10, 1}, {20, 1}, {10, 0}}));
  }
}

TEST(PictureSettingsFile, DamagedAndForeignFilesAreRefusedAndChangeNothing) {
  kv::test::TempFolder folder;
  Square es(0, 0);
  const auto good = folder.path() / "good.kps", cut = folder.path() / "cut.kps";
  ASSERT_TRUE(SavePictureSettings(good, es.Doc(), SampleState(1)).ok);
  const auto bytes = Bytes(good);
  FieldViewState before;
  before.settings = PictureSettings::General();
  // A marker that the saved sample (2) does not contain: if it is still 11 after a failed load,
  // nothing was applied.
  before.settings.colourQuantity = 11;
  // Runs from an empty file to one that lacks just the two terminator bytes: for a file of 400
  // bytes n goes from 0 to 398. Even with all records complete, a missing terminator must be
  // refused.
  for (std::size_t n = 0; n + 1 < bytes.size(); ++n) {
    Write(cut, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n)));
    // A fresh copy for every cut, so that a change made by one load cannot carry over into the
    // next check.
    FieldViewState v = before;
    const PictureFileResult r = LoadPictureSettings(cut, es.Doc(), v);
    EXPECT_FALSE(r.ok) << n;
    EXPECT_FALSE(r.error.empty());
    EXPECT_EQ(v.settings.colourQuantity, 11) << n;
    EXPECT_EQ(v.contour.BranchCount(), 0u) << n;
  }
  // A record length running past the end.
  auto longer = bytes;
  // The two bytes form the length 0x7FFF = 32767, far more than the file holds.
  longer[26] = 0xFF, longer[27] = 0x7F;
  Write(cut, longer);
  FieldViewState v = before;
  EXPECT_FALSE(LoadPictureSettings(cut, es.Doc(), v).ok);
  // Versions: an older one loads, a newer one is refused.
  auto old = bytes;
  // Bytes 3 to 5 are the version digits: "321" becomes "300" here and "421" below.
  old[3] = '3', old[4] = '0', old[5] = '0';
  Write(cut, old);
  EXPECT_TRUE(LoadPictureSettings(cut, es.Doc(), v).ok);
  auto newer = bytes;
  newer[3] = '4';
  Write(cut, newer);
  EXPECT_FALSE(LoadPictureSettings(cut, es.Doc(), v).ok);
  // Saving over a file of another kind refuses and leaves it as it was.
  const auto foreign = folder.path() / "notes.txt";
  // Seven bytes, as long as the header, so it has to be refused for its content and not for its
  // length.
  Write(foreign, {'h', 'e', 'l', 'l', 'o', '!', '!'});
  EXPECT_FALSE(SavePictureSettings(foreign, es.Doc(), SampleState(1)).ok);
  EXPECT_EQ(Bytes(foreign), (std::vector<std::uint8_t>{'h', 'e', 'l', 'l', 'o', '!', '!'}));
  Write(foreign, {'E', 'S'});  // shorter than the header
  EXPECT_FALSE(SavePictureSettings(foreign, es.Doc(), SampleState(1)).ok);
  // A damaged old file keeps its intact records on saving.
  auto damaged = bytes;
  // Removes the terminator and the last byte of the final record, so the contour record is cut
  // while the settings record before it stays whole.
  damaged.resize(damaged.size() - 3);
  Write(cut, damaged);
  const PictureFileResult s = SavePictureSettings(cut, es.Doc(), SampleState(1));
  EXPECT_TRUE(s.ok);
  // Success and a warning together: the save goes through, but the caller is told that part of the
  // old file could not be kept.
  EXPECT_FALSE(s.warnings.empty());
  EXPECT_TRUE(LoadPictureSettings(cut, es.Doc(), v).ok);
}

}  // namespace

namespace {

/// The payload offset of the first sub-record with the tag inside the record whose header
/// starts at `at` (0 when none).
std::size_t SubRecord(const std::vector<std::uint8_t>& b, std::size_t at, int tag) {
  // The length leaves out its own two bytes, so the end of the record is the header offset plus 2
  // plus the length.
  const std::size_t end = at + 2 + static_cast<std::size_t>(b[at] | (b[at + 1] << 8));
  for (std::size_t p = at + 4; p + 4 <= end;) {
    const std::size_t length = static_cast<std::size_t>(b[p] | (b[p + 1] << 8));
    if (length == 0) break;
    // The result points behind the four-byte header. To search inside the sub-record found, pass
    // the result minus 4, since this function expects the offset of a header. A real payload
    // starts at 8 or later, so 0 is free to mean none.
    if (b[p + 2] == tag) return p + 4;
    p += 2 + length;
  }
  return 0;
}

template <class T>
void Put(std::vector<std::uint8_t>& b, std::size_t at, T value) {
  // Copying bytes avoids a misaligned write. The type of the argument decides how many are
  // overwritten, so it must match the stored field: 8 for a double, 4 for a float. The caller must
  // leave that much room behind the offset.
  std::memcpy(b.data() + at, &value, sizeof value);
}

TEST(PictureSettingsFile, NumbersThatAreNotFiniteAndNestedFramesAreRefused) {
  kv::test::TempFolder folder;
  Square es(0, 0);
  const auto good = folder.path() / "good.kps", bad = folder.path() / "bad.kps";
  ASSERT_TRUE(SavePictureSettings(good, es.Doc(), SampleState(1)).ok);
  const auto bytes = Bytes(good);
  constexpr std::size_t kSettings = 26;  // the view-settings record follows header and prolog
  // The contour record follows the settings record directly. With a settings length of 388 it
  // would start at 26 + 2 + 388 = 416.
  const std::size_t contour = kSettings + 2 + static_cast<std::size_t>(bytes[kSettings] | (bytes[kSettings + 1] << 8));
  ASSERT_EQ(bytes[contour + 2], 20);
  const std::size_t branch = contour + 4, part = SubRecord(bytes, branch, 23);
  // An offset of 0 would make the contour case overwrite the file header, and the load would then
  // fail for the wrong reason.
  ASSERT_NE(part, 0u);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* what;
    // Each function overwrites one number in place and leaves all lengths valid, so only the value
    // can cause the refusal. 1e300 is finite as a double but overflows a float. The pick step (tag
    // 7) sits one level deeper, inside the frame record with tag 5, hence the nested lookup with
    // minus 4.
    std::function<void(std::vector<std::uint8_t>&)> damage;
  } cases[] = {
      {"a range that is not a number", [&](auto& b) { Put(b, SubRecord(b, kSettings, 60), nan); }},
      {"a grid step beyond float", [&](auto& b) { Put(b, SubRecord(b, kSettings, 70), 1e300); }},
      {"an infinite vector scale", [&](auto& b) { Put(b, SubRecord(b, kSettings, 71), std::numeric_limits<double>::infinity()); }},
      {"a pick step that is not a number", [&](auto& b) { Put(b, SubRecord(b, SubRecord(b, kSettings, 5) - 4, 7), nan); }},
      {"an infinite visible corner", [&](auto& b) { Put(b, SubRecord(b, kSettings, 8) + 4, std::numeric_limits<float>::infinity()); }},
      {"a contour part's end that is not a number", [&](auto& b) { Put(b, part + 2 + 8, std::numeric_limits<float>::quiet_NaN()); }},
  };
  FieldViewState before;
  before.settings = PictureSettings::General();
  before.settings.colourQuantity = 11;
  for (const auto& c : cases) {
    // Damage goes into a copy, so every case has exactly one bad number.
    auto damaged = bytes;
    c.damage(damaged);
    Write(bad, damaged);
    FieldViewState v = before;
    const PictureFileResult r = LoadPictureSettings(bad, es.Doc(), v);
    EXPECT_FALSE(r.ok) << c.what;
    EXPECT_FALSE(r.error.empty()) << c.what;
    EXPECT_EQ(v.settings.colourQuantity, 11) << c.what;
    EXPECT_EQ(v.contour.BranchCount(), 0u) << c.what;
  }
  // The frame record holds sub-records but never another frame: frames wrapped around the
  // first one, once or as deep as one record can hold, are refused.
  const std::size_t frame = SubRecord(bytes, kSettings, 5) - 4;
  const std::size_t frameBytes = 2 + static_cast<std::size_t>(bytes[frame] | (bytes[frame + 1] << 8));
  for (std::size_t depth : {std::size_t{1}, std::size_t{8000}}) {
    std::vector<std::uint8_t> nested(bytes.begin() + static_cast<std::ptrdiff_t>(frame),
                                     bytes.begin() + static_cast<std::ptrdiff_t>(frame + frameBytes));
    // Each pass puts another four-byte frame header in front, so 8000 levels add 32000 bytes and
    // the length still fits into its 16 bits. A reader that descended one call per level would go
    // equally deep.
    for (std::size_t d = 0; d < depth; ++d) {
      // The 2 stands for the tag and kind about to be added: a 30-byte frame gets length 32 and
      // then takes 34 bytes.
      const std::uint16_t length = static_cast<std::uint16_t>(nested.size() + 2);
      nested.insert(nested.begin(), {static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8), 5, 0});
    }
    // The header and prolog come from the good file, so the nesting is the only thing left to
    // refuse.
    std::vector<std::uint8_t> file(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(kSettings));
    const std::uint16_t length = static_cast<std::uint16_t>(nested.size() + 2);
    file.insert(file.end(), {static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8), 10, 0});
    file.insert(file.end(), nested.begin(), nested.end());
    file.insert(file.end(), {0, 0});
    Write(bad, file);
    FieldViewState v = before;
    const PictureFileResult r = LoadPictureSettings(bad, es.Doc(), v);
    EXPECT_FALSE(r.ok) << depth;
    EXPECT_FALSE(r.error.empty()) << depth;
    EXPECT_EQ(v.settings.colourQuantity, 11) << depth;
  }
}

TEST(PictureSettingsFile, PickedEdgesAreFoundAgainOrLoadAsDrawnParts) {
  kv::test::TempFolder folder;
  Square es(0, 0);
  FieldViewState v = SampleState(1);
  v.contour.Clear();
  Branch& b = v.contour.AddBranch();
  LinePart edge;  // a picked edge chain along the square's bottom side
  // A chain of a single part is both the first and the last of its chain, so it carries both
  // flags.
  edge.start = {0, 0}, edge.end = {1, 0}, edge.flags = PartFlags::kChainFirst | PartFlags::kChainLast;
  LinePart moved;  // a picked chain the model no longer has
  // The start is a corner of the square but the end lies inside it, where no labelled edge runs,
  // so no chain can join the two points.
  moved.start = {1, 0}, moved.end = {0.7f, 0.7f}, moved.flags = PartFlags::kChainFirst | PartFlags::kChainLast;
  // The parts are assigned directly, without naming any mesh edge; after loading, the edge has to
  // be found from the end points.
  b.parts = {edge, moved};
  v.contour.Recalc();
  const auto path = folder.path() / "edges.kps";
  ASSERT_TRUE(SavePictureSettings(path, es.Doc(), v).ok);
  FieldViewState loaded;
  loaded.settings = PictureSettings::General();
  ASSERT_TRUE(LoadPictureSettings(path, es.Doc(), loaded).ok);
  ASSERT_EQ(loaded.contour.BranchCount(), 1u);
  const Branch& lb = loaded.contour.Branches()[0];
  // At least two, since a chain may come back as several edge parts. The checks therefore look
  // only at the first and the last part.
  ASSERT_GE(lb.parts.size(), 2u);
  // Zero is a valid edge end, so the test for a found edge is "not negative".
  EXPECT_GE(lb.parts[0].edgeEnd, 0);
  EXPECT_FALSE(lb.parts[0].IsDrawn());
  EXPECT_TRUE(lb.parts.back().IsDrawn());
  EXPECT_EQ(lb.parts.back().end.y, 0.7f);
  EXPECT_TRUE(lb.parts.back().startSnap.AtVertex());  // snapped to the vertex (1, 0)
}

}  // namespace
