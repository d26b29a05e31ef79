#pragma once
// The windows of the documents the desktop opens while the editors of those documents are not
// part of the program: a read-only outline of a problem (kind, files, links) and of a model (its
// records and mesh). Each is registered under the view class name that the document templates
// name, so the templates, frames and titles work as they will with the editors. Data documents
// show in their own label view (data/gui).

#include <QTreeWidget>

#include "app/desktop/child_frame.h"
#include "platform/doc/view.h"
#include "problem/gui/problem_tree_view.h"

namespace kv::desktop {

/// A tree of texts about one document, rebuilt on every update of the document.
class DocumentOutlineView : public QTreeWidget, public kv::doc::View {
public:
  DocumentOutlineView();
  void OnInitialUpdate() override { Rebuild(); }
  void OnUpdate(kv::doc::View*, long, const kv::doc::HintObject&) override { Rebuild(); }
  kv::doc::Frame* GetParentFrame() const override;
  bool IsShown() const override { return isVisible(); }
  /// The texts of the outline, depth-first ("parent/child"), for tests and for copying.
  QStringList Lines() const;

protected:
  /// Fills the tree from the document.
  virtual void Fill() = 0;
  QTreeWidgetItem* Add(QTreeWidgetItem* parent, const QString& text);

private:
  void Rebuild();
};

/// The problem's window is the problem tree (files, labels, links, results and their commands).
class ProblemOutlineView : public ProblemGui::CProblemTreeView {};

/// The outline stands in for the 2D or the 3D view of a model; after the document switched
/// between 2D and 3D (33017), the window is rebuilt in place with the view of the other kind.
class ModelOutlineView : public DocumentOutlineView {
public:
  explicit ModelOutlineView(bool shows3d = false) : shows3d_(shows3d) {}
  bool Shows3d() const { return shows3d_; }
  const kv::doc::CommandMap& GetCommandMap() const override;

protected:
  void Fill() override;

private:
  void OnViewModeChanged();
  bool shows3d_;
};

/// The child frame of the 2D model window: the window's tool bar with the arc-angle combo.
class CModelFrame2d : public CChildFrame {
public:
  bool Create(const kv::doc::CreateContext& context) override;
};

/// The child frame of the 3D model window: its two tool bars.
class CModelFrame3d : public CChildFrame {
public:
  bool Create(const kv::doc::CreateContext& context) override;
};

/// Registers the problem and model views under the template table's view class names, the
/// data documents' label view and editors, and the frame classes the templates name.
void RegisterDocumentWindows();

}  // namespace kv::desktop
