/*
 * Holds a circuit as one list of wires and devices and keeps its file, wiring and node numbers in
 * step. Loading fills a separate list and moves it in once it is whole; saving writes the live
 * elements between two copies of a time stamp. An element's index is its place in the list, so a
 * deletion leaves an empty slot and loops over the list must skip such slots. Edits change the
 * list piece by piece, and CommitEdit then tidies the wires, numbers the nodes and refreshes
 * extents and views, in that order.
 */
#include "circuit/document/circuit_doc.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <system_error>

#include "circuit/document/circuit_undo.h"
#include "circuit/netlist/circuit_netlist.h"
#include "common/resource_texts.h"
#include "platform/base/io/archive.h"
#include "platform/base/io/file.h"
#include "platform/base/io/file_exception.h"
#include "platform/base/res/format.h"
#include "platform/base/services/prompt.h"
#include "platform/doc/application.h"
#include "platform/doc/doc_manager.h"
#include "platform/doc/doc_template.h"
#include "problem/document/problem_doc.h"
#include "kit/format/file_signature.h"

namespace {

using kv::base::ArchiveException;

// One hook serves all circuit documents. As a local static it is built on first use, so it can be
// set during start-up whatever the order in which other globals are built.
std::function<void(CCircuitDoc*, const std::filesystem::path&)>& RelinkHook() {
  static std::function<void(CCircuitDoc*, const std::filesystem::path&)> hook;
  return hook;
}

FileSignature CircuitSignature() { return FileSignature{"EY", " 500", 0}; }

/// Smallest wire record: kind byte and 24 bytes of body.
inline constexpr std::uint64_t kMinElementBytes = 25;

std::string Format(unsigned id, const std::string& argument) {
  kv::common::LoadResString(id);
  return kv::base::FormatResStringArgs(id, {argument});
}

int Ask(unsigned id, const std::string& argument, kv::base::Buttons buttons, kv::base::Icon icon) {
  kv::base::Prompt prompt;
  prompt.text = argument.empty() ? kv::common::LoadResString(id) : Format(id, argument);
  prompt.buttons = buttons;
  prompt.icon = icon;
  return kv::base::AskPrompt(prompt);
}

// The comparison is on the text of the paths, after "." and ".." are resolved, and does not touch
// the disk. Two different paths that lead to one file through a link therefore count as different.
bool SamePathIgnoringCase(const std::filesystem::path& a, const std::filesystem::path& b) {
  const std::string x = a.lexically_normal().string(), y = b.lexically_normal().string();
  return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin(), [](char p, char q) {
           return std::tolower(static_cast<unsigned char>(p)) == std::tolower(static_cast<unsigned char>(q));
         });
}

bool IsWire(const std::unique_ptr<CCircElement>& e) { return e && !e->IsDevice(); }

}  // namespace

std::string CircuitFileWithoutTimeStamps(std::string bytes) {
  constexpr std::size_t kStampAt = 6;  // after "EY" and " 500"
  constexpr std::size_t kStampSize = 4;
  // The two stamps need 6 + 2 * 4 = 14 bytes. Anything shorter is returned unchanged, which also
  // keeps the two fills from overlapping.
  if (bytes.size() < kStampAt + 2 * kStampSize) return bytes;
  std::fill_n(bytes.begin() + kStampAt, kStampSize, '\0');
  std::fill_n(bytes.end() - kStampSize, kStampSize, '\0');
  return bytes;
}

// The time is cut to 32 bits, the width of the stamp in the file, so from 2^31 seconds on it turns
// negative. Stamps are good for telling files apart, less so for ordering them.
std::int32_t CircuitTimeNow() { return static_cast<std::int32_t>(static_cast<std::uint32_t>(std::time(nullptr))); }

CCircuitDoc::CCircuitDoc(bool keepOpen)
    : keepOpen_(keepOpen), timeStamp_(CircuitTimeNow()), undo_(std::make_unique<CircuitUndoHistory>(*this)) {
  if (keepOpen_) autoDelete = false;
}

// Observers are told in the destructor's body, while the elements and nodes still exist.
CCircuitDoc::~CCircuitDoc() { ends_.Notify(this); }

void CCircuitDoc::SetRelinkHook(std::function<void(CCircuitDoc*, const std::filesystem::path&)> hook) {
  RelinkHook() = std::move(hook);
}

