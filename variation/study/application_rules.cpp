#include "variation/study/application_rules.h"

#include <strings.h>

#include <cctype>
#include <algorithm>
#include <cmath>

#include "platform/base/io/program_folders.h"
#include "variation/model/tool_texts.h"
#include "variation/study/study_doc.h"

namespace tvl {

TvlCommandLine ParseTvlCommandLine(const std::vector<std::string>& arguments) {
  TvlCommandLine line;
  for (const std::string& argument : arguments) {
    // An absolute path begins with '/' as a switch does: one with a further '/', or a file that
    // exists, is a file name.
    std::error_code error;
    const bool path = argument.size() > 1 && argument[0] == '/' &&
                      (argument.find('/', 1) != std::string::npos || std::filesystem::is_regular_file(argument, error));
    if (path || argument.size() < 2 || (argument[0] != '/' && argument[0] != '-')) {
      if (line.file.empty() && !argument.empty()) line.file = argument;
      continue;
    }
    const std::string name = argument.substr(1);
    // The framework's own switches first.
    if (::strcasecmp(name.c_str(), "Unregserver") == 0 || ::strcasecmp(name.c_str(), "Unregister") == 0) {
      line.unregister = true;
      continue;
    }
    if (::strcasecmp(name.c_str(), "Regserver") == 0) {
      line.registerOnly = true;
      continue;
    }
    if (::strcasecmp(name.c_str(), "Automation") == 0 || ::strcasecmp(name.c_str(), "Embedding") == 0) {
      line.automation = true;
      continue;
    }
    switch (std::toupper(static_cast<unsigned char>(name[0]))) {
    case 'S': line.ownSwitch = line.autoSolve = true; break;
    case 'T':
      line.ownSwitch = line.newStudy = true;
      line.studyLetters = name.substr(1);
      break;
    case 'U': line.ownSwitch = line.useCurrentProblem = true; break;
    default: break;
    }
  }
  return line;
}

int StudyKindOfLetters(const std::string& letters) {
  if (::strcasecmp(letters.c_str(), "T") == 0) return kToleranceStudy;
  if (::strcasecmp(letters.c_str(), "O") == 0) return kOptimisationStudy;
  return kSerialStudy;
}

FirstStudy ChooseFirstStudy(const TvlCommandLine& line, int historyAnalysis) {
  FirstStudy first;
  const int remembered = historyAnalysis >= 0 && historyAnalysis <= 2 ? historyAnalysis : kSerialStudy;
  if (line.ownSwitch) {
    if (line.autoSolve) {
      if (line.file.empty()) {
        first.action = FirstStudy::kFail;
        first.message = LoadResString(844);
      } else {
        first.action = FirstStudy::kOpenFile;
      }
    } else {
      first.action = FirstStudy::kNewOfKind;
      first.kind = line.newStudy ? StudyKindOfLetters(line.studyLetters) : remembered;
    }
    return first;
  }
  first.action = line.file.empty() ? FirstStudy::kNewOfKind : FirstStudy::kOpenFile;
  first.kind = remembered;
  return first;
}

int ThreadNumber(int processors, int setting) {
  if (processors <= 1) return 0;
  return setting == -1 ? processors : setting;
}

std::string ToolProgramKey() { return "Software\\" + LoadResString(437) + "\\" + LoadResString(57344); }

kv::base::Profile& ToolProfile() {
  static kv::base::Profile profile(ToolProgramKey());
  return profile;
}

std::vector<std::filesystem::path> TvlHelpFileCandidates(const std::filesystem::path& programFolder,
                                                         const std::string& programName, const std::string& title) {
  namespace fs = std::filesystem;
  const std::string e = programName + ".help", a = title + ".help";
  const fs::path help = kv::base::DataFolderOf(programFolder) / "Help", higher = programFolder / ".." / ".." / "Help";
  std::vector<fs::path> places{programFolder / e, help / e, help / a, higher / a, higher / e};
  for (fs::path& p : places) p = p.lexically_normal();
  return places;
}

std::filesystem::path FindTvlHelpFile(const std::filesystem::path& programFolder, const std::string& programName,
                                      const std::string& title) {
  for (const std::filesystem::path& p : TvlHelpFileCandidates(programFolder, programName, title)) {
    std::error_code error;
    if (std::filesystem::is_regular_file(p, error)) return p;
  }
  return {};
}

int ProgressPercent(int position, int lower, int upper) {
  if (upper <= lower) return 0;
  return static_cast<int>(static_cast<long long>(position) * 100 / (upper - lower));
}

PlotAxis ComputePlotAxis(double ymin, double ymax) {
  PlotAxis axis;
  const double r = ymax - ymin;
  if (r == 0) {
    // All values equal: four intervals from the value, a step of a tenth of its size.
    axis.intervals = 4;
    axis.start = ymin;
    axis.step = ymin != 0 ? std::fabs(ymin) / 10 : 1;
    axis.span = axis.intervals * axis.step;
    return axis;
  }
  const double t = std::pow(10.0, std::floor(std::log10(r)));
  const double u = r / t;
  axis.step = u < 1.6 ? 0.2 * t : u < 4 ? 0.5 * t : u < 8 ? t : 2 * t;
  const double inverse = 1 / axis.step;
  const double low = std::floor(ymin * inverse);
  axis.start = low * axis.step;
  axis.intervals = static_cast<int>(std::ceil(ymax * inverse) - low);
  axis.span = axis.intervals * axis.step;
  return axis;
}

std::string PlotValuesText(const CTVLDoc& doc, int row, int xColumn, int yColumn) {
  const CLProblem& p = doc.problems[static_cast<std::size_t>(row)];
  const std::string yName = doc.GetResultColumnName(yColumn);
  if (xColumn == -1) return Format("%s = %s", yName.c_str(), p.FormatValue(yColumn).c_str());
  return Format("%s = %s, %s = %s", doc.GetResultColumnName(xColumn).c_str(), p.FormatValue(xColumn).c_str(),
                yName.c_str(), p.FormatValue(yColumn).c_str());
}

XyPlotGeometry ComputeXyPlot(const CTVLDoc& doc, PlotRect client, int cx, int cy) {
  XyPlotGeometry g;
  g.valid = true;
  g.client = g.plot = g.names = g.selectionLine = client;
  if (g.plot.Width() > 4 * cx) {
    for (PlotRect* r : {&g.plot, &g.names, &g.selectionLine}) r->left += 3 * cx, r->right -= cx;
  }
  if (g.plot.Height() > 2 * cy + 2) {
    g.plot.top += cy + 2;
    g.plot.bottom -= 2 * cy + 2;
    g.names.top += 1;
    g.names.bottom -= cy + 2;
    g.selectionLine.bottom -= 1;
  }
  g.selectionLine.top = g.names.bottom + 1;
  const auto refuse = [&g](int id) {
    g.valid = false;
    g.message = LoadResString(id);
    return g;
  };
  const int rows = static_cast<int>(doc.problems.size());
  if (rows <= 1) return refuse(335);
  if (doc.xColumn < -1 || doc.yColumn < -1) return refuse(336);
  g.x.assign(static_cast<std::size_t>(rows), 0);
  g.y.assign(static_cast<std::size_t>(rows), 0);
  g.points.assign(static_cast<std::size_t>(rows), PlotRect{});
  g.tips.assign(static_cast<std::size_t>(rows), std::string());
  g.xName = doc.GetResultColumnName(doc.xColumn);
  g.yName = doc.GetResultColumnName(doc.yColumn);
  if (g.xName.empty() || g.yName.empty()) return refuse(336);
  double xmin = 1e30, xmax = -1e30, ymin = 1e30, ymax = -1e30;
  for (int i = 0; i < rows; ++i) {
    const CLProblem& p = doc.problems[static_cast<std::size_t>(i)];
    const double x = p.GetValue(doc.xColumn), y = p.GetValue(doc.yColumn);
    g.x[static_cast<std::size_t>(i)] = x;
    g.y[static_cast<std::size_t>(i)] = y;
    if (!IsNoValueCode(x)) xmin = std::min(xmin, x), xmax = std::max(xmax, x);
    if (!IsNoValueCode(y)) ymin = std::min(ymin, y), ymax = std::max(ymax, y);
  }
  if (ymax == -1e30) return refuse(335);
  g.axis = ComputePlotAxis(ymin, ymax);
  // Room for the value labels: five characters, or as many as the widest label needs so that
  // none is cut at the control's left edge.
  std::size_t widest = 0;
  for (int i = 0; i <= g.axis.intervals; ++i)
    widest = std::max(widest, FormatNumber(g.axis.start + i * g.axis.step, 5).size());
  const int room = std::max(5, static_cast<int>(widest) - 1) * cx;
  if (g.plot.Width() > room) {
    g.plot.left += room;
    g.plot.top += cx;
    g.plot.bottom -= cx;
  }
  const double xPerPixel = g.plot.Width() > 0 ? (xmax - xmin) / g.plot.Width() : 0;
  const double yPerPixel = g.plot.Height() > 0 ? g.axis.span / g.plot.Height() : 0;
  for (int i = 0; i < rows; ++i) {
    const double x = g.x[static_cast<std::size_t>(i)], y = g.y[static_cast<std::size_t>(i)];
    if (IsNoValueCode(x) || IsNoValueCode(y)) continue;
    // Equal X values put the dots at the left edge.
    const int px = g.plot.left + (xPerPixel != 0 ? static_cast<int>((x - xmin) / xPerPixel) : 0);
    const int py = g.plot.bottom - (yPerPixel != 0 ? static_cast<int>((y - g.axis.start) / yPerPixel) : 0);
    g.points[static_cast<std::size_t>(i)] = PlotRect{px - 4, py - 4, px + 4, py + 4};
    g.tips[static_cast<std::size_t>(i)] = doc.problems[static_cast<std::size_t>(i)].GetDisplayName(true, 1) + ": " +
                                          PlotValuesText(doc, i, doc.xColumn, doc.yColumn);
  }
  return g;
}

double BinFraction(int solvedRuns) {
  if (solvedRuns <= 10) return 1.0 / 6;
  if (solvedRuns <= 20) return 1.0 / 10;
  if (solvedRuns <= 50) return 1.0 / 16;
  return 1.0 / 24;
}

DistributionGeometry ComputeDistribution(const CTVLDoc& doc, int chosen, PlotRect client, int cx, int cy) {
  DistributionGeometry g;
  g.valid = true;
  g.client = g.plot = g.names = g.selectionLine = client;
  if (g.plot.Width() > 4 * cx) {
    for (PlotRect* r : {&g.plot, &g.names, &g.selectionLine}) r->left += 3 * cx, r->right -= cx;
  }
  if (g.plot.Height() > 2 * cy + 2) {
    g.plot.top += cy + 2;
    g.plot.bottom -= 2 * cy + 2;
    g.names.top += 1;
    g.names.bottom -= cy + 2;
    g.selectionLine.bottom -= 1;
  }
  g.selectionLine.top = g.names.bottom + 1;
  const auto refuse = [&g](const std::string& text) {
    g.valid = false;
    g.message = text;
    return g;
  };
  const int rows = static_cast<int>(doc.problems.size());
  if (rows <= 1) return refuse(LoadResString(335));
  if (chosen < 0 || static_cast<std::size_t>(chosen) >= doc.values.items.size()) return refuse(LoadResString(336));
  const CLValDescr& d = doc.values.items[static_cast<std::size_t>(chosen)];
  g.xName = doc.GetResultColumnName(chosen);
  if (IsNoValueCode(d.nominal)) return refuse(FormatResString(829, FormatCellNumber(d.nominal, 5).c_str()));
  const int solved = rows - d.failedRuns - 1;
  if (solved <= 0) return refuse(LoadResString(335));
  if (d.tolerance == 0) return refuse(LoadResString(564));
  const double sigma = d.standardDeviation;
  double h = std::max(d.nominal - d.minimum, d.maximum - d.nominal);
  h = std::max(h, d.tolerance);
  const double design = d.MaxDeviation();
  if (design > 0) h = std::max(h, design);
  h *= 1.05;
  g.halfWidth = h;
  const double f = BinFraction(solved);
  g.binWidth = 1.05 * std::min((d.maximum - d.minimum) * f, 6 * sigma * f);
  // A zero range or spread still gives bars: a tenth of the half width.
  if (!(g.binWidth > 0)) g.binWidth = h / 10;
  g.bins = static_cast<int>((d.maximum - d.minimum) / g.binWidth) + 1;
  g.firstBinStart = d.minimum - 0.05 * g.binWidth;
  // A last value above the last edge gets a bar of its own.
  if (g.firstBinStart + g.bins * g.binWidth < d.maximum) ++g.bins;
  g.pixelsPerUnit = g.plot.Width() / (2 * h);
  g.xOrigin = d.nominal - h;
  const auto px = [&g](double v) { return g.plot.left + static_cast<int>((v - g.xOrigin) * g.pixelsPerUnit); };
  g.edges.resize(static_cast<std::size_t>(g.bins) + 1);
  g.edges[0] = g.firstBinStart;
  for (int i = 1; i <= g.bins; ++i) g.edges[static_cast<std::size_t>(i)] = g.edges[static_cast<std::size_t>(i - 1)] + g.binWidth;
  g.counts.assign(static_cast<std::size_t>(g.bins), 0);
  for (int r = 1; r < rows; ++r) {
    const double v = doc.problems[static_cast<std::size_t>(r)].GetValue(chosen);
    if (IsNoValueCode(v)) continue;
    int bar = 0;
    while (bar < g.bins - 1 && v > g.edges[static_cast<std::size_t>(bar) + 1]) ++bar;
    ++g.counts[static_cast<std::size_t>(bar)];
  }
  g.largestBin = *std::max_element(g.counts.begin(), g.counts.end());
  // Legend.
  const int dy = cy + 2, e = d.failedRuns <= 0 ? dy : 2 * dy;
  if (g.plot.Height() > e + 7) {
    g.plot.top += e;
    g.plot.bottom -= 7;
  }
  const int w = g.plot.Width();
  PlotRect l{g.names.left, g.names.top, g.names.left + 30 * cx, g.names.top + dy - 1};
  const auto down = [](PlotRect r, int by) { return PlotRect{r.left, r.top + by, r.right, r.bottom + by}; };
  g.legends[0] = l;
  g.legends[1] = down(l, dy);
  g.legends[4] = down(l, 2 * dy);
  g.legends[4].right = g.plot.right;
  l.left += static_cast<int>(0.6 * w);
  l.right = l.left + static_cast<int>(0.4 * w);
  g.legends[2] = l;
  g.legends[3] = down(l, dy);
  g.legendTips = {LoadResString(527), LoadResString(528), LoadResString(529), LoadResString(530), {}};
  const auto n5 = [](double v) { return FormatNumber(v, 5); };
  g.legendTexts = {LoadResString(515) + " = " + n5(d.nominal), LoadResString(516) + " = " + n5(d.tolerance),
                   LoadResString(233) + " = " + n5(d.average), LoadResString(518) + " = " + n5(sigma),
                   d.failedRuns > 0 ? FormatResString(558, d.failedRuns, d.failedRuns * 100.0 / (rows - 1)) : std::string()};
  // Bars.
  double b = g.largestBin > 0 ? g.plot.Height() * 0.9 / g.largestBin : 0;
  const double q = 3 * sigma / h;
  if (q < 1) b *= std::sqrt(q);
  g.barScale = b;
  for (int i = 0; i < g.bins; ++i) {
    const std::size_t k = static_cast<std::size_t>(i);
    g.bars.push_back({px(g.edges[k]), g.plot.bottom - static_cast<int>(g.counts[k] * b), px(g.edges[k + 1]) + 1, g.plot.bottom});
    g.barTips.push_back(FormatResString(565, n5(g.edges[k]).c_str(), n5(g.edges[k + 1]).c_str(), g.counts[k]));
  }
  // The normal density with the runs' average and spread, scaled to the bars.
  const int m = std::max(0, w);
  const double step = m > 0 ? 2 * h / m : 0;
  const double c = sigma > 0 ? (g.binWidth / sigma) * (rows - 1) * b : 0;
  double v = g.xOrigin;
  for (int j = 0; j < m; ++j) {
    v += step;
    const double t = sigma > 0 ? (v - d.average) / sigma : 0;
    g.curveX.push_back(px(v));
    g.curveY.push_back(g.plot.bottom - static_cast<int>(std::exp(-t * t / 2) / 2.5066282746310002 * c));
  }
  // Run dots in ten staggered pixel rows; the base problem's diamond in row 0.
  g.x.assign(static_cast<std::size_t>(rows), 0);
  g.points.assign(static_cast<std::size_t>(rows), PlotRect{});
  g.tips.assign(static_cast<std::size_t>(rows), std::string());
  for (int r = rows - 1; r >= 1; --r) {
    const CLProblem& p = doc.problems[static_cast<std::size_t>(r)];
    const double value = p.GetValue(chosen);
    g.x[static_cast<std::size_t>(r)] = value;
    if (IsNoValueCode(value)) continue;
    const int x = px(value), y = g.plot.bottom + 5 - ((r / 10 + 5) % 10);
    g.points[static_cast<std::size_t>(r)] = {x - 4, y - 4, x + 4, y + 4};
    g.tips[static_cast<std::size_t>(r)] = p.GetDisplayName(true, 1) + ": " + g.xName + " = " + p.FormatValue(chosen);
  }
  g.x[0] = doc.problems[0].GetValue(chosen);
  const auto marker = [&](double at, int height) { return PlotRect{px(at) - 3, g.plot.bottom - height, px(at) + 3, g.plot.bottom + 3}; };
  const std::string average = LoadResString(233), spread = LoadResString(518);
  g.markers[0] = marker(d.lowerLimit, 6);
  g.markerTips[0] = LoadResString(523) + " = " + n5(d.lowerLimit) + "\r\n" + LoadResString(525);
  g.markers[1] = marker(d.average - sigma, 10);
  g.markerTips[1] = average + " - " + spread + " = " + n5(d.average - sigma);
  g.markers[2] = marker(d.average, 14);
  g.markerTips[2] = average + " = " + n5(d.average);
  g.markers[3] = marker(d.average + sigma, 10);
  g.markerTips[3] = average + " + " + spread + " = " + n5(d.average + sigma);
  g.markers[4] = marker(d.upperLimit, 6);
  g.markerTips[4] = LoadResString(524) + " = " + n5(d.upperLimit) + "\r\n" + LoadResString(526);
  if (d.maxDeviation > 0) {
    g.hasLimits = true;
    g.limitMarkers[0] = marker(d.nominal - design, 6);
    g.limitMarkers[1] = marker(d.nominal + design, 6);
    const std::string lower = LoadResString(566), upper = LoadResString(567), nominal = LoadResString(515), deviation = LoadResString(511);
    g.limitTips[0] = lower + " = " + n5(d.nominal - design) + "\r\n   (" + lower + " = " + nominal + " - " + deviation + ")";
    g.limitTips[1] = upper + " = " + n5(d.nominal + design) + "\r\n   (" + upper + " = " + nominal + " + " + deviation + ")";
  }
  const int x0 = px(g.x[0]);
  g.points[0] = {x0 - 3, g.plot.bottom - 6, x0 + 3, g.plot.bottom + 6};
  g.tips[0] = LoadResString(515) + " = " + doc.problems[0].FormatValue(chosen);
  return g;
}

}  // namespace tvl
