#pragma once
// The main program's file types on the desktop: the types of its document templates with the
// signatures of its formats, and its icon; ShellRegistration writes them.

#include <string>
#include <vector>

#include "platform/base/services/desktop_files.h"

namespace kv::doc {
class DocManager;
}

namespace kv::desktop {

/// The file types of the templates in registration order, with the signatures of the
/// program's formats; templates without a type id are left out.
std::vector<ShellFileType> CollectShellFileTypes(const kv::doc::DocManager& manager);

/// The program's icon (a PNG file) from the resource table; empty when it has none.
std::string ProgramIconPng();

/// The name under which the icon is installed in the icon theme and that the entries name.
inline constexpr char kIconName[] = "kelvane";

}  // namespace kv::desktop
