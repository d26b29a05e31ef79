/*
 * Reads the connections behind an actor into a flat list and changes them to put a filter in or
 * take one out. The constructor walks from the mapper upstream along input port 0, connection 0,
 * and find and locate turn a name or a PipelinePlace into a position in the list. The editing
 * functions build a fresh Pipeline when they need one, because the list is a snapshot that does
 * not follow later changes. The last functions walk a renderer's visible actors and hand them to a
 * visitor.
 */
#include "view3d/visual/pipeline.h"

#include <vtkActor.h>
#include <vtkAlgorithm.h>
#include <vtkAlgorithmOutput.h>
#include <vtkDataObject.h>
#include <vtkMapper.h>
#include <vtkPropAssembly.h>
#include <vtkPropCollection.h>
#include <vtkRenderer.h>
#include <vtkTrivialProducer.h>

namespace kv::visual {

// The counts are checked first, since VTK reports an error for an index out of range. A null
// result is what ends the constructor's walk.
vtkAlgorithm* upstreamAlgorithm(vtkAlgorithm* algorithm, int port, int connection) {
  if (algorithm == nullptr || algorithm->GetNumberOfInputPorts() <= port ||
      algorithm->GetNumberOfInputConnections(port) <= connection)
    return nullptr;
  vtkAlgorithmOutput* input = algorithm->GetInputConnection(port, connection);
  return input != nullptr ? input->GetProducer() : nullptr;
}

// For a source, a clip filter, a mapper and an actor the list is the source's output data, the
// filter, the mapper and the actor. The source algorithm is represented by its data, so find
// cannot anchor on it. The pointers hold no references, so a Pipeline must not outlive the objects
// it lists.
Pipeline::Pipeline(vtkActor* actor) : origin_(actor) {
  if (actor == nullptr) return;
  elements_.push_back(actor);
  vtkAlgorithm* a = actor->GetMapper();
  // Bounds the walk should the connections form a loop.
  int guard = 0;
  while (a != nullptr && guard++ < 10000) {
    if (vtkTrivialProducer::SafeDownCast(a) != nullptr || a->GetNumberOfInputPorts() == 0) {
      if (a->GetNumberOfOutputPorts() > 0)
        if (vtkDataObject* data = a->GetOutputDataObject(0)) elements_.insert(elements_.begin(), data);
      break;
    }
    elements_.insert(elements_.begin(), a);
    a = upstreamAlgorithm(a);
  }
}

// The name must match exactly: a base class name such as vtkMapper does not find a derived mapper.
Pipeline::Elements::const_iterator Pipeline::find(const std::string& name) const {
  for (auto it = elements_.begin(); it != elements_.end(); ++it)
    if (name == (*it)->GetClassName()) return it;
  return elements_.end();
}

// A given anchor decides the result, and kinds 3 and 4 then yield the anchor itself. Stepping past
// either end of the list gives end().
Pipeline::Elements::const_iterator Pipeline::locate(const PipelinePlace& place) const {
  if (!place.anchor.empty()) {
    auto e = find(place.anchor);
    if (e == elements_.end()) return e;
    if (place.kind == PipelinePlace::kAfter) return e + 1;
    if (place.kind == PipelinePlace::kBefore) return e == elements_.begin() ? elements_.end() : e - 1;
    return e;
  }
  // The last two elements are the mapper and the actor, so end() - 3 is what feeds the mapper: in
  // data, clip, mapper, actor it is clip.
  if (place.kind == PipelinePlace::kBeforeMapper) return elements_.size() >= 3 ? elements_.end() - 3 : elements_.end();
  if (place.kind == PipelinePlace::kAfterSource) return elements_.size() >= 2 ? elements_.begin() + 1 : elements_.end();
  return elements_.end();
}

vtkAlgorithmOutput* Pipeline::inputConnectionOf(Elements::const_iterator element) const {
  if (element == elements_.end()) return nullptr;
  auto* a = vtkAlgorithm::SafeDownCast(*element);
  if (a == nullptr || a->GetNumberOfInputPorts() == 0 || a->GetNumberOfInputConnections(0) == 0) return nullptr;
  return a->GetInputConnection(0, 0);
}

// Null too when the walk stopped at an algorithm with an unconnected input, since the front is
// then no data object.
vtkDataObject* Pipeline::sourceData() const {
  return elements_.empty() ? nullptr : vtkDataObject::SafeDownCast(elements_.front());
}

std::string Pipeline::dump() const {
  std::string text = "Pipeline dump:";
  if (elements_.empty()) return text + "EMPTY";
  for (vtkObject* e : elements_) text += std::string("  ") + e->GetClassName();
  return text;
}

namespace {

// The filter is connected first so that it holds a reference to upstream, which could otherwise be
// freed when downstream lets go of it.
void Splice(vtkAlgorithm* filter, vtkAlgorithm* upstream, vtkAlgorithm* downstream) {
  filter->SetInputConnection(upstream->GetOutputPort(0));
  downstream->SetInputConnection(filter->GetOutputPort(0));
}

}  // namespace

bool insertFilter(vtkAlgorithm* filter, vtkActor* actor, const PipelinePlace& place) {
  if (filter == nullptr || actor == nullptr) return false;
  switch (place.kind) {
    case PipelinePlace::kBefore:
    case PipelinePlace::kAfter: {
      const Pipeline chain(actor);
      auto it = chain.find(place.anchor);
      auto* s = it == chain.end() ? nullptr : vtkAlgorithm::SafeDownCast(*it);
      if (s == nullptr) return false;
      if (place.kind == PipelinePlace::kBefore) {
        if (vtkTrivialProducer::SafeDownCast(s) != nullptr || s->GetNumberOfInputPorts() == 0) return false;
        vtkAlgorithm* producer = upstreamAlgorithm(s);
        if (producer == nullptr) return false;
        Splice(filter, producer, s);
        return true;
      }
      if (vtkMapper::SafeDownCast(s) != nullptr) return false;
      auto* next = it + 1 == chain.end() ? nullptr : vtkAlgorithm::SafeDownCast(*(it + 1));
      if (next == nullptr) return false;
      Splice(filter, s, next);
      return true;
    }
    case PipelinePlace::kBeforeMapper: {
      vtkMapper* m = actor->GetMapper();
      // upstreamAlgorithm accepts a null mapper, so both pointers can be tested together
      // afterwards.
      vtkAlgorithm* p = upstreamAlgorithm(m);
      if (m == nullptr || p == nullptr) return false;
      Splice(filter, p, m);
      return true;
    }
    case PipelinePlace::kAfterSource: {
      const Pipeline chain(actor);
      if (vtkDataObject* data = chain.sourceData()) filter->SetInputDataObject(data);
      return false;
    }
    default: return false;
  }
}

// The place that inserted a filter before or after a stage also finds it again, because locate
// returns the anchor's neighbour. Only the downstream input changes; the bypassed stage keeps its
// own.
bool removeFilter(vtkActor* actor, const PipelinePlace& place) {
  const Pipeline chain(actor);
  auto t = chain.locate(place);
  vtkAlgorithm* u = nullptr;
  vtkAlgorithm* d = nullptr;
  if (t != chain.end()) {
    if (t != chain.elements().begin()) u = vtkAlgorithm::SafeDownCast(*(t - 1));
    if (t + 1 != chain.end()) d = vtkAlgorithm::SafeDownCast(*(t + 1));
  }
  if (u != nullptr && d != nullptr) {
    d->SetInputConnection(u->GetOutputPort(0));
    return true;
  }
  if (u != nullptr) return false;
  // In data, clip, mapper, actor the clip has no algorithm before it, so the mapper is given the
  // data object directly.
  if (d != nullptr) {
    if (vtkDataObject* data = chain.sourceData()) {
      d->SetInputDataObject(data);
      return true;
    }
  }
  return false;
}

namespace {
// A hidden assembly hides its parts, even those whose own visibility is on. Props that are neither
// prop assemblies nor actors are passed over.
void VisitShown(vtkProp* prop, const std::function<void(vtkActor*)>& visit) {
  if (prop == nullptr || !prop->GetVisibility()) return;
  if (auto* assembly = vtkPropAssembly::SafeDownCast(prop)) {
    vtkPropCollection* parts = assembly->GetParts();
    vtkCollectionSimpleIterator it;
    parts->InitTraversal(it);
    while (vtkProp* part = parts->GetNextProp(it)) VisitShown(part, visit);
  } else if (auto* actor = vtkActor::SafeDownCast(prop)) {
    visit(actor);
  }
}
}  // namespace

// This walks the renderer's live list, so a visitor may change pipelines but should not add or
// remove props.
void ForEachShownActor(vtkRenderer* renderer, const std::function<void(vtkActor*)>& visit) {
  if (renderer == nullptr) return;
  vtkPropCollection* props = renderer->GetViewProps();
  vtkCollectionSimpleIterator it;
  props->InitTraversal(it);
  while (vtkProp* prop = props->GetNextProp(it)) VisitShown(prop, visit);
}

}  // namespace kv::visual
