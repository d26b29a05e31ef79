#pragma once
// The properties pane's controller of a 2D model: it fills the pane with the rows of the
// document's selection, its statistics and the DXF settings, and applies an edited row as one
// property operation of the document (or writes the setting); a refused edit puts the row
// back and posts its message. One controller per model document, made when the pane first
// asks for it; it holds no state between calls and does nothing once its document is gone.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/gui/panes/properties_pane.h"

namespace kv::doc {
class Document;
}
namespace ModelSpace {
class CModelDocImpl;
}

namespace kv::sketch2d {

class PropsController2d : public kv::ui::PropertyPaneController {
public:
  explicit PropsController2d(ModelSpace::CModelDocImpl& doc);
  void FillPane(kv::ui::CPropertiesPane& pane, std::uint16_t reason) override;
  void ApplyProperty(kv::ui::CPropertiesPane& pane, kv::ui::PropertyItem& property) override;
  unsigned GetHelpId() override;
  /// The document still lives.
  bool Alive() const { return !alive_.expired(); }

private:
  ModelSpace::CModelDocImpl* doc_;
  std::weak_ptr<const void> alive_;
  /// A refused text that its row keeps through the next fill.
  struct KeptText {
    std::uint32_t id = 0, groupId = 0;
    std::string text;
  } kept_;
};

/// Where the pane and the property sheet find the label names of a kind (0 blocks, 1 edges,
/// 2 nodes) that the open problems using a model hold; the application installs it (none: the
/// model's own labels only).
using ProblemLabelNames = std::function<void(const ModelSpace::CModelDocImpl& model, int kind, std::vector<std::string>& names)>;
void SetProblemLabelNames(ProblemLabelNames source);
/// The names for the model, through the installed source.
void AddProblemLabelNames(const ModelSpace::CModelDocImpl& model, int kind, std::vector<std::string>& names);

/// The controller of a 2D model document (made on first use); null for any other document.
/// Controllers of documents that are gone are told to the panes and dropped here.
kv::ui::PropertyPaneController* PaneControllerOf(kv::doc::Document* document);

}  // namespace kv::sketch2d
