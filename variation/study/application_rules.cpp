#include "variation/study/application_rules.h"

#include <strings.h>

#include <cctype>
#include <algorithm>
#include <cmath>

#include "variation/model/tool_texts.h"
#include "variation/study/study_doc.h"

namespace tvl {

TvlCommandLine ParseTvlCommandLine(const std::vector<std::string>& arguments) {
  TvlCommandLine line;
  for (const std::string& argument : arguments) {
    if (argument.size() < 2 || (argument[0] != '/' && argument[0] != '-')) {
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

}  // namespace tvl