bool CCircuitDoc::HasRelinkHook() { return static_cast<bool>(RelinkHook()); }

// A document made with keepOpen never calls the hook. An empty path, as passed on closing, tells
// the hook that the circuit is going away.
void CCircuitDoc::Relink(const std::filesystem::path& path) {
  if (!keepOpen_ && RelinkHook()) RelinkHook()(this, path);
}

// Each change renews the stamp, while clearing the flag leaves it alone, so a circuit saved
// without changes keeps the stamp it was read with.
void CCircuitDoc::SetModifiedFlag(bool modified) {
  Document::SetModifiedFlag(modified);
  if (modified) timeStamp_ = CircuitTimeNow();
}

bool CCircuitDoc::OnCmdMsg(kv::doc::CommandId id, int code, kv::doc::CmdUI* ui, void* extra) {
  const bool problemCommand = (id >= 32700 && id <= 32709) || id == 32976 || (id >= 33200 && id <= 33203) || id == 57612;
  // The linked problem gets the first chance at these commands. Those it does not handle fall
  // through to the circuit's own handling.
  if (problemCommand && linkedProblem_ != nullptr && linkedProblem_->OnCmdMsg(id, code, ui, extra)) return true;
  return Document::OnCmdMsg(id, code, ui, extra);
}

void CCircuitDoc::DeleteContents() {
  elements_.clear();
  nodeMap_.clear();
  nodeCount_ = 0;
}

bool CCircuitDoc::OnNewDocument() {
  // The path is kept: an open of a missing file starts an empty circuit under that name.
  DeleteContents();
  Document::SetModifiedFlag(false);
  extents_ = {-100, -100, 100, 100};
  Relink(GetPathName());
  return true;
}

bool CCircuitDoc::OnOpenDocument(const std::filesystem::path& path) {
  std::error_code error;
  // With the error code given, a path that cannot be examined does not throw but counts as
  // missing.
  if (!std::filesystem::exists(path, error)) {
    const kv::doc::Application* app = kv::doc::Application::Current();
    // Any one of the three makes the open quiet, and a missing file then starts an empty circuit
    // without a question.
    const bool quiet = embedded || (app && app->IsQuiet()) || kv::base::PromptsQuiet();
    if (keepOpen_) {
      // The netlist reader never creates circuits: the missing file is reported and refused.
      kv::base::Prompt prompt;
      prompt.text = kv::base::FileException(kv::base::FileException::fileNotFound, -1, path.string()).GetErrorMessage();
      prompt.icon = kv::base::Icon::Error;
      kv::base::AskPrompt(prompt);
      return false;
    }
    if (!quiet &&
        Ask(kMsgCircuitMissingFile, path.string(), kv::base::Buttons::OkCancel, kv::base::Icon::Question) !=
            kv::base::IDOK)
      return false;
    SetPathName(path, false);
    return OnNewDocument();
  }
  // The file is read into a list of its own first: a refused file changes nothing.
  std::vector<std::unique_ptr<CCircElement>> read;
  std::int32_t stamp = 0;
  bool tooOld = false;
  // The file and archive are local to this block, so the file is closed again before the document
  // is changed or a message is shown.
  try {
    kv::base::File file(path, kv::base::File::modeRead | kv::base::File::shareDenyWrite);
    kv::base::Archive archive(file, kv::base::Archive::load);
    read = ReadElements(archive, stamp, tooOld);
  } catch (const kv::base::FileException& e) {
    kv::base::Prompt prompt;
    prompt.text = e.GetErrorMessage();
    prompt.icon = kv::base::Icon::Error;
    kv::base::AskPrompt(prompt);
    return false;
  } catch (const ArchiveException& e) {
    kv::base::Prompt prompt;
    prompt.text = e.GetErrorMessage();
    prompt.icon = kv::base::Icon::Error;
    kv::base::AskPrompt(prompt);
    return false;
  } catch (const std::exception& e) {
    kv::base::Prompt prompt;
    prompt.text = e.what();
    prompt.icon = kv::base::Icon::Error;
    kv::base::AskPrompt(prompt);
    return false;
  }
  // A file that is too old is not refused: its list comes back empty, and after the warning the
  // document opens as an empty circuit under that path.
  if (tooOld) Ask(kMsgCircuitTooOld, {}, kv::base::Buttons::Ok, kv::base::Icon::Warning);
  DeleteContents();
  elements_ = std::move(read);
  timeStamp_ = stamp;
  Document::SetModifiedFlag(false);
  // The elements must be in place before this, since node numbers and extents are worked out from
  // them and not taken from the file here.
  RebuildNodes();
  for (auto& e : elements_) e->LayoutLabels();
  extents_ = ComputeExtents();
  SetPathName(path, false);
  Relink(GetPathName());
  return true;
}

