#pragma once
// Reading and checking interface files.

#include <functional>
#include <string>
#include <vector>

#include "platform/tools/kvidl/model.h"

namespace kvidl {

/// Reads an imported file (path as written) into file's interfaces; false with messages on errors.
using Importer = std::function<bool(const std::string& path, int line, File& file, std::vector<std::string>& errors)>;

/// Reads the text into file (file.path names it in messages); false with messages on errors.
bool Parse(const std::string& text, File& file, std::vector<std::string>& errors, const Importer& importer = {});
/// Checks slots, names, defaults and dispatch ids and assigns the dispatch ids; false on errors.
bool Check(File& file, std::vector<std::string>& errors);

}  // namespace kvidl
