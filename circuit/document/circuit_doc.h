#pragma once
// CCircuitDoc: the document of one circuit drawn from devices and wires on an integer grid.
// It owns the element list (an element's index is its slot; deleting leaves a null slot),
// numbers the nodes, keeps the wires tidy after every edit, owns the undo history and reads
// and writes the circuit file (".kcr"). Problem documents of the circuit kinds link it.
//
// Circuit file: "EY", " 500", int32 time stamp, then int32 archive version 2, int32 count,
// the element records (kind byte, body) and the time stamp again.

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "circuit/elements/circuit_element.h"
#include "platform/doc/document.h"
#include "problem/document/linked_interfaces.h"

class CircuitUndoHistory;
class CircuitNetlist;

/// What a view of the circuit shares with the document: its selection.
class CircuitEditTarget {
public:
  virtual ~CircuitEditTarget() = default;
  /// Told after the selection changed.
  virtual void OnSelectionChanged() {}
  std::set<std::int32_t> selection;
};

/// A circuit file that is not there: offered as a new circuit (%1: the path).
inline constexpr unsigned kMsgCircuitMissingFile = 44500;
inline constexpr unsigned kMsgCircuitOpenElsewhere = 4016;
inline constexpr unsigned kMsgCircuitTooOld = 5109;
inline constexpr unsigned kMsgCircuitPlaceTaken = 5110;

/// The bytes of a circuit file with both its time stamps zeroed: two saves of the same circuit
/// a second apart compare equal this way.
std::string CircuitFileWithoutTimeStamps(std::string bytes);

class CCircuitDoc : public kv::doc::Document, public ProblemCircuitDocument {
public:
  /// keepOpen: a document of the netlist reader or of a result view, never linked to problems.
  explicit CCircuitDoc(bool keepOpen = false);
  ~CCircuitDoc() override;

  // Framework.
  bool OnNewDocument() override;
  /// A missing file asks message 1008 (not when embedded or quiet: then an empty circuit
  /// under that name); a damaged file is refused and leaves the document as it was.
  bool OnOpenDocument(const std::filesystem::path& path) override;
  /// Refuses the path of another open circuit (message 4016); saves atomically.
  bool OnSaveDocument(const std::filesystem::path& path) override;
  void OnCloseDocument() override;
  void DeleteContents() override;
  void Serialize(kv::base::Archive& archive) override;
  void SetModifiedFlag(bool modified = true) override;
  /// The linked problem's commands (solve, results, the problem's views) go to it first.
  bool OnCmdMsg(kv::doc::CommandId id, int code, kv::doc::CmdUI* ui, void* extra) override;

  // Problem links.
  kv::doc::Document& AsDocument() override { return *this; }
  void SetProblem(CProblemDoc* problem) override { linkedProblem_ = problem; }
  void ForgetProblem(CProblemDoc* problem) override {
    if (linkedProblem_ == problem) linkedProblem_ = nullptr;
  }
  void AddLabelObserver(LabelEventObserver* observer) override;
  void RemoveLabelObserver(LabelEventObserver* observer) override;
  CProblemDoc* LinkedProblem() const { return linkedProblem_; }
  /// Tells every label observer (last added first) to show the block label of that name.
  void NotifyBlockSelected(const std::string& name);
  ObservableTemplate<const ProblemCircuitDocument*, MultiObservation>* GetObservable() override { return &ends_; }
  /// The application's relinking of problems to a circuit path (empty: unlink); installed by the shell.
  static void SetRelinkHook(std::function<void(CCircuitDoc*, const std::filesystem::path&)> hook);
  /// Whether an application's relinking is installed.
  static bool HasRelinkHook();

  // Element list.
  CCircDevice* AddDevice(CircPoint point, std::int32_t type);
  void AppendElement(std::unique_ptr<CCircElement> element);
  bool AddWire(const CCircWire& wire);
  /// Destroys the element and leaves its slot empty; the view forgets it in its selection.
  void DeleteElement(std::int32_t index, CircuitEditTarget* view);
  /// Asks question 5110 for every device standing at the place; false on Cancel.
  bool FreePlaceForDevice(CircPoint point, CircuitEditTarget* view);
  CCircDevice* FindDevice(const std::string& name, std::int32_t exceptIndex, bool isBlock) const;
  std::string MakeUniqueName(const std::string& text, bool isBlock) const;
  std::int32_t GetElementCount() const;
  const std::vector<std::unique_ptr<CCircElement>>& Elements() const { return elements_; }
  std::vector<std::unique_ptr<CCircElement>>& MutableElements() { return elements_; }
  void RebuildNodes();
  bool NormalizeWires(CircuitEditTarget* view);
  bool RemoveDuplicateWire(CircuitEditTarget* view);
  CircRectF ComputeExtents() const;
  /// After every edit: wires normalised, nodes rebuilt, extents, modified.
  void CommitEdit(CircuitEditTarget* view);
  bool BuildNetlist(CircuitNetlist& netlist);

  std::uint32_t NodeCount() const { return nodeCount_; }
  struct NodeEntry {
    std::uint32_t node = 0;
    std::int32_t terminals = 0;
  };
  const std::map<CircPoint, NodeEntry>& NodeMap() const { return nodeMap_; }
  std::int32_t TimeStamp() const { return timeStamp_; }
  void SetTimeStamp(std::int32_t stamp) { timeStamp_ = stamp; }
  CircRectF Extents() const { return extents_; }
  void SetExtentsRect(const CircRectF& extents) { extents_ = extents; }
  CircuitUndoHistory& Undo() { return *undo_; }
  bool KeepOpen() const { return keepOpen_; }

  std::int32_t placementType = 1;

  /// Reads a circuit from the archive (after the signature) into a list; throws on a bad file.
  static std::vector<std::unique_ptr<CCircElement>> ReadElements(kv::base::Archive& archive, std::int32_t& stamp,
                                                                 bool& tooOld);

private:
  void Relink(const std::filesystem::path& path);
  bool MergeAtTerminal(std::int32_t wireIndex, int terminal, CircuitEditTarget* view);

  bool keepOpen_;
  CProblemDoc* linkedProblem_ = nullptr;
  std::int32_t timeStamp_;
  std::vector<std::unique_ptr<CCircElement>> elements_;
  std::uint32_t nodeCount_ = 0;
  std::map<CircPoint, NodeEntry> nodeMap_;
  CircRectF extents_{-100, -100, 100, 100};
  std::unique_ptr<CircuitUndoHistory> undo_;
  std::vector<LabelEventObserver*> labelObservers_;
  ObservableTemplate<const ProblemCircuitDocument*, MultiObservation> ends_;
};

/// The current time as the circuit file stores it (low 32 bits of the C time).
std::int32_t CircuitTimeNow();