bool CCircuitDoc::OnSaveDocument(const std::filesystem::path& path) {
  // Only a save under another name needs this check. Another open circuit with that path would
  // otherwise go on showing contents that its file no longer holds.
  if (!SamePathIgnoringCase(path, GetPathName())) {
    if (kv::doc::Application* app = kv::doc::Application::Current()) {
      for (kv::doc::DocTemplate* t : app->GetDocManager().Templates())
        for (kv::doc::Document* d : t->Documents())
          if (d != this && dynamic_cast<CCircuitDoc*>(d) && SamePathIgnoringCase(d->GetPathName(), path)) {
            Ask(kMsgCircuitOpenElsewhere, path.string(), kv::base::Buttons::Ok, kv::base::Icon::Warning);
            return false;
          }
    }
  }
  if (!Document::OnSaveDocument(path)) return false;
  // The new path is taken over after the write has succeeded, so a failed save leaves the document
  // under its old name, and the hook is called with the new one.
  if (GetPathName() != path) SetPathName(path, true);
  Relink(GetPathName());
  return true;
}

void CCircuitDoc::OnCloseDocument() {
  if (!keepOpen_) Relink({});
  ends_.Notify(this);
  // A document kept open is only emptied, and the object stays usable for the next open.
  if (keepOpen_) {
    DeleteContents();
    return;
  }
  Document::OnCloseDocument();
}

void CCircuitDoc::Serialize(kv::base::Archive& archive) {
  kv::base::File& file = *archive.GetFile();
  if (archive.IsStoring()) {
    WriteFileSignature(file, CircuitSignature());
    // One value is used for both ends of the file, so the leading and trailing stamps agree even
    // if the clock moves on during the write.
    const std::int32_t stamp = IsModified() ? CircuitTimeNow() : timeStamp_;
    archive << stamp;
    // The count leaves out empty slots, as does the loop below, and the two must agree. Elements
    // after a gap therefore get lower indices when the file is read back.
    archive << std::int32_t{2} << GetElementCount();
    for (auto& e : elements_)
      if (e) SerializeElement(archive, e);
    archive << stamp;
    return;
  }
  std::int32_t stamp = 0;
  bool tooOld = false;
  auto read = ReadElements(archive, stamp, tooOld);
  if (tooOld) Ask(kMsgCircuitTooOld, {}, kv::base::Buttons::Ok, kv::base::Icon::Warning);
  // This path takes over the elements and stamp alone. Nodes, label layout and extents are set up
  // in OnOpenDocument, which calls ReadElements itself.
  elements_ = std::move(read);
  timeStamp_ = stamp;
}

std::vector<std::unique_ptr<CCircElement>> CCircuitDoc::ReadElements(kv::base::Archive& archive, std::int32_t& stamp,
                                                                     bool& tooOld) {
  kv::base::File& file = *archive.GetFile();
  FileSignature signature = CircuitSignature();
  // The signature and the stamp are read from the file directly, so they must come before the
  // first value taken through the archive, which reads from the same file.
  ReadFileSignature(file, signature);
  unsigned char bytes[4];
  if (file.Read(bytes, 4) != 4)
    throw kv::base::FileException(kv::base::FileException::endOfFile, -1, archive.PathText());
  stamp = kv::base::Archive::Decode<std::int32_t>(bytes);
  std::int32_t version = 0;
  archive >> version;
  std::vector<std::unique_ptr<CCircElement>> list;
  tooOld = version <= 1;
  if (tooOld) return list;
  std::int32_t n = 0;
  archive >> n;
  // Every record needs at least a wire's bytes, and the trailing stamp follows them.
  const std::uint64_t left = archive.BytesLeft();
  // The check comes before the reserve, so a damaged count cannot ask for a huge block of memory.
  // With 104 bytes left, (104 - 4) / 25 allows 4 elements and a count of 5 is refused; with fewer
  // than 4 bytes left only a count of 0 passes.
  if (n < 0 || static_cast<std::uint64_t>(n) > (left >= 4 ? (left - 4) / kMinElementBytes : 0))
    throw ArchiveException(ArchiveException::badSchema, archive.PathText(),
                           "The circuit file gives " + std::to_string(n) + " elements, more than its bytes can hold.");
  list.reserve(static_cast<std::size_t>(n));
  for (std::int32_t i = 0; i < n; ++i) {
    std::unique_ptr<CCircElement> e;
    try {
      SerializeElement(archive, e);
    } catch (...) {
      kv::base::RethrowWithDetail("circuit element " + std::to_string(i));
    }
    e->index = static_cast<std::int32_t>(list.size());
    list.push_back(std::move(e));
  }
  std::int32_t trailing = 0;
  archive >> trailing;
  return list;
}

