#pragma once
// The windows of a 3D problem's results in the desktop. They belong to the problem document:
// templates over it make the 3D results frame (1341), the plane results (1344), the XY plot
// (1345) and the table (1358). Here the 3D results frame of a problem is found, activated,
// opened and closed, and the problem's Analyse command reaches these through its openers.

#include <functional>
#include <string>

class CProblemDoc;

namespace kv::gui {
class ChildFrameWindow;
class ToolBarEx;
}  // namespace kv::gui

namespace kv::doc {
class DocTemplate;
class Document;
class Frame;
class View;
}  // namespace kv::doc

namespace kv::plot3d {

class CView3D;
class Frame3D;

inline constexpr unsigned kFrame3DTemplateId = 1341, kFrame2DTemplateId = 1344, kFrame1DTemplateId = 1345,
                          kFrameTableTemplateId = 1358;

/// The hint of the update that builds the pictures of a newly opened 3D results window; its
/// object is the new frame.
inline constexpr long kHintResultsOpened = -2222;

/// The tool bars of the results frames, from the resource table.
inline constexpr unsigned kFrame3DBar = 1350, kFrame3DViewsBar = 1332, kFrame2DBar = 1353, kFrame1DBar = 1354,
                          kFrameTableBar = 153;

/// Puts the add-in buttons of a tool bar id on a bar (the desktop installs the add-in host's);
/// the 3D and plane frames run it on their bars when made and on every reset.
using ToolBarAddins = std::function<void(kv::gui::ToolBarEx& bar, unsigned toolBarId)>;
void SetResultsToolBarAddins(ToolBarAddins addins);
const ToolBarAddins& ResultsToolBarAddins();
/// The reset of a tool bar id after the add-in host changed its buttons: every 3D results and
/// plane results frame among the desktop's windows that carries the bar puts its add-in
/// buttons on afresh. False for an id none of them carries.
bool ResetResultsToolBars(unsigned toolBarId);

/// Registers the frame and view classes that the 3D results template names.
void RegisterResultsWindowClasses();

/// The application's template of the 3D results windows; null when it has none.
kv::doc::DocTemplate* Frame3DTemplate();

/// The application's template of a results window (1341, 1344, 1345, 1358); null when it has
/// none.
kv::doc::DocTemplate* ResultsTemplate(unsigned templateId);

/// The first view of a problem document that is of the view class of the template's window,
/// inside a frame of its frame class; null for another document, another id or none.
kv::doc::View* FindResultView(kv::doc::Document* document, unsigned templateId);
kv::doc::Frame* FindResultFrame(kv::doc::Document* document, unsigned templateId);
/// Shows and activates that window's frame; null when there is none.
kv::doc::Frame* ActivateResultFrame(kv::doc::Document* document, unsigned templateId);
/// Closes that window when there is one.
void CloseResultFrame(kv::doc::Document* document, unsigned templateId);
/// A new window of the template over the document, its initial update run with visible; null
/// when the template is missing or makes no frame.
kv::doc::Frame* OpenResultFrame(kv::doc::Document* document, unsigned templateId, bool visible);

/// The first 3D results view of a problem document (null for another document or none).
CView3D* FindView3D(kv::doc::Document* document);
Frame3D* FindFrame3D(kv::doc::Document* document);
/// Shows and activates the problem's 3D results frame; null when it has none.
Frame3D* ActivateFrame3D(CProblemDoc& problem);
/// Closes the problem's 3D results frame when it has one.
void CloseFrame3D(CProblemDoc& problem);

/// A new 3D results frame of the problem's held solution: the model the solution belongs to
/// is meshed again when the problem does not hold it (a progress window, Cancel stops), the
/// template makes the frame and the update with kHintResultsOpened builds its pictures. Null
/// when nothing opened; why then says so (empty after a cancel).
Frame3D* OpenFrame3D(CProblemDoc& problem, std::string* why = nullptr);

/// The open 3D model document whose 3D model was read from or saved to path (the 3D model
/// documents first, then the 3D windows of 2D models; the names compared byte for byte); null
/// when no file has that path.
kv::doc::Document* FindModelDocumentByPath(const std::string& path);
/// The 3D view of that document (its first VTK view); null when none.
kv::doc::View* FindModelView3dByPath(const std::string& path);

/// Replaces a child frame of the desktop by a new frame of another template on the same
/// document, in the same place and state (maximized, minimized or normal); the old frame stays
/// when the template makes none. The new frame, or null.
kv::doc::Frame* RebuildFrameInPlace(kv::gui::ChildFrameWindow& frame, kv::doc::DocTemplate& docTemplate);

/// Puts activating, opening (a failure is reported as a warning) and closing the 3D results
/// frame into the problem's results openers.
void InstallResultsWindowOpeners();

}  // namespace kv::plot3d
