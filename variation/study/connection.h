#pragma once
// The tool's one connection to the main program's application object: made on first use,
// refused for a program older than 5.1, kept for the life of the process and dropped only when
// the main program has gone away (then the next use connects again).

#include "automation/idl/autoplex.h"
#include "platform/com/core/com_ptr.h"
#include "variation/model/seams.h"

namespace tvl {

/// The lowest version of the main program the tool works with.
inline constexpr ProgramVersion kMinimumVersion{5, 1, 0, 0};

/// The four numbers of a version text "a.b.c.d"; the numbers not given stay as in fallback.
ProgramVersion ParseVersionText(const std::string& text, ProgramVersion fallback);

/// The connection, connecting first when there is none: creates "Kelvane.Application", reads
/// its version (a program older than 5.1 is refused with message 150 and the reference is to
/// an empty pointer), shows its main window and, unless the tool keeps the main program's
/// documents, closes its models and problems. ComError when the object cannot be created.
kv::com::ComPtr<Autoplex::IApplication>& GetMainApp();
/// The version of the connected program (4.3.0.0 before the first connection).
ProgramVersion GetMainAppVersion();
/// Releases the application object; the next GetMainApp connects again.
void ReleaseMainApp();
/// The /U choice of the command line: the main program's open documents stay open.
void SetKeepMainProgramDocuments(bool keep);

}  // namespace tvl
