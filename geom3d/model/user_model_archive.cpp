// The user model's archive record.
//
// Layout, through the program's binary archive:
//   u32 record version
//   kernel blob (collection of bytes)
//   dart count (collection size); per dart in storage order: i32 ids of its solid, face, edge
//     and vertex (-1 none), i8 sense, i8 side, u8 mirrored, u32 indices of its beta1, beta2 and
//     beta3 darts (0xFFFFFFFF free)
//   per dimension 0 to 3: entity count (collection size); per entity: label, f64 stored
//     spacing (its sign is the switch), cell count (collection size), u32 index of each cell's
//     dart

#include "geom3d/model/user_model_archive.h"

#include "geom3d/import/item_ids.h"

#include <boost/archive/archive_exception.hpp>
#include <boost/serialization/collection_size_type.hpp>
#include <boost/serialization/vector.hpp>

#include <map>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace kv::geom3d {

namespace {

constexpr std::uint32_t kFree = 0xFFFFFFFFu;

// Thrown when the bytes can be read but their content does not fit together. It is kept apart from
// the archive library's exceptions so that its text reaches the caller unchanged.
struct Bad : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Cells are written as dart positions, so the index must cover every dart of the model; at()
// throws for a dart it does not hold.
template <unsigned d>
void saveEntities(archive::ArchiveO& out, UserModel& model, const std::unordered_map<const void*, std::uint32_t>& index) {
  const auto& list = model.entities<d>();
  out << boost::serialization::collection_size_type(list.size());
  for (const UserEntityN<d>* e : list) {
    out << e->label;
    // Rebuilds the signed value that the entity keeps privately: a spacing of 0.004 that is
    // switched off is written as -0.004.
    const double stored = e->hasSpacing() ? e->spacing() : -e->spacing();
    out << stored;
    out << boost::serialization::collection_size_type(e->cells.size());
    for (const auto& cell : e->cells) out << index.at(&*cell->dart());
  }
}

// Reads in the order saveEntities wrote, so each entity gets its old index back. The darts must
// already be linked. An entity is listed before its cells are read, so an exception leaves it half
// filled and the caller has to clear the model.
template <unsigned d>
void loadEntities(archive::ArchiveI& in, UserModel& model, const std::vector<UserDart>& darts) {
  boost::serialization::collection_size_type count;
  in >> count;
  for (std::size_t i = 0; i < count; ++i) {
    UserEntityN<d>* e = model.template newEntity<d>();
    model.addEntity(e);
    std::string label;
    double stored = 0;
    in >> label >> stored;
    e->label = std::move(label);
    // Splits the signed value again: -0.004 becomes magnitude 0.004 with the switch off.
    e->setSpacing(stored < 0 ? -stored : stored, stored > 0);
    boost::serialization::collection_size_type cells;
    in >> cells;
    for (std::size_t c = 0; c < cells; ++c) {
      std::uint32_t at = 0;
      in >> at;
      if (at >= darts.size()) throw Bad("a cell names no dart");
      // A dart may lack a kernel edge, but one that enters an edge cell may do so only when it is
      // a mirror dart.
      if constexpr (d == 1) {
        if (model.info(darts[at]).edge == nullptr && !model.info(darts[at]).mirrored) throw Bad("an edge cell has no edge");
      }
      // set_attribute below marks every dart of the cell, so a second entry for the same cell is
      // caught even when it names another of its darts.
      if (model.template attribute<d>(darts[at]) != nullptr) throw Bad("a cell belongs to two entities");
      auto attr = model.template create_attribute<d>();
      model.template set_attribute<d>(darts[at], attr);
      // Setting the attribute over the cell leaves it naming the cell's last dart; the cell is
      // entered again where it was written (the meshers walk a face's loops from there).
      model.template set_dart_of_attribute<d>(attr, darts[at]);
      model.template attach<d>(attr, e);
    }
    // The source item is derived from the last cell read, as the record does not hold it. An
    // entity without cells keeps a null source item.
    if (!e->cells.empty()) {
      const auto& info = model.info(e->cells.back()->dart());
      if constexpr (d == 0) e->sourceItem = info.vertex;
      else if constexpr (d == 1) e->sourceItem = info.edge;
      else if constexpr (d == 2) e->sourceItem = info.face;
      else e->sourceItem = info.solid;
    }
  }
}

}  // namespace

