#pragma once
// The templates of the desktop's documents: CChidDocTemplate for documents in MDI child frames
// (a document opened invisibly never enters the recent-file list), CDockingTemplate for
// documents whose frame lives in a dockable pane of the main frame, and the placement of a new
// document pane beside the others.

#include <memory>

#include "platform/doc/doc_template.h"

namespace kv::shell {
struct TemplateRow;
}
namespace kv::ui {
class CDockablePaneWithFrame;
}

namespace kv::desktop {

class CMainFrame;

class CChidDocTemplate : public kv::doc::DocTemplate {
public:
  using DocTemplate::DocTemplate;
  /// Added to the recent files only when both flags are set.
  kv::doc::Document* OpenDocumentFile(const std::filesystem::path& path, bool addToRecentFiles = true,
                                      bool makeVisible = true) override;
};

class CDockingTemplate : public kv::doc::DocTemplate {
public:
  CDockingTemplate(unsigned resourceId, std::string documentClass, std::string viewClass);
  kv::doc::Document* OpenDocumentFile(const std::filesystem::path& path, bool addToRecentFiles = true,
                                      bool makeVisible = true) override;
  /// A new dockable pane with a dockable frame inside, placed by DockNewPane; null on failure.
  kv::doc::Frame* CreateNewFrame(kv::doc::Document* document, kv::doc::Frame* frameToCopy) override;
  /// The tool bar resource (and caption string) of the pane: resource id + 60000 modulo 65536;
  /// 0 means none.
  static unsigned ToolBarIdOf(unsigned resourceId) { return (resourceId + 60000u) % 65536u; }
};

/// Docks a new document pane: as a further tab of the first visible one, or stacked with the
/// others at the left when they all stand there and the properties pane is hidden; without a
/// visible document pane above the properties pane, or at the left when that is hidden.
void DockNewPane(CMainFrame& main, kv::ui::CDockablePaneWithFrame* pane);

/// Makes the shell register the desktop's template classes.
void InstallDesktopTemplates();

}  // namespace kv::desktop
