/*
 * Keeps the labels of a data file in one shared object, so that holders of the same file see the
 * same edits, and moves them between memory, disk, clipboard and editor. A registry of weak
 * pointers finds a live object by kind and path or name; Open fills it and the destructor clears
 * the entry. Edits go through TouchAll, which moves the change stamps past the saved ones; a save
 * waits for the clock, writes, and brings both stamps level again. The editor factory and the
 * document collectors are hooks installed from outside, used when a label is edited or views are
 * refreshed.
 */
#include "data/library/data_labels.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <thread>
#include <unistd.h>
#include <utility>

#include "data/kinds/kinds.h"
#include "platform/base/io/atomic_file.h"
#include "platform/base/io/file.h"
#include "platform/base/res/message_box.h"
#include "platform/base/res/resource_module.h"
#include "platform/doc/document.h"
#include "platform/doc/hint.h"
#include "kit/format/file_signature.h"
#include "res/kelvane.h"
#include "res/platform.h"

namespace {

// A change in the second of the last save is stamped with the next second (the stamps count
// whole seconds), and results, stamped with the clock when they are written, count as current
// when they are not older than the data. So a save waits for the clock to reach the stamp it
// writes: no data file is stamped ahead of the clock, and a solve that follows the save never
// writes results that look older than it. A stamp further ahead (a damaged file) is not waited
// for.
void WaitForClockToReach(std::int32_t stamp) {
  const auto now = [] { return static_cast<std::int64_t>(LabelStampNow()); };
  // Compared in 64 bits, so adding 2 cannot overflow near the int32 limit. The bound also limits
  // the wait: with the clock at 1000, a stamp of 1001 is waited for and one of 1003 is not.
  if (static_cast<std::int64_t>(stamp) > now() + 2) return;
  while (now() < static_cast<std::int64_t>(stamp)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

using Key = std::pair<int, std::string>;

// Holds weak pointers, so an entry here does not keep a library alive; its holders do.
std::map<Key, std::weak_ptr<DataLabels>>& Registry() {
  static std::map<Key, std::weak_ptr<DataLabels>> registry;
  return registry;
}

DataEditorFactory& EditorFactory() {
  static DataEditorFactory factory;
  return factory;
}

std::map<int, LabelDocumentCollector>& Collectors() {
  static std::map<int, LabelDocumentCollector> collectors;
  return collectors;
}

std::string Text(const char* s) { return s ? std::string(s) : std::string(); }

/// One spelling per file: absolute and lexically normal, so "a/../b.des" and "b.des" share.
std::string PathKey(const char* s) {
  std::string text = Text(s);
  if (text.empty()) return text;
  std::error_code error;
  // A relative path is resolved against the current directory, so the same text gives another key
  // once that directory changes.
  std::filesystem::path p = std::filesystem::absolute(text, error);
  if (error) return text;
  return p.lexically_normal().string();
}

/// Smallest stored record: size field and name.
constexpr std::uint64_t kMinRecordBytes = 18;

struct Header {
  int version = 0;
  int listCount = 3;
  std::int32_t stamp = 0;
  int kind = KindCode(ProblemKind::Electrostatics);
  std::uint16_t counts[4] = {};
  std::int32_t offsets[4] = {};
};

Header ReadHeader(kv::base::File& file) {
  FileSignature signature{kDataFileMagic, kDataFileNewestVersion, 0};
  ReadFileSignature(file, signature);
  Header h;
  h.version = signature.version;
  // Versions above 300 have a fourth list entry, so what follows the signature takes 34 bytes
  // instead of 28: 8 fixed, 6 for each list, 2 reserved.
  h.listCount = signature.version > 300 ? 4 : 3;
  std::uint8_t fixed[8];
  file.ReadExact(fixed, sizeof fixed);
  std::int16_t kind;
  std::memcpy(&h.stamp, fixed, 4);
  std::memcpy(&kind, fixed + 4, 2);
  h.kind = kind;
  for (int i = 0; i < h.listCount; ++i) {
    std::uint8_t entry[6];
    file.ReadExact(entry, sizeof entry);
    std::memcpy(&h.counts[i], entry, 2);
    std::memcpy(&h.offsets[i], entry + 2, 4);
  }
  std::uint8_t reserved[2];
  file.ReadExact(reserved, sizeof reserved);
  return h;
}

// Reads the lists one after another from the current position, which must be just behind the
// header; the stored offsets are not used to seek. Records are appended to what the lists already
// hold.
void ReadLists(kv::base::File& file, const Header& h, std::array<LabelList, 4>& lists) {
  for (int i = 0; i < h.listCount; ++i) {
    // A count the remaining bytes cannot hold is a truncated file, not an allocation.
    if (std::uint64_t(h.counts[i]) * kMinRecordBytes > file.BytesLeft())
      kv::base::FileException::ThrowEndOfFile(file.PathText(), "Its label list " + std::to_string(i) + " counts " +
                                                                    std::to_string(h.counts[i]) +
                                                                    " records, more than the file holds.");
    lists[i].ReadLabels(file, h.counts[i]);
  }
}

}  // namespace

DataEditorFactory SetDataEditorFactory(DataEditorFactory factory) {
  return std::exchange(EditorFactory(), std::move(factory));
}

int AddLabelDocumentCollector(LabelDocumentCollector collector) {
  static int next = 1;
  // Handles count up from 1 and are not reused after a removal, so a stale handle cannot remove a
  // later collector.
  Collectors()[next] = std::move(collector);
  return next++;
}

void RemoveLabelDocumentCollector(int handle) { Collectors().erase(handle); }

std::uint16_t RegisterLabelClipboardFormat(const char* name) {
  static std::map<std::string, std::uint16_t> formats;
  // The id comes from the map size before the insertion: the first name gets 0xC000, the second
  // 0xC001. For a name already present emplace changes nothing and the earlier id is returned.
  auto [it, added] = formats.emplace(Text(name), std::uint16_t(0xC000 + formats.size()));
  return it->second;
}

DataLabels::DataLabels(int kind, std::string path, std::string name)
    : kind_(DataKindOf(kind)), path_(std::move(path)), name_(std::move(name)) {
  // The name table is indexed by the code as passed, not by kind_, so the code is checked first;
  // for an unknown one the format stays 0.
  if (IsKnownKindCode(kind))
    clipboardFormat_ = RegisterLabelClipboardFormat(DataItemFormatNames[kind]);
}

// When the last holder lets go, the registry's weak pointer has already expired. The expired()
// test spares an entry that belongs to another live library under the same key. The key must be
// built as in Open: the path, or the name when there is no path.
DataLabels::~DataLabels() {
  auto& registry = Registry();
  auto it = registry.find(Key{kind_, path_.empty() ? name_ : path_});
  if (it != registry.end() && it->second.expired()) registry.erase(it);
}

int DataLabels::ListSlot(int index) {
  if (index < 0 || index > 3) throw std::out_of_range("label list index outside 0-3");
  return index;
}

std::shared_ptr<DataLabels> DataLabels::Find(int kind, const std::string& pathOrName) {
  // The text is tried as given first, which finds libraries registered by name, and only then as a
  // path in its normal form.
  auto it = Registry().find(Key{DataKindOf(kind), pathOrName});
  if (it == Registry().end() && !pathOrName.empty())
    it = Registry().find(Key{DataKindOf(kind), PathKey(pathOrName.c_str())});
  return it == Registry().end() ? nullptr : it->second.lock();
}

std::shared_ptr<DataLabels> DataLabels::Open(int kind, const char* path, const char* name) {
  const std::string p = PathKey(path), n = Text(name);
  const Key key{DataKindOf(kind), p.empty() ? n : p};
  if (key.second.empty()) return nullptr;
  auto& registry = Registry();
  if (auto it = registry.find(key); it != registry.end()) return it->second.lock();

  // The file is read before the library is registered, so a reading error destroys the new object
  // and the next Open starts afresh. A path without a file gives an empty library, registered all
  // the same.
  std::shared_ptr<DataLabels> labels(new DataLabels(kind, p, n));
  std::error_code error;
  if (!p.empty() && std::filesystem::exists(p, error)) {
    kv::base::File file(p, kv::base::File::modeRead | kv::base::File::shareDenyWrite);
    labels->Read(file);
    // Read set the saved stamps from the header; this brings the change stamps level with them, so
    // a freshly read library does not count as modified.
    labels->TouchAll(false);
  }
  registry[key] = labels;
  return labels;
}

std::shared_ptr<DataLabels> DataLabels::CloneForPath(const char* newPath) const {
  const Key key{kind_, PathKey(newPath)};
  if (key.second.empty()) return nullptr;
  // Only a live library blocks the path; an expired entry is replaced below.
  if (auto it = Registry().find(key); it != Registry().end() && !it->second.expired()) return nullptr;
  std::shared_ptr<DataLabels> copy(new DataLabels(kind_, key.second, std::string()));
  copy->TakeContentOf(*this);
  Registry()[key] = copy;
  return copy;
}

// Kind, path and name stay as they are: the registry key is built from them and must not change
// while the object lives.
void DataLabels::TakeContentOf(const DataLabels& other) {
  if (&other == this) return;
  clipboardFormat_ = other.clipboardFormat_;
  dragging = other.dragging;
  threeDimensional = other.threeDimensional;
  lists_ = other.lists_;
}

void DataLabels::Read(kv::base::File& file) {
  const Header h = ReadHeader(file);
  threeDimensional = h.version > 300;
  // Both sides go through DataKindOf, so a header with another kind code is accepted when the two
  // share a data kind. The test comes before any label is read.
  if (DataKindOf(h.kind) != DataKindOf(kind_))
    throw kv::base::ArchiveException(kv::base::ArchiveException::badIndex, file.PathText(),
                                     "Its header names the kind " + std::to_string(h.kind) +
                                         ", which is not the kind of these labels.");
  // The header has one stamp for the whole file, so all four lists get it.
  for (LabelList& list : lists_) list.SetSavedStamp(h.stamp);
  ReadLists(file, h, lists_);
}

void DataLabels::Write(kv::base::File& file) const {
  // The fourth list is stored only for a 3D library with labels in it. Otherwise three lists go
  // out as version 300, and Read takes threeDimensional from the version.
  const int n = threeDimensional && lists_[3].Count() > 0 ? 4 : 3;
  // Checked before the first byte is written. The count field has 16 bits, so 65536 labels would
  // be stored as 0.
  for (int i = 0; i < n; ++i)
    if (lists_[i].Count() > kMaxLabelsPerList)
      throw kv::base::ArchiveException(kv::base::ArchiveException::badIndex, file.PathText());
  file.Write(kDataFileMagic, 2);
  file.Write(n == 4 ? " 600" : " 300", 4);
  // The header stands before the records but holds their offsets, which are known only once the
  // records are written. A blank of the final size therefore keeps its place and is overwritten at
  // the end. With three lists it takes 28 bytes, so in a file that begins with the signature the
  // first list starts at byte 34.
  const std::uint64_t headerAt = file.GetPosition();
  const std::size_t headerBytes = 6 * n + 10;
  const std::vector<std::uint8_t> blank(headerBytes, 0);
  file.Write(blank.data(), blank.size());

  std::vector<std::uint8_t> header(headerBytes, 0);
  // List 0 speaks for the whole file. That works because the edits in this class touch all lists
  // together, whichever one was changed.
  const std::int32_t stamp = lists_[0].ChangeStamp();
  const std::int16_t kind = static_cast<std::int16_t>(kind_);
  std::memcpy(&header[0], &stamp, 4);
  std::memcpy(&header[4], &kind, 2);
  for (int i = 0; i < n; ++i) {
    const std::int32_t offset = static_cast<std::int32_t>(file.GetPosition());
    std::uint16_t count = 0;
    for (const LabelData& r : lists_[i].Labels()) {
      r.Write(file);
      ++count;
    }
    // The entries follow the 8 fixed bytes: list 1 has its count at 14 and its offset at 16.
    std::memcpy(&header[8 + 6 * i], &count, 2);
    std::memcpy(&header[10 + 6 * i], &offset, 4);
  }
  file.Seek(static_cast<std::int64_t>(headerAt), kv::base::File::begin);
  file.Write(header.data(), header.size());
}

// The order matters: -1 sets the saved stamp to the clock, then Touch(false) copies it to the
// change stamp. Reversed, the change stamp would keep the older saved time.
void DataLabels::SaveStampsNow() {
  for (LabelList& list : lists_) {
    list.SetSavedStamp(-1);
    list.Touch(false);
  }
}

void DataLabels::SaveTo(kv::base::File& file) {
  // After a save at 1000 and an edit in the same second the change stamp is 1001, so the write
  // starts once the clock shows 1001. The saved stamp taken afterwards then does not fall before
  // the one in the file.
  WaitForClockToReach(lists_[0].ChangeStamp());
  Write(file);
  SaveStampsNow();
}

bool DataLabels::IsReadOnlyFile() const {
  // A file without any write permission bit is read-only even for a user whom access()
  // would let write (the superuser); the atomic save would otherwise replace it.
  std::error_code error;
  const auto status = std::filesystem::status(path_, error);
  // A path with no file yet is not read-only, so a first save can create it. A failed status query
  // is answered the same way and leaves the error to the write.
  if (error || !std::filesystem::exists(status)) return false;
  using std::filesystem::perms;
  const perms writable = perms::owner_write | perms::group_write | perms::others_write;
  return (status.permissions() & writable) == perms::none || ::access(path_.c_str(), W_OK) != 0;
}

void DataLabels::WriteToPath() {
  WaitForClockToReach(lists_[0].ChangeStamp());
  kv::base::AtomicSaveFile file(path_);
  Write(file);
  file.Commit();
  // Reached only after the commit. If writing or committing throws, the stamps are untouched and
  // the library still counts as modified.
  SaveStampsNow();
}

bool DataLabels::SaveIfModified() {
  if (!IsModified()) return true;
  if (path_.empty() || IsReadOnlyFile()) return false;
  WriteToPath();
  return true;
}

bool DataLabels::SaveModified() {
  if (!IsModified()) return true;
  std::string shown;
  if (!path_.empty()) {
    shown = std::filesystem::path(path_).filename().string();
    if (shown.empty()) shown = path_;
  } else {
    shown = name_.empty() ? kv::base::LoadResString(kv::res::platform::IDS_UNTITLED) : name_;
  }
  const int answer =
      kv::base::MessageBoxRes(kv::res::platform::IDP_ASK_TO_SAVE, kv::base::Buttons::YesNoCancel, kv::base::Icon::Warning,
                              kv::base::FormatArgs{kv::base::FormatArg(shown)});
  if (answer == kv::base::IDCANCEL) return false;
  // No lets the caller go on, while the changes stay in memory and the library stays modified.
  if (answer == kv::base::IDNO) return true;
  if (path_.empty() || IsReadOnlyFile()) return false;
  WriteToPath();
  return true;
}

bool DataLabels::IsModified() const {
  return std::any_of(lists_.begin(), lists_.end(), [](const LabelList& l) { return l.IsModified(); });
}

void DataLabels::TouchAll(bool changed) {
  for (LabelList& list : lists_) list.Touch(changed);
}

void DataLabels::SetModified(bool modified) { TouchAll(modified); }

LabelData& DataLabels::NewLabel(int list) {
  std::string name = kv::base::LoadResString(kv::res::kelvane::IDS_LABEL_DEFAULT_NAME);
  if (name.empty()) name = "Label";
  LabelList& l = GetList(list);
  LabelData& record = l.Add(name.c_str());
  // The label is already in the list when it is made unique: with "Label" taken, a new "Label"
  // becomes "Label (2)".
  l.MakeUniqueName(record);
  TouchAll(true);
  return record;
}

bool DataLabels::EditLabel(const char* name, int list, const ProblemDescriptor& problem) {
  LabelList& l = GetList(list);
  bool created = false;
  LabelData* record = l.Find(name);
  if (!record) {
    record = &l.Add(name);
    created = true;
  }
  // lock() gives null for an object that no shared_ptr holds. Without it, or without a factory, no
  // editor runs and result stays 0, which is handled like a cancel.
  std::shared_ptr<DataLabels> self = weak_from_this().lock();
  std::unique_ptr<ILabelDataEditor> editor;
  if (self && EditorFactory()) editor = EditorFactory()(kind_, self);
  int result = 0;
  if (editor) {
    // List 2 is edited as edges in a 3D problem and as vertices otherwise; list 3 goes to the
    // vertex editor.
    if (list == 0)
      result = editor->EditBlockLabel(*record, problem);
    else if (list == 1 || (list == 2 && problem.Is3D()))
      result = editor->EditEdgeLabel(*record, problem);
    else
      result = editor->EditVertexLabel(*record, problem);
  }
  if (result == 0) {
    // The created record itself goes: a name cut to 16 characters may also be held by an
    // older label, which removing by name would take instead.
    if (created) {
      auto& records = l.Labels();
      auto it = std::find_if(records.begin(), records.end(),
                             [record](const LabelData& r) { return &r == record; });
      if (it != records.end()) records.erase(it);
    }
    return created;
  }
  // Accepting a new label is a change in itself, even when the editor reports 1. For an existing
  // label only a negative result moves the stamps.
  if (created || result < 0) {
    TouchAll(true);
    return true;
  }
  return false;
}

void DataLabels::RemoveLabel(const char* name, int list) {
  GetList(list).Remove(name);
  TouchAll(true);
}

void DataLabels::RenameLabel(const char* oldName, const char* newName, int list) {
  // Rename throws when the new name is taken, so a refused rename does not reach TouchAll and
  // leaves the stamps alone.
  GetList(list).Rename(oldName, newName);
  TouchAll(true);
}

std::vector<std::uint8_t> DataLabels::CopyLabelPayload(const char* name, int list) const {
  const LabelData* record = GetList(list).Find(name);
  if (!record) return {};
  // A label without items gives 22 bytes: 4 for the list index, 2 for the record size and 16 for
  // the name.
  kv::base::MemFile file(4096);
  const std::int32_t index = list;
  file.Write(&index, 4);
  record->Write(file);
  return file.Detach();
}

LabelData& DataLabels::PasteLabel(std::span<const std::uint8_t> payload) {
  std::vector<std::uint8_t> copy(payload.begin(), payload.end());
  kv::base::MemFile file(copy.data(), copy.size());
  std::int32_t index = -1;
  file.ReadExact(&index, 4);
  if (index < 0 || index > 3)
    kv::base::FileException::ThrowEndOfFile(file.PathText(), "The pasted label names the list " + std::to_string(index) + ".");
  LabelList& list = lists_[index];
  // A payload that ends too early throws here before anything is appended, so the list and the
  // stamps stay as they were.
  LabelData& record = list.ReadOne(file);
  list.MakeUniqueName(record);
  TouchAll(true);
  return record;
}

void DataLabels::CollectDocuments(std::vector<kv::doc::Document*>& out) const {
  // A collector must not remove itself during the call, because erasing its entry would invalidate
  // this loop. A document appended by two collectors is in the result twice.
  for (auto& [handle, collector] : Collectors())
    if (collector) collector(*this, out);
}

void DataLabels::UpdateAllViews(kv::doc::View* sender, int hint, const char* labelName) const {
  std::vector<kv::doc::Document*> documents;
  CollectDocuments(documents);
  for (kv::doc::Document* document : documents)
    document->UpdateAllViews(sender, hint, kv::doc::HintObject::Of(labelName));
}

// Unlike DataLabels::Read, this accepts a file of another kind and returns stamp and kind as
// stored. For a file of three lists the fourth offset stays 0.
DataFileSummary ReadDataFileSummary(kv::base::File& file) {
  const Header h = ReadHeader(file);
  DataFileSummary summary;
  summary.version = h.version;
  summary.stamp = h.stamp;
  summary.kind = h.kind;
  summary.listCount = h.listCount;
  std::copy(std::begin(h.offsets), std::end(h.offsets), summary.offsets);
  ReadLists(file, h, summary.lists);
  return summary;
}
