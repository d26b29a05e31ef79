/*
 * Presents the model library's documents to the problem as ProblemModelDocument, through one link
 * object per model document. ProblemModelOf makes the link at first request and keeps it in a
 * static map keyed by the document's address. The link forwards calls to the model and casts to
 * the 2D or 3D class where an operation needs it. When the model announces its end, the link tells
 * the pointers that observe it, detaches and removes itself from the map.
 */
#include "problem/document/model_document_link.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "model/document/model_doc.h"
#include "model/document/model_lifecycle.h"
#include "model/edit/labels_ops.h"
#include "model/edit/statistics_model.h"
#include "model/document/edit_operations.h"
#include "problem/document/model_label_names.h"
#include "problem/document/problem_doc.h"

namespace {

using ModelSpace::CModelDocBase;

class ModelDocumentLink;
std::map<const CModelDocBase*, std::unique_ptr<ModelDocumentLink>>& Links() {
  // The map owns the links. A raw document address is a usable key because the link erases its
  // entry when the document announces its end, before the address can belong to another document.
  static std::map<const CModelDocBase*, std::unique_ptr<ModelDocumentLink>> links;
  return links;
}

class ModelDocumentLink final : public ProblemModelDocument, public Observer<const CModelDocBase*> {
public:
  // Attaching to the model's observable is what brings the call to Notify when the document goes;
  // without it the link would keep a dangling reference.
  explicit ModelDocumentLink(CModelDocBase& model) : model_(model) { model_.GetObservable()->Attach(this); }

