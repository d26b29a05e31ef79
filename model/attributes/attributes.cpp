/*
 * Keeps named groups of attribute values attached to model entities, with undo recording, shared
 * automation objects and a binary file form. A model owns its groups by name. Each group owns its
 * values in a pool and an index from entity to value, and each value holds the set of its
 * entities, so index and sets must change together. Changes to a value or its entities first offer
 * the group to the undo recorder, then mark the value's slot stale so that the next image rewrites
 * only what changed. Loading fills the sets directly and rebuilds the index afterwards.
 */
#include "model/attributes/attributes.h"

#include <algorithm>
#include <array>
#include <limits>
#include <stdexcept>

#include "model/attributes/binary_io.h"
#include "model/attributes/entity.h"
#include "model/undo/undo_recording.h"
#include "platform/base/io/file.h"
#include "platform/base/io/file_exception.h"
#include "platform/com/values/unknown.h"
#include "platform/com/values/variant_image.h"

namespace ModelSpace {

// Must run before the change it covers, since the group is recorded as it stands. The stamp limits
// this to one recording per operation: a second call under the same operation number returns at
// once, so callers may call it freely.
void SaveAttributeForUndo(AttributeGroup& group) {
  UndoRecorder* doc = CurrentRecordingDocument();
  if (!doc || !doc->IsRecordingEntry()) return;
  if (group.stamp == CurrentOperationNumber()) return;
  doc->RecordAttributeGroup(group);
  group.stamp = CurrentOperationNumber();
}

namespace {

/// Largest object number taken from a file or a stream: half the 32-bit range, so that the
/// numbers given after it (a billion of them) never overflow.
constexpr std::int32_t kMaxObjectId = std::numeric_limits<std::int32_t>::max() / 2;

using kv::com::Variant;
using kv::com::VarType;

// Types whose value is self-contained (no pointer inside): the only ones a file may hold.
bool IsPlainType(VarType t) {
  // Type numbers 0 to 7 end at the date; 8 (text), 9 and 13 (object pointers) and 12 (a nested
  // variant) fall through the gaps. Array and by-reference types carry high flag bits and so lie
  // above the last range. Text is left out here because it has a file form of its own.
  return t <= kv::com::VT_DATE || t == kv::com::VT_ERROR || t == kv::com::VT_BOOL || t == kv::com::VT_DECIMAL ||
         (t >= kv::com::VT_I1 && t <= kv::com::VT_UINT);
}

// Keeps an automation object alive while references are exchanged.
class HeldObject {
public:
  explicit HeldObject(kv::com::IUnknown* o) : o_(o) {
    if (o_) o_->AddRef();
  }
  ~HeldObject() {
    if (o_) o_->Release();
  }
  // A copy would release the object a second time without having added a reference.
  HeldObject(const HeldObject&) = delete;
  HeldObject& operator=(const HeldObject&) = delete;

private:
  kv::com::IUnknown* o_;
};

}  // namespace

// The message is never empty: a code the system has no text for gets the fixed one, and the code
// itself is kept beside it.
ComError::ComError(kv::com::HRESULT code)
    : std::runtime_error(kv::com::SystemMessage(code).empty() ? "Automation error" : kv::com::SystemMessage(code)),
      code_(code) {}

// ---- CAttribute ----------------------------------------------------------------------------

CAttribute::CAttribute(AttributeGroup* owner) : group(owner) {}

// The group is recorded before the observers run, and again after them in case they moved on to
// another operation; with the stamp unchanged the second call does nothing. A dying group skips
// both the recording and the marking.
CAttribute::~CAttribute() {
  if (!group->dying) SaveAttributeForUndo(*group);
  observer.Notify(this);
  if (!group->dying) SaveAttributeForUndo(*group);
  // Holds the object until the destructor ends, so that giving back the entities' references below
  // cannot destroy it halfway through.
  HeldObject hold(automation);
  for (AttributableEntity* e : entities) {
    auto it = group->byEntity.find(e);
    // The index may name another value for this entity, and that entry must stay.
    if (it != group->byEntity.end() && it->second == this) group->byEntity.erase(it);
  }
  ReleaseAutomationRefs(automation, entities.size());
  entities.clear();
  value.Clear();
  if (!group->dying) group->Touch(this);
}

// A value holds one reference on its automation object per attached entity, none of its own.
// Whatever changes the entity set or the object has to keep that count.
void CAttribute::AddAutomationRefs(kv::com::IUnknown* object, std::size_t n) {
  if (!object) return;
  for (std::size_t i = 0; i < n; ++i) object->AddRef();
}

void CAttribute::ReleaseAutomationRefs(kv::com::IUnknown* object, std::size_t n) {
  if (!object) return;
  for (std::size_t i = 0; i < n; ++i) object->Release();
}

// The index entry is added only if the entity has none in this group: an earlier value stays the
// indexed one, so callers detach it first. Attaching the same entity twice adds no second
// reference.
void CAttribute::AddEntity(AttributableEntity* entity) {
  SaveAttributeForUndo(*group);
  group->byEntity.emplace(entity, this);
  if (entities.insert(entity).second) AddAutomationRefs(automation, 1);
  group->Touch(this);
}

// An entity that was not attached costs no reference. The value stays in the pool even when its
// last entity goes. That entity's reference goes too, so a caller moving the value elsewhere holds
// the object meanwhile.
void CAttribute::RemoveEntity(AttributableEntity* entity) {
  SaveAttributeForUndo(*group);
  auto it = group->byEntity.find(entity);
  if (it != group->byEntity.end() && it->second == this) group->byEntity.erase(it);
  if (entities.erase(entity) > 0) ReleaseAutomationRefs(automation, 1);
  group->Touch(this);
}

void CAttribute::ClearEntities() {
  SaveAttributeForUndo(*group);
  HeldObject hold(automation);
  for (AttributableEntity* e : entities) {
    auto it = group->byEntity.find(e);
    if (it != group->byEntity.end() && it->second == this) group->byEntity.erase(it);
  }
  // The count is taken before the set is emptied, as it is the number of references to give back.
  const std::size_t n = entities.size();
  entities.clear();
  ReleaseAutomationRefs(automation, n);
  group->Touch(this);
}

// The null check comes inside the operation, so the operation is closed before the exception
// leaves.
void CAttribute::SetValue(const Variant* newValue) {
  group->BeginChange(kAttrSetValue);
  if (!newValue) {
    group->EndChange();
    throw ComError(kv::com::E_POINTER);
  }
  SaveAttributeForUndo(*group);
  value = *newValue;
  group->Touch(this);
  group->EndChange();
}

// Replacing one object by another takes the new references before dropping the old. Setting null
// tells the observers while the old object is still in place, and then destroys the value if no
// entity uses it: the caller must not touch the value after that.
void CAttribute::SetAutomation(kv::com::IUnknown* object) {
  if (object == automation) return;
  if (object) {
    AddAutomationRefs(object, entities.size());
    ReleaseAutomationRefs(automation, entities.size());
    automation = object;
    return;
  }
  observer.Notify(this);
  ReleaseAutomationRefs(automation, entities.size());
  automation = nullptr;
  if (entities.empty()) {
    SaveAttributeForUndo(*group);
    group->DestroyValue(this);
  }
}

// Kinds 0, 1 and 2 are reported as 2, 1 and 0; entities of other kinds, such as -1, are left out.
void CAttribute::Entities(std::vector<std::pair<int, AttributableEntity*>>& out) const {
  for (AttributableEntity* e : entities) {
    switch (e->kind) {
      case 0: out.emplace_back(2, e); break;
      case 1: out.emplace_back(1, e); break;
      case 2: out.emplace_back(0, e); break;
      default: break;
    }
  }
}

// ---- AttributeGroup ------------------------------------------------------------------------

AttributeGroup::AttributeGroup(std::u16string groupName, AttributableModel* owner)
    : name(std::move(groupName)), model(owner) {}

AttributeGroup::~AttributeGroup() {
  // The store goes with its document: the values die without being recorded.
  dying = true;
  // The values are destroyed while the index still exists, because each one looks up its entities
  // there.
  typename MemPoolC<CAttribute>::Cursor cursor;
  for (CAttribute* v = cursor.First(values); v; v = cursor.Next()) v->~CAttribute();
  values.Clear(true);
  byEntity.clear();
}

// Recorded before the value is made, so the recorded state does not contain it.
CAttribute* AttributeGroup::NewValue() {
  SaveAttributeForUndo(*this);
  CAttribute* v = values.New(this);
  Touch(v);
  return v;
}

// Counts along the pool's walk from its start, so n is a position among the values met, not a slot
// number, and the cost grows with n. Null when n is negative or past the end.
CAttribute* AttributeGroup::ValueAt(int n) const {
  if (n < 0) return nullptr;
  typename MemPoolC<CAttribute>::Cursor cursor;
  int i = 0;
  for (CAttribute* v = cursor.First(values); v; v = cursor.Next(), ++i)
    if (i == n) return v;
  return nullptr;
}

CAttribute* AttributeGroup::ValueOf(const AttributableEntity* entity) const {
  auto it = byEntity.find(const_cast<AttributableEntity*>(entity));
  return it == byEntity.end() ? nullptr : it->second;
}

void AttributeGroup::BeginChange(unsigned nameId) {
  if (model->Host()) model->Host()->BeginAttributeOperation(nameId);
}

void AttributeGroup::EndChange() {
  if (model->Host()) model->Host()->EndAttributeOperation();
}

// Needed after entity sets were filled without AddEntity. If two values list the same entity, the
// first one met in the walk gets the index entry.
void AttributeGroup::RebuildIndex() {
  byEntity.clear();
  typename MemPoolC<CAttribute>::Cursor cursor;
  for (CAttribute* v = cursor.First(values); v; v = cursor.Next())
    for (AttributableEntity* e : v->entities) byEntity.emplace(e, v);
}

void AttributeGroup::DestroyValue(CAttribute* value) { values.Delete(value); }

// The group is recorded once up front; the destructors' own calls then find the stamp already set,
// as long as the operation stays the same.
void AttributeGroup::DestroyAllValues() {
  SaveAttributeForUndo(*this);
  typename MemPoolC<CAttribute>::Cursor cursor;
  for (CAttribute* v = cursor.First(values); v; v = cursor.Next()) v->~CAttribute();
  values.Clear(false);
  byEntity.clear();
  TouchAll();
}

namespace {

/// Writes one value as the group's file form holds it.
void WriteValue(kv::base::File& file, const Variant& value, const std::set<AttributableEntity*>& entities,
                const AttributableModel& model) {
  const VarType type = value.Type();
  if (type == kv::com::VT_BSTR) {
    bin::WriteI16(file, static_cast<std::int16_t>(type));
    bin::WriteText(file, value.String().View());
  } else {
    // A value that cannot be stored is written as an empty one, with type and image both empty, so
    // that the reader still finds a record of the usual length.
    const bool plain = IsPlainType(type);
    bin::WriteI16(file, static_cast<std::int16_t>(plain ? type : kv::com::VT_EMPTY));
    const auto image = kv::com::EncodeVariantImage(plain ? value : Variant());
    file.Write(image.data(), image.size());
  }
  // Each entity takes 6 bytes, 2 for its kind and 4 for its index, which LoadValues relies on when
  // it checks the count. They go out in the set's order, that of their addresses.
  bin::WriteI32(file, static_cast<std::int32_t>(entities.size()));
  for (AttributableEntity* e : entities) {
    bin::WriteI16(file, static_cast<std::int16_t>(e->kind));
    bin::WriteI32(file, model.EntityIndex(e));
  }
}

/// Value slots per run of an image, runs per chunk.
constexpr int kImageRun = 16;
// A chunk thus covers 16 * 64 = 1024 slots: slot 1040 lies in run 65, which belongs to chunk 1.
constexpr std::size_t kImageChunk = 64;

}  // namespace

void AttributeGroup::SaveValues(kv::base::File& file) const {
  bin::WriteI32(file, values.GetCount());
  typename MemPoolC<CAttribute>::Cursor cursor;
  for (CAttribute* v = cursor.First(values); v; v = cursor.Next()) WriteValue(file, v->value, v->entities, *model);
}

// Marks only the run that holds the value: slot 37 gives run 37 / 16 = 2. A value the pool cannot
// place makes the whole image stale.
void AttributeGroup::Touch(const CAttribute* v) {
  if (imageStale_) return;
  const int slot = values.IndexOf(v);
  if (slot < 0) {
    imageStale_ = true;
    return;
  }
  const auto run = static_cast<std::size_t>(slot / kImageRun);
  if (run < runStale_.size()) runStale_[run] = 1;  // runs made later start stale
}

// Renews the stale runs and chunks and hands out shared pointers to them all. A renewed run is a
// new object, never a change to the old one, so images taken earlier keep their contents. With 40
// slots there are (40 + 15) / 16 = 3 runs and one chunk.
AttributeGroup::Image AttributeGroup::TakeImage() const {
  const int slots = values.GetBlockCount() * values.GetItemsPerBlock();
  const auto runCount = static_cast<std::size_t>((slots + kImageRun - 1) / kImageRun);
  // Fewer runs than before means the pool has shrunk, so slots may now hold other values and
  // nothing kept can be reused.
  if (imageStale_ || runs_.size() > runCount) {
    runs_.clear();
    runStale_.clear();
    chunks_.clear();
    chunkStale_.clear();
    imageStale_ = false;
  }
  // Slot ordinals never change while blocks are only added: the runs so far stay valid.
  const std::size_t chunkCount = (runCount + kImageChunk - 1) / kImageChunk;
  runs_.resize(runCount);
  runStale_.resize(runCount, 1);
  chunks_.resize(chunkCount);
  chunkStale_.resize(chunkCount, 1);
  for (std::size_t r = 0; r < runCount; ++r) {
    if (!runStale_[r]) continue;
    // A chunk holds pointers to its runs, so a renewed run calls for a new chunk as well.
    chunkStale_[r / kImageChunk] = 1;
    kv::base::MemFile bytes(256);
    for (int k = 0; k < kImageRun; ++k) {
      const int slot = static_cast<int>(r) * kImageRun + k;
      // The last run is shorter when the slots are not a multiple of 16.
      if (slot >= slots) break;
      const auto* v = static_cast<const CAttribute*>(values.GetAt(slot));
      // Free slots write nothing, so a run can come out empty.
      if (v && !values.IsDead(v)) WriteValue(bytes, v->value, v->entities, *model);
    }
    auto run = std::make_shared<Image::Run>();
    run->bytes.assign(bytes.Data().begin(), bytes.Data().end());
    runs_[r] = std::move(run);
    runStale_[r] = 0;
  }
  for (std::size_t c = 0; c < chunkCount; ++c) {
    if (!chunkStale_[c]) continue;
    const auto from = runs_.begin() + static_cast<std::ptrdiff_t>(c * kImageChunk);
    const auto to = runs_.begin() + static_cast<std::ptrdiff_t>(std::min(runCount, (c + 1) * kImageChunk));
    chunks_[c] = std::make_shared<const Image::Chunk>(from, to);
    chunkStale_[c] = 0;
  }
  Image image;
  image.count = values.GetCount();
  // Copies only the chunk pointers: a million slots make 62500 runs but just 977 chunks.
  image.chunks = chunks_;
  return image;
}

// Reads nothing but the image and gives the form LoadValues reads: the count, then the values'
// records end to end.
void AttributeGroup::WriteImage(const Image& image, kv::base::File& file) {
  bin::WriteI32(file, image.count);
  for (const auto& chunk : image.chunks)
    for (const auto& run : *chunk)
      if (!run->bytes.empty()) file.Write(run->bytes.data(), run->bytes.size());
}

// Adds to the values already in the group, without recording for undo and without touching the
// index; the caller must run RebuildIndex afterwards. Counts are checked against the bytes left
// before they are used, so a count of 5 needs at least 50 bytes.
void AttributeGroup::LoadValues(kv::base::File& file) {
  const std::int32_t count = bin::ReadI32(file);
  // Every value takes at least its type, an image or a text, and its object count.
  if (count < 0 || static_cast<std::uint64_t>(count) * 10 > file.BytesLeft())
    kv::base::FileException::ThrowEndOfFile(file.PathText());
  for (std::int32_t i = 0; i < count; ++i) {
    const auto type = static_cast<VarType>(bin::ReadI16(file));
    Variant value;
    if (type == kv::com::VT_BSTR) {
      value = Variant::FromString(kv::com::BString::FromUtf16(bin::ReadText(file)));
    } else {
      std::array<std::uint8_t, 24> image{};
      file.ReadExact(image.data(), image.size());
      // Only plain values are taken from a file: a type that would carry a pointer reads as empty.
      if (IsPlainType(type)) {
        // The image carries a type of its own, which may differ from the one read before it, so
        // the decoded value is checked again.
        value = kv::com::DecodeVariantImage(image);
        if (!IsPlainType(value.Type())) value = Variant();
      }
    }
    const std::int32_t objects = bin::ReadI32(file);
    if (objects < 0 || static_cast<std::uint64_t>(objects) * 6 > file.BytesLeft())
      kv::base::FileException::ThrowEndOfFile(file.PathText());
    CAttribute* v = values.New(this);
    TouchAll();
    v->value = std::move(value);
    for (std::int32_t k = 0; k < objects; ++k) {
      const int kind = bin::ReadI16(file);
      const int index = bin::ReadI32(file);
      // Kind and index are already read at this point, so skipping an entry keeps the reading in
      // step. An entity the host cannot find is dropped and the value stays.
      if (kind < -1 || kind > 2 || !model->Host()) continue;
      AttributableEntity* e = model->Host()->EntityAt(kind, index);
      if (e) v->entities.insert(e);
    }
  }
}

void AttributeGroup::Notify(EntityRelocation relocation) {
  auto it = byEntity.find(relocation.from);
  if (it == byEntity.end()) return;
  CAttribute* v = it->second;
  if (relocation.to) {
    // Between removal and addition the value may have no entity and hence no reference on its
    // object; this one bridges the gap.
    HeldObject hold(v->automation);
    v->RemoveEntity(relocation.from);
    v->AddEntity(relocation.to);
  } else {
    v->RemoveEntity(relocation.from);
  }
}

// ---- AttributableModel ---------------------------------------------------------------------

AttributableModel::AttributableModel(AttributeStoreHost* storeHost) : host(storeHost) {}

AttributableModel::~AttributableModel() = default;

AttributeGroup* AttributableModel::FindGroup(const std::u16string& name) const {
  auto it = groups.find(name);
  return it == groups.end() ? nullptr : it->second.get();
}

// The pointer stays valid as more groups are added, since the map owns each group through a
// unique_ptr.
AttributeGroup* AttributableModel::GetOrCreateGroup(const std::u16string& name) {
  if (AttributeGroup* g = FindGroup(name)) return g;
  auto group = std::make_unique<AttributeGroup>(name, this);
  AttributeGroup* g = group.get();
  groups.emplace(name, std::move(group));
  // One relocation slot per pool: the store takes the notices and passes them to every group.
  if (host) host->AttachAttributeModel(this);
  return g;
}

CAttribute* AttributableModel::GetAttribute(const std::u16string& name, const AttributableEntity* entity) const {
  AttributeGroup* g = FindGroup(name);
  return g ? g->ValueOf(entity) : nullptr;
}

// The default stands in only for a missing value. A value that is not text is converted, and a
// failed conversion throws ComError.
std::u16string AttributableModel::GetAttributeText(const std::u16string& name, const AttributableEntity* entity,
                                                   const std::u16string& defaultText) const {
  CAttribute* v = GetAttribute(name, entity);
  if (!v) return defaultText;
  if (v->Value().Type() == kv::com::VT_BSTR) return std::u16string(v->Value().String().View());
  Variant text;
  const kv::com::HRESULT hr = kv::com::ChangeType(v->Value(), kv::com::VT_BSTR, &text);
  if (kv::com::Failed(hr)) throw ComError(hr);
  return std::u16string(text.String().View());
}

void AttributableModel::SetAttributeText(const std::u16string& name, AttributableEntity* entity,
                                         std::u16string_view text) {
  AttributeGroup* g = GetOrCreateGroup(name);
  CAttribute* fresh = g->NewValue();
  // Only this entity leaves the old value; others sharing it keep their text. It must leave before
  // AddEntity below, which does not replace an index entry.
  if (CAttribute* old = g->ValueOf(entity)) old->RemoveEntity(entity);
  // A view need not end in a zero, so the text is copied first. A zero inside the text ends the
  // stored string there.
  const std::u16string zeroTerminated(text);
  fresh->value = Variant::FromString(kv::com::BString::FromZeroTerminated(zeroTerminated.c_str()));
  fresh->AddEntity(entity);
}

// A given value decides the group and the name is then ignored; with a null value the entity is
// only detached from the named group.
void AttributableModel::SetAttribute(const std::u16string& name, AttributableEntity* entity, CAttribute* value) {
  AttributeGroup* g = value ? value->Group() : GetOrCreateGroup(name);
  CAttribute* old = g->ValueOf(entity);
  if (old == value) return;
  if (host) host->BeginAttributeOperation(kAttrAssignValue);
  {
    // When both values share one automation object, detaching the old could release its last
    // reference before the new one adds its own.
    const bool shared = old && value && old->Automation() && old->Automation() == value->Automation();
    HeldObject hold(shared ? old->Automation() : nullptr);
    if (old) old->RemoveEntity(entity);
    if (value) value->AddEntity(entity);
  }
  if (host) host->EndAttributeOperation();
}

// Uses the same test as Save and so gives the number of names Save writes. Save does not store
// that number, and Load must be given it.
int AttributableModel::CountUsedGroups() const {
  int n = 0;
  for (const auto& [name, g] : groups)
    if (g->ValueCount() > 0) ++n;
  return n;
}

AttributableEntity* AttributableModel::FindEntity(std::int32_t id) const {
  auto it = byId.find(id);
  return it == byId.end() ? nullptr : it->second;
}

// Number 0 stands for the entity's own number, and if that is 0 too the next free one is given.
// The next number always moves past the one taken: with 5 next, registering 9 makes it 10. An
// entry already under the number is left in place.
void AttributableModel::RegisterEntity(AttributableEntity* entity, std::int32_t id) {
  if (id == 0) id = entity->id;
  // A number that leaves no room for the numbers after it (a damaged file, a foreign stream)
  // is not taken: the entity gets the next free one.
  if (id <= 0 || id > kMaxObjectId) {
    if (nextId == std::numeric_limits<std::int32_t>::max()) throw std::length_error("no object number left");
    id = nextId++;
  }
  entity->id = id;
  byId.emplace(id, entity);
  if (nextId <= id) nextId = id + 1;
}

// The old object's number is read here, so it must still be readable, and the new one must already
// carry its number. The old entry goes only if it still points to the old object, while the new
// object replaces whatever stands under its number.
void AttributableModel::RekeyEntity(AttributableEntity* from, AttributableEntity* to) {
  if (from) {
    auto it = byId.find(from->id);
    if (it != byId.end() && it->second == from) byId.erase(it);
  }
  // Number 0 means "not numbered yet": such an object has no entry to follow.
  if (to && to->id != 0) byId[to->id] = to;
}

int AttributableModel::EntityIndex(const AttributableEntity* entity) const {
  if (!entity || !host) return -1;
  return host->EntityIndexOf(entity);
}

// The groups stay, now empty, so pointers to them remain valid.
void AttributableModel::ClearAll() {
  for (auto& [name, g] : groups) g->DestroyAllValues();
}

void AttributableModel::SaveIds(kv::base::File& file) const {
  std::vector<std::pair<std::int32_t, const AttributableEntity*>> kept;
  std::vector<int> indices;
  for (const auto& [number, e] : byId) {
    const int index = EntityIndex(e);
    // Entities without an index are left out, except the one numbered 1, which is written with
    // index -1.
    if (index == -1 && number != 1) continue;
    kept.emplace_back(number, e);
    indices.push_back(index);
  }
  // The count goes out ahead of the entries, which is why they are gathered first.
  bin::WriteI32(file, static_cast<std::int32_t>(kept.size()));
  bin::WriteI32(file, nextId);
  for (std::size_t i = 0; i < kept.size(); ++i) {
    bin::WriteI32(file, kept[i].first);
    bin::WriteI16(file, static_cast<std::int16_t>(kept[i].second->kind));
    bin::WriteI32(file, indices[i]);
  }
}

void AttributableModel::LoadIds(kv::base::File& file) {
  std::int32_t count = 0, storedNext = 1;
  if (!bin::TryReadI32(file, count) || !bin::TryReadI32(file, storedNext)) return;
  // The next number is only ever raised. The largest accepted is one past the largest object
  // number, which is what follows when that number is in use.
  if (storedNext > nextId && storedNext <= kMaxObjectId + 1) nextId = storedNext;
  for (std::int32_t i = 0; i < count; ++i) {
    // An entry is 4 bytes of number, 2 of kind and 4 of index.
    if (file.BytesLeft() < 10) return;  // a table that ends early ends the list
    std::int32_t number = bin::ReadI32(file);
    const int kind = bin::ReadI16(file);
    const int index = bin::ReadI32(file);
    AttributableEntity* e = (kind >= -1 && kind <= 2 && host) ? host->EntityAt(kind, index) : nullptr;
    if (!e) continue;
    if (number == 0) number = e->id;
    if (number <= 0 || number > kMaxObjectId) {
      // With no numbers left the rest of the table is dropped, where RegisterEntity would throw.
      if (nextId == std::numeric_limits<std::int32_t>::max()) return;
      number = nextId++;
    }
    e->id = number;
    byId.emplace(number, e);
    if (nextId <= number) nextId = number + 1;
  }
}

// All names come first, then all values in the same order of groups; only groups that hold values
// appear in either part.
void AttributableModel::Save(kv::base::File& file) const {
  for (const auto& [name, g] : groups)
    if (g->ValueCount() > 0) bin::WriteText(file, name);
  for (const auto& [name, g] : groups)
    if (g->ValueCount() > 0) g->SaveValues(file);
}

void AttributableModel::Load(kv::base::File& file, int groupCount) {
  if (groupCount < 0 || static_cast<std::uint64_t>(groupCount) * 4 > file.BytesLeft())
    kv::base::FileException::ThrowEndOfFile(file.PathText());
  // Keeps the groups in the order of their names in the file, since the values follow in that
  // order whatever order the map has.
  std::vector<AttributeGroup*> read;
  for (int i = 0; i < groupCount; ++i) read.push_back(GetOrCreateGroup(bin::ReadText(file)));
  for (AttributeGroup* g : read) {
    g->LoadValues(file);
    g->RebuildIndex();
  }
}

// The number table follows a move before the groups do. Every group gets the notice, and one that
// has no value for the entity ignores it.
void AttributableModel::Notify(EntityRelocation relocation) {
  if (relocation.to) RekeyEntity(relocation.from, relocation.to);
  for (auto& [name, g] : groups) g->Notify(relocation);
}

}  // namespace ModelSpace
