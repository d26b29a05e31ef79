#pragma once
// The property grid's model: a tree of groups and items with values, options, data ids and
// expansion, which controllers fill and read without Qt; the grid widget shows it.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace kv::props {

/// An item's value. Integers stay integers (never widened to float).
using PropValue = std::variant<std::monostate, float, double, std::int64_t, std::string>;

class PropertyModel;

class PropertyItem {
public:
  /// A value item.
  PropertyItem(std::string name, PropValue value, std::uint32_t dataId = 0);
  /// A group; a value list shows a value in its row (button groups do).
  static std::unique_ptr<PropertyItem> Group(std::string name, std::uint32_t dataId = 0, bool valueList = false);

  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  std::uint32_t Data() const { return data_; }
  void SetData(std::uint32_t data) { data_ = data; }
  bool IsGroup() const { return group_; }
  bool IsValueList() const { return valueList_; }

  const PropValue& Value() const { return value_; }
  void SetValue(PropValue value);
  const PropValue& OriginalValue() const { return original_; }
  void SetOriginalValue(PropValue value) { original_ = std::move(value); }
  void ResetOriginalValue() { SetValue(original_); }
  /// The value as shown (through the model's formatter for numbers).
  std::string ValueText() const;
  /// Parses text into the value's type; false (value unchanged) when it does not parse.
  bool SetValueFromText(const std::string& text);

  bool AllowEdit() const { return editable_; }
  void AllowEdit(bool on) { editable_ = on; }
  bool IsEnabled() const { return enabled_; }
  void Enable(bool on) { enabled_ = on; }
  bool HasButton() const { return button_; }
  void SetHasButton(bool on) { button_ = on; }
  bool IsExpanded() const { return expanded_; }
  void Expand(bool on = true) { expanded_ = on; }
  const std::string& Description() const { return description_; }
  void SetDescription(std::string text) { description_ = std::move(text); }
  /// File items: the dialog's filter and default extension.
  bool IsFileItem() const { return file_; }
  void SetFile(std::string filter, std::string defaultExt) { file_ = true; filter_ = std::move(filter); defaultExt_ = std::move(defaultExt); }
  const std::string& Filter() const { return filter_; }
  const std::string& DefaultExt() const { return defaultExt_; }

  const std::vector<std::string>& Options() const { return options_; }
  void AddOption(std::string option) { options_.push_back(std::move(option)); }
  void RemoveAllOptions() { options_.clear(); }
  /// The index of the first option equal to the value text; 0 when none.
  int OptionIndex() const;
  /// Next or previous option (wrapping) of an item with more than one option whose value text is
  /// one of them; false when nothing changed.
  bool StepOption(bool forward);
  /// The first option after the current one (wrapping) whose first letter equals the letter,
  /// ignoring case; false when none other was chosen.
  bool SelectOptionByLetter(char letter);

  PropertyItem* Parent() const { return parent_; }
  PropertyModel* Model() const;
  std::size_t SubItemCount() const { return children_.size(); }
  PropertyItem* SubItem(std::size_t i) const { return i < children_.size() ? children_[i].get() : nullptr; }
  PropertyItem* AddSubItem(std::unique_ptr<PropertyItem> item);
  /// Removes and deletes all sub items, last first.
  void RemoveAllSubItems();
  /// This item or a descendant with the data id (depth first), null when none.
  PropertyItem* FindByData(std::uint32_t data);

private:
  friend class PropertyModel;
  std::string name_;
  PropValue value_, original_;
  std::uint32_t data_ = 0;
  bool group_ = false, valueList_ = false, editable_ = true, enabled_ = true, button_ = false, expanded_ = true, file_ = false;
  std::string description_, filter_, defaultExt_;
  std::vector<std::string> options_;
  std::vector<std::unique_ptr<PropertyItem>> children_;
  PropertyItem* parent_ = nullptr;
  PropertyModel* model_ = nullptr;
};

/// What the grid widget hears of the model.
class PropertyModelListener {
public:
  virtual ~PropertyModelListener() = default;
  virtual void ModelReset() = 0;
  virtual void ItemChanged(PropertyItem* item) = 0;
};

class PropertyModel {
public:
  PropertyModel();
  ~PropertyModel();
  PropertyItem* AddProperty(std::unique_ptr<PropertyItem> item);
  /// Puts a detached top-level item back at its place (it was never removed from the list).
  std::size_t Count() const { return items_.size(); }
  PropertyItem* Item(std::size_t i) const { return i < items_.size() ? items_[i].get() : nullptr; }
  void RemoveAll();
  PropertyItem* FindItemByData(std::uint32_t data) const;
  /// Every group expanded.
  void ExpandAll(bool on = true);

  /// Number texts: set by the program (its number format); "%g" by default.
  using Formatter = std::function<std::string(const PropValue&)>;
  void SetFormatter(Formatter f) { formatter_ = std::move(f); }
  std::string Format(const PropValue& value) const;

  /// Expansion states of groups under keys "name;id" (top level) and "parent;id" below.
  static std::string MakeExpansionKey(const PropertyItem& item, const std::string& parentKey);
  void SaveAllExpansion();
  void RestoreAllExpansion();
  const std::map<std::string, bool>& ExpansionStates() const { return expansion_; }

  void SetListener(PropertyModelListener* listener) { listener_ = listener; }
  void Changed(PropertyItem* item);
  void Reset();

private:
  void Save(const PropertyItem& item, const std::string& key);
  void Restore(PropertyItem& item, const std::string& key);
  std::vector<std::unique_ptr<PropertyItem>> items_;
  Formatter formatter_;
  std::map<std::string, bool> expansion_;
  PropertyModelListener* listener_ = nullptr;
};

/// Locale-free number parsing of grid texts: the whole trimmed text must be the number.
bool ParseNumber(const std::string& text, double& value);
bool ParseInteger(const std::string& text, std::int64_t& value);

}  // namespace kv::props
