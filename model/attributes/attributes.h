#pragma once
// Object attributes: named values (automation variants) on nodes, edges, areas and the model
// itself. A value belongs to one named group and applies to a set of objects; an object has at
// most one value per group. The store keeps the groups by name and numbers the objects that
// take part. Every change saves the whole group for undo once per operation.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/com/values/hresult.h"
#include "platform/com/values/variant.h"
#include "kit/observers/observable.h"
#include "kit/observers/observing_pointer.h"
#include "kit/pools/mem_pool.h"
#include "kit/pools/squeezable_pool.h"
#include "res/kelvane.h"

namespace kv::base {
class File;
}
namespace kv::com {
struct IUnknown;
}

namespace ModelSpace {

struct AttributableEntity;
class AttributableModel;
class AttributeGroup;

/// A failed automation value conversion or copy, with its result code.
class ComError : public std::runtime_error {
public:
  explicit ComError(kv::com::HRESULT code);
  kv::com::HRESULT Code() const { return code_; }

private:
  kv::com::HRESULT code_;
};

/// What the attribute store needs of its document.
class AttributeStoreHost {
public:
  /// The object of a kind (-1 document, 0 node, 1 edge, 2 area) at an ordinal of its pool;
  /// null when there is none (free slot, out of range, other kinds).
  virtual AttributableEntity* EntityAt(int kind, int index) = 0;
  /// The ordinal of a record in its pool; -1 for other kinds, free slots and foreign addresses.
  virtual int EntityIndexOf(const AttributableEntity* entity) const = 0;
  /// Opens an undoable attribute operation (automation context) with that display name (a
  /// resource string number).
  virtual void BeginAttributeOperation(unsigned nameId) = 0;
  virtual void EndAttributeOperation() = 0;
  /// Makes the store the entity-relocation observer of the record pools.
  virtual void AttachAttributeModel(AttributableModel* store) = 0;

protected:
  ~AttributeStoreHost() = default;
};

using EntityRelocation = RelocationData<AttributableEntity>;

/// One attribute value: a variant and the objects it applies to. Lives in its group's pool.
class CAttribute : public SinglyPointableObject<CAttribute> {
public:
  explicit CAttribute(AttributeGroup* owner);
  ~CAttribute();
  CAttribute(const CAttribute&) = delete;
  CAttribute& operator=(const CAttribute&) = delete;

  ObservableTemplate<const CAttribute*, SingleObservation>* GetObservable() override { return &observer; }

  void AddEntity(AttributableEntity* entity);
  void RemoveEntity(AttributableEntity* entity);
  void ClearEntities();
  /// Undoable: the value is replaced inside an attribute operation. Null raises E_POINTER.
  void SetValue(const kv::com::Variant* value);
  /// The automation object wrapping this value (one reference per object); null detaches it,
  /// and a value that then applies to no object destroys itself.
  void SetAutomation(kv::com::IUnknown* object);
  /// Appends (type code, record) per object: 2 node, 1 edge, 0 area; other kinds skipped.
  void Entities(std::vector<std::pair<int, AttributableEntity*>>& out) const;

  const std::set<AttributableEntity*>& GetEntities() const { return entities; }
  const kv::com::Variant& Value() const { return value; }
  AttributeGroup* Group() const { return group; }
  kv::com::IUnknown* Automation() const { return automation; }

private:
  friend class AttributeGroup;
  friend class AttributableModel;
  void AddAutomationRefs(kv::com::IUnknown* object, std::size_t n);
  void ReleaseAutomationRefs(kv::com::IUnknown* object, std::size_t n);

  std::set<AttributableEntity*> entities;
  kv::com::Variant value;
  AttributeGroup* group = nullptr;
  kv::com::IUnknown* automation = nullptr;  ///< held: one reference per entity
  SinglyObservable<const CAttribute*> observer;  ///< told when the value dies or loses its object
};

/// The values of one attribute name.
class AttributeGroup : public Observer<EntityRelocation> {
public:
  AttributeGroup(std::u16string name, AttributableModel* model);
  ~AttributeGroup();
  AttributeGroup(const AttributeGroup&) = delete;
  AttributeGroup& operator=(const AttributeGroup&) = delete;

  /// A new empty value (the group is saved for undo first).
  CAttribute* NewValue();
  /// The n-th live value in pool order, null out of range.
  CAttribute* ValueAt(int n) const;
  int ValueCount() const { return values.GetCount(); }
  void BeginChange(unsigned nameId);
  void EndChange();
  void RebuildIndex();
  /// Destroys every value and empties the pool (blocks kept).
  void DestroyAllValues();
  void SaveValues(kv::base::File& file) const;
  /// The bytes SaveValues writes, kept per run of value slots: a run is serialised again only
  /// after one of its values changed, and images share unchanged runs (in chunks of runs,
  /// shared too), so an undo copy of the group costs what changed since the last one.
  struct Image {
    struct Run {
      std::vector<std::uint8_t> bytes;  ///< the live values of the run's slots, in slot order
    };
    using Chunk = std::vector<std::shared_ptr<const Run>>;
    std::int32_t count = 0;
    std::vector<std::shared_ptr<const Chunk>> chunks;  ///< runs in slot order
  };
  Image TakeImage() const;
  /// Writes an image exactly as SaveValues would have written the group then.
  static void WriteImage(const Image& image, kv::base::File& file);
  /// Appends the values read; a short read raises the end-of-file exception.
  void LoadValues(kv::base::File& file);
  /// A record moved (the value follows it) or was freed (the value drops it).
  void Notify(EntityRelocation relocation) override;

