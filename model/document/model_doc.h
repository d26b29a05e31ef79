#pragma once
// The model documents. CModelDocImpl holds a 2D model: pooled node, edge, area and label
// records, the object attributes, a bounded undo history and observer lists that tell views
// and panes about changes. CModel3dDoc holds a stand-alone 3D model and has no 2D records.
// Both are reached through CModelDocBase; the 2D-only operations are those of CModelDoc.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/attributes/attributes.h"
#include "model/document/document_pools.h"
#include "model/document/model_events.h"
#include "model/document/model_index.h"
#include "model/attributes/level_table.h"
#include "model/document/undo_history.h"
#include "model/undo/undo_recording.h"
#include "common/float_doc.h"
#include "platform/doc/doc_template.h"
#include "platform/doc/document.h"
#include "kit/format/float_rect.h"
#include "kit/observers/observing_pointer.h"

namespace kv::geom3d {
class Model;
}

namespace ModelSpace {

class CModelDocImpl;
struct InnerNodesItem;  // new inner-node spacings of adaptive refinement (the mesh commands)

/// The model's coordinate system and units.
struct CoordinateFormat {
  std::int32_t coordinateSystem = 0;  ///< 0 planar x-y, 1 axisymmetric (the problem's class)
  std::int32_t lengthUnit = 0;        ///< length-unit index 0..7
  bool polar = false;
  bool levels = false;                ///< the model is extended into 3D level by level
  double modelDepth = 1.0;            ///< depth of a planar model, metres
};

/// Mesh commands.
inline constexpr unsigned kCmdRemeshAll = 32812;        ///< remove all meshes, mesh every area
inline constexpr unsigned kCmdRemeshLabelled = 32813;   ///< remove all meshes, mesh labelled areas
inline constexpr unsigned kCmdMeshAll = 32814;          ///< mesh the areas without a mesh
inline constexpr unsigned kCmdMeshLabelled = 32815;     ///< mesh the labelled areas without a mesh
inline constexpr unsigned kCmdRemeshSelected = 32816;   ///< remove and mesh the selected areas
inline constexpr unsigned kCmdRemoveMesh = 32817;       ///< the view's remove command
inline constexpr unsigned kCmdRemoveAllMeshes = 32818;
inline constexpr unsigned kCmdRemoveUnlabelledMeshes = 32819;
inline constexpr unsigned kCmdRemoveSelectedMeshes = 32820;

/// How a client (a view or the automation) addresses the model.
struct SelectionContext {
  std::uint8_t isView = 0;         ///< 1 in views' contexts
  std::uint8_t separateSteps = 0;  ///< nonzero: every operation is an undo step of its own
  const void* owner = nullptr;     ///< the registering view; null: the automation set
  bool snapToGrid = false;
  double gridOriginX = 0, gridOriginY = 0;
  double gridStepX = 1.0, gridStepY = 1.0;
  bool automationBatch = false;    ///< automation context: keep the batch open
  double pickTolerance = 2.0;

  /// Same context: same isView, separateSteps and owner.
  bool SameAs(const SelectionContext& o) const {
    return isView == o.isView && separateSteps == o.separateSteps && owner == o.owner;
  }
};

/// The program-wide context of automation calls.
SelectionContext& AutomationContext();

/// The first length-unit index whose factor (the toolkit's LengthUnitFactors, international
/// mile) times x is 1 within 0.001, so the older files' 1609 m mile is still found; -1 when none.
int LengthUnitIndexOf(double unitsPerMetre);
/// Metres per unit of an index (the toolkit's table); 1 for an index out of range.
double LengthUnitFactor(int index);
/// 5·2^-22 times the larger distance of the rectangle's corners from the origin.
double ToleranceOfRect(const RectF& r);

/// The document's own members an undo entry keeps (before and after).
struct ModelDocState {
  std::int32_t meshNodeCount = 0;
  double tolerance = 0;
  CoordinateFormat format;
  bool spacingOutOfDate = false;
  bool batchOpen = false;
  std::int32_t modified = 0;
  std::int32_t viewSelectionCounts[3] = {0, 0, 0};
  std::int32_t automationSelectionCounts[3] = {0, 0, 0};
  RectF rect = EmptyRectF();

