#pragma once
// The object that travels with an update hint: a pointer that remembers its type.

#include <type_traits>
#include <typeinfo>

namespace kv::doc {

class HintObject {
public:
  HintObject() = default;

  /// Wraps a pointer (not owned); the receiver gets it back only as the same type.
  template <class T>
  static HintObject Of(T* object) {
    HintObject hint;
    hint.object_ = const_cast<std::remove_const_t<T>*>(object);
    hint.type_ = &typeid(T);
    hint.readOnly_ = std::is_const_v<T>;
    return hint;
  }

  /// The pointer when it was wrapped as T (a const T asks for read-only access); else null.
  template <class T>
  T* As() const {
    if (object_ == nullptr || type_ == nullptr || *type_ != typeid(T)) return nullptr;
    if (readOnly_ && !std::is_const_v<T>) return nullptr;
    return static_cast<T*>(object_);
  }

  /// The pointer whatever its type (records such as model nodes passed by address).
  void* Raw() const { return object_; }
  bool Empty() const { return object_ == nullptr; }

private:
  void* object_ = nullptr;
  const std::type_info* type_ = nullptr;
  bool readOnly_ = false;
};

}  // namespace kv::doc
