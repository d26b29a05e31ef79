#pragma once
// The generated C++: the interface header and the type-information source.

#include <string>

#include "platform/tools/kvidl/model.h"

namespace kvidl {

/// ns: the C++ namespace of the interfaces ("" for the global one).
std::string EmitHeader(const File& file, const std::string& ns);
/// headerInclude: how the source includes the header ("automation/idl/application.h").
std::string EmitSource(const File& file, const std::string& ns, const std::string& headerInclude);
/// The proxies: per interface a facet class that sends every call over a connection.
std::string EmitProxy(const File& file, const std::string& ns, const std::string& headerInclude);

}  // namespace kvidl
