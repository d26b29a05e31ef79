#pragma once
// The rules of the tool's application that need no window: its command line and the first
// study it opens, the number of problems solved at once, its settings key, the percentage of
// the progress window and the geometry of the results plot in its X-Y mode.

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/settings/settings_store.h"

namespace tvl {

class CTVLDoc;

/// The tool's command line: the framework's file name and switches, and its own S, T, U.
struct TvlCommandLine {
  std::string file;
  bool ownSwitch = false;
  bool useCurrentProblem = false;  ///< U
  bool newStudy = false;           ///< T
  std::string studyLetters;        ///< what followed the T, as typed
  bool autoSolve = false;          ///< S
  bool unregister = false;         ///< /Unregserver or /Unregister
  bool registerOnly = false;       ///< /Regserver
  bool automation = false;         ///< -Automation or -Embedding
};
/// Switches begin with "/" or "-"; only the first letter of an own switch counts (any case).
/// An argument beginning with "/" that holds a further "/", or names a file that exists, is a
/// file name (an absolute path), not a switch.
TvlCommandLine ParseTvlCommandLine(const std::vector<std::string>& arguments);

/// The study kind a /T switch's letters name: "T" tolerance, "O" optimisation, else serial.
int StudyKindOfLetters(const std::string& letters);

/// How the first study comes about.
struct FirstStudy {
  enum Action { kOpenFile, kNewOfKind, kFail } action = kNewOfKind;
  int kind = 0;
  /// For kFail: the message to show (empty: end silently).
  std::string message;
};
/// The first study of a start: the file of /S (message 844 without one), a new study of the
/// /T letters, a new study of the remembered type (historyAnalysis; another value than 0-2 is
/// a serial study), or the file named on the command line.
FirstStudy ChooseFirstStudy(const TvlCommandLine& line, int historyAnalysis);

/// The problems solved at once: 0 on one processor; else the setting, -1 for every processor.
int ThreadNumber(int processors, int setting);

/// The tool's key in the settings store.
std::string ToolProgramKey();
/// The tool's profile (sections "Settings" and "History").
kv::base::Profile& ToolProfile();

/// The help file's places in the order they are tried, with the program folder D, the program
/// file's name E and the application title A: D/E, D/../Help/E, D/../Help/A, D/../../Help/A,
/// D/../../Help/E, each with the extension ".help" and made normal.
std::vector<std::filesystem::path> TvlHelpFileCandidates(const std::filesystem::path& programFolder,
                                                         const std::string& programName, const std::string& title);
/// The first of them that exists; empty when none does.
std::filesystem::path FindTvlHelpFile(const std::filesystem::path& programFolder, const std::string& programName,
                                      const std::string& title);

/// The progress caption's percentage: position x 100 / (upper - lower), 0 for an empty range.
int ProgressPercent(int position, int lower, int upper);

// ---- the results plot, X-Y mode

struct PlotRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
  bool Empty() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
  bool operator==(const PlotRect&) const = default;
};

/// The value axis: intervals from start in steps (span = intervals x step).
struct PlotAxis {
  int intervals = 4;
  double start = 0, step = 1, span = 4;
};
/// The axis of the range ymin .. ymax by the 0.2/0.5/1/2 steps of the decade.
PlotAxis ComputePlotAxis(double ymin, double ymax);

struct XyPlotGeometry {
  bool valid = false;
  std::string message;
  PlotRect client, plot, names, selectionLine;
  PlotAxis axis;
  std::string xName, yName;
  std::vector<double> x, y;
  /// Per row: where its dot is drawn and hit (empty without a usable value).
  std::vector<PlotRect> points;
  /// Per row: its dot's tooltip (empty without a dot).
  std::vector<std::string> tips;
};
/// The values text of a row: "X = x, Y = y", or "Y = y" when X is the step column.
std::string PlotValuesText(const CTVLDoc& doc, int row, int xColumn, int yColumn);
/// The plot of the document's X and Y columns in the client rectangle with the character size
/// cx x cy; not valid with message 335 or 336 when nothing can be drawn. The value labels get
/// five characters' room left of the plot area, more when the widest label needs it.
XyPlotGeometry ComputeXyPlot(const CTVLDoc& doc, PlotRect client, int cx, int cy);

// ---- the results plot, distribution mode (a tolerance study's histogram of one value)

struct DistributionGeometry {
  bool valid = false;
  std::string message;
  PlotRect client, plot, names, selectionLine;
  std::string xName;
  int bins = 0;
  double binWidth = 0, firstBinStart = 0, xOrigin = 0, pixelsPerUnit = 0, barScale = 0, halfWidth = 0;
  int largestBin = 0;
  std::vector<double> edges;
  std::vector<int> counts;
  std::vector<PlotRect> bars;
  std::vector<std::string> barTips;
  /// One curve point per pixel column: its x and y pixel.
  std::vector<int> curveX, curveY;
  /// Per row: the run's dot (row 0: the base problem's diamond) and its tooltip.
  std::vector<double> x;
  std::vector<PlotRect> points;
  std::vector<std::string> tips;
  /// Nominal, Tolerance, Average, Std.Deviation, unsolved runs.
  std::array<PlotRect, 5> legends{};
  std::array<std::string, 5> legendTips{};
  /// Lower tolerance limit, Average - Std.Deviation, Average, Average + Std.Deviation, upper limit.
  std::array<PlotRect, 5> markers{};
  std::array<std::string, 5> markerTips{};
  /// Lower and upper tolerance limits (only with a maximum deviation).
  std::array<PlotRect, 2> limitMarkers{};
  std::array<std::string, 2> limitTips{};
  bool hasLimits = false;
  /// The legend texts (Nominal, Tolerance, Average, Std.Deviation, unsolved) as drawn.
  std::array<std::string, 5> legendTexts{};
};
/// The histogram of value `chosen` over the runs of a tolerance study (row 0 the base problem)
/// in the client rectangle with the character size cx x cy; not valid with message 829, 335 or
/// 564 when nothing can be drawn.
DistributionGeometry ComputeDistribution(const CTVLDoc& doc, int chosen, PlotRect client, int cx, int cy);
/// The bin fraction by the number of solved runs: 1/6, 1/10, 1/16, 1/24.
double BinFraction(int solvedRuns);

}  // namespace tvl
