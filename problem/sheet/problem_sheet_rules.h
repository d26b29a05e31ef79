#pragma once
// The rules of the problem property sheet and the new-problem page, apart from their windows:
// list positions and stored codes, which controls a kind and class show, the ranges of the
// typed values, the moves of one time value that another forces, renaming the data files when
// the kind changes, the names of a new problem's files and what it takes from a source problem.

#include <string>

#include "problem/props/problem_props.h"

namespace ProblemSheet {

/// Kind list of the General page: position -> kind code.
inline constexpr int kKindOrder[10] = {0, 9, 5, 8, 1, 6, 7, 2, 3, 4};
/// Length-unit list: position -> unit code (micrometre first).
inline constexpr int kUnitOrder[8] = {7, 1, 2, 0, 3, 4, 5, 6};

int KindAtPosition(int position);   ///< 0 for a position out of range
int PositionOfKind(int kind);       ///< 0 when not listed
int UnitAtPosition(int position);   ///< 0 (metre) for a position out of range
int PositionOfUnit(int unit);       ///< 3 (metre) when not listed
/// The class list's resource string: all four classes for kinds 0, 2 and 5, plane and
/// axisymmetric otherwise.
unsigned ClassNamesId(int kind);
int ClassCount(int kind);

/// Which groups of the General page show for a kind and class.
struct GeneralGroups {
  bool planeStrain;   ///< kind 4, class 0
  bool polar;         ///< class not 3
  bool circuit;       ///< kinds 6 and 7
  bool frequency;     ///< kinds 6 and 8
  bool zLength;       ///< class 0
};
GeneralGroups GroupsFor(int kind, int geometryClass);

/// The typed values of the sheet and their ranges.
enum class Value { Frequency, ZLength, TimeLimit, ComputationStep, OutputInterval, OutputStart };
/// The message of a value out of its range (0 when it is in range): frequency not negative
/// (4000), z length above 0 (4017), time limit, step and interval above 0 and output start not
/// negative (1025), output start not after the time limit (1026). Not a finite number: 32775.
unsigned CheckValue(Value which, double value, double timeLimit = 0);

/// The time values of the Timing page and the moves one value forces on another.
struct Timing {
  double timeLimit = 0, step = 0, interval = 0, outputStart = 0;
  bool adaptive = false;
};
Timing TimingOf(const ProblemProps& props);
/// A time limit below the output start moves the output start down to it.
void SetTimeLimit(Timing& timing, double value);
/// A step above the output interval moves the interval up to it.
void SetComputationStep(Timing& timing, double value);
/// Writes the values into the schedules: initial time 0, the limit into both end times, step and
/// interval -1 with adaptive stepping.
void StoreTiming(ProblemProps& props, const Timing& timing);

/// The default extension of a slot's template (the installed services' answer, else built in).
std::string DefaultExtension(int slot, int fileKind, int dataKind);
/// A new kind in a working copy: data and library names take the new kind's data extension;
/// every link goes (a changed kind or class leaves no link valid).
void ChangeKind(ProblemProps& props, int newKind);
/// A new geometry class: the links go; a class-3 model name takes the 3D model's extension.
void ChangeClass(ProblemProps& props, int newClass);

/// folder/name with the problem files' extension.
std::string NewProblemPath(const std::string& folder, const std::string& name);
/// Takes over the settings of a source problem (kind, schedules and initial temperature of a
/// transient kind, class, precision, flags, unit, z length, frequency, links, library data
/// file and, for the circuit kinds, the circuit file, all as full paths).
void TakeSourceSettings(ProblemProps& working, const ProblemProps& source);
/// Names the model and data files (and the circuit file when the problem has one) after the
/// problem path, relative to its folder.
void NameFilesAfterProblem(ProblemProps& working, const std::string& problemPath);
/// Copies a source problem's files to a new problem's names unless the targets exist: the model
/// always, data and library when the kinds agree, the circuit when the new problem has one.
void CopySourceFiles(const ProblemProps& source, const ProblemProps& working);

}  // namespace ProblemSheet
