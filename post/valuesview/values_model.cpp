/*
 * Keeps the items of the Values window in two structures at once: each chapter owns its items in
 * creation order, while the tree links them by plain pointers into parents and children. Adding
 * and removing go through the chapter, which updates both structures and then signals the change.
 * The first item of a chapter serves as its root, so the root must be created before anything else
 * is added.
 */
#include "post/valuesview/values_model.h"

#include <algorithm>

#include "common/resource_texts.h"

namespace kv::post::valuesview {

std::string StringOfId(int id) { return id < 0 ? std::string() : kv::common::LoadResString(static_cast<unsigned>(id)); }

namespace {
void Walk(const ValuesItem* item, std::vector<const ValuesItem*>& out) {
  out.push_back(item);
  for (const ValuesItem* c : item->children) Walk(c, out);
}
}  // namespace

std::vector<const ValuesItem*> ValuesTree::DisplayOrder() const {
  std::vector<const ValuesItem*> out;
  for (const ValuesItem* t : topLevel_) Walk(t, out);
  return out;
}

void ValuesTree::Link(ValuesItem& item, ValuesItem* parent) {
  item.parent = parent;
  (parent ? parent->children : topLevel_).push_back(&item);
}

void ValuesTree::Unlink(ValuesItem& item) {
  std::vector<ValuesItem*>& siblings = item.parent ? item.parent->children : topLevel_;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), &item), siblings.end());
  item.parent = nullptr;
  // The caret is a plain pointer and would otherwise outlive the item about to be deleted.
  if (caret_ == &item) caret_ = nullptr;
}

// Each removal unlinks from the tree and signals a change, so the tree and its onChanged target
// must outlive the chapter.
ValuesChapter::~ValuesChapter() {
  while (!items_.empty()) RemoveItem(*items_.back());
}

void ValuesChapter::SetItemTexts(ValuesItem& item) {
  if (item.id >= ItemIds::kFirstString) {
    item.name = StringOfId(item.id);
    item.symbol.clear(), item.unit.clear(), item.comment.clear();
  }
}

// Searching backwards finds the latest item of the level above. A level 0 item looks for level -1,
// finds none and goes to the top level.
ValuesItem* ValuesChapter::ParentFor(int level) const {
  for (auto it = items_.rbegin(); it != items_.rend(); ++it)
    if ((*it)->level == level - 1) return it->get();
  return nullptr;
}

ValuesItem& ValuesChapter::AddItem(int level, int id, int image, int selectedImage) {
  auto item = std::make_unique<ValuesItem>();
  item->level = level, item->id = id, item->image = image, item->selectedImage = selectedImage;
  if (id >= ItemIds::kFirstString) item->name = StringOfId(id);
  if (item->name.empty()) SetItemTexts(*item);
  ValuesItem* parent = ParentFor(level);
  ValuesItem& added = *item;
  added.chapter = this;
  tree_.Link(added, parent);
  items_.push_back(std::move(item));
  // Decided only now because SetItemTexts may have given the item a symbol.
  added.bold = level <= 1 && added.symbol.empty();
  tree_.Changed();
  return added;
}

ValuesItem& ValuesChapter::InsertItem(std::unique_ptr<ValuesItem> item, ValuesItem* parent) {
  if (parent)
    item->level = parent->level + 1;
  else
    parent = ParentFor(item->level);
  ValuesItem& added = *item;
  added.chapter = this;
  tree_.Link(added, parent);
  items_.push_back(std::move(item));
  tree_.Changed();
  return added;
}

void ValuesChapter::RemoveItem(ValuesItem& item) {
  while (!item.children.empty()) RemoveItem(*item.children.back());
  tree_.Unlink(item);
  // Looked up after the children are gone, since their removal erases from the same vector and
  // would invalidate an earlier iterator. The erase destroys the item, so the caller's reference
  // ends here.
  auto it = std::find_if(items_.begin(), items_.end(), [&](const auto& p) { return p.get() == &item; });
  if (it != items_.end()) items_.erase(it);
  tree_.Changed();
}

void ValuesChapter::ClearItems() {
  while (items_.size() > 1) RemoveItem(*items_.back());
}

void ValuesChapter::ResetChapter(int messageId) {
  ClearItems();
  if (!Root()) return;
  // Root and message make two items, which IsShowingValues does not count as values.
  AddItem(1, messageId, 0);
  ExpandRoot(true);
}

// When an id occurs twice, the item created first is found.
ValuesItem* ValuesChapter::FindItem(int id) const {
  for (const auto& p : items_)
    if (p->id == id) return p.get();
  return nullptr;
}

bool ValuesChapter::Holds(const ValuesItem& item) const {
  return std::any_of(items_.begin(), items_.end(), [&](const auto& p) { return p.get() == &item; });
}

void ValuesChapter::ExpandRoot(bool expand) {
  if (Root()) Root()->expanded = expand, tree_.Changed();
}

}  // namespace kv::post::valuesview
