#pragma once
// The pipeline behind an actor as one chain (source data, algorithms in data-flow order, the
// mapper, the actor), and the splicing of a filter into it or out of it at a place, so that
// clipping and cutting change connections instead of rebuilding pictures.

#include <functional>
#include <string>
#include <vector>

class vtkActor;
class vtkRenderer;
class vtkAlgorithm;
class vtkAlgorithmOutput;
class vtkDataObject;
class vtkObject;

namespace kv::visual {

struct PipelinePlace {
  enum Kind { kBefore = 1, kAfter = 2, kBeforeMapper = 3, kAfterSource = 4 };
  int kind = kBeforeMapper;
  std::string anchor;  ///< VTK class name of the stage; empty for kinds 3 and 4
};

class Pipeline {
public:
  explicit Pipeline(vtkActor* actor);
  using Elements = std::vector<vtkObject*>;
  const Elements& elements() const { return elements_; }
  /// The first element from the upstream end of that VTK class name; end() when none.
  Elements::const_iterator find(const std::string& className) const;
  Elements::const_iterator locate(const PipelinePlace& place) const;
  Elements::const_iterator end() const { return elements_.end(); }
  vtkAlgorithmOutput* inputConnectionOf(Elements::const_iterator element) const;
  vtkDataObject* sourceData() const;
  /// "Pipeline dump:" and two blanks and the class name of each element ("EMPTY" for none).
  std::string dump() const;

private:
  Elements elements_;
  vtkActor* origin_;
};

/// The producer of an algorithm's input connection; null when there is none.
vtkAlgorithm* upstreamAlgorithm(vtkAlgorithm* algorithm, int port = 0, int connection = 0);
/// Splices the filter in at the place; true when it was.
bool insertFilter(vtkAlgorithm* filter, vtkActor* actor, const PipelinePlace& place);
/// Bypasses the stage at the place; true when it was.
bool removeFilter(vtkActor* actor, const PipelinePlace& place);

/// Every shown actor of the renderer in drawing order, those inside shown prop assemblies too
/// (a layered canvas keeps each layer's actors in one assembly).
void ForEachShownActor(vtkRenderer* renderer, const std::function<void(vtkActor*)>& visit);

}  // namespace kv::visual