// ---------------------------------------------------------------------------------------------
// Labels

void CCircuitDoc::AddLabelObserver(LabelEventObserver* observer) {
  // New observers go to the front, so the latest one added is told first. The list holds plain
  // pointers, so an observer has to be removed before it is destroyed.
  labelObservers_.insert(labelObservers_.begin(), observer);
}

void CCircuitDoc::RemoveLabelObserver(LabelEventObserver* observer) {
  std::erase(labelObservers_, observer);
}

void CCircuitDoc::NotifyBlockSelected(const std::string& name) {
  const TypedLabelEvent event = TypedLabelEvent::Make(name.substr(0, 16), 0, 1);
  // An observer may add or remove observers while it is being told. The loop therefore runs over a
  // copy and checks the live list before each call, so one removed meanwhile is skipped and one
  // added meanwhile waits for the next event.
  const std::vector<LabelEventObserver*> observers = labelObservers_;
  for (LabelEventObserver* o : observers)
    if (std::find(labelObservers_.begin(), labelObservers_.end(), o) != labelObservers_.end()) o->Notify(event);
}

// ---------------------------------------------------------------------------------------------
// Element list

std::string CCircuitDoc::MakeUniqueName(const std::string& text, bool isBlock) const {
  // Gives the lowest free number, and a number is added even if the bare text is free. With "R(1)"
  // and "R(3)" taken, "R" becomes "R(2)". Blocks and other devices are searched apart, so a block
  // may share its name with a device of another type.
  for (int n = 1;; ++n) {
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, "(%d)", n);
    const std::string name = text + suffix;
    if (!FindDevice(name, -1, isBlock)) return name;
  }
}

// Returns null and changes nothing if the type has no prototype. The list owns the device, and the
// returned pointer stays good until that element is deleted, even if the list grows. Nodes are not
// renumbered until the edit is committed.
CCircDevice* CCircuitDoc::AddDevice(CircPoint point, std::int32_t type) {
  std::unique_ptr<CCircDevice> d = CloneDevicePrototype(type);
  if (!d) return nullptr;
  d->name = MakeUniqueName(d->name, type == CircuitType::kBlock);
  d->Offset(point);
  d->LayoutLabels();
  d->index = static_cast<std::int32_t>(elements_.size());
  CCircDevice* result = d.get();
  elements_.push_back(std::move(d));
  SetModifiedFlag(true);
  return result;
}

// Does not mark the document as modified; that is left to the caller.
void CCircuitDoc::AppendElement(std::unique_ptr<CCircElement> element) {
  element->index = static_cast<std::int32_t>(elements_.size());
  elements_.push_back(std::move(element));
}

bool CCircuitDoc::AddWire(const CCircWire& wire) {
  // A wire without length is dropped but still reported as success, since there is nothing to add.
  if (wire.t0 == wire.t1) return true;
  auto copy = std::make_unique<CCircWire>(wire);
  AppendElement(std::move(copy));
  SetModifiedFlag(true);
  return true;
}

void CCircuitDoc::DeleteElement(std::int32_t index, CircuitEditTarget* view) {
  if (index < 0 || static_cast<std::size_t>(index) >= elements_.size()) return;
  // The slot is emptied, not erased, so the indices held by the other elements and by the view's
  // selection stay right.
  elements_[static_cast<std::size_t>(index)].reset();
  if (view) view->selection.erase(index);
}

