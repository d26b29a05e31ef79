#pragma once
// The label libraries of the data files (DataLabels) as the problem document sees them.

#include <memory>
#include <string>

#include "problem/document/linked_interfaces.h"

class DataLabels;

/// The shared library of a data file for a data kind, opened or shared by path; null when the
/// path is empty or the file cannot be read (the failure goes to the trace).
std::shared_ptr<ProblemLabelLibrary> OpenDataLabelLibrary(int dataKind, const std::string& path);
/// A library over labels that are already open.
std::shared_ptr<ProblemLabelLibrary> WrapDataLabels(std::shared_ptr<DataLabels> labels);
/// The labels under a library made here; null for any other library.
std::shared_ptr<DataLabels> UnwrapDataLabels(const ProblemLabelLibrary* library);