  CAttribute* ValueOf(const AttributableEntity* entity) const;
  const std::u16string& Name() const { return name; }
  AttributableModel* Model() const { return model; }
  const std::map<AttributableEntity*, CAttribute*>& ByEntity() const { return byEntity; }

  /// Number of the last operation that saved the group.
  std::int64_t stamp = 0;

private:
  friend class CAttribute;
  void DestroyValue(CAttribute* value);
  /// Marks the run of a value's slot (after the value changed) or every run to be serialised
  /// again at the next image.
  void Touch(const CAttribute* value);
  void TouchAll() { imageStale_ = true; }

  std::u16string name;
  AttributableModel* model;
  bool dying = false;  ///< set while the group is destroyed
  MemPoolC<CAttribute> values;
  std::map<AttributableEntity*, CAttribute*> byEntity;
  mutable std::vector<std::shared_ptr<const Image::Run>> runs_;
  mutable std::vector<char> runStale_;
  mutable std::vector<std::shared_ptr<const Image::Chunk>> chunks_;
  mutable std::vector<char> chunkStale_;
  mutable bool imageStale_ = true;
};

/// The attribute store of one document.
class AttributableModel : public Observer<EntityRelocation> {
public:
  explicit AttributableModel(AttributeStoreHost* host);
  ~AttributableModel();
  AttributableModel(const AttributableModel&) = delete;
  AttributableModel& operator=(const AttributableModel&) = delete;

  AttributeGroup* FindGroup(const std::u16string& name) const;
  AttributeGroup* GetOrCreateGroup(const std::u16string& name);
  CAttribute* GetAttribute(const std::u16string& name, const AttributableEntity* entity) const;
  /// The value as text, or defaultText without one; a failed conversion raises ComError.
  std::u16string GetAttributeText(const std::u16string& name, const AttributableEntity* entity,
                                  const std::u16string& defaultText) const;
  /// A new value holding the text (up to its first NUL) for the entity; recorded in whatever
  /// operation is open. The entity's previous value stays in the group.
  void SetAttributeText(const std::u16string& name, AttributableEntity* entity, std::u16string_view text);
  /// Undoable assignment of a value (null removes the entity's value).
  void SetAttribute(const std::u16string& name, AttributableEntity* entity, CAttribute* value);
  int CountUsedGroups() const;
  AttributableEntity* FindEntity(std::int32_t id) const;
  void RegisterEntity(AttributableEntity* entity, std::int32_t id = 0);
  void RekeyEntity(AttributableEntity* from, AttributableEntity* to);
  int EntityIndex(const AttributableEntity* entity) const;
  void ClearAll();
  void Save(kv::base::File& file) const;
  void Load(kv::base::File& file, int groupCount);
  void SaveIds(kv::base::File& file) const;
  void LoadIds(kv::base::File& file);
  /// Relocation notices of the record pools: re-keys the numbers and tells every group.
  void Notify(EntityRelocation relocation) override;

  AttributeStoreHost* Host() const { return host; }
  const std::map<std::u16string, std::unique_ptr<AttributeGroup>>& Groups() const { return groups; }
  std::int32_t NextId() const { return nextId; }
  const std::map<std::int32_t, AttributableEntity*>& ById() const { return byId; }

private:
  std::map<std::u16string, std::unique_ptr<AttributeGroup>> groups;
  std::map<std::int32_t, AttributableEntity*> byId;
  AttributeStoreHost* host;
  std::int32_t nextId = 1;
};

/// Display names of the attribute operations.
enum AttributeOperationName : unsigned {
  kAttrNewValue = kv::res::kelvane::IDS_ATTR_NEW_VALUE,
  kAttrRemoveValue = kv::res::kelvane::IDS_ATTR_REMOVE_VALUE,
  kAttrClearValues = kv::res::kelvane::IDS_ATTR_CLEAR_VALUES,
  kAttrSetValue = kv::res::kelvane::IDS_ATTR_SET_VALUE,
  kAttrAssignValue = kv::res::kelvane::IDS_ATTR_ASSIGN_VALUE,
};

/// Saves a group once per operation into the recording document's entry (no-op when nothing
/// records).
void SaveAttributeForUndo(AttributeGroup& group);

}  // namespace ModelSpace