bool CCircuitDoc::FreePlaceForDevice(CircPoint point, CircuitEditTarget* view) {
  for (std::size_t i = 0; i < elements_.size(); ++i) {
    auto* d = dynamic_cast<CCircDevice*>(elements_[i].get());
    if (!d) continue;
    const CircPoint a = d->GetTerminal(0), b = d->GetTerminal(1);
    // Only a device lying level with its left terminal exactly on the point is in the way. With
    // terminals (40, 20) and (0, 20) the point (0, 20) is taken, while (40, 20) is not.
    if (a.y != b.y || std::min(a.x, b.x) != point.x || a.y != point.y) continue;
    if (view) view->selection = {static_cast<std::int32_t>(i)};
    if (Ask(kMsgCircuitPlaceTaken, {}, kv::base::Buttons::OkCancel, kv::base::Icon::Question) != kv::base::IDOK)
      return false;
    DeleteElement(static_cast<std::int32_t>(i), view);
  }
  return true;
}

CCircDevice* CCircuitDoc::FindDevice(const std::string& name, std::int32_t exceptIndex, bool isBlock) const {
  for (const auto& e : elements_) {
    auto* d = dynamic_cast<CCircDevice*>(e.get());
    if (d && d->index != exceptIndex && (d->type == CircuitType::kBlock) == isBlock && d->name == name) return d;
  }
  return nullptr;
}

std::int32_t CCircuitDoc::GetElementCount() const {
  return static_cast<std::int32_t>(std::count_if(elements_.begin(), elements_.end(), [](auto& e) { return e != nullptr; }));
}

// Nodes are numbered in the order their points are first met. Wires (0,0)-(10,0) and
// (10,0)-(10,10) give nodes 0, 1 and 1, 2; the shared point counts two terminals, so only the
// outer ends are free.
void CCircuitDoc::RebuildNodes() {
  nodeMap_.clear();
  nodeCount_ = 0;
  for (auto& e : elements_) {
    if (!e) continue;
    for (int t = 0; t < 2; ++t) {
      auto [it, added] = nodeMap_.try_emplace(e->GetTerminal(t), NodeEntry{nodeCount_, 0});
      if (added) ++nodeCount_;
      ++it->second.terminals;
      e->node[t] = static_cast<std::int32_t>(it->second.node);
    }
  }
  // Needs a second pass, because whether a terminal is alone at its point is known only after all
  // have been counted.
  for (auto& e : elements_)
    if (e)
      for (int t = 0; t < 2; ++t) e->free[t] = nodeMap_[e->GetTerminal(t)].terminals == 1;
}

bool CCircuitDoc::RemoveDuplicateWire(CircuitEditTarget* view) {
  for (std::size_t i = 0; i < elements_.size(); ++i) {
    if (!IsWire(elements_[i])) continue;
    const CircPoint a = elements_[i]->GetTerminal(0), b = elements_[i]->GetTerminal(1);
    for (std::size_t j = 0; j < elements_.size(); ++j) {
      if (j == i || !elements_[j]) continue;
      const CircPoint c = elements_[j]->GetTerminal(0), d = elements_[j]->GetTerminal(1);
      // The ends may match in either order. The other element may also be a device, in which case
      // the wire across it goes and the device stays. One wire is removed per call.
      if ((a == c && b == d) || (a == d && b == c)) {
        DeleteElement(static_cast<std::int32_t>(i), view);
        return true;
      }
    }
  }
  return false;
}

// The index must be that of a live wire, since the cast is not checked. The wire at the index
// survives and grows; its neighbour is deleted.
bool CCircuitDoc::MergeAtTerminal(std::int32_t wireIndex, int terminal, CircuitEditTarget* view) {
  auto* w = static_cast<CCircWire*>(elements_[static_cast<std::size_t>(wireIndex)].get());
  const CircPoint p = w->GetTerminal(terminal);
  int found = 0;
  std::size_t other = 0;
  int otherTerminal = 0;
  for (std::size_t j = 0; j < elements_.size(); ++j) {
    if (static_cast<std::int32_t>(j) == wireIndex || !elements_[j]) continue;
    for (int t = 0; t < 2; ++t)
      if (elements_[j]->GetTerminal(t) == p) {
        if (elements_[j]->IsDevice()) return false;
        ++found;
        other = j;
        otherTerminal = t;
      }
  }
  // No other terminal means a loose end, and two or more mean a junction that has to stay. With
  // exactly one, the merge leaves no terminal at the joint, so NormalizeWires does not split the
  // wire there again.
  if (found != 1) return false;
  auto* o = static_cast<CCircWire*>(elements_[other].get());
  if (!(o->orientation == w->orientation)) return false;
  (terminal == 0 ? w->t0 : w->t1) = o->GetTerminal(1 - otherTerminal);
  DeleteElement(static_cast<std::int32_t>(other), view);
  return true;
}

