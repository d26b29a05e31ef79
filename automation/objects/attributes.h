#pragma once
// Named attributes of a 2D model and its objects. Attributes is the collection of the values
// of one name; Attribute stands for one value. A value has at most one automation object: the
// value holds a reference on it for every model object that carries it, so the object lives
// while a client holds it or the model uses the value; when the object dies it tells the
// value, and a value that no model object carries and no object stands for goes. The
// collection follows its model document and finds its group by name at every call, so a
// closed model leaves it empty, never dangling.

#include <cstdint>
#include <string>

#include "automation/idl/autoplex.h"
#include "kit/observers/observing_pointer.h"
#include "model/attributes/attributes.h"
#include "platform/com/core/object.h"

namespace ModelSpace {
class CModelDocBase;
class CModelDocImpl;
}  // namespace ModelSpace

namespace Autoplex {

using kv::com::HRESULT;

class CoAttribute final : public kv::com::Object<CoAttribute, Attribute, kv::com::ISupportErrorInfo> {
public:
  static constexpr kv::com::IID ErrorInfoIids[] = {Attribute::iid};
  /// The value's automation object, counted: its existing one, else a new one bound to it.
  static HRESULT Of(ModelSpace::CAttribute* value, Attribute** out);
  /// The value a client's object of this server stands for; null for any other object and for
  /// an object whose value is gone.
  static ModelSpace::CAttribute* ValueOf(Attribute* object);
  ~CoAttribute() override;

  HRESULT get_Value(kv::com::Variant* value) override;
  HRESULT put_Value(const kv::com::Variant& value) override;

  ModelSpace::CAttribute* GetAttribute() const { return value_.Get(); }

private:
  void Bind(ModelSpace::CAttribute* value);
  SingleObservingPointer<ModelSpace::CAttribute> value_;
};

class CoAttributes final
    : public kv::com::Object<CoAttributes, Attributes, kv::com::IEnumVARIANT, kv::com::ISupportErrorInfo> {
public:
  static constexpr kv::com::IID ErrorInfoIids[] = {Attributes::iid};
  /// The values of the name in the model (the group is made when the name is new), counted.
  static HRESULT Make(ModelSpace::CModelDocImpl* model, const std::u16string& name, Attributes** out);

  HRESULT get__NewEnum(kv::com::IUnknown** enumerator) override;
  HRESULT get_Item(std::int32_t index, Attribute** item) override;
  HRESULT get_Count(std::int32_t* count) override;
  HRESULT Add(Attribute** attribute) override;
  HRESULT Remove(Attribute* attribute) override;
  HRESULT Clear() override;

  HRESULT Next(std::uint32_t count, kv::com::Variant* items, std::uint32_t* fetched) override;
  HRESULT Skip(std::uint32_t count) override;
  HRESULT Reset() override;
  HRESULT Clone(kv::com::IEnumVARIANT** out) override;

private:
  /// The group of the name; null after Clear and once the model is gone.
  ModelSpace::AttributeGroup* Group() const;
  /// The value after the cursor, advancing it; null at the end.
  ModelSpace::CAttribute* NextValue();

  ObservingPointer<ModelSpace::CModelDocBase> model_;
  std::u16string name_;
  bool cleared_ = false;
  bool restart_ = true;
  std::int32_t position_ = 0;
};

}  // namespace Autoplex
