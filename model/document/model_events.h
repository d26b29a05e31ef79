#pragma once
// Events of the model documents: label events relayed between a document and its views, and
// the problem tree's commands relayed unchanged.

#include <cstdint>
#include <functional>
#include <string>

#include "kit/observers/observable.h"

namespace ModelSpace {

/// A label event: which label (by name), for which kind of object, and what happened.
struct TypedLabelEvent {
  char name[17] = {};      ///< up to 16 characters, zero-terminated
  std::int32_t kind = -1;  ///< 0 area, 1 edge, 2 node, -1 none
  std::int32_t type = 0;

  static TypedLabelEvent Make(const std::string& labelName, int kind, int type);
};

/// A command of the problem tree; its content belongs to the tree and is not read here. The
/// label commands (hide, show only, show the objects of a label) carry the label item's text
/// (at most 16 characters) and kind.
struct TreeCommandEvent {
  std::int32_t command = 0;
  const void* item = nullptr;
  std::string name;
  std::int32_t kind = -1;
};

/// An observer of label events with an enabled flag; a disabled observer ignores events.
class TypedLabelObserver : public Observer<const TypedLabelEvent&> {
public:
  explicit TypedLabelObserver(std::function<void(const TypedLabelEvent&)> handler) : handler_(std::move(handler)) {}
  void Notify(const TypedLabelEvent& event) override {
    if (enabled && handler_) handler_(event);
  }
  bool enabled = true;
  std::string text;

private:
  std::function<void(const TypedLabelEvent&)> handler_;
};

/// Registered with each attached view: relays the view's label events to the document.
class SketchLabelEventObserver : public TypedLabelObserver {
public:
  using TypedLabelObserver::TypedLabelObserver;
};

/// Relays tree-command events to the document's tree-command observers.
class CommandLabelEventObserver : public Observer<const TreeCommandEvent&> {
public:
  explicit CommandLabelEventObserver(std::function<void(const TreeCommandEvent&)> relay) : relay_(std::move(relay)) {}
  void Notify(const TreeCommandEvent& event) override {
    if (relay_) relay_(event);
  }

private:
  std::function<void(const TreeCommandEvent&)> relay_;
};

}  // namespace ModelSpace
