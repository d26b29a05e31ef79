#pragma once
// Label libraries: the label data of one data file (four label lists, the data kind, the
// path) shared by every holder of that file through a process-wide registry keyed by
// {data kind, path or name}. The library reads and writes the data file format and sends view
// updates to the documents that use it. User-interface thread only.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/problem_kind.h"
#include "data/records/label_data.h"

namespace kv::base {
class File;
}
namespace kv::doc {
class Document;
class View;
}  // namespace kv::doc
struct ProblemDescriptor;
class DataLabels;

/// Edits one label record of a library (the label property sheets of each kind). Results:
/// 0 cancelled, 1 accepted unchanged, -1 accepted and changed.
class ILabelDataEditor {
public:
  virtual ~ILabelDataEditor() = default;
  virtual int EditBlockLabel(LabelData& record, const ProblemDescriptor& problem) = 0;
  virtual int EditEdgeLabel(LabelData& record, const ProblemDescriptor& problem) = 0;
  virtual int EditVertexLabel(LabelData& record, const ProblemDescriptor& problem) = 0;
};

/// Makes the editor of a data kind for a library; installed by the editors' layer. Returns
/// the previous factory.
using DataEditorFactory =
    std::function<std::unique_ptr<ILabelDataEditor>(int dataKind, std::shared_ptr<DataLabels>)>;
DataEditorFactory SetDataEditorFactory(DataEditorFactory factory);

/// Appends the open documents that use a library (problems by data and library file, data
/// documents of the path, circuits); each layer that has such documents installs one.
using LabelDocumentCollector =
    std::function<void(const DataLabels& labels, std::vector<kv::doc::Document*>& out)>;
/// Adds a collector; returns a handle for RemoveLabelDocumentCollector.
int AddLabelDocumentCollector(LabelDocumentCollector collector);
void RemoveLabelDocumentCollector(int handle);

/// The id of a clipboard format name (stable for the process, from 0xC000).
std::uint16_t RegisterLabelClipboardFormat(const char* name);

/// Signature and newest version text of data files.
inline constexpr char kDataFileMagic[] = "ED";
inline constexpr char kDataFileNewestVersion[] = " 600";
/// Largest number of labels a list can hold in a data file.
inline constexpr std::size_t kMaxLabelsPerList = 65535;

class DataLabels : public std::enable_shared_from_this<DataLabels> {
public:
  ~DataLabels();
  DataLabels(const DataLabels&) = delete;
  DataLabels& operator=(const DataLabels&) = delete;

  /// The live library of {data kind, path or name}, or a new one read from the path when the
  /// file exists. Empty for an empty key. Reading errors reach the caller and leave nothing
  /// registered.
  static std::shared_ptr<DataLabels> Open(int kind, const char* path, const char* name);
  /// The live library of a key, or empty (no file is read).
  static std::shared_ptr<DataLabels> Find(int kind, const std::string& pathOrName);
  /// A deep copy registered under the new path; empty when that path is registered already.
  std::shared_ptr<DataLabels> CloneForPath(const char* newPath) const;
  /// Replaces this library's lists and flags by a copy of another's (the labels of a file
  /// that was just written over the path this library stands for).
  void TakeContentOf(const DataLabels& other);

  /// Reads a data file from the file's position (signature, header, lists by count).
  void Read(kv::base::File& file);
  /// Writes the data file; the file is left after the header.
  void Write(kv::base::File& file) const;
  /// Write, then all lists saved now and unchanged.
  void SaveTo(kv::base::File& file);
  /// Writes the file (atomically) when modified; false for a read-only file.
  bool SaveIfModified();
  /// Asks whether to save (message 61699): false on Cancel or when a Yes meets a read-only
  /// file.
  bool SaveModified();
  bool IsModified() const;
  void SetModified(bool modified);
  std::int32_t SavedStamp() const { return lists_[0].SavedStamp(); }

  LabelList& GetList(int index) { return lists_[ListSlot(index)]; }
  const LabelList& GetList(int index) const { return lists_[ListSlot(index)]; }
  LabelData* FindLabel(const char* name, int list) { return GetList(list).Find(name); }
  /// Appends a label named by string 2001 (made unique) and marks the library changed.
  LabelData& NewLabel(int list);
  /// Runs the kind's editor on the label (created when absent); true when views need a refresh.
  bool EditLabel(const char* name, int list, const ProblemDescriptor& problem);
  void RemoveLabel(const char* name, int list);
  /// Message 101 and LabelNameTaken when the new name is in use.
  void RenameLabel(const char* oldName, const char* newName, int list);
  /// The clipboard payload of a label: int32 list index and the stored record; empty when the
  /// label does not exist.
  std::vector<std::uint8_t> CopyLabelPayload(const char* name, int list) const;
  /// Appends the label of a clipboard payload to its list (made unique) and returns it;
  /// FileException endOfFile for a short payload or a list index outside 0-3.
  LabelData& PasteLabel(std::span<const std::uint8_t> payload);

  void CollectDocuments(std::vector<kv::doc::Document*>& out) const;
  /// Updates the views of every document that uses the library; hint is the list index, the
  /// label name (or null for all) travels as the hint object.
  void UpdateAllViews(kv::doc::View* sender, int hint, const char* labelName) const;

  int Kind() const { return kind_; }
  const std::string& Path() const { return path_; }
  const std::string& Name() const { return name_; }
  std::uint16_t ClipboardFormat() const { return clipboardFormat_; }
  bool dragging = false;     ///< one of the labels is being dragged out of a view
  bool threeDimensional = false;  ///< holds the four lists of a 3D problem

private:
  DataLabels(int kind, std::string path, std::string name);
  static int ListSlot(int index);
  void TouchAll(bool changed);
  void SaveStampsNow();
  bool IsReadOnlyFile() const;
  void WriteToPath();

  int kind_;
  std::string path_;
  std::string name_;
  std::uint16_t clipboardFormat_ = 0;
  std::array<LabelList, 4> lists_{LabelList(0), LabelList(1), LabelList(2), LabelList(3)};
};

/// What a data file holds, for the dump tool and tests: version, header fields, lists.
struct DataFileSummary {
  int version = 0;
  std::int32_t stamp = 0;
  int kind = KindCode(ProblemKind::Electrostatics);
  int listCount = 0;
  std::int32_t offsets[4] = {};
  std::array<LabelList, 4> lists{LabelList(0), LabelList(1), LabelList(2), LabelList(3)};
};
DataFileSummary ReadDataFileSummary(kv::base::File& file);
