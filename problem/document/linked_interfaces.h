#pragma once
// What the problem document needs of the documents it ties together: the model document, the
// circuit document and the label libraries of its data files. The model, circuit and data
// layers implement these interfaces; the problem finds open documents among the application's
// documents by these interfaces and opens files through the openers installed at start.

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/document/model_events.h"
#include "model/mesh/mesh_commands.h"
#include "problem/props/problem_props.h"
#include "kit/observers/observing_pointer.h"

class CProblemDoc;

namespace kv::geom3d {
class Model;
}

namespace kv::doc {
class Document;
}

/// The model's label event (name up to 16 characters, kind 0 block, 1 edge, 2 vertex, event
/// type; the problem handles types 1 and 2) and the problem tree's commands, shared with the
/// model documents.
using TypedLabelEvent = ModelSpace::TypedLabelEvent;
using TreeCommandEvent = ModelSpace::TreeCommandEvent;

/// A label name as read from a model: 16 characters (not necessarily terminated) and a flag.
struct LabelNameRecord {
  char name[16] = {};
  std::uint8_t flag = 0;
  std::string Name() const { return std::string(name, strnlen(name, sizeof name)); }
};

/// The record a problem hands to its model document.
struct ModelSettings {
  std::int32_t geometryClass = 0;
  std::int32_t lengthUnit = 0;
  bool polar = false;        ///< polar coordinate display
  bool extended3D = false;   ///< geometry class 2
  double zLength = 1;        ///< metres
};

using LabelEventObserver = Observer<const TypedLabelEvent&>;
using TreeCommandObserver = Observer<const TreeCommandEvent&>;

/// The problem's view of a model document (2D or 3D).
class ProblemModelDocument : public MultiPointableObject<ProblemModelDocument> {
public:
  virtual kv::doc::Document& AsDocument() = 0;
  virtual void SetModelSettings(const ModelSettings& settings) = 0;
  virtual void SetActiveClient(CProblemDoc* problem) = 0;
  /// Forgets the client only when it is this problem.
  virtual void ResetActiveClient(CProblemDoc* problem) = 0;
  /// Appends the names of the labels the objects of a kind use (0 blocks, 1 edges, 2 vertices).
  virtual void CollectLabelNames(std::vector<LabelNameRecord>& names, int kind) = 0;
  /// One entry of the model statistics; index 0 is the mesh-node count.
  virtual int GetModelStatistic(int index) = 0;
  virtual LabelEventObserver* GetTypedLabelObserver() = 0;
  virtual TreeCommandObserver* GetCommandLabelEventObserver() = 0;
  virtual void AddTypedLabelObserver(LabelEventObserver* observer) = 0;
  virtual void RemoveTypedLabelObserver(LabelEventObserver* observer) = 0;
  /// Pushes and ends one undoable refine-mesh operation (the frame of a refinement run).
  virtual void RecordRefineMeshOperation() = 0;
  /// Adaptive refinement: the estimator's new inner-node spacings are consumed from source
  /// until EndMeshRefinement, which re-meshes the model with them and saves it.
  virtual void BeginMeshRefinement(ModelSpace::InnerNodesObservable& source) { (void)source; }
  virtual void EndMeshRefinement() {}
  /// Releases the cached per-area mesh pools.
  virtual void ReleaseMeshPoolCache() {}
  /// The 3D model of a problem built on this 2D model with height levels (its extension), held
  /// by the model document; null when the document cannot give one. The extension's refusals
  /// are kv::lib::Exception of category 1. Built tells whether the document made it just now
  /// (it then holds nothing the model file does not).
  virtual std::shared_ptr<kv::geom3d::Model> BuildModel3d(bool* built) {
    if (built) *built = false;
    return nullptr;
  }

protected:
  ~ProblemModelDocument() = default;
};

