#pragma once
// How model documents come into being, open, save and close: their document templates, the
// services the application shell and the 3D line install for them, and the numbers of the
// commands and texts they use. The member functions are declared in model_doc.h.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/doc/command.h"
#include "platform/doc/doc_template.h"
#include "res/kelvane.h"

namespace kv::geom3d {
class Model;
}

namespace ModelSpace {

class CModelDocBase;
class CModelDocImpl;
class CModel3dDoc;
struct ModelServices;

/// Runtime class names of the model documents and of the windows their templates name.
inline constexpr const char* kModelDocClass = "ModelSpace::CModelDocImpl";
inline constexpr const char* kModel3dDocClass = "ModelSpace::CModel3dDoc";
inline constexpr const char* kModelFrame2dClass = "CModelFrame2d";
inline constexpr const char* kModelFrame3dClass = "CModelFrame3d";
inline constexpr const char* kModelView2dClass = "kv::sketch2d::View2d";
inline constexpr const char* kModelView3dClass = "kv::sketch3d::View3d";

/// Resource ids of the templates: the 2D window and the 3D window of a 2D model.
inline constexpr unsigned kModel2dTemplateId = kv::res::kelvane::IDR_MODEL_2D;
inline constexpr unsigned kModel3dViewTemplateId = kv::res::kelvane::IDR_MODEL_3D_VIEW;

/// Commands of the model documents.
namespace model_cmd {
inline constexpr kv::doc::CommandId kShowProperties = 32977;
inline constexpr kv::doc::CommandId kSwitch2d3d = 33018;
inline constexpr kv::doc::CommandId kViewModeChanged = 33017;  ///< posted to every view after the switch
inline constexpr kv::doc::CommandId kImportGeometry = 33024;
inline constexpr kv::doc::CommandId kPropertiesRefresh = 32971;
inline constexpr kv::doc::CommandId kPublishProblem = 32976;
/// The bound problem's commands, offered to it before the document's own routing.
inline constexpr kv::doc::CommandId kProblemFirst = 32700;
inline constexpr kv::doc::CommandId kProblemLast = 32709;
inline constexpr kv::doc::CommandId kProblemRangeFirst = 33200;
inline constexpr kv::doc::CommandId kProblemRangeLast = 33203;
inline constexpr kv::doc::CommandId kProblemOther = 57612;
/// Whether a command is one of the problem document's that the model document routes on.
bool IsProblemCommand(kv::doc::CommandId id);
}  // namespace model_cmd

/// Message numbers of the lifecycle.
namespace model_msg {
inline constexpr unsigned kPathOpenElsewhere = kv::res::kelvane::IDS_PATH_OPEN_ELSEWHERE;  ///< %1: the path
inline constexpr unsigned kBuilding3d = kv::res::kelvane::IDS_BUILDING_3D;          ///< status while the 3D model is built
inline constexpr unsigned kLevelsIncomplete = kv::res::kelvane::IDS_LEVELS_INCOMPLETE;   ///< %1: the builder's text
inline constexpr unsigned kBuild3dFailed = kv::res::kelvane::IDS_BUILD_3D_FAILED;
inline constexpr unsigned kSingleLevel = kv::res::kelvane::IDS_SINGLE_LEVEL;
inline constexpr unsigned kBuild3dRefused = kv::res::kelvane::IDS_BUILD_3D_REFUSED;
inline constexpr unsigned kModel3dUnavailable = kv::res::kelvane::IDS_MODEL_3D_UNAVAILABLE;  ///< no 3D line in this build
inline constexpr unsigned kImportFailed = kv::res::kelvane::IDS_IMPORT_FAILED;
inline constexpr unsigned kImportFailedFile = kv::res::kelvane::IDS_IMPORT_FAILED_FILE;  ///< %1: the file
inline constexpr unsigned kModel3dLoadFailed = kv::res::kelvane::IDS_MODEL_3D_LOAD_FAILED;
inline constexpr unsigned kGeometryExtension = kv::res::kelvane::IDS_GEOMETRY_EXTENSION;
inline constexpr unsigned kGeometryFilter = kv::res::kelvane::IDS_GEOMETRY_FILTER;
inline constexpr unsigned kStepFilter = kv::res::kelvane::IDS_STEP_FILTER;
inline constexpr unsigned kIgesFilter = kv::res::kelvane::IDS_IGES_FILTER;
inline constexpr unsigned kSelectName = kv::res::kelvane::IDS_OP_SELECT;
}  // namespace model_msg

/// What the model documents ask of the application and of the 3D line. Every member may stay
/// empty: the step it serves is then left out (no problems to bind, no properties pane) or,
/// for the 3D members, answered "not available".
struct ModelDocumentServices {
  /// Unbinds every problem bound to the document, then binds the open problems whose model
  /// file is path; a null path only unbinds.
  std::function<void(CModelDocBase& document, const std::filesystem::path* path)> bindModelToProblems;
  /// Every open problem whose model file is path releases its 3D model and 3D solution.
  std::function<void(const std::filesystem::path& path)> releaseProblems3d;
  /// Makes the document's properties-pane controller the application's current one.
  std::function<void(CModelDocBase& document)> makePropertiesCurrent;

