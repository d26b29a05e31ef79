#pragma once
// The command line of kelvane-examples: `kelvane-examples [folder [name [scale]]]` writes the
// example problems into the folder ("examples" by default); --help and -h print the usage;
// any other argument beginning with '-' is refused with a message and status 2 (it would
// otherwise become a folder of that name).

#include <iosfwd>
#include <string>
#include <vector>

namespace kv::examples {

/// Runs the tool on its arguments (without the program name); the usage and the list of
/// written examples go to out, messages to err. 0: done (or usage shown); 1: the examples could
/// not be written or the scale is not a positive number; 2: an unknown switch.
int RunExamplesTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace kv::examples
