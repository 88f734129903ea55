// Fatal stops of the program.
#pragma once

#include <string>

namespace velmorant {

// Writes the message to standard error and ends the process with code 101.
[[noreturn]] void fatal_stop(const std::string& message);

}  // namespace velmorant
