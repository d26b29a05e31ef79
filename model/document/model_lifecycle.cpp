/*
 * Creates, opens, saves and closes the 2D and 3D model documents, and keeps the 3D extension held
 * by a 2D document in step with its records. Work on 3D models and problems goes through one
 * shared set of callbacks, each tested before use, so a missing one disables its feature instead
 * of crashing. A save first refuses a path that another open document holds, then writes, and
 * moves the document's path and problem binding once writing has succeeded. The extension is built
 * on demand, handed out as a shared pointer, and dropped when it no longer matches the 2D model.
 */
#include "model/document/model_lifecycle.h"

#include <cctype>
#include <chrono>
#include <ctime>
#include <optional>
#include <system_error>

#include "core/progress/exception.h"
#include "model/document/model_doc.h"
#include "model/document/selection_state.h"
#include "model/document/edit_operations.h"
#include "platform/base/res/format.h"
#include "platform/base/res/resource_module.h"
#include "platform/base/services/prompt.h"
#include "platform/base/services/trace.h"
#include "platform/doc/application.h"
#include "platform/doc/host.h"
#include "platform/doc/runtime_class.h"
#include "platform/doc/view.h"

namespace ModelSpace {

namespace {

// A function-local static is built at first use, so the set exists even when code running before
// main asks for it.
ModelDocumentServices& Services() {
  static ModelDocumentServices services;
  return services;
}

void PostPropertiesRefresh() {
  if (auto* app = kv::doc::Application::Current()) app->PostCommand(nullptr, model_cmd::kPropertiesRefresh);
}

void ShowMessage(const std::string& text, kv::base::Icon icon, unsigned helpId) {
  kv::base::Prompt prompt;
  prompt.text = text;
  prompt.buttons = kv::base::Buttons::Ok;
  prompt.icon = icon;
  prompt.helpId = helpId;
  kv::base::AskPrompt(prompt);
}

// The message id doubles as the help id.
void ShowMessage(unsigned id, kv::base::Icon icon = kv::base::Icon::Warning) {
  ShowMessage(kv::base::LoadResString(id), icon, id);
}

// Makes two spellings of one path comparable without needing the file: "/m/a/../b" becomes "/m/b".
// Links are not resolved. If no absolute path can be formed, the given one is normalised as it
// stands.
std::filesystem::path Normal(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return (error ? path : absolute).lexically_normal();
}

/// Another document of the same template whose path is path.
bool OtherDocumentHasPath(const kv::doc::Document& self, const std::filesystem::path& path) {
  const kv::doc::DocTemplate* docTemplate = self.GetDocTemplate();
  if (!docTemplate) return false;
  // Unnamed documents are skipped, since they hold no file yet. A document without a template has
  // no siblings to search and counts as free of conflicts.
  for (const kv::doc::Document* other : docTemplate->Documents())
    if (other != &self && !other->GetPathName().empty() && SameFilePath(other->GetPathName(), path)) return true;
  return false;
}

/// Step 1 of both saves: refused (with message 4016) when another open model has the path.
bool RefuseForeignPath(const kv::doc::Document& self, const std::filesystem::path& path) {
  // Saving to the document's own path skips the search; it is needed for a first save and for a
  // save under another name.
  if (self.GetPathName().empty() || !SameFilePath(path, self.GetPathName())) {
    if (OtherDocumentHasPath(self, path)) {
      ShowMessage(kv::base::FormatResString(model_msg::kPathOpenElsewhere, path.string()), kv::base::Icon::Warning,
                  model_msg::kPathOpenElsewhere);
      return true;
    }
  }
  return false;
}

/// After a refusal of the 3D build: a selection-only step that selects the top-level bounded
/// areas the refusal is about, so the user sees them (code 0: unmeshed areas whose levels
/// carry a layer text; code 2: areas with a single level).
void SelectAreasOfRefusal(CModelDocImpl& doc, int code) {
  const SelectionContext& context = doc.GetSelectionContext();
  // The operation is opened before the first selection change and closed after the last, so the
  // deselecting and the new selection form one step.
  doc.DoOperation(std::make_unique<SelectOperation>(model_msg::kSelectName), context);
  DeselectAll(doc, context);
  CMaAreaPool::Cursor c;
  for (maArea* a = c.First(doc.GetAreaPool()); a; a = c.Next()) {
    if (!IsAnnouncedArea(a) || a->IsPoint()) continue;
    // GetAreaAttributeSet blanks the layer text of the last level, so an area with two levels and
    // a text on the second alone is not selected for code 0.
    const LevelTable table = doc.GetAreaAttributeSet(a);
    bool wanted = false;
    if (code == 0) {
      if (a->IsMeshed()) continue;
      for (const LevelEntry& level : table)
        if (!level.layerText.empty()) wanted = true;
    } else {
      // Exactly one level counts; an area without levels is left out.
      wanted = table.size() == 1;
    }
    if (wanted) SetAreaSelected(doc, a, true, context);
  }
  doc.EndOperation();
}

}  // namespace

// ---- services ------------------------------------------------------------------------------

ModelDocumentServices SetModelDocumentServices(ModelDocumentServices services) {
  // The old set is handed back so that a caller can install its own for a while and restore the
  // former one by passing it in again.
  ModelDocumentServices previous = std::move(Services());
  Services() = std::move(services);
  return previous;
}

const ModelDocumentServices& GetModelDocumentServices() { return Services(); }

void InitialiseHeightLevels(CModelDocImpl& document) {
  // This callback is asked of the document itself, not of the set in Services(); without it the
  // levels stay as they are.
  if (document.GetServices().initialiseHeightLevels) document.GetServices().initialiseHeightLevels(document);
}

bool model_cmd::IsProblemCommand(kv::doc::CommandId id) {
  // Both ends of each range belong to it.
  return (id >= kProblemFirst && id <= kProblemLast) || id == kPublishProblem ||
         (id >= kProblemRangeFirst && id <= kProblemRangeLast) || id == kProblemOther;
}

bool SameFilePath(const std::filesystem::path& a, const std::filesystem::path& b) {
  // An empty path equals nothing, not even another empty one, so two unsaved documents are never
  // taken for the same file.
  if (a.empty() || b.empty()) return false;
  if (Normal(a) == Normal(b)) return true;
  std::error_code error;
  // Reached when the spellings differ, for instance through a link. It needs the files on disk: a
  // file not yet written is recognised by its normalised spelling alone, and an error counts as
  // different.
  return std::filesystem::equivalent(a, b, error) && !error;
}

std::filesystem::path Model3dCompanionPath(const std::filesystem::path& modelPath) {
  std::filesystem::path companion = modelPath;
  // The suffix is appended, not exchanged: "plate.abc" gets "plate.abc.3d", so models differing
  // just in their extension have separate companions.
  companion += ".3d";
  return companion;
}

// ---- templates -----------------------------------------------------------------------------

void RegisterModelDocumentClasses() {
  // A class registered earlier stays. The template creators call this each time, and replacing the
  // entry would lose the factory that the overload with services installed.
  if (!kv::doc::RuntimeClass::Find(kModelDocClass)) kv::doc::RuntimeClass::Register<CModelDocImpl>(kModelDocClass);
  if (!kv::doc::RuntimeClass::Find(kModel3dDocClass)) kv::doc::RuntimeClass::Register<CModel3dDoc>(kModel3dDocClass);
}

void RegisterModelDocumentClasses(const ModelServices& services) {
  // The 2D class is registered here without asking whether it exists. The lambda holds its own
  // copy of the services, so the caller's object need not outlive the call.
  kv::doc::RuntimeClass::Register(kModelDocClass,
                                  [services] { return static_cast<kv::doc::CommandTarget*>(new CModelDocImpl(services)); });
  if (!kv::doc::RuntimeClass::Find(kModel3dDocClass)) kv::doc::RuntimeClass::Register<CModel3dDoc>(kModel3dDocClass);
}

std::unique_ptr<kv::doc::DocTemplate> CreateModel2dTemplate() {
  RegisterModelDocumentClasses();
  return std::make_unique<kv::doc::DocTemplate>(kModel2dTemplateId, kModelDocClass, kModelFrame2dClass,
                                                kModelView2dClass);
}

std::unique_ptr<kv::doc::DocTemplate> CreateModel3dViewTemplate() {
  RegisterModelDocumentClasses();
  // The document class is the same as in the 2D template; the frame and view classes differ, so
  // both show one kind of document.
  return std::make_unique<kv::doc::DocTemplate>(kModel3dViewTemplateId, kModelDocClass, kModelFrame3dClass,
                                                kModelView3dClass);
}

// ---- shared parts --------------------------------------------------------------------------

bool CModelDocBase::HasModifiedModel3d() const {
  // No extension, or no callback to ask, counts as unmodified.
  return model3d_ && Services().isModel3dModified && Services().isModel3dModified(*model3d_);
}

void CModelDocBase::Model3dChanged() {
  // Problems are released by path, so an unsaved document has none to release.
  if (Services().releaseProblems3d && !GetPathName().empty()) Services().releaseProblems3d(GetPathName());
}

void CModelDocBase::OnShowProperties() {
  if (Services().makePropertiesCurrent) Services().makePropertiesCurrent(*this);
}

void CModelDocBase::BindProblems(const std::filesystem::path* path) {
  if (!Services().bindModelToProblems) return;
  // A document without a file has no problems to bind: it only unbinds.
  Services().bindModelToProblems(*this, path && !path->empty() ? path : nullptr);
}

void CModelDocBase::RunIdleOnce() {
  if (auto* app = kv::doc::Application::Current()) app->OnIdle(0);
}

// ---- the 2D document -----------------------------------------------------------------------

bool CModelDocImpl::OnNewDocument() {
  DeleteContents();
  maArea* outer = areas_.Alloc();
  // BeforeChange has to run ahead of the first field write, because the document's index follows
  // records through it. The fields are then all set explicitly, so nothing rests on what Alloc
  // left in the record.
  outer->BeforeChange();
  outer->flags &= static_cast<std::uint16_t>(~(kFlagSelected | kFlagAutoSelected | kAreaMeshed));
  outer->label = -1;
  outer->container = nullptr;
  outer->prev = nullptr;
  outer->next = nullptr;
  // A null `start` and a null container make this the area without a boundary that a new model
  // begins with; ModelIndex lists such areas separately.
  outer->start = nullptr;
  outer->flags &= static_cast<std::uint16_t>(~(kAreaPoint | kAreaNoInterior));
  timeStamp = static_cast<std::int32_t>(std::time(nullptr));
  BindProblems(&GetPathName());
  attributes_->RegisterEntity(AsAttributableEntity(), AttributableEntity::id);
  if (format_.levels) InitialiseHeightLevels(*this);
  // Comes last because filling in the height levels may write attributes, and WriteLevelText marks
  // the document modified. A new document must start clean.
  SetModifiedFlag(false);
  return true;
}

bool CModelDocImpl::OnOpenDocument(const std::filesystem::path& path) {
  bool opened;
  std::error_code error;
  if (std::filesystem::exists(path, error)) {
    opened = kv::doc::Document::OnOpenDocument(path);
    if (opened) {
      // The path is set before the binding, which reads it back through GetPathName. When loading
      // fails, path and binding stay untouched and false is returned.
      SetPathName(path, false);
      BindProblems(&GetPathName());
      if (format_.levels) InitialiseHeightLevels(*this);
    }
  } else {
    // A model that has no file yet (a new problem names it): it starts empty under that name.
    SetPathName(path, false);
    opened = OnNewDocument();
  }
  OnShowProperties();
  return opened;
}

bool CModelDocImpl::OnSaveDocument(const std::filesystem::path& path) {
  if (RefuseForeignPath(*this, path)) return false;
  // Worked out before anything is written, since the steps below both depend on it and finally
  // change the path it compares with.
  const bool pathChanged = GetPathName().empty() || !SameFilePath(path, GetPathName());
  // Edited 2D records make the extension outdated, so it is dropped and no companion is written
  // for it. In 3D mode it stays, because the windows are showing it.
  if (kv::doc::Document::IsModified() && !mode3d) ReleaseModel3d();
  // A model with height levels keeps its 3D extension beside it when the extension has edits
  // of its own or the model moves; a companion that cannot be written stops the save (the
  // service said why).
  const bool companion = format_.levels && model3d_ && (HasModifiedModel3d() || pathChanged) && Services().saveModel3d;
  // The companion goes first: if it cannot be written, the model file, the path and the binding
  // are still as before.
  if (companion && !Services().saveModel3d(*model3d_, Model3dCompanionPath(path))) return false;
  // The framework writes beside the target and renames, so a failed save leaves the old file.
  if (!kv::doc::Document::OnSaveDocument(path)) return false;
  if (companion) {
    // The companion is as new as the model file it goes with.
    std::error_code e1, e2;
    const auto written = std::filesystem::last_write_time(path, e1);
    // The companion was written before the model, so its own time would be the older one and
    // IsModel3dCurrent would reject it. If the companion is from 10:00:01 and the model from
    // 10:00:02, both end at 10:00:02, which passes the >= test there. A failure here does not fail
    // the save.
    if (!e1) std::filesystem::last_write_time(Model3dCompanionPath(path), written, e2);
  }
  if (pathChanged) {
    BindProblems(&path);
    SetPathName(path, true);
  }
  PostPropertiesRefresh();
  return true;
}

void CModelDocImpl::OnCloseDocument() {
  // Runs while both the extension and the document are intact, as the callback receives both.
  if (model3d_ && Services().dropDocument) Services().dropDocument(*model3d_, *this);
  // Attribute values are looked up by entity, so they are cleared before the pools discard the
  // records they belong to.
  attributes_->ClearAll();
  nodes_.DiscardAll();
  edges_.DiscardAll();
  areas_.DiscardAll();
  BindProblems(nullptr);
  SetActiveClient(nullptr);
  AnnounceClosing();
  DetachAttributeModel(attributes_.get());
  // The document may be deleted by the framework's close: nothing of it is used afterwards.
  kv::common::CFloatDoc::OnCloseDocument();
  RunIdleOnce();
}

bool CModelDocImpl::OnCmdMsg(kv::doc::CommandId id, int code, kv::doc::CmdUI* ui, void* extra) {
  if (model_cmd::IsProblemCommand(id)) {
    // Problem commands are offered to the active client first; if there is none or it declines,
    // they take the document's normal route like other commands.
    if (kv::doc::CommandTarget* client = ActiveClient())
      if (client->OnCmdMsg(id, code, ui, extra)) return true;
  }
  return kv::doc::Document::OnCmdMsg(id, code, ui, extra);
}

void CModelDocImpl::ReleaseModel3d() {
  // Gives up this document's share. Whoever still holds the pointer from BuildModel3d keeps a
  // living model, but the problems tied to the path are released.
  model3d_.reset();
  Model3dChanged();
}

std::unique_ptr<kv::doc::DocTemplate> CModelDocImpl::CreateDocTemplate() {
  // Follows the current mode, so the result changes after OnSwitch2d3d.
  return mode3d ? CreateModel3dViewTemplate() : CreateModel2dTemplate();
}

bool CModelDocImpl::IsModel3dCurrent() const {
  // The qualified call reads the flag of the 2D document; any unsaved 2D change makes the
  // extension outdated, even one with edits of its own.
  if (kv::doc::Document::IsModified() || !model3d_) return false;
  // Edits in the extension exist nowhere else, so they keep it current whatever the file times
  // say.
  if (HasModifiedModel3d()) return true;
  std::error_code e1, e2;
  const auto modelTime = std::filesystem::last_write_time(GetPathName(), e1);
  const auto archiveTime = std::filesystem::last_write_time(Model3dCompanionPath(GetPathName()), e2);
  // A missing model or companion file sets an error and counts as outdated. An unedited extension
  // that was never saved is therefore built again at the next request.
  return !e1 && !e2 && archiveTime >= modelTime;
}

std::shared_ptr<kv::geom3d::Model> CModelDocImpl::BuildModel3d() {
  // In 3D mode the windows show the held extension: the solve takes that one.
  if (mode3d && model3d_) return model3d_;
  // An outdated extension is dropped before the null test below, which is what causes the rebuild.
  if (!IsModel3dCurrent()) ReleaseModel3d();
  if (!Services().buildExtension) return nullptr;
  // An exception from the builder passes to the caller and leaves `model3d_` null; turning
  // refusals into messages is done in OnSwitch2d3d.
  if (!model3d_) model3d_ = Services().buildExtension(*this);
  return model3d_;
}

void CModelDocImpl::OnSwitch2d3d() {
  if (!mode3d) {
    if (!IsModel3dCurrent()) ReleaseModel3d();
    if (!Services().buildExtension) {
      ShowMessage(model_msg::kModel3dUnavailable, kv::base::Icon::Information);
      return;
    }
    try {
      kv::doc::WaitCursor wait;
      if (!model3d_) model3d_ = Services().buildExtension(*this);
      UpdateAllViews(nullptr, 3);
    } catch (const kv::lib::Exception& error) {
      // Category 1 with codes 0 to 3 is a refusal the user can be told about; anything else
      // travels on. A handled refusal returns before the mode is flipped, so the document stays in
      // 2D.
      if (error.category != 1 || error.code < 0 || error.code > 3) throw;
      switch (error.code) {
        case 0:
          // The areas are selected before the message appears, so they are already marked while
          // the user reads it.
          SelectAreasOfRefusal(*this, 0);
          ShowMessage(kv::base::FormatResString(model_msg::kLevelsIncomplete, error.message), kv::base::Icon::Warning,
                      model_msg::kLevelsIncomplete);
          break;
        case 1: ShowMessage(model_msg::kBuild3dFailed); break;
        case 2:
          SelectAreasOfRefusal(*this, 2);
          ShowMessage(model_msg::kSingleLevel);
          break;
        default: ShowMessage(model_msg::kBuild3dRefused); break;
      }
      return;
    }
    // The builder may also return null without throwing; that too leaves the mode unchanged.
    if (!model3d_) {
      ShowMessage(model_msg::kModel3dUnavailable, kv::base::Icon::Information);
      return;
    }
  } else if (HasModifiedModel3d()) {
    // The changes belong to the 3D model; the 2D records themselves are as saved.
    kv::doc::Document::SetModifiedFlag(false);
  }
  // Flipped before the views are told, so that a view handling the command reads the new mode.
  mode3d = !mode3d;
  if (auto* app = kv::doc::Application::Current())
    for (kv::doc::View* view : Views()) app->PostCommand(view, model_cmd::kViewModeChanged);
}

kv::doc::Frame* CModelDocImpl::OpenView3d(kv::doc::Frame& frame) {
  // Null tells the caller that no frame was rebuilt.
  if (!Services().rebuildFrameInPlace) return nullptr;
  return Services().rebuildFrameInPlace(frame, kModel3dViewTemplateId);
}

kv::doc::Frame* CModelDocImpl::OpenView2d(kv::doc::Frame& frame) {
  if (!Services().rebuildFrameInPlace) return nullptr;
  return Services().rebuildFrameInPlace(frame, kModel2dTemplateId);
}

// ---- the 3D document -----------------------------------------------------------------------

bool CModel3dDoc::OnNewDocument() {
  DeleteContents();
  BindProblems(&GetPathName());
  SetModifiedFlag(false);
  return true;
}

bool CModel3dDoc::OnOpenDocument(const std::filesystem::path& path) {
  bool opened = true;
  std::error_code error;
  if (std::filesystem::exists(path, error)) {
    // The file's contents are not read here; GetModel3d loads them at first use. A damaged file
    // therefore opens, and the failure is reported when the model is first asked for.
    SetPathName(path, false);
    BindProblems(&GetPathName());
  } else {
    SetPathName(path, false);
    opened = OnNewDocument();
  }
  OnShowProperties();
  return opened;
}

std::shared_ptr<kv::geom3d::Model> CModel3dDoc::GetModel3d() {
  if (model3d_ || loadTried_) return model3d_;
  // Set before the attempt, so a failed load is not repeated: later calls return null at once,
  // without a second message.
  loadTried_ = true;
  if (!Services().loadModel3d) return nullptr;
  model3d_ = Services().loadModel3d(GetPathName());
  // A document without a path has no file that could have failed, so a null model goes unreported.
  if (!model3d_ && !GetPathName().empty()) ShowMessage(model_msg::kModel3dLoadFailed);
  return model3d_;
}

bool CModel3dDoc::OnSaveDocument(const std::filesystem::path& path) {
  if (RefuseForeignPath(*this, path)) return false;
  const bool pathChanged = GetPathName().empty() || !SameFilePath(path, GetPathName());
  // May load the model now if nothing has asked for it yet. That works for a save under a new name
  // because the old path is still set at this point.
  std::shared_ptr<kv::geom3d::Model> model = GetModel3d();
  if (!model || !Services().saveModel3d) {
    ShowMessage(model_msg::kModel3dUnavailable, kv::base::Icon::Information);
    return false;
  }
  // The callback writes the file, not the framework's save; on failure the document keeps its old
  // path and binding.
  if (!Services().saveModel3d(*model, path)) return false;
  if (pathChanged) {
    BindProblems(&path);
    SetPathName(path, true);
  }
  PostPropertiesRefresh();
  return true;
}

void CModel3dDoc::OnCloseDocument() {
  BindProblems(nullptr);
  AnnounceClosing();
  kv::common::CFloatDoc::OnCloseDocument();
  RunIdleOnce();
}

std::unique_ptr<kv::doc::DocTemplate> CModel3dDoc::CreateDocTemplate() {
  // The application's template of 3D models: the registered one whose documents are of this class.
  auto* app = kv::doc::Application::Current();
  if (!app) return nullptr;
  // The first match is copied into a new template, because the caller owns the result while the
  // registered one stays with the application. Null when none is registered.
  for (kv::doc::DocTemplate* t : app->GetDocManager().Templates())
    if (t->DocumentClassName() == kModel3dDocClass)
      return std::make_unique<kv::doc::DocTemplate>(t->GetResourceId(), t->DocumentClassName(), t->FrameClassName(),
                                                    t->ViewClassName());
  return nullptr;
}

void CModel3dDoc::OnImportGeometry() {
  auto* host = kv::doc::CurrentHost();
  if (!host) return;
  kv::doc::FileDialogRequest request;
  request.open = true;
  request.defaultExtension = kv::base::LoadResString(model_msg::kGeometryExtension);
  request.filter = kv::base::LoadResString(model_msg::kGeometryFilter) + kv::base::LoadResString(model_msg::kStepFilter) +
                   kv::base::LoadResString(model_msg::kIgesFilter);
  request.flags = kv::doc::kOfnFileMustExist | kv::doc::kOfnHideReadOnly;
  std::optional<std::filesystem::path> chosen = host->PromptFileName(request);
  // Covers both a cancelled dialog and an empty choice; nothing has been loaded or changed so far.
  if (!chosen || chosen->empty()) return;
  std::shared_ptr<kv::geom3d::Model> model = GetModel3d();
  // Must be read before the import, which may set it. Model3dChanged then runs just on the step
  // from unmodified to modified; a second import into an already edited model does not release the
  // problems again.
  const bool wasModified = HasModifiedModel3d();
  std::string why;
  // The tests run from left to right, so the callback is reached with a loaded model only. If the
  // model is missing, `why` stays empty and the message names the file without a reason.
  const bool imported = model && Services().importGeometry && Services().importGeometry(*model, *chosen, why);
  if (!imported) {
    if (!Services().importGeometry) why = kv::base::LoadResString(model_msg::kModel3dUnavailable);
    // A failure gives two messages: a general one, then one with the file and, on a second line,
    // the reason.
    ShowMessage(model_msg::kImportFailed);
    std::string text = kv::base::FormatResString(model_msg::kImportFailedFile, chosen->string());
    if (!why.empty()) text += "\n" + why;
    ShowMessage(text, kv::base::Icon::Warning, model_msg::kImportFailedFile);
  } else if (!wasModified && HasModifiedModel3d()) {
    Model3dChanged();
  }
  UpdateAllViews(nullptr, 3);
}

bool IsStepFile(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  // The cast matters: tolower is undefined for negative values, which a plain char can hold for
  // non-ASCII letters. ".STP" becomes ".stp" and matches; the contents are not examined.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".step" || ext == ".stp";
}

// Reports failures through `why` and a null result and shows no message of its own for them, so
// the caller decides how to tell the user.
CModel3dDoc* OpenGeometryAsModel3d(kv::doc::DocTemplate& model3dTemplate, const std::filesystem::path& path,
                                   std::string& why) {
  if (!Services().importGeometry) {
    why = kv::base::LoadResString(model_msg::kModel3dUnavailable);
    return nullptr;
  }
  // The empty path asks for a new, unnamed document. The cast also gives null when the template
  // makes documents of another class.
  auto* doc = dynamic_cast<CModel3dDoc*>(model3dTemplate.OpenDocumentFile({}, false, true));
  if (!doc) {
    why = "no 3D model document could be made";
    return nullptr;
  }
  std::shared_ptr<kv::geom3d::Model> model = doc->GetModel3d();
  if (!model || !Services().importGeometry(*model, path, why)) {
    // A reason given by the importer is kept; the general text fills in when there is none, as
    // with a missing model.
    if (why.empty()) why = kv::base::LoadResString(model_msg::kImportFailed);
    // Closes the document made above, so a failed import leaves no empty one open. `doc` must not
    // be used after this, as closing may delete it.
    doc->OnCloseDocument();
    return nullptr;
  }
  doc->UpdateAllViews(nullptr, 3);
  return doc;
}

const kv::doc::CommandMap& CModel3dDoc::GetCommandMap() const {
  // Built once and shared by the documents of this class. It extends the framework document's map,
  // so commands not listed here are still found there.
  static const kv::doc::CommandMap map = kv::doc::CommandMap::Extend<CModel3dDoc>(kv::doc::Document::GetCommandMap())
                                             .On(model_cmd::kShowProperties, &CModel3dDoc::OnShowProperties)
                                             .On(model_cmd::kImportGeometry, &CModel3dDoc::OnImportGeometry);
  return map;
}

}  // namespace ModelSpace