  static ModelDocState Capture(const CModelDocImpl* document);
  static void Restore(CModelDocImpl& document, const ModelDocState& state);
};

/// Interface of both model documents.
class CModelDocBase : public kv::common::CFloatDoc, public MultiPointableObject<CModelDocBase> {
public:
  CModelDocBase();
  ~CModelDocBase() override;

  ObservableTemplate<const CModelDocBase*, MultiObservation>* GetObservable() override { return &basePointers_; }

  virtual void DoOperation(std::unique_ptr<UndoableOperation> operation, const SelectionContext& context) = 0;
  virtual void EndOperation() = 0;
  virtual void ClearMarks() = 0;
  CModelDocBase* AsModelDocBase() { return this; }
  kv::doc::Document* AsDocument() { return this; }
  virtual const SelectionContext& GetSelectionContext() const = 0;
  virtual const CoordinateFormat* GetModelSettings() const = 0;
  virtual void SetModelSettings(const CoordinateFormat& format) = 0;
  virtual Observable<const TypedLabelEvent&>& GetTypedLabelObservable() = 0;
  Observable<const TypedLabelEvent&>& GetTypedLabelEventSource() { return GetTypedLabelObservable(); }
  virtual void AttachView(Observable<const TypedLabelEvent&>& viewObservable,
                          Observer<const TypedLabelEvent&>* viewObserver, const SelectionContext& context) = 0;
  virtual void DetachView(Observable<const TypedLabelEvent&>& viewObservable,
                          Observer<const TypedLabelEvent&>* viewObserver, const SelectionContext& context) = 0;
  virtual void AddTreeCommandObserver(Observer<const TreeCommandEvent&>* observer) = 0;
  virtual void RemoveTreeCommandObserver(Observer<const TreeCommandEvent&>* observer) = 0;
  virtual void AddTypedLabelObserver(Observer<const TypedLabelEvent&>* observer) = 0;
  virtual void RemoveTypedLabelObserver(Observer<const TypedLabelEvent&>* observer) = 0;
  virtual void SetActiveClient(kv::doc::CommandTarget* /*client*/) {}
  virtual void ResetActiveClient(kv::doc::CommandTarget* /*client*/) {}
  /// The shared 3D model, or null when none was given.
  virtual std::shared_ptr<kv::geom3d::Model> GetModel3d() { return model3d_; }
  virtual void SetModel3d(std::shared_ptr<kv::geom3d::Model> model) { model3d_ = std::move(model); }
  virtual void ReleaseModel3d() {}
  virtual bool Is2d() const = 0;
  virtual bool Is3d() const = 0;
  /// A new template for another window onto this kind of document; null when none is known.
  virtual std::unique_ptr<kv::doc::DocTemplate> CreateDocTemplate() = 0;
  /// Whether a 3D model is held and has unsaved changes (the 3D line answers; false without it).
  bool HasModifiedModel3d() const;
  /// The 3D model was edited, meshed again or let go: the open problems on this document's
  /// file drop the 3D model and solution they hold.
  void Model3dChanged();

  /// Command 32977: this document's properties become the application's current ones.
  void OnShowProperties();

protected:
  /// Tells the pointer holders that the document goes (once; closing and the destructor both ask).
  void AnnounceClosing() {
    if (announcedClosing_) return;
    announcedClosing_ = true;
    basePointers_.Notify(this);
  }
  /// Binds the open problems whose model file is path (null: only unbinds).
  void BindProblems(const std::filesystem::path* path);
  /// The application's idle work once (count 0): the active problem and model are published again.
  static void RunIdleOnce();

  std::shared_ptr<kv::geom3d::Model> model3d_;

private:
  ObservableTemplate<const CModelDocBase*, MultiObservation> basePointers_;
  bool announcedClosing_ = false;
};

/// The 2D-only interface.
class CModelDoc : public CModelDocBase {
public:

