// The user model's archive record: a converted model saved and read back, and cut or damaged
// records refused.

#include "geom3d/import/tests/step_fixtures.h"
#include "geom3d/model/user_model_archive.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace kv::geom3d {
namespace {

using test::box;

// The archive lives in its own block, so it is destroyed before the string is taken and anything
// its destructor still writes is in the bytes.
std::string saved(Model& model) {
  std::ostringstream out(std::ios::binary);
  {
    archive::ArchiveO ar(out);
    saveUserModel(ar, model.userModel());
  }
  return out.str();
}

// The archive's constructor can throw before loadUserModel runs, and loadUserModel turns archive
// errors into a false return itself. The catch here gives a bad header the same form of result,
// but in that case the model has not been cleared.
bool load(const std::string& bytes, UserModel& into, std::string* message) {
  std::istringstream in(bytes, std::ios::binary);
  try {
    archive::ArchiveI ar(in);
    return loadUserModel(ar, into, message);
  } catch (const boost::archive::archive_exception&) {
    if (message) *message = "no archive header";
    return false;
  }
}

/// What a dart holds, with its kernel items by name.
struct DartView {
  // Items and entities are held as names, labels and numbers because the two models under
  // comparison own different objects, so their pointers would never match.
  std::string solid, face, edge, vertex;
  int sense, side, mirrored;
  bool free1, free2, free3;
  std::string region, faceLabel;
  bool operator==(const DartView&) const = default;
};
// Views come in storage order, so comparing two of them also checks that the reader creates darts
// in the order they were written. Solids appear by simpleName, which saveUserModel sets to their
// positions, so the view of a source model is taken after saving it.
std::vector<DartView> viewOf(UserModel& m) {
  std::vector<DartView> out;
  auto name = [](const kernel::Object* o) { return o ? o->name() : std::string("-"); };
  for (auto it = m.darts().begin(); it != m.darts().end(); ++it) {
    const UserDartInfo& i = m.info(it);
    UserEntity* r = m.entityOf(it, 3);
    UserEntity* f = m.entityOf(it, 2);
    out.push_back({i.solid ? std::to_string(i.solid->simpleName) : "-", name(i.face), name(i.edge), name(i.vertex),
                   i.sense, i.side, i.mirrored, m.is_free<1>(it), m.is_free<2>(it), m.is_free<3>(it),
                   r ? r->label + "#" + std::to_string(r->index) : "-", f ? f->label + "#" + std::to_string(f->index) : "-"});
  }
  return out;
}

TEST(UserModelArchive, ConvertedModelReadsBackDartForDart) {
  Model model;
  // The second box meets the first on the plane x = 10, and the third spans 2 to 4 on each axis,
  // inside the first. The record thus has to carry both touching and nested solids.
  test::importSolids({box(0, 0, 0, 10, 10, 10), box(10, 0, 0, 10, 10, 10), box(2, 2, 2, 2, 2, 2)}, model);
  UserModel& m = model.userModel();
  m.regions()[0]->label = "iron";
  m.faces()[4]->label = "ground";
  // One spacing is on and one is off, so both signs of the stored value (0.002 and -0.004) go
  // through the record.
  m.vertices()[2]->setSpacing(0.002, true);
  m.vertices()[3]->setSpacing(0.004, false);
  const std::string bytes = saved(model);

  Model read;
  std::string message;
  ASSERT_TRUE(load(bytes, read.userModel(), &message)) << message;
  UserModel& r = read.userModel();
  EXPECT_EQ(test::countsOf(r), test::countsOf(m));
  EXPECT_EQ(viewOf(r), viewOf(m));
  EXPECT_TRUE(r.is_valid());
  for (int d = 0; d < 4; ++d)
    for (std::size_t i = 0; i < m.entityCount(d); ++i) {
      EXPECT_EQ(r.entity(d, i)->cellCount(), m.entity(d, i)->cellCount());
      // The source item is not written with the entity; the reader takes it from a dart of the
      // entity's last cell.
      EXPECT_NE(r.entity(d, i)->sourceItem, nullptr);
    }
  // Every cell is entered at the dart it was written from (the meshers start a face's loops
  // there, on the side that dart lies).
  auto cellEntries = [](UserModel& u) {
    // Dart addresses differ between the models, so each dart is replaced by its position in
    // storage order before the entries are compared.
    std::map<const void*, std::size_t> position;
    for (auto it = u.darts().begin(); it != u.darts().end(); ++it) position.emplace(&*it, position.size());
    std::vector<std::vector<std::size_t>> out;
    for (int d = 0; d < 4; ++d)
      for (std::size_t i = 0; i < u.entityCount(d); ++i) {
        out.emplace_back();
        for (UserDart c : u.entity(d, i)->cellDarts()) out.back().push_back(position.at(&*c));
      }
    return out;
  };
  EXPECT_EQ(cellEntries(r), cellEntries(m));
  EXPECT_TRUE(r.vertices()[2]->hasSpacing());
  EXPECT_DOUBLE_EQ(r.vertices()[2]->spacing(), 0.002);
  EXPECT_FALSE(r.vertices()[3]->hasSpacing());
  EXPECT_DOUBLE_EQ(r.vertices()[3]->spacing(), 0.004);
  EXPECT_NEAR(solidVolume(*r.regions()[0]), solidVolume(*m.regions()[0]), 1e-15);
  // The read model meshes like any other: its hyper copy is complete.
  read.clearMesh();
  EXPECT_EQ(read.hyperModel().map().number_of_darts(), r.number_of_darts());
}

TEST(UserModelArchive, CutOrDamagedRecordsAreRefused) {
  Model model;
  test::importSolids({box(0, 0, 0, 10, 10, 10), box(10, 0, 0, 10, 10, 10)}, model);
  const std::string bytes = saved(model);
  Model target;
  // The target starts with one solid, so a refused load can be seen to empty the map while the
  // kernel container still counts one item.
  test::importSolids({kernel::makeSphere({0, 0, 0}, 2)}, target);
  // Cuts after the archive library's own header reach the record.
  std::ostringstream empty(std::ios::binary);
  { archive::ArchiveO header(empty); }
  // A cut inside the header would fail in load() before the target is cleared, and the check for
  // zero darts below would not hold.
  const std::size_t start = empty.str().size();
  // Cuts are dense over the first 200 bytes and sparse after: start, start + 7, up to start + 203,
  // then start + 534 and so on.
  for (std::size_t n = start; n + 1 < bytes.size(); n += (n < start + 200 ? 7 : 331)) {
    std::string message;
    EXPECT_FALSE(load(bytes.substr(0, n), target.userModel(), &message)) << "cut at " << n;
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(target.userModel().number_of_darts(), 0u);
    // The kernel container keeps what it held.
    EXPECT_EQ(target.kernel().itemCount(), 1u);
  }
  // A link that points at itself.
  const std::size_t darts = model.userModel().number_of_darts();
  // One dart counts as 31 bytes: four 4-byte ids, three single bytes and three 4-byte links. The
  // stretch is measured back from the end of the record, where the entity lists stand after the
  // darts.
  const std::size_t tail = darts * (4 * 4 + 3 + 3 * 4);
  ASSERT_GT(bytes.size(), tail);
  for (std::size_t at = bytes.size() - tail; at < bytes.size(); at += 97) {
    std::string bad = bytes;
    bad[at] = static_cast<char>(bad[at] ^ 0x40);
    UserModel into;
    std::string message;
    // A flipped bit may land in a label or a spacing and still load, so either outcome is
    // accepted: a refusal with a message, or a valid map.
    if (!load(bad, into, &message)) EXPECT_FALSE(message.empty());
    else EXPECT_TRUE(into.is_valid());
  }
}

}  // namespace
}  // namespace kv::geom3d
