// The small model the model-editing fuzz targets work on: a unit square with one arc side,
// drawn as one automation edit.
#pragma once

#include <memory>
#include <numbers>

#include "model/document/edit_operations.h"
#include "model/document/model_doc.h"
#include "model/edit/insert.h"

namespace kv::fuzz {

inline std::unique_ptr<ModelSpace::CModelDocImpl> SmallSquareModel() {
  using namespace ModelSpace;
  auto doc = std::make_unique<CModelDocImpl>();
  doc->autoDelete = false;
  maArea* outside = doc->GetAreaPool().Alloc();
  outside->label = -1;
  const SelectionContext& context = AutomationContext();
  doc->DoOperation(std::make_unique<AddEdgeOperation>(), context);
  ModelInsertion insertion(*doc);
  const double tolerance = doc->StoredTolerance();
  const V2D<float> corners[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  maNode* nodes[4];
  for (int i = 0; i < 4; ++i) nodes[i] = insertion.FindOrAddNode(corners[i], tolerance, context);
  for (int i = 0; i < 4; ++i)
    insertion.InsertEdge(nodes[i], nodes[(i + 1) % 4], i == 2 ? std::numbers::pi / 2 : 0.0, tolerance);
  doc->EndOperation();
  return doc;
}

}  // namespace kv::fuzz
