#pragma once
// Classes created by name (documents, frames, views of templates): a registry of factories.
// Testing a created object's kind is dynamic_cast.

#include <functional>
#include <string>
#include <string_view>

#include "platform/doc/command.h"

namespace kv::doc {

class RuntimeClass {
public:
  /// Makes a new heap object; the caller (or the object's own protocol) frees it.
  using Factory = std::function<CommandTarget*()>;

  /// Registers (or replaces) the factory of a class name; the returned record lives as long
  /// as the process.
  static const RuntimeClass* Register(std::string name, Factory create);
  /// The class of that name; null when none is registered.
  static const RuntimeClass* Find(std::string_view name);

  /// Registers T under a name, made with new T().
  template <class T>
  static const RuntimeClass* Register(std::string name) {
    return Register(std::move(name), [] { return static_cast<CommandTarget*>(new T()); });
  }

  const std::string& Name() const { return name_; }
  /// A new object, or null when the factory failed.
  CommandTarget* CreateObject() const;

  RuntimeClass(std::string name, Factory create) : name_(std::move(name)), create_(std::move(create)) {}

private:
  std::string name_;
  Factory create_;
};

}  // namespace kv::doc
