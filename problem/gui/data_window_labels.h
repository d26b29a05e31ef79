#pragma once
// The data windows show the labels that the models of open problems use and that none of those
// problems' label files defines, so a name typed in a model is there to be given its data.

namespace ProblemGui {

/// Installs the problems as the data windows' source of such names.
void InstallDataWindowModelLabels();

}  // namespace ProblemGui
