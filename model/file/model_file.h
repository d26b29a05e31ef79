#pragma once
// Loading a 2D model document from its model file and saving it into one. The reader rebuilds
// the document's record pools from the file's ordinals; a damaged file is refused with the
// file's path (rings and loops that do not close, references out of range, counts beyond the
// file) or, when only the meshes are damaged, loads without meshes. The writer packs the pools
// so that the ordinals it writes have no gaps and refuses a model the file cannot hold.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "model/document/model_doc.h"
#include "model/file/model_file_records.h"
#include "model/document/undoable_operation.h"
#include "platform/base/io/archive.h"
#include "platform/base/io/file.h"
#include "res/kelvane.h"

namespace ModelSpace {

/// Status texts of loading and saving (with the file's title).
inline constexpr unsigned kLoadingModelStatus = kv::res::kelvane::IDS_LOADING_MODEL_STATUS;
inline constexpr unsigned kSavingModelStatus = kv::res::kelvane::IDS_SAVING_MODEL_STATUS;

class ModelImporter {
public:
  virtual ~ModelImporter() = default;
  virtual void Read() = 0;
};

class ModelExporter {
public:
  virtual ~ModelExporter() = default;
  virtual void Write() = 0;
};

/// Reads a model file into an empty document; the file is read directly at its position.
class ModelOwnFormatReader : public ModelImporter {
public:
  ModelOwnFormatReader(CModelDocImpl& document, kv::base::File& file) : doc_(document), file_(file) {}

  /// The whole load. Raises FileException (short file) or ArchiveException badIndex (wrong
  /// signature, damaged records), both with the file's path; a refused record is named in the
  /// exception's detail (kind, ordinal, byte offset, what was wrong).
  void Read() override;

  const ModelFileHeader& Header() const { return header_; }
  /// The text of the mesh error that made the reader drop all meshes; empty when none.
  const std::string& MeshError() const { return meshError_; }

protected:
  virtual void SetFileName(const std::string& /*path*/) {}
  virtual void ReadHeader();
  virtual void ReadMeshData();
  virtual void ReadAttributeIds();
  virtual void ReadAttributeGroups();
  virtual void RestoreExtent();
  virtual void OnHeaderRead() {}
  virtual void OnNodeRead(int /*ordinal*/, maNode* /*node*/, const ModelFileNode& /*record*/) {}
  virtual void OnEdgeRead(int ordinal, maEdge* edge, const ModelFileEdge& record);
  virtual void OnAreaRead(int ordinal, maArea* area, const ModelFileArea& record);
  virtual void OnLabelRead(int /*ordinal*/, maLabel* /*label*/, const ModelFileLabel& /*record*/) {}

  CModelDocImpl& doc_;
  kv::base::File& file_;
  ModelFileHeader header_;
  int nodeOrdinal_ = 0, edgeOrdinal_ = 0, areaOrdinal_ = 0, labelOrdinal_ = 0;
  std::string record_;  ///< "Edge record 3 (byte 66)": the record being read or checked

private:
  /// Notes the record about to be read (or checked): named in the refusals that follow.
  void AtRecord(const char* kind, std::size_t ordinal, bool withOffset = true);
  /// Refuses the file: ArchiveException badIndex with the path, the current record and what.
  [[noreturn]] void Damaged(const std::string& what) const;
  void CheckLabel(std::int32_t label) const;
  maTip* TipOf(std::int32_t reference) const;
  void ReadRecords();
  void CheckTopology();
  /// The mesh section; a damaged mesh is dropped (with a warning), a fault that refuses the file
  /// leaves as FileRefused.
  void ReadMeshDataOrDropIt();
  void ReadInnerNodes();
  void ReadAreaMesh(maArea* area);
  void LinkBoundaryMesh(maArea* area);
  void RemoveAllMeshes();
  void ReadLabels();
  /// Whether the ring (along `next`) or the loop (along the twins' `next`) from a tip comes
  /// back to it within limit steps.
  static bool ForEachRingTipBounded(maTip* first, std::size_t limit);
  static bool ForEachLoopTipBounded(maTip* start, std::size_t limit);

  std::vector<maNode*> nodes_;
  std::vector<maEdge*> edges_;
  std::vector<maArea*> areas_;
  std::vector<maLabel*> labels_;
  std::string meshError_;
};

/// Writes a document into a model file from the file's position 0.
class ModelOwnFormatWriter : public ModelExporter {
public:
  /// timeStamp: the stamp written when the document is modified (seconds since 1970, UTC).
  ModelOwnFormatWriter(CModelDocImpl& document, kv::base::File& file, std::int32_t timeStamp)
      : doc_(document), file_(file), timeStamp_(timeStamp) {}

  /// The whole save. Raises ModelFileLimitError before writing anything when a mesh or an
  /// edge's inner nodes do not fit the file's 16-bit fields.
  void Write() override;

  const ModelFileHeader& Header() const { return header_; }

private:
  void CheckLimits();

  CModelDocImpl& doc_;
  kv::base::File& file_;
  std::int32_t timeStamp_;
  ModelFileHeader header_;
};

/// Closes an undo entry that was reopened for the save's preparation: it carries the name of
/// the entry's own operation, whose after-execute work must not run again.
class ResumedOperation : public UndoableOperation {
public:
  explicit ResumedOperation(std::string name) : name_(std::move(name)) {}
  std::string GetName(std::string& out) const override { return out = name_; }

private:
  std::string name_;
};

/// Frees unused labels and squeezes the pools (nodes, edges, areas, labels) so that record
/// ordinals have no gaps; the writer does this first, the mesh text export before numbering.
/// The changes go into the document's current undo entry, reopened for them.
void PrepareModelForExport(CModelDocImpl& document);

/// The model's extent from its live nodes and edges (metres); the empty rectangle when there
/// are none.
RectF ComputeRecordExtent(const CModelDocImpl& document);

/// Gives an attribute number to the document and to every visible node and edge and announced
/// area that has none (the reader does this after the object-number table).
void NumberUnnumberedEntities(CModelDocImpl& document);

/// The length unit of a stored units-per-metre factor; -1 when none matches.
int LengthUnitOfUnitsPerMetre(double unitsPerMetre);

/// The document's archive exchange: loading reads the archive's file into the (empty)
/// document; storing writes it with the current time as the stamp of a modified document. A
/// save the file cannot hold is refused with a message naming the cause, then ModelFileLimitError
/// is raised again so that the caller's save fails.
void SerializeModelDocument(CModelDocImpl& document, kv::base::Archive& archive);

/// The current time as a model file's stamp: seconds since 1970-01-01 UTC, cut to 32 bits.
std::int32_t CurrentModelTimeStamp();

/// Loads a model file at a path into an empty document.
void LoadModelFile(CModelDocImpl& document, const std::string& path);
/// Saves the document to a path atomically (temporary file beside it, then rename); the
/// current time is the stamp of a modified document.
void SaveModelFile(CModelDocImpl& document, const std::string& path);

}  // namespace ModelSpace