  virtual RectF GetModelRect() const = 0;
  virtual double GetTolerance() const = 0;
  virtual bool IsBatching() const = 0;
  virtual bool ReplayCurrentEntry(bool clearAutomationBatch) = 0;
};

/// What a 2D model document asks of the floors above it (the mesher, the editing code, the
/// levels), given to the document when it is made or set once before it is used. Every member
/// may stay empty: the step it serves is then left out, so a document works on its own (nothing
/// is unmeshed or re-meshed, no extent update, no automatic spacings, no first levels).
/// StandardModelServices() of model/services is the whole set the program gives its documents.
struct ModelServices {
  /// Unmeshes and rebuilds the listed outer areas (each listed once) for the editing primitives.
  std::function<void(CModelDocImpl&, std::vector<maArea*>&)> unmeshAreas;
  /// Meshes an area that undo or redo restored as meshed again.
  std::function<void(maArea*)> remeshRestoredArea;
  /// The mesher's side of the mesh commands and of adaptive refinement.
  std::function<void(CModelDocImpl&, unsigned command, const SelectionContext&)> runMeshCommand;
  std::function<void(CModelDocImpl&, unsigned command, const SelectionContext&)> removeMesh;
  std::function<void(CModelDocImpl&, SinglyObservable<const InnerNodesItem&>&)> beginRefinement;
  std::function<void(CModelDocImpl&)> endRefinement;
  std::function<void(const CModelDocImpl&)> discardRefinement;
  /// Stores the model extent after copy-like edits.
  std::function<void(CModelDocImpl&)> updateExtent;
  /// Recomputes the automatic node spacings; called only while spacingOutOfDate is set.
  std::function<void(CModelDocImpl&)> updateAutomaticSpacing;
  /// The work a replay does inside the reopened entry (the labels' use flags, the spacings).
  std::function<void(CModelDocImpl&, const SelectionContext&)> replayEntry;
  /// Fills in the first height levels of a model whose format asks for levels.
  std::function<void(CModelDocImpl&)> initialiseHeightLevels;
};

/// The 2D model document.
class CModelDocImpl : public CModelDoc,
                      public AttributableEntity,
                      public AttributeStoreHost,
                      public UndoRecorder,
                      public Observer<ChangeNotifier<maNode>::ChangeEvent>,
                      public Observer<ChangeNotifier<maEdge>::ChangeEvent>,
                      public Observer<ChangeNotifier<maArea>::ChangeEvent> {
public:
  /// A document without services (see ModelServices).
  CModelDocImpl();
  explicit CModelDocImpl(ModelServices services);
  ~CModelDocImpl() override;

  /// The services the document calls; set once, before the document is used.
  const ModelServices& GetServices() const { return services_; }
  void SetServices(ModelServices services) { services_ = std::move(services); }

  /// The undo depth new documents read ("undoDepth" of the settings); the application sets it
  /// at start. Values are clamped to 0..100 (the history's slots).
  static void SetUndoDepthSetting(int depth);
  static int UndoDepthSetting();

  // -- document interface --
  /// Reads or writes the document as a model file (the model file's own format).
  void Serialize(kv::base::Archive& archive) override;
  bool IsModified() const override;
  void SetModifiedFlag(bool modified = true) override;

  // -- lifecycle (new, open, save, close, the 2D/3D switch) --
  /// An empty model with its outer area, stamped now, bound to its problems.
  bool OnNewDocument() override;
  /// Reads the model file; a path with no file starts an empty model under that name.
  bool OnOpenDocument(const std::filesystem::path& path) override;
  /// Writes the model file (atomically); refused when another open model has that path.
  bool OnSaveDocument(const std::filesystem::path& path) override;
  /// Lets go of the 3D model, attributes, records and problems, then closes.
  void OnCloseDocument() override;
  /// The bound problem's commands go to it first.
  bool OnCmdMsg(kv::doc::CommandId id, int code, kv::doc::CmdUI* ui, void* extra) override;
  /// Releases the share of the 3D model and tells the problems that use this model file.
  void ReleaseModel3d() override;
  std::unique_ptr<kv::doc::DocTemplate> CreateDocTemplate() override;
  /// Command 33018: the switch between the 2D model and its 3D extension.
  void OnSwitch2d3d();
  /// The 3D extension a problem built on this model solves on: the one held while the model
  /// is shown in 3D or while it is current, else built again (and held). Null when no builder
  /// is installed; the builder's refusals (kv::lib::Exception, category 1) pass through.
  std::shared_ptr<kv::geom3d::Model> BuildModel3d();
  /// Puts the 3D window of the model (or its 2D window) in place of the frame; the new frame,
  /// or null when the application cannot rebuild frames.
  kv::doc::Frame* OpenView3d(kv::doc::Frame& frame);
  kv::doc::Frame* OpenView2d(kv::doc::Frame& frame);
  /// The mesh commands 32812-32816 (mesh or re-mesh all, labelled or selected areas) in the
  /// document's selection context.
  void OnMeshCommand(kv::doc::CommandId command);
  /// The remove-mesh command 32817 (selected, else unlabelled, else all meshes).
  void OnRemoveMeshCommand(kv::doc::CommandId command);
  /// Adaptive refinement: the estimator's source of new inner-node spacings is consumed until
  /// EndMeshRefinement, which re-meshes the meshed areas with them and saves the document.
  void BeginMeshRefinement(SinglyObservable<const InnerNodesItem&>& source);
  void EndMeshRefinement();
  /// Whether the stored 3D extension may be used as it is: the model is not modified, a 3D
  /// model is held, and it is modified or its archive is not older than the model file.
  bool IsModel3dCurrent() const;
  void DoOperation(std::unique_ptr<UndoableOperation> operation, const SelectionContext& context) override;
  void EndOperation() override;
  /// As EndOperation; the given operation's after-execute work runs instead of the entry's.
  void CloseEntry(UndoableOperation* operation);
  void ReopenCurrentEntry();
  /// Drops the entries undone so far (nothing is left to redo): after an operation that was
  /// taken back whole.
  void DiscardUndoneEntries() { history_.DropFrom(history_.current); }
  /// Clears the mark bits of the records noted since the last call (a full scan once after the
  /// note list overflowed). With the mark audit on, then checks that no record keeps a mark.
  void ClearMarks() override;
  /// Live nodes, edges and areas that carry a mark bit (a full scan; tests and the audit).
  int CountMarkedRecords() const;
  /// The mark audit: every ClearMarks scans the pools afterwards and counts the records still
  /// marked (MarkAuditFailures). Levels: 0 off, 1 count, 2 stop the program at the first.
  /// On by default in builds with assertions and where the environment sets KV_MARK_AUDIT
  /// (KV_MARK_AUDIT=abort: level 2). Returns the previous level.
  static int SetMarkAudit(int level);
  static long MarkAuditFailures();
  const SelectionContext& GetSelectionContext() const override;
  const CoordinateFormat* GetModelSettings() const override { return &format_; }
  void SetModelSettings(const CoordinateFormat& format) override;
  bool Is2d() const override { return true; }
  bool Is3d() const override { return false; }
  /// The bound problem document (not owned); null while none is bound.
  void SetActiveClient(kv::doc::CommandTarget* client) override {
    activeClient_ = client;
    activeClientAlive_ = client ? client->LivenessToken() : std::weak_ptr<const void>();
  }
  void ResetActiveClient(kv::doc::CommandTarget* client) override {
    if (activeClient_ == client) SetActiveClient(nullptr);
  }
  /// Null also when the bound problem was destroyed without unbinding.
  kv::doc::CommandTarget* ActiveClient() const { return activeClientAlive_.expired() ? nullptr : activeClient_; }
  RectF GetModelRect() const override { return GetExtent(); }
  double GetTolerance() const override { return ToleranceOfRect(GetModelRect()); }
  bool IsBatching() const override;
  bool ReplayCurrentEntry(bool clearAutomationBatch) override;
  /// Stores the extent (hint 1) and recomputes the stored tolerance.
  void UpdateExtent(const RectF& r);
  double StoredTolerance() const { return tolerance_; }
  double PickTolerance(const SelectionContext& context) const;
  UndoableOperation* CurrentOperation() const;

  // -- undo commands --
  void OnEditUndo();
  void OnEditRedo();
  void OnUpdateEditUndo(kv::doc::CmdUI* ui);
  void OnUpdateEditRedo(kv::doc::CmdUI* ui);
  const UndoHistory& History() const { return history_; }
  /// Deferred refresh of all views (hints 57, 9) or one view (hint 10).
  void UpdateViews(kv::doc::View* view);

  // -- events (label and tree relays, views) --
  Observable<const TypedLabelEvent&>& GetTypedLabelObservable() override { return labelEvents_; }
  void AttachView(Observable<const TypedLabelEvent&>& viewObservable, Observer<const TypedLabelEvent&>* viewObserver,
                  const SelectionContext& context) override;
  void DetachView(Observable<const TypedLabelEvent&>& viewObservable, Observer<const TypedLabelEvent&>* viewObserver,
                  const SelectionContext& context) override;
  void RegisterContext(const SelectionContext& context);
  void AddTreeCommandObserver(Observer<const TreeCommandEvent&>* o) override { treeCommands_.Attach(o); }
  void RemoveTreeCommandObserver(Observer<const TreeCommandEvent&>* o) override { treeCommands_.Detach(o); }
  void AddTypedLabelObserver(Observer<const TypedLabelEvent&>* o) override { labelEvents_.Attach(o); }
  void RemoveTypedLabelObserver(Observer<const TypedLabelEvent&>* o) override { labelEvents_.Detach(o); }
  TypedLabelObserver* GetTypedLabelObserver() { return &labelObserver_; }
  SketchLabelEventObserver* GetSketchLabelEventObserver() { return &sketchLabelObserver_; }
  CommandLabelEventObserver* GetCommandLabelEventObserver() { return &commandLabelObserver_; }
  void NotifyLabelEvent(const TypedLabelEvent& event);
  void NotifyLabelChanged(int labelIndex, int kind, int type);
  void NotifyTreeCommand(const TreeCommandEvent& event) { treeCommands_.Notify(event); }
  /// Handler of label events the document receives from others (labels are assigned elsewhere).
  std::function<void(const TypedLabelEvent&)> onLabelEvent;

  // -- pools --
  CMaNodePool& GetNodePool() { return nodes_; }
  CMaTipEdgePool& GetEdgePool() { return edges_; }
  CMaAreaPool& GetAreaPool() { return areas_; }
  CLabelPool& GetLabelPool() { return labels_; }
  const CMaNodePool& GetNodePool() const { return nodes_; }
  const CMaTipEdgePool& GetEdgePool() const { return edges_; }
  const CMaAreaPool& GetAreaPool() const { return areas_; }
  const CLabelPool& GetLabelPool() const { return labels_; }
  Observable<RelocationData<maNode>>& GetNodeChangeObservable() { return nodes_.relocationChannel; }
  Observable<RelocationData<maEdge>>& GetEdgeChangeObservable() { return edges_.relocationChannel; }
  Observable<RelocationData<maArea>>& GetAreaChangeObservable() { return areas_.relocationChannel; }
  /// Squeezes the pools in the order nodes, edges, areas, labels.
  void SqueezePools();
  void Notify(ChangeNotifier<maNode>::ChangeEvent change) override;
  void Notify(ChangeNotifier<maEdge>::ChangeEvent change) override;
  void Notify(ChangeNotifier<maArea>::ChangeEvent change) override;
  /// Mesh nodes of the model: meshed model nodes and the interior nodes of meshed areas.
  int CountMeshNodes() const;
  /// Meshes a restored meshed area again through the services (nothing without a re-mesher).
  void RemeshRestoredArea(maArea* area);

  // -- attributes --
  AttributableModel& Attributes() { return *attributes_; }
  AttributableEntity* AsAttributableEntity() { return this; }
  const AttributableEntity* AsAttributableEntity() const { return this; }
  AttributableEntity* FindEntity(std::int32_t id) const { return attributes_->FindEntity(id); }
  CAttribute* GetAttribute(const std::u16string& name, const AttributableEntity* entity) const {
    return attributes_->GetAttribute(name, entity);
  }
  void SetAttribute(const std::u16string& name, AttributableEntity* entity, CAttribute* value) {
    attributes_->SetAttribute(name, entity, value);
  }
  AttributeGroup* GetAttributesOf(const std::u16string& name) const { return attributes_->FindGroup(name); }
  void AttachAttributeModel(AttributableModel* store) override;
  int DetachAttributeModel(AttributableModel* store);
  AttributableEntity* EntityAt(int kind, int index) override;
  int EntityIndexOf(const AttributableEntity* entity) const override;
  void BeginAttributeOperation(unsigned nameId) override;
  void EndAttributeOperation() override;
  /// Registers every visible node and edge and every announced area with the store again.
  void RefreshEntities();

  // -- height levels --
  std::u16string ReadLevelText(const AttributableEntity* entity) const;
  void WriteLevelText(AttributableEntity* entity, std::u16string_view text);
  LevelTable GetAreaAttributeSet(const maArea* area) const;
  LevelTable GetEdgeAttributeSet(const maEdge* edge) const;
  LevelTable GetNodeAttributeSet(const maNode* node) const;
  std::string GetAttributeText(const AttributableEntity* entity, double height, int which) const;
  double GetAttributeNumber(const AttributableEntity* entity, double height) const;
  void SetAttributeText(AttributableEntity* entity, double height, int which, const std::string& text);
  void SetAttributeNumber(AttributableEntity* entity, double height, double spacing);

  // -- geometry in the model's length unit --
  double UnitFactor() const { return LengthUnitFactor(format_.lengthUnit); }
  std::int32_t* GetLengthUnitPtr() { return &format_.lengthUnit; }
  void SetLengthUnit(const std::int32_t* unit);
  void ChangeLengthUnit(int index);
  void GetNodePosition(const maNode* node, float& x, float& y) const;
  double DistanceToNode(const maNode* node, double x, double y) const;
  bool NodeNearPoint(const maNode* node, double x, double y, double radius, double slack) const;
  bool NodeInRect(const maNode* node, const RectF& r, double slack) const;
  /// Whether the context's selection set holds objects of the kinds (4 nodes, 2 edges, 1 areas).
  bool HasSelected(const SelectionContext& context, int kindMask) const;

  // -- undo recording (the snapshot routines' side) --
  bool IsRecordingEntry() const override { return history_.recording; }
  bool IsSelectionOnlyEntry() const override;
  bool WasRecorded(const void* record) const override;
  void RecordNode(maNode* node) override;
  void RecordEdge(maEdge* edge) override;
  void RecordArea(maArea* area) override;
  void RecordLabel(maLabel* label) override;
  void RecordAttributeGroup(AttributeGroup& group) override;
  /// Puts a change of something other than the records into the open entry; false (the change
  /// is dropped) when no entry is recording.
  bool RecordSideChange(std::unique_ptr<SideChange> change);
  void NoteNodeChange(maNode* node) override;
  void NoteEdgeChange(maEdge* edge) override;
  void NoteAreaChange(maArea* area) override;
  /// The spatial index of the live nodes and edges (kept up to date by the two notes above).
  ModelIndex& Index() { return index_; }

  /// Mutable members an undo entry saves and restores.
  std::int32_t meshNodeCount = 0;
  bool spacingOutOfDate = true;
  bool batchOpen = false;
  std::int32_t viewSelectionCounts[3] = {0, 0, 0};
  std::int32_t automationSelectionCounts[3] = {0, 0, 0};
  std::int32_t timeStamp = 0;
  bool mode3d = false;

protected:
  const kv::doc::CommandMap& GetCommandMap() const override;

private:
  friend struct ModelDocState;
  friend class ModelState;
  ModelState* OpenEntry() const;
  const AttributableEntity* LevelHolder(const AttributableEntity* entity) const;
  LevelTable ReadLevelTable(const AttributableEntity* entity) const;
  void WriteLevelTable(AttributableEntity* entity, const LevelTable& table);
  LevelTable EffectiveTable(const AttributableEntity* entity) const;
  void BeginWait();
  void EndWait();

  CMaNodePool nodes_;
  CMaTipEdgePool edges_;
  CMaAreaPool areas_;
  CLabelPool labels_;
  std::unique_ptr<AttributableModel> attributes_;
  ModelIndex index_;
  ModelServices services_;
  std::uint64_t markEpoch_ = 0;  ///< overflow epoch of the mark notes last seen by ClearMarks
  Observable<const TypedLabelEvent&> labelEvents_;
  Observable<const TreeCommandEvent&> treeCommands_;
  TypedLabelObserver labelObserver_;
  SketchLabelEventObserver sketchLabelObserver_;
  CommandLabelEventObserver commandLabelObserver_;
  std::vector<SelectionContext> contexts_;
  UndoHistory history_;
  CoordinateFormat format_;
  double tolerance_ = 0;
  int waitDepth_ = 0;
  kv::doc::CommandTarget* activeClient_ = nullptr;
  std::weak_ptr<const void> activeClientAlive_;
};

/// The stand-alone 3D model document: no 2D records and no undo.
class CModel3dDoc : public CModelDocBase {
public:
  CModel3dDoc();
  void DoOperation(std::unique_ptr<UndoableOperation>, const SelectionContext&) override {}
  void EndOperation() override {}
  void ClearMarks() override {}
  const SelectionContext& GetSelectionContext() const override { return context_; }
  const CoordinateFormat* GetModelSettings() const override { return &format_; }
  void SetModelSettings(const CoordinateFormat& format) override;
  Observable<const TypedLabelEvent&>& GetTypedLabelObservable() override { return labelEvents_; }
  void AttachView(Observable<const TypedLabelEvent&>& viewObservable, Observer<const TypedLabelEvent&>* viewObserver,
                  const SelectionContext& context) override;
  void DetachView(Observable<const TypedLabelEvent&>& viewObservable, Observer<const TypedLabelEvent&>* viewObserver,
                  const SelectionContext& context) override;
  void AddTreeCommandObserver(Observer<const TreeCommandEvent&>* o) override { treeCommands_.Attach(o); }
  void RemoveTreeCommandObserver(Observer<const TreeCommandEvent&>* o) override { treeCommands_.Detach(o); }
  /// The problem's tree commands come in here and go on to the document's observers.
  CommandLabelEventObserver* GetCommandLabelEventObserver() { return &commandLabelObserver_; }
  void AddTypedLabelObserver(Observer<const TypedLabelEvent&>* o) override { labelEvents_.Attach(o); }
  void RemoveTypedLabelObserver(Observer<const TypedLabelEvent&>* o) override { labelEvents_.Detach(o); }
  void SetModifiedFlag(bool) override {}
  bool Is2d() const override { return false; }
  bool Is3d() const override { return true; }

