#include "model/edit/labels_ops.h"

#include <cstring>
#include <memory>

#include "model/document/document_pools.h"
#include "model/edit/selection_ops.h"
#include "model/document/edit_operations.h"
#include "platform/doc/application.h"

namespace ModelSpace {

namespace {

constexpr std::uint16_t kLabelMark = 0x0008;
constexpr kv::doc::CommandId kCmdPropertiesRefresh = 32971;
constexpr int kMaxPrevSteps = 1 << 20;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view StoredName(const maLabel* l) { return {l->name, strnlen(l->name, maLabel::kNameChars)}; }

void PostPropertiesRefresh() {
  if (auto* app = kv::doc::Application::Current()) app->PostCommand(nullptr, kCmdPropertiesRefresh);
}

void MarkUsed(CModelDocImpl& doc, std::int16_t ordinal) {
  if (ordinal < 0) return;
  maLabel* l = doc.GetLabelPool().GetAt(ordinal);
  if (!l || doc.GetLabelPool().IsDead(l) || !(l->flags & kFlagDocument)) return;
  l->flags |= kLabelMark;
}

void SettleUsage(CModelDocImpl& doc, std::uint16_t bit) {
  CLabelPool::Cursor c;
  for (maLabel* l = c.First(doc.GetLabelPool()); l; l = c.Next()) {
    const bool marked = (l->flags & kLabelMark) != 0;
    if (((l->flags & bit) != 0) != marked) {
      l->BeforeChange();
      if (marked) l->flags |= bit;
      else l->flags &= static_cast<std::uint16_t>(~bit);
    }
    l->flags &= static_cast<std::uint16_t>(~kLabelMark);
  }
}

// Sets the usage bit of a label that an assignment starts to use.
void SetUsageBit(CModelDocImpl& doc, int ordinal, std::uint16_t bit) {
  maLabel* l = LabelAt(doc, ordinal);
  if (l && !(l->flags & bit)) {
    l->BeforeChange();
    l->flags |= bit;
  }
}

template <class Record, class Pool, class Label>
void AssignToSelected(CModelDocImpl& doc, Pool& pool, int kind, int n, const SelectionContext& context, Label&& label,
                      void (*update)(CModelDocImpl&)) {
  const std::uint16_t bit = SelectionBit(context);
  typename Pool::Cursor c;
  for (Record* r = c.First(pool); r; r = c.Next()) {
    if (!(r->flags & bit) || r->label == n) continue;
    doc.SetModifiedFlag(true);
    const int old = r->label;
    label(r, static_cast<std::int16_t>(n));
    if (n != -1) SetUsageBit(doc, n, LabelUsageBit(kind));
    update(doc);
    doc.NotifyLabelChanged(old, kind, kLabelEventChanged);
  }
}

void Assign(CModelDocImpl& doc, const char* name, int kind, const SelectionContext& context) {
  if (!name || !doc.HasSelected(context, 1 << kind)) return;
  const int n = FindOrAddLabel(doc, NormaliseLabelName(name));
  switch (kind) {
    case kLabelKindArea:
      AssignToSelected<maArea>(doc, doc.GetAreaPool(), kind, n, context,
                               [](maArea* a, std::int16_t l) {
                                 a->SetLabel(l);
                                 for (int steps = 0; (a->flags & kAreaMeshed) && a->prev && steps < kMaxPrevSteps;
                                      ++steps) {
                                   a = a->prev;
                                   a->SetLabel(l);
                                 }
                               },
                               &UpdateAreaLabelUsage);
      break;
    case kLabelKindEdge:
      AssignToSelected<maEdge>(doc, doc.GetEdgePool(), kind, n, context,
                               [](maEdge* e, std::int16_t l) { e->SetLabel(l); }, &UpdateEdgeLabelUsage);
      break;
    default:
      AssignToSelected<maNode>(doc, doc.GetNodePool(), kind, n, context,
                               [](maNode* x, std::int16_t l) { x->SetLabel(l); }, &UpdateNodeLabelUsage);
      break;
  }
  doc.NotifyLabelChanged(n, kind, kLabelEventChanged);
  if (context.owner) doc.NotifyLabelChanged(n, kind, kLabelEventSelect);
}

void InsertName(std::set<std::string>& names, std::string_view text) {
  if (text.size() > static_cast<std::size_t>(maLabel::kNameChars)) text = text.substr(0, maLabel::kNameChars);
  if (!text.empty()) names.emplace(text);
}

void InsertLevelTexts(std::set<std::string>& names, const LevelTable& table, bool levelTexts) {
  for (const LevelEntry& e : table) InsertName(names, levelTexts ? e.levelText : e.layerText);
}

void CollectFromLevels(const CModelDocImpl& doc, std::set<std::string>& names, int c) {
  auto areas = [&] {
    CMaAreaPool::Cursor ac;
    for (maArea* a = ac.First(doc.GetAreaPool()); a; a = ac.Next())
      if (IsAnnouncedArea(a)) InsertLevelTexts(names, doc.GetAreaAttributeSet(a), c == kEntityArea);
  };
  auto edges = [&] {
    CMaEdgePool::Cursor ec;
    for (maEdge* e = ec.First(doc.GetEdgePool()); e; e = ec.Next())
      if (IsVisibleEdge(e)) InsertLevelTexts(names, doc.GetEdgeAttributeSet(e), c == kEntityEdge);
  };
  auto nodes = [&] {
    CMaNodePool::Cursor nc;
    for (maNode* n = nc.First(doc.GetNodePool()); n; n = nc.Next())
      if (IsVisibleNode(n)) InsertLevelTexts(names, doc.GetNodeAttributeSet(n), c == kEntityNode);
  };
  switch (c) {
    case 3: areas(); break;
    case 2: areas(); edges(); break;
    case 1: edges(); nodes(); break;
    case 0: nodes(); break;
    default: break;
  }
}

}  // namespace

std::string NormaliseLabelName(std::string_view name) {
  std::size_t b = 0, e = name.size();
  while (b < e && IsBlank(name[b])) ++b;
  while (e > b && IsBlank(name[e - 1])) --e;
  name = name.substr(b, e - b);
  if (name.size() > static_cast<std::size_t>(maLabel::kNameChars)) name = name.substr(0, maLabel::kNameChars);
  return std::string(name);
}

int FindLabel(const CModelDocImpl& doc, std::string_view name) {
  if (name.empty()) return -1;
  const CLabelPool& pool = doc.GetLabelPool();
  CLabelPool::Cursor c;
  for (maLabel* l = c.First(pool); l; l = c.Next())
    if (StoredName(l) == name) return pool.IndexOf(l);
  return -1;
}

int FindOrAddLabel(CModelDocImpl& doc, std::string_view name) {
  if (name.empty()) return -1;
  // Looked up by its stored form, so a long name never makes a second record of the same name.
  if (name.size() > static_cast<std::size_t>(maLabel::kNameChars)) name = name.substr(0, maLabel::kNameChars);
  if (const int found = FindLabel(doc, name); found >= 0) return found;
  CLabelPool& pool = doc.GetLabelPool();
  maLabel* l = pool.Alloc();
  l->BeforeChange();
  std::memset(l->name, 0, sizeof l->name);
  std::memcpy(l->name, name.data(), name.size());
  return pool.IndexOf(l);
}

bool HasLabelledObjects(const CModelDocImpl& doc, int mask) {
  if (mask & 4) {
    CMaNodePool::Cursor nc;
    for (maNode* n = nc.First(doc.GetNodePool()); n; n = nc.Next())
      if (n->label != -1) return true;
  }
  if (mask & 2) {
    CMaEdgePool::Cursor ec;
    for (maEdge* e = ec.First(doc.GetEdgePool()); e; e = ec.Next())
      if (e->label != -1) return true;
  }
  if (mask & 1) {
    CMaAreaPool::Cursor ac;
    for (maArea* a = ac.First(doc.GetAreaPool()); a; a = ac.Next())
      if (a->label != -1) return true;
  }
  return false;
}

void SetAreaLabel(CModelDocImpl& doc, const char* name, const SelectionContext& context) {
  Assign(doc, name, kLabelKindArea, context);
}
void SetEdgeLabel(CModelDocImpl& doc, const char* name, const SelectionContext& context) {
  Assign(doc, name, kLabelKindEdge, context);
}
void SetNodeLabel(CModelDocImpl& doc, const char* name, const SelectionContext& context) {
  Assign(doc, name, kLabelKindNode, context);
}

void SetLabelOfKind(CModelDocImpl& doc, const char* name, int kind, const SelectionContext& context) {
  if (kind >= kLabelKindArea && kind <= kLabelKindNode) Assign(doc, name, kind, context);
}

void UpdateAreaLabelUsage(CModelDocImpl& doc) {
  CMaAreaPool::Cursor ac;
  for (maArea* a = ac.First(doc.GetAreaPool()); a; a = ac.Next())
    if (IsAnnouncedArea(a)) MarkUsed(doc, a->label);
  SettleUsage(doc, kLabelUsedByAreas);
}

void UpdateEdgeLabelUsage(CModelDocImpl& doc) {
  CMaEdgePool::Cursor ec;
  for (maEdge* e = ec.First(doc.GetEdgePool()); e; e = ec.Next())
    if (!(e->SecondNode() && (e->SecondNode()->flags & kFlagHidden))) MarkUsed(doc, e->label);
  SettleUsage(doc, kLabelUsedByEdges);
}

void UpdateNodeLabelUsage(CModelDocImpl& doc) {
  CMaNodePool::Cursor nc;
  for (maNode* n = nc.First(doc.GetNodePool()); n; n = nc.Next())
    if (IsVisibleNode(n)) MarkUsed(doc, n->label);
  SettleUsage(doc, kLabelUsedByNodes);
}

void UpdateLabelUsage(CModelDocImpl& doc) {
  UpdateAreaLabelUsage(doc);
  UpdateEdgeLabelUsage(doc);
  UpdateNodeLabelUsage(doc);
}

void NotifyLabelSelected(CModelDocImpl& doc, int label, int kind) {
  doc.NotifyLabelChanged(label, kind, kLabelEventSelect);
}

void CollectLabelNamesOfKind(const CModelDocImpl& doc, std::set<std::string>& names, int kind) {
  if (doc.GetModelSettings()->levels) {
    CollectFromLevels(doc, names, 3 - kind);
    return;
  }
  if (kind < kLabelKindArea || kind > kLabelKindNode) return;
  const std::uint16_t bit = LabelUsageBit(kind);
  CLabelPool::Cursor c;
  for (maLabel* l = c.First(doc.GetLabelPool()); l; l = c.Next())
    if (l->flags & bit) InsertName(names, StoredName(l));
}

void HandleTypedLabelEvent(CModelDocImpl& doc, const TypedLabelEvent& event) {
  const std::string name(event.name, strnlen(event.name, maLabel::kNameChars));
  if (event.kind >= 0 && event.kind < 3 && !doc.mode3d) {
    const SelectionContext context = doc.GetSelectionContext();
    std::string& remembered = doc.GetTypedLabelObserver()->text;
    switch (event.type) {
      case kLabelEventSelect:
        if (!name.empty()) {
          doc.DoOperation(std::make_unique<SelectOperation>(kOpSelect), context);
          SelectByLabel(doc, name.c_str(), event.kind, context);
          doc.EndOperation();
        }
        break;
      case kLabelEventChanged: {
        const SelectionContext automation = AutomationContext();
        doc.DoOperation(std::make_unique<SetPropertiesOperation>(), context);
        if (!remembered.empty()) SelectByLabel(doc, remembered.c_str(), event.kind, automation);
        SetLabelOfKind(doc, name.c_str(), event.kind, automation);
        if (!name.empty()) SelectByLabel(doc, name.c_str(), event.kind, context);
        doc.EndOperation();
        break;
      }
      case kLabelEventRenaming: remembered = name; break;
      default: break;
    }
  }
  doc.NotifyLabelEvent(event);
  if (doc.mode3d) doc.UpdateAllViews(nullptr, 0);
  PostPropertiesRefresh();
}

void InstallLabelEventHandler(CModelDocImpl& doc) {
  CModelDocImpl* d = &doc;
  doc.onLabelEvent = [d](const TypedLabelEvent& event) { HandleTypedLabelEvent(*d, event); };
}

// ---- ConstLabelIterator --------------------------------------------------------------------

maLabel* ConstLabelIterator::Advance(maLabel* from) {
  if (kind_ < kLabelKindArea || kind_ > kLabelKindNode) return nullptr;
  const std::uint16_t bit = LabelUsageBit(kind_);
  for (maLabel* l = from; l; l = cursor_.Next())
    if (l->flags & bit) return l;
  return nullptr;
}

void ConstLabelIterator::Reset() { current_ = Advance(cursor_.First(pool_)); }

const char* ConstLabelIterator::Next() {
  if (!current_) return nullptr;
  const char* name = current_->name;
  current_ = Advance(cursor_.Next());
  return name;
}

}  // namespace ModelSpace