void saveUserModel(archive::ArchiveO& out, UserModel& model) {
  C3dModel& container = model.kernelModel();
  std::uint32_t position = 0;
  // Solids are numbered from 0 in container order. This and the id assignment must come before the
  // blob is written, since the dart records below refer to items by those ids.
  for (const kernel::PlacedSolid& ps : container.placedSolids()) ps.solid->simpleName = position++;
  import::assignItemIds(container);
  const std::vector<std::uint8_t> blob = import::writeKernelBlob(container);
  const std::uint32_t version = kUserModelRecordVersion;
  out << version;
  out << blob;

  // All darts are numbered before any is written, because a link may point to a dart that comes
  // later in storage order.
  std::unordered_map<const void*, std::uint32_t> index;
  std::vector<UserDart> darts;
  for (auto it = model.darts().begin(); it != model.darts().end(); ++it) {
    index.emplace(&*it, static_cast<std::uint32_t>(darts.size()));
    darts.push_back(it);
  }
  out << boost::serialization::collection_size_type(darts.size());
  // The target is looked up only when the dart is not free. For a free dart the callers pass the
  // dart itself as a filler, which is ignored.
  auto linkOf = [&](bool free, UserDart to) { return free ? kFree : index.at(&*to); };
  for (UserDart d : darts) {
    const UserDartInfo& info = model.info(d);
    const std::int32_t ids[4] = {import::itemIdOf(info.solid, version), import::itemIdOf(info.face, version),
                                 import::itemIdOf(info.edge, version), import::itemIdOf(info.vertex, version)};
    for (std::int32_t id : ids) out << id;
    out << info.sense << info.side << info.mirrored;
    out << linkOf(model.is_free<1>(d), model.is_free<1>(d) ? d : model.beta<1>(d));
    out << linkOf(model.is_free<2>(d), model.is_free<2>(d) ? d : model.beta<2>(d));
    out << linkOf(model.is_free<3>(d), model.is_free<3>(d) ? d : model.beta<3>(d));
  }
  saveEntities<0>(out, model, index);
  saveEntities<1>(out, model, index);
  saveEntities<2>(out, model, index);
  saveEntities<3>(out, model, index);
}

