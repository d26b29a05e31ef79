#pragma once
// The windows of a 3D problem's results in the desktop. They belong to the problem document:
// templates over it make the 3D results frame (1341), the plane results (1344), the XY plot
// (1345) and the table (1358). Here the 3D results frame of a problem is found, activated,
// opened and closed, and the problem's Analyse command reaches these through its openers.

#include <string>

class CProblemDoc;

namespace kv::doc {
class DocTemplate;
class Document;
}  // namespace kv::doc

namespace kv::plot3d {

class CView3D;
class Frame3D;

inline constexpr unsigned kFrame3DTemplateId = 1341, kFrame2DTemplateId = 1344, kFrame1DTemplateId = 1345,
                          kFrameTableTemplateId = 1358;

/// The hint of the update that builds the pictures of a newly opened 3D results window; its
/// object is the new frame.
inline constexpr long kHintResultsOpened = -2222;

/// Registers the frame and view classes that the 3D results template names.
void RegisterResultsWindowClasses();

/// The application's template of the 3D results windows; null when it has none.
kv::doc::DocTemplate* Frame3DTemplate();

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

/// Puts activating, opening (a failure is reported as a warning) and closing the 3D results
/// frame into the problem's results openers.
void InstallResultsWindowOpeners();

}  // namespace kv::plot3d