/// The problem's view of a circuit document.
class ProblemCircuitDocument : public MultiPointableObject<ProblemCircuitDocument> {
public:
  virtual kv::doc::Document& AsDocument() = 0;
  virtual void SetProblem(CProblemDoc* problem) = 0;
  /// Forgets the problem only when it is the given one.
  virtual void ForgetProblem(CProblemDoc* problem) = 0;
  virtual void AddLabelObserver(LabelEventObserver* observer) = 0;
  virtual void RemoveLabelObserver(LabelEventObserver* observer) = 0;

protected:
  ~ProblemCircuitDocument() = default;
};

/// The problem's view of a label library (the labels of one data file), shared by path.
class ProblemLabelLibrary {
public:
  virtual ~ProblemLabelLibrary() = default;
  virtual bool IsModified() const = 0;
  /// Seconds since 1970 of the last save.
  virtual std::int32_t SavedStamp() const = 0;
  /// Saves when modified; false when the save failed (a read-only file fails).
  virtual bool SaveIfModified() = 0;
  /// When modified, asks whether to save and saves on Yes; false on Cancel or a failed save.
  virtual bool SaveModified() = 0;
  /// The full path of the data file.
  virtual std::string FilePath() const = 0;
  /// Whether a label of that name and kind (0 block, 1 edge, 2 vertex) exists.
  virtual bool HasLabel(std::string_view name, int labelKind) const = 0;
  /// Whether that label holds a curve item that the problem kind does not exempt.
  virtual bool HasNonlinearItem(std::string_view name, int labelKind, int problemKind) const = 0;
  /// Open documents that show these labels (their views are updated on label changes).
  virtual std::vector<kv::doc::Document*> CollectDocuments() const { return {}; }
};

/// Services the application installs for problem documents; every member may stay empty.
struct ProblemDocumentServices {
  /// Opens or shares the label library of a data file for a data kind; null when it fails.
  std::function<std::shared_ptr<ProblemLabelLibrary>(int dataKind, const std::string& path)> openLabels;
  /// Opens a file with the template of a file kind (-1 problem, 0 2D model, -2 3D model,
  /// 3 circuit) or, for slots 1 and 2, the data template of dataKind; visible when show.
  std::function<kv::doc::Document*(int slot, int fileKind, int dataKind, const std::string& path, bool show)>
      openDocument;
  /// The application's current problem (set and read).
  std::function<void(CProblemDoc*)> setCurrentProblem;
  std::function<CProblemDoc*()> getCurrentProblem;
  /// Reads the mesh-node count from the header of a saved model file (0 when unreadable).
  std::function<int(const std::string& modelPath)> readMeshNodeCount;
  /// Reads the label names of a saved model file (kind 0 blocks, 1 edges, 2 vertices; levels:
  /// the level attribute of a class-2 model); never throws.
  std::function<void(const std::string& modelPath, int kind, bool levels, std::vector<LabelNameRecord>& names)>
      readModelLabelNames;
  /// Time stamp of a program file's header (0 missing or unreadable); default: the core's.
  std::function<std::uint32_t(const std::string& path)> readTimeStamp;
  /// The default extension of a slot's template (".mod", ".kcr", the data file of dataKind).
  std::function<std::string(int slot, int fileKind, int dataKind)> defaultExtension;
  /// Shows the new-problem sheet over a working copy; false: cancelled. Without it a new
  /// problem takes the default names.
  std::function<bool(CProblemDoc& problem, ProblemProps& working)> runNewProblemSheet;
  /// Shows the property sheet of an existing problem over a working copy; false: cancelled.
  std::function<bool(CProblemDoc& problem, ProblemProps& working)> runPropertySheet;
  /// Sends the problem and its files by e-mail (the send dialog and the mail hand-off).
  std::function<void(CProblemDoc& problem)> sendByMail;
};

/// The built-in default extensions: ".mod" (2D model), ".m3d" (3D model), ".kcr" (circuit),
/// the data files ".des" ".dms" ".dht" ".dsa" ".dcf" ".dhe" ".dec" ".dtv" by data kind.
std::string BuiltInDefaultExtension(int slot, int fileKind, int dataKind);

/// Installs the services (replacing all); returns the previous set. User-interface thread.
ProblemDocumentServices SetProblemDocumentServices(ProblemDocumentServices services);
const ProblemDocumentServices& GetProblemDocumentServices();
