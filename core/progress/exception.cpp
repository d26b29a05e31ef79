/*
 * Moves the texts into the exception's fields; what() ignores them, so a cancel and a failure read
 * alike there.
 */
#include "core/progress/exception.h"

#include <utility>

namespace kv::lib {

Exception::Exception(int category_, int code_, std::string place_, std::string message_)
    : category(category_), code(code_), place(std::move(place_)), message(std::move(message_)) {}

const char* Exception::what() const noexcept { return "Unknown exception"; }

}  // namespace kv::lib
