/*
 * Gives tests a document with a view that records the notices it receives. MakeDocument builds
 * both and points viewContext at the view; Run and RunAutomation then call a function between
 * DoOperation and EndOperation, so that its edits form one operation under the view's or the
 * automation context. NewNode allocates straight from the pool, whether or not an operation is
 * open, and TagOf reads the tag back from a history entry.
 */
#pragma once
// A 2D model document with one recording view, and helpers that run edits as operations.

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "model/document/model_doc.h"
#include "model/document/edit_operations.h"
#include "model/tests/mesh_services.h"
#include "platform/doc/view.h"

namespace model_test {

class RecordingView : public kv::doc::View {
public:
  void OnInitialUpdate() override {}
  void OnUpdate(kv::doc::View*, long hint, const kv::doc::HintObject& object) override {
    // Only the address is kept, for comparison in Count; the record it names may be gone by then.
    hints.emplace_back(hint, object.Raw());
  }
  kv::doc::Frame* GetParentFrame() const override { return nullptr; }
  int Count(long hint, const void* object) const {
    int n = 0;
    for (const auto& [h, o] : hints)
      if (h == hint && o == object) ++n;
    return n;
  }
  std::vector<std::pair<long, void*>> hints;
};

/// An operation that names itself by a number (the tests' own tags).
class TagOperation : public ModelSpace::NamedOperation {
public:
  explicit TagOperation(unsigned tag, bool chained = false) : NamedOperation(tag, chained) {}
};

class DocumentTest : public ::testing::Test {
protected:
  DocumentTest() { MakeDocument(); }
  ~DocumentTest() override { Release(); }

  void MakeDocument() {
    doc = std::make_unique<ModelSpace::CModelDocImpl>(MeshServices());
    // The unique_ptr owns the document, so it must not delete itself.
    doc->autoDelete = false;
    view = std::make_unique<RecordingView>();
    doc->AddView(view.get());
    viewContext.isView = 1;
    viewContext.separateSteps = 1;
    viewContext.owner = view.get();
  }
  void Release() {
    view.reset();
    doc.reset();
    // This context is shared by all documents, so a selection made in one test could otherwise
    // carry over to the next.
    ModelSpace::AutomationContext() = ModelSpace::SelectionContext();
  }

  template <class Fn>
  void Run(unsigned tag, Fn&& fn, bool chained = false) {
    doc->DoOperation(std::make_unique<TagOperation>(tag, chained), viewContext);
    fn();
    doc->EndOperation();
  }
  template <class Fn>
  void RunAutomation(unsigned tag, Fn&& fn) {
    doc->DoOperation(std::make_unique<TagOperation>(tag), ModelSpace::AutomationContext());
    fn();
    doc->EndOperation();
  }

  ModelSpace::maNode* NewNode(float x, float y) {
    ModelSpace::maNode* n = doc->GetNodePool().Alloc();
    n->x = x;
    n->y = y;
    n->label = -1;
    return n;
  }

  unsigned TagOf(int i) const {
    auto* e = doc->History().At(i);
    auto* op = e ? dynamic_cast<ModelSpace::NamedOperation*>(e->Operation()) : nullptr;
    // Gives 0 both when there is no entry and when its operation is not a NamedOperation.
    return op ? op->NameId() : 0;
  }

  std::unique_ptr<ModelSpace::CModelDocImpl> doc;
  std::unique_ptr<RecordingView> view;
  ModelSpace::SelectionContext viewContext;
};

}  // namespace model_test
