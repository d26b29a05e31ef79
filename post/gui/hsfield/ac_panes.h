#pragma once
// The side panes of harmonic and stress field frames: the Values window at the left (the
// harmonic one, or the stress one over the stress view's layers), following the main view's
// contour, picked points and the document's hints, and the legend at the right, following the
// view's picture.

#include <QWidget>

#include "post/acvaluesview/ac_contour.h"
#include "post/values/contour.h"

namespace kv::post::gui {

class AcLegendWnd;
class AcValuesWnd;
class HsFieldFrame;

/// The view's contour as the harmonic values engine walks it (drawn and edge parts alike).
DavuZaduzEddy::AcContour AcContourOf(const values::Contour& contour);

/// Makes the Values window (pane 0) and the legend (pane 1) of harmonic and stress field frames.
void InstallAcSidePanes();

/// Makes the animation of harmonic field views over one period (command 32713): the frames are
/// recorded and played over the view's picture; stopping gives back the phase of the start.
void InstallAcFieldAnimation();

/// The harmonic view commands carried by these windows: the view settings and lines dialogs,
/// the integral values of the contour in the Values window (stress views too) and the two
/// wizards.
void InstallAcViewCommands();

/// The view's contour rebuilt from one typed in the lines dialog: parts that the view had kept
/// as they were (edge parts too), the others drawn; the dialog's start marker left out.
values::Contour ViewContourOf(const values::Contour& before, const DavuZaduzEddy::AcContour& typed);

/// The panes of a frame, or null (AcValuesOf: harmonic frames only).
AcValuesWnd* AcValuesOf(HsFieldFrame& frame);
AcLegendWnd* AcLegendOf(HsFieldFrame& frame);

}  // namespace kv::post::gui