// The map and entities are emptied at once, but the new kernel model is built aside and installed
// only after the whole record has been accepted. A refused record therefore leaves the old kernel
// container in place. Both catch blocks clear the partly built map and restore the attribute
// setting.
bool loadUserModel(archive::ArchiveI& in, UserModel& model, std::string* message) {
  model.clear();
  const bool automatic = model.are_attributes_automatically_managed();
  auto kernelModel = std::make_unique<kernel::Model>();
  std::vector<std::unique_ptr<kernel::Vertex>> extra;
  try {
    std::uint32_t version = 0;
    in >> version;
    if (version < 1 || version > kUserModelRecordVersion) throw Bad("user model record version " + std::to_string(version) + " is unknown");
    std::vector<std::uint8_t> blob;
    in >> blob;
    std::string text;
    if (!kernel::readBlob(blob.data(), blob.size(), *kernelModel, extra, text)) throw Bad(text);

    // (kind, id) -> item: 3 solid, 2 face, 1 edge, 0 vertex.
    std::map<std::pair<int, std::int32_t>, const kernel::Object*> items;
    // emplace keeps the first item found under a kind and id, so an item met again through another
    // solid does not replace it. Items with a negative id are left out and cannot be named by a
    // dart.
    auto add = [&](int kind, const kernel::Object* o) {
      const std::int32_t id = import::itemIdOf(o, static_cast<int>(version));
      if (id >= 0) items.emplace(std::make_pair(kind, id), o);
    };
    for (const kernel::PlacedSolid& ps : kernelModel->solids()) {
      add(3, ps.solid);
      for (const kernel::Face* f : ps.solid->shell().faces) add(2, f);
      for (const kernel::Edge* e : ps.solid->shell().edges) add(1, e);
      for (const kernel::Vertex* v : ps.solid->shell().vertices) add(0, v);
    }
    for (const auto& v : extra) add(0, v.get());
    // Only -1 stands for no item; any other id that is not in the table refuses the record.
    auto item = [&](int kind, std::int32_t id) -> const kernel::Object* {
      if (id == -1) return nullptr;
      const auto it = items.find({kind, id});
      if (it == items.end()) throw Bad("a dart names a kernel item the blob does not hold");
      return it->second;
    };

    boost::serialization::collection_size_type count;
    in >> count;
    std::vector<UserDart> darts;
    // Links are kept as plain numbers until every dart exists and all of them have been checked,
    // since a link may name a dart not yet created.
    std::vector<std::array<std::uint32_t, 3>> links(count);
    for (std::size_t i = 0; i < count; ++i) {
      UserDart d = model.create_dart();
      darts.push_back(d);
      std::int32_t ids[4];
      for (std::int32_t& id : ids) in >> id;
      UserDartInfo& info = model.info(d);
      info.solid = dynamic_cast<const kernel::Solid*>(item(3, ids[0]));
      info.face = dynamic_cast<const kernel::Face*>(item(2, ids[1]));
      info.edge = dynamic_cast<const kernel::Edge*>(item(1, ids[2]));
      info.vertex = dynamic_cast<const kernel::Vertex*>(item(0, ids[3]));
      in >> info.sense >> info.side >> info.mirrored;
      for (std::uint32_t& l : links[i]) in >> l;
    }
    // Links: beta1 a permutation's part, beta2 and beta3 involutions without fixed points.
    std::vector<bool> hasPrevious(count, false);
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint32_t b1 = links[i][0];
      if (b1 == kFree) continue;
      // No two darts may share a successor: if darts 0 and 2 both name dart 1, the second is
      // refused. A dart may be its own successor.
      if (b1 >= count || hasPrevious[b1]) throw Bad("the beta1 links are inconsistent");
      hasPrevious[b1] = true;
    }
    for (std::size_t i = 0; i < count; ++i) {
      for (int k = 1; k < 3; ++k) {
        const std::uint32_t o = links[i][static_cast<std::size_t>(k)];
        if (o == kFree) continue;
        // The partner must point back: if dart 3 names dart 7 as its beta2, dart 7 must name dart
        // 3. The range test comes first because o is then used as an index.
        if (o >= count || o == i || links[o][static_cast<std::size_t>(k)] != i)
          throw Bad("the beta" + std::to_string(k + 1) + " links are inconsistent");
      }
    }
    // Attributes are set by hand in loadEntities, so the map must not manage them meanwhile. All
    // links are made before that, because setting an attribute walks the whole cell along the
    // links.
    model.set_automatic_attributes_management(false);
    for (std::size_t i = 0; i < count; ++i) {
      if (links[i][0] != kFree) model.basic_link_beta_1(darts[i], darts[links[i][0]]);
      // The call links both directions, so each pair is made once, from its lower index: darts 3
      // and 7 are joined at i = 3 and skipped at i = 7.
      if (links[i][1] != kFree && links[i][1] > i) model.basic_link_beta_for_involution<2>(darts[i], darts[links[i][1]]);
      if (links[i][2] != kFree && links[i][2] > i) model.basic_link_beta_for_involution<3>(darts[i], darts[links[i][2]]);
    }
    loadEntities<0>(in, model, darts);
    loadEntities<1>(in, model, darts);
    loadEntities<2>(in, model, darts);
    loadEntities<3>(in, model, darts);
    model.set_automatic_attributes_management(automatic);
  } catch (const Bad& e) {
    model.clear();
    model.set_automatic_attributes_management(automatic);
    if (message) *message = e.what();
    return false;
  } catch (const boost::archive::archive_exception& e) {
    model.clear();
    model.set_automatic_attributes_management(automatic);
    if (message) *message = std::string("the user model record does not read: ") + e.what();
    return false;
  }
  // Moving the pointers passes on ownership without moving the items themselves, so the kernel
  // references already stored in the darts and entities keep their addresses.
  model.kernelModel().installKernelModel(std::move(kernelModel), std::move(extra));
  return true;
}

}  // namespace kv::geom3d