  kv::doc::Document& AsDocument() override { return model_; }
  void SetModelSettings(const ModelSettings& s) override {
    ModelSpace::CoordinateFormat format;
    // Class 1 selects coordinate system 1 and the others 0. Class 2 therefore arrives as system 0
    // with levels set through extended3D.
    format.coordinateSystem = s.geometryClass == 1 ? 1 : 0;
    format.lengthUnit = s.lengthUnit;
    format.polar = s.polar;
    format.levels = s.extended3D;
    format.modelDepth = s.zLength;
    model_.SetModelSettings(format);
  }
  void SetActiveClient(CProblemDoc* problem) override { model_.SetActiveClient(problem); }
  void ResetActiveClient(CProblemDoc* problem) override { model_.ResetActiveClient(problem); }
  void CollectLabelNames(std::vector<LabelNameRecord>& names, int kind) override {
    if (kind < 0 || kind > 3) return;
    const auto* format = model_.GetModelSettings();
    const bool levels = format && format->levels;
    auto append = [&names](std::string_view name) {
      LabelNameRecord record;
      // Longer names are cut to 16 characters; shorter ones stay zero-padded because the record
      // starts out zeroed.
      std::memcpy(record.name, name.data(), std::min<std::size_t>(name.size(), sizeof record.name));
      names.push_back(record);
    };
    // A 3D model answers from its 3D model in memory: the 3D document's, and the 2D document's
    // while it shows its 3D window. Kind k names the entities of dimension 3 - k.
    const auto* impl = dynamic_cast<const ModelSpace::CModelDocImpl*>(&model_);
    // Without the 2D class this is taken as a 3D document. A 2D document in 3D mode that has no 3D
    // model yet falls through to its 2D labels.
    if (!impl || impl->mode3d) {
      const auto& labelsOf = ModelSpace::GetModelDocumentServices().labelsOfModel3d;
      if (const std::shared_ptr<kv::geom3d::Model> model3d = model_.GetModel3d(); model3d && labelsOf) {
        std::set<std::string> found;
        // Names are cut before they enter the set, so two labels that agree in their first 16
        // characters give one record. Kind 0 asks for dimension 3, kind 2 for dimension 1.
        for (const std::string& label : labelsOf(*model3d, 3 - kind)) found.insert(label.substr(0, sizeof(LabelNameRecord::name)));
        for (const std::string& name : found) append(name);
        return;
      }
    }
    // The open 2D model answers from memory, so labels of unsaved edits are listed too: in the
    // order of its label records as the file keeps them, level names in name order.
    if (impl && kind <= 2) {
      if (levels) {
        std::set<std::string> found;
        ModelSpace::CollectLabelNamesOfKind(*impl, found, kind);
        for (const std::string& name : found) append(name);
        return;
      }
      const std::uint16_t bit = ModelSpace::LabelUsageBit(kind);
      ModelSpace::CLabelPool::Cursor c;
      // Only labels that objects of this kind use are listed, and the unnamed record is passed
      // over.
      for (const ModelSpace::maLabel* l = c.First(impl->GetLabelPool()); l; l = c.Next())
        if ((l->flags & bit) && l->name[0] != '\0') append(std::string_view(l->name, strnlen(l->name, ModelSpace::maLabel::kNameChars)));
      return;
    }
    // A 3D document without its 3D model has no labels to list.
  }
  // Index 0 is the one statistic given here. A 2D model counts from memory; another model document
  // is answered from the header of its saved file, so unsaved changes do not show in that number.
  int GetModelStatistic(int index) override {
    if (index != 0) return 0;
    if (const auto* impl = dynamic_cast<const ModelSpace::CModelDocImpl*>(&model_))
      return ModelSpace::GetModelStatistic(*impl, 0, ModelSpace::AutomationContext());
    return ReadModelMeshNodeCount(model_.GetPathName().string());
  }
  LabelEventObserver* GetTypedLabelObserver() override {
    auto* impl = dynamic_cast<ModelSpace::CModelDocImpl*>(&model_);
    return impl ? impl->GetTypedLabelObserver() : nullptr;
  }
  TreeCommandObserver* GetCommandLabelEventObserver() override {
    if (auto* impl = dynamic_cast<ModelSpace::CModelDocImpl*>(&model_)) return impl->GetCommandLabelEventObserver();
    auto* doc3d = dynamic_cast<ModelSpace::CModel3dDoc*>(&model_);
    return doc3d ? doc3d->GetCommandLabelEventObserver() : nullptr;
  }
  void AddTypedLabelObserver(LabelEventObserver* o) override { model_.AddTypedLabelObserver(o); }
  void RemoveTypedLabelObserver(LabelEventObserver* o) override { model_.RemoveTypedLabelObserver(o); }
  void RecordRefineMeshOperation() override {
    auto* impl = dynamic_cast<ModelSpace::CModelDocImpl*>(&model_);
    if (!impl) return;
    // The operation is ended at once, so the refinement becomes one closed entry. A document
    // without the 2D class records nothing.
    impl->DoOperation(std::make_unique<ModelSpace::RefineMeshOperation>(), ModelSpace::AutomationContext());
    impl->EndOperation();
  }
  void BeginMeshRefinement(ModelSpace::InnerNodesObservable& source) override {
    if (auto* impl = dynamic_cast<ModelSpace::CModelDocImpl*>(&model_)) impl->BeginMeshRefinement(source);
  }
  void EndMeshRefinement() override {
    if (auto* impl = dynamic_cast<ModelSpace::CModelDocImpl*>(&model_)) impl->EndMeshRefinement();
  }
  std::shared_ptr<kv::geom3d::Model> BuildModel3d(bool* built) override {
    auto* impl = dynamic_cast<ModelSpace::CModelDocImpl*>(&model_);
    if (!impl) return nullptr;
    // The model held before the call is remembered because BuildModel3d may return that same one;
    // only a different, non-null pointer counts as built just now.
    const std::shared_ptr<kv::geom3d::Model> held = impl->GetModel3d();
    std::shared_ptr<kv::geom3d::Model> model = impl->BuildModel3d();
    if (built) *built = model && model != held;
    return model;
  }
  ObservableTemplate<const ProblemModelDocument*, MultiObservation>* GetObservable() override { return &ended_; }

  /// The model document goes: the problems' pointers forget the link, then the link goes.
  void Notify(const CModelDocBase* gone) override {
    // The address is compared, not dereferenced, and a notice about another document is ignored.
    if (gone != &model_) return;
    // The order matters: observers must hear of the end while the link still exists, and the link
    // must leave the model's observer list before erase destroys it.
    ended_.Notify(this);
    model_.GetObservable()->Detach(this);
    Links().erase(gone);  // deletes this; nothing may follow
  }

private:
  CModelDocBase& model_;
  ObservableTemplate<const ProblemModelDocument*, MultiObservation> ended_;
};

}  // namespace

ProblemModelDocument* ProblemModelOf(kv::doc::Document* document) {
  if (!document) return nullptr;
  // A document that implements the interface itself is returned as it is and gets no link.
  if (auto* own = dynamic_cast<ProblemModelDocument*>(document)) return own;
  auto* model = dynamic_cast<CModelDocBase*>(document);
  if (!model) return nullptr;
  auto& links = Links();
  auto found = links.find(model);
  // The link is made once and reused, so repeated calls for one document give the same pointer and
  // comparisons between such pointers hold.
  if (found == links.end()) found = links.emplace(model, std::make_unique<ModelDocumentLink>(*model)).first;
  return found->second.get();
}
