/*
 * Converts grid values to and from text, steps them through their options and keeps a tree of
 * items bound to one model. Edits by text, option step or letter all end in SetValue, which tells
 * the listener through Changed; adding or removing items and restoring expansion end in Reset.
 * Items outside a model work too but notify nobody. Expansion is kept apart from the items under
 * path keys, so it can be applied to a tree rebuilt with the same names and ids.
 */
#include "platform/props/property_model.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace kv::props {

namespace {

std::string Trim(const std::string& s) {
  auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

}  // namespace

bool ParseNumber(const std::string& text, double& value) {
  std::string t = Trim(text);
  if (t.empty()) return false;
  // from_chars does not accept a leading plus, so it is stepped over here.
  const char* b = t.data() + (t[0] == '+');
  auto [p, ec] = std::from_chars(b, t.data() + t.size(), value);
  // The parse must reach the end, so "12 mm" is refused; from_chars also reads "inf" and "nan",
  // which isfinite turns away. The output may already be overwritten when the answer is false, so
  // callers must go by the result.
  return ec == std::errc() && p == t.data() + t.size() && std::isfinite(value);
}

bool ParseInteger(const std::string& text, std::int64_t& value) {
  std::string t = Trim(text);
  if (t.empty()) return false;
  const char* b = t.data() + (t[0] == '+');
  auto [p, ec] = std::from_chars(b, t.data() + t.size(), value);
  // "3.0" fails because parsing stops at the point, and a number too large for 64 bits fails
  // through ec.
  return ec == std::errc() && p == t.data() + t.size();
}

// The value is copied into value_ before original_ takes it over by move; this relies on value_
// being declared first in the class.
PropertyItem::PropertyItem(std::string name, PropValue value, std::uint32_t dataId)
    : name_(std::move(name)), value_(value), original_(std::move(value)), data_(dataId) {}

std::unique_ptr<PropertyItem> PropertyItem::Group(std::string name, std::uint32_t dataId, bool valueList) {
  auto g = std::make_unique<PropertyItem>(std::move(name), PropValue{}, dataId);
  g->group_ = true;
  g->valueList_ = valueList;
  g->editable_ = false;
  return g;
}

PropertyModel* PropertyItem::Model() const { return model_; }

void PropertyItem::SetValue(PropValue value) {
  value_ = std::move(value);
  // The listener is told even when the new value equals the old one.
  if (model_) model_->Changed(this);
}

std::string PropertyItem::ValueText() const {
  if (auto* s = std::get_if<std::string>(&value_)) return *s;
  if (auto* i = std::get_if<std::int64_t>(&value_)) return std::to_string(*i);
  if (std::holds_alternative<std::monostate>(value_)) return {};
  if (model_) return model_->Format(value_);
  // Without a model there is no formatter, so an empty model supplies the default "%g" text.
  PropertyModel plain;
  return plain.Format(value_);
}

bool PropertyItem::SetValueFromText(const std::string& text) {
  PropValue next;
  // The type of the present value decides how the text is read, so a number stays its type; an
  // empty value becomes a string.
  if (std::holds_alternative<std::string>(value_) || std::holds_alternative<std::monostate>(value_)) {
    next = text;
  } else if (std::holds_alternative<std::int64_t>(value_)) {
    std::int64_t v;
    if (!ParseInteger(text, v)) return false;
    next = v;
  } else {
    double v;
    if (!ParseNumber(text, v)) return false;
    if (std::holds_alternative<float>(value_)) {
      // A double beyond the float range, such as 1e39, is refused before the cast, which has no
      // defined result for it.
      if (std::fabs(v) > 3.4028234663852886e38) return false;
      next = float(v);
    } else {
      next = v;
    }
  }
  SetValue(std::move(next));
  return true;
}

int PropertyItem::OptionIndex() const {
  std::string text = ValueText();
  for (std::size_t i = 0; i < options_.size(); ++i)
    if (options_[i] == text) return int(i);
  return 0;
}

bool PropertyItem::StepOption(bool forward) {
  if (options_.size() < 2) return false;
  std::string text = ValueText();
  for (std::size_t i = 0; i < options_.size(); ++i)
    if (options_[i] == text) {
      std::size_t n = options_.size();
      // The index is unsigned, so n is added before 1 is taken off: from 0 with 3 options,
      // stepping back gives (0 + 3 - 1) % 3 = 2.
      std::size_t j = forward ? (i + 1) % n : (i + n - 1) % n;
      SetValue(options_[j]);
      return true;
    }
  return false;
}

bool PropertyItem::SelectOptionByLetter(char letter) {
  if (options_.size() < 2) return false;
  std::string text = ValueText();
  std::size_t n = options_.size(), current = n;
  for (std::size_t i = 0; i < n; ++i)
    if (options_[i] == text) { current = i; break; }
  if (current == n) return false;
  int want = std::tolower(static_cast<unsigned char>(letter));
  // The search starts after the current option and comes to it last, so reaching it means no other
  // matches. With Red, Blue, Rose and Red current, the letter r picks Rose.
  for (std::size_t k = 1; k <= n; ++k) {
    std::size_t j = (current + k) % n;
    if (!options_[j].empty() && std::tolower(static_cast<unsigned char>(options_[j][0])) == want) {
      if (j == current) return false;
      SetValue(options_[j]);
      return true;
    }
  }
  return false;
}

PropertyItem* PropertyItem::AddSubItem(std::unique_ptr<PropertyItem> item) {
  item->parent_ = this;
  PropertyItem* raw = item.get();
  children_.push_back(std::move(item));
  // The item may arrive with sub items of its own, so the model pointer is passed down the whole
  // branch. It may still be null here; AddProperty binds the branch again once its root joins a
  // model.
  std::function<void(PropertyItem&)> bind = [&](PropertyItem& i) {
    i.model_ = model_;
    for (auto& c : i.children_) bind(*c);
  };
  bind(*raw);
  if (model_) model_->Reset();
  return raw;
}

void PropertyItem::RemoveAllSubItems() {
  while (!children_.empty()) children_.pop_back();
  // Sent after the removal, so a listener that reads the tree sees no deleted items.
  if (model_) model_->Reset();
}

PropertyItem* PropertyItem::FindByData(std::uint32_t data) {
  if (data_ == data) return this;
  for (auto& c : children_)
    if (PropertyItem* found = c->FindByData(data)) return found;
  return nullptr;
}

PropertyModel::PropertyModel() = default;
PropertyModel::~PropertyModel() = default;

PropertyItem* PropertyModel::AddProperty(std::unique_ptr<PropertyItem> item) {
  PropertyItem* raw = item.get();
  std::function<void(PropertyItem&)> bind = [&](PropertyItem& i) {
    i.model_ = this;
    for (auto& c : i.children_) bind(*c);
  };
  bind(*raw);
  raw->parent_ = nullptr;
  items_.push_back(std::move(item));
  Reset();
  return raw;
}

void PropertyModel::RemoveAll() {
  items_.clear();
  Reset();
}

PropertyItem* PropertyModel::FindItemByData(std::uint32_t data) const {
  for (auto& i : items_)
    if (PropertyItem* found = i->FindByData(data)) return found;
  return nullptr;
}

void PropertyModel::ExpandAll(bool on) {
  std::function<void(PropertyItem&)> walk = [&](PropertyItem& i) {
    // Plain items without sub items keep their flag. The listener gets a single reset at the end
    // instead of a notice per item.
    if (i.IsGroup() || i.SubItemCount()) i.Expand(on);
    for (auto& c : i.children_) walk(*c);
  };
  for (auto& i : items_) walk(*i);
  Reset();
}

std::string PropertyModel::Format(const PropValue& value) const {
  // A formatter, when set, receives values of every type, not just numbers.
  if (formatter_) return formatter_(value);
  char buffer[64];
  if (auto* f = std::get_if<float>(&value)) std::snprintf(buffer, sizeof buffer, "%g", double(*f));
  else if (auto* d = std::get_if<double>(&value)) std::snprintf(buffer, sizeof buffer, "%g", *d);
  else if (auto* i = std::get_if<std::int64_t>(&value)) return std::to_string(*i);
  else if (auto* s = std::get_if<std::string>(&value)) return *s;
  else return {};
  // %g follows the C locale's decimal point, which the program never changes.
  return buffer;
}

std::string PropertyModel::MakeExpansionKey(const PropertyItem& item, const std::string& parentKey) {
  std::string key = parentKey;
  if (!key.empty()) key += ';';
  // A top-level group View with id 7 gets "View;7", and a group with id 9 inside it gets
  // "View;7;9". Sibling groups with equal ids share a key, so the one saved last decides.
  return key + std::to_string(item.Data());
}

void PropertyModel::Save(const PropertyItem& item, const std::string& key) {
  // Entries are overwritten but not removed, so the state of a group that is gone stays until one
  // with the same key returns.
  expansion_[key] = item.IsExpanded();
  // The walk descends through groups only; a group below a plain value item is not saved.
  for (auto& c : item.children_)
    if (c->IsGroup()) Save(*c, MakeExpansionKey(*c, key));
}

void PropertyModel::Restore(PropertyItem& item, const std::string& key) {
  // A group without a saved state keeps the one it has.
  if (auto it = expansion_.find(key); it != expansion_.end()) item.expanded_ = it->second;
  for (auto& c : item.children_)
    if (c->IsGroup()) Restore(*c, MakeExpansionKey(*c, key));
}

void PropertyModel::SaveAllExpansion() {
  for (auto& i : items_)
    if (i->IsGroup()) Save(*i, MakeExpansionKey(*i, i->Name()));
}

void PropertyModel::RestoreAllExpansion() {
  for (auto& i : items_)
    if (i->IsGroup()) Restore(*i, MakeExpansionKey(*i, i->Name()));
  Reset();
}

void PropertyModel::Changed(PropertyItem* item) {
  if (listener_) listener_->ItemChanged(item);
}

void PropertyModel::Reset() {
  if (listener_) listener_->ModelReset();
}

}  // namespace kv::props