  /// Whether a 3D model has unsaved changes.
  std::function<bool(const kv::geom3d::Model& model)> isModel3dModified;
  /// The labels the entities of one dimension (0 to 3) of a 3D model carry, in memory as
  /// edited: each once, in name order.
  std::function<std::vector<std::string>(const kv::geom3d::Model& model, int dimension)> labelsOfModel3d;
  /// Builds the 3D extension of a 2D document (from its companion archive when that is
  /// current); the extender's refusals come as kv::lib::Exception of category 1.
  std::function<std::shared_ptr<kv::geom3d::Model>(CModelDocImpl& document)> buildExtension;
  /// Loads a stand-alone 3D model from its archive; an empty path makes an empty model.
  /// Null when the load failed (the service reported why).
  std::function<std::shared_ptr<kv::geom3d::Model>(const std::filesystem::path& path)> loadModel3d;
  /// Saves a stand-alone 3D model into its archive; false when it failed.
  std::function<bool(kv::geom3d::Model& model, const std::filesystem::path& path)> saveModel3d;
  /// Imports a geometry file into a 3D model; false (why says why) when it failed, the model
  /// then as it was.
  std::function<bool(kv::geom3d::Model& model, const std::filesystem::path& path, std::string& why)> importGeometry;
  /// The 3D model lets go of a 2D document that closes or goes.
  std::function<void(kv::geom3d::Model& model, const CModelDocBase& document)> dropDocument;
  /// Puts a new window of the template (by resource id) over the frame's document in place of
  /// the frame; the new frame, or null when none was made (the old one then stays).
  std::function<kv::doc::Frame*(kv::doc::Frame& frame, unsigned templateId)> rebuildFrameInPlace;
};

/// Installs the services (replacing all); returns the previous set. User-interface thread.
ModelDocumentServices SetModelDocumentServices(ModelDocumentServices services);
const ModelDocumentServices& GetModelDocumentServices();

/// Whether a path names a STEP file (".step" or ".stp", any case): such a file opens as a new
/// 3D model made from it.
bool IsStepFile(const std::filesystem::path& path);
/// Opens a new 3D model document of the template and imports the geometry file into its model
/// by the importGeometry service. A file that does not import closes the new document again:
/// null, and why says why.
CModel3dDoc* OpenGeometryAsModel3d(kv::doc::DocTemplate& model3dTemplate, const std::filesystem::path& path,
                                   std::string& why);

/// Runs the document's initialiseHeightLevels service (nothing without one).
void InitialiseHeightLevels(CModelDocImpl& document);

/// Registers both model documents as runtime classes unless they are registered already (new
/// 2D documents then have no services).
void RegisterModelDocumentClasses();
/// Registers both model documents as runtime classes (replacing a registration): new 2D
/// documents made by name get the services.
void RegisterModelDocumentClasses(const ModelServices& services);

/// The template of the 2D window of a model (resource 130): CModelDocImpl in CModelFrame2d
/// with View2d. Registers the document classes.
std::unique_ptr<kv::doc::DocTemplate> CreateModel2dTemplate();
/// The template of the 3D window of a 2D model (resource 1339): CModelDocImpl in CModelFrame3d
/// with View3d.
std::unique_ptr<kv::doc::DocTemplate> CreateModel3dViewTemplate();

/// Whether two paths name the same file: equal once made absolute and normal, or the same
/// file on disk. Case matters, as it does to the file system.
bool SameFilePath(const std::filesystem::path& a, const std::filesystem::path& b);

/// The companion archive of a 2D model file's 3D extension: the path with ".3d" appended.
std::filesystem::path Model3dCompanionPath(const std::filesystem::path& modelPath);

}  // namespace ModelSpace
