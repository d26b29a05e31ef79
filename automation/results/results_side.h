#pragma once
// The results side of the result object for the three postprocessors' documents: field points,
// time layers and whole-model integrals. Installed once per process (the program does it when
// it starts serving).

namespace Autoplex {

/// Makes every result object answer its results slots for the three results documents.
void RegisterResultsAutomation();

}  // namespace Autoplex