  // -- lifecycle --
  bool OnNewDocument() override;
  /// The archive is read on first use (GetModel3d); a path with no file starts empty.
  bool OnOpenDocument(const std::filesystem::path& path) override;
  /// Saves the 3D model into its archive; refused when another open model has that path.
  bool OnSaveDocument(const std::filesystem::path& path) override;
  void OnCloseDocument() override;
  /// True when the 3D model is held and has unsaved changes.
  bool IsModified() const override { return HasModifiedModel3d(); }
  /// The 3D model, loaded from the document's path on first use; null without the 3D line.
  std::shared_ptr<kv::geom3d::Model> GetModel3d() override;
  std::unique_ptr<kv::doc::DocTemplate> CreateDocTemplate() override;
  /// Command 33024: imports a geometry file into the 3D model.
  void OnImportGeometry();

protected:
  const kv::doc::CommandMap& GetCommandMap() const override;

private:
  Observable<const TypedLabelEvent&> labelEvents_;
  Observable<const TreeCommandEvent&> treeCommands_;
  CommandLabelEventObserver commandLabelObserver_{[this](const TreeCommandEvent& e) { treeCommands_.Notify(e); }};
  SketchLabelEventObserver sketchLabelObserver_;
  CoordinateFormat format_;
  SelectionContext context_;
  bool loadTried_ = false;  ///< the archive was asked for once
};

}  // namespace ModelSpace