bool CCircuitDoc::NormalizeWires(CircuitEditTarget* view) {
  bool changed = true;
  // Each change removes a wire or splits one at a terminal of the bounded set, so the passes end.
  while (changed) {
    changed = false;
    // 1. Split wires at terminals lying inside them.
    for (std::size_t i = 0; i < elements_.size() && !changed; ++i) {
      if (!elements_[i]) continue;
      for (int t = 0; t < 2 && !changed; ++t) {
        const CircPoint p = elements_[i]->GetTerminal(t);
        for (std::size_t j = 0; j < elements_.size(); ++j) {
          if (!IsWire(elements_[j])) continue;
          auto* w = static_cast<CCircWire*>(elements_[j].get());
          if (!w->ContainsInnerPoint(p)) continue;
          // A wire (0,0)-(20,0) with a terminal at (10,0) becomes (10,0)-(20,0) under its old
          // index, and (0,0)-(10,0) is appended as a new one. The orientation is copied because
          // merging compares it.
          CCircWire first(w->t0, p);
          first.orientation = w->orientation;
          w->t0 = p;
          AddWire(first);
          changed = true;
          break;
        }
      }
    }
    // After any change the passes start over from the splitting, so each later step works on wires
    // that have no terminal inside them.
    if (changed) continue;
    // 2. Zero length.
    for (std::size_t i = 0; i < elements_.size() && !changed; ++i)
      if (IsWire(elements_[i]) && elements_[i]->GetTerminal(0) == elements_[i]->GetTerminal(1)) {
        // A wire without length would put two terminals on one point and so keep the wires on
        // either side from merging.
        DeleteElement(static_cast<std::int32_t>(i), view);
        changed = true;
      }
    // Duplicates have to go before merging. Two wires (0,0)-(10,0) would otherwise merge at (10,0)
    // into one from (0,0) to (0,0), and the next pass would delete the connection altogether.
    if (changed) continue;
    // 3. Duplicates.
    if (RemoveDuplicateWire(view)) {
      changed = true;
      continue;
    }
    // 4. Merge wires meeting end to end in one line with nothing else at the joint.
    for (std::size_t i = 0; i < elements_.size() && !changed; ++i)
      if (IsWire(elements_[i]))
        for (int t = 0; t < 2 && !changed; ++t) changed = MergeAtTerminal(static_cast<std::int32_t>(i), t, view);
  }
  return true;
}

CircRectF CCircuitDoc::ComputeExtents() const {
  bool any = false;
  CircRectF r{-150, -150, 150, 150};
  for (const auto& e : elements_) {
    if (!e) continue;
    // The first element replaces the default square rather than joining it, so a circuit far from
    // the origin does not stretch back to it.
    r = any ? r.United(e->GetBounds()) : e->GetBounds();
    any = true;
  }
  const float w = r.right - r.left, h = r.bottom - r.top;
  // Small circuits get at least a 300 by 300 square about their centre. Bounds of 0 to 100 by 0 to
  // 40 have the centre (50, 20) and become -100 to 200 by -130 to 170. If either side reaches 300
  // the bounds stay as they are.
  if (std::max(w, h) < 300) {
    const float cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    r = r.United({cx - 150, cy - 150, cx + 150, cy + 150});
  }
  return r;
}

// Tidying comes first because it adds, moves and deletes wires, which would make node numbers and
// extents worked out earlier out of date. The views are told last, when all is consistent.
void CCircuitDoc::CommitEdit(CircuitEditTarget* view) {
  NormalizeWires(view);
  RebuildNodes();
  extents_ = ComputeExtents();
  SetModifiedFlag(true);
  UpdateAllViews(nullptr, 0);
}

bool CCircuitDoc::BuildNetlist(CircuitNetlist& netlist) {
  // Nodes are renumbered first, so edits not yet committed are taken into account. Records follow
  // the order of the list without its empty slots, so a record's position can differ from its
  // element's index.
  RebuildNodes();
  netlist.records.clear();
  for (const auto& e : elements_) {
    if (!e) continue;
    CircuitElementTexts r;
    e->GetDeviceData(r);
    netlist.records.push_back(std::move(r));
  }
  return true;
}
